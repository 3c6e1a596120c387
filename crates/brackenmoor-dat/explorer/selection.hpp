// Selection: which files of an archive a command works on, in the forms a
// command line gives them, shared by every command that picks files:
//   - ids, in hex with 0x or in decimal (0x30000000, 805306368);
//   - ranges of ids, both ends included (0x06000000-0x0600FFFF);
//   - hex globs over the eight digits of an id, ? for any one digit and at
//     most one * for any run of them (0x0600*, 0x3000000?);
//   - type bytes, the ids' top eight bits (--type 0x06, repeatable);
//   - lists of ids, one per line, read from files or from standard input
//     (-T FILE, --ids-from FILE, - for standard input; repeatable).
// The forms are parsed first (Selection::read), then resolved against an
// archive's index (Selection::files_in) into the ids it selects, in ascending
// order, each once. Ranges, globs and types select only ids the index holds,
// at the cost of one look at each entry whatever they span; an id named
// outright, as an operand or a line of a list, is selected even when the index
// lacks it, so that the command reports it missing.
#pragma once

#include <cstdint>
#include <cstdio>
#include <expected>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <brackenmoor_dat/entries.hpp>

#include "arguments.hpp"
#include "command.hpp"
#include "console.hpp"

namespace brackenmoor_dat::explorer {

// --type NN (-t NN), repeatable: the files whose id has the top byte NN.
extern const OptionDefinition TYPE_OPTION;

// --ids-from FILE (-T FILE), repeatable: the ids listed in FILE, one per line
// ("-": standard input).
extern const OptionDefinition IDS_FROM_OPTION;

// The longest line a list of ids may hold, in bytes (spaces included).
inline constexpr std::size_t MOST_LIST_LINE_BYTES = 256;

// An id named outright.
struct NamedId {
  std::uint32_t id = 0;
  friend bool operator==(const NamedId&, const NamedId&) = default;
};

// The ids from `first` to `last`, both included; first <= last.
struct IdRange {
  std::uint32_t first = 0;
  std::uint32_t last = 0;
  friend bool operator==(const IdRange&, const IdRange&) = default;
};

// The ids whose bits under `mask` (whole hex digits) equal `value`.
struct IdGlob {
  std::uint32_t mask = 0;
  std::uint32_t value = 0;
  friend bool operator==(const IdGlob&, const IdGlob&) = default;
};

// One operand of a selection, parsed.
using IdPattern = std::variant<NamedId, IdRange, IdGlob>;

// The pattern `text` spells: an id (hex with 0x, or decimal), a range of two
// ids joined by '-', or a glob (0x and hex digits with ? or one *). The error
// is the message of the usage error: invalid_id_message for a text that is
// none of these, or what is wrong with a range (an end that is not an id, a
// first id above the last) or a glob (not hex, more than one *, more than
// eight digits, fewer than eight without *).
std::expected<IdPattern, std::string> parse_id_pattern(std::string_view text);

// parse_id_pattern as an operand check.
std::expected<void, std::string> check_id_pattern(std::string_view text);

// The further operands of a command that selects files: each an id, a range
// or a glob.
inline constexpr OperandDefinition SELECTION_OPERAND{
    .name = "ID", .check = check_id_pattern, .value_kind = ValueKind::Text};

// The forms of a selection given after the archive, for help and the manual page.
inline constexpr Term SELECTION_FORMS[] = {
    {"0x30000000, 805306368",
     "a file id, in hex with 0x or in decimal; it is worked on even when the archive lacks it, "
     "and reported missing then"},
    {"0x06000000-0x0600FFFF", "every file whose id lies in the range, both ends included"},
    {"0x0600*, 0x3000000?",
     "a glob over the eight hex digits of an id: ? stands for any one digit, and one * for any "
     "run of digits (0x0600* selects 0x06000000 to 0x0600FFFF); quote it, as '0x0600*', so that "
     "the shell passes it on"},
};

// What a selection means, as a paragraph of a command's help and manual page.
inline constexpr Paragraph SELECTION_PARAGRAPH{
    .text =
        "Files are selected by ids, ranges and globs given after the archive, by --type and "
        "by --ids-from, in any mix: a file is selected when any of them selects it, and each "
        "is worked on once, in the order of the ids. A selection that matches no file of the "
        "archive is a usage error. The forms given after the archive:",
    .terms = SELECTION_FORMS};

// Why a selection cannot be had: the exit status it calls for (EXIT_USAGE for
// a list that holds something other than ids, or a selection that matches
// nothing; EXIT_FAILED for a list that cannot be read), what was being done,
// and the reason.
struct SelectionError {
  int exit_status = EXIT_USAGE;
  std::string what;
  std::string message;
};

// Writes "brackenmoor-dat: <what>: <message>" on the console's error stream and
// returns the error's exit status.
int report_selection_error(const SelectionError& error, const Console& console);

// The files a command line selects. Copyable; holds no view of the command line.
class Selection {
 public:
  // Selects every file.
  Selection() = default;

  // The selection that `arguments` give: their further operands (checked by
  // check_id_pattern, so each parses), the values of TYPE_OPTION and the ids
  // in each file of IDS_FROM_OPTION, read whole, in order; "-" reads
  // `standard_input`. A list is read as a stream, so a named pipe or standard
  // input works, and holds one id per line; blank lines are skipped, spaces,
  // tabs and a carriage return around an id ignored. Fails with EXIT_FAILED
  // when a list cannot be opened or read, and with EXIT_USAGE, naming the
  // line, when a line is not an id or is longer than MOST_LIST_LINE_BYTES (so
  // that a device that never ends a line cannot fill memory); reading stops
  // there. Memory grows with the distinct ids listed, not with repetitions.
  static std::expected<Selection, SelectionError> read(const Arguments& arguments,
                                                       std::FILE* standard_input);

  // Whether `arguments` hold any form of selection: a further operand,
  // TYPE_OPTION or IDS_FROM_OPTION.
  static bool given_in(const Arguments& arguments) noexcept;

  // Whether any form was given (a list that held no id counts). Without one
  // the selection selects every file.
  bool given() const noexcept { return given_; }

  // Whether the selection selects `id`.
  bool selects(std::uint32_t id) const noexcept;

  // The ids the selection selects among those of `entries`, and every id it
  // names outright, in ascending order, each once; every id of `entries` when
  // no form was given. Time: one look at each entry (a few binary searches)
  // and a sort of what is selected; never a walk of a range.
  std::vector<std::uint32_t> resolve(const Entries& entries) const;

  // resolve, or, when a form was given and it selects nothing, the usage
  // error "selecting files of <archive_name>: nothing matches <forms>".
  std::expected<std::vector<std::uint32_t>, SelectionError> files_in(
      const Entries& entries, std::string_view archive_name) const;

  // The forms as given, for messages: the operands, then "--type NN" and
  // "--ids-from FILE" for each option ("0x0600* --type 0x77"); empty when none.
  const std::string& description() const noexcept { return description_; }

 private:
  // The ids of a glob's mask that it selects, for every glob and type byte
  // with that mask; values kept sorted.
  struct MaskGroup {
    std::uint32_t mask = 0;
    std::vector<std::uint32_t> values;
  };

  void add(const IdPattern& pattern);
  void add_named(std::uint32_t id);
  // Sorts what was added and drops repeats, so that lookups can search.
  void finish();
  // Whether a range, glob or type byte selects `id`.
  bool pattern_selects(std::uint32_t id) const noexcept;
  // Reads the ids listed in `list` ("-": `standard_input`) into named_ids_.
  std::expected<void, SelectionError> read_list(std::string_view list, std::FILE* standard_input);

  bool given_ = false;
  // Sorted, without repeats, once finished.
  std::vector<std::uint32_t> named_ids_;
  // How many named ids were left when they were last sorted and their repeats dropped.
  std::size_t named_ids_compacted_ = 0;
  // Sorted by first id and merged, once finished.
  std::vector<IdRange> ranges_;
  std::vector<MaskGroup> mask_groups_;
  std::string description_;
};

}  // namespace brackenmoor_dat::explorer
