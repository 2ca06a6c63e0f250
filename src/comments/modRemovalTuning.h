// What the comment removal may be tuned with. None of it changes the result,
// only the work: tests make runs small, hashes collide and positions wide, to
// reach in small texts the paths that crowded, unlucky or huge ones take.
#pragma once

#include <cstddef>
#include <cstdint>

#include "modCommentKeys.h"

namespace kelvogen::impl {

// How many openers that share a closer are kept as one shared run, so that a
// removal at that closer changes them all at once.
inline constexpr std::size_t kSharedRunSize = 32;

struct CommentRemovalTuning {
  std::size_t runSize = kSharedRunSize;
  // A prime of at least 5, or 1, under which every text hashes alike.
  std::uint64_t hashModulus = kMersenneModulus;
  // Positions of 64 bits, as texts of 4 GiB and more need, whatever the size.
  bool widePositions = false;
};

}  // namespace kelvogen::impl
