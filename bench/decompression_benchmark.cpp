// decompress_lrs beside zlib's uncompress and LZ4's safe decompression, each
// restoring the same plain corpus from its own compressed form. Throughput
// counts plain output bytes. decompress_lrs returns a new buffer per call, as
// its callers get it; the other two write into a buffer made once.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <lz4.h>
#include <zlib.h>

#include <brackenmoor_dat/testing/lrs_encoder.hpp>
#include <brackenmoor_dat/utils.hpp>

#include "corpora.hpp"

namespace brackenmoor_dat::bench {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Size of each plain corpus: large enough to dwarf per-call overhead, small
// enough to stay in the second-level cache of a server core with its output.
constexpr std::size_t CORPUS_SIZE = 512 * 1024;
constexpr std::uint64_t CORPUS_SEED = 20240611;

struct Corpus {
  const char* name;
  Bytes (*make)(std::size_t, std::uint64_t);
};

constexpr Corpus CORPORA[] = {
    {"text", text_like_corpus},
    {"table", table_like_corpus},
};

// A codec: its compression, done once before timing, and its decompression,
// timed, which leaves the plain bytes in `output` (sized to the plain length
// beforehand, for the codecs that write into a given buffer).
struct Codec {
  const char* name;
  Bytes (*compress)(const Bytes& plain);
  void (*decompress)(const Bytes& stored, Bytes& output);
};

Bytes lrs_compress(const Bytes& plain) { return testing::compress_lrs(plain); }

void lrs_decompress(const Bytes& stored, Bytes& output) { output = utils::decompress_lrs(stored); }

Bytes zlib_compress(const Bytes& plain) {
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

void decompress(benchmark::State& state, const Corpus& corpus, const Codec& codec) {
  const Bytes plain = corpus.make(CORPUS_SIZE, CORPUS_SEED);
  const Bytes stored = codec.compress(plain);
  Bytes output(plain.size());
  // A codec that does not restore the corpus is not measured.
  codec.decompress(stored, output);
  if (output != plain) {
    state.SkipWithError("the codec does not restore the corpus");
    return;
  }
  for (auto _ : state) {
    codec.decompress(stored, output);
    benchmark::DoNotOptimize(output.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * plain.size()));
  state.counters["stored_per_plain"] =
      static_cast<double>(stored.size()) / static_cast<double>(plain.size());
}

[[maybe_unused]] const bool registered = [] {
  for (const Corpus& corpus : CORPORA) {
    for (const Codec& codec : CODECS) {
      benchmark::RegisterBenchmark(
          (std::string("decompress/") + corpus.name + "/" + codec.name).c_str(), decompress,
          std::cref(corpus), std::cref(codec));
    }
  }
  return true;
}();

}  // namespace
}  // namespace brackenmoor_dat::bench
