// The explorer on the synthetic sample portal archive: thousands of files in a
// four-level directory. Every file reads back through `extract --all` and a
// spread of them through `cat`; `ls --json` lists them all; `cmt` finds the
// three sword-and-shield Backhand rows.
#include <filesystem>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <brackenmoor_dat/testing/temporary_directory.hpp>
#include <sample_archive.hpp>

#include "test_archives.hpp"

namespace brackenmoor_dat::explorer::testing {
namespace {

// Every how many files of the sample `cat` is run on.
constexpr std::size_t CAT_STRIDE = 97;

// The sample written to disk, and what reading it must give.
struct PortalSample {
  std::filesystem::path path;
  brackenmoor_dat::testing::ArchiveBuilder builder;
  // For each id, the index of the builder's file that the archive's index keeps.
  std::unordered_map<std::uint32_t, std::size_t> winners;

  const std::vector<std::uint8_t>& contents_of(std::uint32_t id) const {
    return builder.files()[winners.at(id)].contents;
  }
};

// The sample portal archive, written on first use.
const PortalSample& portal_sample() {
  static const PortalSample sample = [] {
    PortalSample made{.path = scratch_directory() / "portal.dat",
                      .builder = tools::sample_archive_builder(tools::DEFAULT_SAMPLE_SEED),
                      .winners = {}};
    auto built = made.builder.write_to(made.path);
    if (!built) throw std::runtime_error(built.error());
    made.winners = std::move(built->winners);
    return made;
  }();
  return sample;
}

TEST(SampleArchiveAcceptanceTest, LsJsonListsEveryFile) {
  const PortalSample& sample = portal_sample();
  const auto result = run_explorer({"ls", sample.path.string(), "--json"});
  ASSERT_EQ(result.exit_status, 0) << result.standard_error;
  const auto listing = nlohmann::json::parse(result.standard_output);
  ASSERT_EQ(listing.size(), sample.winners.size());
  for (const auto& entry : listing) {
    EXPECT_TRUE(sample.winners.contains(entry.at("id").get<std::uint32_t>())) << entry;
  }
}

TEST(SampleArchiveAcceptanceTest, ExtractAllWritesEveryFileWithItsBytes) {
  const PortalSample& sample = portal_sample();
  brackenmoor_dat::testing::TemporaryDirectory output;
  const auto result = run_explorer({"extract", sample.path.string(), "--all", "-o", output.path()});
  ASSERT_EQ(result.exit_status, 0) << result.standard_error;
  std::size_t mismatches = 0;
  for (const auto& [id, file] : sample.winners) {
    if (file_bytes(output / fmt::format("0x{:08X}.bin", id)) != sample.contents_of(id)) {
      ++mismatches;
    }
  }
  EXPECT_EQ(mismatches, 0U);
  EXPECT_TRUE(result.standard_output.starts_with(
      fmt::format("extracted {} files (", sample.winners.size())))
      << result.standard_output;
}

TEST(SampleArchiveAcceptanceTest, CatGivesTheBytesOfASpreadOfFiles) {
  const PortalSample& sample = portal_sample();
  std::size_t index = 0;
  for (const auto& [id, file] : sample.winners) {
    if (index++ % CAT_STRIDE != 0 && id != 0x30000000) continue;
    const auto result = run_explorer({"cat", sample.path.string(), fmt::to_string(id)});
    ASSERT_EQ(result.exit_status, 0) << result.standard_error;
    const auto& expected = sample.contents_of(id);
    EXPECT_EQ(result.standard_output, std::string(expected.begin(), expected.end())) << id;
  }
}

TEST(SampleArchiveAcceptanceTest, CmtFindsThreeSlashBackhandRowsUnderSwordAndShield) {
  const auto result =
      run_explorer({"cmt", portal_sample().path.string(), "--stance", "SwordShieldCombat"});
  ASSERT_EQ(result.exit_status, 0) << result.standard_error;
  for (const char* row : {"High    Slash", "Medium  Slash", "Low     Slash"}) {
    EXPECT_NE(result.standard_output.find(row), std::string::npos) << row;
  }
  std::size_t backhand_rows = 0;
  for (std::size_t at = result.standard_output.find("Backhand"); at != std::string::npos;
       at = result.standard_output.find("Backhand", at + 1)) {
    ++backhand_rows;
  }
  EXPECT_EQ(backhand_rows, 3U) << result.standard_output;
}

}  // namespace
}  // namespace brackenmoor_dat::explorer::testing
