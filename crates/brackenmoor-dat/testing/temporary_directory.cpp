/*
 * Makes a uniquely named directory under the system's temporary path on construction and deletes
 * it with its contents on destruction.
 */
#include <brackenmoor_dat/testing/temporary_directory.hpp>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <system_error>

namespace brackenmoor_dat::testing {

TemporaryDirectory::TemporaryDirectory() {
  std::string pattern =
      (std::filesystem::temp_directory_path() / "brackenmoor-dat-XXXXXX").string();
  // mkdtemp overwrites the six X characters in place, so pattern then holds the real path.
  if (::mkdtemp(pattern.data()) == nullptr) {
    throw std::filesystem::filesystem_error("cannot make a temporary directory", pattern,
                                            std::error_code(errno, std::generic_category()));
  }
  path_ = pattern;
}

TemporaryDirectory::~TemporaryDirectory() {
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

}  // namespace brackenmoor_dat::testing
