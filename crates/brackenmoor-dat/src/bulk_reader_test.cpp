#include <brackenmoor_dat/bulk_reader.hpp>

#include <algorithm>
#include <array>
#include <atomic>
#include <map>
#include <memory>
#include <stdexcept>

#include <gtest/gtest.h>

#include <brackenmoor_dat/coding.hpp>
#include <brackenmoor_dat/testing/archive_builder.hpp>
#include <brackenmoor_dat/testing/prng.hpp>

#include "test_support.hpp"

namespace brackenmoor_dat {
namespace {

using testing::ArchiveBuilder;
using testing::BlockLayout;
using testing::BuiltArchive;
using testing::Storage;
using testing::TemporaryDirectory;
using namespace test_support;

constexpr std::uint32_t OFFSET_PAST_END = 0x7FFFFFF0;

// Ids of the files that the damaged archives spoil.
// Each takes two blocks or more on every block size.
constexpr std::uint32_t LINK_PAST_END_ID = 7;
constexpr std::uint32_t LOOPING_ID = 5;
constexpr std::uint32_t SHORT_STREAM_ID = 10;
constexpr std::uint32_t DATA_PAST_END_ID = 6;
// Forty blocks or more; its fourth block links back to its second.
constexpr std::uint32_t LONG_LOOP_ID = 14;
// What the short stream declares.
constexpr std::uint32_t LARGE_DECLARED_SIZE = 100'000;

// Every block size from 4 to 4096 is checked, each on an archive of a dozen
// files whose sizes sit around its payload size.
constexpr std::uint32_t SMALLEST_BLOCK_SIZE = 4;
constexpr std::uint32_t LARGEST_BLOCK_SIZE = 4096;

// Files whose sizes fall on and around the payload of `block_size`: empty,
// one block, exactly one and two payloads, many blocks, and compressed ones.
ArchiveBuilder builder_for(std::uint32_t block_size, BlockLayout layout) {
  ArchiveBuilder builder({.block_size = block_size,
                          .entries_per_node = 5,
                          .layout = layout,
                          .shuffle_seed = layout == BlockLayout::InOrder
                                              ? std::nullopt
                                              : std::optional<std::uint64_t>(block_size)});
  const std::size_t payload = block_size - 4;
  const std::size_t sizes[] = {0,
                               1,
                               7,
                               std::max<std::size_t>(payload, 2) - 1,
                               payload + 3,
                               2 * payload + 1,
                               std::min<std::size_t>(5 * payload + 11, 9000),
                               3 + block_size % 13,
                               2 * payload};
  std::uint32_t id = 1;
  for (const std::size_t size : sizes) {
    builder.add_file(id, patterned_bytes(size, static_cast<std::uint8_t>(id)));
    ++id;
  }
  const std::string text = "a compressed file, a compressed file, of text that repeats; ";
  for (std::size_t copies : {1, 9, 40}) {
    std::vector<std::uint8_t> contents;
    for (std::size_t copy = 0; copy < copies; ++copy)
      contents.insert(contents.end(), text.begin(), text.end());
    builder.add_file(id++, contents, Storage::Compressed);
  }
  builder.add_file(id++, {}, Storage::Compressed);
  builder.add_file(id++, patterned_bytes(std::min<std::size_t>(40 * payload + 7, 200'000), 3));
  return builder;
}

// Overwrites the 32-bit value at `offset` of `bytes`.
void put_u32(std::vector<std::uint8_t>& bytes, std::uint32_t offset, std::uint32_t value) {
  encode_fixed32(std::span(bytes).subspan(offset).first<4>(), value);
}

std::uint32_t link_at(const std::vector<std::uint8_t>& bytes, std::uint32_t block) {
  return decode_fixed32(std::span(bytes).subspan(block).first<4>());
}

// Overwrites the first bytes of the data of the sound chain at `block` with `data`.
void put_chain_data(std::vector<std::uint8_t>& bytes, std::uint32_t block, std::uint32_t block_size,
                    std::span<const std::uint8_t> data) {
  const std::size_t payload = block_size - 4;
  std::size_t written = 0;
  while (written < data.size()) {
    const bool last = link_at(bytes, block) == 0;
    for (std::size_t index = 0; written < data.size() && (last || index < payload); ++index) {
      bytes[block + 4 + index] = data[written++];
    }
    block = link_at(bytes, block);
  }
}

// The archive `built`, damaged: one file's first link leads past the end of
// the file, another's back to itself, a third's to a last block at the very
// end of the file, a fourth's loops back after a few blocks, and a compressed
// file declares more bytes than its stream makes. `database` is `built` opened.
std::vector<std::uint8_t> damaged(const BuiltArchive& built, const DatDatabase& database) {
  std::vector<std::uint8_t> bytes = built.bytes;
  const std::uint32_t block_size = built.header.block_size;
  std::array<std::uint8_t, 4> declared{};
  encode_fixed32(declared, LARGE_DECLARED_SIZE);
  put_chain_data(bytes, database.entries().find(SHORT_STREAM_ID)->offset, block_size, declared);
  put_u32(bytes, database.entries().find(LINK_PAST_END_ID)->offset, OFFSET_PAST_END);
  const std::uint32_t looping = database.entries().find(LOOPING_ID)->offset;
  put_u32(bytes, looping, looping);
  const std::uint32_t second = link_at(bytes, database.entries().find(LONG_LOOP_ID)->offset);
  const std::uint32_t third = link_at(bytes, second);
  const std::uint32_t fourth = third == 0 ? 0 : link_at(bytes, third);
  if (fourth != 0) put_u32(bytes, fourth, second);
  const auto last_block = static_cast<std::uint32_t>(bytes.size());
  bytes.resize(bytes.size() + 4);  // a link of 0 and nothing after it
  put_u32(bytes, database.entries().find(DATA_PAST_END_ID)->offset, last_block);
  return bytes;
}

// Requested ids: every id of the archive in a scrambled order, some twice,
// and ids that are not in it.
std::vector<std::uint32_t> requested_ids(const DatDatabase& database, std::uint64_t seed) {
  std::vector<std::uint32_t> ids;
  for (const auto& [id, entry] : database.entries()) ids.push_back(id);
  ids.push_back(ids.front());
  ids.push_back(0xDEAD);
  testing::Prng prng(seed);
  for (std::size_t index = ids.size(); index > 1; --index)
    std::swap(ids[index - 1], ids[prng.below(index)]);
  ids.push_back(0xBEEF);
  return ids;
}

// What the single reads give for one file: read_file_data, get_file and
// get_file_checked (NotFound for an id not in the index).
struct SingleReads {
  FileContents stored;
  FileContents decoded;
  FileContents checked;

  const FileContents& as(BulkContents contents) const {
    switch (contents) {
      case BulkContents::Stored: return stored;
      case BulkContents::Decoded: return decoded;
      case BulkContents::Checked: break;
    }
    return checked;
  }
};

// The single reads of each of `ids`. A file stored plain is what
// read_file_data gives, by get_file's contract, so only compressed files are
// read again.
std::map<std::uint32_t, SingleReads> single_reads_of(const DatDatabase& database,
                                                     std::span<const std::uint32_t> ids) {
  std::map<std::uint32_t, SingleReads> reads;
  for (const std::uint32_t id : ids) {
    const DatFileEntry* entry = database.entries().find(id);
    if (entry == nullptr) {
      const FileContents not_found = std::unexpected(DatError::NotFound{id});
      reads.try_emplace(id, not_found, not_found, not_found);
    } else if (entry->is_compressed()) {
      reads.try_emplace(id, database.read_file_data(entry->offset, entry->size),
                        database.get_file(id), database.get_file_checked(id));
    } else {
      const FileContents stored = database.read_file_data(entry->offset, entry->size);
      reads.try_emplace(id, stored, stored, stored);
    }
  }
  return reads;
}

// Checks that the bulk reader gives for `ids`, in the order asked, what the
// single reads gave (`singles`), errors included: read whole, and, with
// `in_pieces`, with files of more than a few bytes read in pieces.
void expect_same_as_single_reads(const DatDatabase& database, const BulkReaderOptions& options,
                                 std::span<const std::uint32_t> ids,
                                 const std::map<std::uint32_t, SingleReads>& singles,
                                 bool in_pieces) {
  // Files of more than this many bytes are also read in pieces.
  constexpr std::uint64_t LARGEST_WHOLE_FILE = 50;
  const std::vector<std::uint32_t> asked(ids.begin(), ids.end());
  for (const BulkContents contents :
       {BulkContents::Decoded, BulkContents::Checked, BulkContents::Stored}) {
    std::vector<std::uint32_t> visited;
    const auto expect_single_read = [&](std::uint32_t id, const FileContents& read) {
      visited.push_back(id);
      EXPECT_EQ(read, singles.at(id).as(contents))
          << "file " << id << " read as " << static_cast<int>(contents);
      return true;
    };
    BulkReader(database, options).read_files(ids, contents, expect_single_read);
    EXPECT_EQ(visited, asked);

    // Into memory given for each file, each in a buffer of its own, which a
    // write past its end would break under the sanitizers.
    visited.clear();
    std::map<const std::uint8_t*, std::unique_ptr<std::uint8_t[]>> given;
    BulkReader(database, options)
        .read_files_into(
            ids, contents,
            [&](std::span<FileDestination> files) {
              for (FileDestination& file : files) {
                auto memory = std::make_unique_for_overwrite<std::uint8_t[]>(file.size);
                file.memory = memory.get();
                given.emplace(file.memory, std::move(memory));
              }
              return true;
            },
            [&](const FileDestination& destination, WrittenFile written) {
              if (written) {
                EXPECT_EQ(written->data(), destination.memory) << "file " << destination.id;
                EXPECT_LE(written->size(), destination.size) << "file " << destination.id;
              }
              return expect_single_read(
                  destination.id, written
                                      ? FileContents(std::vector(written->begin(), written->end()))
                                      : std::unexpected(written.error()));
            });
    EXPECT_EQ(visited, asked);
    if (!in_pieces) continue;

    visited.clear();
    BulkReaderOptions pieces_options = options;
    pieces_options.largest_whole_file = LARGEST_WHOLE_FILE;
    BulkReader(database, pieces_options)
        .read_files(ids, contents, expect_single_read, [&](std::uint32_t id, FilePieces& pieces) {
          std::vector<std::uint8_t> bytes;
          const FileCheck check = pieces.read([&](std::span<const std::uint8_t> piece) {
            bytes.insert(bytes.end(), piece.begin(), piece.end());
            return true;
          });
          if (check) {
            EXPECT_EQ(check->plain_size, bytes.size()) << "file " << id;
          }
          return expect_single_read(
              id, check ? FileContents(std::move(bytes)) : std::unexpected(check.error()));
        });
    EXPECT_EQ(visited, asked);
  }

  // Checking gives the sizes of what get_file_checked gives, or its error,
  // with compressed files decompressed whole or in pieces.
  for (const std::uint64_t largest_whole_file : {options.largest_whole_file, LARGEST_WHOLE_FILE}) {
    std::vector<std::uint32_t> checked;
    BulkReaderOptions checking = options;
    checking.largest_whole_file = largest_whole_file;
    BulkReader(database, checking).check_files(ids, [&](std::uint32_t id, FileCheck check) {
      checked.push_back(id);
      const FileContents& single = singles.at(id).checked;
      if (single) {
        EXPECT_EQ(check, FileCheck(FileSizes{database.entries().find(id)->size, single->size()}))
            << "file " << id;
      } else {
        EXPECT_EQ(check, FileCheck(std::unexpected(single.error()))) << "file " << id;
      }
      return true;
    });
    EXPECT_EQ(checked, asked);
  }
}

// Archives of every block size laid out one way: every block size from 4 to
// 4096, or every `block_size_step`-th.
struct DifferentialCase {
  BlockLayout layout;
  std::uint32_t block_size_step;
};

class BulkReaderDifferentialTest : public ::testing::TestWithParam<DifferentialCase> {};

TEST_P(BulkReaderDifferentialTest, SameResultsAsSingleReads) {
  TemporaryDirectory directory;
  const auto path = directory / "archive.dat";
  // Small batches on some block sizes, so that files fall on batch boundaries.
  const BulkReaderOptions small_batches{.batch_bytes = 3000, .batch_files = 4, .read_ahead = true};
  for (std::uint32_t block_size = SMALLEST_BLOCK_SIZE; block_size <= LARGEST_BLOCK_SIZE;
       block_size += GetParam().block_size_step) {
    SCOPED_TRACE(::testing::Message() << "block size " << block_size);
    const ArchiveBuilder builder = builder_for(block_size, GetParam().layout);
    auto built = builder.write_to(path);
    ASSERT_TRUE(built) << built.error();
    auto database = DatDatabase::open(path);
    ASSERT_TRUE(database) << database.error().debug();
    for (const auto& [id, index] : built->winners) {
      ASSERT_EQ(database->get_file(id), builder.files()[index].contents) << "file " << id;
    }

    // Sound files beside damaged ones.
    ASSERT_TRUE(testing::write_file(path, damaged(*built, *database)));
    auto damaged_database = DatDatabase::open(path);
    ASSERT_TRUE(damaged_database) << damaged_database.error().debug();
    const std::vector<std::uint32_t> ids = requested_ids(*damaged_database, block_size);
    const auto singles = single_reads_of(*damaged_database, ids);
    const BulkReaderOptions& options = block_size % 3 == 0 ? small_batches : BulkReaderOptions{};
    // First a few files, too few for the links of the whole archive to be
    // learnt: read through the window whatever the block size. Then all, for
    // which they are learnt where the block size allows, and kept.
    std::vector<std::uint32_t> few;
    std::uint64_t few_bytes = 0;
    for (const std::uint32_t id : ids) {
      const DatFileEntry* entry = damaged_database->entries().find(id);
      const std::uint64_t size = entry == nullptr ? 0 : entry->size;
      if ((few_bytes + size) * 8 > built->bytes.size()) continue;
      few.push_back(id);
      few_bytes += size;
    }
    expect_same_as_single_reads(*damaged_database, options, few, singles, false);
    expect_same_as_single_reads(*damaged_database, options, ids, singles, block_size % 4 == 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Layouts, BulkReaderDifferentialTest,
                         ::testing::Values(DifferentialCase{BlockLayout::InOrder, 1},
                                           DifferentialCase{BlockLayout::Neighbourhoods, 1},
                                           DifferentialCase{BlockLayout::Scattered, 1},
                                           DifferentialCase{BlockLayout::GrowingGaps, 16}));

TEST(BulkReaderTest, DamagedFilesGiveTheirErrors) {
  // What the differential test compares, pinned on one block size.
  TemporaryDirectory directory;
  const auto path = directory / "archive.dat";
  for (const std::uint32_t block_size : {4U, 64U}) {
    SCOPED_TRACE(block_size);
    const ArchiveBuilder builder = builder_for(block_size, BlockLayout::InOrder);
    auto built = builder.write_to(path);
    ASSERT_TRUE(built) << built.error();
    auto sound = DatDatabase::open(path);
    ASSERT_TRUE(sound) << sound.error().debug();
    ASSERT_TRUE(testing::write_file(path, damaged(*built, *sound)));
    auto database = DatDatabase::open(path);
    ASSERT_TRUE(database) << database.error().debug();

    std::map<std::uint32_t, FileContents> files;
    const std::uint32_t ids[] = {LINK_PAST_END_ID, LOOPING_ID, SHORT_STREAM_ID, DATA_PAST_END_ID,
                                 0xDEAD};
    BulkReader(*database).read_files(ids, BulkContents::Decoded,
                                     [&](std::uint32_t id, FileContents read) {
                                       files.emplace(id, std::move(read));
                                       return true;
                                     });
    for (const std::uint32_t id : {LINK_PAST_END_ID, DATA_PAST_END_ID}) {
      EXPECT_EQ(files.at(id), FileContents(std::unexpected(IoError::fill_whole_buffer()))) << id;
    }
    if (block_size == 4) {
      ASSERT_FALSE(files.at(LOOPING_ID));
      EXPECT_NE(files.at(LOOPING_ID).error().get_if<DatError::Corruption>(), nullptr);
    } else {
      // The first block's payload, then again from its start, cut to the size.
      const auto& contents = builder.files()[LOOPING_ID - 1].contents;
      const std::size_t payload = block_size - 4;
      std::vector<std::uint8_t> expected(contents.begin(), contents.begin() + payload);
      expected.insert(expected.end(), contents.begin(), contents.begin() + 3);
      EXPECT_EQ(files.at(LOOPING_ID), expected);
    }
    ASSERT_TRUE(files.at(SHORT_STREAM_ID));
    EXPECT_LT(files.at(SHORT_STREAM_ID)->size(), LARGE_DECLARED_SIZE);
    const std::uint32_t short_stream[] = {SHORT_STREAM_ID};
    FileContents checked;
    BulkReader(*database).read_files(short_stream, BulkContents::Checked,
                                     [&](std::uint32_t, FileContents read) {
                                       checked = std::move(read);
                                       return true;
                                     });
    ASSERT_FALSE(checked);
    const auto* failure = checked.error().get_if<DatError::DecompressionFailed>();
    ASSERT_NE(failure, nullptr) << checked.error().debug();
    EXPECT_EQ(failure->declared_size, LARGE_DECLARED_SIZE);
    EXPECT_EQ(files.at(0xDEAD), FileContents(std::unexpected(DatError::NotFound{0xDEAD})));
  }
}

TEST(BulkReaderTest, VisitorsAnswerExceptionOrAnInterruptionStopsTheReading) {
  TemporaryDirectory directory;
  const auto path = directory / "archive.dat";
  ASSERT_TRUE(builder_for(64, BlockLayout::Scattered).write_to(path));
  auto database = DatDatabase::open(path);
  ASSERT_TRUE(database) << database.error().debug();
  const std::vector<std::uint32_t> ids = requested_ids(*database, 1);
  const BulkReader reader(*database, {.batch_bytes = 100, .batch_files = 2});
  std::size_t visits = 0;
  reader.read_files(ids, BulkContents::Decoded,
                    [&](std::uint32_t, FileContents) { return ++visits < 3; });
  EXPECT_EQ(visits, 3U);

  visits = 0;
  const auto throw_at_third = [&](std::uint32_t, FileContents) {
    if (++visits == 3) throw std::runtime_error("stop");
    return true;
  };
  EXPECT_THROW(reader.read_files(ids, BulkContents::Decoded, throw_at_third), std::runtime_error);
  EXPECT_EQ(visits, 3U);

  visits = 0;
  reader.check_files(ids, [&](std::uint32_t, FileCheck) { return ++visits < 3; });
  EXPECT_EQ(visits, 3U);

  // An interruption while the third file is visited: no file after it is visited.
  for (const bool read_ahead : {false, true}) {
    SCOPED_TRACE(read_ahead);
    std::atomic<bool> interrupted = false;
    const BulkReaderOptions options{
        .batch_bytes = 100, .batch_files = 2, .read_ahead = read_ahead, .interrupted = [&] {
          return interrupted.load();
        }};
    visits = 0;
    BulkReader(*database, options)
        .read_files(ids, BulkContents::Stored, [&](std::uint32_t, FileContents) {
          if (++visits == 3) interrupted = true;
          return true;
        });
    EXPECT_EQ(visits, 3U);
    // Interrupted from the start: nothing is visited.
    BulkReader(*database, options).check_files(ids, [&](std::uint32_t, FileCheck) {
      ++visits;
      return true;
    });
    EXPECT_EQ(visits, 3U);
  }
}

}  // namespace
}  // namespace brackenmoor_dat
