/// \file
/// The archive library, every public header at once: an open archive
/// (dat_database.hpp), its records, errors and on-disk layout, the bulk reader,
/// LRS decompression and the portal archive's location (utils.hpp), the combat
/// maneuver table, and the version. Each header can also be included alone.
#pragma once

/// \namespace brackenmoor_dat
/// The archive library: DatDatabase opens an archive and reads its files by
/// id; the records it decodes, its errors (DatError) and the layout of an
/// archive on disk are declared beside it.

/// \namespace brackenmoor_dat::utils
/// LRS decompression of stored files, and the location of the portal archive.

/// \namespace brackenmoor_dat::file_type
/// The game's records stored as files of an archive: the combat maneuver table.

#include <brackenmoor_dat/archive_format.hpp>
#include <brackenmoor_dat/block_list.hpp>
#include <brackenmoor_dat/bulk_reader.hpp>
#include <brackenmoor_dat/coding.hpp>
#include <brackenmoor_dat/dat_database.hpp>
#include <brackenmoor_dat/dat_file_entry.hpp>
#include <brackenmoor_dat/dat_header.hpp>
#include <brackenmoor_dat/entries.hpp>
#include <brackenmoor_dat/error.hpp>
#include <brackenmoor_dat/export.hpp>
#include <brackenmoor_dat/file_type/combat_maneuver_table.hpp>
#include <brackenmoor_dat/file_type/combat_maneuver_table_file.hpp>
#include <brackenmoor_dat/io_error.hpp>
#include <brackenmoor_dat/read_error.hpp>
#include <brackenmoor_dat/read_only_file.hpp>
#include <brackenmoor_dat/record_reader.hpp>
#include <brackenmoor_dat/utils.hpp>
#include <brackenmoor_dat/version.hpp>
