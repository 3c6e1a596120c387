// The subcommands of brackenmoor-dat. Each opens its archive once, read-only,
// writes to the console and returns the process's exit status.
#pragma once

#include "command_line.hpp"
#include "console.hpp"

namespace brackenmoor_dat::explorer {

// `info`: the header's fields, the entry count, the block size and the totals.
int run_info(const InfoOptions& options, const Console& console);

// `ls`: the directory entries sorted by id, as text columns or JSON.
int run_list(const ListOptions& options, const Console& console);

// `cat`: one file's bytes, decompressed, on the output stream.
int run_cat(const CatOptions& options, const Console& console);

// `extract`: files written into a directory, named by their ids.
int run_extract(const ExtractOptions& options, const Console& console);

// `verify`: every file read whole and checked; the damaged ones and a summary.
int run_verify(const VerifyOptions& options, const Console& console);

// `cmt`: the combat maneuver table's rows with their names.
int run_combat_maneuver_table(const CombatManeuverTableOptions& options, const Console& console);

}  // namespace brackenmoor_dat::explorer
