// The codecs whose decompression the benchmarks compare: LRS, and zlib and
// LZ4, which a user would reach for instead. Each compresses a plain corpus
// once and restores it as often as it is timed.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace brackenmoor_dat::bench {

using Bytes = std::vector<std::uint8_t>;

// A codec: its compression, done once before timing, and its decompression,
// timed, which leaves the plain bytes in `output` (sized to the plain length
// beforehand, for the codecs that write into a given buffer). A stream the
// codec cannot restore leaves `output` short or empty.
struct Codec {
  const char* name;
  Bytes (*compress)(const Bytes& plain);
  void (*decompress)(const Bytes& stored, Bytes& output);
};

// LRS ("lrs", this library's decoder, returning a new buffer per call as its
// callers get it), zlib ("zlib") and LZ4's safe decompression ("lz4").
std::span<const Codec> codecs() noexcept;

// The codec of that name, or nullptr.
const Codec* find_codec(std::string_view name) noexcept;

}  // namespace brackenmoor_dat::bench
