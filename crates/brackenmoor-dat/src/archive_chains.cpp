#include "archive_chains.hpp"

#include <utility>

#include <brackenmoor_dat/archive_format.hpp>

namespace brackenmoor_dat {

ArchiveChains::ArchiveChains(ReadOnlyFile file, std::uint32_t block_size, std::uint64_t file_length)
    : file_(std::move(file)), block_size_(block_size), file_length_(file_length) {
  if (block_size_ == BLOCK_LINK_SIZE) chain_ends_ = std::make_unique<ChainEnds>();
}

const LinkMap* ArchiveChains::links(std::uint32_t residue, bool may_learn, const ReadStop& stop,
                                    unsigned threads) const {
  const std::lock_guard lock(links_mutex_);
  if (!links_ && may_learn) {
    auto learnt = LinkMap::learn(file_, file_length_, block_size_, residue, stop, threads);
    if (learnt && *learnt) links_ = std::move(**learnt);
  }
  if (links_ && links_->residue() == residue) return &*links_;
  return nullptr;
}

}  // namespace brackenmoor_dat
