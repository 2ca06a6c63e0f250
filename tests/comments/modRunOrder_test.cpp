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

#include "comments/modRemovalCheck.h"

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
    ++keysRead;
    const std::vector<std::uint32_t>& m = members[run];
    return KeyOfText(m[m.size() - 1 - depth], ends[run]);
  }
  std::size_t RunPositionAt(std::uint32_t run, std::size_t depth) const {
    const std::vector<std::uint32_t>& m = members[run];
    return m[m.size() - 1 - depth];
  }
  bool SameText(std::size_t a, std::size_t b, std::size_t length) const {
    ++compared;
    return text.compare(a, length, text, b, length) == 0;
  }
  TextKey StretchKeyAt(std::uint32_t run, std::size_t depth,
                       std::size_t shift = 0) const {
    return KeyOfText(RunPositionAt(run, shift + depth),
                     RunPositionAt(run, shift));
  }
  // How often keys were read and texts compared, for the tests of what is
  // kept.
  mutable std::size_t keysRead = 0;
  mutable std::size_t compared = 0;
};

using Order = RunOrder<std::uint32_t, MadeRuns>;

// A run's entry; the texts of made runs never change, so a run's stamp can
// be its number.
Order::Entry EntryOf(const MadeRuns& runs, std::uint32_t run) {
  return Order{&runs}.EntryOf(run, runs.members[run].size(), run + 1, run + 1);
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
    const auto sameText = [&](std::size_t depth, std::size_t) {
      return std::equal(row.a.begin(),
                        row.a.begin() + static_cast<std::ptrdiff_t>(depth + 1),
                        row.b.begin());
    };
    EXPECT_EQ(
        FirstDifference(key(row.a), key(row.b), row.a.size(), 0, sameText),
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
    const auto sameText = [&](std::size_t depth, std::size_t) {
      return depth < row.textsAgreeBelow;
    };
    EXPECT_EQ(
        FirstDifference(key(row.a), key(row.b), row.a.size(), 0, sameText),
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
    std::size_t known;
    std::size_t expected;
  } const rows[] = {
      {{1, 2, 3, 4, 5}, {1, 2, 3, 4, 6}, 0, 4},
      {{1, 2, 3, 4, 5}, {1, 2, 9, 4, 6}, 0, 2},  // alike again at 3
      {{1, 2, 3, 4, 5}, {1, 2, 9, 4, 6}, 2, 2},
      {{1, 2, 3, 4, 5}, {1, 2, 3, 4, 5}, 1, 5},
  };
  for (const Row& row : rows) {
    const auto key = [](const std::vector<std::uint64_t>& v) {
      return [&v](std::size_t depth) {
        return TextKey{v[depth], 100 * (depth + 1)};
      };
    };
    bool compared = false;
    const auto sameText = [&](std::size_t, std::size_t) {
      compared = true;
      return true;
    };
    EXPECT_EQ(FirstDifference(key(row.a), key(row.b), row.a.size(), row.known,
                              sameText),
              row.expected);
    EXPECT_FALSE(compared);
  }
}

// What is known of the keys spares comparing the texts, and only that: keys
// known alike below a depth are not compared again there, and what lies
// beyond is.
TEST(FirstDifference, ComparesOnlyWhatIsNotKnown) {
  struct Row {
    std::vector<std::uint64_t> a, b;  // hashes, length 1 each
    std::size_t known;                // keys known alike below it
    std::size_t textsAgreeBelow;
    std::size_t expected;
    bool compared;  // whether the texts are compared
  } const rows[] = {
      {{1, 2, 3, 4, 5}, {1, 2, 3, 4, 6}, 4, 4, 4, false},
      {{1, 2, 3, 4, 5}, {1, 2, 3, 4, 5}, 5, 5, 5, false},
      {{1, 2, 3, 4, 5}, {1, 2, 3, 4, 6}, 2, 4, 4, true},
      // Known alike below 2, but different at 2 with keys alike: read on
      // from the known depth.
      {{1, 2, 3, 4, 5}, {1, 2, 3, 4, 6}, 2, 2, 4, true},
      {{0, 0, 0, 0}, {0, 0, 0, 0}, 1, 1, 4, true},
  };
  for (const Row& row : rows) {
    const auto key = [](const std::vector<std::uint64_t>& v) {
      return [&v](std::size_t depth) { return TextKey{v[depth], 1}; };
    };
    bool compared = false;
    const auto sameText = [&](std::size_t depth, std::size_t known) {
      EXPECT_EQ(known, row.known);
      EXPECT_GE(depth, known);  // the text beyond the known one
      compared = true;
      return depth < row.textsAgreeBelow;
    };
    EXPECT_EQ(FirstDifference(key(row.a), key(row.b), row.a.size(), row.known,
                              sameText),
              row.expected)
        << "known " << row.known;
    EXPECT_EQ(compared, row.compared) << "known " << row.known;
  }
}

// The entries keep what comparing them found, and compare again and again in
// every order: under keys that collide, each comparison must still be that
// of the keys, and what they hold as known must hold by their keys. Fails if
// an entry learns more than a comparison found, takes more than both figures
// promise, or skips comparing what is not known.
TEST(RunOrder, KeepsOnlyWhatTheKeysShow) {
  for (const std::uint64_t distinctHashes : {1u, 2u, 5u, 1000003u}) {
    for (const unsigned seed : {3u, 7u, 19u}) {
      const MadeRuns runs = MakeRuns(distinctHashes, seed);
      Order::StretchTable stretches;
      const Order order{&runs, &stretches};
      const auto count = static_cast<std::uint32_t>(runs.members.size());
      std::vector<Order::Entry> entries;
      for (std::uint32_t r = 0; r < count; ++r) {
        entries.push_back(EntryOf(runs, r));
      }
      std::mt19937 random(seed);
      std::uniform_int_distribution<std::uint32_t> pick(0, count - 1);
      for (int round = 0; round < 4000; ++round) {
        const std::uint32_t a = pick(random);
        const std::uint32_t b = pick(random);
        ASSERT_EQ(order(entries[a], entries[b]), ModelBefore(runs, a, b))
            << "runs " << a << " and " << b << ", hashes " << distinctHashes
            << ", round " << round;
      }
      EXPECT_TRUE(KnownAlikeHolds(order, entries))
          << "hashes " << distinctHashes << ", seed " << seed;
    }
  }
}

// A run that leaves the order, changes and comes back is a new entry, with a
// stamp of its own, and its members get a new stamp when they change; what
// was known of its old texts stays with the old stamps, and what was known
// of the stretches between its members is carried over only as far as they
// still stand, so the order stays that of the current texts and what is
// known holds. Fails if the stretches known are carried over a change that
// they do not survive, or shifted wrongly when the last member goes.
TEST(RunOrder, ForgetsWhatChanged) {
  using Change = Order::MembersChange;
  for (const std::uint64_t distinctHashes : {1u, 3u, 1000003u}) {
    for (const unsigned seed : {23u, 31u}) {
      MadeRuns runs = MakeRuns(distinctHashes, seed);
      Order::StretchTable stretches;
      const Order order{&runs, &stretches};
      std::multiset<Order::Entry, Order> set{order};
      std::vector<std::multiset<Order::Entry, Order>::iterator> places;
      std::vector<std::uint64_t> membersStamps;
      const auto count = static_cast<std::uint32_t>(runs.members.size());
      for (std::uint32_t r = 0; r < count; ++r) {
        places.push_back(set.insert(EntryOf(runs, r)));
        membersStamps.push_back(r + 1);
      }
      std::uint64_t stamps = count;
      std::mt19937 random(seed);
      std::uniform_int_distribution<std::uint32_t> pick(0, count - 1);
      for (int round = 0; round < 600; ++round) {
        const std::uint32_t changed = pick(random);
        const std::uint32_t like = pick(random);
        std::vector<std::uint32_t>& members = runs.members[changed];
        const std::size_t sizeBefore = members.size();
        set.erase(places[changed]);
        const auto membersChanged = [&](Change change) {
          const std::uint64_t before = membersStamps[changed];
          membersStamps[changed] = ++stamps;
          Order::MembersChanged(stretches, before, sizeBefore,
                                membersStamps[changed], members.size(), change);
        };
        switch (round % 4) {
          case 0:
            // Its texts end elsewhere, as when its closer moves: its
            // members stay.
            runs.ends[changed] = std::min<std::uint32_t>(
                runs.ends[changed] + like % 3,
                static_cast<std::uint32_t>(runs.text.size()));
            break;
          case 1:
            if (members.size() > 1) {
              members.pop_back();
              membersChanged(Change::kLastDropped);
            }
            break;
          case 2:
            if (members.size() > 1) {
              members.erase(members.begin());
              membersChanged(Change::kFront);
            }
            break;
          default:
            members = runs.members[like];
            runs.ends[changed] = runs.ends[like];
            membersChanged(Change::kOther);
            break;
        }
        places[changed] = set.insert(order.EntryOf(
            changed, members.size(), ++stamps, membersStamps[changed]));
        ASSERT_TRUE(
            std::is_sorted(set.begin(), set.end(),
                           [&](const Order::Entry& x, const Order::Entry& y) {
                             return ModelBefore(runs, x.run, y.run);
                           }))
            << "hashes " << distinctHashes << ", round " << round;
        ASSERT_TRUE(KnownAlikeHolds(order, set))
            << "hashes " << distinctHashes << ", round " << round;
      }
    }
  }
}

// Runs alike through every member, whose texts are long against their
// depths, so that comparing them reads their keys one by one: what that
// finds is kept, so that after their closers move (their members stay)
// comparing them again reads none of their keys. Fails if only texts
// compared are learned from, which makes every insert of such runs read
// every member again.
TEST(RunOrder, ReadsTheKeysOfAlikeLongRunsOnce) {
  MadeRuns runs;
  runs.distinctHashes = 1000003;
  for (std::uint32_t r = 0; r < 2; ++r) {
    runs.members.emplace_back();
    for (int m = 0; m < 40; ++m) {
      runs.members[r].push_back(static_cast<std::uint32_t>(runs.text.size()));
      runs.text += "o" + std::string(20, 'a');
    }
    runs.text += "x";
    runs.ends.push_back(static_cast<std::uint32_t>(runs.text.size()));
    runs.text += "yz";  // where the closers move to
  }
  Order::StretchTable stretches;
  const Order order{&runs, &stretches};
  const Order::Entry first = order.EntryOf(0, 40, 1, 1);
  const Order::Entry second = order.EntryOf(1, 40, 2, 2);
  runs.keysRead = 0;
  EXPECT_FALSE(order(first, second));
  EXPECT_FALSE(order(second, first));
  EXPECT_GE(runs.keysRead, 30u);  // the first time, one by one
  for (const std::uint32_t end : {1u, 2u}) {
    for (std::uint32_t r = 0; r < 2; ++r) ++runs.ends[r];
    const Order::Entry movedFirst = order.EntryOf(0, 40, 1 + 2 * end, 1);
    const Order::Entry movedSecond = order.EntryOf(1, 40, 2 + 2 * end, 2);
    runs.keysRead = 0;
    runs.compared = 0;
    EXPECT_FALSE(order(movedFirst, movedSecond)) << "moved " << end;
    EXPECT_FALSE(order(movedSecond, movedFirst)) << "moved " << end;
    EXPECT_EQ(runs.keysRead, 0u) << "moved " << end;
    EXPECT_EQ(runs.compared, 0u) << "moved " << end;
    const std::vector<Order::Entry> entries{movedFirst, movedSecond};
    EXPECT_TRUE(KnownAlikeHolds(order, entries));
  }
}

// Stretches known alike spare comparing them, never the last member's key,
// which changes when the closer moves: here the last texts come to differ
// while every text hashes alike, so the runs stay equivalent by their keys,
// and what is known still holds by them.
TEST(RunOrder, ComparesTheLastKeyBeyondTheStretchesKnown) {
  MadeRuns runs;
  runs.text = "oaobxoaobx";
  runs.members = {{0, 2}, {5, 7}};
  runs.ends = {5, 10};
  Order::StretchTable stretches;
  const Order order{&runs, &stretches};
  const Order::Entry first = order.EntryOf(0, 2, 1, 1);
  const Order::Entry second = order.EntryOf(1, 2, 2, 2);
  EXPECT_FALSE(order(first, second));  // alike
  runs.text[9] = 'y';
  const Order::Entry moved = order.EntryOf(1, 2, 3, 2);
  EXPECT_FALSE(order(first, moved));  // keys alike: equivalent
  EXPECT_FALSE(order(moved, first));
  const std::vector<Order::Entry> entries{first, moved};
  EXPECT_TRUE(KnownAlikeHolds(order, entries));
}

// The openers of a comment that are the first length members of a run, as
// the search for copies builds them.
struct FirstMembers {
  std::vector<TextKey> keys;
  std::vector<std::uint32_t> positions;
};

FirstMembers FirstMembersOf(const MadeRuns& runs, std::uint32_t run,
                            std::size_t length) {
  FirstMembers first;
  const std::size_t size = runs.members[run].size();
  for (std::size_t m = 0; m < length; ++m) {
    first.keys.push_back(runs.RunKeyAt(run, size - 1 - m));
    first.positions.push_back(runs.members[run][m]);
  }
  return first;
}

Order::Openers OpenersOf(const FirstMembers& first, const Order::Entry& run) {
  Order::Openers openers{first.keys.data(), first.positions.data(),
                         first.keys.size()};
  openers.membersStamp = run.membersStamp;
  openers.membersSize = run.size;
  return openers;
}

// The model of comparing a run with openers: -1, 0 or 1.
int ModelCompare(const MadeRuns& runs, std::uint32_t run,
                 const FirstMembers& first) {
  const std::size_t length = first.keys.size();
  const std::size_t common = std::min(runs.members[run].size(), length);
  for (std::size_t depth = 0; depth < common; ++depth) {
    const TextKey key = runs.RunKeyAt(run, depth);
    const TextKey wanted = first.keys[length - 1 - depth];
    if (!SameKey(key, wanted)) return KeyBefore(key, wanted) ? -1 : 1;
  }
  return runs.members[run].size() < length ? -1 : 0;
}

// What the order knows of a run's stretches speaks of the openers that are
// its first members too: comparing runs with them, twice, so the second
// time with what the first kept, still gives the order of the keys when
// every key collides, and what is kept holds by the keys.
TEST(RunOrder, ComparesTheFirstMembersOfARunByTheirKeysUnderEveryHash) {
  for (const std::uint64_t distinctHashes : {1u, 2u, 5u, 1000003u}) {
    const MadeRuns runs = MakeRuns(distinctHashes, 7);
    Order::StretchTable stretches;
    const Order order{&runs, &stretches};
    std::multiset<Order::Entry, Order> set{order};
    const auto count = static_cast<std::uint32_t>(runs.members.size());
    for (std::uint32_t r = 0; r < count; ++r) {
      set.insert(order.EntryOf(r, runs.members[r].size(), r + 1, r + 1));
    }
    for (int round = 0; round < 2; ++round) {
      for (const Order::Entry& own : set) {
        for (std::size_t length = 1; length <= own.size; ++length) {
          const FirstMembers first = FirstMembersOf(runs, own.run, length);
          const Order::Openers openers = OpenersOf(first, own);
          for (const Order::Entry& run : set) {
            ASSERT_EQ(order.Compare(run, openers),
                      ModelCompare(runs, run.run, first))
                << "run " << run.run << ", openers of " << own.run
                << " to length " << length << ", hashes " << distinctHashes;
          }
        }
      }
    }
    EXPECT_TRUE(KnownAlikeHolds(order, set)) << "hashes " << distinctHashes;
  }
}

// Crowds that end alike and a longer run whose last members end like every
// crowd's members: each pass of the search compares that run with the
// first members of another crowd. What the crowds are known as is kept by
// the run the first time, so that the next crowd's compare no text, even
// where the run knew another run alike as far. Fails if openers bring
// nothing of their run, or if the run keeps only what reaches further.
TEST(RunOrder, ComparesTheFirstMembersOfLikeRunsOnce) {
  MadeRuns runs;
  runs.distinctHashes = 1000003;
  constexpr std::size_t kMembers = 30;
  const auto add = [&](const std::string& first) {
    runs.members.emplace_back();
    runs.members.back().push_back(static_cast<std::uint32_t>(runs.text.size()));
    runs.text += first;
    for (std::size_t m = 1; m < kMembers; ++m) {
      runs.members.back().push_back(
          static_cast<std::uint32_t>(runs.text.size()));
      runs.text += "oa";
    }
    runs.text += "x";
    runs.ends.push_back(static_cast<std::uint32_t>(runs.text.size()));
  };
  add("ob1");  // the crowds
  add("ob2");
  add("ob3");
  add("oa");  // the run, and one like it
  add("oa");
  Order::StretchTable stretches;
  const Order order{&runs, &stretches};
  std::vector<Order::Entry> entries;
  for (std::uint32_t r = 0; r < 5; ++r) {
    entries.push_back(order.EntryOf(r, kMembers, r + 1, r + 1));
  }
  // Inserting them teaches the later crowds the first one, and the run its
  // like.
  static_cast<void>(order(entries[1], entries[0]));
  static_cast<void>(order(entries[2], entries[0]));
  EXPECT_FALSE(order(entries[3], entries[4]));
  for (std::uint32_t crowd = 0; crowd < 3; ++crowd) {
    const FirstMembers first = FirstMembersOf(runs, crowd, kMembers);
    runs.compared = 0;
    EXPECT_NE(order.Compare(entries[3], OpenersOf(first, entries[crowd])), 0);
    if (crowd > 0) {
      EXPECT_EQ(runs.compared, 0u) << "crowd " << crowd;
    }
  }
  EXPECT_TRUE(KnownAlikeHolds(order, entries));
}

// What a run holds of its stretches may name an ordered run's members taken
// further, as the openers that are its first members teach: the checker
// reads the stretches of both as far as the figure says. Fails if the
// checker takes such a claim without reading the run it names.
TEST(RunOrder, ChecksTheStretchesOfTheRunNamed) {
  MadeRuns runs;
  runs.distinctHashes = 1000003;
  const auto add = [&](const std::string& first) {
    runs.members.emplace_back();
    runs.members.back().push_back(static_cast<std::uint32_t>(runs.text.size()));
    runs.text += first;
    for (int m = 1; m < 10; ++m) {
      runs.members.back().push_back(
          static_cast<std::uint32_t>(runs.text.size()));
      runs.text += "oa";
    }
    runs.text += "x";
    runs.ends.push_back(static_cast<std::uint32_t>(runs.text.size()));
  };
  add("ob");  // its first member differs, 9 places before its last one
  add("oa");
  Order::StretchTable stretches;
  const Order order{&runs, &stretches};
  const std::vector<Order::Entry> entries{order.EntryOf(0, 10, 1, 1),
                                          order.EntryOf(1, 10, 2, 2)};
  // The second run's stretches against the first without its last member:
  // alike through 7, not through 8.
  for (const std::size_t agreed : {7u, 8u}) {
    stretches[2] = {1, 1, agreed};
    EXPECT_EQ(KnownAlikeHolds(order, entries), agreed == 7) << agreed;
  }
}

}  // namespace
