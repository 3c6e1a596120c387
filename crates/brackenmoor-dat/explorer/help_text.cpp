#include "help_text.hpp"

#include <fmt/format.h>

namespace brackenmoor_dat::explorer {

namespace {

constexpr std::string_view PROGRAM_HELP =
    R"(usage: brackenmoor-dat [--help | --version] SUBCOMMAND [ARGS]

Looks inside the game's data archives (portal.dat and its kind).

Subcommands:
  info ARCHIVE [--exact]                  the header, entry count and total sizes
  ls ARCHIVE [--type 0xNN] [--json]       list the files, sorted by id
  cat ARCHIVE ID [--force]                write one file's bytes to standard output
  extract ARCHIVE (ID... | --all) -o DIR  write files into a directory
  verify ARCHIVE [--json]                 read every file and report the damaged ones
  cmt ARCHIVE [--json] [--stance NAME|ID] show the combat maneuver table

File ids are written in hex with 0x (0x30000000) or in decimal (805306368).
Every subcommand opens the archive once, read-only, and refuses anything but
a regular file (a named pipe, a device, a directory). A compressed file whose
stream ends before the size it declares is damaged: cat, extract, info --exact
and verify report it by id and never pass its partial bytes off as the file.

Options:
  -h, --help     show this help; 'brackenmoor-dat SUBCOMMAND --help' or
                 'brackenmoor-dat help SUBCOMMAND' shows a subcommand's
  --version      show the program's version

Exit status: 0 on success, 1 when something failed, 2 for a usage error.
)";

constexpr std::string_view INFO_HELP =
    R"(usage: brackenmoor-dat info ARCHIVE [--exact]

Shows the archive header's seventeen fields (numbers in decimal and hex, the
version string as printable text and as hex bytes), the number of files, the
block size, and two totals over all files:
  stored size  the bytes the files take in their block chains (for compressed
               files, the compressed length)
  plain size   the bytes the files hold once decompressed. By default a
               compressed file counts with the plain size its LRS stream
               declares in its first 4 stored bytes, which costs one small
               read per compressed file. With --exact, every compressed file
               is decompressed and checked instead; this reads the whole
               archive, and a damaged file (its stream ends before its
               declared size) is reported and left out of the total.

Options:
  --exact     decompress every compressed file to total the true plain size
  -h, --help  show this help

A file whose size cannot be read is reported on standard error and left out of
the plain total; the exit status is then 1.
)";

constexpr std::string_view LIST_HELP =
    R"(usage: brackenmoor-dat ls ARCHIVE [--type 0xNN] [--json]

Lists the archive's files, one line per file, sorted by id, in aligned columns
under a header line:
  ID          the file id, 0x and eight hex digits
  FLAGS       the entry's flag bits in hex; bit 0 marks a compressed file
  OFFSET      the archive offset of the file's first block
  SIZE        the stored size in bytes (compressed length for compressed files)
  TIMESTAMP   the entry's timestamp, as stored
  VERSION     the entry's version, as stored
  COMPRESSED  yes or no

Options:
  -t, --type 0xNN  keep only ids whose top byte (bits 24-31) is NN, given in
                   hex with 0x or in decimal (--type 0x30 lists 0x30xxxxxx)
  --json           print a JSON array of objects with the keys id, flags,
                   offset, size, timestamp, version (numbers) and compressed
                   (true or false)
  -h, --help       show this help
)";

constexpr std::string_view CAT_HELP =
    R"(usage: brackenmoor-dat cat ARCHIVE ID [--force]

Writes the bytes of file ID, decompressed when it is stored compressed, to
standard output. ID is given in hex with 0x (0x30000000) or in decimal.

A damaged file is reported by id on standard error with the exit status 1, and
nothing is written. There is deliberately no option to write its partial bytes:
what a broken stream yields is not the file, and passing it on as output would
hide the damage.

Options:
  -f, --force  write even when standard output is a terminal (by default cat
               refuses, since files are binary)
  -h, --help   show this help
)";

constexpr std::string_view EXTRACT_HELP =
    R"(usage: brackenmoor-dat extract ARCHIVE (ID... | --all) -o DIR

Writes files, decompressed, into DIR, which is created when missing. Each file
is named by its id alone, as 0x and eight upper-case hex digits with the
extension .bin (0x30000000.bin), so nothing is ever written outside DIR. An
existing file of that name is replaced; a symbolic link, a hard-linked file or
anything but a regular file in its place is refused and left alone.

Nothing is written when the files would not fit: before it starts, extract adds
up their sizes (the declared plain size of each compressed file) and refuses
with one line giving both figures when the total exceeds the free space of
DIR's file system.

Each file is written whole before it takes its name: as an unnamed file of DIR
where its file system allows one (then nothing is left behind even when extract
is killed), else under a temporary name in DIR (.0x30000000.bin.*.partial); a
file already under the name is replaced by a rename. So a file under its final
name is always whole, and an earlier copy is never cut short. SIGINT (Ctrl-C) or
SIGTERM removes the file being written and ends extract with one line saying
what was finished, and the exit status 130 or 143.

A file that cannot be read or written is reported on standard error and the
extraction carries on with the next; the exit status is then 1. A damaged
compressed file (its stream ends before its declared size) is reported by id
and not written: there is deliberately no option to keep its partial bytes. At
the end a summary line on standard output says how many files were extracted
(and their bytes) and how many failed. With --all and standard error on a
terminal, a progress bar is shown there.

Options:
  -o, --output DIR  the directory to write into (required)
  -a, --all         extract every file of the archive
  -h, --help        show this help
)";

constexpr std::string_view VERIFY_HELP =
    R"(usage: brackenmoor-dat verify ARCHIVE [--json]

Reads every file of the archive whole, as extract would, decompressing and
checking the compressed ones, and writes nothing. Each damaged file is listed
on standard output, in id order, with its reason and the error:
  chain past end of file  its block chain leads past the end of the archive
  damaged block chain     its block chain loops or is otherwise inconsistent
  short stream            its LRS stream ends before the size it declares
  read error              the archive could not be read there
  unreadable              anything else (memory exhausted)
followed by a summary line: the files checked, how many are damaged, and the
stored bytes read. With standard error on a terminal, a progress bar is shown
there.

Options:
  --json      print one JSON object instead: files_checked, damaged_files,
              bytes_read (numbers) and damaged, an array of objects with the
              keys id (a number), reason and message
  -h, --help  show this help

Exit status: 0 when every file is sound, 1 when any is damaged or the archive
cannot be opened.
)";

constexpr std::string_view COMBAT_MANEUVER_TABLE_HELP =
    R"(usage: brackenmoor-dat cmt ARCHIVE [--json] [--stance NAME|ID]

Decodes the combat maneuver table, file 0x30000000, and shows its rows in file
order: the stance and the motion by their motion command names (the bare 0x id
when the vocabulary has no name for it), the attack height (High, Medium, Low
or Unknown with the stored number), the attack type (Slash for 0x04, other
codes in hex) and the minimum skill level.

Options:
  --json                 print a JSON object: the table's id and its rows, each
                         with the stored numbers and their names (null when
                         unnamed)
  -s, --stance NAME|ID   keep only the rows of one stance, by its exact motion
                         command name (SwordShieldCombat) or its id in hex
                         with 0x or in decimal (0x80000040)
  -h, --help             show this help
)";

}  // namespace

std::string_view help_text(std::optional<Subcommand> subcommand) noexcept {
  if (!subcommand) return PROGRAM_HELP;
  switch (*subcommand) {
    case Subcommand::Info: return INFO_HELP;
    case Subcommand::List: return LIST_HELP;
    case Subcommand::Cat: return CAT_HELP;
    case Subcommand::Extract: return EXTRACT_HELP;
    case Subcommand::Verify: return VERIFY_HELP;
    case Subcommand::CombatManeuverTable: return COMBAT_MANEUVER_TABLE_HELP;
  }
  return PROGRAM_HELP;
}

std::string version_line(std::string_view runtime_version) {
  constexpr std::string_view compiled_version = BRACKENMOOR_DAT_VERSION_STRING;
  if (runtime_version == compiled_version) {
    return fmt::format("{} {}", PROGRAM_NAME, compiled_version);
  }
  return fmt::format("{} {} (library {})", PROGRAM_NAME, compiled_version, runtime_version);
}

}  // namespace brackenmoor_dat::explorer
