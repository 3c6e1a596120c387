// DirectoryChainReader: the directory walk's reads of node chains from the
// archive file, in fewer and larger reads than read_file_data makes, with the
// same bytes and the same errors.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>

#include <brackenmoor_dat/archive_format.hpp>
#include <brackenmoor_dat/error.hpp>
#include <brackenmoor_dat/read_only_file.hpp>

#include "block_chain.hpp"
#include "directory_walk.hpp"
#include "read_window.hpp"

namespace brackenmoor_dat {

// Gathers each node as read_file_data(offset, NODE_SIZE) does, giving the same
// bytes or the same error (Io, Corruption), but reads differently:
// - when a node spans a few large blocks, each block's link and the payload
//   the node still needs from it in one positioned read;
// - when it spans many small ones (or blocks without payload), through a
//   window of large positioned reads, so that chains laid out in order cost a
//   few reads for many nodes.
// Not safe for concurrent use; `file` must outlive the reader.
class DirectoryChainReader final : public DirectoryNodeSource {
 public:
  DirectoryChainReader(const ReadOnlyFile& file, const ChainLayout& layout) noexcept;

  // The bytes of the node whose chain starts at `offset`; fails with Io (a
  // read fails, or the chain runs past the end of the file), Corruption (a
  // chain of blocks without payload that never ends), or throws
  // std::bad_alloc when the window's buffer cannot be made.
  std::expected<void, DatError> read_node(std::uint32_t offset,
                                          std::span<std::uint8_t, NODE_SIZE> into) override;

 private:
  // read_node through the window.
  std::expected<void, DatError> read_through_window(std::uint32_t offset,
                                                    std::span<std::uint8_t, NODE_SIZE> into);
  // read_node a block at a time.
  std::expected<void, DatError> read_by_blocks(std::uint32_t offset,
                                               std::span<std::uint8_t, NODE_SIZE> into);

  const ReadOnlyFile& file_;
  ChainLayout layout_;
  bool through_window_;
  ReadWindow window_;
  // The last block read whole: its payload, as far as the node needed it.
  std::array<std::uint8_t, BLOCK_LINK_SIZE + NODE_SIZE> block_{};
  std::uint64_t block_data_offset_ = 0;
  std::size_t block_data_length_ = 0;
};

}  // namespace brackenmoor_dat
