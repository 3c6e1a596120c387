/*
 * Checks the file index built from entries that repeat ids against a std::map model that replaces
 * an id's entry on each repeat. Test entries carry their number as offset, so a lookup shows which
 * of an id's entries was kept. They go through an EntryArray, whose block index_entries takes
 * over, and the index is then compared by size, iteration and find. Ranked building, the empty
 * index, very small tables and iteration order are covered as well.
 */
#include <brackenmoor_dat/entries.hpp>

#include <algorithm>
#include <cstdint>
#include <map>
#include <numeric>
#include <span>
#include <vector>

#include <gtest/gtest.h>

#include <brackenmoor_dat/archive_format.hpp>
#include <brackenmoor_dat/testing/prng.hpp>
#include "entry_array.hpp"

namespace brackenmoor_dat {
namespace {

DatFileEntry entry_for(std::uint32_t id, std::uint32_t offset) {
  return DatFileEntry{.id = id, .offset = offset, .size = offset / 2};
}

// The index of `entries`, met in this order a node's worth at a time, so
// that the array of met entries grows many times over.
Entries index_of(std::span<const DatFileEntry> entries) {
  // Moving the array hands its block to the index, so `met` is used for one build. The last piece
  // may be shorter than a full node, and an empty span gives an empty index.
  EntryArray met;
  while (!entries.empty()) {
    const std::size_t count = std::min(entries.size(), ENTRY_SLOT_COUNT);
    met.append(entries.first(count));
    entries = entries.subspan(count);
  }
  return index_entries(std::move(met));
}

// The index against an ordered map, on id sequences that repeat ids and that
// crowd the ids a weak hash would put in the same slots.
TEST(EntriesTest, AgreesWithAMapUnderLastEntryWins) {
  // `id_for` is a plain function pointer, so the lambdas capture nothing and get the generator
  // passed in, including those that ignore it.
  struct Case {
    const char* name;
    std::uint32_t (*id_for)(std::uint32_t number, testing::Prng& prng);
  };
  const Case cases[] = {
      {"ids numbered in runs under type prefixes",
       [](std::uint32_t number, testing::Prng&) { return (number % 12) << 24 | number / 12; }},
      {"multiples of 65536", [](std::uint32_t number, testing::Prng&) { return number << 16; }},
      {"ids that a golden-ratio hash sends to one cluster",
       [](std::uint32_t number, testing::Prng&) { return number * 0x144CBC89U; }},
      {"multiples of 2^20, and 0 and 0xFFFFFFFF among them",
       [](std::uint32_t number, testing::Prng&) {
         // The shift wraps at 32 bits, so ids repeat: number 4096 gives 0, and 4097 gives 2^20
         // just as number 1 does.
         return number % 3 == 0 ? 0xFFFFFFFFU : number << 20;
       }},
      {"random ids, a third of them repeats",
       [](std::uint32_t number, testing::Prng& prng) {
         // Asking for a value below number + 1 keeps the bound above zero when number is 0.
         return static_cast<std::uint32_t>(number % 3 == 0 ? prng.below(number + 1) : prng.next());
       }},
  };
  for (const Case& test_case : cases) {
    SCOPED_TRACE(test_case.name);
    testing::Prng prng(5);
    std::vector<DatFileEntry> met;
    std::map<std::uint32_t, DatFileEntry> model;
    for (std::uint32_t number = 0; number < 20'000; ++number) {
      met.push_back(entry_for(test_case.id_for(number, prng), number));
      model.insert_or_assign(met.back().id, met.back());
    }
    const Entries entries = index_of(met);
    ASSERT_EQ(entries.size(), model.size());
    std::map<std::uint32_t, DatFileEntry> iterated;
    for (const auto& [id, entry] : entries) {
      EXPECT_EQ(id, entry.id);
      // emplace refuses an id already present, which catches an index that kept two places for one
      // id; comparing the maps alone would not show it.
      EXPECT_TRUE(iterated.emplace(id, entry).second) << "id " << id << " iterated twice";
    }
    EXPECT_EQ(iterated, model);
    for (const auto& [id, entry] : model) {
      const DatFileEntry* found = entries.find(id);
      ASSERT_NE(found, nullptr) << "id " << id;
      EXPECT_EQ(*found, entry);
      // A neighbouring id probes close to real data but must be missed. For 0xFFFFFFFF the sum
      // wraps to 0, which the model may hold, hence the check first.
      if (!model.contains(id + 1)) {
        EXPECT_EQ(entries.find(id + 1), nullptr) << "id " << id + 1;
      }
    }

    // Ranked in a shuffled order: each id keeps its entry of highest rank, in
    // the place where the id was first met.
    std::vector<std::uint32_t> ranks(met.size());
    std::iota(ranks.begin(), ranks.end(), 0U);
    // Swapping within the array keeps the ranks a permutation of 0 to size - 1, so they stay
    // distinct as index_entries requires.
    for (std::size_t index = ranks.size(); index > 1; --index) {
      std::swap(ranks[index - 1], ranks[prng.below(index)]);
    }
    std::map<std::uint32_t, std::pair<std::uint32_t, DatFileEntry>> highest;
    for (std::size_t position = 0; position < met.size(); ++position) {
      auto& best =
          highest.try_emplace(met[position].id, ranks[position], met[position]).first->second;
      // On an id's first entry the ranks are equal and nothing changes. With ranks 5, 2, 9 for one
      // id, the third entry ends up kept.
      if (ranks[position] > best.first) best = {ranks[position], met[position]};
    }
    EntryArray ranked_met;
    ranked_met.append(met);
    const Entries ranked = index_entries(std::move(ranked_met), ranks);
    ASSERT_EQ(ranked.size(), entries.size());
    auto in_first_met_order = entries.begin();
    for (const auto& [id, entry] : ranked) {
      EXPECT_EQ(id, (*in_first_met_order++).first);
      EXPECT_EQ(entry, highest.at(id).second) << "id " << id;
      // Compares addresses: find must point at the very entry that iteration refers to, not at an
      // equal one.
      EXPECT_EQ(ranked.find(id), &entry);
    }
  }
}

TEST(EntriesTest, EmptyIndexFindsNothing) {
  // A default-constructed index has no table, so find has to return before it probes a slot.
  const Entries entries;
  EXPECT_TRUE(entries.empty());
  EXPECT_EQ(entries.begin(), entries.end());
  EXPECT_EQ(entries.find(0), nullptr);
  EXPECT_EQ(entries.find(0x30000000), nullptr);
}

// The smallest tables, whose every slot a few ids could fill: each id is
// found and a search for any other ends, finding nothing.
TEST(EntriesTest, SmallIndexesFindTheirIdsAndNoOthers) {
  // One id gets bit_ceil(1 + 0 + 1) = 2 slots and five get bit_ceil(5 + 2 + 1) = 8, so an empty
  // slot remains to end a failed search.
  for (std::uint32_t count = 1; count <= 20; ++count) {
    SCOPED_TRACE(count);
    std::vector<DatFileEntry> met;
    for (std::uint32_t id = 0; id < count; ++id) met.push_back(entry_for(id * 7 + 1, id));
    const Entries entries = index_of(met);
    ASSERT_EQ(entries.size(), count);
    for (std::uint32_t id = 0; id < count; ++id) {
      ASSERT_NE(entries.find(id * 7 + 1), nullptr);
      EXPECT_EQ(entries.find(id * 7 + 1)->offset, id);
      // Held ids leave remainder 1 when divided by 7 and these leave 2, so none of them is in the
      // index.
      EXPECT_EQ(entries.find(id * 7 + 2), nullptr);
    }
  }
}

TEST(EntriesTest, IteratesInTheOrderIdsWereFirstStored) {
  std::vector<DatFileEntry> met;
  for (const std::uint32_t id : {30U, 10U, 20U, 10U, 40U}) met.push_back(entry_for(id, id + 1));
  met.push_back(entry_for(30, 99));
  const Entries entries = index_of(met);
  std::vector<std::pair<std::uint32_t, std::uint32_t>> seen;
  for (const auto& [id, entry] : entries) seen.emplace_back(id, entry.offset);
  // 30 keeps its first place though its entry of offset 99 came last.
  const std::vector<std::pair<std::uint32_t, std::uint32_t>> expected = {
      {30, 99}, {10, 11}, {20, 21}, {40, 41}};
  EXPECT_EQ(seen, expected);
}

}  // namespace
}  // namespace brackenmoor_dat
