// Comment removal as the format defines it, without a pass over the whole
// text per comment: every opener keeps its closer and the key of its comment
// text, an index finds the copies of a comment by key and each is compared by
// its text, and a removal changes only the openers whose text it reached
// into, as one shared run where runSize or more of them share a closer. This
// file holds the passes: the search for the copies of the first comment and the
// removal of a copy. The state they work on is modStrippedText.h; the lemmas,
// the invariants and the cost are in docs/comment-removal.md.
#include "modComments.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "modCommentKeys.h"
#include "modOpeners.h"
#include "modRemovedText.h"
#include "modRunOrder.h"
#include "modSharedRuns.h"
#include "modStrippedText.h"
#if KELVOGEN_CHECK_INVARIANTS
#include "modRemovalCheck.h"
#endif

namespace kelvogen::impl {
namespace {

// What the search for copies reuses from pass to pass: the keys and the
// positions of the openers of the comment looked for.
template <typename Index>
struct CopySearch {
  std::vector<TextKey> ownKeys;
  std::vector<Index> ownPositions;
};

// The openers whose comment text is that of opener, opener among them, in
// text order, which is the order of their numbers (modOpeners.h), so that
// 4 bytes hold each: the comment of a text made of openers can have as many
// copies as the text has openers.
template <typename Index>
std::vector<Index> CopiesOf(StrippedText<Index>& t, CopySearch<Index>& search,
                            Index opener) {
  constexpr Index kNone = StrippedText<Index>::kNone;
  const OpenerList<Index>& openers = t.openers;
  auto& runs = t.runs;
  const TextKey wanted = t.KeyOf(opener);
  const std::size_t position = openers[opener].position;
  std::vector<Index> found{opener};
  for (Index copy = openers.FirstWithKey(wanted); copy != kNone;
       copy = openers[copy].keyNext) {
    if (copy == opener ||
        t.text.SameText(openers[copy].position, position, wanted.length)) {
      found.push_back(copy);
    }
  }
  // A shared run holding a copy ends like the comment: its last members,
  // read back, have the keys of the comment's openers from one of them back
  // to the first, and the member with the first one's key is the copy.
  std::vector<TextKey>& ownKeys = search.ownKeys;
  std::vector<Index>& ownPositions = search.ownPositions;
  ownKeys.clear();
  ownPositions.clear();
  // The other openers of the comment share its closer, so their texts are
  // shorter than its own: of the opener's own run, only the opener is a
  // copy. No other run has more members than the others hold together, or
  // than any run has had, so longer endings are no run's, and the keys are
  // kept only that far, rather than 20 bytes for each opener of a crowd
  // that the comment holds.
  std::size_t longest = runs.members;
  if (t.InRun(opener)) longest -= runs[openers[opener].run].members.size();
  longest = std::min(longest, runs.largest);
  const std::size_t closer = t.CloserOf(opener);
  // The comment's opener, the first in the text, may be the first member
  // of a run, whose members are then the first of these openers.
  const Index own = t.InRun(opener) ? openers[opener].run : kNone;
  std::size_t ownMembers = 0;
  for (Index inner = opener; inner != kNone && ownKeys.size() < longest &&
                             t.CloserOf(inner) == closer;
       inner = openers.Next(inner)) {
    if (own != kNone && ownMembers == ownKeys.size() && t.InRun(inner) &&
        openers[inner].run == own) {
      ++ownMembers;
    }
    ownKeys.push_back(t.KeyOf(inner));
    ownPositions.push_back(openers[inner].position);
  }
  const bool ownRun = own != kNone && ownMembers == runs[own].members.size();
  for (std::size_t length = 1; length <= ownKeys.size(); ++length) {
    if (!runs.OrderRunsEnding(ownKeys[length - 1])) continue;
    typename RunOrder<Index, StrippedText<Index>>::Openers ends{
        ownKeys.data(), ownPositions.data(), length};
    if (ownRun && length <= ownMembers) {
      ends.membersStamp = runs[own].membersStamp;
      ends.membersSize = ownMembers;
    }
    const auto& order = runs.runOrder;
    for (auto number = order.lower_bound(ends);
         number != order.end() && !order.key_comp()(ends, *number); ++number) {
      const std::deque<Index>& members = runs[number->run].members;
      if (members.size() < length) continue;
      const Index member = members[members.size() - length];
      if (member == opener || (SameKey(t.KeyOf(member), wanted) &&
                               t.text.SameText(openers[member].position,
                                               position, wanted.length))) {
        found.push_back(member);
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

// Takes an opener whose "/" is removed out of the text order, the index and
// its shared run.
template <typename Index>
void Remove(StrippedText<Index>& t, Index opener) {
  constexpr Index kNone = StrippedText<Index>::kNone;
  OpenerList<Index>& openers = t.openers;
  auto& runs = t.runs;
  if (t.InRun(opener)) {
    const Index number = openers[opener].run;
    auto& run = runs[number];
    if (run.members.back() == opener) {
      t.DropLast(number);
    } else {
      // The run goes on after the copy. That happens only when the "*" or
      // the "/" of the copy's own "*/" is an opener's ("/*/*/"), whose
      // closer lies beyond the copy; the members before this one share
      // that closer, so they lie inside the copy too and go in this same
      // removal. They leave as openers of their own, which costs one step
      // for each opener removed, and this one leaves from the front: the
      // members after the copy stay in their run.
      runs.UnindexRun(number);
      const std::size_t sizeBefore = run.members.size();
      while (run.members.front() != opener) {
        t.LeaveRun(run.members.front());
        run.members.pop_front();
      }
      run.members.pop_front();
      runs.MembersChanged(
          number, sizeBefore,
          SharedRuns<Index, StrippedText<Index>>::MembersChange::kFront);
      runs.IndexRun(number);
    }
  }
  if (t.InRun(opener)) {
    openers[opener].run = kNone;
  } else if (openers[opener].closer != kNone) {
    openers.Unlink(opener);
  }
  openers.TakeOut(opener);
}

// Gives o, and the openers before it whose closer the removed copy held,
// their new closer and key.
template <typename Index, typename LostBy>
void RekeyDying(StrippedText<Index>& t, Index o, std::size_t before,
                std::size_t after, bool joinsCloser, const LostBy& lostBy) {
  constexpr Index kNone = StrippedText<Index>::kNone;
  OpenerList<Index>& openers = t.openers;
  auto& runs = t.runs;
  const TextHashing& hashing = t.hashing;
  // The closer and the text up to it that the others get.
  std::size_t closer = before;
  TextKey gained = t.SlashKey();
  if (!joinsCloser) {
    closer = t.FirstCloserFrom(after);
    if (closer != kNone) gained = t.KeyUpTo(after, closer);
  }
  // From the first shared run, or the first runSize openers that share a
  // closer, met on, everything that loses its closer here gathers into one
  // run, so that a stretch of openers that keeps losing its closer costs the
  // same each time, however many such groups it took in.
  Index gathered = kNone;
  while (o != kNone && t.CloserOf(o) != kNone && t.CloserOf(o) >= before) {
    if (t.InRun(o)) {
      const Index number = openers[o].run;
      auto& run = runs[number];
      o = openers.Previous(run.members.front());
      if (closer == kNone) {
        run.closer = kNone;  // unclosed now
        t.DissolveRun(number);
        continue;
      }
      runs.UnindexRun(number);
      run.change = Compose(hashing, run.change,
                           ChangeOf(hashing, lostBy(run.closer), gained));
      run.closer = closer;
      gathered = gathered == kNone ? number : t.JoinRuns(number, gathered);
      continue;
    }
    // The openers from o back that share its closer.
    const std::size_t shared = openers[o].closer;
    const TextChange change = ChangeOf(hashing, lostBy(shared), gained);
    std::size_t count = 0;
    Index front = o;
    for (Index m = o; m != kNone && !t.InRun(m) && openers[m].closer == shared;
         m = openers.Previous(m)) {
      front = m;
      ++count;
    }
    const Index stop = openers.Previous(front);
    if (closer == kNone || (gathered == kNone && count < t.runSize)) {
      for (Index m = o; m != stop; m = openers.Previous(m)) {
        openers.Rekey(
            m, closer,
            closer == kNone ? TextKey{} : Apply(hashing, change, t.KeyOf(m)));
      }
    } else {
      if (gathered == kNone) gathered = runs.NewRun(closer);
      for (Index m = o; m != stop; m = openers.Previous(m)) {
        const TextKey key = Apply(hashing, change, t.KeyOf(m));
        openers.Unlink(m);
        t.PutFirst(gathered, m, key);
      }
    }
    o = stop;
  }
  if (gathered != kNone) runs.IndexRun(gathered);
}

// A "/" before the removed copy and a "*" after it make a new opener, under
// the number of the copy's opener, gone and between the same neighbours.
template <typename Index>
void JoinOpener(StrippedText<Index>& t, std::size_t before, std::size_t after,
                Index gone) {
  constexpr Index kNone = StrippedText<Index>::kNone;
  const std::size_t from = t.text.NextKept(after + 1);
  const std::size_t closer = t.FirstCloserFrom(from);
  t.openers.InsertAt(before, gone);
  if (closer != kNone) {
    t.openers.Rekey(gone, closer,
                    Concatenate(t.hashing, t.KeyOfStretch(before, after),
                                t.KeyUpTo(from, closer)));
  }
}

// Removes the comment of opener, a copy of the current first comment.
template <typename Index>
void RemoveComment(StrippedText<Index>& t, Index opener) {
  constexpr Index kNone = StrippedText<Index>::kNone;
  OpenerList<Index>& openers = t.openers;
  RemovedText& text = t.text;
  const std::size_t start = openers[opener].position;
  const std::size_t star = text.NextKept(start + 1);
  const std::size_t copyCloser = t.CloserOf(opener);
  const std::size_t before =
      start == 0 ? kNothingKept : text.PreviousKept(start - 1);
  // The parts of the copy that the texts of earlier openers reached into:
  // through their closer's "/" at its start, through a "*/" that its "*"
  // starts ("/*/"), or through its own closer.
  const TextKey slash = t.SlashKey();
  const TextKey opening = t.ClosesAt(star)
                              ? t.KeyOfStretch(start, text.NextKept(star + 1))
                              : TextKey{};
  const TextKey whole = t.KeyOf(opener);
  const Index last = openers.Previous(opener);  // the last one before it

  const std::size_t after = t.RemoveStretch(start, whole.length);

  // The openers inside the copy go from the last one back, so that those of
  // a shared run leave it from its end.
  Index next = opener;  // then the first opener after the copy
  Index inside = opener;
  while (next != kNone && openers[next].position < after) {
    inside = next;
    next = openers.Next(next);
  }
  for (;;) {
    const Index previous = openers.Previous(inside);
    Remove(t, inside);
    if (inside == opener) break;
    inside = previous;
  }
  if (before == kNothingKept) return;

  const bool joinsCloser =
      after < t.Size() && text[before] == '*' && text[after] == '/';
  const bool joinsOpener =
      after < t.Size() && text[before] == '/' && text[after] == '*';
  const auto lostBy = [&](std::size_t closer) -> const TextKey& {
    return closer == copyCloser ? whole : closer == star ? opening : slash;
  };
  const auto dies = [&](Index o) {
    const std::size_t closer = t.CloserOf(o);
    return closer != kNone && closer >= before;
  };

  Index o = last;
  if (o != kNone && joinsCloser && dies(o) &&
      text.NextKept(openers[o].position + 1) == before) {
    // Its own "*" is the one the removal joined, so the new "*/" is not its
    // closer.
    if (t.InRun(o)) {
      const Index number = openers[o].run;
      t.runs.UnindexRun(number);
      t.LeaveRun(o);
      t.DropLast(number);
    }
    const std::size_t from = text.NextKept(after + 1);
    const std::size_t closer = t.FirstCloserFrom(from);
    TextKey key;
    if (closer != kNone) {
      key = Apply(t.hashing,
                  ChangeOf(t.hashing, lostBy(openers[o].closer),
                           Concatenate(t.hashing, t.KeyOfStretch(after, after),
                                       t.KeyUpTo(from, closer))),
                  t.KeyOf(o));
    }
    openers.Rekey(o, closer, key);
    o = openers.Previous(o);
  }
  if (o != kNone && dies(o)) {
    RekeyDying(t, o, before, after, joinsCloser, lostBy);
  }
  if (joinsOpener) JoinOpener(t, before, after, opener);
}

template <typename Index>
std::string Strip(std::string source, const CommentRemovalTuning& tuning) {
  constexpr Index kNone = StrippedText<Index>::kNone;
  StrippedText<Index> t(std::move(source), tuning, DrawHashSeed());
#if KELVOGEN_CHECK_INVARIANTS
  CheckInvariants(t);
#endif
  CopySearch<Index> search;
  std::size_t keptUpTo = t.Size();
  for (Index first = t.openers.First(); first != kNone;
       first = t.openers.First()) {
    if (t.CloserOf(first) == kNone) {
      keptUpTo = t.openers[first].position;  // unclosed: runs to the end
      break;
    }
    for (const Index copy : CopiesOf(t, search, first)) {
      // A copy that starts inside one taken before it is gone.
      if (t.InRun(copy) || t.openers[copy].closer != kNone) {
        RemoveComment(t, copy);
#if KELVOGEN_CHECK_INVARIANTS
        CheckInvariants(t);
#endif
      }
    }
  }
  return t.text.KeptBefore(keptUpTo);
}

}  // namespace

std::string StripCommentsRepeatedly(std::string text,
                                    const CommentRemovalTuning& tuning) {
  // 32-bit positions when the text allows, so that the openers of a long
  // text take little memory; the two largest values are kept for markers.
  if (!tuning.widePositions &&
      text.size() < std::numeric_limits<std::uint32_t>::max() - 1) {
    return Strip<std::uint32_t>(std::move(text), tuning);
  }
  return Strip<std::size_t>(std::move(text), tuning);
}

}  // namespace kelvogen::impl
