/*
 * Builds the archives that the explorer's tests run on, and starts the program on them. Each
 * archive is made on first use and its path kept in a function-local static, so tests in one
 * process share it and must not change it. Well-formed archives go through ArchiveBuilder; those
 * whose entries share data or point astray are laid out by hand in an ArchiveImage, files first,
 * then directory nodes, then the header, since each needs the offsets of what came before. A
 * failure to build an archive or to run a program is thrown, and so fails the calling test.
 */
#include "test_archives.hpp"

#include <algorithm>
#include <array>
#include <fstream>
#include <stdexcept>
#include <utility>

#include <fmt/format.h>

#include <brackenmoor_dat/brackenmoor_dat.hpp>
#include <brackenmoor_dat/coding.hpp>
#include <brackenmoor_dat/testing/archive_builder.hpp>
#include <brackenmoor_dat/testing/archive_image.hpp>
#include <brackenmoor_dat/testing/encoders.hpp>
#include <brackenmoor_dat/testing/lrs_encoder.hpp>
#include <brackenmoor_dat/testing/prng.hpp>
#include <brackenmoor_dat/testing/sample_combat_maneuver_table.hpp>
#include <brackenmoor_dat/testing/temporary_directory.hpp>

#include "stated_free_space.hpp"

namespace brackenmoor_dat::explorer::testing {

namespace {

using brackenmoor_dat::testing::ArchiveBuilder;
using brackenmoor_dat::testing::ArchiveImage;
using brackenmoor_dat::testing::BuilderOptions;
using brackenmoor_dat::testing::Prng;
using brackenmoor_dat::testing::Storage;
using file_type::CombatManeuver;

// Small blocks, so that files span many of them, and few entries per node,
// so that the directory is a deep tree.
constexpr BuilderOptions SAMPLE_SHAPE{.block_size = 128, .entries_per_node = 4, .shuffle_seed = 7};
// The total number of files in the sample, not the number generated: the ten added by hand count
// towards it, which leaves 110 to generate.
constexpr std::size_t GENERATED_FILE_COUNT = 120;

// `length` bytes: repetitive (compressible) text, or noise.
std::vector<std::uint8_t> generated_bytes(Prng& prng, std::size_t length, bool repetitive) {
  // The text has nine characters, so index % 9 stays clear of the literal's closing zero. Only
  // noise draws from the generator, one number for each byte, so switching a file between text and
  // noise changes every later draw.
  std::vector<std::uint8_t> bytes(length);
  for (std::size_t index = 0; index < length; ++index) {
    bytes[index] = repetitive ? static_cast<std::uint8_t>("maneuver "[index % 9])
                              : static_cast<std::uint8_t>(prng.next());
  }
  return bytes;
}

// The same table is encoded into the archive and kept in the SampleArchive, so tests can compare
// what the program prints with the rows it came from.
file_type::CombatManeuverTable sample_table() {
  return {.id = file_type::COMBAT_MANEUVER_TABLE_ID,
          .combat_maneuvers = {
              // SwordShieldCombat, High, Slash, BackhandHigh
              {0x80000040, 1, 0x04, 0, 0x1000005E},
              // SwordShieldCombat, Medium, Slash, BackhandMed
              {0x80000040, 2, 0x04, 25, 0x1000005F},
              // SwordCombat, Low, thrust (0x02), ThrustLow
              {0x8000003E, 3, 0x02, 100, 0x10000059},
              // A stance and a motion the vocabulary does not name, height 0.
              {0x80000099, 0, 0x07, 5, 0x10FFFFFF},
          }};
}

// The seed and the order of the calls fix every byte. Adding or resizing a noise file shifts the
// draws after it, and with them the ids and contents of the generated files. The contents are kept
// beside the archive as the tests' reference.
SampleArchive build_sample_archive(const std::filesystem::path& path) {
  SampleArchive sample{.path = path, .files = {}, .compressed_ids = {}, .table = sample_table()};
  ArchiveBuilder builder(SAMPLE_SHAPE);
  Prng prng(0xE7);
  // The contents are copied into the sample before they are moved into the builder; the other way
  // round the sample would record a moved-from vector. The compressed ids are listed in the order
  // of adding, not in id order.
  const auto add = [&](std::uint32_t id, std::vector<std::uint8_t> contents, Storage storage) {
    sample.files[id] = contents;
    if (storage == Storage::Compressed) sample.compressed_ids.push_back(id);
    builder.add_file(id, std::move(contents), storage);
  };
  add(file_type::COMBAT_MANEUVER_TABLE_ID,
      brackenmoor_dat::testing::encode_combat_maneuver_table(sample.table), Storage::Compressed);
  add(0x00000000, bytes_of("id zero"), Storage::Plain);
  add(0x01000001, bytes_of("hello, archive\n"), Storage::Plain);
  // An empty file in each storage, since a file without bytes is an edge case for both the plain
  // and the compressed path.
  add(0x01000002, {}, Storage::Plain);
  add(0x01000003, {}, Storage::Compressed);
  add(0x0100FFFF, generated_bytes(prng, 3000, true), Storage::Compressed);
  // With a 4-byte link in each block of 128 there is room for 124 bytes, so these 5000 take 41
  // blocks.
  add(0x06000010, generated_bytes(prng, 5000, false), Storage::Plain);
  // Noise has hardly any repeats to refer back to, so compression gains nothing on this file.
  add(0x0E000003, generated_bytes(prng, 700, false), Storage::Compressed);
  add(0x30000001, bytes_of("x"), Storage::Compressed);
  // The largest id there is, holding a single byte that is not valid UTF-8 on its own.
  add(0xFFFFFFFF, bytes_of("\xff"), Storage::Plain);
  while (sample.files.size() < GENERATED_FILE_COUNT) {
    // The draw fills only the low 24 bits, so all generated ids begin with 0x0A. None of the files
    // above does, which keeps selections of the other types predictable.
    const auto id = static_cast<std::uint32_t>(0x0A000000 | prng.below(0x00FFFFFF));
    // An id drawn twice is skipped and another drawn, so the loop ends with exactly the intended
    // number of distinct files.
    if (sample.files.contains(id)) continue;
    const bool compressed = prng.below(2) == 0;
    // Lengths run from 0 to 399. The text files are the ones stored compressed, and the noise
    // files are stored plain.
    add(id, generated_bytes(prng, prng.below(400), compressed),
        compressed ? Storage::Compressed : Storage::Plain);
  }
  if (auto written = builder.write_to(path); !written) throw std::runtime_error(written.error());
  return sample;
}

// The directory is well formed and lists two files, but only the first has a block. Tests can thus
// see one file fail while its neighbour still reads.
std::filesystem::path build_archive_with_broken_file(const std::filesystem::path& path) {
  constexpr std::uint32_t block_size = 1720;  // a directory node fits in one block
  constexpr std::uint32_t past_the_end = 0x00FFFFF0;
  ArchiveImage image(400);
  const auto sound = bytes_of(DAMAGED_SOUND_CONTENTS);
  // Reserves the 4-byte link and the contents only, not a full block of 1720 bytes.
  const std::uint32_t sound_offset = image.allocate(4 + sound.size());
  image.put_chain(std::span(&sound_offset, 1), sound, block_size);
  DirectoryNode root;
  root.entry_count = 2;
  root.entry_slots[0] = {.bit_flags = 0,
                         .id = DAMAGED_SOUND_ID,
                         .offset = sound_offset,
                         .size = static_cast<std::uint32_t>(sound.size()),
                         .timestamp = 0,
                         .version = 0};
  // Nothing is allocated at this offset, so the entry looks ordinary until its contents are
  // fetched.
  root.entry_slots[1] = {.bit_flags = COMPRESSED_FLAG,
                         .id = DAMAGED_BROKEN_ID,
                         .offset = past_the_end,
                         .size = 100,
                         .timestamp = 0,
                         .version = 0};
  const std::uint32_t root_offset = image.allocate(block_size);
  image.put_node(std::span(&root_offset, 1), root, block_size);
  image.put_header(DatHeader{.block_size = block_size, .root_offset = root_offset});
  if (auto written = image.write_to(path); !written) throw std::runtime_error(written.error());
  return path;
}

// The directory and the stored sizes are true here; what misleads is the size declared inside the
// bomb's stream. The other files are ordinary and must remain readable.
std::filesystem::path build_archive_with_declared_size_bomb(const std::filesystem::path& path) {
  constexpr std::uint32_t block_size = 1720;  // a directory node fits in one block
  ArchiveImage image(400);
  DirectoryNode root;
  // Stores one file in a single block and adds its entry to the root. The counter both picks the
  // slot and records the number of entries, so the sound files and the bomb together must fit in
  // one node.
  const auto place = [&](std::uint32_t id, std::uint32_t bit_flags,
                         std::span<const std::uint8_t> stored) {
    const std::uint32_t offset = image.allocate(4 + stored.size());
    image.put_chain(std::span(&offset, 1), stored, block_size);
    root.entry_slots[root.entry_count++] = {.bit_flags = bit_flags,
                                            .id = id,
                                            .offset = offset,
                                            .size = static_cast<std::uint32_t>(stored.size()),
                                            .timestamp = 0,
                                            .version = 0};
  };
  for (std::uint32_t index = 0; index < DECLARED_BOMB_SOUND_COUNT; ++index) {
    // Each file is filled with its own index, so file 3 is all threes and a mix-up between files
    // shows in the contents.
    place(DECLARED_BOMB_FIRST_SOUND_ID + index, 0,
          std::vector<std::uint8_t>(DECLARED_BOMB_SOUND_SIZE, static_cast<std::uint8_t>(index)));
  }
  // Declares 0xFFFFFFFF bytes; one flag byte, then a literal 'z'.
  const std::array<std::uint8_t, DECLARED_BOMB_STORED_SIZE> bomb = {0xFF, 0xFF, 0xFF,
                                                                    0xFF, 0x00, 'z'};
  // The stream yields one byte of the 4,294,967,295 it declares. A reader that reserved the
  // declared size at once would ask for almost 4 GiB on the strength of six stored bytes.
  place(DECLARED_BOMB_ID, COMPRESSED_FLAG, bomb);
  const std::uint32_t root_offset = image.allocate(block_size);
  image.put_node(std::span(&root_offset, 1), root, block_size);
  image.put_header(DatHeader{.block_size = block_size, .root_offset = root_offset});
  if (auto written = image.write_to(path); !written) throw std::runtime_error(written.error());
  return path;
}

// A table of DAMAGED_TABLE_PLAIN_SIZE bytes: the first rows of the sample
// table, which vary enough that its stream holds both literals and back-references.
file_type::CombatManeuverTable large_table() {
  file_type::CombatManeuverTable table =
      brackenmoor_dat::testing::sample_combat_maneuver_table(0x7AB1E);
  // The division drops a remainder, so this is the number of whole rows that fit after the table's
  // head.
  const std::uint32_t rows =
      (DAMAGED_TABLE_PLAIN_SIZE - file_type::COMBAT_MANEUVER_TABLE_HEAD_SIZE) /
      file_type::COMBAT_MANEUVER_SIZE;
  // Without this check, resize() would fill a shortage with empty rows instead of cutting the
  // table down.
  if (table.combat_maneuvers.size() < rows) throw std::logic_error("the sample table is too small");
  table.combat_maneuvers.resize(rows);
  return table;
}

// Writes a sound archive, opens it to learn where the table's stream was placed, blanks part of
// that stream in the image held in memory and writes the file again. The directory, the sizes and
// the other file stay as they were.
std::filesystem::path build_archive_with_damaged_table(const std::filesystem::path& path) {
  // Blocks large enough to hold the whole table, so that the damage lands in
  // its stream and not in a link.
  ArchiveBuilder builder({.block_size = 8192});
  builder.add_file(DAMAGED_SOUND_ID, bytes_of(DAMAGED_SOUND_CONTENTS));
  builder.add_file(file_type::COMBAT_MANEUVER_TABLE_ID,
                   brackenmoor_dat::testing::encode_combat_maneuver_table(large_table()),
                   Storage::Compressed);
  auto built = builder.write_to(path);
  if (!built) throw std::runtime_error(built.error());
  const auto database = DatDatabase::open(path);
  if (!database) throw std::runtime_error(database.error().message());
  // The entry was added just above, so the lookup finds it. The reference points into the
  // database, which has to stay open while the entry is used.
  const DatFileEntry& table = *database->entries().find(file_type::COMBAT_MANEUVER_TABLE_ID);
  constexpr std::size_t damage_start = 300;
  constexpr std::size_t damage_length = 800;
  // The size of an entry is its stored size, here that of the compressed stream. It must reach
  // 1100 bytes, or the damage would run past the table's end.
  if (table.size < damage_start + damage_length) throw std::runtime_error("table too small");
  std::vector<std::uint8_t> bytes = built->bytes;
  // Past the block's 4-byte link and 300 bytes into the stream.
  std::fill_n(bytes.begin() + table.offset + 4 + damage_start, damage_length, std::uint8_t{0});
  if (auto written = brackenmoor_dat::testing::write_file(path, bytes); !written) {
    throw std::runtime_error(written.error());
  }
  return path;
}

// An archive whose `entry_count` entries, ids from `first_id`, all name the
// one block chain holding `stored` (flagged by `bit_flags`): a root node of
// up to 32 entries over leaves of 61. Blocks of `block_size`, by default 1720
// so that a node fits one block; the chain has `leading_blocks` before the
// last one, which holds everything (read past its end).
std::filesystem::path build_archive_sharing_one_chain(
    const std::filesystem::path& path, std::uint32_t entry_count, std::uint32_t first_id,
    std::span<const std::uint8_t> stored, std::uint32_t bit_flags, std::uint32_t block_size = 1720,
    std::uint32_t leading_blocks = 0) {
  // The root's share of the entries. A node with 32 entries can have 33 branches.
  constexpr std::uint32_t root_entries = 32;
  ArchiveImage image(400);
  std::vector<std::uint32_t> blocks;
  // The leading blocks matter when block_size is just the size of a link: each then leads to the
  // next block and carries no contents.
  for (std::uint32_t lead = 0; lead < leading_blocks; ++lead) {
    blocks.push_back(image.allocate(block_size));
  }
  // The last block is as long as the link and all the contents need, whatever block_size says.
  blocks.push_back(image.allocate(4 + stored.size()));
  image.put_chain(blocks, stored, block_size);
  const std::uint32_t chain = blocks.front();
  // Entries differ only in their id. Offset and size are the same for all, so the archive stays
  // small however much its files add up to.
  const auto entry = [&](std::uint32_t index) {
    return DatFileEntry{.bit_flags = bit_flags,
                        .id = first_id + index,
                        .offset = chain,
                        .size = static_cast<std::uint32_t>(stored.size()),
                        .timestamp = 0,
                        .version = 0};
  };
  DirectoryNode root;
  std::uint32_t placed = 0;
  for (; placed < std::min(entry_count, root_entries); ++placed) {
    root.entry_slots[placed] = entry(placed);
  }
  root.entry_count = placed;
  // With 61 entries to a leaf, 33 leaves and the root hold 32 + 33 * 61 = 2045 entries. The root
  // takes the lowest ids and the leaves the following ones in turn, so the ids are not arranged as
  // in a search tree. A small archive skips this loop and consists of the root alone.
  for (std::uint32_t branch = 0; placed < entry_count && branch <= root_entries; ++branch) {
    DirectoryNode leaf;
    while (placed < entry_count && leaf.entry_count < ENTRY_SLOT_COUNT) {
      leaf.entry_slots[leaf.entry_count++] = entry(placed++);
    }
    const std::uint32_t leaf_offset = image.allocate(4 + NODE_SIZE);
    image.put_node(std::span(&leaf_offset, 1), leaf, block_size);
    // The root holds the offsets of its leaves, so it can be written only after the last of them
    // is placed.
    root.branches[branch] = leaf_offset;
  }
  // Reached with entries left over only when all 33 branches are full.
  if (placed < entry_count) throw std::runtime_error("too many entries for one root");
  const std::uint32_t root_offset = image.allocate(4 + NODE_SIZE);
  image.put_node(std::span(&root_offset, 1), root, block_size);
  image.put_header(DatHeader{.block_size = block_size, .root_offset = root_offset});
  if (auto written = image.write_to(path); !written) throw std::runtime_error(written.error());
  return path;
}

}  // namespace

const std::filesystem::path& archive_with_damaged_table() {
  static const std::filesystem::path path =
      build_archive_with_damaged_table(scratch_directory() / "damaged-table.dat");
  return path;
}

// Every entry expands the same short stream of one repeated byte, so the plain size of the archive
// is BOMB_ENTRY_COUNT times BOMB_PLAIN_SIZE, although the stream is stored once.
const std::filesystem::path& bomb_archive() {
  static const std::filesystem::path path = build_archive_sharing_one_chain(
      scratch_directory() / "bomb.dat", BOMB_ENTRY_COUNT, BOMB_FIRST_ID,
      brackenmoor_dat::testing::compress_lrs(std::vector<std::uint8_t>(BOMB_PLAIN_SIZE, 'b')),
      COMPRESSED_FLAG);
  return path;
}

// Blocks the size of a link have no room for contents, so a reader follows
// SHARED_EMPTY_LEADING_BLOCKS links before the first byte, and does so again for each entry.
const std::filesystem::path& archive_sharing_a_chain_without_payloads() {
  static const std::filesystem::path path = build_archive_sharing_one_chain(
      scratch_directory() / "shared-empty-payloads.dat", SHARED_EMPTY_ENTRY_COUNT,
      SHARED_EMPTY_FIRST_ID, bytes_of(SHARED_EMPTY_CONTENTS), 0, BLOCK_LINK_SIZE,
      SHARED_EMPTY_LEADING_BLOCKS);
  return path;
}

// The LRS stream of `plain_size` bytes 'h' (1 + a multiple of 17): a literal,
// then back-references of distance 1 and length 17, eight to a flag byte.
std::vector<std::uint8_t> one_byte_run_stream(std::uint32_t plain_size) {
  // Written directly, without making the plain bytes first. For 137 bytes there are (137 - 1) / 17
  // = 8 back-references, and the stream takes 4 bytes of size, 2 flag bytes, the literal and 8 * 2
  // bytes of references, 23 in all. For a size that is not 1 plus a multiple of 17, the stream
  // would yield fewer bytes than it declares.
  std::array<std::uint8_t, 4> declared{};
  encode_fixed32(declared, plain_size);
  std::vector<std::uint8_t> stream(declared.begin(), declared.end());
  // Flags are taken from the highest bit, 0 for a literal and 1 for a back-reference: 0x7F is the
  // literal 'h' followed by seven references.
  stream.push_back(0x7F);
  stream.push_back('h');
  for (std::uint32_t token = 1; token <= (plain_size - 1) / 17; ++token) {
    // The first flag byte covers references 1 to 7, so the eighth opens a new one, as does every
    // eighth after it.
    if (token % 8 == 0) stream.push_back(0xFF);
    stream.push_back(0x01);  // distance 1
    stream.push_back(0x0F);  // length 17
  }
  return stream;
}

const std::filesystem::path& archive_with_huge_compressed_file() {
  static const std::filesystem::path path = build_archive_sharing_one_chain(
      scratch_directory() / "huge-compressed.dat", 1, HUGE_COMPRESSED_ID,
      one_byte_run_stream(HUGE_COMPRESSED_PLAIN_SIZE), COMPRESSED_FLAG);
  return path;
}

// The seed is fixed and the bytes are made once. The archive below is built from this same vector,
// so tests can compare extracted files with it directly.
const std::vector<std::uint8_t>& large_file_contents() {
  static const std::vector<std::uint8_t> contents = [] {
    Prng prng(0x1A26E);
    std::vector<std::uint8_t> bytes(LARGE_FILE_SIZE);
    for (std::uint8_t& byte : bytes) byte = static_cast<std::uint8_t>(prng.next());
    return bytes;
  }();
  return contents;
}

const std::filesystem::path& archive_of_large_files() {
  static const std::filesystem::path path =
      build_archive_sharing_one_chain(scratch_directory() / "large-files.dat", LARGE_FILE_COUNT,
                                      LARGE_FIRST_ID, large_file_contents(), 0);
  return path;
}

const std::vector<std::uint8_t>& huge_stored_contents() {
  static const std::vector<std::uint8_t> contents = [] {
    std::vector<std::uint8_t> bytes(HUGE_STORED_SIZE);
    for (std::size_t index = 0; index < bytes.size(); ++index) {
      // The first term alone repeats every 256 bytes, so pieces swapped at block boundaries would
      // look the same. The second adds one more for each 4093 bytes: byte 0 is 0, but byte 4096 is
      // 1.
      bytes[index] = static_cast<std::uint8_t>(index * 131 + index / 4093);
    }
    return bytes;
  }();
  return contents;
}

const std::filesystem::path& archive_of_huge_stored_files() {
  static const std::filesystem::path path = build_archive_sharing_one_chain(
      scratch_directory() / "huge-stored-files.dat", HUGE_STORED_COUNT, HUGE_STORED_FIRST_ID,
      huge_stored_contents(), 0);
  return path;
}

// The directory is created while the first archive is being built, before that archive's own
// static is complete, and is therefore destroyed after it.
const std::filesystem::path& scratch_directory() {
  static const brackenmoor_dat::testing::TemporaryDirectory directory;
  return directory.path();
}

const SampleArchive& sample_archive() {
  static const SampleArchive sample = build_sample_archive(scratch_directory() / "sample.dat");
  return sample;
}

const std::filesystem::path& archive_with_declared_size_bomb() {
  static const std::filesystem::path path =
      build_archive_with_declared_size_bomb(scratch_directory() / "declared-bomb.dat");
  return path;
}

const std::filesystem::path& archive_with_broken_file() {
  static const std::filesystem::path path =
      build_archive_with_broken_file(scratch_directory() / "broken.dat");
  return path;
}

namespace {

// Only a failure to run the program is thrown. A program that ran and reported an error comes back
// with its exit status and output, which many tests are about.
ProgramRun run_or_throw(const std::filesystem::path& program,
                        const std::vector<std::string>& arguments, const RunOptions& options) {
  auto run = brackenmoor_dat::testing::run_program(program, arguments, options);
  if (!run) throw std::runtime_error(run.error());
  return std::move(*run);
}

}  // namespace

ProgramRun run_explorer(const std::vector<std::string>& arguments, const RunOptions& options) {
  return run_or_throw(BRACKENMOOR_DAT_PROGRAM, arguments, options);
}

// The measuring program is the one started; it receives the explorer's path as its first argument
// and the explorer's own arguments after that.
ProgramRun run_explorer_measuring_memory(const std::vector<std::string>& arguments) {
  std::vector<std::string> measured = {BRACKENMOOR_DAT_PROGRAM};
  measured.insert(measured.end(), arguments.begin(), arguments.end());
  return run_or_throw(PEAK_MEMORY_PROGRAM, measured, {});
}

// The vector type is spelled out to reach the overload below; passing the string on as it is would
// call this function again without end.
ProgramRun run_explorer_limited(const std::string& limit,
                                const std::vector<std::string>& arguments) {
  return run_explorer_limited(std::vector<std::string>{limit}, arguments);
}

// Each limit is an option of prlimit, which sets it and then runs the program under it. The --
// ends those options, so the explorer's arguments are not taken for more limits.
ProgramRun run_explorer_limited(const std::vector<std::string>& limits,
                                const std::vector<std::string>& arguments) {
  std::vector<std::string> limited = limits;
  limited.push_back("--");
  limited.push_back(BRACKENMOOR_DAT_PROGRAM);
  limited.insert(limited.end(), arguments.begin(), arguments.end());
  return run_or_throw("/usr/bin/prlimit", limited, {});
}

// Runs the separate program that is linked with the stated free space. The figure is written in
// plain decimal, the only form that free_space_for() accepts. The options are taken by value, so
// setting the environment, which replaces one already in them, leaves the caller's copy alone.
ProgramRun run_explorer_with_free_space(const std::vector<std::string>& arguments,
                                        std::uint64_t free_bytes, RunOptions options) {
  options.environment =
      std::vector<std::string>{fmt::format("{}={}", STATED_FREE_SPACE_VARIABLE, free_bytes)};
  return run_or_throw(BRACKENMOOR_DAT_STATED_FREE_SPACE_PROGRAM, arguments, options);
}

// The length comes from the view, so zero bytes inside the text are kept.
std::vector<std::uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

// The stream is opened at its end so that its position gives the size, then rewound to read. A
// file that cannot be opened gives an empty vector, just as an empty file does, so a test that
// must tell them apart has to check that the file exists.
std::vector<std::uint8_t> file_bytes(const std::filesystem::path& path) {
  std::ifstream stream(path, std::ios::binary | std::ios::ate);
  if (!stream) return {};
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(stream.tellg()));
  stream.seekg(0);
  stream.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return bytes;
}

}  // namespace brackenmoor_dat::explorer::testing
