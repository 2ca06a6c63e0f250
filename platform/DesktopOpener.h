// Handing a file to the desktop's own opener, as a double click would: the
// default browser for the viewer page of `kelvogen --view`.
#pragma once

#include <chrono>
#include <string>

// Where xdg-open recognises no desktop it runs the browser itself and ends
// only when the browser does; its own failures come at once. An opener
// still running after this long has handed the page to a program that shows
// it, and is left running, so that a run does not wait for the browser to be
// closed.
inline constexpr auto kOpenerVerdict = std::chrono::seconds(5);

// Returns the folder for viewer pages in the user's cache folder
// (XDG_CACHE_HOME, else ~/.cache, on Linux; %LOCALAPPDATA% on Windows),
// made where missing and readable by the user alone, ending in a folder
// separator; on failure returns "" and sets reason to the system's words.
std::string ViewFolder(std::string& reason);

// Opens the file at path with the desktop's opener (xdg-open, ShellExecuteW)
// and returns once the opener has taken it, without waiting for a browser
// that the opener runs itself; on failure returns false and sets reason.
bool OpenWithDesktop(const std::string& path, std::string& reason);
