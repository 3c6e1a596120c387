/*
 * Wraps the library's archive calls for the subcommands and settles how failures leave them.
 * open_archive and read_file report an error on the console and return an empty optional, while
 * the other functions hand the error, or a visitor's outcome, to the caller without printing.
 * read_file goes through read_whole_file, so both accept and refuse the same files.
 */
#include "archive_access.hpp"

#include <filesystem>

#include <fmt/format.h>
#include <brackenmoor_dat/coding.hpp>

#include "id_text.hpp"

namespace brackenmoor_dat::explorer {

namespace {

// Length of the plain size that an LRS stream declares in its first bytes.
constexpr std::uint32_t DECLARED_SIZE_LENGTH = 4;

}  // namespace

std::optional<DatDatabase> open_archive(std::string_view path, const Console& console) {
  auto database = DatDatabase::open(std::filesystem::path(path));
  if (!database) {
    report_failure(console, fmt::format("opening {}", path), database.error().message());
    return std::nullopt;
  }
  return std::move(*database);
}

std::expected<std::vector<std::uint8_t>, DatError> read_whole_file(const DatDatabase& database,
                                                                   std::uint32_t id) {
  return database.get_file_checked(id);
}

void read_whole_files(const DatDatabase& database, std::span<const std::uint32_t> ids,
                      const FileVisitor& visit) {
  BulkReader(database).read_files(ids, BulkContents::Checked, visit);
}

void check_whole_files(const DatDatabase& database, std::span<const std::uint32_t> ids,
                       const FileCheckVisitor& visit) {
  BulkReader(database).check_files(ids, visit);
}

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

std::expected<std::uint64_t, DatError> declared_plain_size(const DatDatabase& database,
                                                           const DatFileEntry& entry) {
  // Covers two cases: a file stored plain, and a compressed entry below 4 bytes, such as one of 3
  // bytes, for which 3 is returned without a read.
  if (!entry.is_compressed() || entry.size < DECLARED_SIZE_LENGTH) return entry.size;
  auto declared = database.read_file_data(entry.offset, DECLARED_SIZE_LENGTH);
  if (!declared) return std::unexpected(std::move(declared.error()));
  // The fixed-extent span has the precondition that exactly 4 bytes were read; it neither cuts a
  // longer buffer nor pads a shorter one.
  return decode_fixed32(std::span<const std::uint8_t, DECLARED_SIZE_LENGTH>(*declared));
}

}  // namespace brackenmoor_dat::explorer
