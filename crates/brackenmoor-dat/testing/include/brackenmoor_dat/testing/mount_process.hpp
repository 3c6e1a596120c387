// MountProcess: the explorer's `mount` run in the foreground as a child
// process, on a fresh folder, for the tests and benchmarks that read an
// archive through the kernel. It is unmounted and waited for when destroyed,
// whatever happened, and the child gets SIGTERM (and unmounts) when the
// process that started it dies.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <brackenmoor_dat/testing/temporary_directory.hpp>

namespace brackenmoor_dat::testing {

// Whether a file system is mounted on `path`: it lies on another device than
// its parent, or it is a FUSE mount whose server has gone (ENOTCONN).
bool is_mounted_on(const std::filesystem::path& path);

// Unmounts whatever is mounted on `path` at once, even while it is busy
// (lazily, as root; with fusermount3 -u -z otherwise).
void unmount_now(const std::filesystem::path& path);

class MountProcess {
 public:
  // How long a mount may take to come up, or the program to end.
  static constexpr std::chrono::seconds PATIENCE{20};

  // Runs `program` mount `archive` MOUNTPOINT -f `options`, standard output
  // and standard error going to a log, and waits until the mount is up or
  // the program has ended (serving() tells which).
  MountProcess(const std::filesystem::path& program, const std::filesystem::path& archive,
               const std::vector<std::string>& options = {});
  MountProcess(const MountProcess&) = delete;
  MountProcess& operator=(const MountProcess&) = delete;
  ~MountProcess();

  // Whether the mount is up and its server answers.
  bool serving() const;
  const std::filesystem::path& path() const noexcept { return mountpoint_; }
  std::filesystem::path operator/(std::string_view name) const { return mountpoint_ / name; }

  // What the program has written so far.
  std::string log() const;

  // The program's peak resident memory so far, in KiB (VmHWM), or nothing
  // when it has ended.
  std::optional<std::uint64_t> peak_resident_kib() const;

  // The processor time the program has taken so far (user and system), in
  // seconds, or nothing when it has ended.
  std::optional<double> processor_seconds() const;

  // Sends `signal` to the program and waits for it to end (up to PATIENCE):
  // its exit status (128 + the signal when one ended it), or nothing when it
  // does not end.
  std::optional<int> stop(int signal);

  // Waits for the program to end by itself (up to PATIENCE), as stop does.
  std::optional<int> wait();

 private:
  bool running();

  TemporaryDirectory directory_;
  std::filesystem::path mountpoint_;
  std::filesystem::path log_path_;
  pid_t child_ = -1;
  std::optional<int> status_;
};

}  // namespace brackenmoor_dat::testing
