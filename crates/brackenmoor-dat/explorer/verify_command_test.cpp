// `verify`: a sound archive passes with its summary; each damaged file is
// listed with its reason, in text and JSON; a selection checks its files
// alone; a progress bar on a terminal.
#include <string>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <brackenmoor_dat/brackenmoor_dat.hpp>

#include "test_archives.hpp"

namespace brackenmoor_dat::explorer::testing {
namespace {

// The stored bytes of every file in the archive at `path`.
std::uint64_t stored_total(const std::filesystem::path& path) {
  const auto database = DatDatabase::open(path);
  // Throws because the fatal gtest assertions work only in functions returning void.
  if (!database) throw std::runtime_error(database.error().message());
  std::uint64_t total = 0;
  // Adds the sizes from the directory, the same field verify adds up, so compressed files count as
  // stored.
  for (const auto& [id, entry] : database->entries()) total += entry.size;
  return total;
}

TEST(VerifyCommandTest, ASoundArchivePassesWithItsSummary) {
  const SampleArchive& sample = sample_archive();
  const auto text = run_explorer({"verify", sample.path.string()});
  EXPECT_EQ(text.exit_status, 0) << text.standard_error;
  // Standard error is no terminal in this run, so no trace of a progress bar may appear.
  EXPECT_EQ(text.standard_error, "");
  // The byte count cannot come from sample.files, which holds plain bytes while some files are
  // stored compressed.
  EXPECT_EQ(text.standard_output, fmt::format("checked {} files: 0 damaged, {} bytes read\n",
                                              sample.files.size(), stored_total(sample.path)));

  const auto json = run_explorer({"verify", sample.path.string(), "--json"});
  EXPECT_EQ(json.exit_status, 0) << json.standard_error;
  const auto report = nlohmann::ordered_json::parse(json.standard_output);
  // Dumping the parsed report again drops the indentation but keeps the key order, so the order is
  // checked too. Doubled braces stand for single ones in the format string.
  EXPECT_EQ(report.dump(), fmt::format(R"({{"files_checked":{},"damaged_files":0,"bytes_read":{},)"
                                       R"("damaged":[]}})",
                                       sample.files.size(), stored_total(sample.path)));
}

// Both archives hold one sound and one damaged file, which fixes the counts at 2 checked and 1
// damaged. They differ in where reading fails: in the block chain, or later in the decompression.
TEST(VerifyCommandTest, EachDamagedFileIsListedWithItsReason) {
  struct Case {
    std::filesystem::path archive;
    std::uint32_t damaged_id;
    std::string reason;
    std::string message;
    // Stored bytes of the files whose chains were read.
    std::uint64_t bytes_read;
  };
  const auto database = DatDatabase::open(archive_with_damaged_table());
  ASSERT_TRUE(database);
  // get_file succeeds on the damaged table and gives the bytes recovered before its stream ended.
  // Their number is the "produced" figure in the expected message, so it need not be written down
  // here.
  const auto short_table = database->get_file(file_type::COMBAT_MANEUVER_TABLE_ID);
  // Ends the test before the size of a missing result is taken below.
  ASSERT_TRUE(short_table);
  // In the first case the broken chain adds nothing, leaving the 14 bytes of the sound file. In
  // the second the chain was read and only decompression failed, so the stored bytes of both files
  // count.
  const Case cases[] = {
      {archive_with_broken_file(), DAMAGED_BROKEN_ID, "chain past end of file",
       "IO error: failed to fill whole buffer", DAMAGED_SOUND_CONTENTS.size()},
      {archive_with_damaged_table(), file_type::COMBAT_MANEUVER_TABLE_ID, "short stream",
       fmt::format("Failed to recover compressed file 30000000: its stream declares {} bytes but "
                   "produced {}",
                   DAMAGED_TABLE_PLAIN_SIZE, short_table->size()),
       stored_total(archive_with_damaged_table())},
  };
  for (const Case& test_case : cases) {
    // Names the archive in any failure, since both cases run through the same expectations.
    SCOPED_TRACE(test_case.archive.string());
    const auto text = run_explorer({"verify", test_case.archive.string()});
    EXPECT_EQ(text.exit_status, 1);
    EXPECT_EQ(text.standard_error, "");
    EXPECT_EQ(text.standard_output,
              fmt::format("0x{:08X}: {} ({})\nchecked 2 files: 1 damaged, {} bytes read\n",
                          test_case.damaged_id, test_case.reason, test_case.message,
                          test_case.bytes_read));

    const auto json = run_explorer({"verify", test_case.archive.string(), "--json"});
    EXPECT_EQ(json.exit_status, 1);
    const auto report = nlohmann::ordered_json::parse(json.standard_output);
    // The additional braces around the damaged entry make a list holding one object, which becomes
    // an array of length one.
    const nlohmann::ordered_json expected{
        {"files_checked", 2},
        {"damaged_files", 1},
        {"bytes_read", test_case.bytes_read},
        {"damaged",
         {{{"id", test_case.damaged_id},
           {"id_hex", fmt::format("0x{:08X}", test_case.damaged_id)},
           {"reason", test_case.reason},
           {"message", test_case.message}}}}};
    EXPECT_EQ(report, expected) << json.standard_output;
  }
}

TEST(VerifyCommandTest, ASelectionChecksOnlyItsFilesAndAMissingIdIsDamage) {
  const std::string archive = archive_with_broken_file().string();
  // The id is DAMAGED_SOUND_ID. The broken file beside it is not selected, so it must not affect
  // the exit status.
  const auto sound = run_explorer({"verify", archive, "0x01000001"});
  EXPECT_EQ(sound.exit_status, 0) << sound.standard_error;
  EXPECT_EQ(sound.standard_output, fmt::format("checked 1 files: 0 damaged, {} bytes read\n",
                                               DAMAGED_SOUND_CONTENTS.size()));

  // The directory has no entry for the second id. It still counts as checked and damaged but adds
  // no bytes, so the total remains that of the sound file.
  const auto missing = run_explorer({"verify", archive, "0x01000001", "0x7FFFFFFF"});
  EXPECT_EQ(missing.exit_status, 1);
  EXPECT_EQ(missing.standard_output,
            fmt::format("0x7FFFFFFF: not in the archive (File ID 7FFFFFFF not found in "
                        "provider)\nchecked 2 files: 1 damaged, {} bytes read\n",
                        DAMAGED_SOUND_CONTENTS.size()));
}

TEST(VerifyCommandTest, ShowsAProgressBarOnATerminal) {
  const SampleArchive& sample = sample_archive();
  // Only standard error is a terminal here, since that is the stream the bar depends on.
  const auto result = run_explorer({"verify", sample.path.string()},
                                   {.out_on_terminal = false, .err_on_terminal = true});
  EXPECT_EQ(result.exit_status, 0);
  // Searched for rather than compared whole, as the output also holds the bar's other states. The
  // full count appears because each file checked advances the bar by one.
  EXPECT_NE(result.standard_error.find(fmt::format("] 100% {0}/{0} files", sample.files.size())),
            std::string::npos)
      << result.standard_error;
  // A carriage return followed by the terminal sequence that erases to the end of the line.
  EXPECT_TRUE(result.standard_error.ends_with("\r\033[K")) << "the bar is cleared at the end";
}

}  // namespace
}  // namespace brackenmoor_dat::explorer::testing
