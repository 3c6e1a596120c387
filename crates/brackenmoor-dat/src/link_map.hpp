// LinkMap: the link of every block of an archive, learnt in one pass of large
// sequential reads of the whole file, so that the bulk reader knows every
// chain before it reads any payload, however the blocks are laid out. Blocks
// lie at offsets of one residue modulo the block size (those of the files'
// first blocks); a block elsewhere is not in the map.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <vector>

#include <brackenmoor_dat/io_error.hpp>
#include <brackenmoor_dat/read_only_file.hpp>

#include "read_stop.hpp"

namespace brackenmoor_dat {

class LinkMap {
 public:
  // The most memory a map takes; an archive whose map would take more is not mapped.
  static constexpr std::size_t MOST_BYTES = std::size_t{16} << 20;
  // The bytes read at once in the pass.
  static constexpr std::size_t PASS_READ = std::size_t{256} << 10;

  // The links of the blocks of `block_size` at `residue` modulo the block size
  // in `file` (of `file_length` bytes when opened), read front to back by
  // `threads` threads (the calling one among them) in reads of about
  // PASS_READ bytes, with `stop` asked before each; nothing when the map
  // would take more than MOST_BYTES, or blocks are shorter than their links. Fails with the first
  // read's error (Interrupted once `stop` is requested). Throws std::bad_alloc when the map cannot
  // be allocated.
  static std::optional<std::expected<LinkMap, IoError>> learn(
      const ReadOnlyFile& file, std::uint64_t file_length, std::uint32_t block_size,
      std::uint32_t residue, const ReadStop& stop, unsigned threads);

  // The residue modulo the block size at which the mapped blocks lie.
  std::uint32_t residue() const noexcept { return residue_; }

  // Starts fetching the link of the block at `block` into the processor's
  // caches, ahead of a lookup that would otherwise wait for it.
  void prefetch(std::uint32_t block) const noexcept {
    if (block < residue_) return;
    const std::size_t index = (block - residue_) / block_size_;
    if (index < links_.size()) __builtin_prefetch(&links_[index]);
  }

  // The link of the block at `block`, when the map holds it: the block lies
  // at the map's residue and its link within the file.
  std::optional<std::uint32_t> link(std::uint32_t block) const noexcept {
    if (block < residue_ || (block - residue_) % block_size_ != 0) return std::nullopt;
    const std::size_t index = (block - residue_) / block_size_;
    if (index >= links_.size()) return std::nullopt;
    return links_[index];
  }

 private:
  LinkMap(std::uint32_t block_size, std::uint32_t residue, std::size_t blocks)
      : block_size_(block_size), residue_(residue), links_(blocks) {}

  std::uint32_t block_size_;
  std::uint32_t residue_;
  std::vector<std::uint32_t> links_;
};

}  // namespace brackenmoor_dat
