// Comment removal for texts where one left-to-right pass is not enough: a
// "/*" inside a comment, or right after one. The one header of the folder
// that the rest of the converter includes; how and why it works, and what it
// costs, is in docs/comment-removal.md.
#pragma once

#include <string>

#include "modRemovalTuning.h"

namespace kelvogen::impl {

// Returns text without its comments, removed as the format defines it: find
// the first comment, remove every copy of its text in one left-to-right pass,
// and start again from the beginning. An unclosed comment runs to the end.
// The text is taken by value, so that a caller that no longer needs it moves
// it in and no copy is made.
std::string StripCommentsRepeatedly(std::string text,
                                    const CommentRemovalTuning& tuning = {});

}  // namespace kelvogen::impl
