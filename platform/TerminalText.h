// What the terminal shows of a message: the lines every platform with a
// terminal writes, so that they say the same in the same bytes.
#pragma once

#include <string>
#include <string_view>

// Returns text with its control characters as "\ooo" for each of their
// bytes, so that a name such as "x<ESC>[2J.css" cannot drive the terminal
// it is printed on: the C0 controls and DEL, and the C1 controls, which an
// 8-bit terminal takes from a byte 0x80 to 0x9F that is not part of a UTF-8
// character, and a UTF-8 one from U+0080 to U+009F.
std::string TerminalText(std::string_view text);

// Returns the lines of a message, without the last line break: caption,
// ": " and the text, and the reason, when not empty, on a line of its own
// in parentheses.
std::string MessageLines(std::string_view text, std::string_view caption,
                         std::string_view reason);

// Returns the lines, each with its line break, that tell on standard error
// that what standard output was given is lost, for the system's reason.
std::string LostOutputLines(std::string_view reason);
