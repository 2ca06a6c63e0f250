// Comment removal as the format defines it, without a pass over the whole
// text per comment: every opener keeps its closer and the key of its comment
// text, an index finds the copies of a comment by key and each is compared by
// its text, and a removal changes only the openers whose text it reached
// into, crowds of them as one shared run. The lemmas, the invariants and the
// cost are in docs/comment-removal.md.
#include "modComments.h"

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <functional>
#include <iterator>
#include <limits>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "modCommentKeys.h"
#include "modKeyTable.h"
#include "modOpenerScan.h"
#include "modRemovedText.h"
#include "modRunOrder.h"

namespace {

// Positions and opener numbers are of type Index, 32 bits when the text
// allows, so that the openers of a long text take little memory.
template <typename Index>
struct Opener {
  std::uint64_t hash;  // of the comment text; in a shared run, as it formed
  Index position;      // of its "/"
  Index closer;        // position of the "*" of its "*/"; kNone if unclosed
  Index length;        // of the comment text
  Index previous;      // the openers in text order
  Index next;
  // The other openers outside shared runs with the same key.
  Index keyPrevious;
  Index keyNext;
  Index run;  // the number of its shared run; kNone if in none
};

template <typename Index>
struct StrippedText;

template <typename Index>
using TextRunOrder = RunOrder<Index, StrippedText<Index>>;

// A multiset, as runs can end alike through all their members.
template <typename Index>
using RunSet =
    std::multiset<typename TextRunOrder<Index>::Entry, TextRunOrder<Index>>;

// Openers that share a closer and change together. Member keys are as the
// members joined; change turns them into the current ones.
template <typename Index>
struct SharedRun {
  std::deque<Index> members;  // in text order
  std::size_t closer = 0;
  TextChange change;
  // A changed run waits, listed by the key of its last member, until a pass
  // looks for runs that end so; then it takes its place in the order.
  enum class Listed : unsigned char { kNot, kWaiting, kOrdered };
  Listed listed = Listed::kNot;
  TextKey back;               // of its last member as it was listed
  Index waitingPrevious = 0;  // the other runs waiting with that key
  Index waitingNext = 0;
  typename RunSet<Index>::iterator place;  // when ordered
  std::uint64_t membersStamp = 0;          // given anew as members change
};

template <typename Index>
struct StrippedText {
  static constexpr Index kNone = std::numeric_limits<Index>::max();
  std::size_t runSize = kSharedRunSize;
  TextHashing hashing;

  RemovedText text;
  std::vector<Opener<Index>> openers;
  Index first = kNone;  // the first opener still in the text
  // The first opener outside shared runs with each key.
  KeyTable<Index> keys;
  std::vector<SharedRun<Index>> runs;
  std::vector<Index> freeRuns;  // numbers of runs without members
  // The shared runs with members, in the order that finds those with a copy.
  typename TextRunOrder<Index>::StretchTable knownStretches;
  RunSet<Index> runOrder{TextRunOrder<Index>{this, &knownStretches}};
  std::uint64_t stampsGiven = 0;  // each stamp is the count so far
  // The first waiting run with each key of its last member, and how many
  // ordered runs have it.
  KeyTable<Index> waitingRuns;
  KeyTable<Index> orderedEnds;
  // The openers of the comment looked for.
  std::vector<TextKey> ownKeys;
  std::vector<Index> ownPositions;

  StrippedText(std::string_view source, bool widePositions)
      : text(source, widePositions) {}
  StrippedText(const StrippedText&) = delete;  // runOrder points to it
  StrippedText& operator=(const StrippedText&) = delete;

  std::size_t Size() const { return text.Size(); }

  // Whether a "*/" has its "*" at at.
  bool ClosesAt(std::size_t at) const {
    if (at >= Size() || text[at] != '*') return false;
    const std::size_t slash = text.NextKept(at + 1);
    return slash < Size() && text[slash] == '/';
  }

  // The key of the characters from from through to.
  TextKey KeyOfStretch(std::size_t from, std::size_t to) const {
    TextKey key;
    for (std::size_t at = from; at <= to; at = text.NextKept(at + 1)) {
      key.hash = Extend(hashing, key.hash, text[at]);
      ++key.length;
    }
    return key;
  }

  TextKey SlashKey() const { return {Weight(hashing, '/'), 1}; }

  bool InRun(Index opener) const { return openers[opener].run != kNone; }

  std::size_t CloserOf(Index opener) const {
    return InRun(opener) ? runs[openers[opener].run].closer
                         : openers[opener].closer;
  }

  TextKey KeyOf(Index opener) const {
    const Opener<Index>& o = openers[opener];
    const TextKey key{o.hash, o.length};
    if (!InRun(opener)) return key;
    // A member's length as the run formed may be less than the change
    // takes off, so it is kept modulo the range of Index.
    const TextChange& change = runs[o.run].change;
    return {
        Apply(hashing, change, key).hash,
        static_cast<Index>(o.length + static_cast<Index>(change.lengthShift))};
  }

  // The first "*/" whose "*" is at from or later, where next is the first
  // opener at from or later: the text before that opener holds none, so past
  // it the opener's own closer is the answer, unless the opener's "*" starts
  // one ("/*/").
  std::size_t FirstCloserFrom(std::size_t from, Index next) const {
    const std::size_t limit = next == kNone ? Size() : openers[next].position;
    for (std::size_t at = from; at < limit; at = text.NextKept(at + 1)) {
      if (ClosesAt(at)) return at;
    }
    if (next == kNone) return kNone;
    const std::size_t star = text.NextKept(openers[next].position + 1);
    return ClosesAt(star) ? star : CloserOf(next);
  }

  // The key of the characters from from through the "/" of closer, where
  // next is the first opener after from and closer came from
  // FirstCloserFrom: past that opener they are its comment text.
  TextKey KeyUpTo(std::size_t from, std::size_t closer, Index next) const {
    if (next != kNone && closer == CloserOf(next)) {
      const std::size_t position = openers[next].position;
      const TextKey gap =
          position > from ? KeyOfStretch(from, text.PreviousKept(position - 1))
                          : TextKey{};
      return Concatenate(hashing, gap, KeyOf(next));
    }
    return KeyOfStretch(from, text.NextKept(closer + 1));
  }

  // Adds an opener outside the shared runs, with a closer, to the index.
  void Link(Index opener) {
    Opener<Index>& o = openers[opener];
    const TextKey key{o.hash, o.length};
    const Index head = keys.Find(key);
    o.keyPrevious = kNone;
    o.keyNext = head;
    if (head != kNone) openers[head].keyPrevious = opener;
    keys.Set(key, opener);
  }

  void Unlink(Index opener) {
    Opener<Index>& o = openers[opener];
    if (o.keyNext != kNone) openers[o.keyNext].keyPrevious = o.keyPrevious;
    if (o.keyPrevious != kNone) {
      openers[o.keyPrevious].keyNext = o.keyNext;
    } else {
      keys.Set({o.hash, o.length}, o.keyNext);
    }
    o.keyPrevious = o.keyNext = kNone;
  }

  // The key of the member depth places before a run's last one.
  TextKey RunKeyAt(Index number, std::size_t depth) const {
    const std::deque<Index>& members = runs[number].members;
    return KeyOf(members[members.size() - 1 - depth]);
  }

  // The position of the member depth places before a run's last one.
  std::size_t RunPositionAt(Index number, std::size_t depth) const {
    const std::deque<Index>& members = runs[number].members;
    return openers[members[members.size() - 1 - depth]].position;
  }

  bool SameText(std::size_t a, std::size_t b, std::size_t length) const {
    return text.SameText(a, b, length);
  }

  // A run's place in the order depends on its members and its change, so
  // it is unlisted before either changes and listed again after. Most runs
  // change again before any pass looks for them, so they only wait.
  void IndexRun(Index number) {
    using Listed = typename SharedRun<Index>::Listed;
    SharedRun<Index>& run = runs[number];
    if (run.members.empty() || run.listed != Listed::kNot) return;
    run.back = KeyOf(run.members.back());
    const Index head = waitingRuns.Find(run.back);
    run.waitingPrevious = kNone;
    run.waitingNext = head;
    if (head != kNone) runs[head].waitingPrevious = number;
    waitingRuns.Set(run.back, number);
    run.listed = Listed::kWaiting;
  }

  void UnindexRun(Index number) {
    using Listed = typename SharedRun<Index>::Listed;
    SharedRun<Index>& run = runs[number];
    if (run.listed == Listed::kWaiting) {
      if (run.waitingNext != kNone)
        runs[run.waitingNext].waitingPrevious = run.waitingPrevious;
      if (run.waitingPrevious != kNone) {
        runs[run.waitingPrevious].waitingNext = run.waitingNext;
      } else {
        waitingRuns.Set(run.back, run.waitingNext);
      }
    } else if (run.listed == Listed::kOrdered) {
      runOrder.erase(run.place);
      const Index count = orderedEnds.Find(run.back);
      orderedEnds.Set(run.back, count == 1 ? kNone : count - 1);
    }
    run.listed = Listed::kNot;
  }

  // Puts the runs waiting with a key of their last member in the order;
  // returns whether any ordered run ends with it.
  bool OrderRunsEnding(const TextKey& back) {
    Index number = waitingRuns.Find(back);
    if (number != kNone) {
      waitingRuns.Set(back, kNone);
      const Index count = orderedEnds.Find(back);
      Index added = 0;
      for (; number != kNone; number = runs[number].waitingNext, ++added) {
        runs[number].place = runOrder.insert(runOrder.key_comp().EntryOf(
            number, runs[number].members.size(), ++stampsGiven,
            runs[number].membersStamp));
        runs[number].listed = SharedRun<Index>::Listed::kOrdered;
      }
      orderedEnds.Set(back, count == kNone ? added : count + added);
    }
    return orderedEnds.Find(back) != kNone;
  }

  // Gives an opener outside the shared runs its new closer and key.
  void Rekey(Index opener, std::size_t closer, const TextKey& key) {
    Opener<Index>& o = openers[opener];
    if (o.closer != kNone) Unlink(opener);
    o.closer = static_cast<Index>(closer);
    if (closer == kNone) return;  // unclosed now; never a copy
    o.hash = key.hash;
    o.length = static_cast<Index>(key.length);
    Link(opener);
  }

  // Makes a member of a shared run an opener of its own again.
  void LeaveRun(Index opener) {
    const SharedRun<Index>& run = runs[openers[opener].run];
    const TextKey key = KeyOf(opener);
    Opener<Index>& o = openers[opener];
    o.hash = key.hash;
    o.length = static_cast<Index>(key.length);
    o.closer = static_cast<Index>(run.closer);
    o.run = kNone;
    if (o.closer != kNone) Link(opener);
  }

  // A run without members, to be used again.
  Index NewRun(std::size_t closer) {
    if (freeRuns.empty()) {
      runs.emplace_back();
      freeRuns.push_back(static_cast<Index>(runs.size() - 1));
    }
    const Index number = freeRuns.back();
    freeRuns.pop_back();
    runs[number].closer = closer;
    return number;
  }

  // What the order knows of a run's stretches follows its members.
  void MembersChanged(Index number, std::size_t sizeBefore,
                      typename TextRunOrder<Index>::MembersChange change) {
    SharedRun<Index>& run = runs[number];
    const std::uint64_t before = run.membersStamp;
    run.membersStamp = ++stampsGiven;
    TextRunOrder<Index>::MembersChanged(knownStretches, before, sizeBefore,
                                        run.membersStamp, run.members.size(),
                                        change);
  }

  void FreeRun(Index number) {
    using Change = typename TextRunOrder<Index>::MembersChange;
    UnindexRun(number);
    SharedRun<Index>& run = runs[number];
    const std::size_t size = run.members.size();
    run.members.clear();
    MembersChanged(number, size, Change::kOther);
    run.change = {};
    freeRuns.push_back(number);
  }

  // Takes the last member out of a run.
  void DropLast(Index number) {
    UnindexRun(number);
    runs[number].members.pop_back();
    MembersChanged(number, runs[number].members.size() + 1,
                   TextRunOrder<Index>::MembersChange::kLastDropped);
    IndexRun(number);
    if (runs[number].members.empty()) FreeRun(number);
  }

  void DissolveRun(Index number) {
    UnindexRun(number);
    SharedRun<Index>& run = runs[number];
    for (const Index member : run.members) LeaveRun(member);
    FreeRun(number);
  }

  // The openers whose comment text is that of opener, opener among them, in
  // text order, each with its position.
  std::vector<std::pair<Index, Index>> CopiesOf(Index opener) {
    const TextKey wanted = KeyOf(opener);
    const std::size_t position = openers[opener].position;
    std::vector<std::pair<Index, Index>> found{
        {static_cast<Index>(position), opener}};
    for (Index copy = keys.Find(wanted); copy != kNone;
         copy = openers[copy].keyNext) {
      if (copy == opener ||
          text.SameText(openers[copy].position, position, wanted.length)) {
        found.emplace_back(openers[copy].position, copy);
      }
    }
    // A shared run holding a copy ends like the comment: its last members,
    // read back, have the keys of the comment's openers from one of them
    // back to the first, and the member with the first one's key is the
    // copy.
    ownKeys.clear();
    ownPositions.clear();
    const std::size_t closer = CloserOf(opener);
    for (Index inner = opener; inner != kNone && CloserOf(inner) == closer;
         inner = openers[inner].next) {
      ownKeys.push_back(KeyOf(inner));
      ownPositions.push_back(openers[inner].position);
    }
    for (std::size_t length = 1; length <= ownKeys.size(); ++length) {
      if (!OrderRunsEnding(ownKeys[length - 1])) continue;
      const typename TextRunOrder<Index>::Openers ends{
          ownKeys.data(), ownPositions.data(), length};
      for (auto number = runOrder.lower_bound(ends);
           number != runOrder.end() && !runOrder.key_comp()(ends, *number);
           ++number) {
        const std::deque<Index>& members = runs[number->run].members;
        if (members.size() < length) continue;
        const Index member = members[members.size() - length];
        if (member == opener || (SameKey(KeyOf(member), wanted) &&
                                 text.SameText(openers[member].position,
                                               position, wanted.length))) {
          found.emplace_back(openers[member].position, member);
        }
      }
    }
    // The index lists the newest first, so mostly the reverse of text order.
    if (std::is_sorted(found.begin() + 1, found.end(), std::greater<>())) {
      std::reverse(found.begin() + 1, found.end());
    }
    if (!std::is_sorted(found.begin(), found.end())) {
      std::sort(found.begin(), found.end());
    }
    found.erase(std::unique(found.begin(), found.end()), found.end());
    return found;
  }

#if KELVOGEN_CHECK_INVARIANTS
  // Recomputes every opener's closer and key from the text as it now stands
  // and compares them, and how the openers are indexed, with what the
  // structures hold; stops the program at the first difference. The work is
  // a pass over the text per call, so only texts up to kCheckedSize are
  // checked.
  static constexpr std::size_t kCheckedSize = std::size_t{1} << 14;

  // Thrown, never caught: the converter does no I/O of its own, and the
  // runtime's end for an uncaught exception prints the difference found.
  static void Require(bool holds, const char* what) {
    if (holds) return;
    throw std::logic_error(std::string("comment removal: ") + what);
  }

  void CheckInvariants() const {
    if (Size() > kCheckedSize) return;
    std::string kept;
    std::vector<std::size_t> original;  // of each kept character
    for (std::size_t at = text.NextKept(0); at < Size();
         at = text.NextKept(at + 1)) {
      Require(!text.IsRemoved(at), "a removed character is walked as kept");
      kept += text[at];
      original.push_back(at);
    }
    std::size_t removed = 0;
    for (std::size_t at = 0; at < Size(); ++at) removed += text.IsRemoved(at);
    Require(removed + kept.size() == Size(),
            "a kept character is stepped over");
    struct Expected {
      std::size_t position, closer;
      TextKey key;
    };
    std::vector<Expected> expected;
    ScanOpeners(kept, hashing,
                [&](std::size_t position, std::size_t closer, TextKey key) {
                  expected.push_back({position, closer, key});
                });
    std::reverse(expected.begin(), expected.end());
    Index o = first;
    Index previous = kNone;
    for (const Expected& e : expected) {
      Require(o != kNone, "an opener of the text is missing");
      const Opener<Index>& opener = openers[o];
      Require(opener.position == original[e.position],
              "an opener is held at the wrong position");
      Require(opener.previous == previous, "the openers' order is broken");
      const std::size_t closer = CloserOf(o);
      if (e.closer == kUnclosed) {
        Require(closer == kNone, "an unclosed opener holds a closer");
      } else {
        Require(closer == original[e.closer], "an opener holds a wrong closer");
        Require(SameKey(KeyOf(o), e.key), "an opener holds a wrong key");
      }
      if (InRun(o)) {
        Require(opener.keyPrevious == kNone && opener.keyNext == kNone,
                "a member of a shared run is listed by its key");
      } else if (closer != kNone) {
        const TextKey key{opener.hash, opener.length};
        Require(opener.keyPrevious == kNone
                    ? keys.Find(key) == o
                    : openers[opener.keyPrevious].keyNext == o,
                "an opener is not listed by its key");
        Require(
            opener.keyNext == kNone || openers[opener.keyNext].keyPrevious == o,
            "the list of openers with a key is broken");
      }
      previous = o;
      o = opener.next;
    }
    Require(o == kNone, "an opener is held that the text does not have");

    for (std::size_t number = 0; number < runs.size(); ++number) {
      const SharedRun<Index>& run = runs[number];
      for (std::size_t m = 0; m < run.members.size(); ++m) {
        const Index member = run.members[m];
        Require(openers[member].run == number,
                "a member does not know its shared run");
        Require(m == 0 || openers[run.members[m - 1]].next == member,
                "a shared run's members are not neighbours in text order");
      }
      using Listed = typename SharedRun<Index>::Listed;
      if (run.listed != Listed::kNot) {
        Require(!run.members.empty(), "a run without members is listed");
        Require(SameKey(run.back, KeyOf(run.members.back())),
                "a listed run's last member changed");
      }
      if (run.listed == Listed::kOrdered) {
        const typename TextRunOrder<Index>::Entry& entry = *run.place;
        Require(entry.run == number && entry.size == run.members.size() &&
                    entry.membersStamp == run.membersStamp,
                "an ordered run changed its members");
        for (std::size_t depth = 0; depth < entry.size; ++depth) {
          Require(SameKey(runOrder.key_comp().KeyAt(entry, depth),
                          RunKeyAt(static_cast<Index>(number), depth)),
                  "an ordered run changed its keys");
        }
      }
    }
    for (auto at = runOrder.begin(); at != runOrder.end(); ++at) {
      const auto after = std::next(at);
      Require(after == runOrder.end() || !runOrder.key_comp()(*after, *at),
              "the shared runs are out of order");
    }
    Require(runOrder.key_comp().KnownAlikeHolds(runOrder),
            "ordered runs are taken to agree where their texts do not");
  }
#endif

  // Takes an opener whose "/" is removed out of the text order, the index
  // and its shared run.
  void Remove(Index opener) {
    if (InRun(opener)) {
      const Index number = openers[opener].run;
      SharedRun<Index>& run = runs[number];
      if (run.members.front() == opener) {
        UnindexRun(number);
        run.members.pop_front();
        MembersChanged(number, run.members.size() + 1,
                       TextRunOrder<Index>::MembersChange::kFront);
        if (run.members.empty()) {
          FreeRun(number);
        } else {
          IndexRun(number);
        }
      } else if (run.members.back() == opener) {
        DropLast(number);
      } else {
        // The "*" or the "/" of the removed copy's own "*/" can be an
        // opener's ("/*/*/"), whose closer lies beyond the copy; when such
        // openers share a run with openers after the copy, they leave it
        // from the middle.
        DissolveRun(number);
      }
    }
    if (InRun(opener)) {
      openers[opener].run = kNone;
    } else if (openers[opener].closer != kNone) {
      Unlink(opener);
    }
    Opener<Index>& o = openers[opener];
    if (o.previous == kNone) {
      first = o.next;
    } else {
      openers[o.previous].next = o.next;
    }
    if (o.next != kNone) openers[o.next].previous = o.previous;
    o.closer = kNone;
    o.length = 0;
  }

  // Removes the comment of opener, a copy of the current first comment.
  void RemoveComment(Index opener) {
    const std::size_t start = openers[opener].position;
    const std::size_t star = text.NextKept(start + 1);
    const std::size_t copyCloser = CloserOf(opener);
    const std::size_t before =
        start == 0 ? kNothingKept : text.PreviousKept(start - 1);
    // The parts of the copy that the texts of earlier openers reached into:
    // through their closer's "/" at its start, through a "*/" that its "*"
    // starts ("/*/"), or through its own closer.
    const TextKey slash = SlashKey();
    const TextKey opening = ClosesAt(star)
                                ? KeyOfStretch(start, text.NextKept(star + 1))
                                : TextKey{};
    const TextKey whole = KeyOf(opener);
    const Index last = openers[opener].previous;  // the last one before it

    std::size_t end = start;
    for (std::size_t at = start, left = whole.length; left > 0; --left) {
      text.Remove(at);
      end = at;
      if (left > 1) at = text.NextKept(at + 1);
    }
    const std::size_t after = text.NextKept(end + 1);
    text.MarkStretch(before == kNothingKept ? 0 : before + 1, after - 1);

    // The openers inside the copy go from the last one back, so that those
    // of a shared run leave it from its end.
    Index next = opener;  // then the first opener after the copy
    Index inside = opener;
    while (next != kNone && openers[next].position <= end) {
      inside = next;
      next = openers[next].next;
    }
    for (;;) {
      const Index previous = openers[inside].previous;
      Remove(inside);
      if (inside == opener) break;
      inside = previous;
    }
    if (before == kNothingKept) return;

    const bool joinsCloser =
        after < Size() && text[before] == '*' && text[after] == '/';
    const bool joinsOpener =
        after < Size() && text[before] == '/' && text[after] == '*';
    const auto lostBy = [&](std::size_t closer) -> const TextKey& {
      return closer == copyCloser ? whole : closer == star ? opening : slash;
    };
    const auto dies = [&](Index o) {
      const std::size_t closer = CloserOf(o);
      return closer != kNone && closer >= before;
    };

    Index o = last;
    if (o != kNone && joinsCloser && dies(o) &&
        text.NextKept(openers[o].position + 1) == before) {
      // Its own "*" is the one the removal joined, so the new "*/" is not
      // its closer.
      if (InRun(o)) {
        const Index number = openers[o].run;
        LeaveRun(o);
        DropLast(number);
      }
      const std::size_t from = text.NextKept(after + 1);
      const Index nextFrom = next != kNone && openers[next].position < from
                                 ? openers[next].next
                                 : next;
      const std::size_t closer = FirstCloserFrom(from, nextFrom);
      TextKey key;
      if (closer != kNone) {
        key = Apply(hashing,
                    ChangeOf(hashing, lostBy(openers[o].closer),
                             KeyUpTo(after, closer, nextFrom)),
                    KeyOf(o));
      }
      Rekey(o, closer, key);
      o = openers[o].previous;
    }
    if (o != kNone && dies(o)) {
      RekeyDying(o, before, after, next, joinsCloser, lostBy);
    }
    if (joinsOpener) JoinOpener(before, after, last, next);
  }

  // Gives the openers from o back whose closer the removed copy held their
  // new closer and key.
  template <typename LostBy>
  void RekeyDying(Index o, std::size_t before, std::size_t after, Index next,
                  bool joinsCloser, const LostBy& lostBy) {
    // The closer and the text up to it that the others get.
    std::size_t closer = before;
    TextKey gained = SlashKey();
    if (!joinsCloser) {
      closer = FirstCloserFrom(after, next);
      if (closer != kNone) gained = KeyUpTo(after, closer, next);
    }
    // From the first shared run or crowd met on, everything that loses its
    // closer here gathers into one run, so that a stretch of openers that
    // keeps losing its closer costs the same each time, however many crowds
    // it took in.
    Index gathered = kNone;
    while (o != kNone && CloserOf(o) != kNone && CloserOf(o) >= before) {
      if (InRun(o)) {
        const Index number = openers[o].run;
        SharedRun<Index>& run = runs[number];
        o = openers[run.members.front()].previous;
        if (closer == kNone) {
          run.closer = kNone;  // unclosed now
          DissolveRun(number);
          continue;
        }
        UnindexRun(number);
        run.change = Compose(hashing, run.change,
                             ChangeOf(hashing, lostBy(run.closer), gained));
        run.closer = closer;
        gathered = gathered == kNone ? number : JoinRuns(number, gathered);
        continue;
      }
      // The openers from o back that share its closer.
      const std::size_t shared = openers[o].closer;
      const TextChange change = ChangeOf(hashing, lostBy(shared), gained);
      std::size_t count = 0;
      Index front = o;
      for (Index m = o; m != kNone && !InRun(m) && openers[m].closer == shared;
           m = openers[m].previous) {
        front = m;
        ++count;
      }
      const Index stop = openers[front].previous;
      if (closer == kNone || (gathered == kNone && count < runSize)) {
        for (Index m = o; m != stop; m = openers[m].previous) {
          Rekey(m, closer,
                closer == kNone ? TextKey{} : Apply(hashing, change, KeyOf(m)));
        }
      } else {
        if (gathered == kNone) {
          gathered = NewRun(closer);
        }
        for (Index m = o; m != stop; m = openers[m].previous) {
          const TextKey key = Apply(hashing, change, KeyOf(m));
          Unlink(m);
          PutFirst(gathered, m, key);
        }
      }
      o = stop;
    }
    if (gathered != kNone) IndexRun(gathered);
  }

  // The length kept for a member of a run with change whose text is length
  // long, modulo the range of Index.
  static Index RawLength(const TextChange& change, std::size_t length) {
    return static_cast<Index>(static_cast<Index>(length) -
                              static_cast<Index>(change.lengthShift));
  }

  // Puts opener, whose current key is key, first in a shared run.
  void PutFirst(Index number, Index opener, const TextKey& key) {
    SharedRun<Index>& run = runs[number];
    Opener<Index>& o = openers[opener];
    o.hash = Unapply(hashing, run.change, key.hash);
    o.length = RawLength(run.change, key.length);
    o.run = number;
    run.members.push_front(opener);
    MembersChanged(number, run.members.size() - 1,
                   TextRunOrder<Index>::MembersChange::kFront);
  }

  // Joins two shared runs with the same closer, next to each other in the
  // text, by moving the members of the smaller one; returns the number of
  // the joined run.
  Index JoinRuns(Index earlier, Index later) {
    const bool intoEarlier =
        runs[earlier].members.size() >= runs[later].members.size();
    const Index into = intoEarlier ? earlier : later;
    SharedRun<Index>& from = runs[intoEarlier ? later : earlier];
    SharedRun<Index>& run = runs[into];
    const std::size_t sizeBefore = run.members.size();
    const auto move = [&](Index member) {
      const TextKey key = KeyOf(member);
      openers[member].hash = Unapply(hashing, run.change, key.hash);
      openers[member].length = RawLength(run.change, key.length);
      openers[member].run = into;
    };
    if (intoEarlier) {
      for (const Index member : from.members) {
        move(member);
        run.members.push_back(member);
      }
    } else {
      for (auto m = from.members.rbegin(); m != from.members.rend(); ++m) {
        move(*m);
        run.members.push_front(*m);
      }
    }
    FreeRun(intoEarlier ? later : earlier);
    MembersChanged(into, sizeBefore,
                   intoEarlier ? TextRunOrder<Index>::MembersChange::kOther
                               : TextRunOrder<Index>::MembersChange::kFront);
    return into;
  }

  // A "/" before the removed copy and a "*" after it make a new opener
  // between the openers previous and next.
  void JoinOpener(std::size_t before, std::size_t after, Index previous,
                  Index next) {
    const std::size_t closer = FirstCloserFrom(text.NextKept(after + 1), next);
    openers.push_back({0, static_cast<Index>(before), kNone, 0, previous, next,
                       kNone, kNone, kNone});
    const auto added = static_cast<Index>(openers.size() - 1);
    if (previous == kNone) {
      first = added;
    } else {
      openers[previous].next = added;
    }
    if (next != kNone) openers[next].previous = added;
    if (closer != kNone) {
      Rekey(added, closer,
            Concatenate(hashing, SlashKey(), KeyUpTo(after, closer, next)));
    }
  }
};

template <typename Index>
std::string Strip(std::string_view source, const CommentRemovalTuning& tuning) {
  using Text = StrippedText<Index>;
  constexpr Index kNone = Text::kNone;
  Text t(source, tuning.widePositions);
  t.runSize = std::max<std::size_t>(tuning.runSize, 1);
  t.hashing = MakeTextHashing(tuning.hashModulus, DrawHashSeed());
  const std::string& text = t.text.text;
  std::size_t count = 0;
  for (std::size_t at = text.find("/*"); at != std::string::npos;
       at = text.find("/*", at + 1)) {
    ++count;
  }
  t.openers.reserve(count);
  ScanOpeners(text, t.hashing,
              [&](std::size_t position, std::size_t closer, TextKey key) {
                t.openers.push_back(
                    {key.hash, static_cast<Index>(position),
                     closer == kUnclosed ? kNone : static_cast<Index>(closer),
                     static_cast<Index>(key.length), kNone, kNone, kNone, kNone,
                     kNone});
              });
  std::reverse(t.openers.begin(), t.openers.end());
  for (std::size_t o = 0; o < t.openers.size(); ++o) {
    t.openers[o].previous = o == 0 ? kNone : static_cast<Index>(o - 1);
    t.openers[o].next =
        o + 1 == t.openers.size() ? kNone : static_cast<Index>(o + 1);
    if (t.openers[o].closer != kNone) t.Link(static_cast<Index>(o));
  }
  t.first = t.openers.empty() ? kNone : 0;
#if KELVOGEN_CHECK_INVARIANTS
  t.CheckInvariants();
#endif

  std::size_t keptUpTo = text.size();
  while (t.first != kNone) {
    if (t.CloserOf(t.first) == kNone) {
      keptUpTo = t.openers[t.first].position;  // unclosed: runs to the end
      break;
    }
    for (const auto& [position, copy] : t.CopiesOf(t.first)) {
      // A copy that starts inside one taken before it is gone.
      if (t.InRun(copy) || t.openers[copy].closer != kNone) {
        t.RemoveComment(copy);
#if KELVOGEN_CHECK_INVARIANTS
        t.CheckInvariants();
#endif
      }
    }
  }

  return t.text.KeptBefore(keptUpTo);
}

}  // namespace

std::string StripCommentsRepeatedly(std::string_view text,
                                    const CommentRemovalTuning& tuning) {
  // 32-bit positions when the text allows, so that the openers of a long
  // text take little memory; the two largest values are kept for markers.
  if (!tuning.widePositions &&
      text.size() < std::numeric_limits<std::uint32_t>::max() - 1) {
    return Strip<std::uint32_t>(text, tuning);
  }
  return Strip<std::size_t>(text, tuning);
}
