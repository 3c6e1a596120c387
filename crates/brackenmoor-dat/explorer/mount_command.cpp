// `mount`: the archive as a read-only file system, through FUSE, with the
// names and layout of `extract`.
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "archive_access.hpp"
#include "arguments.hpp"
#include "common_options.hpp"
#include "file_layout.hpp"
#include "fuse_mount.hpp"
#include "mount_log.hpp"
#include "mount_options.hpp"
#include "mount_tree.hpp"
#include "mounted_archive.hpp"
#include "mountpoint.hpp"

namespace brackenmoor_dat::explorer {

// A const at namespace scope has internal linkage unless declared extern first, so without this
// line the definition at the end could not be named from other source files.
extern const Command MOUNT_COMMAND;

namespace {

// The order matters: run reads the archive as operand 0 and the mountpoint as operand 1.
constexpr OperandDefinition OPERANDS[] = {
    ARCHIVE_OPERAND, {.name = "MOUNTPOINT", .value_kind = ValueKind::Directory}};

constexpr OptionDefinition FOREGROUND_OPTION{
    .long_name = "foreground",
    .short_names = "f",
    .help =
        "stay in the foreground, with messages on standard error, until unmounted (by "
        "default the mount goes to the background once it is ready, and tells the system "
        "log)"};

// Values accumulate over repeated uses, and check_mount_options is the parse step for each;
// mount_settings later reads all of them together.
constexpr OptionDefinition OPTIONS_OPTION{
    .long_name = "options",
    .short_names = "o",
    .value_name = "OPTIONS",
    .help =
        "mount options, separated by commas (a comma in a value written \\,): cache_size=SIZE "
        "and max_threads=N, or standard FUSE options such as allow_other; may be given more "
        "than once",
    .repetition = Repetition::Accumulate,
    .parse = check_mount_options};

constexpr const OptionDefinition* OPTIONS[] = {&LAYOUT_OPTION, &FOREGROUND_OPTION, &OPTIONS_OPTION};

// The options of -o as the description lists them, from their table.
constexpr auto MOUNT_OPTION_TERMS = [] {
  // Sized and filled from MOUNT_OPTIONS at compile time, so an option added to that table appears
  // in the help without a change here.
  std::array<Term, std::size(MOUNT_OPTIONS)> terms{};
  for (std::size_t index = 0; index < terms.size(); ++index) {
    terms[index] = Term{MOUNT_OPTIONS[index].written, MOUNT_OPTIONS[index].help};
  }
  return terms;
}();

constexpr Paragraph DESCRIPTION[] = {
    {"Mounts the archive on MOUNTPOINT, an empty folder, as a read-only file system, so that "
     "any program can read its files: each is named by its id as extract names it "
     "(0x30000000.bin), all in MOUNTPOINT or, with --layout type, in a folder per type byte. "
     "cp -r MOUNTPOINT/. DIR gives what extract --all -o DIR gives. Sizes are the files' "
     "plain sizes (for a compressed file the size its stream declares); files are mode 0444, "
     "folders 0555, owned by the user who mounts, with the archive's modification time."},
    {"A read of a file stored plain reads only the blocks it needs, found once on the file's "
     "first read. A compressed file is decoded whole, and checked, on its first read. Both are "
     "kept for later reads up to cache_size bytes, the least recently used making room, and "
     "the kernel keeps what was read for as long as the mount lasts, so that reading a file "
     "again costs the mount nothing. A damaged file gives its reader the error EIO, never "
     "bytes that are not the file, and the mount reports it once, by its name and what is "
     "wrong with it (for a compressed file, the size its stream declares and the size it "
     "produced). Requests are served on several threads, so one slow file does not hold up "
     "the others."},
    {"Once mounted, the mount goes to the background and the command ends (with -f it stays "
     "until unmounted). fusermount3 -u MOUNTPOINT (umount as root), SIGINT or SIGTERM unmounts "
     "it, leaving MOUNTPOINT empty as it was, and the mount ends with the exit status 0. A "
     "MOUNTPOINT that is missing, not a folder or not empty is refused with one line and the "
     "exit status 1, as is an archive that is not a regular file. Nothing the options say "
     "makes the mount touch a path outside it: these are the options -o takes, all others "
     "being refused:",
     MOUNT_OPTION_TERMS},
};

// What every -o given asks for, together. Each was checked as it was read,
// and the lists' items do not depend on each other, so together they are valid.
std::expected<MountSettings, std::string> mount_settings(const Arguments& arguments) {
  // Holds views of the option texts, one per -o given. With no -o the list is empty and is still
  // parsed, so the settings come from the same place in either case.
  std::vector<std::string_view> lists;
  for (const OptionValue& value : arguments.values(OPTIONS_OPTION)) lists.push_back(value.text);
  return parse_mount_options(lists);
}

int run(const Arguments& arguments, const Console& console) {
  // Dereferenced further down without a test, which relies on the check each -o value went through
  // when the arguments were read.
  const auto settings = mount_settings(arguments);
  const std::string_view archive_path = arguments.operands()[0];
  auto database = open_archive(archive_path, console);
  if (!database) return EXIT_FAILED;
  // The archive's modification time is every node's, and its owner is whoever mounts.
  struct stat base{};
  // A failed stat does not stop the mount: the record is zeroed and the times of all nodes become
  // the epoch. The path is copied into a string because stat needs a terminated one, which a
  // string_view does not promise.
  if (::stat(std::string(archive_path).c_str(), &base) != 0) base = {};
  // Set after stat, so the user and group running the mount replace the archive file's own.
  base.st_uid = ::getuid();
  base.st_gid = ::getgid();
  // Access and change times are made equal to the modification time, so the nodes carry one time
  // throughout.
  base.st_atim = base.st_mtim;
  base.st_ctim = base.st_mtim;
  // When --layout is not given, the number of a default OptionValue picks the layout.
  const FileLayout layout =
      file_layout(arguments.value(LAYOUT_OPTION).value_or(OptionValue{}).number);
  // Built while the database is still held here; it is moved into the MountedArchive below, and
  // the tree could not be read from it after that.
  MountTree tree = MountTree::of_archive(*database, layout, base);

  const std::string_view mountpoint_path = arguments.operands()[1];
  // Checked after the archive has been opened, so when both are wrong it is the archive that ends
  // the command. Nothing has been mounted yet, and returning leaves nothing to undo.
  auto mountpoint = checked_mountpoint(mountpoint_path);
  if (!mountpoint) {
    report_failure(console, fmt::format("mounting on {}", mountpoint_path), mountpoint.error());
    return EXIT_FAILED;
  }
  // Declared before the archive, whose callback holds a reference to it. Locals are destroyed in
  // reverse order, so the log outlives every line the archive may write.
  MountLog log(console.err);
  MountedArchive archive(std::move(*database), std::move(tree), settings->cache_bytes,
                         settings->most_threads,
                         [&log](std::string_view line) { log.write(line); });
  std::error_code error;
  // The overload with an error code does not throw for a failed lookup; in that case the source is
  // named by the path as it was typed.
  const std::filesystem::path source = std::filesystem::absolute(archive_path, error);
  const MountRequest request{.mountpoint = *mountpoint,
                             .source = error ? std::string(archive_path) : source.string(),
                             .settings = *settings,
                             .foreground = arguments.has(FOREGROUND_OPTION)};
  // The result of serving is the exit status of the command, and the archive and log stay alive in
  // this frame until it returns.
  return serve_mount(archive, request, log, console);
}

}  // namespace

// Ties the tables above to run; the command reads its arguments through the same OPERANDS and
// OPTIONS that are listed here.
const Command MOUNT_COMMAND{.name = "mount",
                            .summary = "show the archive's files as a read-only file system",
                            .operands = OPERANDS,
                            .options = OPTIONS,
                            .description = DESCRIPTION,
                            .run = run};

}  // namespace brackenmoor_dat::explorer
