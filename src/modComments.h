// Comment removal for texts where one left-to-right pass is not enough: a
// "/*" inside a comment, or right after one.
#pragma once

#include <string>
#include <string_view>

// Returns text without its comments, removed as the format defines it: find
// the first comment, remove every copy of its text in one left-to-right pass,
// and start again from the beginning. An unclosed comment runs to the end.
// The cost is one pass over the text plus the work where removals close the
// text up, instead of one pass per comment.
std::string StripCommentsRepeatedly(std::string_view text);
