// ChainPieces: a file that the bulk reader hands over in pieces, read
// through a window of its own when its visitor asks: its stored bytes, or
// its plain bytes as LrsStreamDecoder makes them, in constant memory.
#pragma once

#include <brackenmoor_dat/bulk_reader.hpp>

#include "block_chain.hpp"
#include "read_window.hpp"

namespace brackenmoor_dat {

class ChainPieces final : public FilePieces {
 public:
  // The most bytes handed over in one piece.
  static constexpr std::size_t PIECE_SIZE = std::size_t{1} << 20;

  // The file of `entry` turned into `contents`, read through `window`; all
  // must outlive the pieces.
  ChainPieces(const ChainLayout& layout, ReadWindow& window, const DatFileEntry& entry,
              BulkContents contents) noexcept
      : layout_(layout), window_(window), entry_(entry), contents_(contents) {}

  FileCheck read(const PieceVisitor& visit) override;

 private:
  const ChainLayout& layout_;
  ReadWindow& window_;
  const DatFileEntry& entry_;
  BulkContents contents_;
};

}  // namespace brackenmoor_dat
