// What a mount serves, without the kernel: the tree's names, inodes and
// attributes in both layouts, the bounded cache of decoded files, and reads
// at any offset (also those the kernel never sends), damaged files included.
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

#include "decoded_file_cache.hpp"
#include "mount_tree.hpp"
#include "test_archives.hpp"

namespace brackenmoor_dat::explorer::testing {
namespace {

using brackenmoor_dat::testing::ArchiveBuilder;
using brackenmoor_dat::testing::Prng;
using brackenmoor_dat::testing::Storage;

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
  for (const char* name : {"0x30000000.BIN", "0x3000000A.bin", "0x30000000.bin2", "0x3000000.bin",
                           "30000000.bin", "0x30", ".", "..", ""}) {
    EXPECT_FALSE(tree.lookup(ROOT_INODE, name)) << name;
  }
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
  EXPECT_FALSE(tree.lookup(ROOT_INODE, "0x01000001.bin"));
  for (const char* name : {"0x02", "0x1", "0x001", "0xff", "01"}) {
    EXPECT_FALSE(tree.lookup(ROOT_INODE, name)) << name;
  }
  EXPECT_EQ(tree.path_of(*tree.lookup(*folder, "0x01000002.bin")), "0x01/0x01000002.bin");
  EXPECT_EQ(tree.attributes(ROOT_INODE).st_nlink, 6U);
  EXPECT_EQ(tree.attributes(*folder).st_mode, S_IFDIR | 0555);
  EXPECT_EQ(tree.child_count(*tree.lookup(*folder, "0x01000002.bin")), 0U);
}

// A cache whose decodings are counted per key.
struct CountingDecoder {
  std::map<std::size_t, int> decoded;

  DecodedFileCache::Decode of(std::size_t key, std::size_t length) {
    return [this, key, length]() -> std::expected<DecodedFileCache::Bytes, DatError> {
      ++decoded[key];
      return DecodedFileCache::Bytes(length, static_cast<std::uint8_t>(key));
    };
  }
};

TEST(DecodedFileCacheTest, KeepsWithinItsBoundEvictingTheLeastRecentlyUsed) {
  constexpr std::uint64_t file = 1000;
  DecodedFileCache cache(3 * (file + DecodedFileCache::COST_PER_FILE));
  CountingDecoder decoder;
  for (const std::size_t key : {1, 2, 3, 1, 4, 3, 2}) {
    const auto bytes = cache.get(key, decoder.of(key, file));
    ASSERT_TRUE(bytes);
    EXPECT_EQ(**bytes, DecodedFileCache::Bytes(file, static_cast<std::uint8_t>(key)));
    EXPECT_LE(cache.kept_bytes(), 3 * (file + DecodedFileCache::COST_PER_FILE));
  }
  // 4 evicted 2, the least recently used; 2 then evicted 1.
  EXPECT_EQ(decoder.decoded, (std::map<std::size_t, int>{{1, 1}, {2, 2}, {3, 1}, {4, 1}}));

  // Too large to keep, and errors, are made again every time.
  DecodedFileCache small(file);
  CountingDecoder other;
  for (int round = 0; round < 2; ++round) EXPECT_TRUE(small.get(7, other.of(7, file)));
  EXPECT_EQ(small.kept_bytes(), 0U);
  int failures = 0;
  for (int round = 0; round < 2; ++round) {
    const auto failed = small.get(8, [&]() -> std::expected<DecodedFileCache::Bytes, DatError> {
      ++failures;
      return std::unexpected(DatError(DatError::NotFound{8}));
    });
    EXPECT_EQ(failed, std::unexpected(DatError(DatError::NotFound{8})));
  }
  EXPECT_EQ(other.decoded[7], 2);
  EXPECT_EQ(failures, 2);
}

TEST(DecodedFileCacheTest, OneSlowDecodingIsSharedAndHoldsUpNoOtherFile) {
  DecodedFileCache cache(1 << 20);
  std::promise<void> release;
  const std::shared_future<void> released = release.get_future().share();
  std::atomic<int> slow_decodings = 0;
  const DecodedFileCache::Decode slow = [&]() -> std::expected<DecodedFileCache::Bytes, DatError> {
    ++slow_decodings;
    released.wait();
    return DecodedFileCache::Bytes(10, 's');
  };
  std::vector<std::future<DecodedFileCache::Decoded>> waiting;
  for (int reader = 0; reader < 4; ++reader) {
    waiting.push_back(std::async(std::launch::async, [&] { return cache.get(1, slow); }));
  }
  // Another file is served while the first is still being decoded.
  auto other = std::async(std::launch::async, [&] {
    return cache.get(2, [] {
      return std::expected<DecodedFileCache::Bytes, DatError>(DecodedFileCache::Bytes(5, 'o'));
    });
  });
  ASSERT_EQ(other.wait_for(std::chrono::seconds(20)), std::future_status::ready);
  EXPECT_EQ(**other.get(), DecodedFileCache::Bytes(5, 'o'));
  release.set_value();
  for (auto& reader : waiting) EXPECT_EQ(**reader.get(), DecodedFileCache::Bytes(10, 's'));
  EXPECT_EQ(slow_decodings, 1);
}

// An archive of small scattered blocks with a large plain file, a compressed
// one and a plain one whose first link leads past the end of the file.
constexpr std::uint32_t PLAIN_ID = 0x06000001;
constexpr std::uint32_t COMPRESSED_ID = 0x06000002;
constexpr std::uint32_t BROKEN_ID = 0x06000003;

struct Served {
  std::vector<std::string> log;
  std::mutex log_mutex;
  std::unique_ptr<MountedArchive> archive;
  std::map<std::uint32_t, std::vector<std::uint8_t>> contents;

  // Serves the archive at `path`, with the tree in the flat layout.
  explicit Served(const std::filesystem::path& path, std::uint64_t cache_bytes = 1 << 20) {
    auto database = DatDatabase::open(path);
    if (!database) throw std::runtime_error(database.error().message());
    for (const auto& [id, entry] : database->entries()) {
      if (auto bytes = database->get_file_checked(id)) contents[id] = std::move(*bytes);
    }
    MountTree tree = MountTree::of_archive(*database, FileLayout::Flat, {});
    archive = std::make_unique<MountedArchive>(std::move(*database), std::move(tree), cache_bytes,
                                               [this](std::string_view line) {
                                                 const std::lock_guard lock(log_mutex);
                                                 log.emplace_back(line);
                                               });
  }

  InodeNumber inode_of(std::uint32_t id) const {
    return *archive->tree().lookup(ROOT_INODE, file_name(id));
  }
};

const std::filesystem::path& archive_with_small_blocks() {
  static const std::filesystem::path path = [] {
    const std::filesystem::path made = scratch_directory() / "small-blocks.dat";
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
    builder.add_file(BROKEN_ID, std::vector<std::uint8_t>(500, 'x'));
    if (!builder.write_to(made)) throw std::runtime_error("cannot build the archive");
    // The broken file's first link now leads past the end.
    const auto database = DatDatabase::open(made);
    if (!database) throw std::runtime_error(database.error().message());
    std::fstream file(made, std::ios::in | std::ios::out | std::ios::binary);
    std::array<std::uint8_t, 4> past_the_end{};
    encode_fixed32(past_the_end, 0x7FFFFFF0);
    file.seekp(database->entries().find(BROKEN_ID)->offset);
    file.write(reinterpret_cast<const char*>(past_the_end.data()), past_the_end.size());
    return made;
  }();
  return path;
}

TEST(MountedArchiveTest, ReadsAtAnyOffsetGiveTheFilesBytes) {
  Served served(archive_with_small_blocks());
  Prng prng(5);
  std::vector<std::uint8_t> buffer;
  for (const std::uint32_t id : {PLAIN_ID, COMPRESSED_ID}) {
    SCOPED_TRACE(file_name(id));
    const std::vector<std::uint8_t>& contents = served.contents.at(id);
    EXPECT_EQ(served.archive->tree().file(served.inode_of(id)).size, contents.size());
    auto opened = served.archive->open(served.inode_of(id));
    ASSERT_TRUE(opened) << opened.error();
    for (int draw = 0; draw < 300; ++draw) {
      const std::uint64_t offset = prng.below(contents.size() + 40);
      const std::size_t size = static_cast<std::size_t>(prng.below(draw % 3 == 0 ? 5000 : 70) + 1);
      const auto bytes = served.archive->read(**opened, offset, size, buffer);
      ASSERT_TRUE(bytes) << bytes.error();
      const std::size_t start = std::min<std::size_t>(offset, contents.size());
      const std::size_t end = std::min<std::size_t>(offset + size, contents.size());
      ASSERT_TRUE(std::ranges::equal(*bytes, std::span(contents).subspan(start, end - start)))
          << "at " << offset << ", " << size << " bytes";
    }
  }
  EXPECT_TRUE(served.log.empty());
}

TEST(MountedArchiveTest, DamagedFilesGiveEioAndAreLoggedOnce) {
  Served broken(archive_with_small_blocks());
  for (int attempt = 0; attempt < 2; ++attempt) {
    EXPECT_EQ(broken.archive->open(broken.inode_of(BROKEN_ID)), std::unexpected(EIO));
  }
  EXPECT_EQ(broken.log, (std::vector<std::string>{
                            "brackenmoor-dat: reading 0x06000003.bin: IO error: failed to fill "
                            "whole buffer"}));
  EXPECT_EQ(broken.archive->open(ROOT_INODE), std::unexpected(EISDIR));
  EXPECT_EQ(broken.archive->open(ROOT_INODE + 1000), std::unexpected(ENOENT));
  // A handle that is not open now (one closed, or none) is left alone.
  const auto opened = broken.archive->open(broken.inode_of(PLAIN_ID));
  ASSERT_TRUE(opened);
  broken.archive->close(*opened);
  broken.archive->close(*opened);
  broken.archive->close(nullptr);

  Served damaged(archive_with_damaged_table());
  std::vector<std::uint8_t> buffer;
  const InodeNumber table = damaged.inode_of(file_type::COMBAT_MANEUVER_TABLE_ID);
  EXPECT_EQ(damaged.archive->tree().file(table).size, DAMAGED_TABLE_PLAIN_SIZE);
  for (int opening = 0; opening < 2; ++opening) {
    auto opened = damaged.archive->open(table);
    ASSERT_TRUE(opened);
    for (int attempt = 0; attempt < 2; ++attempt) {
      EXPECT_EQ(damaged.archive->read(**opened, 0, 4096, buffer), std::unexpected(EIO));
    }
  }
  ASSERT_EQ(damaged.log.size(), 1U);
  EXPECT_TRUE(damaged.log[0].starts_with(
      "brackenmoor-dat: reading 0x30000000.bin: Failed to recover compressed file 30000000: its "
      "stream declares 4448 bytes but produced "))
      << damaged.log[0];
  auto sound = damaged.archive->open(damaged.inode_of(DAMAGED_SOUND_ID));
  ASSERT_TRUE(sound);
  const auto bytes = damaged.archive->read(**sound, 0, 4096, buffer);
  ASSERT_TRUE(bytes);
  EXPECT_TRUE(std::ranges::equal(*bytes, bytes_of(DAMAGED_SOUND_CONTENTS)));
}

TEST(MountedArchiveTest, ThreadsReadingAtOnceGetTheRightBytes) {
  // No cache: each opening holds its compressed file alone.
  Served served(archive_with_small_blocks(), 0);
  std::atomic<int> mismatches = 0;
  std::vector<std::thread> readers;
  for (int reader = 0; reader < 8; ++reader) {
    readers.emplace_back([&, reader] {
      const std::uint32_t id = reader % 2 == 0 ? PLAIN_ID : COMPRESSED_ID;
      const std::vector<std::uint8_t>& contents = served.contents.at(id);
      auto opened = served.archive->open(served.inode_of(id));
      if (!opened) {
        ++mismatches;
        return;
      }
      Prng prng(static_cast<std::uint64_t>(reader));
      std::vector<std::uint8_t> buffer;
      for (int draw = 0; draw < 200; ++draw) {
        const std::uint64_t offset = prng.below(contents.size());
        const auto bytes = served.archive->read(**opened, offset, 700, buffer);
        const std::size_t end = std::min<std::size_t>(offset + 700, contents.size());
        if (!bytes ||
            !std::ranges::equal(*bytes, std::span(contents).subspan(offset, end - offset))) {
          ++mismatches;
        }
      }
    });
  }
  for (std::thread& reader : readers) reader.join();
  EXPECT_EQ(mismatches, 0);
}

}  // namespace
}  // namespace brackenmoor_dat::explorer::testing
