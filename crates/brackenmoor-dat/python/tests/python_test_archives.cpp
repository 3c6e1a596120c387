// python_test_archives: the archives the Python module's tests read, and what
// the C++ library reads from any archive, for the tests to compare with.
//
//   python_test_archives write DIRECTORY NAME...   writes DIRECTORY/NAME.dat for each NAME
//   python_test_archives names                     lists the names, one a line
//   python_test_archives dump ARCHIVE              prints what the library reads from ARCHIVE
//
// The dump is a series of lines, and after a line ending in "=LENGTH" that many
// raw bytes and a line break:
//   open !MESSAGE<tab>DEBUG                        opening failed (and nothing follows)
//   header MAGIC BLOCK_SIZE ... VERSION_STRING_HEX VERSION_MINOR
//   entry ID BIT_FLAGS OFFSET SIZE TIMESTAMP VERSION   (each entry, ids ascending)
//   stored ID =LENGTH | decoded ID ... | checked ID ...  (each file: read_file_data of its
//       entry, get_file, get_file_checked), or ... ID !MESSAGE<tab>DEBUG
//   table ID ROWS | row STYLE HEIGHT TYPE SKILL MOTION | table !MESSAGE<tab>DEBUG
//       (get_file_checked of the combat maneuver table, decoded)
// Exit status: 0 done, 1 an archive could not be written, 2 usage.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include <brackenmoor_dat/brackenmoor_dat.hpp>
#include <brackenmoor_dat/testing/archive_builder.hpp>
#include <brackenmoor_dat/testing/archive_image.hpp>
#include <brackenmoor_dat/testing/encoders.hpp>
#include <brackenmoor_dat/testing/lrs_encoder.hpp>
#include <brackenmoor_dat/testing/prng.hpp>
#include <brackenmoor_dat/testing/sample_combat_maneuver_table.hpp>

namespace {

using brackenmoor_dat::COMPRESSED_FLAG;
using brackenmoor_dat::DatDatabase;
using brackenmoor_dat::DatError;
using brackenmoor_dat::DatFileEntry;
using brackenmoor_dat::DatHeader;
using brackenmoor_dat::DirectoryNode;
using brackenmoor_dat::testing::ArchiveBuilder;
using brackenmoor_dat::testing::ArchiveImage;
using brackenmoor_dat::testing::BuilderOptions;
using brackenmoor_dat::testing::Prng;
using brackenmoor_dat::testing::Storage;
using Bytes = std::vector<std::uint8_t>;
using Written = std::expected<void, std::string>;

// `length` bytes from `prng`: compressible text or noise.
Bytes file_bytes(Prng& prng, std::size_t length, bool compressible) {
  Bytes bytes(length);
  for (std::size_t index = 0; index < length; ++index) {
    bytes[index] = compressible ? static_cast<std::uint8_t>("backhand, high "[index % 15])
                                : static_cast<std::uint8_t>(prng.next());
  }
  return bytes;
}

// An archive of `options`'s shape: files whose sizes fall on and around the
// payload of a block, ids 0 and 0xFFFFFFFF among them, one in three stored
// compressed, and a combat maneuver table; `count` files in all (with none,
// no table either), every fourth taking an earlier id again (replacing its
// entry) when `repeat_ids`.
Written write_shape(const std::filesystem::path& path, BuilderOptions options, std::size_t count,
                    bool repeat_ids = false) {
  ArchiveBuilder builder(options);
  Prng prng(options.block_size * 7919 + count);
  const std::size_t payload = options.block_size > 4 ? options.block_size - 4 : 0;
  const std::size_t sizes[] = {0, 1, 7, payload, payload + 1, 2 * payload + 3, 700, 3000};
  if (count > 0) {
    builder.add_file(brackenmoor_dat::file_type::COMBAT_MANEUVER_TABLE_ID,
                     brackenmoor_dat::testing::encode_combat_maneuver_table(
                         brackenmoor_dat::testing::sample_combat_maneuver_table(count)),
                     Storage::Compressed);
  }
  for (std::size_t index = 0; index < count; ++index) {
    std::uint32_t id = static_cast<std::uint32_t>(prng.next());
    if (index == 0) id = 0;
    if (index == 1) id = 0xFFFFFFFF;
    if (repeat_ids && index % 4 == 3) id = builder.files()[1 + prng.below(index)].id;
    const bool compressed = index % 3 == 0;
    builder.add_file(id, file_bytes(prng, sizes[index % std::size(sizes)], compressed),
                     compressed ? Storage::Compressed : Storage::Plain);
  }
  auto built = builder.write_to(path);
  if (!built) return std::unexpected(built.error());
  return {};
}

// Ids of the damaged archive.
constexpr std::uint32_t SOUND_PLAIN_ID = 0x01000001;
constexpr std::uint32_t SOUND_COMPRESSED_ID = 0x01000002;
constexpr std::uint32_t SHORT_STREAM_ID = 0x01000003;
constexpr std::uint32_t PAST_THE_END_ID = 0x01000004;
constexpr std::uint32_t LAST_SOUND_ID = 0x01000005;

// A file as an archive stores it: its id, its flags and its stored bytes.
struct StoredFile {
  std::uint32_t id;
  std::uint32_t bit_flags;
  Bytes stored;
  // When not 0, the offset its entry names instead, where nothing is placed
  // (its bytes give only the entry's size).
  std::uint32_t offset = 0;
};

// An archive of `block_size`-byte blocks whose directory is one node of
// `files`, each stored in one block that holds all its bytes.
Written write_one_node(const std::filesystem::path& path, std::uint32_t block_size,
                       std::span<const StoredFile> files) {
  ArchiveImage image(400);
  DirectoryNode root;
  for (const StoredFile& file : files) {
    std::uint32_t offset = file.offset;
    if (offset == 0) {
      offset = image.allocate(4 + file.stored.size());
      image.put_chain(std::span(&offset, 1), file.stored, block_size);
    }
    root.entry_slots[root.entry_count++] = {.bit_flags = file.bit_flags,
                                            .id = file.id,
                                            .offset = offset,
                                            .size = static_cast<std::uint32_t>(file.stored.size()),
                                            .timestamp = 0,
                                            .version = 0};
  }
  const std::uint32_t root_offset = image.allocate(block_size);
  image.put_node(std::span(&root_offset, 1), root, block_size);
  image.put_header(DatHeader{.block_size = block_size, .root_offset = root_offset});
  return image.write_to(path);
}

Bytes text_bytes(std::string_view text) { return Bytes(text.begin(), text.end()); }

// Sound files, plain and compressed, around a compressed file whose stream
// ends before its declared size and a file whose chain starts past the end.
Written write_damaged(const std::filesystem::path& path) {
  Prng prng(3);
  const Bytes table_plain = file_bytes(prng, 800, true);
  Bytes short_stream = brackenmoor_dat::testing::compress_lrs(table_plain);
  short_stream.resize(short_stream.size() / 2);
  const StoredFile files[] = {
      {SOUND_PLAIN_ID, 0, text_bytes("still readable")},
      {SOUND_COMPRESSED_ID, COMPRESSED_FLAG,
       brackenmoor_dat::testing::compress_lrs(file_bytes(prng, 2000, true))},
      {SHORT_STREAM_ID, COMPRESSED_FLAG, short_stream},
      {PAST_THE_END_ID, 0, Bytes(100, 'x'), 0x00FFFFF0},
      {LAST_SOUND_ID, 0, file_bytes(prng, 3000, false)},
  };
  return write_one_node(path, 1720, files);
}

// Blocks of 4 bytes (no payload): a sound file, and a file whose one block
// links to itself, a chain that never ends.
Written write_looping_chain(const std::filesystem::path& path) {
  constexpr std::uint32_t block_size = 4;
  ArchiveImage image(400);
  const Bytes sound = text_bytes("reached");
  const std::uint32_t sound_offset = image.allocate(4 + sound.size());
  image.put_chain(std::span(&sound_offset, 1), sound, block_size);
  const std::uint32_t loop_offset = image.allocate(4);
  image.put_chain(std::span(&loop_offset, 1), {}, block_size, loop_offset);
  DirectoryNode root;
  root.entry_count = 2;
  root.entry_slots[0] = {.bit_flags = 0,
                         .id = 0x02000001,
                         .offset = sound_offset,
                         .size = static_cast<std::uint32_t>(sound.size())};
  root.entry_slots[1] = {.bit_flags = 0, .id = 0x02000002, .offset = loop_offset, .size = 50};
  const std::uint32_t root_offset = image.allocate(block_size);
  image.put_node(std::span(&root_offset, 1), root, block_size);
  image.put_header(DatHeader{.block_size = block_size, .root_offset = root_offset});
  return image.write_to(path);
}

// 48 files of 2 MiB (96 MiB), blocks of 64 KiB in sequence: enough that
// reading it whole takes far longer than reading a few files of it.
Written write_large(const std::filesystem::path& path) {
  ArchiveBuilder builder({.block_size = 65536});
  Prng prng(48);
  for (std::uint32_t id = 1; id <= 48; ++id) {
    builder.add_file(id, file_bytes(prng, std::size_t{2} << 20, false));
  }
  auto built = builder.write_to(path);
  if (!built) return std::unexpected(built.error());
  return {};
}

using Writer = std::function<Written(const std::filesystem::path&)>;

const std::map<std::string, Writer, std::less<>>& writers() {
  static const std::map<std::string, Writer, std::less<>> table = {
      {"block4",
       [](const auto& path) {
         return write_shape(path, {.block_size = 4, .entries_per_node = 5}, 40);
       }},
      {"block5_scattered",
       [](const auto& path) {
         return write_shape(path, {.block_size = 5, .entries_per_node = 3, .shuffle_seed = 5}, 60);
       }},
      {"block12_scattered",
       [](const auto& path) {
         return write_shape(path, {.block_size = 12, .shuffle_seed = 1}, 200);
       }},
      {"block64_zero_and_unused_slots",
       [](const auto& path) {
         return write_shape(path,
                            {.block_size = 64,
                             .entries_per_node = 6,
                             .shuffle_seed = 2,
                             .zero_branch_slots = true,
                             .fill_unused_slots = true},
                            300);
       }},
      {"block1024_in_sequence",
       [](const auto& path) { return write_shape(path, {.block_size = 1024}, 400); }},
      {"block4096_deep_tree",
       [](const auto& path) {
         return write_shape(path, {.block_size = 4096, .entries_per_node = 1}, 40);
       }},
      {"repeated_ids",
       [](const auto& path) {
         return write_shape(path, {.block_size = 256, .entries_per_node = 4, .shuffle_seed = 9},
                            120, true);
       }},
      {"empty", [](const auto& path) { return write_shape(path, {}, 0); }},
      {"damaged", write_damaged},
      {"looping_chain", write_looping_chain},
      {"large", write_large},
  };
  return table;
}

// `bytes` as lower-case hexadecimal digits.
std::string hex(std::span<const std::uint8_t> bytes) {
  std::string text;
  for (const std::uint8_t byte : bytes) text += fmt::format("{:02x}", byte);
  return text;
}

void print_error(std::string_view what, const DatError& error) {
  fmt::print("{} !{}\t{}\n", what, error.message(), error.debug());
}

void print_contents(std::string_view form, std::uint32_t id,
                    const std::expected<Bytes, DatError>& contents) {
  if (!contents) return print_error(fmt::format("{} {}", form, id), contents.error());
  fmt::print("{} {} ={}\n", form, id, contents->size());
  std::fwrite(contents->data(), 1, contents->size(), stdout);
  std::fputc('\n', stdout);
}

void dump(const std::filesystem::path& path) {
  const auto archive = DatDatabase::open(path);
  if (!archive) return print_error("open", archive.error());
  const DatHeader& h = archive->header();
  fmt::print("header {} {} {} {} {} {} {} {} {} {} {} {} {} {} {} {} {}\n", h.magic, h.block_size,
             h.file_size, h.dataset, h.subset, h.free_head, h.free_tail, h.free_count,
             h.root_offset, h.new_lru, h.old_lru, h.use_lru, h.master_map_id, h.engine_version,
             h.game_version, hex(h.version_string), h.version_minor);
  std::vector<DatFileEntry> entries;
  for (const auto& [id, entry] : archive->entries()) entries.push_back(entry);
  std::ranges::sort(entries, {}, &DatFileEntry::id);
  for (const DatFileEntry& e : entries) {
    fmt::print("entry {} {} {} {} {} {}\n", e.id, e.bit_flags, e.offset, e.size, e.timestamp,
               e.version);
  }
  for (const DatFileEntry& e : entries) {
    print_contents("stored", e.id, archive->read_file_data(e.offset, e.size));
    print_contents("decoded", e.id, archive->get_file(e.id));
    print_contents("checked", e.id, archive->get_file_checked(e.id));
  }
  using brackenmoor_dat::file_type::COMBAT_MANEUVER_TABLE_ID;
  const auto table_bytes = archive->get_file_checked(COMBAT_MANEUVER_TABLE_ID);
  if (!table_bytes) return print_error("table", table_bytes.error());
  brackenmoor_dat::RecordReader reader(*table_bytes);
  const auto table = brackenmoor_dat::file_type::decode_combat_maneuver_table(reader);
  if (!table) return print_error("table", DatError(table.error()));
  fmt::print("table {} {}\n", table->id, table->combat_maneuvers.size());
  for (const auto& row : table->combat_maneuvers) {
    fmt::print("row {} {} {} {} {}\n", row.style, row.attack_height, row.attack_type,
               row.min_skill_level, row.motion);
  }
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string_view> arguments(argv + 1, argv + argc);
  if (arguments.size() == 1 && arguments[0] == "names") {
    for (const auto& [name, writer] : writers()) fmt::print("{}\n", name);
    return 0;
  }
  if (arguments.size() == 2 && arguments[0] == "dump") {
    dump(arguments[1]);
    return std::fflush(stdout) == 0 ? 0 : 1;
  }
  if (arguments.size() >= 3 && arguments[0] == "write") {
    for (const std::string_view name : std::span(arguments).subspan(2)) {
      const auto writer = writers().find(name);
      if (writer == writers().end()) {
        fmt::print(stderr, "python_test_archives: no archive named '{}'\n", name);
        return 2;
      }
      const std::filesystem::path path =
          std::filesystem::path(arguments[1]) / fmt::format("{}.dat", name);
      if (auto written = writer->second(path); !written) {
        fmt::print(stderr, "python_test_archives: writing {}: {}\n", path.string(),
                   written.error());
        return 1;
      }
    }
    return 0;
  }
  fmt::print(stderr,
             "usage: python_test_archives write DIRECTORY NAME... | names | dump ARCHIVE\n");
  return 2;
}
