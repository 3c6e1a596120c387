// bulk_read_program ARCHIVE [PASSES]: opens the archive and reads every file,
// in id order, with the bulk reader (checked, as Python's read_many reads
// them), PASSES times (1), then prints "SECONDS BYTES" of the last pass: the
// time from before opening to after the last file, and the bytes read. The
// C++ side of python_reading.py's read_many, as a process of its own, so that
// both start with the memory of a new process.
// Exit status: 0 read, 1 the archive or a file could not be read, 2 usage.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <fmt/format.h>

#include <brackenmoor_dat/brackenmoor_dat.hpp>

namespace {

// One pass: the seconds from before opening to after the last file, the bytes
// read, and whether every file was read.
struct Pass {
  double seconds = 0;
  std::uint64_t bytes = 0;
  bool whole = true;
};

Pass read_everything(const char* path) {
  const auto start = std::chrono::steady_clock::now();
  const auto archive = brackenmoor_dat::DatDatabase::open(path);
  if (!archive) {
    fmt::print(stderr, "bulk_read_program: {}\n", archive.error());
    return {.whole = false};
  }
  std::vector<std::uint32_t> ids;
  for (const auto& [id, entry] : archive->entries()) ids.push_back(id);
  std::ranges::sort(ids);
  Pass pass;
  brackenmoor_dat::BulkReader(*archive).read_files(
      ids, brackenmoor_dat::BulkContents::Checked,
      [&pass](std::uint32_t, brackenmoor_dat::FileContents contents) {
        pass.whole = contents.has_value();
        if (contents) pass.bytes += contents->size();
        return pass.whole;
      });
  pass.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return pass;
}

}  // namespace

int main(int argument_count, char** arguments) {
  const int passes = argument_count == 3 ? std::atoi(arguments[2]) : 1;
  if ((argument_count != 2 && argument_count != 3) || passes < 1) {
    fmt::print(stderr, "usage: bulk_read_program ARCHIVE [PASSES]\n");
    return 2;
  }
  Pass pass;
  for (int round = 0; round < passes && pass.whole; ++round) pass = read_everything(arguments[1]);
  if (!pass.whole) return 1;
  fmt::print("{:.9f} {}\n", pass.seconds, pass.bytes);
  return 0;
}
