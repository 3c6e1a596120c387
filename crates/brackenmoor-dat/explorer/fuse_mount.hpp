// The mount's side of the kernel's FUSE protocol, through libfuse's
// low-level interface: every request of the kernel answered from a
// MountedArchive, on libfuse's multithreaded loop, from mounting to
// unmounting. The only part of the program that knows libfuse.
#pragma once

#include <filesystem>
#include <string>

#include "console.hpp"
#include "mount_log.hpp"
#include "mount_options.hpp"
#include "mounted_archive.hpp"

namespace brackenmoor_dat::explorer {

// What to mount where, and how.
struct MountRequest {
  // The folder to mount on: absolute, checked (mountpoint.hpp).
  std::filesystem::path mountpoint;
  // The archive's path, the mount's source in the mount table unless the
  // options name one.
  std::string source;
  MountSettings settings;
  // Stay in the foreground instead of going to the background once mounted.
  bool foreground = false;
};

// Mounts `archive` read-only as `request` says (nosuid, nodev, the kernel
// checking the modes, the options passed on), goes to the background unless
// asked to stay, and serves requests on up to settings.most_threads threads
// until the mount is unmounted (fusermount3 -u, umount) or the process gets
// SIGINT, SIGTERM or SIGHUP; then unmounts, leaving the mountpoint as it was.
// Damage and libfuse's messages go to `log`, which is switched to the system
// log in the background. A failure to mount is reported on `console` in one
// line. Returns the exit status: EXIT_OK after a clean end, EXIT_FAILED when
// the mount could not be made or its loop failed.
int serve_mount(MountedArchive& archive, const MountRequest& request, MountLog& log,
                const Console& console);

}  // namespace brackenmoor_dat::explorer
