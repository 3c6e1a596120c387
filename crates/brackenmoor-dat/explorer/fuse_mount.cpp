#define FUSE_USE_VERSION FUSE_MAKE_VERSION(3, 14)
#include "fuse_mount.hpp"

#include <fcntl.h>
#include <fuse_lowlevel.h>
#include <sys/statvfs.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "help_text.hpp"

namespace brackenmoor_dat::explorer {
namespace {

// The archive does not change while it is mounted: the kernel may keep
// names, attributes and contents for as long as it likes.
constexpr double CACHE_SECONDS = 24 * 60 * 60;

// The mount table's type is fuse.brackenmoor-dat unless the options say otherwise.
constexpr std::string_view DEFAULT_SUBTYPE = "brackenmoor-dat";

// What statfs calls a block.
constexpr std::uint64_t STATFS_BLOCK_SIZE = 4096;
constexpr unsigned long LONGEST_NAME = 255;

// What the requests are served from.
struct Served {
  MountedArchive& archive;
  // Whether the kernel can open and close files, and folders, itself: once
  // told so by the answer to an opening, it sends no openings and no
  // releases, so that opening costs no round trip. It then keeps what was
  // read and listed as it would for an opening answered with keep_cache and
  // cache_readdir.
  std::atomic<bool> kernel_opens_files = false;
  std::atomic<bool> kernel_opens_folders = false;
};

Served& served_of(fuse_req_t request) { return *static_cast<Served*>(fuse_req_userdata(request)); }

const MountTree& tree_of(fuse_req_t request) { return served_of(request).archive.tree(); }

fuse_entry_param entry_of(const MountTree& tree, InodeNumber inode) {
  fuse_entry_param entry{};
  entry.ino = inode;
  entry.attr = tree.attributes(inode);
  entry.attr_timeout = CACHE_SECONDS;
  entry.entry_timeout = CACHE_SECONDS;
  return entry;
}

void init(void* userdata, fuse_conn_info* connection) {
  Served& served = *static_cast<Served*>(userdata);
  served.kernel_opens_files = (connection->capable & FUSE_CAP_NO_OPEN_SUPPORT) != 0;
  served.kernel_opens_folders = (connection->capable & FUSE_CAP_NO_OPENDIR_SUPPORT) != 0;
  // Listings carry every entry's attributes, so that `ls -l` asks for nothing more.
  if ((connection->capable & FUSE_CAP_READDIRPLUS) != 0) {
    connection->want |= FUSE_CAP_READDIRPLUS;
    connection->want &= ~FUSE_CAP_READDIRPLUS_AUTO;
  }
  // Contents change only when the kernel is told, which it never is.
  connection->want &= ~FUSE_CAP_AUTO_INVAL_DATA;
  if ((connection->capable & FUSE_CAP_EXPLICIT_INVAL_DATA) != 0) {
    connection->want |= FUSE_CAP_EXPLICIT_INVAL_DATA;
  }
}

void look_up(fuse_req_t request, fuse_ino_t parent, const char* name) {
  const MountTree& tree = tree_of(request);
  if (!tree.is_folder(parent)) {
    fuse_reply_err(request, tree.contains(parent) ? ENOTDIR : ENOENT);
    return;
  }
  const auto found = tree.lookup(parent, name);
  if (!found) {
    // No such name, and there never will be: the kernel may remember that too.
    fuse_entry_param missing{};
    missing.entry_timeout = CACHE_SECONDS;
    fuse_reply_entry(request, &missing);
    return;
  }
  const fuse_entry_param entry = entry_of(tree, *found);
  fuse_reply_entry(request, &entry);
}

void get_attributes(fuse_req_t request, fuse_ino_t inode, fuse_file_info*) {
  const MountTree& tree = tree_of(request);
  if (!tree.contains(inode)) {
    fuse_reply_err(request, ENOENT);
    return;
  }
  const struct stat attributes = tree.attributes(inode);
  fuse_reply_attr(request, &attributes, CACHE_SECONDS);
}

void open_file(fuse_req_t request, fuse_ino_t inode, fuse_file_info* info) {
  if ((info->flags & O_ACCMODE) != O_RDONLY) {
    fuse_reply_err(request, EROFS);
    return;
  }
  const MountTree& tree = tree_of(request);
  if (!tree.is_file(inode)) {
    fuse_reply_err(request, tree.is_folder(inode) ? EISDIR : ENOENT);
    return;
  }
  // Where the kernel can open files itself, this answer tells it to: reads
  // find what they need by inode, so nothing is kept for an opening.
  if (served_of(request).kernel_opens_files) {
    fuse_reply_err(request, ENOSYS);
    return;
  }
  info->keep_cache = 1;
  info->noflush = 1;
  fuse_reply_open(request, info);
}

void read_file(fuse_req_t request, fuse_ino_t inode, std::size_t size, off_t offset,
               fuse_file_info*) {
  // Each thread's buffer, grown to its largest read and kept.
  thread_local std::vector<std::uint8_t> buffer;
  const auto read =
      served_of(request).archive.read(inode, static_cast<std::uint64_t>(offset), size, buffer);
  if (!read) {
    fuse_reply_err(request, read.error());
    return;
  }
  fuse_reply_buf(request, reinterpret_cast<const char*>(read->bytes.data()), read->bytes.size());
}

void open_folder(fuse_req_t request, fuse_ino_t inode, fuse_file_info* info) {
  const MountTree& tree = tree_of(request);
  if (!tree.is_folder(inode)) {
    fuse_reply_err(request, tree.contains(inode) ? ENOTDIR : ENOENT);
    return;
  }
  if (served_of(request).kernel_opens_folders) {
    fuse_reply_err(request, ENOSYS);
    return;
  }
  // A listing never changes: the kernel may keep it.
  info->cache_readdir = 1;
  info->keep_cache = 1;
  fuse_reply_open(request, info);
}

// Lists folder `inode` from entry `offset`, as much as fits in `size` bytes:
// ".", "..", then its children in name order; with `plus`, each with its
// attributes.
void list_folder(fuse_req_t request, fuse_ino_t inode, std::size_t size, off_t offset, bool plus) {
  const MountTree& tree = tree_of(request);
  std::vector<char> listing(size);
  std::size_t used = 0;
  const std::size_t count = tree.child_count(inode) + 2;
  for (auto position = static_cast<std::size_t>(offset); position < count; ++position) {
    TreeChild child{position == 0 ? "." : "..", position == 0 ? inode : ROOT_INODE};
    if (position >= 2) child = tree.child(inode, position - 2);
    const auto next = static_cast<off_t>(position + 1);
    char* place = listing.data() + used;
    const std::size_t room = size - used;
    std::size_t needed = 0;
    if (plus) {
      const fuse_entry_param entry = entry_of(tree, child.inode);
      needed = fuse_add_direntry_plus(request, place, room, child.name.c_str(), &entry, next);
    } else {
      const struct stat attributes = tree.attributes(child.inode);
      needed = fuse_add_direntry(request, place, room, child.name.c_str(), &attributes, next);
    }
    if (needed > room) break;
    used += needed;
  }
  fuse_reply_buf(request, listing.data(), used);
}

void read_folder(fuse_req_t request, fuse_ino_t inode, std::size_t size, off_t offset,
                 fuse_file_info*) {
  list_folder(request, inode, size, offset, false);
}

void read_folder_plus(fuse_req_t request, fuse_ino_t inode, std::size_t size, off_t offset,
                      fuse_file_info*) {
  list_folder(request, inode, size, offset, true);
}

void file_system_status(fuse_req_t request, fuse_ino_t) {
  const MountTree& tree = tree_of(request);
  struct statvfs status{};
  status.f_bsize = STATFS_BLOCK_SIZE;
  status.f_frsize = STATFS_BLOCK_SIZE;
  status.f_blocks = (tree.total_size() + STATFS_BLOCK_SIZE - 1) / STATFS_BLOCK_SIZE;
  status.f_files = tree.files().size();
  status.f_namemax = LONGEST_NAME;
  fuse_reply_statfs(request, &status);
}

constexpr fuse_lowlevel_ops OPERATIONS = [] {
  fuse_lowlevel_ops operations{};
  operations.init = init;
  operations.lookup = look_up;
  operations.getattr = get_attributes;
  operations.open = open_file;
  operations.read = read_file;
  operations.opendir = open_folder;
  operations.readdir = read_folder;
  operations.readdirplus = read_folder_plus;
  operations.statfs = file_system_status;
  return operations;
}();

// libfuse's messages: the last one kept for the report of a failure to
// mount, and while serving, written to the mount's log; debugging output
// (-o debug) goes to standard error as it comes.
struct LibfuseMessages {
  std::mutex mutex;
  std::string last;
  MountLog* log = nullptr;
};
LibfuseMessages libfuse_messages;

extern "C" void take_libfuse_message(fuse_log_level level, const char* format, va_list arguments) {
  if (level == FUSE_LOG_DEBUG) {
    std::vfprintf(stderr, format, arguments);
    return;
  }
  std::array<char, 1024> text{};
  std::vsnprintf(text.data(), text.size(), format, arguments);
  std::string_view message(text.data());
  while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) {
    message.remove_suffix(1);
  }
  if (message.starts_with("fuse: ")) message.remove_prefix(6);
  const std::lock_guard lock(libfuse_messages.mutex);
  libfuse_messages.last = message;
  if (libfuse_messages.log != nullptr) {
    libfuse_messages.log->write(fmt::format("{}: {}", PROGRAM_NAME, message));
  }
}

std::string last_libfuse_message(std::string_view otherwise) {
  const std::lock_guard lock(libfuse_messages.mutex);
  return libfuse_messages.last.empty() ? std::string(otherwise) : libfuse_messages.last;
}

// The options for libfuse: the mount's own, then those given; one of the
// mount's own that the given ones name again is left to them.
std::vector<std::string> libfuse_options(const MountRequest& request) {
  const std::string fixed[] = {"ro",
                               "nosuid",
                               "nodev",
                               "default_permissions",
                               fmt::format("subtype={}", DEFAULT_SUBTYPE),
                               fmt::format("fsname={}", request.source)};
  std::vector<std::string> options;
  for (const std::string& option : fixed) {
    const bool given_again =
        std::ranges::any_of(request.settings.passed_on, [&](const std::string& given) {
          return mount_option_name(given) == mount_option_name(option);
        });
    if (!given_again) options.push_back(option);
  }
  options.insert(options.end(), request.settings.passed_on.begin(),
                 request.settings.passed_on.end());
  return options;
}

// A libfuse session and what it holds, released in order.
class Session {
 public:
  Session() = default;
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;
  ~Session() {
    if (session_ == nullptr) return;
    if (handling_signals_) fuse_remove_signal_handlers(session_);
    if (mounted_) fuse_session_unmount(session_);
    fuse_session_destroy(session_);
  }

  // Creates the session with `options`; false when libfuse refuses them.
  bool create(const std::vector<std::string>& options, Served& served) {
    char* joined = nullptr;
    for (const std::string& option : options) {
      if (fuse_opt_add_opt_escaped(&joined, option.c_str()) != 0) return false;
    }
    const std::unique_ptr<char, decltype(&std::free)> list(joined, &std::free);
    const std::string program(PROGRAM_NAME);
    const std::string option_flag = "-o";
    char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>(option_flag.c_str()),
                    list.get()};
    fuse_args arguments = FUSE_ARGS_INIT(3, argv);
    session_ = fuse_session_new(&arguments, &OPERATIONS, sizeof OPERATIONS, &served);
    fuse_opt_free_args(&arguments);
    return session_ != nullptr;
  }

  bool mount(const std::filesystem::path& mountpoint) {
    if (fuse_set_signal_handlers(session_) != 0) return false;
    handling_signals_ = true;
    mounted_ = fuse_session_mount(session_, mountpoint.c_str()) == 0;
    return mounted_;
  }

  fuse_session* get() const noexcept { return session_; }

 private:
  fuse_session* session_ = nullptr;
  bool handling_signals_ = false;
  bool mounted_ = false;
};

// Runs libfuse's multithreaded loop until the mount ends: 0, or a negative
// error number. A signal that ends it is a clean end.
int run_loop(fuse_session* session, unsigned most_threads) {
  const std::unique_ptr<fuse_loop_config, decltype(&fuse_loop_cfg_destroy)> config(
      fuse_loop_cfg_create(), &fuse_loop_cfg_destroy);
  if (config == nullptr) return -ENOMEM;
  fuse_loop_cfg_set_max_threads(config.get(), most_threads);
  const int ended = fuse_session_loop_mt(session, config.get());
  return ended < 0 ? ended : 0;
}

// While one lives, libfuse's messages go to a mount's log as well.
class LogRoute {
 public:
  explicit LogRoute(MountLog& log) {
    const std::lock_guard lock(libfuse_messages.mutex);
    libfuse_messages.log = &log;
  }
  LogRoute(const LogRoute&) = delete;
  LogRoute& operator=(const LogRoute&) = delete;
  ~LogRoute() {
    const std::lock_guard lock(libfuse_messages.mutex);
    libfuse_messages.log = nullptr;
  }
};

}  // namespace

int serve_mount(MountedArchive& archive, const MountRequest& request, MountLog& log,
                const Console& console) {
  fuse_set_log_func(take_libfuse_message);
  // Declared before the session, so that it outlives the unmounting.
  std::optional<LogRoute> route;
  Served served{archive};
  Session session;
  if (!session.create(libfuse_options(request), served)) {
    report_failure(console, fmt::format("mounting {}", request.source),
                   last_libfuse_message("libfuse refused the mount options"));
    return EXIT_FAILED;
  }
  if (!session.mount(request.mountpoint)) {
    report_failure(console, fmt::format("mounting on {}", request.mountpoint.string()),
                   last_libfuse_message("the mount failed"));
    return EXIT_FAILED;
  }
  std::fflush(console.out);
  std::fflush(console.err);
  if (fuse_daemonize(request.foreground ? 1 : 0) != 0) {
    report_failure(console, "going to the background", last_libfuse_message("fork failed"));
    return EXIT_FAILED;
  }
  if (!request.foreground) log.use_system_log();
  route.emplace(log);
  const int ended = run_loop(session.get(), request.settings.most_threads);
  if (ended < 0) {
    log.write(fmt::format("{}: serving {}: {}", PROGRAM_NAME, request.mountpoint.string(),
                          std::strerror(-ended)));
    return EXIT_FAILED;
  }
  return EXIT_OK;
}

}  // namespace brackenmoor_dat::explorer
