#include "chain_pieces.hpp"

#include <algorithm>
#include <vector>

#include <brackenmoor_dat/utils.hpp>

#include "lrs_stream_decoder.hpp"
#include "read_stop.hpp"
#include "window_chains.hpp"

namespace brackenmoor_dat {

FileCheck ChainPieces::read(const PieceVisitor& visit) {
  // Bytes are handed over in whole pieces, however small the views of the
  // chain that they come from; a piece takes no more room than the file can
  // fill, so that a small file handed over in pieces costs no more memory
  // than its bytes.
  const bool decoded = entry_.is_compressed() && contents_ != BulkContents::Stored;
  const std::uint64_t most_bytes = decoded ? utils::most_lrs_plain_size(entry_.size) : entry_.size;
  std::vector<std::uint8_t> piece;
  piece.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(PIECE_SIZE, most_bytes)));
  const auto hand_over = [&](std::span<const std::uint8_t> bytes) {
    while (!bytes.empty()) {
      const std::size_t taken = std::min(bytes.size(), PIECE_SIZE - piece.size());
      piece.insert(piece.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(taken));
      bytes = bytes.subspan(taken);
      if (piece.size() == PIECE_SIZE) {
        if (!visit(piece)) return false;
        piece.clear();
      }
    }
    return true;
  };
  const FileCheck stopped = std::unexpected(ReadStop::stopped_error());

  LrsStreamDecoder decoder;
  const PlainBytesSink plain = hand_over;
  const ChainBytesSink stored =
      [&](std::span<const std::uint8_t> bytes) -> std::expected<void, IoError> {
    if (decoded ? decoder.take(bytes, plain) : hand_over(bytes)) return {};
    return std::unexpected(ReadStop::stopped_error());
  };
  if (auto walked = stream_chain(layout_, window_, entry_, stored); !walked) {
    return std::unexpected(std::move(walked).error());
  }
  if (decoded && !decoder.finish(plain)) return stopped;
  if (!piece.empty() && !visit(piece)) return stopped;

  const std::uint64_t plain_size = decoded ? decoder.produced() : entry_.size;
  const auto declared = decoder.declared_size();
  if (decoded && contents_ == BulkContents::Checked && declared && plain_size != *declared) {
    return std::unexpected(DatError::DecompressionFailed{
        .file_id = entry_.id, .declared_size = *declared, .produced_size = plain_size});
  }
  return FileSizes{entry_.size, plain_size};
}

}  // namespace brackenmoor_dat
