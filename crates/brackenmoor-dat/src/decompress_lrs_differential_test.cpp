// decompress_lrs, with each way of decoding whole groups that this machine
// runs, against a plain decoder that follows the algorithm one byte at a
// time, on random streams that reach every path of the fast decoders: whole
// groups, copies of every distance class, overlapping short distances,
// distances before the start of the output, early ends, and every truncation
// of the input (read from memory that ends at an unreadable page) and of the
// declared size.
#include <brackenmoor_dat/utils.hpp>

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <brackenmoor_dat/internal/lrs_decoder.hpp>
#include <brackenmoor_dat/testing/lrs_encoder.hpp>
#include <brackenmoor_dat/testing/prng.hpp>
#include <brackenmoor_dat/testing/reference_lrs_decoder.hpp>

namespace brackenmoor_dat::utils {
namespace {

using Bytes = std::vector<std::uint8_t>;
using testing::Prng;
using testing::reference_decompress_lrs;

const char* decoding_name(LrsGroupDecoding decoding) {
  switch (decoding) {
    case LrsGroupDecoding::Portable: return "groups decoded token by token";
    case LrsGroupDecoding::Vector: return "groups decoded from vector lanes";
  }
  return "unknown group decoding";
}

// decompress_lrs and every group decoding this machine runs give `expected`.
void expect_every_decoding_gives(std::span<const std::uint8_t> stored, const Bytes& expected) {
  ASSERT_EQ(decompress_lrs(stored), expected);
  for (const LrsGroupDecoding decoding : available_lrs_group_decodings()) {
    SCOPED_TRACE(decoding_name(decoding));
    ASSERT_EQ(decode_lrs(stored, decoding), expected);
  }
}

void put_declared_size(Bytes& stored, std::size_t size) {
  for (std::size_t byte = 0; byte < 4; ++byte)
    stored[byte] = static_cast<std::uint8_t>(size >> (8 * byte));
}

// Which distances a stream's back-references take. All but BeforeStart point
// into the output produced, as an encoder's do.
enum class Distances {
  Any,          // 1 to 4095
  Short,        // 1 to 20: the overlapping copies
  ChunkEdges,   // around 8 and 16, where the copy strategy changes
  BeforeStart,  // mostly beyond the output produced so far
};

struct StreamShape {
  const char* name;
  unsigned reference_percent;
  Distances distances;
  // One back-reference in this many ends the stream with distance 0.
  unsigned end_marker_one_in = 0;
};

const StreamShape SHAPES[] = {
    {"mixed tokens, any distance", 50, Distances::Any},
    {"mostly references, short distances", 85, Distances::Short},
    {"only references at the chunk edges", 100, Distances::ChunkEdges},
    {"distances before the start of the output", 60, Distances::BeforeStart},
    {"mostly literals", 10, Distances::Any},
    {"end marker somewhere", 50, Distances::Short, 400},
};

// A distance of the given kind, with `produced` (at least 1) bytes of output so far.
std::size_t draw_distance(Prng& prng, Distances distances, std::size_t produced) {
  const auto within = [&](std::size_t most) { return 1 + prng.below(std::min(most, produced)); };
  switch (distances) {
    case Distances::Any: return within(4095);
    case Distances::Short: return within(20);
    case Distances::ChunkEdges: {
      const std::size_t edges[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 15, 16, 17, 31, 32, 33};
      return std::min(edges[prng.below(std::size(edges))], produced);
    }
    case Distances::BeforeStart:
      return prng.below(3) == 0 ? within(20)
                                : std::min<std::size_t>(produced + 1 + prng.below(40), 4095);
  }
  return 1;
}

// A stream of `token_count` tokens of `shape`; its declared size is what it decodes to.
Bytes random_stream(const StreamShape& shape, std::uint64_t seed, std::size_t token_count) {
  Prng prng(seed);
  Bytes stored(4);
  std::size_t produced = 0;
  std::size_t flag_position = 0;
  for (std::size_t token = 0; token < token_count; ++token) {
    if (token % 8 == 0) {
      flag_position = stored.size();
      stored.push_back(0);
    }
    // The first token is a literal: a reference into an empty output ends the stream.
    const bool is_reference = produced > 0 && prng.below(100) < shape.reference_percent;
    if (!is_reference) {
      stored.push_back(static_cast<std::uint8_t>(prng.next()));
      ++produced;
      continue;
    }
    stored[flag_position] |= static_cast<std::uint8_t>(0x80U >> (token % 8));
    const bool ends = shape.end_marker_one_in != 0 && prng.below(shape.end_marker_one_in) == 0;
    const std::size_t distance = ends ? 0 : draw_distance(prng, shape.distances, produced);
    const std::size_t length_code = prng.below(16);
    stored.push_back(static_cast<std::uint8_t>(distance & 0xFF));
    stored.push_back(static_cast<std::uint8_t>((distance >> 8) << 4 | length_code));
    produced += length_code + 2;
  }
  Bytes unbounded = stored;
  put_declared_size(unbounded, 0xFFFFFFFF);
  put_declared_size(stored, reference_decompress_lrs(unbounded).size());
  return stored;
}

// A copy of some bytes that ends flush against a page that cannot be read, so
// that reading one byte past their end faults.
class BytesBeforeGuardPage {
 public:
  explicit BytesBeforeGuardPage(const Bytes& bytes) {
    const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    length_ = (bytes.size() + page - 1) / page * page + page;
    void* mapped =
        ::mmap(nullptr, length_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) throw std::runtime_error("mmap failed");
    mapping_ = static_cast<std::uint8_t*>(mapped);
    std::uint8_t* const guard = mapping_ + length_ - page;
    if (::mprotect(guard, page, PROT_NONE) != 0) throw std::runtime_error("mprotect failed");
    if (!bytes.empty()) std::memcpy(guard - bytes.size(), bytes.data(), bytes.size());
    bytes_ = std::span<const std::uint8_t>(guard - bytes.size(), bytes.size());
  }
  BytesBeforeGuardPage(const BytesBeforeGuardPage&) = delete;
  BytesBeforeGuardPage& operator=(const BytesBeforeGuardPage&) = delete;
  ~BytesBeforeGuardPage() { ::munmap(mapping_, length_); }

  std::span<const std::uint8_t> bytes() const noexcept { return bytes_; }

 private:
  std::uint8_t* mapping_ = nullptr;
  std::size_t length_ = 0;
  std::span<const std::uint8_t> bytes_;
};

std::string describe(const StreamShape& shape, std::uint64_t seed) {
  return std::string(shape.name) + ", seed " + std::to_string(seed);
}

TEST(DecompressLrsDifferentialTest, MatchesThePlainDecoderOnRandomStreams) {
  for (const StreamShape& shape : SHAPES) {
    for (std::uint64_t seed = 0; seed < 40; ++seed) {
      SCOPED_TRACE(describe(shape, seed));
      const Bytes stored = random_stream(shape, seed, 16 + seed * 97);
      ASSERT_NO_FATAL_FAILURE(
          expect_every_decoding_gives(stored, reference_decompress_lrs(stored)));
    }
  }
}

TEST(DecompressLrsDifferentialTest, MatchesThePlainDecoderOnEveryTruncation) {
  for (const StreamShape& shape : SHAPES) {
    SCOPED_TRACE(shape.name);
    const Bytes whole = random_stream(shape, 7, 600);
    for (std::size_t length = 0; length <= whole.size(); ++length) {
      SCOPED_TRACE("first " + std::to_string(length) + " bytes");
      const Bytes stored(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(length));
      const BytesBeforeGuardPage guarded(stored);
      ASSERT_NO_FATAL_FAILURE(
          expect_every_decoding_gives(guarded.bytes(), reference_decompress_lrs(stored)));
    }
  }
}

TEST(DecompressLrsDifferentialTest, MatchesThePlainDecoderForEveryDeclaredSize) {
  // Sizes that stop the output at every byte, in the middle of copies
  // included, and sizes beyond what the stream holds.
  for (const StreamShape& shape : SHAPES) {
    SCOPED_TRACE(shape.name);
    Bytes stored = random_stream(shape, 11, 400);
    const std::size_t full = reference_decompress_lrs(stored).size();
    for (std::size_t declared = 0; declared <= full + 40; ++declared) {
      SCOPED_TRACE("declared size " + std::to_string(declared));
      put_declared_size(stored, declared);
      ASSERT_NO_FATAL_FAILURE(
          expect_every_decoding_gives(stored, reference_decompress_lrs(stored)));
    }
  }
}

// The fast decoder handles each of a group's eight tokens with code of its
// own. A stream of literal groups, then one group whose token at `position`
// is a back-reference with the two bytes given and the rest literals, then
// more literal groups: deep enough into the output and the stream for whole
// groups to be decoded fast.
Bytes stream_with_reference_at(unsigned position, std::uint8_t low, std::uint8_t high) {
  constexpr std::size_t LITERAL_GROUPS = 40;
  Bytes stored(4);
  std::uint8_t literal = 0;
  const auto literal_group = [&] {
    stored.push_back(0x00);
    for (int token = 0; token < 8; ++token) stored.push_back(literal += 37);
  };
  for (std::size_t group = 0; group < LITERAL_GROUPS; ++group) literal_group();
  stored.push_back(static_cast<std::uint8_t>(0x80U >> position));
  for (unsigned token = 0; token < 8; ++token) {
    if (token == position) {
      stored.insert(stored.end(), {low, high});
    } else {
      stored.push_back(literal += 37);
    }
  }
  for (std::size_t group = 0; group < LITERAL_GROUPS; ++group) literal_group();
  put_declared_size(stored, 0xFFFFFF);
  return stored;
}

TEST(DecompressLrsDifferentialTest, EveryTokenPositionCopiesAndStopsLikeThePlainDecoder) {
  // 320 to 327 bytes are out when the reference comes: distances up to 320
  // point into the output, longer ones before its start.
  struct Reference {
    const char* name;
    std::uint8_t low;
    std::uint8_t high;
  };
  const Reference references[] = {
      {"end marker", 0x00, 0x0F},
      {"end marker with a high nibble of 0", 0x00, 0x00},
      {"distance 1, length 17", 0x01, 0x0F},
      {"distance 7, length 17", 0x07, 0x0F},
      {"distance 8, length 17", 0x08, 0x0F},
      {"distance 15, length 17", 0x0F, 0x0F},
      {"distance 16, length 17", 0x10, 0x0F},
      {"distance 17, length 2", 0x11, 0x00},
      {"distance 300, length 9", 0x2C, 0x17},
      {"distance 600, before the start", 0x58, 0x27},
      {"distance 4095, before the start", 0xFF, 0xFF},
  };
  for (unsigned position = 0; position < 8; ++position) {
    for (const Reference& reference : references) {
      SCOPED_TRACE(std::string(reference.name) + " at token " + std::to_string(position));
      const Bytes stored = stream_with_reference_at(position, reference.low, reference.high);
      ASSERT_NO_FATAL_FAILURE(
          expect_every_decoding_gives(stored, reference_decompress_lrs(stored)));
    }
  }
}

// Plain data of several kinds, each compressed by the encoder and restored.
TEST(DecompressLrsDifferentialTest, RestoresWhatTheEncoderCompressed) {
  struct Corpus {
    const char* name;
    Bytes plain;
  };
  Prng prng(3);
  std::vector<Corpus> corpora;
  corpora.push_back({"zeros", Bytes(70000, 0)});
  for (std::size_t period = 1; period <= 24; ++period) {
    Bytes plain(5000 + period);
    for (std::size_t index = 0; index < plain.size(); ++index) {
      plain[index] = static_cast<std::uint8_t>(index % period * 37 + period);
    }
    corpora.push_back({"period", std::move(plain)});
  }
  Bytes noise(30000);
  for (auto& byte : noise) byte = static_cast<std::uint8_t>(prng.next());
  corpora.push_back({"noise", noise});
  Bytes words;
  const char* const vocabulary[] = {"shield ", "stance ", "backhand ", "slash ",
                                    "high ",   "low ",    "\n"};
  while (words.size() < 60000) {
    const std::string word = vocabulary[prng.below(std::size(vocabulary))];
    words.insert(words.end(), word.begin(), word.end());
  }
  corpora.push_back({"words", std::move(words)});

  for (const Corpus& corpus : corpora) {
    SCOPED_TRACE(std::string(corpus.name) + " of " + std::to_string(corpus.plain.size()) +
                 " bytes");
    const Bytes stored = testing::compress_lrs(corpus.plain);
    ASSERT_NO_FATAL_FAILURE(expect_every_decoding_gives(stored, corpus.plain));
  }
}

}  // namespace
}  // namespace brackenmoor_dat::utils
