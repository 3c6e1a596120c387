// `ls`: every entry, sorted by id, as aligned text or valid JSON; the --type filter.
#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "test_archives.hpp"

namespace brackenmoor_dat::explorer::testing {
namespace {

// std::getline drops the newline and gives no empty line after the last one, so the size of the
// result is the number of lines printed.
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
    // The shift leaves the top byte alone: 0x30000000 >> 24 is 0x30.
    if (!type_byte || id >> 24 == *type_byte) ids.push_back(id);
  }
  return ids;
}

TEST(ListCommandTest, JsonIsValidAndListsEveryEntryWithItsFields) {
  const SampleArchive& sample = sample_archive();
  const auto result = run_explorer({"ls", sample.path.string(), "--json"});
  ASSERT_EQ(result.exit_status, 0) << result.standard_error;
  // parse throws on malformed text, which fails the test, so this line is the check that the JSON
  // is valid.
  const auto listing = nlohmann::json::parse(result.standard_output);
  ASSERT_TRUE(listing.is_array());
  std::vector<std::uint32_t> ids;
  for (const auto& entry : listing) {
    const auto id = entry.at("id").get<std::uint32_t>();
    ids.push_back(id);
    const bool compressed =
        std::ranges::find(sample.compressed_ids, id) != sample.compressed_ids.end();
    EXPECT_EQ(entry.at("compressed").get<bool>(), compressed) << id;
    // Only bit 0 of the flags is tied to compression; the other bits may hold anything.
    EXPECT_EQ(entry.at("flags").get<std::uint32_t>() & 1U, compressed ? 1U : 0U) << id;
    // The size listed is the stored one, so it can be held against the length of the contents only
    // where the file is not compressed.
    if (!compressed) {
      EXPECT_EQ(entry.at("size").get<std::size_t>(), sample.files.at(id).size());
    }
    for (const char* key : {"offset", "timestamp", "version"}) {
      EXPECT_TRUE(entry.at(key).is_number_unsigned()) << key;
    }
  }
  // Comparing the vectors checks the order too, and that no id is missing or listed twice.
  EXPECT_EQ(ids, sample_ids());
}

TEST(ListCommandTest, TextHasAHeaderAndOneAlignedLinePerEntrySortedById) {
  const SampleArchive& sample = sample_archive();
  const auto result = run_explorer({"ls", sample.path.string()});
  ASSERT_EQ(result.exit_status, 0) << result.standard_error;
  const auto lines = lines_of(result.standard_output);
  ASSERT_EQ(lines.size(), sample.files.size() + 1);
  EXPECT_TRUE(lines[0].starts_with("ID          FLAGS       ")) << lines[0];
  EXPECT_TRUE(lines[0].ends_with("  COMPRESSED")) << lines[0];
  // Right-aligned numbers end where their header ends.
  const std::size_t size_end = lines[0].find("SIZE") + 4;
  const auto ids = sample_ids();
  for (std::size_t row = 0; row < ids.size(); ++row) {
    const std::string& line = lines[row + 1];
    EXPECT_TRUE(line.starts_with(fmt::format("0x{:08X}  0x", ids[row]))) << line;
    // size_end is the column just after the word SIZE, so a number aligned right has a blank there
    // and its last digit one column before.
    EXPECT_EQ(line[size_end], ' ') << line;
    EXPECT_NE(line[size_end - 1], ' ') << line;
  }
  // Two known entries pin the FLAGS column: 0x01000002 has bit 0 clear, 0x30000000 has it set. The
  // newline ties each match to the start of a row.
  EXPECT_NE(result.standard_output.find("\n0x01000002  0x00000000"), std::string::npos);
  EXPECT_NE(result.standard_output.find("\n0x30000000  0x00000001"), std::string::npos);
}

struct TypeCase {
  std::string type;
  std::uint32_t type_byte;
};

class TypeFilterTest : public ::testing::TestWithParam<TypeCase> {};

TEST_P(TypeFilterTest, KeepsExactlyTheIdsWithThatTopByte) {
  const auto result =
      run_explorer({"ls", sample_archive().path.string(), "--type", GetParam().type, "--json"});
  // A filter that matches nothing, as 0x77, must still succeed.
  ASSERT_EQ(result.exit_status, 0) << result.standard_error;
  std::vector<std::uint32_t> ids;
  for (const auto& entry : nlohmann::json::parse(result.standard_output))
    ids.push_back(entry.at("id"));
  EXPECT_EQ(ids, sample_ids(GetParam().type_byte));
}

// "0x30" and "48" spell the same byte, since 3 * 16 is 48; "0" and "0xff" are the ends of the
// range.
INSTANTIATE_TEST_SUITE_P(Cases, TypeFilterTest,
                         ::testing::Values(TypeCase{"0x30", 0x30}, TypeCase{"48", 0x30},
                                           TypeCase{"0x0A", 0x0A}, TypeCase{"0x01", 0x01},
                                           TypeCase{"0", 0x00}, TypeCase{"0xff", 0xFF},
                                           TypeCase{"0x77", 0x77}));

TEST(ListCommandTest, AFilterThatKeepsNothingGivesTheHeaderOrAnEmptyArray) {
  const std::string archive = sample_archive().path.string();
  // Spells the option in two more ways, -t and --type=, beside the separate --type value of
  // TypeFilterTest. The single line left is the header.
  EXPECT_EQ(lines_of(run_explorer({"ls", archive, "-t", "0x77"}).standard_output).size(), 1U);
  EXPECT_EQ(run_explorer({"ls", archive, "--type=0x77", "--json"}).standard_output, "[]\n");
}

}  // namespace
}  // namespace brackenmoor_dat::explorer::testing
