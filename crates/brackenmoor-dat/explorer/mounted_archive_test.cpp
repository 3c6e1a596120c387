// What a mount serves, without the kernel: the tree's names, inodes and
// attributes in both layouts, the bounded cache of block lists and decoded
// files, and reads at any offset of files nothing opened (also reads the
// kernel never sends), damaged files included.
#include "mounted_archive.hpp"

#include <cerrno>

#include <atomic>
#include <fstream>
#include <future>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <brackenmoor_dat/coding.hpp>
#include <brackenmoor_dat/testing/archive_builder.hpp>
#include <brackenmoor_dat/testing/prng.hpp>

#include "file_cache.hpp"
#include "mount_tree.hpp"
#include "test_archives.hpp"

namespace brackenmoor_dat::explorer::testing {
namespace {

using brackenmoor_dat::testing::ArchiveBuilder;
using brackenmoor_dat::testing::Prng;
using brackenmoor_dat::testing::Storage;

// Builds a tree without an archive. The ids must be passed in ascending order, each once, since
// the constructor does not sort. Sizes follow from the ids, so 0x30000000 (805306368) shows 368
// bytes, and the owner and time are set so that a test can see them carried over from base.
MountTree tree_of(std::initializer_list<std::uint32_t> ids, FileLayout layout) {
  std::vector<TreeFile> files;
  for (const std::uint32_t id : ids) {
    files.push_back({.entry = {.bit_flags = 0,
                               .id = id,
                               .offset = 0,
                               .size = id % 1000,
                               .timestamp = 0,
                               .version = 0},
                     .size = id % 1000,
                     .size_read = true});
  }
  struct stat base{};
  base.st_uid = 1234;
  base.st_mtim.tv_sec = 1'700'000'000;
  return MountTree(std::move(files), layout, base);
}

// Every child of `folder`, by name.
std::vector<std::string> names_in(const MountTree& tree, InodeNumber folder) {
  std::vector<std::string> names;
  for (std::size_t position = 0; position < tree.child_count(folder); ++position) {
    const TreeChild child = tree.child(folder, position);
    // Listing and lookup compute inodes by separate routes, so each listed name is looked up again
    // and must lead to the same node.
    EXPECT_EQ(tree.lookup(folder, child.name), child.inode) << child.name;
    names.push_back(child.name);
  }
  return names;
}

TEST(MountTreeTest, FlatLayoutListsAndFindsEveryFileByItsName) {
  const MountTree tree =
      tree_of({0x00000000, 0x01000001, 0x30000000, 0xFFFFFFFF}, FileLayout::Flat);
  EXPECT_EQ(names_in(tree, ROOT_INODE),
            (std::vector<std::string>{"0x00000000.bin", "0x01000001.bin", "0x30000000.bin",
                                      "0xFFFFFFFF.bin"}));
  const auto table = tree.lookup(ROOT_INODE, "0x30000000.bin");
  ASSERT_TRUE(table);
  EXPECT_TRUE(tree.is_file(*table));
  EXPECT_EQ(tree.file(*table).entry.id, 0x30000000U);
  EXPECT_EQ(tree.path_of(*table), "0x30000000.bin");
  // Near misses of a real name: wrong case, an id that is not there, a trailing character, a digit
  // too few, no prefix, no extension. The dot names and the empty name are not found here either.
  for (const char* name : {"0x30000000.BIN", "0x3000000A.bin", "0x30000000.bin2", "0x3000000.bin",
                           "30000000.bin", "0x30", ".", "..", ""}) {
    EXPECT_FALSE(tree.lookup(ROOT_INODE, name)) << name;
  }
  // A file given as the parent has no children, even under its own name.
  EXPECT_FALSE(tree.lookup(*table, "0x30000000.bin"));

  const struct stat file = tree.attributes(*table);
  EXPECT_EQ(file.st_mode, S_IFREG | 0444);
  EXPECT_EQ(file.st_size, 0x30000000 % 1000);
  EXPECT_EQ(file.st_uid, 1234U);
  EXPECT_EQ(file.st_mtim.tv_sec, 1'700'000'000);
  EXPECT_EQ(file.st_ino, *table);
  const struct stat root = tree.attributes(ROOT_INODE);
  EXPECT_EQ(root.st_mode, S_IFDIR | 0555);
  EXPECT_EQ(root.st_nlink, 2U);
  // The highest id has the last inode, so the next number must lie outside the tree.
  EXPECT_FALSE(tree.contains(*tree.lookup(ROOT_INODE, "0xFFFFFFFF.bin") + 1));
  EXPECT_FALSE(tree.contains(ROOT_INODE + 1));  // no folders in the flat layout
}

TEST(MountTreeTest, TypeLayoutHasAFolderPerTypeByteHoldingOnlyItsFiles) {
  const MountTree tree =
      tree_of({0x00000000, 0x01000001, 0x01000002, 0x30000000, 0xFFFFFFFF}, FileLayout::Type);
  EXPECT_EQ(names_in(tree, ROOT_INODE), (std::vector<std::string>{"0x00", "0x01", "0x30", "0xFF"}));
  const auto folder = tree.lookup(ROOT_INODE, "0x01");
  ASSERT_TRUE(folder);
  EXPECT_TRUE(tree.is_folder(*folder));
  EXPECT_EQ(names_in(tree, *folder),
            (std::vector<std::string>{"0x01000001.bin", "0x01000002.bin"}));
  EXPECT_FALSE(tree.lookup(*folder, "0x30000000.bin"));
  // In the type layout a file is reached through its folder alone, not from the root.
  EXPECT_FALSE(tree.lookup(ROOT_INODE, "0x01000001.bin"));
  // The first name is well formed but has no files. The others are misspelled, including 0xff,
  // because the folder is called 0xFF.
  for (const char* name : {"0x02", "0x1", "0x001", "0xff", "01"}) {
    EXPECT_FALSE(tree.lookup(ROOT_INODE, name)) << name;
  }
  EXPECT_EQ(tree.path_of(*tree.lookup(*folder, "0x01000002.bin")), "0x01/0x01000002.bin");
  // Two links of the root's own and one for each of the four type folders make 6.
  EXPECT_EQ(tree.attributes(ROOT_INODE).st_nlink, 6U);
  EXPECT_EQ(tree.attributes(*folder).st_mode, S_IFDIR | 0555);
  EXPECT_EQ(tree.child_count(*tree.lookup(*folder, "0x01000002.bin")), 0U);
}

// A cache's makings, counted per key: decoded bytes of `length` bytes, or
// block lists of `length` blocks.
struct CountingMaker {
  // How often each key was made. A count above one means the cache had dropped the key and had to
  // ask again.
  std::map<std::size_t, int> made;

  // The returned function holds a pointer to this object, which must therefore outlive it. The
  // bytes are filled with the key, so a result that belongs to another key shows up as wrong
  // contents.
  FileCache::Make decoded(std::size_t key, std::size_t length) {
    return [this, key, length]() -> std::expected<CachedFile, DatError> {
      ++made[key];
      return DecodedBytes(length, static_cast<std::uint8_t>(key));
    };
  }

  // The list costs the cache 4 bytes for each block, whatever size it states for the file.
  FileCache::Make block_list(std::size_t key, std::size_t length) {
    return [this, key, length]() -> std::expected<CachedFile, DatError> {
      ++made[key];
      return BlockList{
          .size = static_cast<std::uint32_t>(length * 100),
          .payload = 100,
          .data_offsets = std::vector<std::uint32_t>(length, static_cast<std::uint32_t>(key)),
          .looping_blocks = 0};
    };
  }
};

TEST(FileCacheTest, KeepsWithinItsBoundEvictingTheLeastRecentlyUsed) {
  struct Case {
    const char* name;
    std::uint64_t capacity;
    std::size_t always_kept;
    std::vector<std::size_t> keys;
    std::map<std::size_t, int> made;
    std::size_t kept;
  };
  // What one file of 1,000 bytes takes up in the cache, including the fixed charge per file. The
  // capacities below are given in this unit, so they read as a number of files.
  constexpr std::uint64_t FILE_COST = 1000 + FileCache::COST_PER_FILE;
  // Each case gives the capacity, the number of files kept regardless of it, the keys in the order
  // asked for, how often each must be made and how many remain. In the last case 3 evicts 1, the
  // return of 1 evicts 2, 3 is still there, and 2 evicts 1, so 1 and 2 are made twice and 3 once.
  const Case cases[] = {
      // 4 evicts 2, the least recently used; 2 then evicts 1.
      {"three files' room",
       3 * FILE_COST,
       0,
       {1, 2, 3, 1, 4, 3, 2},
       {{1, 1}, {2, 2}, {3, 1}, {4, 1}},
       3},
      // Nothing fits, so nothing is kept.
      {"no room", FILE_COST - 1, 0, {7, 7, 8, 7}, {{7, 3}, {8, 1}}, 0},
      // The last two are kept however large: 9 evicts 7, the third most recent.
      {"no room but the last two", 0, 2, {7, 8, 7, 8, 9, 7, 9}, {{7, 2}, {8, 1}, {9, 1}}, 2},
      // The bound evicts beyond the last one, the least recently used first.
      {"two files' room and the last one",
       2 * FILE_COST,
       1,
       {1, 2, 3, 1, 3, 2},
       {{1, 2}, {2, 2}, {3, 1}},
       2},
  };
  for (const Case& test_case : cases) {
    SCOPED_TRACE(test_case.name);
    FileCache cache(test_case.capacity, test_case.always_kept);
    CountingMaker maker;
    for (const std::size_t key : test_case.keys) {
      const auto found = cache.get(key, maker.decoded(key, 1000));
      ASSERT_TRUE(found);
      EXPECT_EQ(std::get<DecodedBytes>(**found),
                DecodedBytes(1000, static_cast<std::uint8_t>(key)));
      // Checked after each step, not just at the end. The limit is the larger of the two rules,
      // and the division rounds down, so a capacity one byte short of a file counts as room for
      // none.
      EXPECT_LE(cache.kept_count(),
                std::max<std::size_t>(test_case.always_kept, test_case.capacity / FILE_COST));
    }
    EXPECT_EQ(maker.made, test_case.made);
    EXPECT_EQ(cache.kept_count(), test_case.kept);
    // All files here cost the same, so the byte total must be an exact multiple. A cost not given
    // back on eviction would show up here.
    EXPECT_EQ(cache.kept_bytes(), test_case.kept * FILE_COST);
  }
}

TEST(FileCacheTest, BlockListsCostTheirOffsetsAndShareTheBoundWithDecodedFiles) {
  // A block list of 250 blocks costs as much as 1,000 decoded bytes.
  constexpr std::uint64_t FILE_COST = 1000 + FileCache::COST_PER_FILE;
  // Room for exactly two such files: 250 offsets of 4 bytes are 1,000 bytes, the same as the
  // decoded file.
  FileCache cache(2 * FILE_COST, 0);
  CountingMaker maker;
  ASSERT_TRUE(cache.get(1, maker.block_list(1, 250)));
  ASSERT_TRUE(cache.get(2, maker.decoded(2, 1000)));
  EXPECT_EQ(cache.kept_bytes(), 2 * FILE_COST);
  // Served from the cache, as the counts at the end confirm. It also makes 1 more recent than 2,
  // which sets the order of eviction that follows.
  const auto blocks = cache.get(1, maker.block_list(1, 250));
  ASSERT_TRUE(blocks);
  EXPECT_EQ(std::get<BlockList>(**blocks).data_offsets, std::vector<std::uint32_t>(250, 1));
  // A list twice as long makes room by evicting 2, then 1.
  ASSERT_TRUE(cache.get(3, maker.block_list(3, 500)));
  EXPECT_EQ(cache.kept_count(), 1U);
  // The long list holds 500 * 4 = 2,000 bytes. Keeping either older file beside it would make
  // 3,000 bytes and two fixed charges, which is over the bound of 2,000 and two charges.
  EXPECT_EQ(cache.kept_bytes(), 2000 + FileCache::COST_PER_FILE);
  EXPECT_EQ(maker.made, (std::map<std::size_t, int>{{1, 1}, {2, 1}, {3, 1}}));
}

// A failed making must leave no entry and no cost behind, so the second round runs the maker again
// and gets the same error.
TEST(FileCacheTest, ErrorsAreGivenAndNeverKept) {
  FileCache cache(1 << 20, 4);
  int failures = 0;
  for (int round = 0; round < 2; ++round) {
    const auto failed = cache.get(8, [&]() -> std::expected<CachedFile, DatError> {
      ++failures;
      return std::unexpected(DatError(DatError::NotFound{8}));
    });
    EXPECT_EQ(failed, std::unexpected(DatError(DatError::NotFound{8})));
  }
  EXPECT_EQ(failures, 2);
  EXPECT_EQ(cache.kept_count(), 0U);
  EXPECT_EQ(cache.kept_bytes(), 0U);
}

TEST(FileCacheTest, OneSlowMakingIsSharedAndHoldsUpNoOtherFile) {
  FileCache cache(1 << 20, 0);
  // Holds the slow making open until the test lets it go, so the other file is certain to be asked
  // for while it is unfinished or not yet begun.
  std::promise<void> release;
  const std::shared_future<void> released = release.get_future().share();
  std::atomic<int> slow_makings = 0;
  const FileCache::Make slow = [&]() -> std::expected<CachedFile, DatError> {
    ++slow_makings;
    released.wait();
    return DecodedBytes(10, 's');
  };
  std::vector<std::future<FileCache::Found>> waiting;
  for (int reader = 0; reader < 4; ++reader) {
    // The async policy matters: a deferred call would not start until its result was asked for. A
    // reader that arrives after the release still finds the file in the cache, so the count of
    // makings stays at one however the threads are scheduled.
    waiting.push_back(std::async(std::launch::async, [&] { return cache.get(1, slow); }));
  }
  // Another file is served while the first is still being made.
  auto other = std::async(std::launch::async, [&] {
    return cache.get(2, [] { return std::expected<CachedFile, DatError>(DecodedBytes(5, 'o')); });
  });
  // If making one file blocked the others, this wait would run out, as the slow one is not
  // released until further down.
  ASSERT_EQ(other.wait_for(std::chrono::seconds(20)), std::future_status::ready);
  EXPECT_EQ(std::get<DecodedBytes>(**other.get()), DecodedBytes(5, 'o'));
  // Must come before the results are collected, because the readers cannot finish until then.
  release.set_value();
  for (auto& reader : waiting)
    EXPECT_EQ(std::get<DecodedBytes>(**reader.get()), DecodedBytes(10, 's'));
  EXPECT_EQ(slow_makings, 1);
}

// An archive of small scattered blocks with a large plain file, a compressed
// one and a plain one whose first link leads past the end of the file.
constexpr std::uint32_t PLAIN_ID = 0x06000001;
// The text in this file repeats, so its stored form differs from its contents and reads go through
// the decoder.
constexpr std::uint32_t COMPRESSED_ID = 0x06000002;
constexpr std::uint32_t BROKEN_ID = 0x06000003;

// A mounted archive together with what the tests compare it with: the lines it logged and the
// contents read directly from the database. The log and its mutex are declared before the archive
// so that they are destroyed after it, as its log function refers to them.
struct Served {
  std::vector<std::string> log;
  // Several reading threads may report at the same time.
  std::mutex log_mutex;
  std::unique_ptr<MountedArchive> archive;
  std::map<std::uint32_t, std::vector<std::uint8_t>> contents;

  // Serves the archive at `path`, with the tree in the flat layout, keeping
  // `cache_bytes` and the `readers` files read most recently.
  explicit Served(const std::filesystem::path& path, std::uint64_t cache_bytes = 1 << 20,
                  std::size_t readers = 4) {
    auto database = DatDatabase::open(path);
    if (!database) throw std::runtime_error(database.error().message());
    for (const auto& [id, entry] : database->entries()) {
      // Files that cannot be read are left out, so contents.at() throws for the broken file. Tests
      // must not ask for its contents.
      if (auto bytes = database->get_file_checked(id)) contents[id] = std::move(*bytes);
    }
    // The tree has to be made first, because it reads from the database that the next statement
    // moves away.
    MountTree tree = MountTree::of_archive(*database, FileLayout::Flat, {});
    archive = std::make_unique<MountedArchive>(std::move(*database), std::move(tree), cache_bytes,
                                               readers, [this](std::string_view line) {
                                                 const std::lock_guard lock(log_mutex);
                                                 log.emplace_back(line);
                                               });
  }

  InodeNumber inode_of(std::uint32_t id) const {
    // The lookup result is used unchecked, so the id must be one the archive contains.
    return *archive->tree().lookup(ROOT_INODE, file_name(id));
  }
};

// Built once on first use and shared by the tests that call it, which must leave the file
// unchanged. A failure to build throws, and the next call tries again.
const std::filesystem::path& archive_with_small_blocks() {
  static const std::filesystem::path path = [] {
    const std::filesystem::path made = scratch_directory() / "small-blocks.dat";
    // Each block of 37 bytes starts with a 4-byte link and leaves 33 for contents. Such small
    // blocks make even short reads cross several, and the seed scatters them the same way on each
    // run.
    ArchiveBuilder builder({.block_size = 37, .shuffle_seed = 11});
    Prng prng(37);
    std::vector<std::uint8_t> plain(20'000);
    for (std::uint8_t& byte : plain) byte = static_cast<std::uint8_t>(prng.next());
    builder.add_file(PLAIN_ID, plain);
    std::vector<std::uint8_t> text;
    for (int line = 0; line < 800; ++line) {
      for (const char character : std::to_string(line) + " compressible line\n") {
        text.push_back(static_cast<std::uint8_t>(character));
      }
    }
    builder.add_file(COMPRESSED_ID, text, Storage::Compressed);
    // 500 bytes need 16 blocks of 33, so the first link really has to be followed and damage to it
    // cannot go unnoticed.
    builder.add_file(BROKEN_ID, std::vector<std::uint8_t>(500, 'x'));
    if (!builder.write_to(made)) throw std::runtime_error("cannot build the archive");
    // The broken file's first link now leads past the end.
    const auto database = DatDatabase::open(made);
    if (!database) throw std::runtime_error(database.error().message());
    std::fstream file(made, std::ios::in | std::ios::out | std::ios::binary);
    std::array<std::uint8_t, 4> past_the_end{};
    encode_fixed32(past_the_end, 0x7FFFFFF0);
    // The entry's offset is that of its first block, whose first four bytes are the link.
    // Overwriting them leaves the index intact, so the file still appears in the tree and fails
    // when it is read.
    file.seekp(database->entries().find(BROKEN_ID)->offset);
    file.write(reinterpret_cast<const char*>(past_the_end.data()), past_the_end.size());
    return made;
  }();
  return path;
}

// Whether `read` gave the bytes of `contents` from `offset`, up to `size`.
::testing::AssertionResult gives_slice(const std::expected<MountedArchive::FileBytes, int>& read,
                                       const std::vector<std::uint8_t>& contents,
                                       std::uint64_t offset, std::size_t size) {
  if (!read) return ::testing::AssertionFailure() << "error " << read.error();
  // Both ends are cut to the length of the contents, so a read at or past the end is expected to
  // give nothing. For 20,000 bytes, a read of 100 at 19,950 expects 50, and one at 20,010 expects
  // none.
  const std::size_t start = std::min<std::size_t>(offset, contents.size());
  const std::size_t end = std::min<std::size_t>(offset + size, contents.size());
  if (std::ranges::equal(read->bytes, std::span(contents).subspan(start, end - start))) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << "wrong bytes at " << offset << ", " << size << " bytes";
}

TEST(MountedArchiveTest, ReadsAtAnyOffsetGiveTheFilesBytesWithNoOpening) {
  // With room for everything, and with room for nothing but the last read's
  // file, so that every switch between the two files evicts the other.
  struct Case {
    const char* name;
    std::uint64_t cache_bytes;
    std::size_t readers;
    std::size_t most_kept;
  };
  // The second case has no bytes to spend and keeps one file regardless, so at most one may be in
  // the cache after any read.
  for (const Case& test_case : {Case{"room for both", 1 << 20, 4, 2}, Case{"no room", 0, 1, 1}}) {
    SCOPED_TRACE(test_case.name);
    Served served(archive_with_small_blocks(), test_case.cache_bytes, test_case.readers);
    Prng prng(5);
    // One buffer serves all the reads, so bytes left from a longer earlier read would be noticed
    // if they got into a later result.
    std::vector<std::uint8_t> buffer;
    for (int draw = 0; draw < 600; ++draw) {
      // Alternating between the files makes each read in the small cache displace what the
      // previous one left.
      const std::uint32_t id = draw % 2 == 0 ? PLAIN_ID : COMPRESSED_ID;
      const std::vector<std::uint8_t>& contents = served.contents.at(id);
      EXPECT_EQ(served.archive->tree().file(served.inode_of(id)).size, contents.size());
      // The extra 40 let some offsets fall at or past the end of the file.
      const std::uint64_t offset = prng.below(contents.size() + 40);
      // Every third read may be up to 5,000 bytes and span well over a hundred blocks. The others
      // are at most 70 bytes and touch no more than four. As the files alternate by twos, both get
      // both kinds.
      const std::size_t size = static_cast<std::size_t>(prng.below(draw % 3 == 0 ? 5000 : 70) + 1);
      ASSERT_TRUE(gives_slice(served.archive->read(served.inode_of(id), offset, size, buffer),
                              contents, offset, size))
          << file_name(id);
      EXPECT_LE(served.archive->cache().kept_count(), test_case.most_kept);
    }
    EXPECT_TRUE(served.log.empty());
  }
}

TEST(MountedArchiveTest, AFileStoredPlainIsKeptAsItsBlockList) {
  // 20,000 bytes in blocks of 33 bytes of payload: 607 blocks.
  Served served(archive_with_small_blocks());
  std::vector<std::uint8_t> buffer;
  const std::vector<std::uint8_t>& contents = served.contents.at(PLAIN_ID);
  // These offsets sit on the edges: the start, the last byte of the file, the first byte of the
  // second block, the last byte of the first block, and the middle. At 19,999 just one byte is
  // left of the 100 asked for.
  for (const std::uint64_t offset : {0, 19'999, 33, 32, 10'000}) {
    ASSERT_TRUE(gives_slice(served.archive->read(served.inode_of(PLAIN_ID), offset, 100, buffer),
                            contents, offset, 100));
  }
  EXPECT_EQ(served.archive->cache().kept_count(), 1U);
  // 607 offsets of 4 bytes are 2,428 bytes, against 20,000 for the contents. The exact figure also
  // shows that no spare room of the list is counted.
  EXPECT_EQ(served.archive->cache().kept_bytes(), 607 * 4 + FileCache::COST_PER_FILE);
}

TEST(MountedArchiveTest, DamagedFilesGiveEioAndAreLoggedOnce) {
  Served broken(archive_with_small_blocks());
  std::vector<std::uint8_t> buffer;
  // The second attempt must fail like the first, although the log compared below has just one
  // line.
  for (int attempt = 0; attempt < 2; ++attempt) {
    EXPECT_EQ(broken.archive->read(broken.inode_of(BROKEN_ID), 0, 4096, buffer),
              std::unexpected(EIO));
  }
  EXPECT_EQ(broken.log, (std::vector<std::string>{
                            "brackenmoor-dat: reading 0x06000003.bin: IO error: failed to fill "
                            "whole buffer"}));
  EXPECT_EQ(broken.archive->read(ROOT_INODE, 0, 4096, buffer), std::unexpected(EISDIR));
  // The three files have inodes 258 to 260, so 1001 is beyond the last node.
  EXPECT_EQ(broken.archive->read(ROOT_INODE + 1000, 0, 4096, buffer), std::unexpected(ENOENT));

  Served damaged(archive_with_damaged_table());
  const InodeNumber table = damaged.inode_of(file_type::COMBAT_MANEUVER_TABLE_ID);
  EXPECT_EQ(damaged.archive->tree().file(table).size, DAMAGED_TABLE_PLAIN_SIZE);
  // The file is decoded whole, so damage fails a read at any offset, including one that might lie
  // before the damaged part. The three failures still leave a single line in the log.
  for (const std::uint64_t offset : {0, 0, 4096}) {
    EXPECT_EQ(damaged.archive->read(table, offset, 4096, buffer), std::unexpected(EIO));
  }
  ASSERT_EQ(damaged.log.size(), 1U);
  // Only the start of the message is compared, up to where the number of bytes actually produced
  // would follow.
  EXPECT_TRUE(damaged.log[0].starts_with(
      "brackenmoor-dat: reading 0x30000000.bin: Failed to recover compressed file 30000000: its "
      "stream declares 4448 bytes but produced "))
      << damaged.log[0];
  // Damage to one file must not keep another file of the same archive from being read.
  const auto bytes = damaged.archive->read(damaged.inode_of(DAMAGED_SOUND_ID), 0, 4096, buffer);
  ASSERT_TRUE(bytes);
  EXPECT_TRUE(std::ranges::equal(bytes->bytes, bytes_of(DAMAGED_SOUND_CONTENTS)));
}

TEST(MountedArchiveTest, ThreadsReadingAtOnceGetTheRightBytes) {
  // No room but for the two files read most recently: eight threads reading
  // two files evict them all the time.
  Served served(archive_with_small_blocks(), 0, 2);
  // The threads only count wrong results, and the check is made once they have all finished.
  std::atomic<int> mismatches = 0;
  std::vector<std::thread> readers;
  for (int reader = 0; reader < 8; ++reader) {
    readers.emplace_back([&, reader] {
      // Seeding by thread number gives each one its own offsets, the same on each run.
      Prng prng(static_cast<std::uint64_t>(reader));
      // Each thread needs its own buffer, because a read of a plain file writes into it and
      // returns a view of it.
      std::vector<std::uint8_t> buffer;
      for (int draw = 0; draw < 200; ++draw) {
        // Adding the thread number makes half the threads start with the other file, so both kinds
        // of read overlap.
        const std::uint32_t id = (reader + draw) % 2 == 0 ? PLAIN_ID : COMPRESSED_ID;
        // Looking up the expected contents from several threads needs no lock, as the map is not
        // changed after construction.
        const std::vector<std::uint8_t>& contents = served.contents.at(id);
        const std::uint64_t offset = prng.below(contents.size());
        if (!gives_slice(served.archive->read(served.inode_of(id), offset, 700, buffer), contents,
                         offset, 700)) {
          ++mismatches;
        }
      }
    });
  }
  // Joining comes first, so that the counts below are final and no thread still uses the archive.
  for (std::thread& reader : readers) reader.join();
  EXPECT_EQ(mismatches, 0);
  EXPECT_LE(served.archive->cache().kept_count(), 2U);
}

}  // namespace
}  // namespace brackenmoor_dat::explorer::testing
