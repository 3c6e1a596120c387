// Selection: the forms parsed (ids, ranges, globs), each form and mixes of
// them resolved against a real index, lists read from files, pipes, devices
// and standard input, and the errors of each.
#include "selection.hpp"

#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <brackenmoor_dat/brackenmoor_dat.hpp>
#include <brackenmoor_dat/testing/temporary_directory.hpp>

#include "test_archives.hpp"

namespace brackenmoor_dat::explorer {
namespace {

using brackenmoor_dat::testing::TemporaryDirectory;
using explorer::testing::sample_archive;

// The expected side holds either a pattern or the full message. A case can therefore give a bare
// NamedId, IdRange or IdGlob, or wrap a message with error() below.
struct PatternCase {
  std::string text;
  std::expected<IdPattern, std::string> expected;
};

class ParseIdPatternTest : public ::testing::TestWithParam<PatternCase> {};

// Comparing the two as a whole checks the kind of result as well as its value: a pattern never
// equals a message, and two messages must match to the letter.
TEST_P(ParseIdPatternTest, GivesThePatternOrTheUsageMessage) {
  EXPECT_EQ(parse_id_pattern(GetParam().text), GetParam().expected) << GetParam().text;
}

std::unexpected<std::string> error(std::string message) { return std::unexpected(message); }

// An IdGlob is a mask and the value under that mask. Each fixed digit puts F in the mask and
// itself in the value, while ? and * put 0 in both. For 0x0a?b* the digits 0, a, ?, b give the
// mask FF0F and the value 0A0B, and * fills the last four with zeros. A * may also stand for no
// digit, as after eight of them. The decimal 4294967296 is one above the largest id.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParseIdPatternTest,
    ::testing::Values(
        PatternCase{"0x30000000", NamedId{0x30000000}},
        PatternCase{"805306368", NamedId{0x30000000}},
        PatternCase{"0x06000000-0x0600FFFF", IdRange{0x06000000, 0x0600FFFF}},
        PatternCase{"0-4294967295", IdRange{0, 0xFFFFFFFF}},
        PatternCase{"0x10-0x10", IdRange{0x10, 0x10}},
        PatternCase{"0x0600*", IdGlob{0xFFFF0000, 0x06000000}},
        PatternCase{"0x3000000?", IdGlob{0xFFFFFFF0, 0x30000000}}, PatternCase{"0x*", IdGlob{0, 0}},
        PatternCase{"0x*FF", IdGlob{0x000000FF, 0x000000FF}},
        PatternCase{"0x0a?b*", IdGlob{0xFF0F0000, 0x0A0B0000}},
        PatternCase{"0x3000000*", IdGlob{0xFFFFFFF0, 0x30000000}},
        PatternCase{"0x30000000*", IdGlob{0xFFFFFFFF, 0x30000000}},
        PatternCase{"30000000h", error("invalid file id '30000000h' (give it in hex with 0x, as "
                                       "0x30000000, or in decimal)")},
        PatternCase{"4294967296", error("invalid file id '4294967296' (give it in hex with 0x, as "
                                        "0x30000000, or in decimal)")},
        PatternCase{"0x2-0x1", error("invalid range '0x2-0x1' (its first id is above its last)")},
        PatternCase{"0x1-", error("invalid range '0x1-' (give two file ids joined by -, as "
                                  "0x06000000-0x0600FFFF)")},
        PatternCase{"1-2-3", error("invalid range '1-2-3' (give two file ids joined by -, as "
                                   "0x06000000-0x0600FFFF)")},
        PatternCase{"0600*", error("invalid glob '0600*' (a glob is hex: begin it with 0x, as "
                                   "0x0600*)")},
        PatternCase{"0x*0*", error("invalid glob '0x*0*' (give at most one *)")},
        PatternCase{"0x06000000*0",
                    error("invalid glob '0x06000000*0' (an id has eight hex digits)")},
        PatternCase{"0x300000?", error("invalid glob '0x300000?' (without * a glob gives all eight "
                                       "digits of an id, as 0x3000000?)")},
        PatternCase{"0x06g*", error("invalid glob '0x06g*' (give hex digits, ? for any one digit "
                                    "and * for any run of them)")}));

// An archive's index, opened from the sample archive.
const DatDatabase& sample_database() {
  // Opened once, on first use, and kept until the process ends, so the entries that tests take
  // from it stay valid. If opening fails, the exception leaves the static unset and the calling
  // test fails.
  static const DatDatabase database = [] {
    auto opened = DatDatabase::open(sample_archive().path);
    if (!opened) throw std::runtime_error(opened.error().message());
    return std::move(*opened);
  }();
  return database;
}

// The sample's ids that `keep` keeps, ascending.
std::vector<std::uint32_t> sample_ids_where(const std::function<bool(std::uint32_t)>& keep) {
  // The result is ascending only because the sample's files are walked by ascending id; resolve()
  // is compared with it element by element.
  std::vector<std::uint32_t> ids;
  for (const auto& [id, contents] : sample_archive().files) {
    if (keep(id)) ids.push_back(id);
  }
  return ids;
}

// Arguments as the parser would make them: operands, then --type values
// (with their numbers), then --ids-from files.
struct Forms {
  // The defaults on the later members let a case write just the lists it needs, as {{"0x0100*"}}
  // for one operand or {{}, {}, {path}} for one list file.
  std::vector<std::string> operands;
  std::vector<std::pair<std::string, std::uint32_t>> types = {};
  std::vector<std::string> lists = {};
};

// Fills an Arguments by hand, so these tests depend on the option parser for nothing. The first
// operand takes the place of the archive and is only a name; the selection's own operands are
// added after it.
Arguments arguments_of(const Forms& forms) {
  Arguments arguments;
  arguments.add_operand("archive.dat");
  for (const std::string& operand : forms.operands) arguments.add_further_operand(operand);
  for (const auto& [text, number] : forms.types) {
    // Both the spelling and the number are passed: the number decides what is selected, and the
    // spelling is what messages repeat, as in "--type 0x77".
    arguments.add_option(TYPE_OPTION, {.text = text, .number = number});
  }
  for (const std::string& list : forms.lists) arguments.add_option(IDS_FROM_OPTION, {.text = list});
  return arguments;
}

// The stream stands in for standard input. It may stay null as long as no list is named "-".
std::expected<Selection, SelectionError> read_forms(const Forms& forms,
                                                    std::FILE* input = nullptr) {
  return Selection::read(arguments_of(forms), input);
}

// The predicate states the expected choice independently of the parsed forms, as a check on any
// single id.
struct ResolveCase {
  const char* name;
  Forms forms;
  std::function<bool(std::uint32_t)> expected;
};

class ResolveTest : public ::testing::TestWithParam<ResolveCase> {};

// Checks the two ways of asking against one predicate: resolve() for the whole index and selects()
// for each id of the sample. A change to one that leaves out the other fails here.
TEST_P(ResolveTest, SelectsExactlyTheMatchingIdsOfTheIndexInOrder) {
  const auto selection = read_forms(GetParam().forms);
  ASSERT_TRUE(selection) << selection.error().message;
  const auto expected = sample_ids_where(GetParam().expected);
  EXPECT_EQ(selection->resolve(sample_database().entries()), expected);
  for (const auto& [id, contents] : sample_archive().files) {
    EXPECT_EQ(selection->selects(id), GetParam().expected(id)) << fmt::format("0x{:08X}", id);
  }
}

// The spellings case gives four operands but two ids, since 16777217 is 0x01000001 and the 0x may
// be upper case. The range case gives its ranges out of order: the first two overlap at
// 0x01000002, and 0x01000003 touches 0x01000004 without sharing an id. Together they must act as
// one range from 0x01000001 to 0x0100FFFF, with no id given twice.
INSTANTIATE_TEST_SUITE_P(
    Forms, ResolveTest,
    ::testing::Values(
        ResolveCase{"nothing_given_selects_everything", {{}}, [](std::uint32_t) { return true; }},
        ResolveCase{"ids_in_any_spelling_once_each",
                    {{"16777217", "0x30000000", "0x01000001", "0X30000000"}},
                    [](std::uint32_t id) { return id == 0x01000001 || id == 0x30000000; }},
        ResolveCase{"glob_over_the_leading_digits",
                    {{"0x0100*"}},
                    [](std::uint32_t id) { return id >> 16 == 0x0100; }},
        ResolveCase{"glob_of_one_digit",
                    {{"0x3000000?"}},
                    [](std::uint32_t id) { return id >> 4 == 0x3000000; }},
        ResolveCase{"glob_over_the_trailing_digits",
                    {{"0x*FFFF"}},
                    [](std::uint32_t id) { return (id & 0xFFFF) == 0xFFFF; }},
        ResolveCase{"range",
                    {{"0x01000002-0x06000010"}},
                    [](std::uint32_t id) { return id >= 0x01000002 && id <= 0x06000010; }},
        ResolveCase{"range_of_every_id", {{"0-0xFFFFFFFF"}}, [](std::uint32_t) { return true; }},
        ResolveCase{"overlapping_and_touching_ranges",
                    {{"0x01000002-0x01000003", "0x01000001-0x01000002", "0x01000004-0x0100FFFF"}},
                    [](std::uint32_t id) { return id >= 0x01000001 && id <= 0x0100FFFF; }},
        ResolveCase{"types_add_up",
                    {{}, {{"0x30", 0x30}, {"1", 0x01}}},
                    [](std::uint32_t id) { return id >> 24 == 0x30 || id >> 24 == 0x01; }},
        ResolveCase{"a_mix_selects_what_any_form_selects",
                    {{"0x00000000", "0xFFFFFFF?", "0x06000000-0x06FFFFFF"}, {{"0x0e", 0x0E}}},
                    [](std::uint32_t id) {
                      // The glob 0xFFFFFFF? covers sixteen ids, but the sample holds only
                      // 0xFFFFFFFF among them, so the predicate names that one alone.
                      return id == 0 || id == 0xFFFFFFFF || id >> 24 == 0x06 || id >> 24 == 0x0E;
                    }}),
    [](const auto& info) { return std::string(info.param.name); });

// The index lacks 0x7FFFFFFF and both ids of the range. The first is still returned because it was
// named outright, while the range adds nothing.
TEST(SelectionTest, IdsNamedOutrightAreKeptWhenTheIndexLacksThemButPatternsSelectOnlyItsIds) {
  const auto selection = read_forms({{"0x7FFFFFFF", "0x01000001", "0x12345678-0x12345679"}});
  ASSERT_TRUE(selection);
  EXPECT_EQ(selection->resolve(sample_database().entries()),
            (std::vector<std::uint32_t>{0x01000001, 0x7FFFFFFF}));
}

// Reading such a selection succeeds, because whether it matches can be known only once there is an
// index. The failure comes from files_in().
TEST(SelectionTest, ASelectionOfNothingIsAUsageErrorThatNamesTheArchiveAndTheForms) {
  const auto selection = read_forms({{"0x1234*", "0x12345678-0x12345679"}, {{"0x77", 0x77}}});
  ASSERT_TRUE(selection);
  // The name serves the message only; the entries are those of the sample archive.
  const auto files = selection->files_in(sample_database().entries(), "portal.dat");
  ASSERT_FALSE(files);
  EXPECT_EQ(files.error().exit_status, EXIT_USAGE);
  EXPECT_EQ(files.error().what, "selecting files of portal.dat");
  EXPECT_EQ(files.error().message, "nothing matches 0x1234* 0x12345678-0x12345679 --type 0x77");
  // Without any form, an empty archive is no error: there is nothing to select.
  EXPECT_TRUE(Selection().files_in(Entries(), "empty.dat"));
}

// A list file in a scratch directory.
struct ListFile {
  // The directory must be declared before the path, since members are initialised in order of
  // declaration and the path is made from the directory.
  TemporaryDirectory directory;
  std::filesystem::path path = directory / "ids.txt";

  explicit ListFile(std::string_view contents) {
    // The stream is a temporary and closes at the end of the statement, so the contents are on
    // disk once the constructor returns. Binary mode keeps carriage returns and zero bytes as
    // given.
    std::ofstream(path, std::ios::binary) << contents;
  }
};

TEST(SelectionListTest, HoldsOneIdPerLineWithBlankLinesSpacesAndCarriageReturnsAllowed) {
  // Covers line feeds, CRLF endings, a tab before one, a line of spaces, an id given twice and a
  // last line without a newline.
  const ListFile list(
      "0x30000000\n\n  16777217\t\r\n0x7FFFFFFF\r\n   \n0x0E000003\n0x30000000\n0x00000000");
  const auto selection = read_forms({{}, {}, {list.path.string()}});
  ASSERT_TRUE(selection) << selection.error().message;
  // Five ids remain of the six given. 0x7FFFFFFF is among them although the index lacks it,
  // because a listed id counts as named outright.
  EXPECT_EQ(selection->resolve(sample_database().entries()),
            (std::vector<std::uint32_t>{0, 0x01000001, 0x0E000003, 0x30000000, 0x7FFFFFFF}));
  // The description names the list by its path and does not spell out the ids in it.
  EXPECT_EQ(selection->description(), "--ids-from " + list.path.string());
}

TEST(SelectionListTest, ManyRepeatsOfAnIdAreOneId) {
  std::string contents;
  // The two ids alternate, so equal ones are never neighbours, and merging only adjacent repeats
  // while reading would keep all 300,000.
  for (int line = 0; line < 300'000; ++line) contents += line % 2 == 0 ? "0x1\n" : "2\n";
  const ListFile list(contents);
  const auto selection = read_forms({{}, {}, {list.path.string()}});
  ASSERT_TRUE(selection) << selection.error().message;
  // The index is empty, so both ids come from the list alone.
  EXPECT_EQ(selection->resolve(Entries()), (std::vector<std::uint32_t>{1, 2}));
}

TEST(SelectionListTest, StandardInputAndSeveralListsAddUp) {
  std::FILE* input = std::tmpfile();
  ASSERT_NE(input, nullptr);
  std::fputs("0x06000010\n0x01000001\n", input);
  // The position is at the end after writing, and C requires a repositioning between writing to a
  // stream and reading from it.
  std::rewind(input);
  const ListFile list("0x0100FFFF\n");
  const auto selection = read_forms({{"0x30000001"}, {}, {"-", list.path.string()}}, input);
  // The stream is closed before the selection is used, so read() must have taken in everything it
  // needs by now.
  std::fclose(input);
  ASSERT_TRUE(selection) << selection.error().message;
  EXPECT_EQ(selection->resolve(sample_database().entries()),
            (std::vector<std::uint32_t>{0x01000001, 0x0100FFFF, 0x06000010, 0x30000001}));
  // Operands come first, then the lists in the order given, each with its own option name.
  EXPECT_EQ(selection->description(), "0x30000001 --ids-from - --ids-from " + list.path.string());
}

TEST(SelectionListTest, ANamedPipeIsReadAsTheWriterWritesIt) {
  TemporaryDirectory directory;
  const auto pipe = directory / "ids.pipe";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  // Opening a named pipe for writing waits until a reader opens it, and the other way round, so
  // the writer needs a thread of its own. The thread is declared after the directory and the path,
  // and is therefore joined before either is destroyed.
  std::jthread writer([&] {
    std::ofstream stream(pipe);
    // The ids are written in descending order and without leading zeros, as 0xE000003 and 0x0; the
    // result must still be ascending.
    for (std::uint32_t id : {0x0E000003U, 0x00000000U}) stream << fmt::format("0x{:X}\n", id);
  });
  const auto selection = read_forms({{}, {}, {pipe.string()}});
  ASSERT_TRUE(selection) << selection.error().message;
  EXPECT_EQ(selection->resolve(sample_database().entries()),
            (std::vector<std::uint32_t>{0, 0x0E000003}));
}

// A list without ids differs from no selection at all. A default Selection selects everything,
// whereas this one counts as given, matches nothing and so ends in the usage error.
TEST(SelectionListTest, AnEmptyListIsGivenAndSoSelectsNothing) {
  const ListFile list("\n \n");
  const auto selection = read_forms({{}, {}, {list.path.string()}});
  ASSERT_TRUE(selection);
  EXPECT_TRUE(selection->given());
  const auto files = selection->files_in(sample_database().entries(), "a.dat");
  ASSERT_FALSE(files);
  EXPECT_EQ(files.error().message, "nothing matches --ids-from " + list.path.string());
}

// The message is the part after the path, beginning with the number of the offending line.
struct ListErrorCase {
  const char* name;
  std::string contents;
  std::string message;
};

class SelectionListErrorTest : public ::testing::TestWithParam<ListErrorCase> {};

// A bad line fails the reading itself, before any index is involved, so no part of the list is
// used.
TEST_P(SelectionListErrorTest, IsAUsageErrorNamingTheLine) {
  const ListFile list(GetParam().contents);
  const auto selection = read_forms({{}, {}, {list.path.string()}});
  ASSERT_FALSE(selection);
  EXPECT_EQ(selection.error().exit_status, EXIT_USAGE);
  EXPECT_EQ(selection.error().what, "reading ids from " + list.path.string());
  EXPECT_EQ(selection.error().message, GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SelectionListErrorTest,
    ::testing::Values(
        ListErrorCase{"not_an_id", "0x1\n\nzz\n0x2\n",
                      "line 3: invalid file id 'zz' (give it in hex with 0x, as 0x30000000, or in "
                      "decimal)"},
        ListErrorCase{"a_glob", "0x0600*\n",
                      "line 1: invalid file id '0x0600*' (give it in hex with 0x, as 0x30000000, "
                      "or in decimal)"},
        ListErrorCase{"control_bytes_are_not_shown", std::string("0x1\n\x1b[31m\x00x\n", 11),
                      "line 2: invalid file id '.[31m.x' (give it in hex with 0x, as 0x30000000, "
                      "or in decimal)"},
        ListErrorCase{"a_line_too_long", "0x1\n" + std::string(MOST_LIST_LINE_BYTES + 1, '0'),
                      "line 2: longer than 256 bytes, so not a file id"}),
    [](const auto& info) { return std::string(info.param.name); });

// The device supplies zero bytes without end and never a newline. The test finishes only if the
// length limit is applied while the line is being read, not after it has ended.
TEST(SelectionListTest, ADeviceThatNeverEndsALineStopsAtTheLongestLine) {
  const auto selection = read_forms({{}, {}, {"/dev/zero"}});
  ASSERT_FALSE(selection);
  EXPECT_EQ(selection.error().exit_status, EXIT_USAGE);
  EXPECT_EQ(selection.error().message, "line 1: longer than 256 bytes, so not a file id");
}

// These are failures of the system and not of the command line, so the status is EXIT_FAILED and
// not EXIT_USAGE. On Linux a directory can be opened for reading and fails only at the first read,
// so the second case checks that read errors are not taken for the end of the list.
TEST(SelectionListTest, AListThatCannotBeReadFailsWithTheReason) {
  TemporaryDirectory directory;
  const std::pair<std::filesystem::path, std::string_view> cases[] = {
      {directory / "missing.txt", "No such file or directory"},
      {directory.path(), "Is a directory"}};
  for (const auto& [path, reason] : cases) {
    const auto selection = read_forms({{}, {}, {path.string()}});
    ASSERT_FALSE(selection) << path;
    EXPECT_EQ(selection.error().exit_status, EXIT_FAILED);
    EXPECT_EQ(selection.error().what, "reading ids from " + path.string());
    EXPECT_EQ(selection.error().message, reason);
  }
}

}  // namespace
}  // namespace brackenmoor_dat::explorer
