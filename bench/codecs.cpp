/*
 * Puts LRS, zlib and LZ4 behind one pair of function signatures, listed in a constant table that
 * callers walk whole or search by name. The zlib and LZ4 wrappers report failure only through the
 * length of the buffer, so a caller finds out by comparing the output with the plain bytes.
 */
#include "codecs.hpp"

#include <algorithm>

#include <lz4.h>
#include <zlib.h>

#include <brackenmoor_dat/testing/lrs_encoder.hpp>
#include <brackenmoor_dat/utils.hpp>

namespace brackenmoor_dat::bench {
namespace {

Bytes lrs_compress(const Bytes& plain) { return testing::compress_lrs(plain); }

void lrs_decompress(const Bytes& stored, Bytes& output) { output = utils::decompress_lrs(stored); }

Bytes zlib_compress(const Bytes& plain) {
  // The worst-case size, enough even for data that does not shrink; compress2 then sets `length`
  // to the bytes written.
  uLongf length = compressBound(static_cast<uLong>(plain.size()));
  Bytes stored(length);
  if (compress2(stored.data(), &length, plain.data(), static_cast<uLong>(plain.size()),
                Z_DEFAULT_COMPRESSION) != Z_OK) {
    return {};
  }
  stored.resize(length);
  return stored;
}

void zlib_decompress(const Bytes& stored, Bytes& output) {
  // The size of `output` on entry is the room zlib may fill, so after a failure the caller must
  // size the buffer again before reusing it.
  uLongf length = static_cast<uLongf>(output.size());
  if (uncompress(output.data(), &length, stored.data(), static_cast<uLong>(stored.size())) !=
      Z_OK) {
    length = 0;
  }
  output.resize(length);
}

Bytes lz4_compress(const Bytes& plain) {
  Bytes stored(static_cast<std::size_t>(LZ4_compressBound(static_cast<int>(plain.size()))));
  const int length = LZ4_compress_default(
      reinterpret_cast<const char*>(plain.data()), reinterpret_cast<char*>(stored.data()),
      static_cast<int>(plain.size()), static_cast<int>(stored.size()));
  stored.resize(static_cast<std::size_t>(length > 0 ? length : 0));
  return stored;
}

void lz4_decompress(const Bytes& stored, Bytes& output) {
  // A negative result means a malformed stream or too little room; it becomes an empty output, not
  // a huge size_t.
  const int length = LZ4_decompress_safe(
      reinterpret_cast<const char*>(stored.data()), reinterpret_cast<char*>(output.data()),
      static_cast<int>(stored.size()), static_cast<int>(output.size()));
  output.resize(static_cast<std::size_t>(length > 0 ? length : 0));
}

constexpr Codec CODECS[] = {
    {"lrs", lrs_compress, lrs_decompress},
    {"zlib", zlib_compress, zlib_decompress},
    {"lz4", lz4_compress, lz4_decompress},
};

}  // namespace

std::span<const Codec> codecs() noexcept { return CODECS; }

const Codec* find_codec(std::string_view name) noexcept {
  const auto found = std::ranges::find(CODECS, name, &Codec::name);
  // Points into the static table, so it stays valid for the whole run.
  return found == std::end(CODECS) ? nullptr : &*found;
}

}  // namespace brackenmoor_dat::bench
