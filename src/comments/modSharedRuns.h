// The shared runs of the comment removal and where each is listed
// (docs/comment-removal.md, invariant R2). A shared run is a stretch
// of openers that share a closer and whose keys change together. So that a
// pass finds the runs that end like its comment, every run with members is
// listed: while it changes it is in no list; once changed it waits in the
// list of the key of its last member, as most runs change again before a
// pass looks for them; when a pass looks for runs that end with that key,
// the waiting ones take their place in the order (modRunOrder.h). Runs reads
// the members' keys and texts: the interface of RunOrder (RunKeyAt,
// RunPositionAt and SameText) and KeyOf, an opener's current key. Which
// openers a run holds and what its change does to them is the caller's
// concern; this unit keeps the listings true to the keys that Runs reads.
#pragma once

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <iterator>
#include <limits>
#include <set>
#include <vector>

#include "modCommentKeys.h"
#include "modKeyIndex.h"
#include "modRunOrder.h"

namespace kelvogen::impl {

// Unnamed for the reason given in modOpeners.h.
namespace {

// A multiset, as runs can end alike through all their members.
template <typename Index, typename Runs>
using RunSet =
    std::multiset<typename RunOrder<Index, Runs>::Entry, RunOrder<Index, Runs>>;

// Openers that share a closer and change together. Member keys are as the
// members joined; change turns them into the current ones.
template <typename Index, typename Runs>
struct SharedRun {
  std::deque<Index> members;  // opener numbers, in text order
  std::size_t closer = 0;
  TextChange change;
  enum class Listed : unsigned char { kNot, kWaiting, kOrdered };
  Listed listed = Listed::kNot;
  TextKey back;               // of its last member as it was listed
  Index waitingPrevious = 0;  // the other runs waiting with that key
  Index waitingNext = 0;
  typename RunSet<Index, Runs>::iterator place;  // when ordered
  std::uint64_t membersStamp = 0;  // given anew as its members change
};

template <typename Index, typename Runs>
struct SharedRuns {
  static constexpr Index kNone = std::numeric_limits<Index>::max();
  using Run = SharedRun<Index, Runs>;
  using Listed = typename Run::Listed;
  using Order = RunOrder<Index, Runs>;
  using MembersChange = typename Order::MembersChange;

  const Runs* reader;           // of the members' keys and texts
  std::vector<Run> all;         // by number
  std::vector<Index> freeRuns;  // numbers of runs without members
  // What the order knows of the runs' stretches, by their members' stamps.
  typename Order::StretchTable knownStretches;
  // The listed runs with members, in the order that finds those with a copy.
  RunSet<Index, Runs> runOrder{Order{reader, &knownStretches}};
  std::uint64_t stampsGiven = 0;  // each stamp is the count so far
  std::size_t members = 0;        // of all runs together
  std::size_t largest = 0;        // the most members a run has had
  // The first waiting run with each key of its last member, which the
  // run's back holds.
  KeyIndex<Index> waitingRuns;

  explicit SharedRuns(const Runs* runs) : reader(runs) {}

  Run& operator[](std::size_t number) { return all[number]; }
  const Run& operator[](std::size_t number) const { return all[number]; }

  // A run without members, unlisted, to be used again.
  Index NewRun(std::size_t closer) {
    if (freeRuns.empty()) {
      all.emplace_back();
      freeRuns.push_back(static_cast<Index>(all.size() - 1));
    }
    const Index number = freeRuns.back();
    freeRuns.pop_back();
    all[number].closer = closer;
    return number;
  }

  // Unlists a run and gives its number back; its members must have left it.
  void FreeRun(Index number) {
    UnindexRun(number);
    Run& run = all[number];
    const std::size_t size = run.members.size();
    run.members.clear();
    MembersChanged(number, size, MembersChange::kOther);
    run.change = {};
    freeRuns.push_back(number);
  }

  // Gives a run whose members changed, sizeBefore many before, a new stamp,
  // and lets what the order knows of its stretches follow them.
  void MembersChanged(Index number, std::size_t sizeBefore,
                      MembersChange change) {
    Run& run = all[number];
    members += run.members.size();
    members -= sizeBefore;
    largest = std::max(largest, run.members.size());
    const std::uint64_t before = run.membersStamp;
    run.membersStamp = ++stampsGiven;
    Order::MembersChanged(knownStretches, before, sizeBefore, run.membersStamp,
                          run.members.size(), change);
  }

  // A run's place in the order depends on its members and its change, so
  // it is unlisted before either changes and listed again after: this puts
  // a run with members in the waiting list of its last member's key. Always
  // inlined: as a call it cost joining-crowds 1 % more instructions.
  [[gnu::always_inline]] void IndexRun(Index number) {
    Run& run = all[number];
    if (run.members.empty() || run.listed != Listed::kNot) return;
    run.back = reader->KeyOf(run.members.back());
    const Index head = waitingRuns.Find(run.back, BackOf());
    run.waitingPrevious = kNone;
    run.waitingNext = head;
    if (head != kNone) all[head].waitingPrevious = number;
    waitingRuns.Set(run.back, number, BackOf());
    run.listed = Listed::kWaiting;
  }

  // Takes a run out of its waiting list or the order, if it is listed.
  void UnindexRun(Index number) {
    Run& run = all[number];
    if (run.listed == Listed::kWaiting) {
      if (run.waitingNext != kNone)
        all[run.waitingNext].waitingPrevious = run.waitingPrevious;
      if (run.waitingPrevious != kNone) {
        all[run.waitingPrevious].waitingNext = run.waitingNext;
      } else {
        waitingRuns.Set(run.back, run.waitingNext, BackOf());
      }
    } else if (run.listed == Listed::kOrdered) {
      runOrder.erase(run.place);
    }
    run.listed = Listed::kNot;
  }

  // Puts the runs waiting with a key of their last member in the order;
  // returns whether the order holds any run, that is, whether a search in
  // it can find one.
  bool OrderRunsEnding(const TextKey& back) {
    Index number = waitingRuns.Find(back, BackOf());
    if (number != kNone) {
      waitingRuns.Set(back, kNone, BackOf());
      for (; number != kNone; number = all[number].waitingNext) {
        all[number].place = runOrder.insert(runOrder.key_comp().EntryOf(
            number, all[number].members.size(), ++stampsGiven,
            all[number].membersStamp));
        all[number].listed = Listed::kOrdered;
      }
    }
    return !runOrder.empty();
  }

  // What the waiting lists' index reads a run's key from.
  auto BackOf() const {
    return [this](Index number) -> const TextKey& { return all[number].back; };
  }
};

}  // namespace

}  // namespace kelvogen::impl
