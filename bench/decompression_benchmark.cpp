// decompress_lrs beside zlib's uncompress and LZ4's safe decompression, each
// restoring the same plain corpus from its own compressed form. Throughput
// counts plain output bytes. decompress_lrs returns a new buffer per call, as
// its callers get it; the other two write into a buffer made once.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include <benchmark/benchmark.h>

#include "codecs.hpp"
#include "corpora.hpp"

namespace brackenmoor_dat::bench {
namespace {

void decompress(benchmark::State& state, const Corpus& corpus, const Codec& codec) {
  const Bytes plain = corpus.make(DECOMPRESSION_CORPUS_SIZE, DECOMPRESSION_CORPUS_SEED);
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
