// Test support: the archives the explorer's program tests run on, written
// once per test process, and a short way to run the program on them.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <brackenmoor_dat/file_type/combat_maneuver_table.hpp>
#include <brackenmoor_dat/testing/program_runner.hpp>
#include <brackenmoor_dat/testing/sanitizers.hpp>

namespace brackenmoor_dat::explorer::testing {

using brackenmoor_dat::testing::ProgramRun;
using brackenmoor_dat::testing::RunOptions;

// A sound archive made by the archive builder: hand-picked files (plain and
// compressed, empty, one byte, spanning many blocks, ids 0 and 0xFFFFFFFF,
// several top bytes), a combat maneuver table with known rows, and generated
// files enough for a directory tree several levels deep.
struct SampleArchive {
  std::filesystem::path path;
  // Every file's plain bytes by id.
  std::map<std::uint32_t, std::vector<std::uint8_t>> files;
  // The ids of the files stored compressed.
  std::vector<std::uint32_t> compressed_ids;
  // The combat maneuver table stored as file 0x30000000.
  file_type::CombatManeuverTable table;
};

// The sample archive, built on first use.
const SampleArchive& sample_archive();

// An archive whose directory names two files: DAMAGED_SOUND_ID, stored plain
// and readable, and DAMAGED_BROKEN_ID, stored compressed with a block chain
// that starts past the end of the file. Built on first use.
const std::filesystem::path& archive_with_broken_file();
inline constexpr std::uint32_t DAMAGED_SOUND_ID = 0x01000001;
inline constexpr std::uint32_t DAMAGED_BROKEN_ID = 0x01000002;
// The bytes of the readable file in archive_with_broken_file.
inline constexpr std::string_view DAMAGED_SOUND_CONTENTS = "still readable";

// An archive holding DAMAGED_SOUND_ID (plain, DAMAGED_SOUND_CONTENTS) and a
// compressed combat maneuver table of DAMAGED_TABLE_PLAIN_SIZE bytes whose
// stored stream has 800 bytes overwritten with zeros, so that it ends before
// its declared size. Built on first use.
const std::filesystem::path& archive_with_damaged_table();
// 222 rows of 20 bytes after the 8-byte head.
inline constexpr std::uint32_t DAMAGED_TABLE_PLAIN_SIZE = 4448;

// An extraction bomb: BOMB_ENTRY_COUNT entries with ids from BOMB_FIRST_ID
// share one compressed block chain of BOMB_PLAIN_SIZE plain bytes, so that a
// small archive would extract to BOMB_ENTRY_COUNT * BOMB_PLAIN_SIZE bytes.
const std::filesystem::path& bomb_archive();
inline constexpr std::uint32_t BOMB_ENTRY_COUNT = 2045;
inline constexpr std::uint32_t BOMB_FIRST_ID = 0x0B000000;
inline constexpr std::uint32_t BOMB_PLAIN_SIZE = 65536;

// Blocks without payload (block size 4): SHARED_EMPTY_ENTRY_COUNT plain files
// with ids from SHARED_EMPTY_FIRST_ID all name one chain of
// SHARED_EMPTY_LEADING_BLOCKS blocks before the last one, which holds
// SHARED_EMPTY_CONTENTS; walking it for each file anew would take their
// product of link reads. Built on first use.
const std::filesystem::path& archive_sharing_a_chain_without_payloads();
inline constexpr std::uint32_t SHARED_EMPTY_ENTRY_COUNT = 1000;
inline constexpr std::uint32_t SHARED_EMPTY_FIRST_ID = 0x0B100000;
inline constexpr std::uint32_t SHARED_EMPTY_LEADING_BLOCKS = 50'000;
inline constexpr std::string_view SHARED_EMPTY_CONTENTS = "behind fifty thousand links";

// DECLARED_BOMB_SOUND_COUNT sound plain files of DECLARED_BOMB_SOUND_SIZE
// bytes (ids from DECLARED_BOMB_FIRST_SOUND_ID, each byte its index), beside
// DECLARED_BOMB_ID: a compressed file of DECLARED_BOMB_STORED_SIZE stored
// bytes whose stream declares 4 GiB - 1 bytes but gives one. Built on first use.
const std::filesystem::path& archive_with_declared_size_bomb();
inline constexpr std::uint32_t DECLARED_BOMB_SOUND_COUNT = 51;
inline constexpr std::uint32_t DECLARED_BOMB_SOUND_SIZE = 1000;
inline constexpr std::uint32_t DECLARED_BOMB_FIRST_SOUND_ID = 0x0D000000;
inline constexpr std::uint32_t DECLARED_BOMB_ID = 0x0D0000FF;
inline constexpr std::uint32_t DECLARED_BOMB_STORED_SIZE = 6;

// One compressed file, HUGE_COMPRESSED_ID, of HUGE_COMPRESSED_PLAIN_SIZE
// plain bytes ('h': a literal, then back-references of 17 bytes) in a few
// mebibytes stored. Built on first use.
const std::filesystem::path& archive_with_huge_compressed_file();
inline constexpr std::uint32_t HUGE_COMPRESSED_ID = 0x0F000000;
inline constexpr std::uint32_t HUGE_COMPRESSED_PLAIN_SIZE = 1 + 17 * 4'000'000;

// LARGE_FILE_COUNT plain files with ids from LARGE_FIRST_ID, each of
// LARGE_FILE_SIZE bytes (large_file_contents()), sharing one block chain, for
// interrupting an extraction in the middle of a file. Built on first use.
const std::filesystem::path& archive_of_large_files();
const std::vector<std::uint8_t>& large_file_contents();
inline constexpr std::uint32_t LARGE_FILE_COUNT = 8;
inline constexpr std::uint32_t LARGE_FIRST_ID = 0x0C000000;
inline constexpr std::uint32_t LARGE_FILE_SIZE = 16U << 20;

// HUGE_STORED_COUNT plain files with ids from HUGE_STORED_FIRST_ID, each of
// HUGE_STORED_SIZE bytes (huge_stored_contents()), sharing one block chain:
// each far more than extract holds in memory. Built on first use.
const std::filesystem::path& archive_of_huge_stored_files();
const std::vector<std::uint8_t>& huge_stored_contents();
inline constexpr std::uint32_t HUGE_STORED_COUNT = 3;
inline constexpr std::uint32_t HUGE_STORED_FIRST_ID = 0x0E000000;
inline constexpr std::uint32_t HUGE_STORED_SIZE = 64U << 20;

// A directory that lasts for the whole test process.
const std::filesystem::path& scratch_directory();

// Runs the brackenmoor-dat program built beside the tests. Throws
// std::runtime_error when it cannot be run.
ProgramRun run_explorer(const std::vector<std::string>& arguments, const RunOptions& options = {});

// run_explorer through peak_memory_program: the standard output is the
// program's peak resident set in KiB, as getrusage gives it, and the exit
// status 1 when the program failed.
ProgramRun run_explorer_measuring_memory(const std::vector<std::string>& arguments);

// Whether the tests (and so the program built beside them) run under
// ThreadSanitizer, whose runtime cannot lay out its shadow memory under a
// stack limit as large as THREAD_REFUSING_STACK_LIMIT.
inline constexpr bool UNDER_THREAD_SANITIZER = brackenmoor_dat::testing::UNDER_THREAD_SANITIZER;

// Whether they run under AddressSanitizer or ThreadSanitizer, whose runtimes
// need more address space than a limit that leaves a command short of memory.
inline constexpr bool UNDER_ADDRESS_OR_THREAD_SANITIZER =
    brackenmoor_dat::testing::UNDER_ADDRESS_SANITIZER || UNDER_THREAD_SANITIZER;

// A limit for run_explorer_limited under which no thread can be started: a
// stack limit too large for any thread's stack to be mapped.
inline constexpr std::string_view THREAD_REFUSING_STACK_LIMIT = "--stack=35184372088832";

// run_explorer under a resource limit, `limit` being an option of prlimit(1)
// such as "--fsize=2000".
ProgramRun run_explorer_limited(const std::string& limit,
                                const std::vector<std::string>& arguments);
// run_explorer under several such limits at once.
ProgramRun run_explorer_limited(const std::vector<std::string>& limits,
                                const std::vector<std::string>& arguments);

// run_explorer on the program's test build, which takes `free_bytes` as the
// free space of every file system (`options.environment` is replaced by one
// that states it).
ProgramRun run_explorer_with_free_space(const std::vector<std::string>& arguments,
                                        std::uint64_t free_bytes, RunOptions options = {});

// The bytes of `text`.
std::vector<std::uint8_t> bytes_of(std::string_view text);

// The bytes of the file at `path` (empty when it cannot be read).
std::vector<std::uint8_t> file_bytes(const std::filesystem::path& path);

}  // namespace brackenmoor_dat::explorer::testing
