// The C library's words for the failures node names by code ("ENOENT"), so
// that the node command says what the program says for the same failure.
#pragma once

#include <string>
#include <string_view>

// Returns the words the program gives for code: a node error code, or
// "NOT_ENOUGH_MEMORY" or "NOT_A_REGULAR_FILE" for kelvogen's own reasons.
// A code it does not know is returned as it stands.
std::string NodeErrorWords(std::string_view code);
