// FileDescriptor: the one owner of an open file descriptor, closing it when
// destroyed; shared by the archive reader and the programs that write files.
#pragma once

#include <expected>
#include <utility>

#include <brackenmoor_dat/io_error.hpp>

namespace brackenmoor_dat {

// Owns one descriptor, or none (-1). Move-only; moving hands the descriptor
// over and leaves the source owning none.
class FileDescriptor {
 public:
  FileDescriptor() noexcept = default;
  // Takes ownership of `descriptor` (-1: none).
  explicit FileDescriptor(int descriptor) noexcept : descriptor_(descriptor) {}

  FileDescriptor(FileDescriptor&& other) noexcept;
  FileDescriptor& operator=(FileDescriptor&& other) noexcept;
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() { close_quietly(); }

  // The descriptor, still owned; -1 when none.
  int get() const noexcept { return descriptor_; }
  bool is_open() const noexcept { return descriptor_ >= 0; }

  // Hands the descriptor over to the caller, who closes it; afterwards this
  // owns none.
  int release() noexcept { return std::exchange(descriptor_, -1); }

  // Closes the descriptor now and reports whether the close succeeded (a
  // delayed write error shows here); afterwards this owns none.
  std::expected<void, IoError> close();

 private:
  void close_quietly() noexcept;

  int descriptor_ = -1;
};

}  // namespace brackenmoor_dat
