// The order of the shared runs over small made-up runs whose members' texts
// nest as in a real text (each member's text ends with the next member's),
// with keys that collide: the order must be the lexicographic order of the
// key sequences read from the last member back, and the search for a
// comment's openers must find every run that ends like them, even when
// different texts share a key.
#include "comments/modRunOrder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <random>
#include <set>
#include <string>
#include <vector>

using namespace kelvogen::impl;

namespace {

// Runs over one text: a member is a position, its text runs from there to
// the end of the run's stretch, and its key is taken from a hash that maps
// many texts alike.
struct MadeRuns {
  std::string text;
  std::vector<std::vector<std::uint32_t>> members;  // positions, text order
  std::vector<std::uint32_t> ends;                  // one past each run
  std::uint64_t distinctHashes = 1;

  TextKey KeyOfText(std::size_t from, std::size_t to) const {
    std::uint64_t hash = 0;
    for (std::size_t at = from; at < to; ++at) {
      hash =
          (hash * 31 + static_cast<unsigned char>(text[at])) % distinctHashes;
    }
    return {hash, to - from};
  }
  TextKey RunKeyAt(std::uint32_t run, std::size_t depth) const {
    const std::vector<std::uint32_t>& m = members[run];
    return KeyOfText(m[m.size() - 1 - depth], ends[run]);
  }
  std::size_t RunPositionAt(std::uint32_t run, std::size_t depth) const {
    const std::vector<std::uint32_t>& m = members[run];
    return m[m.size() - 1 - depth];
  }
  bool SameText(std::size_t a, std::size_t b, std::size_t length) const {
    return text.compare(a, length, text, b, length) == 0;
  }
};

using Order = RunOrder<std::uint32_t, MadeRuns>;

// A run's entry, with the keys it has now.
Order::Entry EntryOf(const MadeRuns& runs, std::uint32_t run) {
  return Order{&runs}.EntryOf(run, runs.members[run].size());
}

// The texts of a run's members, read from the last one back.
std::vector<std::string> TextsOf(const MadeRuns& runs, std::uint32_t run) {
  std::vector<std::string> texts;
  for (std::size_t depth = 0; depth < runs.members[run].size(); ++depth) {
    const std::size_t at = runs.RunPositionAt(run, depth);
    texts.push_back(runs.text.substr(at, runs.ends[run] - at));
  }
  return texts;
}

// Runs of 1 to 9 members over a small alphabet, so that many runs end
// alike for several members and differ only near their first ones. As in a
// real text, members' texts nest: texts alike at a depth are alike at every
// depth before it.
MadeRuns MakeRuns(std::uint64_t distinctHashes, unsigned seed) {
  MadeRuns runs;
  runs.distinctHashes = distinctHashes;
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> size(1, 9);
  std::uniform_int_distribution<int> letter(0, 1);
  std::uniform_int_distribution<int> gap(1, 2);
  const std::string tails[] = {"x", "xy", "yx"};
  for (int r = 0; r < 60; ++r) {
    const int count = size(random);
    std::vector<std::string> pieces;
    for (int m = 0; m < count; ++m) {
      // Each member starts at an "o", as openers start at their "/", so
      // that texts alike hold their members at the same places.
      pieces.push_back("o" +
                       std::string(gap(random), letter(random) ? 'a' : 'b'));
    }
    std::vector<std::uint32_t> positions;
    for (const std::string& piece : pieces) {
      positions.push_back(static_cast<std::uint32_t>(runs.text.size()));
      runs.text += piece;
    }
    runs.text += tails[static_cast<std::size_t>(r) % 3];
    runs.members.push_back(positions);
    runs.ends.push_back(static_cast<std::uint32_t>(runs.text.size()));
  }
  return runs;
}

// The model: key sequences compared as numbers, depth by depth.
bool ModelBefore(const MadeRuns& runs, std::uint32_t a, std::uint32_t b) {
  const std::size_t common =
      std::min(runs.members[a].size(), runs.members[b].size());
  for (std::size_t depth = 0; depth < common; ++depth) {
    const TextKey ka = runs.RunKeyAt(a, depth);
    const TextKey kb = runs.RunKeyAt(b, depth);
    if (!SameKey(ka, kb)) return KeyBefore(ka, kb);
  }
  return runs.members[a].size() < runs.members[b].size();
}

TEST(RunOrder, IsTheLexicographicOrderOfKeysUnderEveryHash) {
  for (const std::uint64_t distinctHashes : {1u, 2u, 5u, 1000003u}) {
    const MadeRuns runs = MakeRuns(distinctHashes, 11);
    const Order order{&runs};
    const auto count = static_cast<std::uint32_t>(runs.members.size());
    for (std::uint32_t a = 0; a < count; ++a) {
      for (std::uint32_t b = 0; b < count; ++b) {
        ASSERT_EQ(order(EntryOf(runs, a), EntryOf(runs, b)),
                  ModelBefore(runs, a, b))
            << "runs " << a << " and " << b << ", hashes " << distinctHashes;
      }
    }
  }
}

TEST(RunOrder, FindsEveryRunThatEndsLikeAComment) {
  for (const std::uint64_t distinctHashes : {1u, 3u, 1000003u}) {
    const MadeRuns runs = MakeRuns(distinctHashes, 5);
    std::multiset<Order::Entry, Order> set{Order{&runs}};
    const auto count = static_cast<std::uint32_t>(runs.members.size());
    for (std::uint32_t r = 0; r < count; ++r) set.insert(EntryOf(runs, r));
    ASSERT_TRUE(std::is_sorted(set.begin(), set.end(), set.key_comp()));
    // Every run's own members, from one of them to its last, stand for a
    // comment's openers; the search must find the runs whose texts end so.
    for (std::uint32_t r = 0; r < count; ++r) {
      const std::vector<std::string> wanted = TextsOf(runs, r);
      for (std::size_t length = 1; length <= wanted.size(); ++length) {
        std::vector<TextKey> keys;
        std::vector<std::uint32_t> positions;
        for (std::size_t depth = length; depth-- > 0;) {
          keys.push_back(runs.RunKeyAt(r, depth));
          positions.push_back(
              static_cast<std::uint32_t>(runs.RunPositionAt(r, depth)));
        }
        const Order::Openers openers{keys.data(), positions.data(), length};
        std::set<std::uint32_t> found;
        for (auto at = set.lower_bound(openers);
             at != set.end() && !set.key_comp()(openers, *at); ++at) {
          found.insert(at->run);
        }
        for (std::uint32_t other = 0; other < count; ++other) {
          const std::vector<std::string> texts = TextsOf(runs, other);
          const bool endsAlike =
              texts.size() >= length &&
              std::equal(wanted.begin(),
                         wanted.begin() + static_cast<std::ptrdiff_t>(length),
                         texts.begin());
          // Runs found by keys alone may hash like the comment; those whose
          // texts end like it must all be found.
          if (endsAlike) {
            EXPECT_TRUE(found.contains(other))
                << "run " << other << " for run " << r << " at length "
                << length << ", hashes " << distinctHashes;
          }
        }
      }
    }
  }
}

TEST(FirstDifference, FindsTheFirstDepthWhereKeysDiffer) {
  struct Row {
    std::vector<std::uint64_t> a, b;  // hashes, length 1 each
    std::size_t expected;
  } const rows[] = {
      // Different hashes stand for different texts, and texts nest: those
      // alike at a depth are alike at every depth before it, whatever the
      // hashes after the first difference.
      {{}, {}, 0},
      {{1}, {1}, 1},
      {{1}, {2}, 0},
      {{1, 2, 3, 4, 5}, {1, 2, 3, 4, 5}, 5},
      {{1, 2, 3, 4, 5}, {1, 2, 3, 4, 6}, 4},
      {{1, 2, 3, 4, 5}, {1, 9, 3, 4, 5}, 1},
      {{1, 2, 3, 4, 5, 6, 7, 8, 9}, {1, 2, 3, 7, 7, 7, 7, 7, 7}, 3},
      {{1, 2, 3, 4, 5, 6, 7, 8, 9}, {1, 2, 3, 4, 5, 6, 7, 8, 0}, 8},
  };
  for (const Row& row : rows) {
    const auto key = [](const std::vector<std::uint64_t>& v) {
      return [&v](std::size_t depth) { return TextKey{v[depth], 1}; };
    };
    const auto sameText = [&](std::size_t depth) {
      return std::equal(row.a.begin(),
                        row.a.begin() + static_cast<std::ptrdiff_t>(depth + 1),
                        row.b.begin());
    };
    EXPECT_EQ(FirstDifference(key(row.a), key(row.b), row.a.size(), sameText),
              row.expected);
  }
}

// Keys that agree where the texts do not: the search takes keys alike at a
// depth for texts alike at every depth before it, which only texts promise,
// so it must check the texts and then read the keys one by one.
TEST(FirstDifference, DoesNotTrustKeysThatAgreeForDifferentTexts) {
  struct Row {
    std::vector<std::uint64_t> a, b;  // hashes, length 1 each
    std::size_t textsAgreeBelow;      // the first depth whose texts differ
    std::size_t expected;
  } const rows[] = {
      {{1, 2, 3, 5}, {1, 9, 3, 5}, 1, 1},
      {{1, 2, 3, 4, 5, 6, 7, 8}, {1, 2, 9, 4, 5, 6, 7, 0}, 2, 2},
      {{1, 2, 3, 4, 5, 6, 7, 8}, {1, 2, 3, 4, 5, 9, 7, 8}, 5, 5},
      {{0, 0, 0}, {0, 0, 0}, 0, 3},  // all collide: alike by their keys
  };
  for (const Row& row : rows) {
    const auto key = [](const std::vector<std::uint64_t>& v) {
      return [&v](std::size_t depth) { return TextKey{v[depth], 1}; };
    };
    const auto sameText = [&](std::size_t depth) {
      return depth < row.textsAgreeBelow;
    };
    EXPECT_EQ(FirstDifference(key(row.a), key(row.b), row.a.size(), sameText),
              row.expected)
        << "texts differ from depth " << row.textsAgreeBelow;
  }
}

// Where the texts are long against their depths, the keys are read one by
// one instead of comparing them, and that finds the first difference of the
// keys whatever they hash, as comparing the texts does.
TEST(FirstDifference, ReadsTheKeysOfLongTexts) {
  struct Row {
    std::vector<std::uint64_t> a, b;  // hashes, 100 characters a depth
    std::size_t expected;
  } const rows[] = {
      {{1, 2, 3, 4, 5}, {1, 2, 3, 4, 6}, 4},
      {{1, 2, 3, 4, 5}, {1, 2, 9, 4, 6}, 2},  // alike again at 3
      {{1, 2, 3, 4, 5}, {1, 2, 3, 4, 5}, 5},
  };
  for (const Row& row : rows) {
    const auto key = [](const std::vector<std::uint64_t>& v) {
      return [&v](std::size_t depth) {
        return TextKey{v[depth], 100 * (depth + 1)};
      };
    };
    bool compared = false;
    const auto sameText = [&](std::size_t) {
      compared = true;
      return true;
    };
    EXPECT_EQ(FirstDifference(key(row.a), key(row.b), row.a.size(), sameText),
              row.expected);
    EXPECT_FALSE(compared);
  }
}

// A run that leaves the order, changes and comes back takes the keys it has
// then: its texts ending elsewhere (its closer moved), its last member gone,
// its first one gone, or other members altogether. Fails if an entry keeps
// keys of the run as it was, or if the order is not that of the current
// keys after any of these.
TEST(RunOrder, StaysInOrderAsRunsChangeAndComeBack) {
  for (const std::uint64_t distinctHashes : {1u, 3u, 1000003u}) {
    for (const unsigned seed : {23u, 31u}) {
      MadeRuns runs = MakeRuns(distinctHashes, seed);
      const Order order{&runs};
      std::multiset<Order::Entry, Order> set{order};
      std::vector<std::multiset<Order::Entry, Order>::iterator> places;
      const auto count = static_cast<std::uint32_t>(runs.members.size());
      for (std::uint32_t r = 0; r < count; ++r) {
        places.push_back(set.insert(EntryOf(runs, r)));
      }
      std::mt19937 random(seed);
      std::uniform_int_distribution<std::uint32_t> pick(0, count - 1);
      for (int round = 0; round < 600; ++round) {
        const std::uint32_t changed = pick(random);
        const std::uint32_t like = pick(random);
        std::vector<std::uint32_t>& members = runs.members[changed];
        set.erase(places[changed]);
        switch (round % 4) {
          case 0:
            runs.ends[changed] = std::min<std::uint32_t>(
                runs.ends[changed] + like % 3,
                static_cast<std::uint32_t>(runs.text.size()));
            break;
          case 1:
            if (members.size() > 1) members.pop_back();
            break;
          case 2:
            if (members.size() > 1) members.erase(members.begin());
            break;
          default:
            members = runs.members[like];
            runs.ends[changed] = runs.ends[like];
            break;
        }
        places[changed] = set.insert(EntryOf(runs, changed));
        ASSERT_TRUE(
            std::is_sorted(set.begin(), set.end(),
                           [&](const Order::Entry& x, const Order::Entry& y) {
                             return ModelBefore(runs, x.run, y.run);
                           }))
            << "hashes " << distinctHashes << ", round " << round;
      }
    }
  }
}

// Keys that agree beyond the last members' texts where those differ: here
// the last member's text changes when the closer moves, every text hashes
// alike, and the runs must be equivalent by their keys, in both directions.
TEST(RunOrder, OrdersByKeysWhenTheLastTextsDiffer) {
  MadeRuns runs;
  runs.text = "oaobxoaobx";
  runs.members = {{0, 2}, {5, 7}};
  runs.ends = {5, 10};
  const Order order{&runs};
  const Order::Entry first = EntryOf(runs, 0);
  EXPECT_FALSE(order(first, EntryOf(runs, 1)));
  runs.text[9] = 'y';
  const Order::Entry moved = EntryOf(runs, 1);
  EXPECT_FALSE(order(first, moved));  // keys alike: equivalent
  EXPECT_FALSE(order(moved, first));
}

}  // namespace
