#include "help_text.hpp"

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
  cmt ARCHIVE [--json] [--stance NAME|ID] show the combat maneuver table

File ids are written in hex with 0x (0x30000000) or in decimal (805306368).
Every subcommand opens the archive once, read-only.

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
               is decompressed and counted with the bytes it really yields;
               this reads the whole archive, and differs from the declared
               figure only for damaged files.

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

A file that cannot be read or written is reported on standard error and the
extraction carries on with the next; the exit status is then 1. At the end a
summary line on standard output says how many files were extracted (and their
bytes) and how many failed. With --all and standard error on a terminal, a
progress bar is shown there.

Options:
  -o, --output DIR  the directory to write into (required)
  -a, --all         extract every file of the archive
  -h, --help        show this help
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
    case Subcommand::CombatManeuverTable: return COMBAT_MANEUVER_TABLE_HELP;
  }
  return PROGRAM_HELP;
}

}  // namespace brackenmoor_dat::explorer
