// Whole archives made by the builder: every file reads back byte for byte,
// and damaged archives end with their error quickly.
#include <brackenmoor_dat/brackenmoor_dat.hpp>

#include <chrono>

#include <gtest/gtest.h>

#include <brackenmoor_dat/coding.hpp>
#include <brackenmoor_dat/testing/archive_builder.hpp>
#include <brackenmoor_dat/testing/prng.hpp>

#include "test_support.hpp"

namespace brackenmoor_dat {
namespace {

using testing::ArchiveBuilder;
using testing::BuilderOptions;
using testing::Prng;
using testing::Storage;
using testing::TemporaryDirectory;

// Contents of `length` bytes: text-like runs that compress, or noise that does not.
std::vector<std::uint8_t> file_contents(Prng& prng, std::size_t length, bool compressible) {
  std::vector<std::uint8_t> bytes(length);
  for (std::size_t index = 0; index < length; ++index) {
    if (compressible && index >= 8 && prng.below(4) != 0) {
      bytes[index] = bytes[index - 1 - prng.below(8)];
    } else {
      bytes[index] = static_cast<std::uint8_t>(prng.next());
    }
  }
  return bytes;
}

// Adds `count` files: one in three compressed, about one in fifty reusing an
// earlier id, sizes 0 to 119 bytes.
void add_files(ArchiveBuilder& builder, std::size_t count, std::uint64_t seed) {
  Prng prng(seed);
  std::vector<std::uint32_t> ids;
  for (std::size_t index = 0; index < count; ++index) {
    const bool repeat = !ids.empty() && prng.below(50) == 0;
    const auto id = repeat ? ids[prng.below(ids.size())] : static_cast<std::uint32_t>(prng.next());
    ids.push_back(id);
    const bool compressed = index % 3 == 0;
    builder.add_file(id, file_contents(prng, prng.below(120), compressed),
                     compressed ? Storage::Compressed : Storage::Plain);
  }
}

struct LargeArchiveCase {
  const char* name;
  std::size_t file_count;
  BuilderOptions options;
};

void PrintTo(const LargeArchiveCase& test_case, std::ostream* stream) { *stream << test_case.name; }

class LargeArchiveTest : public ::testing::TestWithParam<LargeArchiveCase> {};

TEST_P(LargeArchiveTest, EveryFileReadsBackByteIdentical) {
  ArchiveBuilder builder(GetParam().options);
  add_files(builder, GetParam().file_count, 0xA5A5);
  TemporaryDirectory directory;
  auto built = builder.write_to(directory / "large.dat");
  ASSERT_TRUE(built) << built.error();
  EXPECT_GE(built->depth, 3U);

  auto database = DatDatabase::open(directory / "large.dat");
  ASSERT_TRUE(database) << database.error().debug();
  EXPECT_EQ(database->header(), built->header);
  ASSERT_EQ(database->entries().size(), built->winners.size());
  std::size_t mismatches = 0;
  for (const auto& [id, file] : built->winners) {
    auto contents = database->get_file(id);
    if (!contents || *contents != builder.files()[file].contents) ++mismatches;
  }
  EXPECT_EQ(mismatches, 0U);
}

INSTANTIATE_TEST_SUITE_P(
    BlockSizesAndShapes, LargeArchiveTest,
    ::testing::Values(
        // Two positioned reads per 8-byte payload: fewer files keep this case to seconds.
        LargeArchiveCase{"Block12Shuffled", 40000, {.block_size = 12, .shuffle_seed = 1}},
        LargeArchiveCase{"Block64ZeroAndUnusedSlots",
                         100000,
                         {.block_size = 64,
                          .entries_per_node = 20,
                          .shuffle_seed = 2,
                          .zero_branch_slots = true,
                          .fill_unused_slots = true}},
        LargeArchiveCase{"Block1024InSequence", 100000, {.block_size = 1024}},
        // Every file takes a whole 4 KiB block here, so fewer files keep the image small.
        LargeArchiveCase{"Block4096DeepTree",
                         20000,
                         {.block_size = 4096,
                          .entries_per_node = 4,
                          .zero_branch_slots = true,
                          .fill_unused_slots = true}}),
    [](const auto& info) { return std::string(info.param.name); });

// A sound archive of one-block nodes, then damaged by a patch.
class DamagedArchiveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ArchiveBuilder builder({.block_size = 2048, .entries_per_node = 10});
    add_files(builder, 1000, 7);
    auto built = builder.build();
    ASSERT_TRUE(built) << built.error();
    bytes = std::move(built->bytes);
    root = built->header.root_offset;
  }

  void put_u32(std::size_t offset, std::uint32_t value) {
    encode_fixed32(std::span(bytes).subspan(offset).first<4>(), value);
  }
  // The byte offset of a field of the root node (the node follows its block's link).
  std::size_t root_node_byte(std::size_t offset_in_node) const { return root + 4 + offset_in_node; }

  std::expected<DatDatabase, DatError> open() {
    const auto path = directory / "damaged.dat";
    EXPECT_TRUE(testing::write_file(path, bytes));
    return DatDatabase::open(path);
  }

  std::vector<std::uint8_t> bytes;
  std::uint32_t root = 0;
  TemporaryDirectory directory;
};

// Asserts that `work` finishes within a second.
template <typename Work>
auto within_a_second(Work work) {
  const auto start = std::chrono::steady_clock::now();
  auto result = work();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
  return result;
}

TEST_F(DamagedArchiveTest, BranchBackToTheRootIsCorruption) {
  put_u32(root_node_byte(4), root);  // branch slot 1
  auto database = within_a_second([&] { return open(); });
  ASSERT_FALSE(database);
  EXPECT_NE(database.error().get_if<DatError::Corruption>(), nullptr) << database.error().debug();
}

TEST_F(DamagedArchiveTest, EmptyPayloadChainLoopIsCorruption) {
  put_u32(HEADER_OFFSET + 4, 4);  // block_size
  put_u32(root, root);            // the root's block links to itself
  auto database = within_a_second([&] { return open(); });
  ASSERT_FALSE(database);
  EXPECT_NE(database.error().get_if<DatError::Corruption>(), nullptr) << database.error().debug();
}

TEST_F(DamagedArchiveTest, SizeNearFourGibibytesFailsWithoutAllocating) {
  // The root's first entry, under an id no other entry has, claims 4 GiB - 16 bytes.
  const std::size_t first_entry = root_node_byte(ENTRY_TABLE_OFFSET);
  const std::uint32_t id = 0xFEEDF00D;
  put_u32(first_entry + 4, id);
  put_u32(first_entry + 12, 0xFFFFFFF0);
  auto database = open();
  ASSERT_TRUE(database) << database.error().debug();
  auto contents = within_a_second([&] { return database->get_file(id); });
  ASSERT_FALSE(contents);
  EXPECT_EQ(contents.error(), DatError(IoError::fill_whole_buffer()));
}

// The inverse of the golden-ratio multiplier 0x9E3779B9 modulo 2^32: its
// multiples 0, 1, 2, ... times it are ids that such a hash sends to 0, 1, 2, ...
constexpr std::uint32_t GOLDEN_RATIO_INVERSE = 0x144CBC89;

// Id sets chosen against the index, 200,000 files each (a golden-ratio hash
// took 17 seconds to load the first). Whatever the ids, opening stays linear.
TEST(HostileIndexTest, ChosenIdSetsOpenInLinearTime) {
  constexpr std::uint32_t FILE_COUNT = 200'000;
  struct Case {
    const char* name;
    std::uint32_t (*id_for)(std::uint32_t number);
    std::size_t distinct_ids;
  };
  const Case cases[] = {
      {"one cluster under a golden-ratio hash",
       [](std::uint32_t number) { return number * GOLDEN_RATIO_INVERSE; }, FILE_COUNT},
      {"ascending", [](std::uint32_t number) { return number; }, FILE_COUNT},
      {"descending from the largest id", [](std::uint32_t number) { return 0xFFFFFFFF - number; },
       FILE_COUNT},
      {"low byte fixed", [](std::uint32_t number) { return number << 8 | 0x5A; }, FILE_COUNT},
      {"multiples of 65536, repeating", [](std::uint32_t number) { return number << 16; }, 65536},
      {"one id, repeated", [](std::uint32_t) { return 0x30000000U; }, 1},
  };
  TemporaryDirectory directory;
  const auto path = directory / "hostile.dat";
  for (const Case& test_case : cases) {
    SCOPED_TRACE(test_case.name);
    // Empty files take no blocks; each node takes one.
    ArchiveBuilder builder({.block_size = test_support::NODE_BLOCK_SIZE});
    for (std::uint32_t number = 0; number < FILE_COUNT; ++number) {
      builder.add_file(test_case.id_for(number), {});
    }
    ASSERT_TRUE(builder.write_to(path));

    const auto start = std::chrono::steady_clock::now();
    auto database = DatDatabase::open(path);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    ASSERT_TRUE(database) << database.error().debug();
    EXPECT_EQ(database->entries().size(), test_case.distinct_ids);
    std::size_t missing = 0;
    for (std::uint32_t number = 0; number < FILE_COUNT; ++number) {
      if (database->entries().find(test_case.id_for(number)) == nullptr) ++missing;
    }
    EXPECT_EQ(missing, 0U);
  }
}

TEST(RandomDamageTest, DamagedArchivesOpenOrFailButNeverCrashOrHang) {
  // Small archives (directory nodes and files spread over 64-byte blocks) with
  // a few bytes overwritten at random, often in the header, links and nodes.
  ArchiveBuilder builder({.block_size = 64, .entries_per_node = 6, .shuffle_seed = 3});
  add_files(builder, 150, 11);
  auto built = builder.build();
  ASSERT_TRUE(built) << built.error();
  TemporaryDirectory directory;
  const auto path = directory / "damaged.dat";
  Prng prng(12345);
  std::size_t opened = 0;
  const auto start = std::chrono::steady_clock::now();
  for (int round = 0; round < 300; ++round) {
    std::vector<std::uint8_t> bytes = built->bytes;
    const std::uint64_t damage = 1 + prng.below(8);
    for (std::uint64_t count = 0; count < damage; ++count) {
      const std::size_t at =
          prng.below(4) == 0 ? HEADER_OFFSET + prng.below(HEADER_SIZE) : prng.below(bytes.size());
      bytes[at] = static_cast<std::uint8_t>(prng.next());
    }
    ASSERT_TRUE(testing::write_file(path, bytes));
    auto database = DatDatabase::open(path);
    if (!database) continue;
    ++opened;
    for (const auto& [id, entry] : database->entries()) (void)database->get_file(id);
  }
  EXPECT_GT(opened, 0U);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
}

}  // namespace
}  // namespace brackenmoor_dat
