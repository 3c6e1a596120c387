// Opening archives whose directories are made to hurt: branches that all lead
// to the same next node, so that a walk loading a node each time a branch
// reaches it would visit 11^1465 or 62^39 nodes, in sparse files of a
// gigabyte and at block sizes that give one byte of payload or none. Each
// opens in bounded processor time and memory, measured on a child process
// through its resource usage.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "test_support.hpp"

namespace brackenmoor_dat {
namespace {

using testing::ArchiveImage;
using testing::TemporaryDirectory;
using namespace test_support;

// Processor time of the child that opens the archive: a few times what it
// takes under sanitizers, where walking the branches would take hours.
constexpr double MOST_PROCESSOR_SECONDS = 2.0;
// Growth of the child's peak resident set while it opens the archive: a few
// times the window of reads and the index, where keeping every visit's entries
// would take gigabytes.
constexpr long MOST_PEAK_GROWTH_KIB = 48 * 1024;

// What opening an archive cost a child process, and what it gave.
struct OpeningCost {
  double processor_seconds = 0;
  long peak_growth_kib = 0;
  std::string outcome;  // the count of files, or the error
};

// This process's resident set in KiB.
long resident_set_kib() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0;
  long resident = 0;
  statm >> pages >> resident;
  return resident * (::sysconf(_SC_PAGESIZE) / 1024);
}

// Opens `archive` in a child process, which reports the growth of its peak
// resident set over what it held when it started, and what it opened.
OpeningCost cost_of_opening(const std::filesystem::path& archive) {
  int channel[2];
  if (::pipe(channel) != 0) throw std::runtime_error("pipe failed");
  const pid_t child = ::fork();
  if (child == 0) {
    // A child starts with a peak resident set of what it holds at the fork.
    const long resident_at_start = resident_set_kib();
    const auto database = DatDatabase::open(archive);
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    const std::string report = std::to_string(usage.ru_maxrss - resident_at_start) + " " +
                               (database ? std::to_string(database->entries().size()) + " files"
                                         : database.error().message());
    const auto written = ::write(channel[1], report.data(), report.size());
    ::_exit(written == static_cast<ssize_t>(report.size()) ? 0 : 1);
  }
  ::close(channel[1]);
  std::string report;
  char buffer[512];
  ssize_t count = 0;
  while ((count = ::read(channel[0], buffer, sizeof buffer)) > 0) {
    report.append(buffer, static_cast<std::size_t>(count));
  }
  ::close(channel[0]);
  int status = 0;
  rusage usage{};
  if (::wait4(child, &status, 0, &usage) != child) throw std::runtime_error("wait4 failed");
  OpeningCost cost;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    cost.outcome = "the child failed";
    return cost;
  }
  const std::size_t space = report.find(' ');
  cost.peak_growth_kib = std::stol(report.substr(0, space));
  cost.outcome = report.substr(space + 1);
  const auto seconds = [](const timeval& time) {
    return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6;
  };
  cost.processor_seconds = seconds(usage.ru_utime) + seconds(usage.ru_stime);
  return cost;
}

// Appends `node` as a chain of `block_size`-byte blocks laid out one after
// another; without payload (block size 4), two blocks of links and a last
// block holding the node. Returns the first block's offset.
std::uint32_t append_node_chain(ArchiveImage& image, const DirectoryNode& node,
                                std::uint32_t block_size) {
  const std::uint32_t payload = block_size - BLOCK_LINK_SIZE;
  std::vector<std::uint32_t> blocks;
  if (payload == 0) {
    blocks = {image.allocate(BLOCK_LINK_SIZE), image.allocate(BLOCK_LINK_SIZE),
              image.allocate(BLOCK_LINK_SIZE + NODE_SIZE)};
  } else {
    const std::uint32_t count = (NODE_SIZE + payload - 1) / payload;
    const std::uint32_t first = image.allocate(std::size_t{count} * block_size);
    for (std::uint32_t block = 0; block < count; ++block)
      blocks.push_back(first + block * block_size);
  }
  image.put_node(blocks, node, block_size);
  return blocks.front();
}

// `levels` nodes of `entries` entries each (ids distinct), every followed
// branch slot of a node leading to the next level's node; the header's root
// is the first level. Returns the image.
ArchiveImage every_branch_to_the_next_node(std::size_t levels, std::uint32_t entries,
                                           std::uint32_t block_size) {
  ArchiveImage image(HEADER_OFFSET + HEADER_SIZE);
  // Laid out from the last level up, so that each node knows its child.
  std::uint32_t next = 0;
  for (std::size_t level = levels; level-- > 0;) {
    DirectoryNode node;
    node.entry_count = entries;
    for (std::uint32_t slot = 0; slot < entries; ++slot) {
      node.entry_slots[slot] = entry_for(static_cast<std::uint32_t>(level) * 100 + slot, slot);
    }
    if (next != 0)
      std::fill_n(node.branches.begin(), std::min<std::size_t>(entries + 1, BRANCH_SLOT_COUNT),
                  next);
    next = append_node_chain(image, node, block_size);
  }
  image.put_header(header_with(block_size, next));
  return image;
}

TEST(HostileDirectoryTest, BranchesToSharedNodesOpenInBoundedTimeAndMemory) {
  struct Case {
    const char* name;
    std::size_t levels;
    std::uint32_t entries;
    std::uint32_t block_size;
    // The length the file is cut or extended to: 0 keeps the image's own.
    std::uint64_t file_length;
  };
  const Case cases[] = {
      {"61 entries and 62 branches a node, in a sparse file of 1 GiB", 40, 61, NODE_BLOCK_SIZE,
       std::uint64_t{1} << 30},
      {"block size 5: 12 MiB of nodes, each one byte a block", 1466, 10, 5, 0},
      {"block size 4: blocks without payload", 1466, 10, 4, 0},
  };
  TemporaryDirectory directory;
  for (const Case& test_case : cases) {
    SCOPED_TRACE(test_case.name);
    const auto path = directory / "hostile.dat";
    ASSERT_TRUE(
        every_branch_to_the_next_node(test_case.levels, test_case.entries, test_case.block_size)
            .write_to(path));
    if (test_case.file_length != 0) std::filesystem::resize_file(path, test_case.file_length);

    const OpeningCost cost = cost_of_opening(path);
    EXPECT_EQ(cost.outcome, std::to_string(test_case.levels * test_case.entries) + " files");
    EXPECT_LT(cost.processor_seconds, MOST_PROCESSOR_SECONDS);
    EXPECT_LT(cost.peak_growth_kib, MOST_PEAK_GROWTH_KIB);
  }
}

}  // namespace
}  // namespace brackenmoor_dat
