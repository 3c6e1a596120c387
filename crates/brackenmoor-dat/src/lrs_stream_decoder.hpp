// LrsStreamDecoder: the LRS decoding of utils::decompress_lrs, fed the stored
// bytes in pieces and handing out the plain bytes in pieces, so that a file
// of any size is decoded in constant memory. Back-references reach at most
// 4,095 bytes back, so the decoder keeps only that much of what it made.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

namespace brackenmoor_dat {

// Receives plain bytes, valid only during the call; returns whether to go on.
using PlainBytesSink = std::function<bool(std::span<const std::uint8_t>)>;

// Decodes one stored file. The plain bytes handed out, taken together, are
// exactly those decompress_lrs gives for all the stored bytes taken together,
// however they are divided. Holds about PIECE_SIZE bytes.
class LrsStreamDecoder {
 public:
  // The most plain bytes handed out at once.
  static constexpr std::size_t PIECE_SIZE = std::size_t{64} << 10;

  LrsStreamDecoder();

  // Takes the next stored bytes, handing plain bytes to `sink` whenever a
  // piece is full. False when `sink` said to stop.
  bool take(std::span<const std::uint8_t> stored, const PlainBytesSink& sink);

  // The stored bytes have all been taken: hands what is left to `sink`.
  // False when `sink` said to stop.
  bool finish(const PlainBytesSink& sink);

  // The size the stored bytes declare, once their first four are taken.
  std::optional<std::uint32_t> declared_size() const noexcept { return declared_size_; }

  // The plain bytes made so far, handed out or not.
  std::uint64_t produced() const noexcept { return base_ + buffer_.size(); }

 private:
  // Appends one plain byte; hands out a full piece first. False when `sink`
  // said to stop.
  bool append(std::uint8_t byte, const PlainBytesSink& sink);

  // Appends `length` bytes copied from `distance` back (from the first plain
  // byte while the distance reaches before it), up to the declared size.
  bool copy_back_reference(std::size_t distance, std::size_t length, const PlainBytesSink& sink);

  // Hands out the bytes not yet handed out, keeping the last 4,095 for
  // back-references.
  bool hand_out(const PlainBytesSink& sink);

  // The first four stored bytes while they are still fewer than four.
  std::vector<std::uint8_t> header_;
  std::optional<std::uint32_t> declared_size_;
  // Decoding has stopped (the declared size is made, or an end marker or a
  // back-reference into nothing was met): later bytes are ignored.
  bool stopped_ = false;
  unsigned flags_ = 0;
  unsigned mask_ = 0;  // the flag bit of the next token; 0: the next byte is a flag byte
  // The first byte of a back-reference whose second byte has not come yet.
  std::optional<std::uint8_t> reference_low_;
  // Plain bytes from absolute position base_ on; those from handed_out_ on
  // have not been handed out yet.
  std::vector<std::uint8_t> buffer_;
  std::uint64_t base_ = 0;
  std::size_t handed_out_ = 0;
};

}  // namespace brackenmoor_dat
