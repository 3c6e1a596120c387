/*
 * Checks the generated portal archive from the inside and from the outside. The first suite builds
 * the default seed's archive once, writes it to a temporary directory and leaves builder, built
 * image and directory in static members, which its tests read but do not change. Those tests
 * reopen the file through DatDatabase and compare what comes back with the builder's file list or
 * the image's raw bytes. The last tests start the generator and audit programs as child processes
 * and judge them by exit status, output text and the files left behind.
 */
#include "sample_archive.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <brackenmoor_dat/brackenmoor_dat.hpp>
#include <brackenmoor_dat/file_type/combat_maneuver_table_file.hpp>
#include <brackenmoor_dat/testing/archive_image.hpp>
#include <brackenmoor_dat/testing/program_runner.hpp>
#include <brackenmoor_dat/testing/sample_combat_maneuver_table.hpp>
#include <brackenmoor_dat/testing/temporary_directory.hpp>

namespace brackenmoor_dat::tools {
namespace {

using file_type::CombatManeuver;
using file_type::CombatManeuverTable;
using testing::ProgramRun;
using testing::run_program;
using testing::TemporaryDirectory;

constexpr std::uint32_t SWORD_SHIELD_COMBAT = 0x80000040;
const std::set<std::uint32_t> BACKHAND_MOTIONS{0x1000005E, 0x1000005F, 0x10000060};

bool is_backhand(const CombatManeuver& row) { return BACKHAND_MOTIONS.contains(row.motion); }

// The sample built once for the tests that only read it.
class SampleArchive : public ::testing::Test {
 protected:
  // The steps depend on each other: the image comes from the builder, and the file on disk from
  // the image. A failed ASSERT returns at once and leaves the later pointers null.
  static void SetUpTestSuite() {
    builder_ = new testing::ArchiveBuilder(sample_archive_builder(DEFAULT_SAMPLE_SEED));
    auto built = builder_->build();
    ASSERT_TRUE(built) << built.error();
    built_ = new testing::BuiltArchive(std::move(*built));
    directory_ = new TemporaryDirectory();
    ASSERT_TRUE(testing::write_file(*directory_ / "portal.dat", built_->bytes));
  }
  // Deleting a null pointer does nothing, so this also works after a setup that stopped halfway.
  static void TearDownTestSuite() {
    delete directory_;
    delete built_;
    delete builder_;
  }

  // Opens the file anew on each call, so tests share the bytes on disk but no database object.
  static DatDatabase open_sample() {
    auto database = DatDatabase::open(*directory_ / "portal.dat");
    EXPECT_TRUE(database) << database.error().debug();
    return std::move(*database);
  }

  static inline testing::ArchiveBuilder* builder_ = nullptr;
  static inline testing::BuiltArchive* built_ = nullptr;
  static inline TemporaryDirectory* directory_ = nullptr;
};

// The bounds are loose so that a change of seed or mix need not touch them. With 3291 files, about
// two in five compressed gives some 1316, between the floor of 1000 and the ceiling of 3291 / 2 =
// 1645.
TEST_F(SampleArchive, HasThousandsOfFilesManyCompressedInADeepTreeOfScatteredBlocks) {
  const DatDatabase database = open_sample();
  EXPECT_GE(database.entries().size(), 3000U);
  EXPECT_GE(built_->depth, 4U);

  std::size_t compressed = 0;
  std::size_t chains_that_jump = 0;
  const std::uint32_t block_size = database.header().block_size;
  for (const auto& [id, entry] : database.entries()) {
    if (entry.is_compressed()) ++compressed;
    // A block starts with a 4-byte link, which leaves 1020 of 1024 bytes for data. A file of 1020
    // bytes fits in one block and has no link to judge; one of 1021 needs a second.
    if (entry.size > block_size - 4) {
      // The first block's link: the chain's next block, which a sequential
      // layout would place right after it.
      const std::uint32_t next =
          decode_fixed32(std::span<const std::uint8_t, 4>(&built_->bytes[entry.offset], 4));
      // Offsets index the raw image directly. A first block at 4096 followed by one at 5120 is
      // sequential; any other link counts as a jump, at most once per file because later links are
      // not followed.
      if (next != entry.offset + block_size) ++chains_that_jump;
    }
  }
  EXPECT_GE(compressed, 1000U);
  EXPECT_LE(compressed, database.entries().size() / 2);
  EXPECT_GE(chains_that_jump, 1000U);
  const DatFileEntry* table = database.entries().find(file_type::COMBAT_MANEUVER_TABLE_ID);
  ASSERT_NE(table, nullptr);
  EXPECT_TRUE(table->is_compressed());
}

// Walks the builder's list and not the database's entries, so a file lost from the tree fails here
// too. Compressed and plain files go through the same get_file call, and the first mismatch ends
// the test with its id.
TEST_F(SampleArchive, EveryFileReadsBackAsBuilt) {
  const DatDatabase database = open_sample();
  for (const testing::ArchiveFile& file : builder_->files()) {
    const auto bytes = database.get_file(file.id);
    ASSERT_TRUE(bytes) << fmt::format("{:08X}: {}", file.id, bytes.error().message());
    ASSERT_EQ(*bytes, file.contents) << fmt::format("{:08X}", file.id);
  }
}

TEST_F(SampleArchive, TableHasThreeSlashBackhandRowsUnderTheShieldStanceAndMoreElsewhere) {
  const DatDatabase database = open_sample();
  const auto table = file_type::read_combat_maneuver_table(database);
  ASSERT_TRUE(table) << table.error().message;
  EXPECT_EQ(*table, testing::sample_combat_maneuver_table(DEFAULT_SAMPLE_SEED));
  EXPECT_EQ(table->id, file_type::COMBAT_MANEUVER_TABLE_ID);

  std::vector<CombatManeuver> shield_backhands;
  std::set<std::uint32_t> stances;
  std::set<std::uint32_t> other_backhand_stances;
  std::size_t shield_rows = 0;
  for (const CombatManeuver& row : table->combat_maneuvers) {
    stances.insert(row.style);
    if (row.style == SWORD_SHIELD_COMBAT) ++shield_rows;
    // Stances and shield rows are counted above this line because they cover the whole table; what
    // follows concerns backhand rows only.
    if (!is_backhand(row)) continue;
    if (row.style == SWORD_SHIELD_COMBAT) {
      shield_backhands.push_back(row);
    } else {
      other_backhand_stances.insert(row.style);
    }
  }
  EXPECT_GE(stances.size(), 10U);
  EXPECT_GE(table->combat_maneuvers.size(), 200U);
  // With exactly three backhand rows required below, a fourth shield row proves that the stance
  // also holds other motions, so a reader of the table has to filter by motion.
  EXPECT_GT(shield_rows, 3U);
  ASSERT_EQ(shield_backhands.size(), 3U);
  std::set<std::uint32_t> heights;
  for (const CombatManeuver& row : shield_backhands) {
    heights.insert(row.attack_height);
    EXPECT_EQ(row.attack_type, file_type::ATTACK_TYPE_SLASH);
  }
  // Three rows and three distinct heights mean one row per height; a repeated height would shrink
  // the set to two.
  EXPECT_EQ(heights, (std::set<std::uint32_t>{1, 2, 3}));
  EXPECT_GE(other_backhand_stances.size(), 2U);
}

// Comparing with == inside EXPECT_TRUE keeps the archive's bytes out of the failure message.
TEST_F(SampleArchive, SameSeedGivesTheSameBytesAndAnotherSeedOthers) {
  const auto again = sample_archive_builder(DEFAULT_SAMPLE_SEED).build();
  const auto other = sample_archive_builder(DEFAULT_SAMPLE_SEED + 1).build();
  ASSERT_TRUE(again && other);
  EXPECT_TRUE(again->bytes == built_->bytes);
  EXPECT_FALSE(other->bytes == built_->bytes);
}

// Runs a built program as a child process with only `environment`.
ProgramRun run(const std::filesystem::path& program, const std::vector<std::string>& arguments,
               const std::vector<std::string>& environment = {}) {
  auto result = run_program(program, arguments, {.environment = environment});
  EXPECT_TRUE(result) << result.error();
  // A program that could not be run has already failed the expectation above; the empty ProgramRun
  // lets the caller go on reading fields.
  return result ? std::move(*result) : ProgramRun{};
}

// Extends the same-seed guarantee across processes: the generator's file must equal the image
// built in this one.
TEST_F(SampleArchive, GeneratorWritesTheSampleAndTheAuditPassesIt) {
  const TemporaryDirectory output;
  const std::filesystem::path path = output / "portal.dat";
  const ProgramRun generated = run(GENERATOR_PROGRAM, {path.string()});
  EXPECT_EQ(generated.exit_status, 0);
  EXPECT_EQ(generated.standard_error, "");
  EXPECT_TRUE(generated.standard_output.starts_with(fmt::format("Wrote {}: ", path.string())))
      << generated.standard_output;
  EXPECT_FALSE(std::filesystem::exists(output / "portal.dat.partial"));

  // Without --seed, the default seed's sample.
  std::ifstream stream(path, std::ios::binary);
  // Stream buffer iterators skip no whitespace, and conversion to uint8_t keeps byte values, so a
  // char of -1 becomes 255.
  const std::vector<std::uint8_t> written(std::istreambuf_iterator<char>(stream), {});
  EXPECT_TRUE(written == built_->bytes);

  // The audit finds the archive through the environment variable. --show-output asks for the text
  // of a passing check, which the last expectation searches.
  const ProgramRun audit =
      run(AUDIT_PROGRAM, {"shield_stance_has_three_backhand_rows", "--show-output"},
          {"BRACKENMOOR_PORTAL_DAT=" + path.string()});
  EXPECT_EQ(audit.exit_status, 0) << audit.standard_output;
  const std::string& report = audit.standard_output;
  EXPECT_NE(report.find("test shield_stance_has_three_backhand_rows ... ok\n"), std::string::npos)
      << report;
  // The text spans a line break, so the High row must come directly after the count line. Its
  // stance is SWORD_SHIELD_COMBAT.
  EXPECT_NE(report.find("but retail CMT 0x30000000 contains 3 Backhand* row(s):\n"
                        "  stance=0x80000040 height=High type=0x0004 "),
            std::string::npos)
      << report;
}

// The generator program on command lines that it refuses or cannot carry out.
class GeneratorProgram : public ::testing::Test {
 protected:
  TemporaryDirectory directory_;
};

TEST_F(GeneratorProgram, BadCommandLineExitsTwoAndWritesNothing) {
  const std::string usage_hint = "Try 'generate_sample_archive --help'.\n";
  struct Case {
    std::vector<std::string> arguments;
    std::string standard_error;
  };
  // The upper limit is the largest 64-bit unsigned value, which -1 would wrap to, so a sign has to
  // be refused and not converted.
  const Case cases[] = {
      {{}, "generate_sample_archive: missing PATH\n" + usage_hint},
      {{""}, "generate_sample_archive: missing PATH\n" + usage_hint},
      {{"--seed"}, "generate_sample_archive: --seed needs a value\n" + usage_hint},
      {{"--seed", "x1", "a.dat"},
       "generate_sample_archive: the seed 'x1' is not a number from 0 to 18446744073709551615\n" +
           usage_hint},
      {{"--seed=-1", "a.dat"},
       "generate_sample_archive: the seed '-1' is not a number from 0 to 18446744073709551615\n" +
           usage_hint},
      {{"--verbose", "a.dat"},
       "generate_sample_archive: unknown option '--verbose'\n" + usage_hint},
      {{"a.dat", "b.dat"},
       "generate_sample_archive: one PATH only, but also got 'b.dat'\n" + usage_hint},
  };
  for (const Case& test_case : cases) {
    // The cases share the expectations below, so the joined arguments tell which one failed.
    SCOPED_TRACE(fmt::format("{}", fmt::join(test_case.arguments, " ")));
    const ProgramRun result = run(GENERATOR_PROGRAM, test_case.arguments);
    EXPECT_EQ(result.exit_status, 2);
    EXPECT_EQ(result.standard_output, "");
    EXPECT_EQ(result.standard_error, test_case.standard_error);
  }
  // These relative names resolve against the test's working directory, where a leftover a.dat or
  // b.dat would fail the test.
  EXPECT_FALSE(std::filesystem::exists("a.dat"));
  EXPECT_FALSE(std::filesystem::exists("b.dat"));
}

TEST_F(GeneratorProgram, UnwritablePathExitsOneNamingItAndLeavesNothing) {
  const std::filesystem::path missing_directory = directory_ / "missing";
  const std::string path = (missing_directory / "portal.dat").string();
  const ProgramRun result = run(GENERATOR_PROGRAM, {path});
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_EQ(result.standard_output, "");
  // The error names the .partial file because the generator writes there first and moves it to
  // PATH afterwards.
  EXPECT_EQ(result.standard_error, "generate_sample_archive: cannot write " + path +
                                       ".partial: No such file or directory\n");
  EXPECT_FALSE(std::filesystem::exists(missing_directory));

  // A directory in the way of the rename.
  std::filesystem::create_directories(directory_ / "taken" / "portal.dat" / "inside");
  // The parent directory exists, so the partial file can be written and the failure comes at the
  // move. The partial file must then be gone as well.
  const ProgramRun blocked =
      run(GENERATOR_PROGRAM, {(directory_ / "taken" / "portal.dat").string()});
  EXPECT_EQ(blocked.exit_status, 1);
  EXPECT_TRUE(blocked.standard_error.starts_with("generate_sample_archive: cannot move "))
      << blocked.standard_error;
  EXPECT_FALSE(std::filesystem::exists(directory_ / "taken" / "portal.dat.partial"));
}

// Requested help goes to standard output with status 0, whereas a bad command line uses standard
// error and status 2.
TEST_F(GeneratorProgram, HelpDescribesTheCommandLine) {
  const ProgramRun result = run(GENERATOR_PROGRAM, {"--help"});
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_TRUE(
      result.standard_output.starts_with("Usage: generate_sample_archive [--seed N] PATH\n"))
      << result.standard_output;
  EXPECT_NE(result.standard_output.find("--seed N"), std::string::npos);
  EXPECT_EQ(result.standard_error, "");
}

}  // namespace
}  // namespace brackenmoor_dat::tools
