// The options of `mount -o`: what is read, passed on and refused.
#include "mount_options.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace brackenmoor_dat::explorer {
namespace {

// The vector owns the braced list for the length of the call, because parse_mount_options takes a
// span and keeps nothing alive itself.
std::expected<MountSettings, std::string> parse(std::vector<std::string_view> lists) {
  return parse_mount_options(lists);
}

TEST(MountOptionsTest, OwnOptionsAreReadAndStandardOnesPassedOnAsGiven) {
  // Unescaped by the compiler, the second list reads fsname=portal\, copy\\two,,max_threads=3. The
  // escaped comma stays in the value, the doubled backslash becomes one, and the empty item
  // between the two commas is skipped. Settings from both lists end up in one result.
  const auto settings =
      parse({"cache_size=64M,allow_other", "fsname=portal\\, copy\\\\two,,max_threads=3"});
  ASSERT_TRUE(settings) << settings.error();
  EXPECT_EQ(settings->cache_bytes, std::uint64_t{64} << 20);
  EXPECT_EQ(settings->most_threads, 3U);
  EXPECT_EQ(settings->passed_on,
            (std::vector<std::string>{"allow_other", "fsname=portal, copy\\two"}));

  const auto defaults = parse({});
  ASSERT_TRUE(defaults);
  EXPECT_EQ(defaults->cache_bytes, DEFAULT_CACHE_BYTES);
  EXPECT_EQ(defaults->most_threads, DEFAULT_MOST_THREADS);
  EXPECT_TRUE(defaults->passed_on.empty());
}

TEST(MountOptionsTest, UnknownRefusedAndMalformedOptionsAreUsageErrors) {
  struct Case {
    std::string_view list;
    std::string message;
  };
  // An accepted option earlier in the list does not save it: "ro,rw" fails on rw. In the modules
  // case the message names the first unknown option, without its value.
  const Case cases[] = {
      {"modules=subdir,subdir=/etc",
       "unknown mount option 'modules' (the options -o takes are listed by 'mount --help')"},
      {"blkdev",
       "mount option 'blkdev' refused: it would make the mount open the block device named by "
       "fsname, a path outside the mount"},
      {"ro,rw", "mount option 'rw' refused: the mount is read-only"},
      {"suid", "mount option 'suid' refused: set-user-id bits are always ignored"},
      {"dev", "mount option 'dev' refused: device files are always ignored"},
      {"allow_other=yes", "mount option 'allow_other' takes no value"},
      {"fsname", "mount option 'fsname' needs a value: fsname=NAME"},
      {"max_threads=0", "max_threads takes a number of threads from 1 to 1000, not '0'"},
      {"a\\b", "in mount options 'a\\b', a backslash must come before a comma or a backslash"},
      {"cache_size=1T",
       "cache_size takes a number of bytes, optionally followed by K, M or G, not '1T'"},
  };
  for (const Case& test_case : cases) {
    SCOPED_TRACE(test_case.list);
    const auto settings = parse({test_case.list});
    ASSERT_FALSE(settings);
    EXPECT_EQ(settings.error(), test_case.message);
    // The check of a single list must give the very message the parser gives.
    EXPECT_EQ(check_mount_options(test_case.list), std::unexpected(test_case.message));
  }
}

TEST(MountOptionsTest, ByteSizesTakeBinarySuffixesUpToTwoToTheSixtyThree) {
  // The last pair is the upper limit: 8589934592 is 2^33, and 2^33 times 2^30 is 2^63.
  const std::pair<std::string_view, std::uint64_t> sizes[] = {
      {"0", 0},           {"4096", 4096},
      {"1K", 1024},       {"256M", 256ULL << 20},
      {"2G", 2ULL << 30}, {"8589934592G", 1ULL << 63}};
  for (const auto& [text, bytes] : sizes) EXPECT_EQ(parse_byte_size(text), bytes) << text;
  // 8589934593G lies one gibibyte above the limit, and the twenty nines do not even fit in 64 bits
  // before a suffix is considered.
  for (const std::string_view text :
       {"", "K", "-1", "+1", "1.5M", "12 M", "1k", "8589934593G", "99999999999999999999"}) {
    EXPECT_FALSE(parse_byte_size(text)) << text;
  }
}

}  // namespace
}  // namespace brackenmoor_dat::explorer
