// Comment removal for texts where one left-to-right pass is not enough: a
// "/*" inside a comment, or right after one.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// How many openers that share a closer are kept as one shared run, so that a
// removal at that closer changes them all at once.
inline constexpr std::size_t kSharedRunSize = 32;

// Returns text without its comments, removed as the format defines it: find
// the first comment, remove every copy of its text in one left-to-right pass,
// and start again from the beginning. An unclosed comment runs to the end.
// The cost is one pass over the text plus the work where removals close the
// text up, instead of one pass per comment. The result does not depend on
// runSize; tests make it small so that shared runs form in small texts.
std::string StripCommentsRepeatedly(std::string_view text,
                                    std::size_t runSize = kSharedRunSize);
