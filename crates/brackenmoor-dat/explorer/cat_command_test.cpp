// `cat`: every file's exact bytes, whichever way its id is written; several
// files one after another; a refusal on a terminal; damaged and missing files.
#include <string>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "test_archives.hpp"

namespace brackenmoor_dat::explorer::testing {
namespace {

// Copies by range and not as a C string, so zero bytes inside a file survive and the comparison
// covers its full length.
std::string as_text(const std::vector<std::uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

TEST(CatCommandTest, EveryFileComesOutExactlyAsTheBuilderWroteIt) {
  const SampleArchive& sample = sample_archive();
  std::size_t compared = 0;
  for (const auto& [id, contents] : sample.files) {
    // Each id is passed as 0x and eight hex digits, padded with zeros, so that id 1 would be
    // written 0x00000001.
    const auto result = run_explorer({"cat", sample.path.string(), fmt::format("0x{:08X}", id)});
    ASSERT_EQ(result.exit_status, 0) << fmt::format("0x{:08X}: {}", id, result.standard_error);
    EXPECT_EQ(result.standard_output, as_text(contents)) << fmt::format("0x{:08X}", id);
    EXPECT_EQ(result.standard_error, "");
    ++compared;
  }
  EXPECT_EQ(compared, sample.files.size());
  // Keeps the loop above meaningful: with fewer compressed files in the sample, a fault in
  // decompression could pass unnoticed.
  EXPECT_GE(sample.compressed_ids.size(), 5U);
}

class IdSpellingTest : public ::testing::TestWithParam<std::string> {};

// Decimal 16777217 is 0x01000001. The spelling 016777217 must be read as decimal too: taken as
// octal it would be 3931791, another id. Further leading zeros, even past eight hex digits, must
// not count as overflow.
TEST_P(IdSpellingTest, NamesTheSameFile) {
  const auto result = run_explorer({"cat", sample_archive().path.string(), GetParam()});
  EXPECT_EQ(result.exit_status, 0) << result.standard_error;
  EXPECT_EQ(result.standard_output, "hello, archive\n");
}

// 0x01000001 in every accepted spelling.
INSTANTIATE_TEST_SUITE_P(HexAndDecimal, IdSpellingTest,
                         ::testing::Values("0x01000001", "0x1000001", "0X01000001", "0x0001000001",
                                           "16777217", "016777217", "0x0000000001000001"));

TEST(CatCommandTest, TheLargestAndSmallestIdsAreReachable) {
  const SampleArchive& sample = sample_archive();
  // 4294967295 is 0xFFFFFFFF, the top of the 32-bit range, so neither end of the range may be kept
  // as a marker for "no id". The file there is the single byte 0xFF.
  EXPECT_EQ(run_explorer({"cat", sample.path.string(), "4294967295"}).standard_output, "\xff");
  EXPECT_EQ(run_explorer({"cat", sample.path.string(), "0"}).standard_output, "id zero");
}

TEST(CatCommandTest, AnIdNotInTheArchiveIsOneLineAndStatusOne) {
  const auto result = run_explorer({"cat", sample_archive().path.string(), "0x12345678"});
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_EQ(result.standard_output, "");
  EXPECT_EQ(result.standard_error,
            "brackenmoor-dat: reading file 0x12345678: File ID 12345678 not found in provider\n");
}

TEST(CatCommandTest, AFileWhoseChainIsBrokenIsOneLineAndStatusOne) {
  // The id goes in as decimal text, while the message expected below shows it in hex: reports use
  // one form however the id was typed.
  const auto result =
      run_explorer({"cat", archive_with_broken_file().string(), fmt::to_string(DAMAGED_BROKEN_ID)});
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_EQ(result.standard_output, "");
  EXPECT_EQ(result.standard_error,
            "brackenmoor-dat: reading file 0x01000002: IO error: failed to fill whole buffer\n");
}

TEST(CatCommandTest, SeveralFilesComeOutOneAfterAnotherInIdOrderEachOnce) {
  const SampleArchive& sample = sample_archive();
  // The ids are out of order, and 16777217 repeats 0x01000001. Sorted and without the repeat they
  // are 0, 0x01000001, 0x01000002 and 0xFFFFFFFF. The third adds nothing to the expected text
  // because that file is empty in the sample, which must still count as success.
  const auto result = run_explorer(
      {"cat", sample.path.string(), "0xFFFFFFFF", "0x01000001", "0", "16777217", "0x01000002"});
  ASSERT_EQ(result.exit_status, 0) << result.standard_error;
  EXPECT_EQ(result.standard_output, "id zerohello, archive\n\xff");
}

TEST(CatCommandTest, ADamagedFileAmongSeveralIsReportedAndTheOthersAreWritten) {
  // The glob covers 0x01000000 to 0x0100000F, but only ids the archive holds are selected, so the
  // broken file gives the one error line.
  const auto result = run_explorer({"cat", archive_with_broken_file().string(), "0x0100000?"});
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_EQ(result.standard_output, DAMAGED_SOUND_CONTENTS);
  EXPECT_EQ(result.standard_error,
            "brackenmoor-dat: reading file 0x01000002: IO error: failed to fill whole buffer\n");
}

TEST(CatCommandTest, RefusesToWriteToATerminalUnlessForced) {
  // Both streams are on the terminal here, so the refusal, though an error message, is looked for
  // in standard_output.
  const RunOptions on_terminal{.out_on_terminal = true, .err_on_terminal = true};
  const std::string archive = sample_archive().path.string();

  const auto refused = run_explorer({"cat", archive, "0x06000010"}, on_terminal);
  EXPECT_EQ(refused.exit_status, 1);
  EXPECT_NE(refused.standard_output.find("refusing to write binary data to a terminal"),
            std::string::npos)
      << refused.standard_output;
  EXPECT_EQ(refused.standard_output.find("hello"), std::string::npos);

  const auto forced = run_explorer({"cat", archive, "0x01000001", "--force"}, on_terminal);
  EXPECT_EQ(forced.exit_status, 0);
  // The terminal turns the line break into a carriage return and a line feed.
  EXPECT_EQ(forced.standard_output, "hello, archive\r\n");
}

}  // namespace
}  // namespace brackenmoor_dat::explorer::testing
