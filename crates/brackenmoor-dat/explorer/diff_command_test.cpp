// `diff`: a table of archive pairs with the lines, summary and exit status
// each gives (the same files, files laid out anew, added, removed, changed,
// metadata only, damaged on each side, a changed combat maneuver table with
// --records); the JSON document parsed back; selections; trouble (exit 2).
#include <algorithm>
#include <array>
#include <functional>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <brackenmoor_dat/brackenmoor_dat.hpp>
#include <brackenmoor_dat/coding.hpp>
#include <brackenmoor_dat/testing/archive_image.hpp>
#include <brackenmoor_dat/testing/encoders.hpp>
#include <brackenmoor_dat/testing/lrs_encoder.hpp>
#include <brackenmoor_dat/testing/temporary_directory.hpp>

#include "test_archives.hpp"

namespace brackenmoor_dat::explorer::testing {
namespace {

using brackenmoor_dat::testing::ArchiveImage;
using brackenmoor_dat::testing::TemporaryDirectory;
using file_type::CombatManeuver;

// How a test file is damaged in its archive.
enum class Damage {
  None,
  // Its chain starts past the end of the archive.
  ChainPastEnd,
  // Stored compressed, with a stream that declares 100 bytes more than it holds.
  ShortStream,
};

// A file of a test archive and the entry fields a comparison looks at.
struct TestFile {
  // Ids have to be unique within an archive: `changed` edits the first file it finds with the id.
  std::uint32_t id = 0;
  // The plain bytes. What goes into the archive is made from them by stored_bytes.
  std::vector<std::uint8_t> contents;
  bool compressed = false;
  std::uint32_t timestamp = 0;
  std::uint32_t version = 1;
  // Flag bits beside the compressed flag.
  std::uint32_t other_flags = 0;
  // ShortStream has the file stored compressed whatever `compressed` says, and ChainPastEnd leaves
  // it without any blocks.
  Damage damage = Damage::None;
};

// Small blocks, so that files span several of them.
constexpr std::uint32_t BLOCK_SIZE = 64;
// Far beyond the end of these small archives, so a chain that starts here has no block to read.
constexpr std::uint32_t PAST_THE_END = 0x00FFFFF0;

std::vector<std::uint8_t> stored_bytes(const TestFile& file) {
  // Tested before `compressed`, since the damage needs a compressed stream to work on.
  if (file.damage == Damage::ShortStream) {
    std::vector<std::uint8_t> stream = brackenmoor_dat::testing::compress_lrs(file.contents);
    // The stream's first four bytes declare its plain length. Overwriting them with the size plus
    // 100 makes the 13 bytes of "edited in new" declare 113, while the stream still yields 13.
    encode_fixed32(std::span(stream).first<4>(),
                   static_cast<std::uint32_t>(file.contents.size() + 100));
    return stream;
  }
  return file.compressed ? brackenmoor_dat::testing::compress_lrs(file.contents) : file.contents;
}

// Writes an archive of `files` to `path`, their chains in the order given and
// their entries in one directory node.
void write_archive(const std::filesystem::path& path, const std::vector<TestFile>& files) {
  ArchiveImage image(400);
  // Four bytes of each block are not available for contents, which leaves 60 of the 64.
  constexpr std::uint32_t payload = BLOCK_SIZE - 4;
  // Allocates the blocks for `length` bytes and returns their offsets in chain order. The 108
  // bytes of the old table need (108 + 59) / 60 = 2 blocks, so 128 bytes are allocated and the
  // offsets are first and first + 64.
  const auto chain_of = [&](std::size_t length) {
    // Rounds up, and gives empty contents one block too: callers take the front of the chain,
    // which must exist.
    const std::size_t blocks = std::max<std::size_t>(1, (length + payload - 1) / payload);
    const std::uint32_t first = image.allocate(blocks * BLOCK_SIZE);
    std::vector<std::uint32_t> offsets;
    for (std::size_t block = 0; block < blocks; ++block) {
      offsets.push_back(first + static_cast<std::uint32_t>(block * BLOCK_SIZE));
    }
    return offsets;
  };
  std::vector<DatFileEntry> entries;
  for (const TestFile& file : files) {
    const std::vector<std::uint8_t> stored = stored_bytes(file);
    std::uint32_t offset = PAST_THE_END;
    // A file with its chain past the end gets no blocks, yet its entry below still gives the
    // stored size, so the damage shows when the chain is followed.
    if (file.damage != Damage::ChainPastEnd) {
      const std::vector<std::uint32_t> chain = chain_of(stored.size());
      image.put_chain(chain, stored, BLOCK_SIZE);
      offset = chain.front();
    }
    // A short stream must carry the compressed flag. Without it the bytes would be read as plain
    // contents and the wrong length would go unnoticed.
    const bool compressed = file.compressed || file.damage == Damage::ShortStream;
    // The size is that of the stored bytes, so for a compressed file it is not the plain size.
    entries.push_back({.bit_flags = file.other_flags | (compressed ? COMPRESSED_FLAG : 0),
                       .id = file.id,
                       .offset = offset,
                       .size = static_cast<std::uint32_t>(stored.size()),
                       .timestamp = file.timestamp,
                       .version = file.version});
  }
  // Orders the entries by id, while the chains stay in the order of `files`. A reversed list
  // therefore gives the same entries at other offsets, which is what the case of another layout
  // needs.
  std::ranges::sort(entries, {}, &DatFileEntry::id);
  DirectoryNode root;
  root.entry_count = static_cast<std::uint32_t>(entries.size());
  // All the entries go into the root node. copy does not check the room, so an archive must not
  // have more files than entry_slots has places.
  std::ranges::copy(entries, root.entry_slots.begin());
  const std::vector<std::uint32_t> root_chain = chain_of(NODE_SIZE);
  // The node is written after the files because it holds their offsets, and the header last
  // because it holds the node's.
  image.put_node(root_chain, root, BLOCK_SIZE);
  image.put_header(DatHeader{.block_size = BLOCK_SIZE, .root_offset = root_chain.front()});
  // Throwing fails the test at once, instead of letting `diff` run on an archive that was not
  // written.
  if (auto written = image.write_to(path); !written) throw std::runtime_error(written.error());
}

// Shown as SwordShieldCombat in the expected tables, and SWORD as SwordCombat.
constexpr std::uint32_t SWORD_SHIELD = 0x80000040;
constexpr std::uint32_t SWORD = 0x8000003E;
constexpr std::uint32_t BACKHAND_HIGH = 0x1000005E;
constexpr std::uint32_t BACKHAND_MED = 0x1000005F;
constexpr std::uint32_t BACKHAND_LOW = 0x10000060;
// The thrusts are numbered medium, low, high, while the backhands above run high, medium, low, so
// a height cannot be derived from the position of an id.
constexpr std::uint32_t THRUST_MED = 0x10000058;
constexpr std::uint32_t THRUST_LOW = 0x10000059;
constexpr std::uint32_t THRUST_HIGH = 0x1000005A;

// The table id is the same for every table, so two tables differ by their rows alone. Five rows
// encode to 108 bytes, the size that the truncated table's case expects as its old one.
std::vector<std::uint8_t> table_bytes(std::vector<CombatManeuver> rows) {
  return brackenmoor_dat::testing::encode_combat_maneuver_table(
      {.id = file_type::COMBAT_MANEUVER_TABLE_ID, .combat_maneuvers = std::move(rows)});
}

// The old table: five rows, one with names the vocabulary lacks.
const std::vector<CombatManeuver> OLD_ROWS = {
    {SWORD_SHIELD, 1, 0x04, 0, BACKHAND_HIGH}, {SWORD_SHIELD, 2, 0x04, 25, BACKHAND_MED},
    {SWORD, 3, 0x02, 100, THRUST_LOW},         {0x80000099, 0, 0x07, 5, 0x10FFFFFF},
    {SWORD, 1, 0x02, 10, THRUST_HIGH},
};

// The new table: two rows moved, one row's skill and another's motion changed
// in place, one removed and one added.
const std::vector<CombatManeuver> NEW_ROWS = {
    {0x80000099, 0, 0x07, 5, 0x10FFFFFF},      {SWORD_SHIELD, 1, 0x04, 0, BACKHAND_HIGH},
    {SWORD_SHIELD, 2, 0x04, 30, BACKHAND_MED}, {SWORD, 3, 0x02, 100, THRUST_MED},
    {SWORD_SHIELD, 3, 0x04, 50, BACKHAND_LOW},
};

// The seven files most cases start from. The expected lines rely on the lengths of the texts:
// "grows in new" has 12 bytes, "kept as it is" and "edited in new" 13 each. Callers get a
// reference to one shared list and have to change a copy.
const std::vector<TestFile>& old_files() {
  static const std::vector<TestFile> files = {
      {.id = 0x01000001, .contents = bytes_of("kept as it is")},
      {.id = 0x01000002, .contents = bytes_of("removed in new")},
      {.id = 0x01000003, .contents = bytes_of("grows in new")},
      {.id = 0x01000004, .contents = bytes_of("edited in new")},
      {.id = 0x01000005, .contents = bytes_of("stamped anew"), .timestamp = 5},
      {.id = 0x06000001,
       .contents = std::vector<std::uint8_t>(500, 'w'),
       .compressed = true,
       .timestamp = 9},
      {.id = file_type::COMBAT_MANEUVER_TABLE_ID, .contents = table_bytes(OLD_ROWS)},
  };
  return files;
}

// `files` with the file `id` changed by `change`.
std::vector<TestFile> changed(std::vector<TestFile> files, std::uint32_t id,
                              const std::function<void(TestFile&)>& change) {
  // The id must be in the list, as the result of find is dereferenced untested. `files` is a copy,
  // so the caller's list stays as it was and calls can be nested to change several files.
  change(*std::ranges::find(files, id, &TestFile::id));
  return files;
}

std::vector<TestFile> without(std::vector<TestFile> files, std::uint32_t id) {
  // An id that is not in the list removes nothing and is not reported, so a mistyped id would show
  // as a wrong count in the output.
  std::erase_if(files, [id](const TestFile& file) { return file.id == id; });
  return files;
}

std::vector<TestFile> with(std::vector<TestFile> files, TestFile added) {
  // The new file's chain comes last in the archive; its entry is put in its place by
  // write_archive's sort.
  files.push_back(std::move(added));
  return files;
}

// The unchanged files are what the other counts leave: summary(8, 1, 1, 0, 0, 0) ends in "6
// unchanged". The counts are unsigned, so their sum must not exceed `compared`.
std::string summary(std::size_t compared, std::size_t added, std::size_t removed,
                    std::size_t content, std::size_t metadata, std::size_t damaged) {
  return fmt::format(
      "compared {} files: {} added, {} removed, {} content changed, {} metadata only, {} "
      "damaged, {} unchanged\n",
      compared, added, removed, content, metadata, damaged,
      compared - added - removed - content - metadata - damaged);
}

// Expected compressed sizes are computed with the encoder that writes the archives, so the tests
// do not depend on how well it compresses.
std::size_t stored_compressed_size(std::string_view text) {
  return brackenmoor_dat::testing::compress_lrs(bytes_of(text)).size();
}

// One row of the table test. Each pair is run twice, with its options and with --quiet alone, so
// the exit status has to hold for both.
struct PairCase {
  std::string name;
  std::vector<TestFile> old_files;
  std::vector<TestFile> new_files;
  std::vector<std::string> options;
  // The whole of standard output, compared character by character, spacing of the columns
  // included.
  std::string expected_output;
  int exit_status;
};

std::vector<PairCase> pair_cases() {
  const std::vector<TestFile>& base = old_files();
  // 113 is the 13 bytes of "edited in new" plus the 100 that stored_bytes adds. The message is the
  // same on either side, so the old and the both cases share it.
  const std::string short_stream_message =
      "short stream (Failed to recover compressed file 01000004: its stream declares 113 bytes "
      "but produced 13)";
  // The same files in reverse, so that their chains lie at other offsets. The case expects them
  // all unchanged, as an offset is not compared.
  std::vector<TestFile> reversed = base;
  std::ranges::reverse(reversed);
  // The files compared are those either archive holds: with one added and one removed there are 8,
  // not 7. Metadata changes alone expect status 0 even though their files are listed.
  return {
      {"the same archive", base, base, {}, summary(7, 0, 0, 0, 0, 0), 0},
      {"the same files laid out in another order",
       base,
       reversed,
       {},
       summary(7, 0, 0, 0, 0, 0),
       0},
      {"a file added and one removed",
       base,
       with(without(base, 0x01000002), {.id = 0x0A000001, .contents = bytes_of("new file")}),
       {},
       "0x01000002: removed\n0x0A000001: added\n" + summary(8, 1, 1, 0, 0, 0),
       1},
      {"contents changed, at another size and at the same",
       base,
       changed(changed(base, 0x01000003,
                       [](TestFile& file) { file.contents = bytes_of("grows in the new one"); }),
               0x01000004, [](TestFile& file) { file.contents = bytes_of("edited in NEW"); }),
       {},
       "0x01000003: content changed (plain size 12 -> 20, stored size 12 -> 20)\n"
       "0x01000004: content changed\n" +
           summary(7, 0, 0, 2, 0, 0),
       1},
      {"a content change also names the fields that changed",
       base,
       changed(base, 0x01000005,
               [](TestFile& file) {
                 // As long as "stamped anew", 12 bytes, so no size appears in the expected line
                 // and the timestamp stands there alone.
                 file.contents = bytes_of("stamped ANEW");
                 file.timestamp = 6;
               }),
       {},
       "0x01000005: content changed (timestamp 5 -> 6)\n" + summary(7, 0, 0, 1, 0, 0),
       1},
      {"metadata only: the same plain bytes, stored or stamped otherwise",
       base,
       changed(changed(changed(base, 0x01000005,
                               [](TestFile& file) {
                                 // Two fields of one file change, to show that they are joined by
                                 // a comma in one pair of parentheses, the timestamp before the
                                 // version.
                                 file.timestamp = 6;
                                 file.version = 2;
                               }),
                       0x01000001, [](TestFile& file) { file.compressed = true; }),
               0x01000003, [](TestFile& file) { file.other_flags = 0x10; }),
       {},
       fmt::format("0x01000001: metadata only (compressed no -> yes, stored size 13 -> {})\n"
                   "0x01000003: metadata only (flags 0x00000000 -> 0x00000010)\n"
                   "0x01000005: metadata only (timestamp 5 -> 6, version 1 -> 2)\n",
                   stored_compressed_size("kept as it is")) +
           summary(7, 0, 0, 0, 3, 0),
       0},
      {"a file damaged in the new archive",
       base,
       changed(base, 0x01000003, [](TestFile& file) { file.damage = Damage::ChainPastEnd; }),
       {},
       "0x01000003: damaged in new: chain past end of file (IO error: failed to fill whole "
       "buffer)\n" +
           summary(7, 0, 0, 0, 0, 1),
       1},
      {"a file damaged in the old archive",
       changed(base, 0x01000004, [](TestFile& file) { file.damage = Damage::ShortStream; }),
       base,
       {},
       "0x01000004: damaged in old: " + short_stream_message + "\n" + summary(7, 0, 0, 0, 0, 1),
       1},
      {"a file damaged in both",
       changed(base, 0x01000004, [](TestFile& file) { file.damage = Damage::ShortStream; }),
       changed(base, 0x01000004, [](TestFile& file) { file.damage = Damage::ShortStream; }),
       {},
       fmt::format("0x01000004: damaged in both: in old {0}; in new {0}\n", short_stream_message) +
           summary(7, 0, 0, 0, 0, 1),
       1},
      {"a changed combat maneuver table",
       base,
       changed(base, file_type::COMBAT_MANEUVER_TABLE_ID,
               [](TestFile& file) { file.contents = table_bytes(NEW_ROWS); }),
       {},
       "0x30000000: content changed\n" + summary(7, 0, 0, 1, 0, 0),
       1},
      {"its rows with --records",
       base,
       changed(base, file_type::COMBAT_MANEUVER_TABLE_ID,
               [](TestFile& file) { file.contents = table_bytes(NEW_ROWS); }),
       {"--records"},
       "0x30000000: content changed\n"
       "  combat maneuver table: 5 rows -> 5 rows, 1 added, 1 removed, 2 changed\n"
       "  CHANGE   STANCE             HEIGHT  ATTACK TYPE  MIN SKILL  MOTION\n"
       "  removed  SwordCombat        High    0x02                10  ThrustHigh\n"
       "  changed  SwordCombat        Low     0x02               100  ThrustLow -> ThrustMed\n"
       "  changed  SwordShieldCombat  Medium  Slash         25 -> 30  BackhandMed\n"
       "  added    SwordShieldCombat  Low     Slash               50  BackhandLow\n" +
           summary(7, 0, 0, 1, 0, 0),
       1},
      {"a table whose rows only moved, with --records",
       base,
       changed(base, file_type::COMBAT_MANEUVER_TABLE_ID,
               [](TestFile& file) {
                 std::vector<CombatManeuver> rows = OLD_ROWS;
                 // The same rows at other places change the file's bytes but not its set of rows.
                 // The file is listed with status 1, while the counts of rows are all zero. The
                 // length stays the same, so no size is named.
                 std::ranges::reverse(rows);
                 file.contents = table_bytes(rows);
               }),
       {"--records"},
       "0x30000000: content changed\n"
       "  combat maneuver table: 5 rows -> 5 rows, 0 added, 0 removed, 0 changed\n"
       "  the same rows in another order\n" +
           summary(7, 0, 0, 1, 0, 0),
       1},
      {"an added table with --records",
       without(base, file_type::COMBAT_MANEUVER_TABLE_ID),
       changed(base, file_type::COMBAT_MANEUVER_TABLE_ID,
               [](TestFile& file) { file.contents = table_bytes({OLD_ROWS[0]}); }),
       {"--records"},
       "0x30000000: added\n"
       "  combat maneuver table: no table -> 1 row, 1 added, 0 removed, 0 changed\n"
       "  CHANGE  STANCE             HEIGHT  ATTACK TYPE  MIN SKILL  MOTION\n"
       "  added   SwordShieldCombat  High    Slash                0  BackhandHigh\n" +
           summary(7, 1, 0, 0, 0, 0),
       1},
      {"a table that does not decode, with --records",
       base,
       changed(base, file_type::COMBAT_MANEUVER_TABLE_ID,
               [](TestFile& file) { file.contents.resize(30); }),
       {"--records"},
       "0x30000000: content changed (plain size 108 -> 30, stored size 108 -> 30)\n"
       "  the new file does not decode as a combat maneuver table: failed to fill whole buffer; "
       "While parsing field 'style' in CombatManeuver; While parsing field 'combat_maneuvers' "
       "in CombatManeuverTable\n" +
           summary(7, 0, 0, 1, 0, 0),
       1},
      {"--stat: the summary alone",
       base,
       with(without(base, 0x01000002), {.id = 0x0A000001, .contents = bytes_of("new file")}),
       {"--stat"},
       summary(8, 1, 1, 0, 0, 0),
       1},
  };
}

// The archives of each case, written once.
struct WrittenPair {
  std::filesystem::path old_path;
  std::filesystem::path new_path;
};

// The index names the directory, and each pair needs its own. The table test counts up from 0 and
// the other tests here take 100, 101 and 102, so the table must stay below 100 cases.
WrittenPair write_pair(const PairCase& test_case, std::size_t index) {
  const std::filesystem::path directory = scratch_directory() / fmt::format("diff-pair-{}", index);
  // No error if the directory is already there; the archives are then written to the same paths.
  std::filesystem::create_directories(directory);
  WrittenPair pair{directory / "old.dat", directory / "new.dat"};
  write_archive(pair.old_path, test_case.old_files);
  write_archive(pair.new_path, test_case.new_files);
  return pair;
}

// Runs `diff OLD NEW` on the pair, with `options` after the archives.
ProgramRun run_diff(const WrittenPair& pair, const std::vector<std::string>& options) {
  // The options come after both archives because they may hold ids, ranges and globs, which are
  // recognised as a selection in that place.
  std::vector<std::string> arguments = {"diff", pair.old_path.string(), pair.new_path.string()};
  arguments.insert(arguments.end(), options.begin(), options.end());
  return run_explorer(arguments);
}

TEST(DiffCommandTest, EachPairOfArchivesGivesItsLinesSummaryAndExitStatus) {
  const std::vector<PairCase> cases = pair_cases();
  for (std::size_t index = 0; index < cases.size(); ++index) {
    const PairCase& test_case = cases[index];
    // The cases share the same expectations, so the name is what tells which of them failed.
    SCOPED_TRACE(test_case.name);
    const WrittenPair pair = write_pair(test_case, index);
    const auto result = run_diff(pair, test_case.options);
    EXPECT_EQ(result.standard_output, test_case.expected_output);
    // Also shows that no progress bar is drawn when standard error is not a terminal.
    EXPECT_EQ(result.standard_error, "");
    EXPECT_EQ(result.exit_status, test_case.exit_status);

    // --quiet: the same status, nothing printed.
    const auto quiet = run_diff(pair, {"--quiet"});
    // This run leaves out the case's own options, since --quiet is refused together with --stat
    // and --records.
    EXPECT_EQ(quiet.standard_output, "");
    EXPECT_EQ(quiet.standard_error, "");
    EXPECT_EQ(quiet.exit_status, test_case.exit_status);
  }
}

// Old and new with one file of each kind: every key of the document.
TEST(DiffCommandTest, TheJsonDocumentHoldsTheSameFacts) {
  // Each side lacks one file the other has, which gives one added and one removed. Two files
  // change in content, one in its version, one is damaged in the old archive, and 0x01000004 stays
  // as it is. The expected output is left empty, as the document is checked key by key.
  const PairCase every_kind{
      .name = "every kind",
      .old_files = changed(without(old_files(), 0x01000001), 0x06000001,
                           [](TestFile& file) { file.damage = Damage::ChainPastEnd; }),
      .new_files = changed(
          changed(changed(without(old_files(), 0x01000002), 0x01000003,
                          [](TestFile& file) { file.contents = bytes_of("grows in new!"); }),
                  0x01000005, [](TestFile& file) { file.version = 3; }),
          file_type::COMBAT_MANEUVER_TABLE_ID,
          [](TestFile& file) { file.contents = table_bytes(NEW_ROWS); }),
      .options = {},
      .expected_output = {},
      .exit_status = 1};
  const WrittenPair pair = write_pair(every_kind, 100);
  const auto result =
      run_explorer({"diff", pair.old_path.string(), pair.new_path.string(), "--json", "--records"});
  EXPECT_EQ(result.exit_status, 1) << result.standard_error;
  // parse throws on malformed input and on anything after the document, so this also checks that
  // the output is a single JSON object.
  const auto report = nlohmann::json::parse(result.standard_output);

  EXPECT_EQ(report["old"], pair.old_path.string());
  EXPECT_EQ(report["new"], pair.new_path.string());
  // The counts below add up to it: 1 added, 1 removed, 2 changed in content, 1 in metadata, 1
  // damaged and 1 unchanged.
  EXPECT_EQ(report["files_compared"], 7);
  EXPECT_EQ(report["added"], 1);
  EXPECT_EQ(report["removed"], 1);
  EXPECT_EQ(report["content_changed"], 2);
  EXPECT_EQ(report["metadata_only"], 1);
  EXPECT_EQ(report["damaged"], 1);
  EXPECT_EQ(report["unchanged"], 1);
  EXPECT_EQ(report["same_contents"], false);

  const auto& files = report["files"];
  // An ASSERT, since the lines below index up to files[5] and must not run on a shorter list. Six
  // are the seven compared less the unchanged one.
  ASSERT_EQ(files.size(), 6U) << result.standard_output;
  std::vector<std::pair<std::uint32_t, std::string>> listed;
  for (const auto& file : files) {
    listed.emplace_back(file["id"], file["change"]);
    // Checks the hex form against the number in the same object: 0x and eight upper-case digits.
    EXPECT_EQ(file["id_hex"], fmt::format("0x{:08X}", file["id"].get<std::uint32_t>()));
  }
  // In ascending id order, which is also what the indexes into `files` below stand for.
  const std::vector<std::pair<std::uint32_t, std::string>> expected_listed = {
      {0x01000001, "added"},         {0x01000002, "removed"}, {0x01000003, "content_changed"},
      {0x01000005, "metadata_only"}, {0x06000001, "damaged"}, {0x30000000, "content_changed"}};
  EXPECT_EQ(listed, expected_listed);

  // Asked with contains because operator[] on a const JSON object requires the key to exist.
  EXPECT_FALSE(files[0].contains("old"));
  EXPECT_EQ(files[0]["new"]["size"], 13);
  EXPECT_FALSE(files[1].contains("new"));
  EXPECT_EQ(files[1]["old"]["id"], 0x01000002);
  // "grows in new" has 12 bytes and "grows in new!" 13.
  EXPECT_EQ(files[2]["old_plain_size"], 12);
  EXPECT_EQ(files[2]["new_plain_size"], 13);
  // The file is stored uncompressed, so its stored size moves with the plain one; its flags,
  // timestamp and version are equal on both sides.
  EXPECT_EQ(files[2]["fields"], nlohmann::json::array({"stored_size"}));
  EXPECT_EQ(files[3]["fields"], nlohmann::json::array({"version"}));
  EXPECT_EQ(files[3]["old"]["version"], 1);
  EXPECT_EQ(files[3]["new"]["version"], 3);
  EXPECT_EQ(files[4]["old_damage"]["reason"], "chain past end of file");
  EXPECT_EQ(files[4]["old_damage"]["message"], "IO error: failed to fill whole buffer");
  // The file is damaged in the old archive alone. The key for the new side is still there, with
  // null.
  EXPECT_TRUE(files[4]["new_damage"].is_null());
  EXPECT_FALSE(files[2].contains("records")) << "no record differ for 0x01000003";

  const auto& records = files[5]["records"];
  EXPECT_EQ(records["record_type"], "combat maneuver table");
  EXPECT_EQ(records["old_table_id"], file_type::COMBAT_MANEUVER_TABLE_ID);
  // Five again, since one row is removed and one added.
  EXPECT_EQ(records["new_row_count"], 5);
  EXPECT_EQ(records["added"], 1);
  EXPECT_EQ(records["removed"], 1);
  EXPECT_EQ(records["changed"], 2);
  // False although some rows have moved, because rows were also added, removed and changed. It is
  // for tables that hold the same rows in another order.
  EXPECT_EQ(records["reordered"], false);
  // One removed, two changed and one added. The indexes up to 3 below depend on it.
  ASSERT_EQ(records["rows"].size(), 4U);
  // The rows come in the order of the text table: the removed one, the changed motion, the changed
  // skill, the added one.
  const auto& changed_motion = records["rows"][1];
  EXPECT_EQ(changed_motion["change"], "changed");
  EXPECT_EQ(changed_motion["old"]["motion_name"], "ThrustLow");
  EXPECT_EQ(changed_motion["new"]["motion_name"], "ThrustMed");
  // The number is given beside the name, so a motion without a known name can still be told.
  EXPECT_EQ(changed_motion["new"]["motion"], THRUST_MED);
  EXPECT_EQ(changed_motion["new"]["style_name"], "SwordCombat");
  EXPECT_FALSE(records["rows"][0].contains("new")) << "a removed row has only its old side";
  EXPECT_FALSE(records["rows"][3].contains("old")) << "an added row has only its new side";

  // --stat: the counts without the files.
  const auto stat =
      run_explorer({"diff", pair.old_path.string(), pair.new_path.string(), "--json", "--stat"});
  const auto stat_report = nlohmann::json::parse(stat.standard_output);
  // The counts at the top stay; the list of files is what --stat takes away.
  EXPECT_FALSE(stat_report.contains("files"));
  EXPECT_EQ(stat_report["files_compared"], 7);
}

TEST(DiffCommandTest, ASelectionLimitsWhatIsCompared) {
  // Two files of different types change, so each selection below can pick the one, the other or
  // neither, and its summary shows which files were compared.
  const PairCase every_type{
      .name = "changes in several types",
      .old_files = old_files(),
      .new_files = changed(
          changed(old_files(), 0x01000004, [](TestFile& file) { file.contents = bytes_of("x"); }),
          0x06000001, [](TestFile& file) { file.contents = bytes_of("y"); }),
      .options = {},
      .expected_output = {},
      .exit_status = 1};
  const WrittenPair pair = write_pair(every_type, 101);
  const std::filesystem::path list = scratch_directory() / "diff-selection-list.txt";
  // value() throws if the list cannot be written, which ends the test. It names one changed and
  // one unchanged file, hence "compared 2 files" with one change.
  brackenmoor_dat::testing::write_file(list, bytes_of("0x06000001\n0x01000001\n")).value();
  struct Case {
    std::vector<std::string> selection;
    std::string expected_output;
    int exit_status;
  };
  // What the selections by type and by glob both expect: the 13 bytes of "edited in new" become
  // the single byte "x", and the stored size follows, as the file is not compressed.
  const std::string changed_table_file =
      "0x01000004: content changed (plain size 13 -> 1, stored size 13 -> 1)\n";
  // The type 0x01 and the glob both cover the five files from 0x01000001 on. The range stops short
  // of the changed one and so expects status 0. An id given with --type adds to it: 0x01000001 and
  // the table make two files.
  const Case cases[] = {
      {{"--type", "0x01"}, changed_table_file + summary(5, 0, 0, 1, 0, 0), 1},
      {{"0x0100000?"}, changed_table_file + summary(5, 0, 0, 1, 0, 0), 1},
      {{"0x01000001-0x01000003"}, summary(3, 0, 0, 0, 0, 0), 0},
      {{"0x01000001", "--type", "0x30"}, summary(2, 0, 0, 0, 0, 0), 0},
      {{"-T", list.string()},
       fmt::format("0x06000001: content changed (plain size 500 -> 1, stored size {} -> {})\n",
                   stored_compressed_size(std::string(500, 'w')), stored_compressed_size("y")) +
           summary(2, 0, 0, 1, 0, 0),
       1},
  };
  for (const Case& test_case : cases) {
    SCOPED_TRACE(fmt::format("{}", fmt::join(test_case.selection, " ")));
    const auto result = run_diff(pair, test_case.selection);
    EXPECT_EQ(result.standard_output, test_case.expected_output);
    EXPECT_EQ(result.standard_error, "");
    EXPECT_EQ(result.exit_status, test_case.exit_status);
  }
}

// Trouble is 2, never 1 (which says the archives differ): one line on
// standard error, nothing on standard output.
TEST(DiffCommandTest, TroubleExitsWithTwo) {
  // Both archives hold the same files, so the status would be 0 without the trouble each case
  // brings about.
  const WrittenPair pair = write_pair({.name = "the same",
                                       .old_files = old_files(),
                                       .new_files = old_files(),
                                       .options = {},
                                       .expected_output = {},
                                       .exit_status = 0},
                                      102);
  const std::string old_path = pair.old_path.string();
  const std::string new_path = pair.new_path.string();
  // Nothing is created under this name. It serves both as an archive that cannot be opened and as
  // a list of ids that cannot be read.
  const std::string missing = (scratch_directory() / "no-such-archive.dat").string();
  struct Case {
    std::vector<std::string> arguments;
    std::string error;
  };
  // Usage errors add a second line that points to --help; the other failures give one line. Of the
  // three ids named in one case a single one is held, so the message names the first unheld id and
  // counts one more.
  const Case cases[] = {
      {{"diff", old_path, missing},
       fmt::format("brackenmoor-dat: opening {0}: Failed to open file at {0}: No such file or "
                   "directory (os error 2)\n",
                   missing)},
      {{"diff", old_path}, "brackenmoor-dat: missing NEW\nTry 'brackenmoor-dat diff --help'.\n"},
      {{"diff", old_path, new_path, "--quiet", "--json"},
       "brackenmoor-dat: --quiet prints nothing: give it without --stat, --json and --records\n"
       "Try 'brackenmoor-dat diff --help'.\n"},
      {{"diff", old_path, new_path, "--stat", "--records"},
       "brackenmoor-dat: --stat prints the summary alone: give it without --records\n"
       "Try 'brackenmoor-dat diff --help'.\n"},
      {{"diff", old_path, new_path, "0x7F*"},
       fmt::format("brackenmoor-dat: selecting files of {} and {}: nothing matches 0x7F*\n",
                   old_path, new_path)},
      {{"diff", old_path, new_path, "0x01000001", "0x7F000000", "0x7F000001"},
       fmt::format("brackenmoor-dat: selecting files of {} and {}: neither archive holds "
                   "0x7F000000 (nor 1 more ids named)\n",
                   old_path, new_path)},
      {{"diff", old_path, new_path, "-T", missing},
       fmt::format("brackenmoor-dat: reading ids from {}: No such file or directory\n", missing)},
  };
  for (const Case& test_case : cases) {
    SCOPED_TRACE(fmt::format("{}", fmt::join(test_case.arguments, " ")));
    const auto result = run_explorer(test_case.arguments);
    EXPECT_EQ(result.exit_status, 2);
    // Nothing may be printed before the trouble is met, so that a partial report is not taken for
    // a result.
    EXPECT_EQ(result.standard_output, "");
    EXPECT_EQ(result.standard_error, test_case.error);
  }

  // On Linux every write to /dev/full fails for lack of space. The comparison itself succeeds with
  // equal archives, so the status of 2 comes from the output alone.
  const auto full = run_explorer({"diff", old_path, new_path}, {.out_file = "/dev/full"});
  EXPECT_EQ(full.exit_status, 2);
  EXPECT_EQ(full.standard_error,
            "brackenmoor-dat: writing to standard output: No space left on device\n");
}

// A file larger than the memory the program may take is compared in pieces,
// within it; only when no thread can be started, and the files are compared
// in turns, each held whole, does memory run out, which is trouble: one line,
// status 2. (A sanitizer's runtime cannot start within such a limit.)
TEST(DiffCommandTest, ComparesAFileLargerThanItsMemoryInPieces) {
  if (UNDER_ADDRESS_OR_THREAD_SANITIZER) {
    GTEST_SKIP() << "a sanitizer's runtime needs more address space than the limit leaves";
  }
  // The archive is compared with itself: that two files are equal can be told only by reading both
  // to the end, whereas a difference could end the reading early.
  const std::string huge = archive_with_huge_compressed_file().string();
  // Less than the file's plain size, more than the program needs to start.
  const std::string memory_limit = fmt::format("--as={}", HUGE_COMPRESSED_PLAIN_SIZE / 2);
  // The limit is half of the plain size, so the run cannot succeed if either side is held whole.
  const auto run = run_explorer_limited(memory_limit, {"diff", huge, huge});
  EXPECT_EQ(run.exit_status, 0) << run.standard_error;
  EXPECT_EQ(run.standard_output,
            "compared 1 files: 0 added, 0 removed, 0 content changed, 0 metadata only, 0 damaged, "
            "1 unchanged\n");
  EXPECT_EQ(run.standard_error, "");

  // Both limits apply together: the same memory as above, and a stack limit under which no second
  // thread starts.
  const auto in_turns = run_explorer_limited(
      {memory_limit, std::string(THREAD_REFUSING_STACK_LIMIT)}, {"diff", huge, huge});
  EXPECT_EQ(in_turns.exit_status, 2);
  // Running out of memory must not leave part of a report behind.
  EXPECT_EQ(in_turns.standard_output, "");
  EXPECT_EQ(std::ranges::count(in_turns.standard_error, '\n'), 1) << in_turns.standard_error;
  // Either wording is accepted, since the allocation that fails is not the same in every run or
  // build. The count above still holds the message to one line.
  EXPECT_TRUE(in_turns.standard_error.find("out of memory") != std::string::npos ||
              in_turns.standard_error.find("could not allocate memory") != std::string::npos)
      << in_turns.standard_error;
}

// With no thread to be had, the old archive is read in turns on the main
// thread, with the same result.
TEST(DiffCommandTest, ComparesWithoutASecondThread) {
  if (UNDER_THREAD_SANITIZER) GTEST_SKIP() << "ThreadSanitizer cannot start under the limit";
  const SampleArchive& sample = sample_archive();
  // The stack limit is 2^45 bytes, 32 TiB. With glibc a new thread's default stack takes its size
  // from this limit, so starting one asks for far more than can be had.
  const auto run =
      run_explorer_limited("--stack=35184372088832",
                           {"diff", sample.path.string(), archive_with_damaged_table().string()});
  EXPECT_EQ(run.exit_status, 1) << run.standard_error;
  // Compared with the output of a run without the limit, so the contents of the sample archive
  // need not be spelled out here.
  EXPECT_EQ(run.standard_output,
            run_explorer({"diff", sample.path.string(), archive_with_damaged_table().string()})
                .standard_output);
  // Two outputs could be equal and both wrong; this makes sure that the damage was found, with its
  // side and its reason.
  EXPECT_NE(run.standard_output.find("0x30000000: damaged in new: short stream"), std::string::npos)
      << run.standard_output;
}

}  // namespace
}  // namespace brackenmoor_dat::explorer::testing
