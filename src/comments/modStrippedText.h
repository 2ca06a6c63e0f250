// The state of one comment removal (docs/comment-removal.md): the text with
// its removed stretches, the set of its closers and the tree of hashes over
// it, its openers and its shared runs, set up by one scan of the text.
// Besides holding them together it answers what every step reads, an
// opener's current closer and key (a member's through its run's change),
// the first closer from a position and the key of the text up to it, removes
// a copy's characters keeping the closers and the hashes true, and moves
// openers into and out of shared runs so that every current key stays as it
// was. What a removal changes is modComments.cpp's.
#pragma once

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "modCommentKeys.h"
#include "modKeptHashes.h"
#include "modLevelBits.h"
#include "modOpenerScan.h"
#include "modOpeners.h"
#include "modRemovalTuning.h"
#include "modRemovedText.h"
#include "modSharedRuns.h"

namespace kelvogen::impl {

// Unnamed for the reason given in modOpeners.h.
namespace {

template <typename Index>
struct StrippedText {
  static constexpr Index kNone = OpenerList<Index>::kNone;
  std::size_t runSize;
  TextHashing hashing;

  RemovedText text;
  KeptHashes hashes;
  LevelBits closers;
  OpenerList<Index> openers;
  SharedRuns<Index, StrippedText> runs{this};

  // Takes source over and finds every opener of it with its closer and key.
  StrippedText(std::string source, const CommentRemovalTuning& tuning,
               std::uint64_t seed)
      : runSize(std::max<std::size_t>(tuning.runSize, 1)),
        hashing(MakeTextHashing(tuning.hashModulus, seed)),
        text(std::move(source), tuning.widePositions),
        hashes(text, hashing),
        closers(text.Size()) {
    const std::string_view kept = text.text;
    for (std::size_t at = kept.find("*/"); at != std::string_view::npos;
         at = kept.find("*/", at + 1)) {
      closers.Set(at);
    }
    std::size_t count = 0;
    for (std::size_t at = kept.find("/*"); at != std::string_view::npos;
         at = kept.find("/*", at + 1)) {
      ++count;
    }
    openers.all.reserve(count);
    ScanOpeners(kept, hashing,
                [&](std::size_t position, std::size_t closer, TextKey key) {
                  openers.all.push_back(
                      {key.hash, static_cast<Index>(position),
                       closer == kUnclosed ? kNone : static_cast<Index>(closer),
                       static_cast<Index>(key.length), kNone, kNone, kNone});
                });
    std::reverse(openers.all.begin(), openers.all.end());
    openers.ThreadInTextOrder();
  }
  StrippedText(const StrippedText&) = delete;  // runs points to it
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

  bool InRun(Index opener) const { return openers.InRun(opener); }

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

  // The first "*/" whose "*" is at from or later; kNone if there is none.
  std::size_t FirstCloserFrom(std::size_t from) const {
    const std::size_t closer = closers.NextFrom(from);
    return closer == LevelBits::kNoBit ? kNone : closer;
  }

  // The key of the characters from from through the "/" of closer.
  TextKey KeyUpTo(std::size_t from, std::size_t closer) const {
    return hashes.Key(text, from, text.NextKept(closer + 1));
  }

  // Removes the length kept characters from start on, the text of a copy,
  // and keeps the keys of stretches and the closers true to what is left;
  // returns the position of the first kept character after them.
  std::size_t RemoveStretch(std::size_t start, std::size_t length) {
    const std::size_t before =
        start == 0 ? kNothingKept : text.PreviousKept(start - 1);
    std::size_t end = start;
    std::size_t block = start >> KeptHashes::kBlockBits;
    for (std::size_t at = start; length > 0; --length) {
      if ((at >> KeptHashes::kBlockBits) != block) {
        hashes.Refresh(text, block);
        block = at >> KeptHashes::kBlockBits;
      }
      text.Remove(at);
      closers.Clear(at);
      end = at;
      if (length > 1) at = text.NextKept(at + 1);
    }
    hashes.Refresh(text, block);
    const std::size_t after = text.NextKept(end + 1);
    text.MarkStretch(before == kNothingKept ? 0 : before + 1, after - 1);
    // Only the character before the copy has a new next one.
    if (before != kNothingKept) {
      if (ClosesAt(before)) {
        closers.Set(before);
      } else {
        closers.Clear(before);
      }
    }
    return after;
  }

  // What the order of the shared runs reads (modRunOrder.h): the key and
  // the position of the member depth places before a run's last one, and
  // whether the kept texts from a and b agree for length characters.
  TextKey RunKeyAt(Index number, std::size_t depth) const {
    const std::deque<Index>& members = runs[number].members;
    return KeyOf(members[members.size() - 1 - depth]);
  }

  std::size_t RunPositionAt(Index number, std::size_t depth) const {
    const std::deque<Index>& members = runs[number].members;
    return openers[members[members.size() - 1 - depth]].position;
  }

  // For the checker: the key of the kept text from the member shift +
  // depth places before a run's last one, depth at least 1, up to the
  // member shift places before it.
  TextKey StretchKeyAt(Index number, std::size_t depth,
                       std::size_t shift = 0) const {
    return hashes.Key(text, RunPositionAt(number, shift + depth),
                      RunPositionAt(number, shift) - 1);
  }

  bool SameText(std::size_t a, std::size_t b, std::size_t length) const {
    return text.SameText(a, b, length);
  }

  // Makes a member of a shared run an opener of its own again, with its
  // current key and its run's closer, listed by that key if it has one;
  // the run, which must be unlisted, still counts it among its members.
  void LeaveRun(Index opener) {
    using Run = SharedRun<Index, StrippedText>;
    const Run& run = runs[openers[opener].run];
    assert(run.listed == Run::Listed::kNot);
    const TextKey key = KeyOf(opener);
    Opener<Index>& o = openers[opener];
    o.hash = key.hash;
    o.length = static_cast<Index>(key.length);
    o.closer = static_cast<Index>(run.closer);
    o.run = kNone;
    if (o.closer != kNone) openers.Link(opener);
  }

  // The length kept for a member of a run with change whose text is length
  // long, modulo the range of Index.
  static Index RawLength(const TextChange& change, std::size_t length) {
    return static_cast<Index>(static_cast<Index>(length) -
                              static_cast<Index>(change.lengthShift));
  }

  // Puts opener, outside the runs and unlisted, whose current key is key,
  // first in a shared run.
  void PutFirst(Index number, Index opener, const TextKey& key) {
    SharedRun<Index, StrippedText>& run = runs[number];
    Opener<Index>& o = openers[opener];
    o.hash = Unapply(hashing, run.change, key.hash);
    o.length = RawLength(run.change, key.length);
    o.closer = kNone;  // the run's is its closer
    o.run = number;
    run.members.push_front(opener);
    runs.MembersChanged(number, run.members.size() - 1,
                        SharedRuns<Index, StrippedText>::MembersChange::kFront);
  }

  // Joins two unlisted shared runs with the same closer, next to each other
  // in the text, by moving the members of the smaller one; returns the
  // number of the joined run.
  Index JoinRuns(Index earlier, Index later) {
    const bool intoEarlier =
        runs[earlier].members.size() >= runs[later].members.size();
    const Index into = intoEarlier ? earlier : later;
    SharedRun<Index, StrippedText>& from = runs[intoEarlier ? later : earlier];
    SharedRun<Index, StrippedText>& run = runs[into];
    assert(from.closer == run.closer);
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
    runs.FreeRun(intoEarlier ? later : earlier);
    using Change = typename SharedRuns<Index, StrippedText>::MembersChange;
    runs.MembersChanged(into, sizeBefore,
                        intoEarlier ? Change::kOther : Change::kFront);
    return into;
  }

  // Takes the last member, which has left it or is gone, out of a run.
  void DropLast(Index number) {
    runs.UnindexRun(number);
    runs[number].members.pop_back();
    runs.MembersChanged(
        number, runs[number].members.size() + 1,
        SharedRuns<Index, StrippedText>::MembersChange::kLastDropped);
    runs.IndexRun(number);
    if (runs[number].members.empty()) runs.FreeRun(number);
  }

  // Makes every member of a run an opener of its own.
  void DissolveRun(Index number) {
    runs.UnindexRun(number);
    for (const Index member : runs[number].members) LeaveRun(member);
    runs.FreeRun(number);
  }
};

}  // namespace

}  // namespace kelvogen::impl
