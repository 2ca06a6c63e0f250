// The argument text of a Windows process, from its whole command line.
#pragma once

#include <string>
#include <string_view>

// Returns what follows the program's own name in commandLine (a name in
// double quotes may hold blanks), with the blanks after it skipped and the
// rest unchanged, except that one path wrapped in double quotes, as
// Explorer passes a path with blanks, loses the quotes: Windows allows no
// quote in a file name, so with them the file could never be opened.
std::string ArgumentTextOfCommandLine(std::string_view commandLine);
