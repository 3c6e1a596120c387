// Writes the seed corpora of the fuzz targets, each into a directory named
// after its target under the directory given on the command line. Every seed
// is made here from code: LRS streams through the encoder, archives through
// the archive builder, combat maneuver tables through the table encoder.
//
// Usage: fuzz_seed_corpus OUTPUT_DIRECTORY

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include <fmt/format.h>

#include <brackenmoor_dat/coding.hpp>
#include <brackenmoor_dat/file_type/combat_maneuver_table.hpp>
#include <brackenmoor_dat/testing/archive_builder.hpp>
#include <brackenmoor_dat/testing/archive_image.hpp>
#include <brackenmoor_dat/testing/encoders.hpp>
#include <brackenmoor_dat/testing/lrs_encoder.hpp>
#include <brackenmoor_dat/testing/prng.hpp>
#include <brackenmoor_dat/testing/sample_combat_maneuver_table.hpp>

namespace {

using Bytes = std::vector<std::uint8_t>;
using brackenmoor_dat::testing::ArchiveBuilder;
using brackenmoor_dat::testing::BuilderOptions;
using brackenmoor_dat::testing::Prng;
using brackenmoor_dat::testing::Storage;

using brackenmoor_dat::file_type::COMBAT_MANEUVER_TABLE_ID;
using brackenmoor_dat::testing::encode_combat_maneuver_table;
using brackenmoor_dat::testing::sample_combat_maneuver_table;

// A named seed for one corpus.
struct Seed {
  // Becomes the file name in write_corpus, so two seeds of one corpus need different names.
  std::string name;
  Bytes bytes;
};

Bytes text_bytes(std::string_view text) { return Bytes(text.begin(), text.end()); }

// `length` bytes drawn from `alphabet_size` letters: small alphabets repeat
// enough for back-references, large ones barely at all.
Bytes letters(Prng& prng, std::size_t length, std::uint64_t alphabet_size) {
  Bytes bytes(length);
  // The sum can pass 255 for the 200-letter alphabet: a draw of 180 gives 97 + 180 = 277, which
  // the cast wraps to 21. Such bytes are not letters, which is fine for noise.
  for (std::uint8_t& byte : bytes)
    byte = static_cast<std::uint8_t>('a' + prng.below(alphabet_size));
  return bytes;
}

// The stored bytes of the testing library's sample table, shaped like the portal archive's.
Bytes sample_table_bytes() {
  return encode_combat_maneuver_table(sample_combat_maneuver_table(0x5EED));
}

std::vector<Seed> lrs_seeds() {
  Prng prng(0x1A5);
  // The first four bytes declare the output size, low byte first, so 5, 0, 0, 0 declares 5.
  // "short" has fewer than four bytes, the case the decompress_lrs target expects back unchanged.
  // "huge_declared_size" claims 4294967295 bytes with only four bytes of stream behind it.
  std::vector<Seed> seeds = {
      {"empty", {}},
      {"short", {0x05, 0x00}},
      {"size_only", {0x10, 0x00, 0x00, 0x00}},
      {"repeat_one_byte", {5, 0, 0, 0, 0x40, 'a', 0x01, 0x02}},
      {"repeat_two_bytes", {5, 0, 0, 0, 0x20, 'a', 'b', 0x02, 0x01}},
      {"distance_before_start", {4, 0, 0, 0, 0x20, 'a', 'b', 0x03, 0x00}},
      {"end_marker", {9, 0, 0, 0, 0x40, 'a', 0x00, 0x00, 'b'}},
      {"huge_declared_size", {0xFF, 0xFF, 0xFF, 0xFF, 0x40, 'a', 0x01, 0x0F}},
  };
  // All random plains draw from the one generator, in list order, so adding or moving an entry
  // changes the bytes of those after it.
  const std::vector<std::pair<std::string, Bytes>> plains = {
      {"text", text_bytes("the quick brown fox jumps over the lazy dog; the lazy dog sleeps")},
      {"run", Bytes(600, 'x')},
      {"two_letters", letters(prng, 700, 2)},
      {"four_letters", letters(prng, 1500, 4)},
      {"noise", letters(prng, 300, 200)},
      {"long_distance",
       [&] {
         Bytes bytes = letters(prng, 4000, 26);
         // Repeats the first 64 bytes after 4000 others, so each has its match exactly 4000 bytes
         // back. Pushing an element of the same vector is allowed even when the push reallocates.
         for (std::size_t index = 0; index < 64; ++index) bytes.push_back(bytes[index]);
         return bytes;
       }()},
      {"table", sample_table_bytes()},
  };
  for (const auto& [name, plain] : plains) {
    const Bytes stored = brackenmoor_dat::testing::compress_lrs(plain);
    seeds.push_back({"encoded_" + name, stored});
    // The cut keeps the four size bytes whenever at least eight are stored, so the stream still
    // declares its full size but ends early.
    seeds.push_back(
        {"truncated_" + name, Bytes(stored.begin(), stored.begin() + stored.size() / 2)});
  }
  return seeds;
}

// One archive per shape: block sizes from the smallest payload up, shallow and
// deep trees, scattered blocks, gaps and filled unused slots, compressed files.
std::vector<Seed> archive_seeds() {
  Prng prng(0xA2C);
  struct Shape {
    std::string name;
    BuilderOptions options;
    std::size_t file_count;
  };
  // Each block spends four bytes on its link, so a block size of 5 leaves one byte of payload and
  // every stored byte needs its own block. That shape has the fewest files to keep its archive
  // small in spite of this.
  const std::vector<Shape> shapes = {
      {"one_node", {.block_size = 1024}, 4},
      {"deep_tree", {.block_size = 256, .entries_per_node = 1}, 5},
      {"scattered", {.block_size = 128, .entries_per_node = 2, .shuffle_seed = 7}, 6},
      {"gaps_and_unused_slots",
       {.block_size = 512,
        .entries_per_node = 2,
        .zero_branch_slots = true,
        .fill_unused_slots = true},
       6},
      {"one_byte_payload", {.block_size = 5}, 2},
  };
  std::vector<Seed> seeds;
  for (const Shape& shape : shapes) {
    ArchiveBuilder builder(shape.options);
    builder.add_file(COMBAT_MANEUVER_TABLE_ID, sample_table_bytes(), Storage::Compressed);
    // Starts at 1 because the table is already the first file. A file_count of 4 adds ids
    // 0x0E000001 to 0x0E000003, of 40, 80 and 120 bytes, with the even one compressed.
    for (std::size_t index = 1; index < shape.file_count; ++index) {
      const Storage storage = index % 2 == 0 ? Storage::Compressed : Storage::Plain;
      builder.add_file(static_cast<std::uint32_t>(0x0E000000 + index),
                       letters(prng, 40 * index, 3 + index), storage);
    }
    // Every shape has at least two files, so this id was already added in the loop. The builder
    // therefore gets one more add than file_count.
    builder.add_file(static_cast<std::uint32_t>(0x0E000001),
                     text_bytes("replaced"));  // a repeated id
    auto built = builder.build();
    if (!built) {
      std::fprintf(stderr, "fuzz_seed_corpus: archive %s: %s\n", shape.name.c_str(),
                   built.error().c_str());
      // main writes the LRS corpora before it asks for archives, so those directories stay on disk
      // after this exit.
      std::exit(1);
    }
    seeds.push_back({shape.name, built->bytes});
    if (shape.name == "one_node") {
      // Needs an archive of at least 1000 bytes, which a single 1024-byte block already exceeds.
      seeds.push_back(
          {"truncated_" + shape.name, Bytes(built->bytes.begin(), built->bytes.begin() + 1000)});
    }
  }
  // The header sits at byte 320, so 400 bytes leave no room for even one block of the 1024 bytes
  // it declares.
  seeds.push_back({"header_only", [] {
                     brackenmoor_dat::testing::ArchiveImage image(400);
                     image.put_header({.block_size = 1024});
                     return image.bytes();
                   }()});
  return seeds;
}

std::vector<Seed> combat_maneuver_table_seeds() {
  Bytes truncated = sample_table_bytes();
  // Keeps the 8-byte head, one whole 20-byte row and 13 bytes of the next, 41 in all, so the data
  // ends inside a row.
  truncated.resize(8 + 20 + 13);
  Bytes trailing = encode_combat_maneuver_table(
      {.id = COMBAT_MANEUVER_TABLE_ID, .combat_maneuvers = {{0x80000040, 1, 4, 0, 0x1000005E}}});
  // A row count far beyond the data: the decoder must not reserve room for it.
  Bytes count_beyond_data =
      encode_combat_maneuver_table({.id = COMBAT_MANEUVER_TABLE_ID, .combat_maneuvers = {}});
  // Overwrites the row count, which follows the 4-byte id. At 20 bytes a row it asks for about 86
  // GB, while the data ends right after the head.
  brackenmoor_dat::encode_fixed32(std::span<std::uint8_t, 4>(count_beyond_data.data() + 4, 4),
                                  0xFFFFFFFF);
  // The decoder must stop after the one row, at byte 8 + 20 = 28, and leave these 100 bytes
  // unread.
  trailing.insert(trailing.end(), 100, 0xEE);
  return {
      {"empty_table",
       encode_combat_maneuver_table({.id = COMBAT_MANEUVER_TABLE_ID, .combat_maneuvers = {}})},
      {"sample_table", sample_table_bytes()},
      {"truncated_row", truncated},
      {"trailing_bytes", trailing},
      {"count_beyond_data", count_beyond_data},
  };
}

void write_corpus(const std::filesystem::path& directory, const std::vector<Seed>& seeds) {
  std::error_code error;
  std::filesystem::create_directories(directory, error);
  // The error code is tested and not the return value, because create_directories also returns
  // false when the directory already exists. Files left there by an earlier run are not removed.
  if (error) {
    std::fprintf(stderr, "fuzz_seed_corpus: cannot make %s: %s\n", directory.c_str(),
                 error.message().c_str());
    std::exit(1);
  }
  for (const Seed& seed : seeds) {
    if (auto written = brackenmoor_dat::testing::write_file(directory / seed.name, seed.bytes);
        !written) {
      std::fprintf(stderr, "fuzz_seed_corpus: %s\n", written.error().c_str());
      std::exit(1);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: fuzz_seed_corpus OUTPUT_DIRECTORY\n");
    // Wrong usage exits with 2, a failure to build or write with 1.
    return 2;
  }
  const std::filesystem::path output(argv[1]);
  // Built once for two targets, since both take a raw LRS stream as input.
  const std::vector<Seed> lrs = lrs_seeds();
  write_corpus(output / "decompress_lrs_fuzz", lrs);
  write_corpus(output / "lrs_differential_fuzz", lrs);
  write_corpus(output / "open_archive_fuzz", archive_seeds());
  write_corpus(output / "combat_maneuver_table_fuzz", combat_maneuver_table_seeds());
  return 0;
}
