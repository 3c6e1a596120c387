// `ls`: every entry, sorted by id or by another key, as aligned text, ids
// alone or valid JSON, with plain sizes declared or decoded; the --type filter.
#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <brackenmoor_dat/brackenmoor_dat.hpp>

#include "test_archives.hpp"

namespace brackenmoor_dat::explorer::testing {
namespace {

// Runs `ls` through run_explorer and compares its output with expectations drawn from the sample
// archive's known contents, or from its directory entries where only those hold the value. JSON is
// parsed and text is split by lines_of, which yields no empty last element for the final newline,
// so a listing has one element per file plus the header. sample_ids supplies the expected ids and
// their default order. Two tests cover partial failure, where the status must be 1 while the
// remaining files are still listed.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);) lines.push_back(line);
  return lines;
}

// The ids of the sample archive whose top byte is `type_byte` (all when none), ascending.
std::vector<std::uint32_t> sample_ids(std::optional<std::uint32_t> type_byte = std::nullopt) {
  std::vector<std::uint32_t> ids;
  for (const auto& [id, contents] : sample_archive().files) {
    // The shift leaves the top byte: 0x0100FFFF >> 24 is 0x01.
    if (!type_byte || id >> 24 == *type_byte) ids.push_back(id);
  }
  return ids;
}

TEST(ListCommandTest, JsonIsValidAndListsEveryEntryWithItsFields) {
  const SampleArchive& sample = sample_archive();
  const auto result = run_explorer({"ls", sample.path.string(), "--json"});
  // Stops the test here on failure, so the error text is shown rather than a parse error on
  // incomplete output.
  ASSERT_EQ(result.exit_status, 0) << result.standard_error;
  // parse throws on malformed input, which fails the test; this is the check that the JSON is
  // valid.
  const auto listing = nlohmann::json::parse(result.standard_output);
  ASSERT_TRUE(listing.is_array());
  std::vector<std::uint32_t> ids;
  for (const auto& entry : listing) {
    const auto id = entry.at("id").get<std::uint32_t>();
    ids.push_back(id);
    EXPECT_EQ(entry.at("id_hex"), fmt::format("0x{:08X}", id));
    const bool compressed =
        std::ranges::find(sample.compressed_ids, id) != sample.compressed_ids.end();
    EXPECT_EQ(entry.at("compressed").get<bool>(), compressed) << id;
    // Compares bit 0 alone, so other flag bits may have any value.
    EXPECT_EQ(entry.at("flags").get<std::uint32_t>() & 1U, compressed ? 1U : 0U) << id;
    const std::size_t plain = sample.files.at(id).size();
    EXPECT_EQ(entry.at("plain").get<std::size_t>(), plain) << id;
    // Stored and plain size must agree only for an uncompressed file; a compressed one's stored
    // size is not pinned.
    if (!compressed) {
      EXPECT_EQ(entry.at("size").get<std::size_t>(), plain);
    }
    // An empty file has no ratio, as it would mean dividing by zero.
    if (plain == 0) {
      EXPECT_TRUE(entry.at("ratio").is_null()) << id;
    } else {
      EXPECT_DOUBLE_EQ(entry.at("ratio").get<double>(),
                       entry.at("size").get<double>() / static_cast<double>(plain))
          << id;
    }
    for (const char* key : {"offset", "timestamp", "version"}) {
      EXPECT_TRUE(entry.at(key).is_number_unsigned()) << key;
    }
  }
  // Comparing the whole list catches missing, extra and repeated entries as well as a wrong order.
  EXPECT_EQ(ids, sample_ids());
}

// Runs the same checks for both spellings of the option and for no option at all, which shows that
// the aligned text is the default.
TEST(ListCommandTest, TextHasAHeaderAndOneAlignedLinePerEntrySortedById) {
  const SampleArchive& sample = sample_archive();
  for (const char* format : {"--long", "-l", ""}) {
    std::vector<std::string> arguments{"ls", sample.path.string()};
    // The empty string stands for leaving the option out; passing it on would add an empty
    // argument.
    if (*format != '\0') arguments.emplace_back(format);
    const auto result = run_explorer(arguments);
    ASSERT_EQ(result.exit_status, 0) << result.standard_error;
    const auto lines = lines_of(result.standard_output);
    // Must hold before the rows are indexed below, since lines[row + 1] reaches up to the number
    // of ids.
    ASSERT_EQ(lines.size(), sample.files.size() + 1);
    EXPECT_TRUE(lines[0].starts_with("ID          FLAGS       ")) << lines[0];
    EXPECT_TRUE(lines[0].ends_with("  SIZE  PLAIN  RATIO  TIMESTAMP  VERSION  COMPRESSED"))
        << lines[0];
    // Right-aligned numbers end where their header ends.
    const std::size_t plain_end = lines[0].find("PLAIN") + 5;
    const auto ids = sample_ids();
    for (std::size_t row = 0; row < ids.size(); ++row) {
      const std::string& line = lines[row + 1];
      EXPECT_TRUE(line.starts_with(fmt::format("0x{:08X}  0x", ids[row]))) << line;
      // plain_end is the index just past the header's PLAIN, so a right-aligned value has its last
      // character directly before it and a blank at it.
      EXPECT_EQ(line[plain_end], ' ') << line;
      EXPECT_NE(line[plain_end - 1], ' ') << line;
    }
    // A plain file, an empty one, and a compressed one with its declared size.
    const auto line_of = [&](std::uint32_t id) {
      // The position among the ids is the row, plus 1 for the header. The id must be in the
      // sample: a failed search would index past the last line.
      return lines[1 + static_cast<std::size_t>(std::ranges::find(ids, id) - ids.begin())];
    };
    // 15 bytes stored and 15 plain give 15 / 15 = 1.000.
    EXPECT_TRUE(line_of(0x01000001).find(" 15     15  1.000 ") != std::string::npos)
        << line_of(0x01000001);
    EXPECT_TRUE(line_of(0x01000002).find(" 0      0      - ") != std::string::npos)
        << line_of(0x01000002);
    // Pins the plain size of 3000 but only the "0." of the ratio, so the stored size may vary as
    // long as it is the smaller one.
    EXPECT_TRUE(line_of(0x0100FFFF).find(" 3000  0.") != std::string::npos) << line_of(0x0100FFFF);
  }
}

// Here -1 is the format option, while the separate 1 is the value of -t and selects the top byte
// 0x01.
TEST(ListCommandTest, IdsOnlyListsOneIdPerLine) {
  const auto result = run_explorer({"ls", sample_archive().path.string(), "-1", "-t", "1"});
  ASSERT_EQ(result.exit_status, 0) << result.standard_error;
  EXPECT_EQ(result.standard_output, "0x01000001\n0x01000002\n0x01000003\n0x0100FFFF\n");
}

// The value of the sample's file `id` that `key` sorts by.
std::uint64_t sort_value(const DatDatabase& database, std::uint32_t id, std::string_view key) {
  // Dereferences the lookup without a check, so `id` must be in the archive.
  const DatFileEntry& entry = *database.entries().find(id);
  if (key == "offset") return entry.offset;
  if (key == "size") return entry.size;
  // Taken from the known contents, not from the archive, so a wrongly declared size would show up
  // as a wrong order.
  if (key == "plain") return sample_archive().files.at(id).size();
  if (key == "timestamp") return entry.timestamp;
  if (key == "version") return entry.version;
  return id;
}

class SortTest : public ::testing::TestWithParam<std::string> {};

// Works out the expected order on its own, then checks it in two runs that between them cover
// `--sort KEY` and `--sort=KEY`, and ids-only and JSON output.
TEST_P(SortTest, OrdersByTheKeyThenByIdAndReverses) {
  const SampleArchive& sample = sample_archive();
  const auto database = DatDatabase::open(sample.path);
  ASSERT_TRUE(database);
  std::vector<std::string> expected;
  auto ids = sample_ids();
  std::ranges::sort(ids, {}, [&](std::uint32_t id) {
    return std::pair(sort_value(*database, id, GetParam()), id);
  });
  for (const std::uint32_t id : ids) expected.push_back(fmt::format("0x{:08X}", id));

  const auto sorted = run_explorer({"ls", sample.path.string(), "--sort", GetParam(), "-1"});
  ASSERT_EQ(sorted.exit_status, 0) << sorted.standard_error;
  EXPECT_EQ(lines_of(sorted.standard_output), expected);

  const auto reversed =
      run_explorer({"ls", sample.path.string(), "--sort=" + GetParam(), "-r", "--json"});
  ASSERT_EQ(reversed.exit_status, 0) << reversed.standard_error;
  std::vector<std::string> listed;
  for (const auto& entry : nlohmann::json::parse(reversed.standard_output)) {
    listed.push_back(entry.at("id_hex"));
  }
  // The whole list is turned round, ties included; descending keys with ascending ids among ties
  // would not match.
  std::ranges::reverse(expected);
  EXPECT_EQ(listed, expected);
}

// The key doubles as the test's name suffix, which GoogleTest limits to letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(EveryKey, SortTest,
                         ::testing::Values("id", "offset", "size", "plain", "timestamp", "version"),
                         [](const auto& info) { return info.param; });

TEST(ListCommandTest, ExactDecodesTheCompressedFilesAndReportsADamagedOne) {
  const std::string archive = archive_with_damaged_table().string();
  // Without --exact only the declared size is read, so the damage goes unnoticed and the status is
  // 0.
  const auto declared = run_explorer({"ls", archive, "0x30000000", "--json"});
  ASSERT_EQ(declared.exit_status, 0) << declared.standard_error;
  EXPECT_EQ(nlohmann::json::parse(declared.standard_output).at(0).at("plain"),
            DAMAGED_TABLE_PLAIN_SIZE);

  const auto exact = run_explorer({"ls", archive, "--exact"});
  EXPECT_EQ(exact.exit_status, 1);
  // The expected text stops before the number of bytes produced, which is left open.
  EXPECT_TRUE(exact.standard_error.starts_with(
      fmt::format("brackenmoor-dat: reading file 0x30000000: Failed to recover compressed file "
                  "30000000: its stream declares {} bytes but produced ",
                  DAMAGED_TABLE_PLAIN_SIZE)))
      << exact.standard_error;
  const auto lines = lines_of(exact.standard_output);
  // The header and two files: the damaged one keeps its line.
  ASSERT_EQ(lines.size(), 3U);
  EXPECT_TRUE(lines[1].starts_with("0x01000001  0x00000000")) << lines[1];
  EXPECT_NE(lines[1].find(fmt::format(" {}  1.000 ", DAMAGED_SOUND_CONTENTS.size())),
            std::string::npos)
      << lines[1];
  EXPECT_TRUE(lines[2].starts_with("0x30000000  0x00000001")) << lines[2];
  // An unknown plain size leaves the ratio unknown too, so both columns show a question mark.
  EXPECT_NE(lines[2].find("  ?      ?  "), std::string::npos) << lines[2];
}

// The missing id is given first, so the listed second one shows that the loop goes on after a
// failure.
TEST(ListCommandTest, AnIdNotInTheArchiveIsReportedAndTheRestListed) {
  const auto result =
      run_explorer({"ls", sample_archive().path.string(), "0x7FFFFFFF", "0x01000001", "-1"});
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_EQ(result.standard_output, "0x01000001\n");
  EXPECT_EQ(result.standard_error,
            "brackenmoor-dat: listing file 0x7FFFFFFF: File ID 7FFFFFFF not found in provider\n");
}

// Pairs the text given to --type with the top byte it must be read as.
struct TypeCase {
  std::string type;
  std::uint32_t type_byte;
};

class TypeFilterTest : public ::testing::TestWithParam<TypeCase> {};

TEST_P(TypeFilterTest, KeepsExactlyTheIdsWithThatTopByte) {
  const auto result =
      run_explorer({"ls", sample_archive().path.string(), "--type", GetParam().type, "--json"});
  ASSERT_EQ(result.exit_status, 0) << result.standard_error;
  std::vector<std::uint32_t> ids;
  for (const auto& entry : nlohmann::json::parse(result.standard_output))
    ids.push_back(entry.at("id"));
  // For a byte that no sample id has, both sides are empty: an empty selection by type must still
  // give a valid array and status 0.
  EXPECT_EQ(ids, sample_ids(GetParam().type_byte));
}

// 0x30 and 48 are the same byte (3 * 16 = 48), 0 and 0xff are the ends of the range, and 0xff also
// covers lower-case digits.
INSTANTIATE_TEST_SUITE_P(Cases, TypeFilterTest,
                         ::testing::Values(TypeCase{"0x30", 0x30}, TypeCase{"48", 0x30},
                                           TypeCase{"0x0A", 0x0A}, TypeCase{"0x01", 0x01},
                                           TypeCase{"0", 0x00}, TypeCase{"0xff", 0xFF}));

}  // namespace
}  // namespace brackenmoor_dat::explorer::testing
