// LinkReadAhead: the links of one chain's blocks, read for a walk that only
// lists them. After a jump a link is read alone, as the single reads do; while
// the chain runs on through blocks that follow each other in the file, the
// links of the blocks ahead are read with it, in reads that double up to
// MOST_AHEAD bytes. So a scattered chain costs one 4-byte read per block and a
// chain laid out in order a few large reads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <vector>

#include <brackenmoor_dat/io_error.hpp>
#include <brackenmoor_dat/read_only_file.hpp>

namespace brackenmoor_dat {

class LinkReadAhead {
 public:
  // The most bytes one read takes.
  static constexpr std::size_t MOST_AHEAD = std::size_t{256} << 10;

  // Reads `file`, of `file_length` bytes when it was opened, whose blocks are
  // `block_size` bytes long; the file must outlive the reader.
  LinkReadAhead(const ReadOnlyFile& file, std::uint64_t file_length,
                std::uint32_t block_size) noexcept
      : file_(file), file_length_(file_length), block_size_(block_size) {}

  // The link of the block at `block`, with the result and the error of
  // reading its 4 bytes straight from the file. Throws std::bad_alloc when
  // the read ahead's buffer cannot grow.
  std::expected<std::uint32_t, IoError> operator()(std::uint32_t block);

 private:
  const ReadOnlyFile& file_;
  std::uint64_t file_length_;
  std::uint32_t block_size_;
  std::vector<std::uint8_t> buffer_;
  std::uint64_t start_ = 0;  // file offset of buffer_[0]
  std::size_t length_ = 0;   // bytes of buffer_ holding the file from start_
  std::size_t ahead_ = 0;    // bytes the last read took
  std::uint64_t next_ = 0;   // the block right after the last one read
};

}  // namespace brackenmoor_dat
