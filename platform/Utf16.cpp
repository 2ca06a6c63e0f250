// UTF-16 to UTF-8 and back, lossless for every unit sequence Windows can
// hand over, paired or not.
#include "Utf16.h"

#include <cstdint>

#include "Charset.h"

using kelvogen::impl::AppendUtf8;

namespace {

bool IsHighSurrogate(std::uint32_t unit) {
  return unit >= 0xD800 && unit <= 0xDBFF;
}
bool IsLowSurrogate(std::uint32_t unit) {
  return unit >= 0xDC00 && unit <= 0xDFFF;
}

// Expects code to be at most 0x10FFFF. U+1F600 leaves 0xF600 after the subtraction, whose upper
// ten bits give D83D and lower ten DE00. A lone surrogate is below 0x10000 and goes out as the one
// unit it is.
void AppendUtf16(std::u16string& out, std::uint32_t code) {
  if (code < 0x10000) {
    out += static_cast<char16_t>(code);
  } else {
    code -= 0x10000;
    out += static_cast<char16_t>(0xD800 | (code >> 10));
    out += static_cast<char16_t>(0xDC00 | (code & 0x3FF));
  }
}

}  // namespace

std::string NarrowText(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    std::uint32_t code = text[i];
    // A surrogate without its partner skips this branch and is passed on with its own value, not
    // replaced.
    if (IsHighSurrogate(code) && i + 1 < text.size() &&
        IsLowSurrogate(text[i + 1])) {
      code = 0x10000 + ((code - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    }
    AppendUtf8(out, code);
  }
  return out;
}

std::u16string WideText(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  const auto byte = [text](std::size_t i) {
    return static_cast<unsigned char>(text[i]);
  };
  for (std::size_t i = 0; i < text.size();) {
    const unsigned char lead = byte(i);
    // Bytes 80 to BF only continue a character, and C0 and C1 could start only overlong forms, so
    // they get length 0.
    std::size_t length = lead < 0x80   ? 1
                         : lead < 0xC2 ? 0
                         : lead < 0xE0 ? 2
                         : lead < 0xF0 ? 3
                         : lead < 0xF5 ? 4
                                       : 0;
    std::uint32_t code = length == 1   ? lead
                         : length == 2 ? lead & 0x1F
                         : length == 3 ? lead & 0x0F
                                       : lead & 0x07;
    for (std::size_t k = 1; k < length; ++k) {
      if (i + k >= text.size() || (byte(i + k) & 0xC0) != 0x80) {
        length = 0;
        break;
      }
      code = (code << 6) | (byte(i + k) & 0x3F);
    }
    // Overlong forms and values past U+10FFFF start no character.
    const std::uint32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    // Surrogate values are let through on purpose: ED A0 80 gives back the unpaired unit D800. The
    // test of length comes first, since code means nothing when it is 0.
    if (length == 0 || code < smallest[length] || code > 0x10FFFF) {
      out += u'\uFFFD';
      // Only the lead byte is skipped, so the next byte is tried as a new start: E2 82 41 gives
      // two U+FFFD and then "A".
      ++i;
      continue;
    }
    AppendUtf16(out, code);
    i += length;
  }
  return out;
}
