/*
 * Parses ids, ranges, globs, type bytes and id lists into one selection, then tests an archive's
 * ids against it. Selection::read passes each form to add or read_list, which collect named ids,
 * ranges, and values grouped by mask. It ends with finish, which sorts and merges them; the binary
 * searches in selects and pattern_selects are valid only after that. resolve and files_in then
 * apply the finished selection to an archive's index, and named ids skip that check. Errors travel
 * up as text or SelectionError, and report_selection_error prints the latter.
 */
#include "selection.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <memory>
#include <optional>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "common_options.hpp"
#include "header_description.hpp"
#include "id_text.hpp"

namespace brackenmoor_dat::explorer {

namespace {

// An id has eight hex digits of four bits each; its type byte is the top two digits.
constexpr std::size_t ID_DIGITS = 8;
constexpr unsigned DIGIT_BITS = 4;
constexpr unsigned TYPE_BYTE_SHIFT = 24;
constexpr std::uint32_t TYPE_BYTE_MASK = 0xFF000000;

std::expected<std::uint32_t, std::string> parse_type_byte(std::string_view text) {
  // The bound of 0xFF matters later: Selection::read shifts this number up by 24 bits, and a
  // larger one would lose its high bits.
  const auto byte = parse_number(text, 0xFF);
  if (!byte) {
    return std::unexpected(fmt::format(
        "invalid type '{}' (give the id's top byte, 0x00 to 0xFF, as 0x30 or 48)", text));
  }
  return *byte;
}

// The value of the hex digit `character`, if it is one.
std::optional<std::uint32_t> hex_digit(char character) {
  if (character >= '0' && character <= '9') return static_cast<std::uint32_t>(character - '0');
  if (character >= 'a' && character <= 'f') return static_cast<std::uint32_t>(character - 'a' + 10);
  if (character >= 'A' && character <= 'F') return static_cast<std::uint32_t>(character - 'A' + 10);
  return std::nullopt;
}

std::string glob_error(std::string_view text, std::string_view reason) {
  return fmt::format("invalid glob '{}' ({})", text, reason);
}

// The glob `text` spells: 0x, then hex digits, ? for any one digit and
// at most one * for any run of them, matched against all eight digits of an id.
std::expected<IdGlob, std::string> parse_glob(std::string_view text) {
  if (!text.starts_with("0x") && !text.starts_with("0X")) {
    return std::unexpected(glob_error(text, "a glob is hex: begin it with 0x, as 0x0600*"));
  }
  const std::string_view digits = text.substr(2);
  const auto stars = std::ranges::count(digits, '*');
  if (stars > 1) return std::unexpected(glob_error(text, "give at most one *"));
  // What is left once the star is set aside counts ? as well as hex digits; the star stands for
  // the other 8 - fixed positions, which may be none.
  const std::size_t fixed = digits.size() - static_cast<std::size_t>(stars);
  // Besides rejecting long globs, this keeps the subtraction ID_DIGITS - fixed and the shift below
  // from wrapping under zero.
  if (fixed > ID_DIGITS) {
    return std::unexpected(glob_error(text, "an id has eight hex digits"));
  }
  if (stars == 0 && fixed < ID_DIGITS) {
    return std::unexpected(
        glob_error(text, "without * a glob gives all eight digits of an id, as 0x3000000?"));
  }
  IdGlob glob;
  std::size_t position = 0;  // among the id's eight digits, the most significant first
  for (const char character : digits) {
    if (character == '*') {
      // The skipped digits stay out of the mask, so they match anything. In 0x06*1 fixed is 3, the
      // star moves position from 2 to 7, and the result is mask 0xFF00000F with value 0x06000001.
      // A lone 0x* leaves the mask 0, which matches every id.
      position += ID_DIGITS - fixed;
      continue;
    }
    // Position 0 is the top digit, shifted by 28 bits; position 7 is the lowest, shifted by 0.
    const unsigned shift = DIGIT_BITS * static_cast<unsigned>(ID_DIGITS - 1 - position);
    ++position;
    // The position has already moved on, so the digit after a ? still lands in its own place.
    if (character == '?') continue;
    const auto digit = hex_digit(character);
    if (!digit) {
      return std::unexpected(
          glob_error(text, "give hex digits, ? for any one digit and * for any run of them"));
    }
    glob.mask |= std::uint32_t{0xF} << shift;
    glob.value |= *digit << shift;
  }
  return glob;
}

std::expected<IdRange, std::string> parse_range(std::string_view text, std::size_t dash) {
  const auto first = parse_number(text.substr(0, dash));
  const auto last = parse_number(text.substr(dash + 1));
  if (!first || !last) {
    return std::unexpected(fmt::format(
        "invalid range '{}' (give two file ids joined by -, as 0x06000000-0x0600FFFF)", text));
  }
  // Equal ends are accepted as a range of one id. Merging in finish and the lookup in
  // pattern_selects both rely on first <= last.
  if (*first > *last) {
    return std::unexpected(
        fmt::format("invalid range '{}' (its first id is above its last)", text));
  }
  return IdRange{*first, *last};
}

// `text` with spaces, tabs and carriage returns around it removed.
std::string_view trimmed(std::string_view text) {
  constexpr std::string_view blanks = " \t\r";
  const std::size_t begin = text.find_first_not_of(blanks);
  if (begin == std::string_view::npos) return {};
  // A non-blank character exists here, so the backward search cannot fail. For two spaces, 0x10
  // and a carriage return, begin is 2, the last kept index is 5 and the length is 4.
  return text.substr(begin, text.find_last_not_of(blanks) - begin + 1);
}

// Closes a list file opened by the selection (never standard input).
struct CloseFile {
  void operator()(std::FILE* file) const noexcept { std::fclose(file); }
};

// Named ids are sorted and their repeats dropped whenever they have doubled
// since the last time, from this many on, so that memory follows the distinct ids.
constexpr std::size_t FIRST_COMPACTION = 1U << 16;

void sort_without_repeats(std::vector<std::uint32_t>& ids) {
  // unique drops only neighbouring repeats, so the sort has to come first.
  std::ranges::sort(ids);
  ids.erase(std::ranges::unique(ids).begin(), ids.end());
}

}  // namespace

const OptionDefinition TYPE_OPTION{
    .long_name = "type",
    .short_names = "t",
    .value_name = "NN",
    .help =
        "select the files whose id has the top byte (bits 24-31) NN, given in hex with 0x or "
        "in decimal (--type 0x30 selects 0x30000000 to 0x30FFFFFF); repeat it to select "
        "several types",
    .repetition = Repetition::Accumulate,
    .parse = parse_type_byte};

const OptionDefinition IDS_FROM_OPTION{
    .long_name = "ids-from",
    .short_names = "T",
    .value_name = "FILE",
    .help =
        "select the ids listed in FILE, one per line (blank lines are skipped); - reads "
        "them from standard input, and a named pipe works as well; repeatable",
    .repetition = Repetition::Accumulate,
    .value_kind = ValueKind::File};

std::expected<IdPattern, std::string> parse_id_pattern(std::string_view text) {
  // Glob characters are looked for before a dash, so a text holding both, such as 0x0600*-0x07, is
  // reported as a bad glob and not as a bad range.
  if (text.find_first_of("?*") != std::string_view::npos) {
    auto glob = parse_glob(text);
    if (!glob) return std::unexpected(std::move(glob).error());
    return *glob;
  }
  // A dash in first place has no first id before it, so such a text is left to parse_file_id and
  // its message.
  if (const std::size_t dash = text.find('-'); dash != std::string_view::npos && dash > 0) {
    auto range = parse_range(text, dash);
    if (!range) return std::unexpected(std::move(range).error());
    return *range;
  }
  auto id = parse_file_id(text);
  if (!id) return std::unexpected(std::move(id).error());
  return NamedId{*id};
}

std::expected<void, std::string> check_id_pattern(std::string_view text) {
  if (auto pattern = parse_id_pattern(text); !pattern) {
    return std::unexpected(std::move(pattern).error());
  }
  return {};
}

int report_selection_error(const SelectionError& error, const Console& console) {
  report_failure(console, error.what, error.message);
  return error.exit_status;
}

bool Selection::given_in(const Arguments& arguments) noexcept {
  return !arguments.further_operands().empty() || arguments.has(TYPE_OPTION) ||
         arguments.has(IDS_FROM_OPTION);
}

std::expected<Selection, SelectionError> Selection::read(const Arguments& arguments,
                                                         std::FILE* standard_input) {
  Selection selection;
  // Set from the presence of the options, not from what they yield: an empty list still counts as
  // a selection, and files_in then reports that nothing matches instead of selecting every file.
  selection.given_ = given_in(arguments);
  std::vector<std::string> forms;
  for (const std::string_view operand : arguments.further_operands()) {
    auto pattern = parse_id_pattern(operand);
    if (!pattern) {
      return std::unexpected(
          SelectionError{EXIT_USAGE, "selecting files", std::move(pattern).error()});
    }
    selection.add(*pattern);
    forms.emplace_back(operand);
  }
  for (const OptionValue& type : arguments.values(TYPE_OPTION)) {
    // Type 0x30 becomes mask 0xFF000000 with value 0x30000000, the same pattern as the glob 0x30*,
    // so both end up in one mask group.
    selection.add(IdGlob{TYPE_BYTE_MASK, type.number << TYPE_BYTE_SHIFT});
    forms.push_back(fmt::format("--type {}", type.text));
  }
  for (const OptionValue& list : arguments.values(IDS_FROM_OPTION)) {
    if (auto listed = selection.read_list(list.text, standard_input); !listed) {
      return std::unexpected(std::move(listed).error());
    }
    forms.push_back(fmt::format("--ids-from {}", list.text));
  }
  selection.description_ = fmt::format("{}", fmt::join(forms, " "));
  // Has to follow the last add: the lookups search sorted data.
  selection.finish();
  return selection;
}

// Reads the list in blocks and splits them into lines itself; a line cut by the end of a block
// stays in `line` until the next block completes it. Ids added before a failure remain in
// named_ids_, but read then drops the whole selection.
std::expected<void, SelectionError> Selection::read_list(std::string_view list,
                                                         std::FILE* standard_input) {
  const bool from_standard_input = list == "-";
  const std::string what = from_standard_input ? std::string("reading ids from standard input")
                                               : fmt::format("reading ids from {}", list);
  std::unique_ptr<std::FILE, CloseFile> opened;
  if (!from_standard_input) {
    // The string copy supplies the terminating null that fopen needs and a string_view does not
    // promise.
    opened.reset(std::fopen(std::string(list).c_str(), "rbe"));
    if (!opened) return std::unexpected(SelectionError{EXIT_FAILED, what, std::strerror(errno)});
  }
  // For standard input `opened` stays empty, so the caller's stream is not closed on return.
  std::FILE* const file = from_standard_input ? standard_input : opened.get();

  std::string line;
  std::size_t line_number = 0;
  const auto take_line = [&]() -> std::expected<void, SelectionError> {
    // Blank lines are counted too, so that the number in a message matches the line in the file.
    ++line_number;
    const std::string_view text = trimmed(line);
    if (text.empty()) return {};
    const auto id = parse_number(text);
    if (!id) {
      const std::string shown = printable_text(
          std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
      return std::unexpected(SelectionError{
          EXIT_USAGE, what, fmt::format("line {}: {}", line_number, invalid_id_message(shown))});
    }
    add_named(*id);
    return {};
  };

  std::array<char, 1U << 16> buffer{};
  while (true) {
    const std::size_t count = std::fread(buffer.data(), 1, buffer.size(), file);
    std::string_view chunk(buffer.data(), count);
    while (!chunk.empty()) {
      const std::size_t end = chunk.find('\n');
      // Without a line break `end` is npos, and the whole rest of the block is appended.
      line.append(chunk.substr(0, end));
      // Checked after each append, so `line` never holds more than the limit plus one block. The
      // message adds 1 because take_line has not counted this line yet.
      if (line.size() > MOST_LIST_LINE_BYTES) {
        return std::unexpected(
            SelectionError{EXIT_USAGE, what,
                           fmt::format("line {}: longer than {} bytes, so not a file id",
                                       line_number + 1, MOST_LIST_LINE_BYTES)});
      }
      if (end == std::string_view::npos) break;
      if (auto taken = take_line(); !taken) return taken;
      line.clear();
      chunk.remove_prefix(end + 1);
    }
    // fread returns fewer bytes than asked only at the end of the input or on an error, not
    // because a pipe is slow; ferror below tells the two apart.
    if (count < buffer.size()) break;
  }
  if (std::ferror(file) != 0) {
    return std::unexpected(SelectionError{EXIT_FAILED, what, std::strerror(errno)});
  }
  // A last line without a line break still counts.
  if (!line.empty()) return take_line();
  return {};
}

void Selection::add(const IdPattern& pattern) {
  if (const auto* named = std::get_if<NamedId>(&pattern)) {
    add_named(named->id);
  } else if (const auto* range = std::get_if<IdRange>(&pattern)) {
    ranges_.push_back(*range);
  } else {
    const IdGlob& glob = std::get<IdGlob>(pattern);
    // Patterns sharing a mask share a group, so a lookup costs one binary search per distinct mask
    // rather than one test per pattern.
    auto group = std::ranges::find(mask_groups_, glob.mask, &MaskGroup::mask);
    if (group == mask_groups_.end()) {
      mask_groups_.push_back({glob.mask, {}});
      group = mask_groups_.end() - 1;
    }
    group->values.push_back(glob.value & glob.mask);
  }
}

void Selection::add_named(std::uint32_t id) {
  named_ids_.push_back(id);
  // After 65536 distinct ids the next compaction comes at 131072, so sorting stays rare as the
  // list grows. If just 100 distinct ids were left, it comes at 65536 again. Without the doubling,
  // a list of many distinct ids would be sorted again at each addition.
  if (named_ids_.size() >= std::max(FIRST_COMPACTION, 2 * named_ids_compacted_)) {
    sort_without_repeats(named_ids_);
    named_ids_compacted_ = named_ids_.size();
  }
}

void Selection::finish() {
  sort_without_repeats(named_ids_);
  for (MaskGroup& group : mask_groups_) sort_without_repeats(group.values);
  // Ordering by first id lets the merge below compare each range with the last merged one alone.
  std::ranges::sort(ranges_, {}, &IdRange::first);
  std::vector<IdRange> merged;
  for (const IdRange& range : ranges_) {
    // Touching or overlapping ranges become one; 64 bits, so that a range
    // ending at the last id cannot wrap.
    if (!merged.empty() && std::uint64_t{range.first} <= std::uint64_t{merged.back().last} + 1) {
      // The larger end is kept because a range may lie inside the previous one: 0x10-0xFF followed
      // by 0x20-0x2F must still end at 0xFF.
      merged.back().last = std::max(merged.back().last, range.last);
    } else {
      merged.push_back(range);
    }
  }
  ranges_ = std::move(merged);
}

bool Selection::pattern_selects(std::uint32_t id) const noexcept {
  // Merged ranges do not overlap, so only the last one starting at or below `id` can hold it. With
  // ranges 10-20 and 30-40 and id 25, `after` is the second range, and the first ends at 20, so no
  // range matches.
  const auto after = std::ranges::upper_bound(ranges_, id, {}, &IdRange::first);
  if (after != ranges_.begin() && id <= std::prev(after)->last) return true;
  return std::ranges::any_of(mask_groups_, [id](const MaskGroup& group) {
    return std::ranges::binary_search(group.values, id & group.mask);
  });
}

bool Selection::selects(std::uint32_t id) const noexcept {
  return !given_ || std::ranges::binary_search(named_ids_, id) || pattern_selects(id);
}

std::vector<std::uint32_t> Selection::resolve(const Entries& entries) const {
  std::vector<std::uint32_t> ids;
  if (!given_) {
    ids.reserve(entries.size());
    for (const auto& [id, entry] : entries) ids.push_back(id);
  } else {
    // Copied without a look at the index, which is how an id the archive lacks still reaches the
    // command.
    ids = named_ids_;
    // Ids named outright are all in already; only patterns need the index.
    if (!ranges_.empty() || !mask_groups_.empty()) {
      for (const auto& [id, entry] : entries) {
        if (pattern_selects(id)) ids.push_back(id);
      }
    }
  }
  // A pattern may have matched an id that was also named, and matches were appended behind the
  // named ids, so order and uniqueness are restored here.
  sort_without_repeats(ids);
  return ids;
}

std::expected<std::vector<std::uint32_t>, SelectionError> Selection::files_in(
    const Entries& entries, std::string_view archive_name) const {
  std::vector<std::uint32_t> ids = resolve(entries);
  // With no form given, an archive without entries yields an empty list and no error. A selection
  // that names an id never fails here, since resolve keeps it regardless of the index.
  if (given_ && ids.empty()) {
    return std::unexpected(SelectionError{EXIT_USAGE,
                                          fmt::format("selecting files of {}", archive_name),
                                          fmt::format("nothing matches {}", description_)});
  }
  return ids;
}

}  // namespace brackenmoor_dat::explorer
