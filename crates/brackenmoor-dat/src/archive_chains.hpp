// ArchiveChains: the block chains of an open archive, as its readers share
// them: the file, its layout (the block size, and the length the file had
// when it was opened) and the chain table, which remembers where the chains
// of blocks without payload end. An open archive (DatDatabase) owns one; its
// single reads and the bulk reader walk chains through it.
#pragma once

#include <cstdint>
#include <memory>

#include <brackenmoor_dat/read_only_file.hpp>

#include "block_chain.hpp"
#include "chain_ends.hpp"

namespace brackenmoor_dat {

class ArchiveChains {
 public:
  // Reads `file`, of `file_length` bytes when opened, in blocks of `block_size`.
  ArchiveChains(ReadOnlyFile file, std::uint32_t block_size, std::uint64_t file_length);
  ArchiveChains(const ArchiveChains&) = delete;
  ArchiveChains& operator=(const ArchiveChains&) = delete;

  // The archive file, for positioned reads only.
  const ReadOnlyFile& file() const noexcept { return file_; }

  // The file's length when it was opened: no read goes beyond it.
  std::uint64_t file_length() const noexcept { return file_length_; }

  // What a chain walk needs to know of the archive. Its chain table may be
  // used from several threads at once.
  ChainLayout layout() const noexcept {
    return ChainLayout{block_size_, file_length_, chain_ends_.get()};
  }

 private:
  ReadOnlyFile file_;
  std::uint32_t block_size_;
  std::uint64_t file_length_;
  // Present exactly when blocks have no payload (block size 4).
  std::unique_ptr<ChainEnds> chain_ends_;
};

}  // namespace brackenmoor_dat
