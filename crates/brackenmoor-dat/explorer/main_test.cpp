// The program as a whole: help and version, usage errors (status 2), archives
// that cannot be opened (one line, status 1), and output that cannot be written.
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <brackenmoor_dat/testing/archive_image.hpp>
#include <brackenmoor_dat/version.hpp>

#include "help_text.hpp"
#include "test_archives.hpp"

namespace brackenmoor_dat::explorer::testing {
namespace {

// Checks the exit status and the text on both streams for whole command lines, through
// run_explorer; only the version line test calls a function directly. Tables of cases drive the
// help and usage tests, while every_subcommand_on gives the tests of unusable archives one common
// list of calls. Those tests share a scratch directory, where extract's target must not appear if
// the archive cannot be opened. line_count backs the rule of one line per failure; it counts
// newlines, so text without a final newline comes out one lower.
std::size_t line_count(const std::string& text) {
  return static_cast<std::size_t>(std::ranges::count(text, '\n'));
}

// Only the start of the output is compared, so the help's later text can change freely. The
// --version case gives its entire line, newline included.
struct HelpCase {
  std::vector<std::string> arguments;
  std::string expected_start;
};

class HelpTest : public ::testing::TestWithParam<HelpCase> {};

// Help that was asked for is a success: it belongs on standard output with status 0, unlike the
// hint after a usage error.
TEST_P(HelpTest, PrintsTheHelpOnStandardOutputAndSucceeds) {
  const auto result = run_explorer(GetParam().arguments);
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_TRUE(result.standard_output.starts_with(GetParam().expected_start))
      << result.standard_output;
  EXPECT_EQ(result.standard_error, "");
}

// A help option wins over the other arguments: `ls archive.dat -h` needs no such archive, and `cat
// -h not-an-id` does not complain about the id. The version text is joined at compile time from
// adjacent string literals, so it follows the macro.
INSTANTIATE_TEST_SUITE_P(
    EveryWayOfAsking, HelpTest,
    ::testing::Values(HelpCase{{"--help"}, "usage: brackenmoor-dat [--help | --version]"},
                      HelpCase{{"-h"}, "usage: brackenmoor-dat [--help | --version]"},
                      HelpCase{{"help"}, "usage: brackenmoor-dat [--help | --version]"},
                      HelpCase{{"help", "ls"}, "usage: brackenmoor-dat ls ARCHIVE"},
                      HelpCase{{"info", "--help"}, "usage: brackenmoor-dat info ARCHIVE"},
                      HelpCase{{"ls", "archive.dat", "-h"}, "usage: brackenmoor-dat ls ARCHIVE"},
                      HelpCase{{"cat", "-h", "not-an-id"}, "usage: brackenmoor-dat cat ARCHIVE"},
                      HelpCase{{"extract", "--help"}, "usage: brackenmoor-dat extract ARCHIVE"},
                      HelpCase{{"help", "verify"}, "usage: brackenmoor-dat verify ARCHIVE"},
                      HelpCase{{"cmt", "--help"}, "usage: brackenmoor-dat cmt ARCHIVE"},
                      HelpCase{{"--version"},
                               "brackenmoor-dat " BRACKENMOOR_DAT_VERSION_STRING "\n"}));

// Passes the library's version in as text, so a mismatch can be tested without a second library;
// 99.1.0 merely has to differ from the version compiled in.
TEST(VersionLineTest, NamesTheLibraryRunWithOnlyWhenItDiffersFromTheOneCompiledWith) {
  EXPECT_EQ(version_line(BRACKENMOOR_DAT_VERSION_STRING),
            "brackenmoor-dat " BRACKENMOOR_DAT_VERSION_STRING);
  EXPECT_EQ(version_line("99.1.0"),
            "brackenmoor-dat " BRACKENMOOR_DAT_VERSION_STRING " (library 99.1.0)");
}

// `message` is the text after the program's name and colon. `hint` is the command to ask for help:
// the program alone while no valid subcommand is known, otherwise the program and the subcommand.
struct UsageCase {
  std::vector<std::string> arguments;
  std::string message;
  std::string hint;
};

class UsageErrorTest : public ::testing::TestWithParam<UsageCase> {};

// Compares the entire error text. For `ls` alone it is "brackenmoor-dat: missing ARCHIVE", a
// newline, "Try 'brackenmoor-dat ls --help'." and a newline. Status 2 keeps usage errors apart
// from failures while running, which give 1.
TEST_P(UsageErrorTest, ExplainsOnStandardErrorPointsToHelpAndExitsWithTwo) {
  const auto result = run_explorer(GetParam().arguments);
  EXPECT_EQ(result.exit_status, 2);
  EXPECT_EQ(result.standard_output, "");
  EXPECT_EQ(result.standard_error,
            "brackenmoor-dat: " + GetParam().message + "\nTry '" + GetParam().hint + " --help'.\n");
}

// a.dat need not exist, because main reports a usage error before it runs any command. Some values
// sit just past a limit: 4294967296 is 2^32, one more than a 32-bit id can hold, and 0x100 is one
// more than a top byte can. The same b.dat is an unexpected argument to info, which takes just the
// archive, but a malformed file id to ls, which takes further operands.
INSTANTIATE_TEST_SUITE_P(
    Cases, UsageErrorTest,
    ::testing::Values(
        UsageCase{{}, "no subcommand given", "brackenmoor-dat"},
        UsageCase{{"list", "a.dat"}, "unknown subcommand 'list'", "brackenmoor-dat"},
        UsageCase{{"--verbose"}, "unknown option '--verbose'", "brackenmoor-dat"},
        UsageCase{{"help", "unpack"}, "unknown subcommand 'unpack'", "brackenmoor-dat"},
        UsageCase{{"ls"}, "missing ARCHIVE", "brackenmoor-dat ls"},
        UsageCase{
            {"info", "a.dat", "b.dat"}, "unexpected argument 'b.dat'", "brackenmoor-dat info"},
        UsageCase{{"ls", "a.dat", "b.dat"},
                  "invalid file id 'b.dat' (give it in hex with 0x, as 0x30000000, or in decimal)",
                  "brackenmoor-dat ls"},
        UsageCase{{"ls", "a.dat", "0x06*0*"},
                  "invalid glob '0x06*0*' (give at most one *)",
                  "brackenmoor-dat ls"},
        UsageCase{{"verify", "a.dat", "0x2-0x1"},
                  "invalid range '0x2-0x1' (its first id is above its last)",
                  "brackenmoor-dat verify"},
        UsageCase{{"ls", "a.dat", "-1", "--json"},
                  "give only one of -l, -1 and --json",
                  "brackenmoor-dat ls"},
        UsageCase{{"ls", "a.dat", "--sort", "name"},
                  "invalid value 'name' for --sort (give id, offset, size, plain, timestamp or "
                  "version)",
                  "brackenmoor-dat ls"},
        UsageCase{{"ls", "a.dat", "--type"}, "option '--type' needs a value", "brackenmoor-dat ls"},
        UsageCase{{"ls", "a.dat", "--type", "0x100"},
                  "invalid type '0x100' (give the id's top byte, 0x00 to 0xFF, as 0x30 or 48)",
                  "brackenmoor-dat ls"},
        UsageCase{
            {"ls", "a.dat", "--json=yes"}, "option '--json' takes no value", "brackenmoor-dat ls"},
        UsageCase{{"cat", "a.dat"},
                  "give the files to write (ids, ranges, globs, --type or --ids-from)",
                  "brackenmoor-dat cat"},
        UsageCase{{"cat", "a.dat", "30000000h"},
                  "invalid file id '30000000h' (give it in hex with 0x, as 0x30000000, or in "
                  "decimal)",
                  "brackenmoor-dat cat"},
        UsageCase{{"cat", "a.dat", "4294967296"},
                  "invalid file id '4294967296' (give it in hex with 0x, as 0x30000000, or in "
                  "decimal)",
                  "brackenmoor-dat cat"},
        UsageCase{{"extract", "a.dat", "-o", "out"},
                  "give the files to extract (ids, ranges, globs, --type or --ids-from), or --all",
                  "brackenmoor-dat extract"},
        UsageCase{{"extract", "a.dat", "--all", "0x1", "-o", "out"},
                  "give a selection or --all, not both",
                  "brackenmoor-dat extract"},
        UsageCase{{"extract", "a.dat", "--all", "--type", "6"},
                  "give a selection or --all, not both",
                  "brackenmoor-dat extract"},
        UsageCase{{"extract", "a.dat", "--all", "-o", "-"},
                  "refusing to extract into a directory named '-' (cat writes files to standard "
                  "output)",
                  "brackenmoor-dat extract"},
        UsageCase{{"extract", "a.dat", "--all", "-C", ""},
                  "the directory to extract into has an empty name",
                  "brackenmoor-dat extract"},
        UsageCase{{"extract", "a.dat", "--all", "--layout", "tree"},
                  "invalid value 'tree' for --layout (give flat or type)",
                  "brackenmoor-dat extract"},
        UsageCase{{"verify"}, "missing ARCHIVE", "brackenmoor-dat verify"},
        UsageCase{
            {"verify", "a.dat", "--exact"}, "unknown option '--exact'", "brackenmoor-dat verify"},
        UsageCase{{"cmt", "a.dat", "--stance", "SwordAndShield"},
                  "unknown stance 'SwordAndShield' (give a motion command name, as "
                  "SwordShieldCombat, or an id, as 0x80000040)",
                  "brackenmoor-dat cmt"}));

// Every subcommand that reads an archive, as it is called on `archive`.
std::vector<std::vector<std::string>> every_subcommand_on(const std::string& archive) {
  // Each call must be valid as a command line, so that it gets as far as opening the archive;
  // hence the id for cat and the selection and target for extract. The target "unopened" is a
  // fixed name that the tests look for afterwards. A new subcommand that reads an archive is
  // covered by these tests only once it is added here.
  return {{"info", archive},
          {"ls", archive},
          {"ls", archive, "--json"},
          {"cat", archive, "0x30000000"},
          {"extract", archive, "--all", "-o", (scratch_directory() / "unopened").string()},
          {"verify", archive},
          {"cmt", archive}};
}

// The path appears twice in the expected line, once from the program's own prefix and once from
// the error it reports. Error 2 is ENOENT, the system's code for a missing file.
TEST(DamagedArchiveTest, AMissingArchiveGivesOneLineNamingItAndStatusOne) {
  const std::string missing = (scratch_directory() / "missing.dat").string();
  for (const auto& arguments : every_subcommand_on(missing)) {
    const auto result = run_explorer(arguments);
    EXPECT_EQ(result.exit_status, 1) << arguments[0];
    EXPECT_EQ(result.standard_output, "") << arguments[0];
    EXPECT_EQ(result.standard_error, "brackenmoor-dat: opening " + missing +
                                         ": Failed to open file at " + missing +
                                         ": No such file or directory (os error 2)\n");
  }
}

// A named pipe without a writer would keep a plain open waiting forever; it
// and everything else that is not a regular file is refused at once.
TEST(DamagedArchiveTest, WhatIsNotARegularFileGivesOneLineAtOnceAndStatusOne) {
  const std::filesystem::path pipe = scratch_directory() / "pipe.dat";
  // mkfifo fails if the path already exists, so this needs a scratch directory without an earlier
  // pipe.dat. Mode 0600 lets the owner read and write, so that a refusal comes from the kind of
  // file and not from its permissions.
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  const std::filesystem::path directory = scratch_directory() / "a-directory.dat";
  std::filesystem::create_directory(directory);
  // Each path is paired with the words the message must use for its kind.
  const std::pair<std::filesystem::path, std::string_view> cases[] = {
      {pipe, "a named pipe"}, {directory, "a directory"}, {"/dev/null", "a character device"}};
  for (const auto& [path, what] : cases) {
    for (const auto& arguments : every_subcommand_on(path.string())) {
      // Adds the subcommand and the path to every failure below, since the checks themselves do
      // not say which of the nested cases they belong to.
      SCOPED_TRACE(fmt::format("{} {}", arguments[0], path.string()));
      // If an open did block on the pipe, the limit would turn the hang into a failed check on
      // timed_out.
      const auto result = run_explorer(arguments, {.time_limit = std::chrono::seconds(10)});
      EXPECT_FALSE(result.timed_out);
      EXPECT_EQ(result.exit_status, 1);
      EXPECT_EQ(result.standard_output, "");
      // {0} is used twice because the path occurs twice in the message; {1} is the kind of file.
      EXPECT_EQ(
          result.standard_error,
          fmt::format("brackenmoor-dat: opening {0}: Failed to open file at {0}: not a regular "
                      "file ({1})\n",
                      path.string(), what));
    }
  }
  // Checked after all the calls: extract must fail on the archive before it creates its output
  // directory.
  EXPECT_FALSE(std::filesystem::exists(scratch_directory() / "unopened"));
}

// Starts from a good archive and cuts it short, so that the length is the only thing wrong with
// it.
TEST(DamagedArchiveTest, ATruncatedHeaderGivesOneLineAndStatusOne) {
  const auto path = scratch_directory() / "truncated.dat";
  auto bytes = file_bytes(sample_archive().path);
  // Cuts the file only if the sample is longer than 350 bytes; a shorter one would be padded with
  // zeros instead. The end must fall inside what opening reads, as the expected error is about a
  // buffer that could not be filled.
  bytes.resize(350);
  // If the file were not written, the calls below would fail with a different opening error and
  // hide the real cause.
  ASSERT_TRUE(brackenmoor_dat::testing::write_file(path, bytes));
  for (const auto& arguments : every_subcommand_on(path.string())) {
    const auto result = run_explorer(arguments);
    EXPECT_EQ(result.exit_status, 1) << arguments[0];
    // The start of the message is compared next, which alone would let further lines through; this
    // count rules them out.
    EXPECT_EQ(line_count(result.standard_error), 1U) << result.standard_error;
    EXPECT_TRUE(
        result.standard_error.starts_with("brackenmoor-dat: opening " + path.string() +
                                          ": Binary read error: failed to fill whole buffer"))
        << result.standard_error;
  }
  EXPECT_FALSE(std::filesystem::exists(scratch_directory() / "unopened"));
}

// On Linux every write to /dev/full fails with ENOSPC. Short output can wait in the stream's
// buffer until it is flushed, so the error may surface only after the command has returned
// success; main therefore lets a failed finish_output override the command's status.
TEST(OutputFailureTest, AFullDeviceOnStandardOutputIsReportedWithStatusOne) {
  const RunOptions to_full_device{.out_file = "/dev/full"};
  // Covers a text listing, a file's contents and the help. The help has no command behind it, so
  // its status comes from the EXIT_FAILED fallback in failure_status.
  for (const auto& arguments :
       std::vector<std::vector<std::string>>{{"ls", sample_archive().path.string()},
                                             {"cat", sample_archive().path.string(), "0x06000010"},
                                             {"--help"}}) {
    const auto result = run_explorer(arguments, to_full_device);
    EXPECT_EQ(result.exit_status, 1) << arguments[0];
    // Looks only for the system's reason, leaving the words around it open.
    EXPECT_NE(result.standard_error.find("No space left on device"), std::string::npos)
        << result.standard_error;
    // One failure must give one line, even though both the write itself and the final flush can
    // notice it.
    EXPECT_EQ(line_count(result.standard_error), 1U) << result.standard_error;
  }
}

}  // namespace
}  // namespace brackenmoor_dat::explorer::testing
