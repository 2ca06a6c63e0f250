// The state of a comment removal on small texts: what it reads (the first
// closer from a position and the key up to it), moving openers into, between
// and out of shared runs without changing any current key, and the invariant
// checker, which must accept the state as set up and moved and name each
// fault put into it.
#include "comments/modStrippedText.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "comments/modRemovalCheck.h"

using namespace kelvogen::impl;

namespace {

using Text = StrippedText<std::uint32_t>;
constexpr std::uint32_t kNone = Text::kNone;
constexpr std::uint64_t kSeed = 12345;

TEST(StrippedText, FindsTheFirstCloserFromAPositionAndTheKeyUpToIt) {
  struct Row {
    std::string_view text;
    std::size_t from, closer;
  } const rows[] = {
      {"ab*/cd", 0, 2},    {"ab*/cd", 3, kNone},
      {"*//*a*/", 0, 0},    // before the next opener
      {"x/*y*/z*/", 0, 4},  // the next opener's own closer
      {"x/*/y*/", 0, 2},    // the next opener's "*" starts one
      {"x/*/y*/", 3, 5},   {"x/*y", 0, kNone},  // the next opener is unclosed
  };
  for (const Row& row : rows) {
    Text t(std::string(row.text), {}, kSeed);
    const std::size_t closer = t.FirstCloserFrom(row.from);
    EXPECT_EQ(closer, row.closer) << row.text << " from " << row.from;
    if (closer == kNone || closer != row.closer) continue;
    EXPECT_TRUE(SameKey(t.KeyUpTo(row.from, closer),
                        t.KeyOfStretch(row.from, closer + 1)))
        << row.text << " from " << row.from;
  }
}

// After removals that cut the text up, across blocks of the tree of hashes
// and words of the set of closers, the first closer from a position and the
// key up to it are those the kept text gives, read character by character;
// under a small modulus too, where hashes wrap often.
TEST(StrippedText, ReadsTheKeptTextAfterRemovals) {
  std::mt19937 random(7);
  for (const std::uint64_t modulus : {kMersenneModulus, std::uint64_t{7}}) {
    std::string source(9000, 'a');
    for (char& c : source) c = "*/a"[random() % 3];
    Text t(source, {kSharedRunSize, modulus, false}, kSeed);
    for (int cut = 0; cut < 300; ++cut) {
      const std::size_t start = random() % source.size();
      if (t.text.IsRemoved(start)) continue;
      std::size_t left = 0;
      for (std::size_t at = start; at < t.Size() && left < 4 + random() % 60;
           at = t.text.NextKept(at + 1)) {
        ++left;
      }
      if (left >= 4) t.RemoveStretch(start, left);
    }
    std::size_t asked = 0;
    for (std::size_t from = t.text.NextKept(0); from < t.Size();
         from = t.text.NextKept(from + 1)) {
      if (++asked % 13 != 0) continue;
      std::size_t expected = kNone;
      for (std::size_t at = from; at < t.Size(); at = t.text.NextKept(at + 1)) {
        if (t.ClosesAt(at)) {
          expected = at;
          break;
        }
      }
      const std::size_t closer = t.FirstCloserFrom(from);
      ASSERT_EQ(closer, expected) << "from " << from;
      if (closer == kNone) continue;
      EXPECT_TRUE(SameKey(t.KeyUpTo(from, closer),
                          t.KeyOfStretch(from, t.text.NextKept(closer + 1))))
          << "from " << from;
    }
  }
}

// Five openers sharing the closer at 15.
constexpr std::string_view kCrowd = "/*a/*b/*c/*d/*e*/";

// Puts openers from through to - 1, outside the runs, into a new run whose
// change is made from salt, so that members hold keys other than their
// current ones.
std::uint32_t Gather(Text& t, std::uint32_t from, std::uint32_t to,
                     std::uint64_t salt) {
  const std::uint32_t number = t.runs.NewRun(t.CloserOf(from));
  t.runs[number].change =
      ChangeOf(t.hashing, TextKey{salt, 2}, TextKey{salt * 7 + 1, 5});
  for (std::uint32_t m = to; m-- > from;) {
    const TextKey key = t.KeyOf(m);
    t.openers.Unlink(m);
    t.PutFirst(number, m, key);
  }
  return number;
}

std::vector<TextKey> KeysOf(const Text& t) {
  std::vector<TextKey> keys;
  for (std::uint32_t o = 0; o < t.openers.all.size(); ++o) {
    keys.push_back(t.KeyOf(o));
  }
  return keys;
}

void ExpectKeys(const Text& t, const std::vector<TextKey>& keys,
                const std::string& where) {
  for (std::uint32_t o = 0; o < keys.size(); ++o) {
    EXPECT_TRUE(SameKey(t.KeyOf(o), keys[o])) << where << ", opener " << o;
  }
}

TEST(StrippedText, JoiningRunsKeepsEveryKeyAndTheTextOrder) {
  // Where the first run ends: the smaller one's members move either way.
  for (const std::uint32_t split : {1u, 2u, 3u, 4u}) {
    Text t(std::string(kCrowd), {}, kSeed);
    const std::vector<TextKey> keys = KeysOf(t);
    const std::uint32_t earlier = Gather(t, 0, split, 3);
    const std::uint32_t later = Gather(t, split, 5, 11);
    const std::string where = "split at " + std::to_string(split);
    ExpectKeys(t, keys, where + ", gathered");
    const std::uint32_t joined = t.JoinRuns(earlier, later);
    EXPECT_EQ(joined, split >= 5 - split ? earlier : later) << where;
    ExpectKeys(t, keys, where + ", joined");
    EXPECT_EQ(t.runs[joined].members,
              (std::deque<std::uint32_t>{0, 1, 2, 3, 4}))
        << where;
    const std::uint32_t freed = joined == earlier ? later : earlier;
    EXPECT_TRUE(t.runs[freed].members.empty()) << where;
    EXPECT_EQ(t.runs.freeRuns.back(), freed) << where;
    t.runs.IndexRun(joined);
    EXPECT_NO_THROW(CheckInvariants(t)) << where;
  }
}

TEST(StrippedText, MembersLeaveWithTheirKeysAndTheRunsCloser) {
  Text t(std::string(kCrowd), {}, kSeed);
  const std::vector<TextKey> keys = KeysOf(t);
  const std::uint32_t run = Gather(t, 0, 5, 5);
  t.runs.IndexRun(run);
  ASSERT_NO_THROW(CheckInvariants(t));

  // The last member leaves, as when a removal joins its own "*".
  t.runs.UnindexRun(run);
  t.LeaveRun(4);
  t.DropLast(run);
  EXPECT_FALSE(t.InRun(4));
  EXPECT_EQ(t.openers[4].closer, 15u);
  EXPECT_EQ(t.openers.FirstWithKey(keys[4]), 4u);
  EXPECT_EQ(t.runs[run].members.size(), 4u);
  using Listed = SharedRun<std::uint32_t, Text>::Listed;
  EXPECT_EQ(t.runs[run].listed, Listed::kWaiting);
  EXPECT_TRUE(SameKey(t.runs[run].back, keys[3]));
  ExpectKeys(t, keys, "after the last left");
  EXPECT_NO_THROW(CheckInvariants(t));

  t.DissolveRun(run);
  for (std::uint32_t o = 0; o < 5; ++o) {
    EXPECT_FALSE(t.InRun(o)) << o;
    EXPECT_EQ(t.openers.FirstWithKey(keys[o]), o) << o;
  }
  EXPECT_TRUE(t.runs[run].members.empty());
  ExpectKeys(t, keys, "dissolved");
  EXPECT_NO_THROW(CheckInvariants(t));
}

TEST(RemovalCheck, NamesEachFaultPutIntoTheState) {
  using Fault = std::function<void(Text&)>;
  struct Row {
    const char* fault;
    Fault put;
  } const rows[] = {
      {"a wrong closer", [](Text& t) { t.openers[5].closer += 1; }},
      {"a wrong key", [](Text& t) { t.openers[4].hash ^= 1; }},
      {"an opener is held at the wrong position",
       [](Text& t) { t.openers.inText.Clear(2); }},
      {"an opener is held that the text does not have",
       [](Text& t) {
         t.openers.all.push_back({});
         t.openers.inText = LevelBits(t.openers.all.size());
         for (std::size_t o = 0; o < t.openers.all.size(); ++o) {
           t.openers.inText.Set(o);
         }
       }},
      {"is not listed by its key",
       [](Text& t) {
         t.openers.keys.Set(t.KeyOf(6), kNone, [&](std::uint32_t o) {
           return t.openers.StoredKey(o);
         });
       }},
      {"not neighbours in text order",
       [](Text& t) { std::swap(t.runs[0].members[0], t.runs[0].members[1]); }},
      {"a listed run's last member changed",
       [](Text& t) { t.runs[0].back.hash ^= 1; }},
      {"count of members is wrong", [](Text& t) { t.runs.members += 1; }},
      {"more members than any had", [](Text& t) { t.runs.largest = 4; }},
      {"holds a closer of its own", [](Text& t) { t.openers[0].closer = 15; }},
      {"the set of closers is wrong", [](Text& t) { t.closers.Set(1); }},
      {"the set of closers is wrong", [](Text& t) { t.closers.Clear(15); }},
      {"the tree of hashes is wrong",
       [](Text& t) { t.hashes.nodes[t.hashes.leaves].hash ^= 1; }},
      {"the tree of hashes is wrong",
       [](Text& t) { t.hashes.nodes[1].count += 1; }},
  };
  for (const Row& row : rows) {
    // A crowd in an ordered run, and two openers of their own.
    Text t("/*a/*b/*c/*d/*e*/ /*f*/ /*g*/", {}, kSeed);
    const std::uint32_t run = Gather(t, 0, 5, 5);
    t.runs.IndexRun(run);
    t.runs.OrderRunsEnding(t.runs[run].back);
    ASSERT_NO_THROW(CheckInvariants(t));
    row.put(t);
    try {
      CheckInvariants(t);
      ADD_FAILURE() << "not found: " << row.fault;
    } catch (const std::logic_error& error) {
      EXPECT_NE(std::string(error.what()).find(row.fault), std::string::npos)
          << row.fault << ": " << error.what();
    }
  }
}

}  // namespace
