// The life of a shared run's listing: unlisted while it changes, waiting by
// the key of its last member, ordered once a pass asks for that key, and
// unlisted again before it changes; with the waiting lists and the counts of
// ordered runs per last key right through runs that share a key, runs freed
// while listed and numbers used again.
#include "comments/modSharedRuns.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

using namespace kelvogen::impl;

namespace {

// Members' keys read from a table of texts: opener o's text is texts[o],
// its key the text's length and first character, so texts alike have keys
// alike.
struct MadeRuns;
using Runs = SharedRuns<std::uint32_t, MadeRuns>;
using Listed = Runs::Listed;
constexpr std::uint32_t kNone = Runs::kNone;

struct MadeRuns {
  std::vector<std::string> texts;
  const Runs* runs = nullptr;

  TextKey KeyOf(std::uint32_t opener) const {
    const std::string& text = texts[opener];
    return {static_cast<unsigned char>(text[0]), text.size()};
  }
  TextKey RunKeyAt(std::uint32_t number, std::size_t depth) const {
    const auto& members = (*runs)[number].members;
    return KeyOf(members[members.size() - 1 - depth]);
  }
  // Openers stand at their own number.
  std::size_t RunPositionAt(std::uint32_t number, std::size_t depth) const {
    const auto& members = (*runs)[number].members;
    return members[members.size() - 1 - depth];
  }
  bool SameText(std::size_t a, std::size_t b, std::size_t length) const {
    return texts[a].compare(0, length, texts[b], 0, length) == 0;
  }
};

struct SharedRunsTest : ::testing::Test {
  // Openers 0 to 5 end in "z..." texts of length 3, so runs ending with any
  // of them share the last key; 6 and 7 end otherwise.
  MadeRuns made{{"zab", "zcd", "zef", "zgh", "zij", "zkl", "yyyy", "xx"}};
  Runs runs{&made};

  SharedRunsTest() { made.runs = &runs; }

  std::uint32_t RunOf(std::vector<std::uint32_t> members) {
    const std::uint32_t number = runs.NewRun(100);
    runs[number].members.assign(members.begin(), members.end());
    return number;
  }

  // The waiting runs with a key, from the first, checking the links back.
  std::vector<std::uint32_t> WaitingWith(const TextKey& key) {
    std::vector<std::uint32_t> list;
    std::uint32_t previous = kNone;
    for (std::uint32_t r = runs.waitingRuns.Find(key, runs.BackOf());
         r != kNone; r = runs[r].waitingNext) {
      EXPECT_EQ(runs[r].waitingPrevious, previous) << "run " << r;
      EXPECT_EQ(runs[r].listed, Listed::kWaiting) << "run " << r;
      list.push_back(r);
      previous = r;
      if (list.size() > runs.all.size()) break;  // a cycle
    }
    return list;
  }

  std::size_t OrderedWith(const TextKey& key) {
    std::size_t inOrder = 0;
    for (const auto& entry : runs.runOrder) {
      inOrder += SameKey(runs[entry.run].back, key);
      EXPECT_EQ(runs[entry.run].listed, Listed::kOrdered);
    }
    return inOrder;
  }
};

using List = std::vector<std::uint32_t>;

TEST_F(SharedRunsTest, ARunWaitsIsOrderedAndIsUnlistedAgain) {
  const TextKey z = made.KeyOf(0);
  const std::uint32_t run = RunOf({6, 0});
  EXPECT_EQ(runs[run].listed, Listed::kNot);
  EXPECT_FALSE(runs.OrderRunsEnding(z));

  runs.IndexRun(run);
  EXPECT_EQ(runs[run].listed, Listed::kWaiting);
  EXPECT_TRUE(SameKey(runs[run].back, z));
  EXPECT_EQ(WaitingWith(z), (List{run}));
  EXPECT_EQ(OrderedWith(z), 0u);
  runs.IndexRun(run);  // listed already: stays as it is
  EXPECT_EQ(WaitingWith(z), (List{run}));

  EXPECT_TRUE(runs.OrderRunsEnding(z));
  EXPECT_EQ(runs[run].listed, Listed::kOrdered);
  EXPECT_EQ(WaitingWith(z), (List{}));
  EXPECT_EQ(OrderedWith(z), 1u);
  // The entry holds the keys as they were put in the order.
  EXPECT_EQ(runs[run].place->run, run);
  EXPECT_EQ(runs[run].place->size, 2u);
  EXPECT_TRUE(SameKey(runs[run].place->first[0], made.KeyOf(6)));
  EXPECT_TRUE(runs.OrderRunsEnding(z));  // nothing waits; one is ordered

  runs.UnindexRun(run);
  EXPECT_EQ(runs[run].listed, Listed::kNot);
  EXPECT_TRUE(runs.runOrder.empty());
  EXPECT_FALSE(runs.OrderRunsEnding(z));
  runs.UnindexRun(run);  // unlisted already: nothing to undo
  EXPECT_EQ(runs[run].listed, Listed::kNot);
}

TEST_F(SharedRunsTest, RunsWithTheSameLastKeyWaitAndAreOrderedTogether) {
  const TextKey z = made.KeyOf(0);
  const std::uint32_t a = RunOf({0});
  const std::uint32_t b = RunOf({6, 1});
  const std::uint32_t c = RunOf({2});
  const std::uint32_t other = RunOf({3, 7});  // ends otherwise
  for (const std::uint32_t r : {a, b, c, other}) runs.IndexRun(r);
  EXPECT_EQ(WaitingWith(z), (List{c, b, a}));
  EXPECT_EQ(WaitingWith(made.KeyOf(7)), (List{other}));

  runs.UnindexRun(b);  // from the middle of the list
  EXPECT_EQ(WaitingWith(z), (List{c, a}));
  runs.UnindexRun(c);  // its first
  EXPECT_EQ(WaitingWith(z), (List{a}));
  runs.IndexRun(b);
  EXPECT_EQ(WaitingWith(z), (List{b, a}));

  EXPECT_TRUE(runs.OrderRunsEnding(z));
  EXPECT_EQ(OrderedWith(z), 2u);
  EXPECT_EQ(runs[other].listed, Listed::kWaiting);  // not asked for
  // More runs waiting with an ordered key join the ordered ones.
  runs.IndexRun(c);
  const std::uint32_t d = RunOf({4});
  runs.IndexRun(d);
  EXPECT_TRUE(runs.OrderRunsEnding(z));
  EXPECT_EQ(OrderedWith(z), 4u);
  runs.UnindexRun(a);
  runs.UnindexRun(d);
  EXPECT_EQ(OrderedWith(z), 2u);
  EXPECT_TRUE(runs.OrderRunsEnding(z));
  runs.UnindexRun(b);
  runs.UnindexRun(c);
  EXPECT_FALSE(runs.OrderRunsEnding(z));
  EXPECT_EQ(runs.runOrder.size(), 0u);
}

TEST_F(SharedRunsTest, AFreedRunIsUnlistedAndItsNumberUsedAgain) {
  const TextKey z = made.KeyOf(0);
  const std::uint32_t a = RunOf({0});
  const std::uint32_t b = RunOf({1});
  runs.IndexRun(a);
  runs.IndexRun(b);
  ASSERT_TRUE(runs.OrderRunsEnding(z));
  runs.FreeRun(a);  // ordered
  EXPECT_EQ(OrderedWith(z), 1u);
  EXPECT_TRUE(runs[a].members.empty());
  const std::uint32_t c = RunOf({2});
  EXPECT_EQ(c, a);
  EXPECT_EQ(runs[c].closer, 100u);
  EXPECT_EQ(runs[c].listed, Listed::kNot);
  runs.IndexRun(c);
  runs.FreeRun(c);  // waiting
  EXPECT_EQ(WaitingWith(z), (List{}));
  // A run without members is never listed.
  const std::uint32_t empty = runs.NewRun(100);
  runs.IndexRun(empty);
  EXPECT_EQ(runs[empty].listed, Listed::kNot);
  EXPECT_EQ(runs.all.size(), 2u);
}

}  // namespace
