// Fuzz target: arbitrary bytes as an archive file. Opens it and fetches every
// indexed file; every failure must come back as a DatError that renders;
// each file's block list must give what its chain gathers, or fail as it
// does; and the bulk reader must give for every file what the single reads
// give, errors included.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <span>
#include <string>
#include <vector>

#include <fmt/format.h>

#include <brackenmoor_dat/brackenmoor_dat.hpp>
#include <brackenmoor_dat/bulk_reader.hpp>
#include <brackenmoor_dat/testing/archive_image.hpp>
#include <brackenmoor_dat/testing/temporary_directory.hpp>

#include "fuzz_check.hpp"

namespace {

// Renders both forms of `error`, so that rendering runs on every error path.
void render(const brackenmoor_dat::DatError& error) {
  const std::string message = fmt::format("{}", error);
  const std::string debug = fmt::format("{:?}", error);
  brackenmoor_dat::fuzz::require(!message.empty() && !debug.empty(), "an error renders as text");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using brackenmoor_dat::fuzz::require;
  // One file per process, rewritten for each input; removed at exit.
  static const brackenmoor_dat::testing::TemporaryDirectory directory;
  static const std::filesystem::path archive_path = directory / "archive.dat";

  const auto written = brackenmoor_dat::testing::write_file(archive_path, std::span(data, size));
  require(written.has_value(), "the input can be written to the temporary archive");

  const auto database = brackenmoor_dat::DatDatabase::open(archive_path);
  if (!database) {
    render(database.error());
    return 0;
  }
  std::vector<std::uint32_t> ids;
  std::map<std::uint32_t, brackenmoor_dat::FileContents> checked;
  for (const auto& [id, entry] : database->entries()) {
    require(id == entry.id, "the index key is the entry's id");
    const auto file = database->get_file(id);
    if (!file) {
      render(file.error());
    } else if (!entry.is_compressed()) {
      require(file->size() == entry.size, "a stored file has its entry's size");
    }
    ids.push_back(id);
    checked.emplace(id, database->get_file_checked(id));
    // Where the stored bytes lie, and what reading them from there gives, is
    // what gathering them gives, errors included.
    const auto stored = database->read_file_data(entry.offset, entry.size);
    const auto blocks = database->list_blocks(entry.offset, entry.size);
    if (!stored) {
      require(!blocks && blocks.error() == stored.error(),
              "list_blocks fails with read_file_data's error");
      continue;
    }
    require(blocks.has_value(), "list_blocks lists what read_file_data gathers");
    std::vector<std::uint8_t> bytes(entry.size);
    const auto read = database->read_blocks(*blocks, 0, bytes);
    require(read && *read == bytes.size() && bytes == *stored,
            "read_blocks gives the bytes read_file_data gathers");
  }
  // Small batches, on this thread; files of more than a few bytes also in pieces.
  const brackenmoor_dat::BulkReader reader(
      *database,
      {.batch_bytes = 4096, .batch_files = 8, .read_ahead = false, .largest_whole_file = 64});
  const auto read_as_single = [&](std::uint32_t id, brackenmoor_dat::FileContents contents) {
    require(contents == checked.at(id), "a file read in bulk is the single read");
    return true;
  };
  reader.read_files(ids, brackenmoor_dat::BulkContents::Checked, read_as_single);
  reader.read_files(
      ids, brackenmoor_dat::BulkContents::Checked, read_as_single,
      [&](std::uint32_t id, brackenmoor_dat::FilePieces& pieces) {
        std::vector<std::uint8_t> bytes;
        const auto read = pieces.read([&](std::span<const std::uint8_t> piece) {
          bytes.insert(bytes.end(), piece.begin(), piece.end());
          return true;
        });
        const brackenmoor_dat::FileContents contents =
            read ? brackenmoor_dat::FileContents(std::move(bytes)) : std::unexpected(read.error());
        require(contents == checked.at(id), "a file read in pieces is the single read");
        return true;
      });
  reader.check_files(ids, [&](std::uint32_t id, brackenmoor_dat::FileCheck check) {
    const auto& single = checked.at(id);
    require(single ? check && check->plain_size == single->size()
                   : !check && check.error() == single.error(),
            "a file checked in bulk is the single read");
    return true;
  });
  return 0;
}
