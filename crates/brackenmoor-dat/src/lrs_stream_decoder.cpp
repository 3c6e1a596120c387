#include "lrs_stream_decoder.hpp"

#include <algorithm>
#include <cstring>

#include <brackenmoor_dat/archive_format.hpp>
#include <brackenmoor_dat/coding.hpp>

#include <brackenmoor_dat/internal/lrs_decoder.hpp>

namespace brackenmoor_dat {

LrsStreamDecoder::LrsStreamDecoder() { buffer_.reserve(LRS_MAXIMUM_DISTANCE + PIECE_SIZE); }

bool LrsStreamDecoder::hand_out(const PlainBytesSink& sink) {
  if (handed_out_ < buffer_.size() &&
      !sink(std::span<const std::uint8_t>(buffer_).subspan(handed_out_))) {
    return false;
  }
  const std::size_t kept = std::min(buffer_.size(), LRS_MAXIMUM_DISTANCE);
  const std::size_t dropped = buffer_.size() - kept;
  std::memmove(buffer_.data(), buffer_.data() + dropped, kept);
  buffer_.resize(kept);
  base_ += dropped;
  handed_out_ = kept;
  return true;
}

bool LrsStreamDecoder::append(std::uint8_t byte, const PlainBytesSink& sink) {
  if (buffer_.size() - handed_out_ == PIECE_SIZE && !hand_out(sink)) return false;
  buffer_.push_back(byte);
  if (produced() == *declared_size_) stopped_ = true;
  return true;
}

bool LrsStreamDecoder::copy_back_reference(std::size_t distance, std::size_t length,
                                           const PlainBytesSink& sink) {
  for (std::size_t copied = 0; copied < length && !stopped_; ++copied) {
    // From `distance` back, or from the first plain byte while the distance
    // reaches before it; both lie in the buffer, which keeps the last 4,095
    // bytes and, until it first hands out a piece, everything.
    const std::uint64_t position = produced();
    const std::uint64_t source = distance <= position ? position - distance : 0;
    if (!append(buffer_[static_cast<std::size_t>(source - base_)], sink)) return false;
  }
  return true;
}

bool LrsStreamDecoder::take(std::span<const std::uint8_t> stored, const PlainBytesSink& sink) {
  if (!declared_size_) {
    const std::size_t wanted = LRS_DECLARED_SIZE_LENGTH - header_.size();
    const std::size_t taken = std::min(wanted, stored.size());
    header_.insert(header_.end(), stored.begin(), stored.begin() + taken);
    stored = stored.subspan(taken);
    if (header_.size() < LRS_DECLARED_SIZE_LENGTH) return true;
    declared_size_ = decode_fixed32(std::span(header_).first<LRS_DECLARED_SIZE_LENGTH>());
    stopped_ = *declared_size_ == 0;
  }
  for (const std::uint8_t byte : stored) {
    if (stopped_) return true;
    if (reference_low_) {
      const std::size_t distance = reference_distance(*reference_low_, byte);
      const std::size_t length = reference_length(byte);
      reference_low_.reset();
      // Distance 0 is the end marker; a reference into an empty output has
      // nothing to copy and ends decoding as well.
      if (distance == 0 || produced() == 0) {
        stopped_ = true;
        return true;
      }
      if (!copy_back_reference(distance, length, sink)) return false;
      mask_ >>= 1;
    } else if (mask_ == 0) {
      flags_ = byte;
      mask_ = 0x80;
    } else if ((flags_ & mask_) != 0) {
      reference_low_ = byte;
    } else {
      if (!append(byte, sink)) return false;
      mask_ >>= 1;
    }
  }
  return true;
}

bool LrsStreamDecoder::finish(const PlainBytesSink& sink) {
  // Too short to declare a size: the stored bytes are the file.
  if (!declared_size_) buffer_ = header_;
  return hand_out(sink);
}

}  // namespace brackenmoor_dat
