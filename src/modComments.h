// Comment removal for texts where one left-to-right pass is not enough: a
// "/*" inside a comment, or right after one. How and why it works is in
// docs/comment-removal.md.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "modCommentKeys.h"

// How many openers that share a closer are kept as one shared run, so that a
// removal at that closer changes them all at once.
inline constexpr std::size_t kSharedRunSize = 32;

// What the removal may be tuned with. None of it changes the result, only the
// work: tests make runs small, hashes collide and positions wide, to reach in
// small texts the paths that crowded, unlucky or huge ones take.
struct CommentRemovalTuning {
  std::size_t runSize = kSharedRunSize;
  // A prime of at least 5, or 1, under which every text hashes alike.
  std::uint64_t hashModulus = kMersenneModulus;
  // Positions of 64 bits, as texts of 4 GiB and more need, whatever the size.
  bool widePositions = false;
};

// Returns text without its comments, removed as the format defines it: find
// the first comment, remove every copy of its text in one left-to-right pass,
// and start again from the beginning. An unclosed comment runs to the end.
// The cost is one pass over the text plus the work where removals close the
// text up, instead of one pass per comment. The text is taken by value, so
// that a caller that no longer needs it moves it in and no copy is made.
std::string StripCommentsRepeatedly(std::string text,
                                    const CommentRemovalTuning& tuning = {});
