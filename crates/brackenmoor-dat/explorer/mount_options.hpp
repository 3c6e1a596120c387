// The options of `mount -o`: one table that the parser, the checks of the
// command line and the help text all read. Some options are the mount's own
// (the cache's size, the number of threads), the standard FUSE options that
// make sense for a read-only file system are passed on to libfuse as given,
// and those that would make the mount writable, honour device or set-user-id
// files or open a device named by the user are refused.
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "command.hpp"

namespace brackenmoor_dat::explorer {

// What becomes of an option.
enum class MountOptionUse {
  // The mount's own: read into MountSettings.
  Own,
  // A standard FUSE option, passed on to libfuse as given.
  PassedOn,
  // Refused, for the reason its help gives.
  Refused,
};

// The name of an option as given ("fsname=portal"): what comes before any "=".
constexpr std::string_view mount_option_name(std::string_view option) noexcept {
  return option.substr(0, option.find('='));
}

// One row of the table.
struct MountOption {
  // How it is written: its name, and for an option with a value "=" and what
  // the value is called ("cache_size=SIZE").
  std::string_view written;
  MountOptionUse use;
  // What it does, or why it is refused.
  std::string_view help;

  // Its name, before any "=".
  constexpr std::string_view name() const noexcept { return mount_option_name(written); }
  constexpr bool takes_value() const noexcept {
    return written.find('=') != std::string_view::npos;
  }
};

// Every option `-o` knows, in the order help lists them.
inline constexpr MountOption MOUNT_OPTIONS[] = {
    {"cache_size=SIZE", MountOptionUse::Own,
     "the most bytes of decoded compressed files and of block lists kept in memory for later "
     "reads, least recently used ones making room for new ones: a number of bytes, or with K, "
     "M or G (256M by default; the max_threads files read most recently are kept even beyond "
     "it, so 0 keeps only those)"},
    {"max_threads=N", MountOptionUse::Own,
     "the most threads serving requests at once (10 by default)"},
    {"allow_other", MountOptionUse::PassedOn,
     "let every user see the files (for a user other than root, only where /etc/fuse.conf "
     "allows it)"},
    {"allow_root", MountOptionUse::PassedOn, "let the user who mounts and root see the files"},
    {"auto_unmount", MountOptionUse::PassedOn,
     "unmount when the mount's process ends, however it ends"},
    {"default_permissions", MountOptionUse::PassedOn,
     "let the kernel check the files' modes (always on)"},
    {"fsname=NAME", MountOptionUse::PassedOn,
     "the name the mount table shows as the mount's source (by default the archive's path)"},
    {"subtype=NAME", MountOptionUse::PassedOn,
     "the type the mount table shows after fuse. (by default brackenmoor-dat)"},
    {"max_read=N", MountOptionUse::PassedOn, "the most bytes one read request asks for"},
    {"ro", MountOptionUse::PassedOn, "read-only (always on)"},
    {"nosuid", MountOptionUse::PassedOn, "ignore set-user-id bits (always on)"},
    {"nodev", MountOptionUse::PassedOn, "ignore device files (always on)"},
    {"noexec", MountOptionUse::PassedOn, "let nothing be run from the mount"},
    {"exec", MountOptionUse::PassedOn, "the default of the kernel; no file is executable"},
    {"noatime", MountOptionUse::PassedOn, "a standard mount option; no time changes here"},
    {"context=CONTEXT", MountOptionUse::PassedOn, "the SELinux context of every file"},
    {"fscontext=CONTEXT", MountOptionUse::PassedOn, "the SELinux context of the file system"},
    {"defcontext=CONTEXT", MountOptionUse::PassedOn, "the SELinux context of files without one"},
    {"rootcontext=CONTEXT", MountOptionUse::PassedOn, "the SELinux context of the root folder"},
    {"debug", MountOptionUse::PassedOn,
     "print every request libfuse receives on standard error (with -f)"},
    {"rw", MountOptionUse::Refused, "refused: the mount is read-only"},
    {"suid", MountOptionUse::Refused, "refused: set-user-id bits are always ignored"},
    {"dev", MountOptionUse::Refused, "refused: device files are always ignored"},
    {"blkdev", MountOptionUse::Refused,
     "refused: it would make the mount open the block device named by fsname, a path outside "
     "the mount"},
};

// The bytes of decoded compressed files the mount keeps by default: 256 MiB.
inline constexpr std::uint64_t DEFAULT_CACHE_BYTES = std::uint64_t{256} << 20;
// The threads that serve requests by default, at most.
inline constexpr unsigned DEFAULT_MOST_THREADS = 10;

// What the options given ask for.
struct MountSettings {
  std::uint64_t cache_bytes = DEFAULT_CACHE_BYTES;
  unsigned most_threads = DEFAULT_MOST_THREADS;
  // The standard options for libfuse, each as given ("allow_other",
  // "fsname=portal"), without the escapes of the list they came in.
  std::vector<std::string> passed_on;
};

// Reads the values of every `-o` given, in order, each a comma-separated list
// (a comma inside a value is written "\,", a backslash "\\"): the settings,
// or the message of the usage error for an unknown, refused or malformed option.
std::expected<MountSettings, std::string> parse_mount_options(
    std::span<const std::string_view> lists);

// parse_mount_options of one list, as the parser of -o's value.
std::expected<std::uint32_t, std::string> check_mount_options(std::string_view list);

// A size in bytes as `cache_size` takes it: decimal digits, optionally
// followed by K, M or G (kibibytes, mebibytes, gibibytes); nothing for any
// other text or a size beyond 2^63 bytes.
std::expected<std::uint64_t, std::string> parse_byte_size(std::string_view text);

}  // namespace brackenmoor_dat::explorer
