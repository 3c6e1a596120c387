// Archive comparison, in process: two versions of an archive laid out in
// different block orders give the same differences however the work is
// divided (batches of one file, a stream of one file, no second thread, one
// slice or several), differences in files read in pieces, the stop at the
// first difference, and which errors are damage rather than trouble.
#include "archive_comparison.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <brackenmoor_dat/testing/archive_builder.hpp>
#include <brackenmoor_dat/testing/prng.hpp>

#include "file_damage.hpp"
#include "test_archives.hpp"

namespace brackenmoor_dat::explorer {
namespace {

using brackenmoor_dat::testing::ArchiveBuilder;
using brackenmoor_dat::testing::Prng;
using brackenmoor_dat::testing::Storage;
using explorer::testing::scratch_directory;

constexpr std::uint32_t FILE_COUNT = 300;
constexpr std::uint32_t FIRST_ID = 0x0A000000;
// Changed in content in the new archive (the last by one byte at its end).
constexpr std::uint32_t CHANGED_IDS[] = {FIRST_ID + 7, FIRST_ID + 150, FIRST_ID + 298};
// Only in the old archive (the last file, so that no other file's timestamp,
// its position among the builder's files, moves) and only in the new one.
constexpr std::uint32_t REMOVED_ID = FIRST_ID + FILE_COUNT - 1;
constexpr std::uint32_t ADDED_ID = 0x0B000000;

std::vector<std::uint8_t> contents_of(std::uint32_t index) {
  Prng prng(index);
  // Sizes from empty to several kilobytes, some over many 64-byte blocks.
  std::vector<std::uint8_t> contents(prng.below(6000));
  for (std::uint8_t& byte : contents)
    byte = static_cast<std::uint8_t>(prng.below(index % 2 ? 256 : 4));
  return contents;
}

// The two versions: the old one in the builder's block order, the new one
// with its blocks shuffled.
struct ArchivePair {
  DatDatabase old_database;
  DatDatabase new_database;
  std::vector<std::uint32_t> ids;
};

ArchivePair build_pair() {
  ArchiveBuilder old_builder({.block_size = 64});
  ArchiveBuilder new_builder({.block_size = 64, .shuffle_seed = 11});
  for (std::uint32_t index = 0; index < FILE_COUNT; ++index) {
    const std::uint32_t id = FIRST_ID + index;
    const Storage storage = index % 3 == 0 ? Storage::Compressed : Storage::Plain;
    std::vector<std::uint8_t> contents = contents_of(index);
    old_builder.add_file(id, contents, storage);
    if (id == REMOVED_ID) continue;
    if (std::ranges::count(CHANGED_IDS, id) != 0) contents.push_back('!');
    new_builder.add_file(id, std::move(contents), storage);
  }
  new_builder.add_file(ADDED_ID, {1, 2, 3});
  const auto old_path = scratch_directory() / "comparison-old.dat";
  const auto new_path = scratch_directory() / "comparison-new.dat";
  if (!old_builder.write_to(old_path) || !new_builder.write_to(new_path)) {
    throw std::runtime_error("cannot write the archives");
  }
  auto old_database = DatDatabase::open(old_path);
  auto new_database = DatDatabase::open(new_path);
  if (!old_database || !new_database) throw std::runtime_error("cannot open the archives");
  std::vector<std::uint32_t> ids;
  for (std::uint32_t index = 0; index < FILE_COUNT; ++index) ids.push_back(FIRST_ID + index);
  ids.push_back(ADDED_ID);
  return {std::move(*old_database), std::move(*new_database), std::move(ids)};
}

const ArchivePair& archive_pair() {
  static const ArchivePair pair = build_pair();
  return pair;
}

std::vector<std::pair<std::uint32_t, FileChange>> listed(const ArchiveComparison& comparison) {
  std::vector<std::pair<std::uint32_t, FileChange>> changes;
  for (const FileDifference& difference : comparison.differences) {
    changes.emplace_back(difference.id, difference.change);
  }
  return changes;
}

TEST(CompareArchivesTest, GivesTheSameDifferencesHoweverTheWorkIsDivided) {
  const ArchivePair& pair = archive_pair();
  // Without read-ahead, so that no batch starts a thread of its own.
  const BulkReaderOptions one_file_batches{.batch_bytes = 1, .batch_files = 1, .read_ahead = false};
  const BulkReaderOptions small_batches{.batch_bytes = 1, .batch_files = 8, .read_ahead = true};
  struct Case {
    std::string name;
    ComparisonOptions options;
  };
  const Case cases[] = {
      {"as the command does", {}},
      {"batches and a stream of one file",
       {.reader = one_file_batches, .most_bytes_between = 1, .most_files_between = 1}},
      {"small batches read ahead, a stream of a few kilobytes",
       {.reader = small_batches, .most_bytes_between = 4096, .most_files_between = 4096}},
      {"without a second thread", {.second_thread = false}},
      {"without a second thread, in turns of one file",
       {.reader = one_file_batches,
        .most_bytes_between = 1,
        .most_files_between = 1,
        .most_slices = 1,
        .second_thread = false}},
      {"in one slice", {.most_slices = 1}},
      {"in five slices", {.most_slices = 5, .least_slice_bytes = 1}},
      {"in five slices, without second threads",
       {.most_slices = 5, .least_slice_bytes = 1, .second_thread = false}},
  };
  const std::vector<std::pair<std::uint32_t, FileChange>> expected = {
      {CHANGED_IDS[0], FileChange::ContentChanged},
      {CHANGED_IDS[1], FileChange::ContentChanged},
      {CHANGED_IDS[2], FileChange::ContentChanged},
      {REMOVED_ID, FileChange::Removed},
      {ADDED_ID, FileChange::Added},
  };
  for (const Case& test_case : cases) {
    SCOPED_TRACE(test_case.name);
    std::size_t compared = 0;
    const auto comparison = compare_archives(
        {pair.old_database, "old"}, {pair.new_database, "new"}, pair.ids,
        [&compared] { ++compared; }, test_case.options);
    ASSERT_TRUE(comparison) << comparison.error().what << ": " << comparison.error().message;
    EXPECT_EQ(listed(*comparison), expected);
    EXPECT_EQ(comparison->files_compared, FILE_COUNT + 1);
    EXPECT_EQ(comparison->unchanged(), FILE_COUNT - 4);
    EXPECT_EQ(compared, FILE_COUNT - 1) << "each file both hold is read once from each";
    const FileDifference& grown = comparison->differences[0];
    EXPECT_EQ(grown.new_plain_size, grown.old_plain_size + 1);
  }
}

TEST(CompareArchivesTest, StopsAtTheFirstDifferenceInContentWhenAsked) {
  const ArchivePair& pair = archive_pair();
  // Without the added and removed files, the first difference is a change.
  const std::vector<std::uint32_t> common(pair.ids.begin(), pair.ids.begin() + FILE_COUNT - 1);
  for (const bool second_thread : {true, false}) {
    SCOPED_TRACE(second_thread ? "beside a second thread" : "in turns");
    std::size_t compared = 0;
    const auto comparison = compare_archives({pair.old_database, "old"}, {pair.new_database, "new"},
                                             common, [&compared] { ++compared; },
                                             {.most_slices = 1,
                                              .second_thread = second_thread,
                                              .stop_at_first_content_difference = true});
    ASSERT_TRUE(comparison);
    EXPECT_EQ(listed(*comparison), (std::vector<std::pair<std::uint32_t, FileChange>>{
                                       {CHANGED_IDS[0], FileChange::ContentChanged}}));
    EXPECT_EQ(compared, CHANGED_IDS[0] - FIRST_ID + 1);
  }
  // In slices, each stops at its own first difference or once another found one.
  const auto sliced = compare_archives(
      {pair.old_database, "old"}, {pair.new_database, "new"}, common, {},
      {.most_slices = 5, .least_slice_bytes = 1, .stop_at_first_content_difference = true});
  ASSERT_TRUE(sliced);
  EXPECT_FALSE(sliced->same_contents());
  EXPECT_LE(sliced->differences.size(), 3U);
  // A file added is a difference without reading anything.
  std::size_t compared = 0;
  const auto comparison =
      compare_archives({pair.old_database, "old"}, {pair.new_database, "new"}, pair.ids,
                       [&compared] { ++compared; }, {.stop_at_first_content_difference = true});
  ASSERT_TRUE(comparison);
  EXPECT_FALSE(comparison->same_contents());
  EXPECT_EQ(compared, 0U);
}

// Files larger than a mebibyte, read in pieces, beside files read whole: a
// difference is found wherever it lies (the last byte, either side of the
// boundary between two pieces, one byte more or less), a file read whole from
// one archive and in pieces from the other is compared all the same, and the
// same plain bytes stored plain in one archive and compressed in the other
// are a change of metadata only.
TEST(CompareArchivesTest, FindsDifferencesInFilesReadInPieces) {
  constexpr std::size_t MEBIBYTE = std::size_t{1} << 20;
  constexpr std::uint32_t LARGE_ID = 0x0C000000;
  const auto bytes_of = [](std::uint32_t seed, std::size_t size) {
    Prng prng(seed);
    std::vector<std::uint8_t> bytes(size);
    for (std::uint8_t& byte : bytes) byte = static_cast<std::uint8_t>(prng.below(16));
    return bytes;
  };
  const auto flipped_at = [](std::vector<std::uint8_t> bytes, std::size_t position) {
    bytes[position] ^= 0xFF;
    return bytes;
  };
  struct File {
    const char* name;
    std::vector<std::uint8_t> old_contents;
    std::vector<std::uint8_t> new_contents;
    Storage old_storage = Storage::Plain;
    Storage new_storage = Storage::Plain;
    std::optional<FileChange> change = std::nullopt;
  };
  const std::vector<std::uint8_t> three = bytes_of(1, 3 * MEBIBYTE);
  const std::vector<std::uint8_t> two_and_a_half = bytes_of(2, 5 * MEBIBYTE / 2);
  const std::vector<std::uint8_t> two = bytes_of(3, 2 * MEBIBYTE);
  const std::vector<std::uint8_t> one = bytes_of(4, MEBIBYTE);
  const std::vector<std::uint8_t> small = bytes_of(5, 5000);
  std::vector<std::uint8_t> two_and_a_byte = two;
  two_and_a_byte.push_back(7);
  const std::vector<File> files = {
      {"the last byte of a large file", three, flipped_at(three, three.size() - 1), Storage::Plain,
       Storage::Plain, FileChange::ContentChanged},
      {"the first byte of a second piece", two_and_a_half, flipped_at(two_and_a_half, MEBIBYTE),
       Storage::Plain, Storage::Plain, FileChange::ContentChanged},
      {"the last byte of a first piece", two_and_a_half, flipped_at(two_and_a_half, MEBIBYTE - 1),
       Storage::Plain, Storage::Plain, FileChange::ContentChanged},
      {"a byte more", two, two_and_a_byte, Storage::Plain, Storage::Plain,
       FileChange::ContentChanged},
      {"a byte fewer", two_and_a_byte, two, Storage::Plain, Storage::Plain,
       FileChange::ContentChanged},
      {"read whole from one, in pieces from the other", one, two, Storage::Plain, Storage::Plain,
       FileChange::ContentChanged},
      {"the last byte of a mebibyte read whole", one, flipped_at(one, one.size() - 1),
       Storage::Plain, Storage::Plain, FileChange::ContentChanged},
      {"a large file stored plain, then compressed", two, two, Storage::Plain, Storage::Compressed,
       FileChange::MetadataOnly},
      {"a small file compressed, then stored plain", small, small, Storage::Compressed,
       Storage::Plain, FileChange::MetadataOnly},
      {"the same large file", three, three},
      {"the same large file, compressed", two, two, Storage::Compressed, Storage::Compressed},
  };
  ArchiveBuilder old_builder({.block_size = 4096});
  ArchiveBuilder new_builder({.block_size = 4096, .shuffle_seed = 5});
  std::vector<std::uint32_t> ids;
  for (std::uint32_t index = 0; index < files.size(); ++index) {
    ids.push_back(LARGE_ID + index);
    old_builder.add_file(ids.back(), files[index].old_contents, files[index].old_storage);
    new_builder.add_file(ids.back(), files[index].new_contents, files[index].new_storage);
  }
  const auto old_path = scratch_directory() / "comparison-large-old.dat";
  const auto new_path = scratch_directory() / "comparison-large-new.dat";
  ASSERT_TRUE(old_builder.write_to(old_path));
  ASSERT_TRUE(new_builder.write_to(new_path));
  const auto old_database = DatDatabase::open(old_path);
  const auto new_database = DatDatabase::open(new_path);
  ASSERT_TRUE(old_database && new_database);

  struct Case {
    std::string name;
    ComparisonOptions options;
  };
  const Case cases[] = {
      {"as the command does", {}},
      {"a stream of a few kilobytes", {.most_bytes_between = 4096, .most_files_between = 1}},
      {"in three slices", {.most_slices = 3, .least_slice_bytes = 1}},
      {"without a second thread", {.second_thread = false}},
  };
  for (const Case& test_case : cases) {
    SCOPED_TRACE(test_case.name);
    const auto comparison = compare_archives({*old_database, "old"}, {*new_database, "new"}, ids,
                                             {}, test_case.options);
    ASSERT_TRUE(comparison) << comparison.error().what << ": " << comparison.error().message;
    for (std::uint32_t index = 0; index < files.size(); ++index) {
      SCOPED_TRACE(files[index].name);
      const auto found =
          std::ranges::find(comparison->differences, ids[index], &FileDifference::id);
      if (!files[index].change) {
        EXPECT_EQ(found, comparison->differences.end());
        continue;
      }
      ASSERT_NE(found, comparison->differences.end());
      EXPECT_EQ(found->change, *files[index].change);
      if (found->change == FileChange::ContentChanged) {
        EXPECT_EQ(found->old_plain_size, files[index].old_contents.size());
        EXPECT_EQ(found->new_plain_size, files[index].new_contents.size());
      }
    }
  }
}

// Damage is a difference between the archives; any other failure to read a
// file is trouble, after which nothing is known of it.
TEST(FileDamageTest, TellsDamageFromAFailureToRead) {
  struct Case {
    DatError error;
    std::string reason;
    bool damaged;
  };
  const Case cases[] = {
      {DatError::DecompressionFailed{0x30000000, 100, 50}, "short stream", true},
      {DatError::Corruption{"a loop"}, "damaged block chain", true},
      {IoError(IoErrorKind::UnexpectedEof, std::string(FILL_WHOLE_BUFFER_TEXT)),
       "chain past end of file", true},
      {IoError(IoErrorKind::Other, "Input/output error"), "read error", false},
      {DatError::Other{"memory exhausted"}, "unreadable", false},
  };
  for (const Case& test_case : cases) {
    SCOPED_TRACE(test_case.error.message());
    EXPECT_EQ(damage_reason(test_case.error), test_case.reason);
    EXPECT_EQ(is_damaged_file(test_case.error), test_case.damaged);
  }
}

}  // namespace
}  // namespace brackenmoor_dat::explorer
