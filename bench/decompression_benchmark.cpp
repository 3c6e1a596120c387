// decompress_lrs beside zlib's uncompress and LZ4's safe decompression, each
// restoring the same plain streams from its own compressed forms, one stream
// per iteration in turn (see DECOMPRESSION_STREAMS). Throughput counts plain
// output bytes. decompress_lrs returns a new buffer per call, as its callers
// get it; the other two write into a buffer made once.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "codecs.hpp"
#include "corpora.hpp"

namespace brackenmoor_dat::bench {
namespace {

void decompress(benchmark::State& state, const Corpus& corpus, const Codec& codec) {
  const std::vector<Bytes> plains = decompression_streams(corpus);
  std::vector<Bytes> stored;
  std::size_t stored_bytes = 0;
  Bytes output;
  for (const Bytes& plain : plains) {
    stored.push_back(codec.compress(plain));
    stored_bytes += stored.back().size();
    // A codec that does not restore the corpus is not measured.
    output.resize(plain.size());
    codec.decompress(stored.back(), output);
    if (output != plain) {
      state.SkipWithError("the codec does not restore the corpus");
      return;
    }
  }
  std::size_t next = 0;
  for (auto _ : state) {
    codec.decompress(stored[next], output);
    benchmark::DoNotOptimize(output.data());
    next = (next + 1) % stored.size();
  }
  state.SetBytesProcessed(
      static_cast<std::int64_t>(state.iterations() * DECOMPRESSION_CORPUS_SIZE));
  state.counters["stored_per_plain"] =
      static_cast<double>(stored_bytes) /
      static_cast<double>(DECOMPRESSION_CORPUS_SIZE * plains.size());
}

[[maybe_unused]] const bool registered = [] {
  for (const Corpus& corpus : decompression_corpora()) {
    for (const Codec& codec : codecs()) {
      benchmark::RegisterBenchmark(
          (std::string("decompress/") + corpus.name + "/" + codec.name).c_str(), decompress,
          std::cref(corpus), std::cref(codec));
    }
  }
  return true;
}();

}  // namespace
}  // namespace brackenmoor_dat::bench
