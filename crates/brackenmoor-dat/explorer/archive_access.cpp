/*
 * Sits between the subcommands and the archive library. Single-file calls either hand back the
 * library's error or turn it into one console report and an empty optional, so a caller that gets
 * nothing has no error left to inspect. Bulk calls build a temporary BulkReader and deliver
 * results through visitors.
 */
#include "archive_access.hpp"

#include <filesystem>

#include <fmt/format.h>

#include "id_text.hpp"

namespace brackenmoor_dat::explorer {

std::optional<DatDatabase> open_archive(std::string_view path, const Console& console) {
  auto database = DatDatabase::open(std::filesystem::path(path));
  if (!database) {
    report_failure(console, fmt::format("opening {}", path), database.error().message());
    return std::nullopt;
  }
  // Moves the archive out of the expected; returning *database alone would ask for a copy.
  return std::move(*database);
}

std::expected<std::vector<std::uint8_t>, DatError> read_whole_file(const DatDatabase& database,
                                                                   std::uint32_t id) {
  return database.get_file_checked(id);
}

void read_whole_files(const DatDatabase& database, std::span<const std::uint32_t> ids,
                      const FileVisitor& visit, const std::function<bool()>& interrupted) {
  // The empty large-file visitor means files of every size go to `visit`.
  read_whole_files(database, ids, visit, {}, interrupted);
}

// The size limit is 16 << 20, or 16,777,216 bytes.
void read_whole_files(const DatDatabase& database, std::span<const std::uint32_t> ids,
                      const FileVisitor& visit, const LargeFileVisitor& visit_large,
                      const std::function<bool()>& interrupted) {
  // Two batches of half the reader's default, one being handed over and one
  // read ahead, hold about what one default batch does.
  BulkReader(database, {.batch_bytes = BulkReaderOptions{}.batch_bytes / 2,
                        .interrupted = interrupted,
                        .largest_whole_file = LARGEST_WHOLE_FILE})
      .read_files(ids, BulkContents::Checked, visit, visit_large);
}

void check_whole_files(const DatDatabase& database, std::span<const std::uint32_t> ids,
                       const FileCheckVisitor& visit) {
  // Default reader options, so no interruption callback is set here.
  BulkReader(database).check_files(ids, visit);
}

// Callers that must tell kinds of error apart need read_whole_file, since only the message
// survives here.
std::optional<std::vector<std::uint8_t>> read_file(const DatDatabase& database, std::uint32_t id,
                                                   const Console& console) {
  auto contents = read_whole_file(database, id);
  if (!contents) {
    report_failure(console, fmt::format("reading file {}", format_id(id)),
                   contents.error().message());
    return std::nullopt;
  }
  return std::move(*contents);
}

}  // namespace brackenmoor_dat::explorer
