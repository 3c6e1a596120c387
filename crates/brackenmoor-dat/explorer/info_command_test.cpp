// `info`: the header's seventeen fields, the entry count and the size totals,
// declared and exact, as text and JSON; unreadable files are reported and counted.
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <brackenmoor_dat/brackenmoor_dat.hpp>

#include "test_archives.hpp"

namespace brackenmoor_dat::explorer::testing {
namespace {

// Runs `info` as a program on built archives and compares its exit status and output with what the
// library reads from the same archive and what the builder put into it. Text output is searched
// with `contains` for pieces that mostly begin and end with a newline, so that a match covers a
// whole line, while JSON output is parsed and compared by key. The size tests repeat their checks
// with and without --exact, since the two modes find plain sizes in different ways but must agree
// on sound files.
bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

TEST(InfoCommandTest, ShowsEveryHeaderFieldInDecimalAndHex) {
  const SampleArchive& sample = sample_archive();
  const auto database = DatDatabase::open(sample.path);
  // Stops the test on failure, as the next line dereferences the result.
  ASSERT_TRUE(database) << database.error().message();
  const DatHeader& header = database->header();
  const auto result = run_explorer({"info", sample.path.string()});
  ASSERT_EQ(result.exit_status, 0) << result.standard_error;

  // Builds the whole line, newlines included, so a longer number or a shifted column does not
  // match. For block_size and 128 the name is padded to 16 columns, the decimal 128 to 12, and
  // 0x00000080 follows.
  const auto field_line = [](std::string_view name, std::uint32_t value) {
    return fmt::format("\n  {:<16}{:<12}0x{:08X}\n", name, value, value);
  };
  EXPECT_TRUE(contains(result.standard_output, field_line("magic", header.magic)))
      << result.standard_output;
  // The expected value is the literal 128 and not the header's own, so this also pins the block
  // size the sample is built with.
  EXPECT_TRUE(contains(result.standard_output, field_line("block_size", 128)));
  EXPECT_TRUE(contains(result.standard_output, field_line("root_offset", header.root_offset)));
  EXPECT_TRUE(contains(result.standard_output, field_line("version_minor", header.version_minor)));
  // The builder writes "synthetic" and seven zero bytes.
  EXPECT_TRUE(contains(result.standard_output,
                       "\n  version_string  \"synthetic.......\"  "
                       "73 79 6E 74 68 65 74 69 63 00 00 00 00 00 00 00\n"))
      << result.standard_output;
  // These twelve fields are looked for by padded name alone. With the four numbers and the version
  // string above they make up the seventeen.
  for (const char* name :
       {"file_size", "dataset", "subset", "free_head", "free_tail", "free_count", "new_lru",
        "old_lru", "use_lru", "master_map_id", "engine_version", "game_version"}) {
    EXPECT_TRUE(contains(result.standard_output, fmt::format("\n  {:<16}", name))) << name;
  }
}

// Both modes must give the same plain total here, because the streams in the sample declare their
// true sizes; the words in brackets are what tells the two lines apart.
TEST(InfoCommandTest, TotalsAgreeWithTheArchiveDeclaredOrExact) {
  const SampleArchive& sample = sample_archive();
  const auto database = DatDatabase::open(sample.path);
  ASSERT_TRUE(database);
  std::uint64_t stored = 0;
  // The stored total comes from the archive's entries, since the sample knows just the plain
  // contents, whose lengths give the expected plain total below.
  for (const auto& [id, entry] : database->entries()) stored += entry.size;
  std::uint64_t plain = 0;
  for (const auto& [id, contents] : sample.files) plain += contents.size();

  const auto declared = run_explorer({"info", sample.path.string()});
  const auto exact = run_explorer({"info", sample.path.string(), "--exact"});
  // Checks what does not depend on the mode; the plain size lines differ in wording and are
  // compared after the loop.
  for (const auto* result : {&declared, &exact}) {
    EXPECT_EQ(result->exit_status, 0) << result->standard_error;
    EXPECT_TRUE(contains(result->standard_output,
                         fmt::format("\nfiles:        {} ({} compressed)\n", sample.files.size(),
                                     sample.compressed_ids.size())))
        << result->standard_output;
    EXPECT_TRUE(contains(result->standard_output, "\nblock size:   128 bytes\n"));
    EXPECT_TRUE(
        contains(result->standard_output, fmt::format("\nstored size:  {} bytes\n", stored)));
  }
  EXPECT_TRUE(
      contains(declared.standard_output, fmt::format("\nplain size:   {} bytes (as declared by the "
                                                     "compressed files)\n",
                                                     plain)))
      << declared.standard_output;
  EXPECT_TRUE(contains(exact.standard_output,
                       fmt::format("\nplain size:   {} bytes (decompressed)\n", plain)))
      << exact.standard_output;
}

// The damage shows in both modes: reading the declared size already fails, and so does reading the
// file whole.
TEST(InfoCommandTest, AnUnreadableFileIsReportedLeftOutAndGivesStatusOne) {
  for (const bool exact : {false, true}) {
    std::vector<std::string> arguments{"info", archive_with_broken_file().string()};
    if (exact) arguments.emplace_back("--exact");
    const auto result = run_explorer(arguments);
    EXPECT_EQ(result.exit_status, 1);
    // Comparing all of standard error also proves that the failure is reported once, so --exact
    // must not try the declared size as well.
    EXPECT_EQ(result.standard_error,
              "brackenmoor-dat: reading file 0x01000002: IO error: failed to fill whole buffer\n");
    // The text searched for stops at the bracket because the words after it depend on the mode.
    // The total is the length of the sound contents alone, so the broken file adds nothing to it.
    EXPECT_TRUE(contains(result.standard_output,
                         fmt::format("\nplain size:   {} bytes (", DAMAGED_SOUND_CONTENTS.size())))
        << result.standard_output;
    EXPECT_TRUE(
        contains(result.standard_output, "\nunreadable:   1 files, left out of the plain size\n"));
  }
}

TEST(InfoCommandTest, JsonHoldsTheHeaderTheCountsAndTheTotals) {
  const SampleArchive& sample = sample_archive();
  const auto database = DatDatabase::open(sample.path);
  ASSERT_TRUE(database);
  const DatHeader& header = database->header();
  std::uint64_t stored = 0;
  for (const auto& [id, entry] : database->entries()) stored += entry.size;
  std::uint64_t plain = 0;
  for (const auto& [id, contents] : sample.files) plain += contents.size();

  for (const bool exact : {false, true}) {
    std::vector<std::string> arguments{"info", sample.path.string(), "--json"};
    if (exact) arguments.emplace_back("--exact");
    const auto result = run_explorer(arguments);
    // Stops before the parse below, which throws when the output is not JSON.
    ASSERT_EQ(result.exit_status, 0) << result.standard_error;
    // Parsed as ordered_json to keep the printed key order, on which the check for `magic` as
    // first key rests; plain json would sort the keys and put block_size before it.
    const auto info = nlohmann::ordered_json::parse(result.standard_output);
    EXPECT_EQ(info.at("archive"), sample.path.string());
    const auto& fields = info.at("header");
    ASSERT_EQ(fields.size(), 18U);  // the seventeen fields, the version string twice
    EXPECT_EQ(fields.begin().key(), "magic");
    EXPECT_EQ(fields.at("magic"), header.magic);
    EXPECT_EQ(fields.at("root_offset"), header.root_offset);
    EXPECT_EQ(fields.at("game_version"), header.game_version);
    // Nine letters and seven dots: each zero byte of the sixteen is shown as a dot here, while
    // version_string_bytes keeps it as 0.
    EXPECT_EQ(fields.at("version_string"), "synthetic.......");
    EXPECT_EQ(fields.at("version_string_bytes"),
              nlohmann::ordered_json::parse("[115,121,110,116,104,101,116,105,99,0,0,0,0,0,0,0]"));
    EXPECT_EQ(fields.at("version_minor"), header.version_minor);
    EXPECT_EQ(info.at("files"), sample.files.size());
    EXPECT_EQ(info.at("compressed_files"), sample.compressed_ids.size());
    EXPECT_EQ(info.at("block_size"), 128);
    EXPECT_EQ(info.at("stored_size"), stored);
    EXPECT_EQ(info.at("plain_size"), plain);
    // The flag follows the option, although both modes give the same plain_size for this sample.
    EXPECT_EQ(info.at("plain_size_decompressed"), exact);
    // An empty array is expected, not null or a missing key, so a reader of the JSON can loop over
    // it without a special case.
    EXPECT_EQ(info.at("unreadable"), nlohmann::ordered_json::array());
  }

  // A failed run must still print a complete JSON object. The error line goes to standard error,
  // so standard output parses by itself.
  const auto broken = run_explorer({"info", archive_with_broken_file().string(), "--json"});
  EXPECT_EQ(broken.exit_status, 1);
  // 16777218 is 0x01000002 in decimal (16777216 + 2), so the two id keys must name the same file.
  // The message is the bare error, without the "reading file" prefix that standard error carries.
  EXPECT_EQ(nlohmann::ordered_json::parse(broken.standard_output).at("unreadable"),
            nlohmann::ordered_json::parse(R"([{"id": 16777218, "id_hex": "0x01000002",
                "message": "IO error: failed to fill whole buffer"}])"));
}

}  // namespace
}  // namespace brackenmoor_dat::explorer::testing
