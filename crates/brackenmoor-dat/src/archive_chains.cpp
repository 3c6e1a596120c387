/*
 * Builds the state that an open archive's chain walks share.
 */
#include "archive_chains.hpp"

#include <utility>

#include <brackenmoor_dat/archive_format.hpp>

namespace brackenmoor_dat {

ArchiveChains::ArchiveChains(ReadOnlyFile file, std::uint32_t block_size, std::uint64_t file_length)
    : file_(std::move(file)), block_size_(block_size), file_length_(file_length) {
  // Stays null for other sizes; ChainWalk dereferences it only when the payload is 0.
  if (block_size_ == BLOCK_LINK_SIZE) chain_ends_ = std::make_unique<ChainEnds>();
}

}  // namespace brackenmoor_dat
