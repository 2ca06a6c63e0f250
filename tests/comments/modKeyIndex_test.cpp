// The key index against a map, with keys whose hashes
// crowd a few home slots, so that probe sequences grow long and freed slots
// are refilled from later in them.
#include "comments/modKeyIndex.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <random>
#include <utility>
#include <vector>

using namespace kelvogen::impl;

namespace {

// Keys whose home is the last slot probe on from the first, among keys whose
// home is the first or second slot: freeing one must move back across the
// end of the table those that may move, and only those.
TEST(KeyIndex, FreesAcrossTheEndOfTheTable) {
  using Index = KeyIndex<std::uint32_t>;
  const Index empty;
  const std::size_t mask = empty.slots.size() - 1;
  std::vector<TextKey> keys;
  for (const std::size_t home :
       {mask, std::size_t{0}, mask, std::size_t{0}, std::size_t{1}, mask}) {
    std::uint64_t hash = 0;
    while (Index::HomeOf({hash, 8}, mask) != home) ++hash;
    while (std::any_of(keys.begin(), keys.end(),
                       [&](const TextKey& key) { return key.hash == hash; })) {
      hash += 16;  // the same home
    }
    keys.push_back({hash, 8});
  }
  const auto keyOf = [&](std::uint32_t value) { return keys[value]; };
  for (std::size_t freed = 0; freed < keys.size(); ++freed) {
    Index index;
    for (std::uint32_t n = 0; n < keys.size(); ++n)
      index.Set(keys[n], n, keyOf);
    index.Set(keys[freed], Index::kNone, keyOf);
    for (std::uint32_t n = 0; n < keys.size(); ++n) {
      EXPECT_EQ(index.Find(keys[n], keyOf), n == freed ? Index::kNone : n)
          << "freed " << freed << ", key " << n;
    }
  }
}

// The index holds values alone and reads their keys back, so each value
// here stands for the key it was made for; a key's value is replaced only by
// another made for the same key, as the openers' lists replace their first.
TEST(KeyIndex, AgreesWithAMapUnderCrowdedHashes) {
  using Index = KeyIndex<std::uint32_t>;
  for (const std::uint64_t distinctHashes : {1u, 3u, 1000u}) {
    Index index;
    std::vector<TextKey> keyOfValue;
    const auto keyOf = [&](std::uint32_t value) { return keyOfValue[value]; };
    std::map<std::pair<std::size_t, std::uint64_t>, std::uint32_t> model;
    std::mt19937 random(7);
    std::uniform_int_distribution<std::uint64_t> hash(0, distinctHashes - 1);
    std::uniform_int_distribution<std::size_t> length(4, 40);
    std::uniform_int_distribution<int> action(0, 2);
    for (int step = 0; step < 20000; ++step) {
      const TextKey key{hash(random), length(random)};
      const auto at = std::make_pair(key.length, key.hash);
      if (action(random) < 2) {
        const auto value = static_cast<std::uint32_t>(keyOfValue.size());
        keyOfValue.push_back(key);
        index.Set(key, value, keyOf);
        model[at] = value;
      } else {
        index.Set(key, Index::kNone, keyOf);
        model.erase(at);
      }
      ASSERT_EQ(index.used, model.size()) << "step " << step;
      if (step % 97 == 0) {
        for (const auto& [k, value] : model) {
          ASSERT_EQ(index.Find({k.second, k.first}, keyOf), value)
              << "step " << step << " hashes " << distinctHashes;
        }
      }
      ASSERT_EQ(index.Find(key, keyOf),
                model.contains(at) ? model[at] : Index::kNone);
    }
  }
}

}  // namespace
