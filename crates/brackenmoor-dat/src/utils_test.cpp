/*
 * Pins down LRS decompression, the bound on its output size and the search for the portal archive,
 * mostly with tables of hand-built cases. A stream is a four-byte little-endian size, then groups
 * of one flag byte and up to eight tokens; a clear flag bit marks a literal byte, a set one a
 * two-byte back-reference. The path tests use real files and links in a temporary directory made
 * afresh for each test.
 */
#include <brackenmoor_dat/utils.hpp>

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include <brackenmoor_dat/internal/portal_dat_choice.hpp>
#include <brackenmoor_dat/testing/archive_image.hpp>
#include <brackenmoor_dat/testing/temporary_directory.hpp>

namespace brackenmoor_dat::utils {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes text_bytes(std::string_view text) { return {text.begin(), text.end()}; }

// Damage gives no error from decompress_lrs: the output is whatever was decoded before the stream
// went wrong.
TEST(DecompressLrsTest, DecodesStreamsAndStopsEarlyOnDamage) {
  struct Case {
    const char* name;
    Bytes stored;
    Bytes plain;
  };
  // In the first stream 0x40 is binary 01000000, so a literal 'a' comes first and a reference
  // second. The reference's 0x01 is the distance, and the low nibble of 0x02 plus 2 is the length,
  // 4, which makes 1 + 4 = 5 bytes. In the third, distance 3 from position 2 falls before the
  // start and gives byte 0, and from position 3 it reaches byte 0 itself, hence "abaa".
  const Case cases[] = {
      {"literal then run of distance 1", {5, 0, 0, 0, 0x40, 'a', 0x01, 0x02}, text_bytes("aaaaa")},
      {"distance 2 alternates", {5, 0, 0, 0, 0x20, 'a', 'b', 0x02, 0x01}, text_bytes("ababa")},
      {"distance before the start copies byte 0",
       {4, 0, 0, 0, 0x20, 'a', 'b', 0x03, 0x00},
       text_bytes("abaa")},
      {"empty input", {}, {}},
      {"one to three bytes come back unchanged", {1, 2, 3}, {1, 2, 3}},
      {"size only", {9, 0, 0, 0}, {}},
      {"size 0 ignores tokens", {0, 0, 0, 0, 0x00, 'a', 'b'}, {}},
      {"output stops at the size inside a copy",
       {3, 0, 0, 0, 0x40, 'a', 0x01, 0x0F},
       text_bytes("aaa")},
      {"stream ends before the size", {10, 0, 0, 0, 0x00, 'a', 'b'}, text_bytes("ab")},
      {"flag byte last",
       {10, 0, 0, 0, 0x00, 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 0x80},
       text_bytes("abcdefgh")},
      {"one byte of a reference left", {10, 0, 0, 0, 0x40, 'a', 0x01}, text_bytes("a")},
      {"distance 0 ends decoding", {10, 0, 0, 0, 0x40, 'a', 0x00, 0x00, 'b'}, text_bytes("a")},
      {"reference into empty output ends decoding", {10, 0, 0, 0, 0x80, 0x01, 0x00, 'b'}, {}},
      {"length 17 with distance 1", {18, 0, 0, 0, 0x40, 'z', 0x01, 0x0F}, Bytes(18, 'z')},
      {"flag bits from the most significant",
       {9, 0, 0, 0, 0x01, 'a', 'b', 'c', 'd', 'e', 'f', 'g', 0x07, 0x00},
       text_bytes("abcdefgab")},
      {"bytes after the size are ignored",
       {2, 0, 0, 0, 0x00, 'a', 'b', 'c', 'd'},
       text_bytes("ab")},
      {"a second flag byte after eight tokens",
       {10, 0, 0, 0, 0x00, '1', '2', '3', '4', '5', '6', '7', '8', 0x40, '9', 0x01, 0x00},
       text_bytes("1234567899")},
  };
  for (const Case& test_case : cases) {
    SCOPED_TRACE(test_case.name);
    EXPECT_EQ(decompress_lrs(test_case.stored), test_case.plain);
  }
}

TEST(DecompressLrsTest, DistanceTakesBitsEightToElevenFromTheHighNibble) {
  // 256 literals (0, 1, ..., 255), then a reference of distance 0x100, length 2.
  Bytes stored = {0x02, 0x01, 0, 0};
  Bytes plain;
  for (int literal = 0; literal < 256; ++literal) {
    // Every group of eight literals needs its own flag byte, here with all bits clear.
    if (literal % 8 == 0) stored.push_back(0x00);
    stored.push_back(static_cast<std::uint8_t>(literal));
    plain.push_back(static_cast<std::uint8_t>(literal));
  }
  // The 256 literals fill 32 groups exactly, so 0x80 opens a new one with a reference as its first
  // token. Its bytes 0x00 and 0x10 give distance 0x00 + (1 << 8) = 256 and length 0 + 2, which
  // copies bytes 0 and 1 and reaches the declared 0x0102 = 258 bytes.
  stored.insert(stored.end(), {0x80, 0x00, 0x10});
  plain.insert(plain.end(), {0, 1});
  EXPECT_EQ(decompress_lrs(stored), plain);
}

TEST(DecompressLrsTest, DamagedSizeReservesOnlyWhatTheStreamCanProduce) {
  // Declares 4 GiB - 1 bytes but holds one literal and one reference.
  const Bytes stored = {0xFF, 0xFF, 0xFF, 0xFF, 0x40, 'q', 0x01, 0x0F};
  const Bytes plain = decompress_lrs(stored);
  EXPECT_EQ(plain, Bytes(18, 'q'));
  // The capacity shows what was reserved. Four token bytes make at most one group, and eight
  // references of 17 bytes are 136, so the declared size must not decide the reservation.
  EXPECT_LE(plain.capacity(), 136U);
}

// The bound a free-space check counts on: no stream of a given stored size
// gives more, and the densest stream (a literal, then back-references of 17
// bytes) comes within two groups' output of it.
TEST(MostLrsPlainSizeTest, BoundsEveryStreamOfItsStoredSize) {
  // Below four bytes the input comes back unchanged, so the bound is the size itself; at exactly
  // four there are no tokens, and it drops to 0.
  for (std::uint64_t size = 0; size < 4; ++size) EXPECT_EQ(most_lrs_plain_size(size), size);
  EXPECT_EQ(most_lrs_plain_size(4), 0U);
  EXPECT_EQ(most_lrs_plain_size(6), 136U);  // the bomb of a 6-byte stream declaring 4 GiB - 1

  // A full group of references takes 1 + 8 * 2 = 17 bytes, so the lengths include both neighbours
  // of that boundary.
  for (const std::size_t token_bytes : {1U, 2U, 3U, 16U, 17U, 18U, 100U, 4096U}) {
    SCOPED_TRACE(token_bytes);
    // Declares 4 GiB - 1; flag bytes are all set but the first group's first token.
    Bytes densest = {0xFF, 0xFF, 0xFF, 0xFF};
    // Offset of the current group's flag byte. The value 4 means the first group, which must begin
    // with a literal because a reference into empty output ends decoding.
    std::size_t flag_at = 0;
    unsigned tokens_left = 0;
    while (densest.size() - 4 < token_bytes) {
      if (tokens_left == 0) {
        flag_at = densest.size();
        densest.push_back(flag_at == 4 ? 0x7F : 0xFF);
        tokens_left = 8;
      } else if (flag_at == 4 && tokens_left == 8) {
        densest.push_back('d');
        --tokens_left;
      } else {
        densest.insert(densest.end(), {0x01, 0x0F});  // distance 1, 17 bytes
        --tokens_left;
      }
    }
    // A two-byte reference can overshoot by one byte. Cut back, it leaves half a reference, which
    // ends decoding without output.
    densest.resize(4 + token_bytes);
    const std::uint64_t bound = most_lrs_plain_size(densest.size());
    const std::uint64_t produced = decompress_lrs(densest).size();
    EXPECT_LE(produced, bound);
    // One group of slack would be too little. With 17 token bytes the first group takes 16 and
    // gives 1 + 7 * 17 = 120 bytes, and the last byte is a flag with no tokens; the bound is 2 *
    // 136 = 272, which is 152 more.
    EXPECT_LE(bound, produced + 2 * 136);
  }
}

TEST(DecompressLrsCheckedTest, GivesTheBytesOnlyWhenTheStreamMakesItsDeclaredSize) {
  constexpr std::uint32_t id = 0x0E000003;
  const auto short_stream = [](std::uint32_t declared, std::uint64_t produced) {
    return std::unexpected(DatError(DatError::DecompressionFailed{id, declared, produced}));
  };
  struct Case {
    const char* name;
    Bytes stored;
    std::expected<Bytes, DatError> plain;
  };
  // Reaching the declared size is enough even when bytes follow it. Otherwise the error carries
  // the declared size and the number of bytes made before decoding stopped.
  const Case cases[] = {
      {"whole stream", {5, 0, 0, 0, 0x40, 'a', 0x01, 0x02}, text_bytes("aaaaa")},
      {"empty input", {}, Bytes{}},
      {"one to three bytes come back unchanged", {1, 2, 3}, Bytes{1, 2, 3}},
      {"size 0 ignores tokens", {0, 0, 0, 0, 0x00, 'a', 'b'}, Bytes{}},
      {"bytes after the size are ignored",
       {2, 0, 0, 0, 0x00, 'a', 'b', 'c', 'd'},
       text_bytes("ab")},
      {"size only", {9, 0, 0, 0}, short_stream(9, 0)},
      {"stream ends before the size", {10, 0, 0, 0, 0x00, 'a', 'b'}, short_stream(10, 2)},
      {"distance 0 ends decoding", {10, 0, 0, 0, 0x40, 'a', 0x00, 0x00, 'b'}, short_stream(10, 1)},
      {"damaged size",
       {0xFF, 0xFF, 0xFF, 0xFF, 0x40, 'q', 0x01, 0x0F},
       short_stream(0xFFFFFFFF, 18)},
  };
  for (const Case& test_case : cases) {
    SCOPED_TRACE(test_case.name);
    EXPECT_EQ(decompress_lrs_checked(id, test_case.stored), test_case.plain);
  }
  EXPECT_EQ(
      decompress_lrs_checked(id, Bytes{10, 0, 0, 0, 0x00, 'a', 'b'}).error().message(),
      "Failed to recover compressed file 0E000003: its stream declares 10 bytes but produced 2");
}

// Location of the portal archive: the environment variable's value, then the
// fallback fixed at build time.
class PortalDatPathTest : public ::testing::Test {
 protected:
  // Must stay ahead of the two paths, whose initialisers use it: members are initialised in the
  // order they are declared.
  testing::TemporaryDirectory directory;
  std::filesystem::path archive = directory / "portal.dat";
  std::filesystem::path missing = directory / "missing.dat";

  // Three arbitrary bytes will do, since these tests ask only which path is chosen and never open
  // it as an archive.
  void SetUp() override { ASSERT_TRUE(testing::write_file(archive, Bytes{1, 2, 3})); }
};

TEST_F(PortalDatPathTest, VariableFirstThenFallbackThenNothing) {
  const std::string relative = std::filesystem::relative(archive).string();
  const std::string invalid_utf8 = archive.string() + "\xFF";
  // The byte 0xFF cannot occur in UTF-8. Creating the file makes sure that the name's encoding,
  // not a missing file, is what sends the choice to the fallback.
  ASSERT_TRUE(testing::write_file(invalid_utf8, Bytes{}));
  const std::string link = (directory / "link").string();
  std::filesystem::create_symlink(archive, link);
  const std::string dangling = (directory / "dangling").string();
  // The link itself exists but its target does not, so a check that did not follow links would
  // wrongly accept it.
  std::filesystem::create_symlink(missing, dangling);

  struct Case {
    const char* name;
    // Null stands for an unset variable, as getenv reports it. Passing values directly lets these
    // cases run without changing the environment.
    const char* value;
    std::filesystem::path fallback;
    std::optional<std::filesystem::path> expected;
  };
  const Case cases[] = {
      {"existing file", archive.c_str(), missing, archive},
      {"relative value comes back as given", relative.c_str(), missing, relative},
      {"directory counts", directory.path().c_str(), missing, directory.path()},
      {"link followed", link.c_str(), missing, link},
      {"unset: fallback", nullptr, archive, archive},
      {"empty: fallback", "", archive, archive},
      {"not UTF-8, though it exists: fallback", invalid_utf8.c_str(), archive, archive},
      {"names nothing: fallback", missing.c_str(), archive, archive},
      {"dangling link: fallback", dangling.c_str(), archive, archive},
      {"neither exists", missing.c_str(), missing, std::nullopt},
  };
  for (const Case& test_case : cases) {
    SCOPED_TRACE(test_case.name);
    EXPECT_EQ(choose_portal_dat_path(test_case.value, test_case.fallback), test_case.expected);
  }
}

TEST_F(PortalDatPathTest, FallbackJoinsTheLibraryDirectoryWithoutNormalising) {
  const std::string fallback = fallback_portal_dat_path().string();
  EXPECT_TRUE(fallback_portal_dat_path().is_absolute());
  // Compared as text, so resolving the ".." parts would break this expectation.
  EXPECT_TRUE(fallback.ends_with("/brackenmoor-dat/../../dats/portal.dat")) << fallback;
}

TEST_F(PortalDatPathTest, ReadsTheEnvironmentVariable) {
  const std::string variable(PORTAL_DAT_VARIABLE);
  ASSERT_EQ(::setenv(variable.c_str(), archive.c_str(), 1), 0);
  EXPECT_EQ(get_portal_dat_path(), archive);
  ASSERT_EQ(::setenv(variable.c_str(), missing.c_str(), 1), 0);
  // Compared with the result for an unset variable rather than a fixed path, so the test holds
  // whether or not an archive exists at the fallback location.
  EXPECT_EQ(get_portal_dat_path(), choose_portal_dat_path(nullptr, fallback_portal_dat_path()));
  ::unsetenv(variable.c_str());
}

}  // namespace
}  // namespace brackenmoor_dat::utils
