// The key table against a map, with keys whose hashes crowd a few home
// slots, so that probe sequences grow long and freed slots are refilled from
// later in them.
#include "modKeyTable.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <random>
#include <utility>

namespace {

TEST(KeyTable, AgreesWithAMapUnderCrowdedHashes) {
  using Table = KeyTable<std::uint32_t>;
  for (const std::uint64_t distinctHashes : {1u, 3u, 1000u}) {
    Table table;
    std::map<std::pair<std::size_t, std::uint64_t>, std::uint32_t> model;
    std::mt19937 random(7);
    std::uniform_int_distribution<std::uint64_t> hash(0, distinctHashes - 1);
    std::uniform_int_distribution<std::size_t> length(4, 40);
    std::uniform_int_distribution<int> action(0, 2);
    for (int step = 0; step < 20000; ++step) {
      const TextKey key{hash(random), length(random)};
      const auto at = std::make_pair(key.length, key.hash);
      switch (action(random)) {
        case 0:
        case 1:
          table.Set(key, static_cast<std::uint32_t>(step));
          model[at] = static_cast<std::uint32_t>(step);
          break;
        default:
          table.Set(key, Table::kNone);
          model.erase(at);
      }
      ASSERT_EQ(table.used, model.size()) << "step " << step;
      if (step % 97 == 0) {
        for (const auto& [k, value] : model) {
          ASSERT_EQ(table.Find({k.second, k.first}), value)
              << "step " << step << " hashes " << distinctHashes;
        }
      }
      ASSERT_EQ(table.Find(key), model.count(at) ? model[at] : Table::kNone);
    }
  }
}

}  // namespace
