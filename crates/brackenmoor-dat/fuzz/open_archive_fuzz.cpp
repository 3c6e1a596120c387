// Fuzz target: arbitrary bytes as an archive file. Opens it and fetches every
// indexed file; every failure must come back as a DatError that renders.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

#include <fmt/format.h>

#include <brackenmoor_dat/brackenmoor_dat.hpp>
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
  for (const auto& [id, entry] : database->entries()) {
    require(id == entry.id, "the index key is the entry's id");
    const auto file = database->get_file(id);
    if (!file) {
      render(file.error());
    } else if (!entry.is_compressed()) {
      require(file->size() == entry.size, "a stored file has its entry's size");
    }
  }
  return 0;
}
