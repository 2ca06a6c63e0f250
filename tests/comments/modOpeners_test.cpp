// The openers' two lists: the text order and the lists by key. After every
// link, unlink, rekey, removal and insertion, each list must hold exactly the
// openers it should, with links that agree both ways, and the key index must
// name the first of each list; keys that differ only in their length are
// different keys.
#include "comments/modOpeners.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <vector>

using namespace kelvogen::impl;

namespace {

using Openers = OpenerList<std::uint32_t>;
constexpr std::uint32_t kNone = Openers::kNone;

const TextKey kKeyA{7, 5};
const TextKey kKeyB{7, 6};  // the same hash, another length
const TextKey kKeyC{9, 5};

// Openers at 0, 10, 20, ... with the given keys; an empty key stands for an
// unclosed opener.
Openers Make(const std::vector<TextKey>& keys) {
  Openers openers;
  for (std::size_t o = 0; o < keys.size(); ++o) {
    const bool closed = keys[o].length != 0;
    openers.all.push_back(
        {keys[o].hash, static_cast<std::uint32_t>(10 * o),
         closed ? static_cast<std::uint32_t>(10 * o + 5) : kNone,
         static_cast<std::uint32_t>(keys[o].length), kNone, kNone, kNone});
  }
  openers.ThreadInTextOrder();
  return openers;
}

// The list of a key from its first opener on, checking the links back.
std::vector<std::uint32_t> ListOf(const Openers& openers, const TextKey& key) {
  std::vector<std::uint32_t> list;
  std::uint32_t previous = kNone;
  for (std::uint32_t o = openers.FirstWithKey(key); o != kNone;
       o = openers[o].keyNext) {
    EXPECT_EQ(openers[o].keyPrevious, previous) << "opener " << o;
    EXPECT_EQ(openers[o].hash, key.hash) << "opener " << o;
    EXPECT_EQ(openers[o].length, key.length) << "opener " << o;
    list.push_back(o);
    previous = o;
    if (list.size() > openers.all.size()) break;  // a cycle
  }
  return list;
}

// The text order from the first opener on, checking the steps back.
std::vector<std::uint32_t> OrderOf(const Openers& openers) {
  std::vector<std::uint32_t> order;
  std::uint32_t previous = kNone;
  for (std::uint32_t o = openers.First(); o != kNone; o = openers.Next(o)) {
    EXPECT_EQ(openers.Previous(o), previous) << "opener " << o;
    order.push_back(o);
    previous = o;
    if (order.size() > openers.all.size()) break;  // a cycle
  }
  return order;
}

using List = std::vector<std::uint32_t>;

TEST(OpenerList, ThreadsTheTextOrderAndListsTheClosedOnesByKey) {
  const Openers openers = Make({kKeyA, kKeyB, {}, kKeyA, kKeyC, kKeyA});
  EXPECT_EQ(OrderOf(openers), (List{0, 1, 2, 3, 4, 5}));
  // Each link puts an opener first, so a list holds the latest first.
  EXPECT_EQ(ListOf(openers, kKeyA), (List{5, 3, 0}));
  EXPECT_EQ(ListOf(openers, kKeyB), (List{1}));
  EXPECT_EQ(ListOf(openers, kKeyC), (List{4}));
  EXPECT_EQ(openers[2].keyPrevious, kNone);
  EXPECT_EQ(openers[2].keyNext, kNone);
  EXPECT_EQ(Make({}).First(), kNone);
}

TEST(OpenerList, UnlinkLeavesTheRestOfTheListLinked) {
  struct Row {
    std::vector<std::uint32_t> unlinked;
    List keyA, keyB;
  } const rows[] = {
      {{5}, {3, 0}, {1}},    // the first of a list: the table names the next
      {{3}, {5, 0}, {1}},    // the middle
      {{0}, {5, 3}, {1}},    // the end
      {{0, 3, 5}, {}, {1}},  // all of it: the key is free
      {{1}, {5, 3, 0}, {}},  // another length is another list
  };
  for (const Row& row : rows) {
    Openers openers = Make({kKeyA, kKeyB, {}, kKeyA, kKeyC, kKeyA});
    for (const std::uint32_t o : row.unlinked) {
      openers.Unlink(o);
      EXPECT_EQ(openers[o].keyPrevious, kNone);
      EXPECT_EQ(openers[o].keyNext, kNone);
    }
    EXPECT_EQ(ListOf(openers, kKeyA), row.keyA) << row.unlinked.front();
    EXPECT_EQ(ListOf(openers, kKeyB), row.keyB) << row.unlinked.front();
    EXPECT_EQ(ListOf(openers, kKeyC), (List{4}));
    if (row.keyA.empty()) {
      EXPECT_EQ(openers.FirstWithKey(kKeyA), kNone);
    }
  }
}

TEST(OpenerList, RekeyMovesAnOpenerToTheListOfItsNewKey) {
  Openers openers = Make({kKeyA, kKeyB, {}, kKeyA});
  openers.Rekey(0, 40, kKeyB);
  EXPECT_EQ(openers[0].closer, 40u);
  EXPECT_EQ(ListOf(openers, kKeyA), (List{3}));
  EXPECT_EQ(ListOf(openers, kKeyB), (List{0, 1}));

  // Unclosed now: in no list, whatever key it is given.
  openers.Rekey(3, kNone, kKeyC);
  EXPECT_EQ(openers[3].closer, kNone);
  EXPECT_EQ(ListOf(openers, kKeyA), (List{}));
  EXPECT_EQ(ListOf(openers, kKeyC), (List{}));

  // An unclosed opener that gets a closer is listed; it was in no list to
  // leave.
  openers.Rekey(2, 30, kKeyA);
  openers.Rekey(3, 35, kKeyA);
  EXPECT_EQ(ListOf(openers, kKeyA), (List{3, 2}));
  EXPECT_EQ(ListOf(openers, kKeyB), (List{0, 1}));
  EXPECT_EQ(OrderOf(openers), (List{0, 1, 2, 3}));
}

TEST(OpenerList, TakeOutAndInsertKeepTheTextOrder) {
  struct Row {
    std::uint32_t takenOut;
    List order;
  } const rows[] = {
      {0, {1, 2, 3}},  // the first: the next one is first
      {2, {0, 1, 3}},
      {3, {0, 1, 2}},
  };
  for (const Row& row : rows) {
    Openers openers = Make({kKeyA, kKeyB, kKeyA, kKeyC});
    openers.Unlink(row.takenOut);
    openers.TakeOut(row.takenOut);
    EXPECT_EQ(OrderOf(openers), row.order) << row.takenOut;
    EXPECT_EQ(openers[row.takenOut].closer, kNone);
  }

  // An opener put in under a gone one's number, which keeps the text order
  // and the vector's size; unclosed and unlisted until rekeyed.
  for (const std::uint32_t gone : {0u, 2u, 3u}) {
    Openers openers = Make({kKeyA, kKeyB, kKeyA, kKeyC});
    openers.Unlink(gone);
    openers.TakeOut(gone);
    openers.InsertAt(10 * gone + 2, gone);
    EXPECT_EQ(OrderOf(openers), (List{0, 1, 2, 3})) << gone;
    EXPECT_EQ(openers[gone].position, 10 * gone + 2);
    EXPECT_EQ(openers[gone].closer, kNone);
    EXPECT_EQ(openers.all.size(), 4u);
    const List keyA = gone == 0 ? List{2} : gone == 2 ? List{0} : List{2, 0};
    EXPECT_EQ(ListOf(openers, kKeyA), keyA) << gone;
    openers.Rekey(gone, 10 * gone + 8, kKeyA);
    List rekeyed{gone};
    rekeyed.insert(rekeyed.end(), keyA.begin(), keyA.end());
    EXPECT_EQ(ListOf(openers, kKeyA), rekeyed) << gone;
  }
}

}  // namespace
