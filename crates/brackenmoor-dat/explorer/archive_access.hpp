// Opening an archive and fetching a file for a subcommand: the result, or a
// one-line report on the console's error stream and nothing.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include <brackenmoor_dat/brackenmoor_dat.hpp>

#include "console.hpp"

namespace brackenmoor_dat::explorer {

// The archive at `path`, opened read-only; on failure reports
// "brackenmoor-dat: opening <path>: <error message>" and returns nothing.
std::optional<DatDatabase> open_archive(std::string_view path, const Console& console);

// The bytes of file `id`, decompressed; on failure reports
// "brackenmoor-dat: reading file 0x<id>: <error message>" and returns nothing.
std::optional<std::vector<std::uint8_t>> read_file(const DatDatabase& database, std::uint32_t id,
                                                   const Console& console);

}  // namespace brackenmoor_dat::explorer
