// Opening an archive and fetching a file for a subcommand: the result, or a
// one-line report on the console's error stream and nothing.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include <brackenmoor_dat/brackenmoor_dat.hpp>
#include <brackenmoor_dat/bulk_reader.hpp>

#include "console.hpp"

namespace brackenmoor_dat::explorer {

// The archive at `path`, opened read-only; on failure reports
// "brackenmoor-dat: opening <path>: <error message>" and returns nothing.
std::optional<DatDatabase> open_archive(std::string_view path, const Console& console);

// The one way the subcommands read a whole file: its bytes, decompressed, only
// when sound. A compressed file whose stream falls short of the size it
// declares is DecompressionFailed, never a short result.
std::expected<std::vector<std::uint8_t>, DatError> read_whole_file(const DatDatabase& database,
                                                                   std::uint32_t id);

// read_whole_file for many files: calls visit(id, contents) for each of `ids`
// in order, with what read_whole_file gives, reading them in bulk (the
// BulkReader's checked form); stops early when `visit` returns false, or soon
// after `interrupted` (asked between reads, from another thread) returns true.
void read_whole_files(const DatDatabase& database, std::span<const std::uint32_t> ids,
                      const FileVisitor& visit, const std::function<bool()>& interrupted = {});

// read_whole_files, but each file that may be larger than LARGEST_WHOLE_FILE
// goes to visit_large(id, pieces) in its turn instead, to be read in pieces
// (FilePieces::read, which then gives what read_whole_file would).
void read_whole_files(const DatDatabase& database, std::span<const std::uint32_t> ids,
                      const FileVisitor& visit, const LargeFileVisitor& visit_large,
                      const std::function<bool()>& interrupted);

// The most bytes a file read in bulk may take whole, when its reader takes
// larger ones in pieces.
inline constexpr std::uint64_t LARGEST_WHOLE_FILE = std::uint64_t{16} << 20;

// read_whole_files for callers that need only the outcome: calls
// visit(id, check) for each of `ids` in order, with the sizes of what
// read_whole_file gives or its error (the BulkReader's check_files).
void check_whole_files(const DatDatabase& database, std::span<const std::uint32_t> ids,
                       const FileCheckVisitor& visit);

// read_whole_file; on failure reports
// "brackenmoor-dat: reading file 0x<id>: <error message>" and returns nothing.
std::optional<std::vector<std::uint8_t>> read_file(const DatDatabase& database, std::uint32_t id,
                                                   const Console& console);

}  // namespace brackenmoor_dat::explorer
