// TemporaryDirectory: a fresh directory under the system's temporary
// directory, removed with everything in it when the object is destroyed.
#pragma once

#include <filesystem>
#include <string_view>

namespace brackenmoor_dat::testing {

// Owns a directory made by mkdtemp. Move is not offered; keep it where made.
class TemporaryDirectory {
 public:
  // Makes the directory; throws std::filesystem::filesystem_error when it cannot.
  TemporaryDirectory();
  TemporaryDirectory(const TemporaryDirectory&) = delete;
  TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;
  ~TemporaryDirectory();

  const std::filesystem::path& path() const noexcept { return path_; }

  // `name` inside the directory.
  std::filesystem::path operator/(std::string_view name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

}  // namespace brackenmoor_dat::testing
