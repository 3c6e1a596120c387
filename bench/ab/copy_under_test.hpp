// One of the two builds of the archive library that the A/B harness holds.
// copy_under_test.cpp is compiled once per copy, against that copy's sources,
// with the library's namespace renamed for it; the harness reaches each copy
// only through the functions gathered here, whose types name nothing of the
// library, so either copy may come from another revision.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

namespace brackenmoor_ab {

struct CopyUnderTest {
  // What the copy was built from, as given when the harness was configured
  // (for example "working tree" or "HEAD (a74c531)").
  const char* label;
  // The copy's utils::decompress_lrs.
  std::vector<std::uint8_t> (*decompress_lrs)(std::span<const std::uint8_t> stored);
  // Opens the archive at the path with the copy's DatDatabase::open and
  // closes it again; returns the number of entries indexed, 0 when opening
  // failed.
  std::size_t (*open_archive)(const std::filesystem::path& path);
};

// The two copies, from copy_under_test.cpp compiled as each.
CopyUnderTest copy_a();
CopyUnderTest copy_b();

}  // namespace brackenmoor_ab
