// The read floor of opening: reads the list of positioned reads in READS (each
// a little-endian 64-bit offset, a 32-bit length and 4 bytes of padding), then
// opens ARCHIVE and makes every read, in order, into one buffer, and closes it.
// Plain system calls only, as the least a program that reads a directory must do.
// Usage: read_floor_program ARCHIVE READS; exits 0 when every read was whole.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>

namespace {

// One entry of READS.
struct PositionedRead {
  std::uint64_t offset;
  std::uint32_t length;
  std::uint32_t padding;
};

// The most reads and the longest read the floor takes.
constexpr std::size_t MOST_READS = 1 << 20;
constexpr std::size_t LONGEST_READ = 1 << 16;

PositionedRead reads[MOST_READS];
unsigned char buffer[LONGEST_READ];

}  // namespace

int main(int argument_count, char** arguments) {
  if (argument_count != 3) return 2;
  const int list = ::open(arguments[2], O_RDONLY | O_CLOEXEC);
  if (list < 0) return 2;
  const ssize_t listed = ::read(list, reads, sizeof reads);
  ::close(list);
  if (listed < 0 || listed % static_cast<ssize_t>(sizeof(PositionedRead)) != 0) return 2;
  const auto count = static_cast<std::size_t>(listed) / sizeof(PositionedRead);

  const int archive = ::open(arguments[1], O_RDONLY | O_CLOEXEC);
  if (archive < 0) return 1;
  for (std::size_t index = 0; index < count; ++index) {
    const PositionedRead& read = reads[index];
    if (read.length > LONGEST_READ ||
        ::pread(archive, buffer, read.length, static_cast<off_t>(read.offset)) !=
            static_cast<ssize_t>(read.length)) {
      return 1;
    }
  }
  ::close(archive);
  return 0;
}
