// The terminal's lines of a message.
#include "TerminalText.h"

#include <algorithm>
#include <cstddef>

namespace {

// The length of the UTF-8 character at the start of text, or 0 when text
// does not start with one (a stray, overlong or surrogate sequence).
std::size_t Utf8CharacterLength(std::string_view text) {
  const auto byte = [&text](std::size_t at) {
    // A read past the end gives 0, which no range below accepts, so a character cut off by the end
    // of text fails like any other bad sequence.
    return at < text.size() ? static_cast<unsigned char>(text[at]) : 0u;
  };
  const unsigned lead = byte(0);
  std::size_t length = 0;
  unsigned low = 0x80;  // the bounds of the second byte
  unsigned high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    // After E0, a second byte under A0 would be an overlong form; after ED, one over 9F would
    // encode a surrogate.
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    // F0 with a second byte under 90 is overlong, and F4 with one over 8F lies past U+10FFFF.
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (byte(1) < low || byte(1) > high) return 0;
  for (std::size_t at = 2; at < length; ++at) {
    if (byte(at) < 0x80 || byte(at) > 0xBF) return 0;
  }
  return length;
}

// Writes three digits even for small values, so a digit that follows in the text is not read as
// part of the escape: 0x1B becomes \033.
void AppendOctal(std::string& shown, unsigned char byte) {
  shown += '\\';
  shown += static_cast<char>('0' + (byte >> 6));
  shown += static_cast<char>('0' + ((byte >> 3) & 7));
  shown += static_cast<char>('0' + (byte & 7));
}

}  // namespace

std::string TerminalText(std::string_view text) {
  std::string shown;
  shown.reserve(text.size());
  while (!text.empty()) {
    const auto byte = static_cast<unsigned char>(text.front());
    const std::size_t length = byte >= 0x80 ? Utf8CharacterLength(text) : 1;
    // A lone 0x9B has length 0 and is escaped, while the 0x9B inside a longer valid character is
    // kept. The test for length 2 comes before text[1] is read, so that byte exists.
    const bool control = byte < 0x20 || byte == 0x7F ||
                         (length == 0 && byte <= 0x9F) ||
                         (length == 2 && byte == 0xC2 &&
                          static_cast<unsigned char>(text[1]) <= 0x9F);
    // A stray byte has length 0 but must still be consumed, or the loop would never end.
    const std::size_t taken = std::max<std::size_t>(length, 1);
    for (std::size_t at = 0; at < taken; ++at) {
      if (control) {
        AppendOctal(shown, static_cast<unsigned char>(text[at]));
      } else {
        shown += text[at];
      }
    }
    text.remove_prefix(taken);
  }
  return shown;
}

std::string MessageLines(std::string_view text, std::string_view caption,
                         std::string_view reason) {
  std::string lines(caption);
  lines += ": ";
  lines += TerminalText(text);
  if (!reason.empty()) {
    lines += "\n    (";
    lines += TerminalText(reason);
    lines += ")";
  }
  return lines;
}

std::string LostOutputLines(std::string_view reason) {
  return "kelvogen: could not write to standard output\n    (" +
         std::string(reason) + ")\n";
}
