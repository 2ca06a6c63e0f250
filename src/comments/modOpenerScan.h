// Every opener of a text with its closer and the key of its comment text,
// found in one pass from the end, so that the text from each position to the
// first closer after it is hashed by extending the hash from the position
// after it. Used to set the removal up and to check it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "modCommentKeys.h"

namespace kelvogen::impl {

// No closer: the opener's comment runs to the end of the text.
inline constexpr std::size_t kUnclosed = static_cast<std::size_t>(-1);

// Calls visit(position, closer, key) for each "/*" from the last one back,
// where closer is the position of the "*" of the first "*/" after the
// opener's own "*" (kUnclosed if none) and key that of the text from the "/"
// of the opener through the "/" of that closer.
template <typename Visit>
void ScanOpeners(std::string_view text, const TextHashing& h, Visit visit) {
  const std::size_t size = text.size();
  std::size_t closer = kUnclosed;  // the first "*/" at i + 2 or later
  std::uint64_t hash = 0;          // of text[i + 1, closer + 2)
  std::uint64_t power = 1;         // base^(closer + 1 - i)
  for (std::size_t i = size; i-- > 0;) {
    if (i + 3 < size && text[i + 2] == '*' && text[i + 3] == '/') {
      closer = i + 2;
      hash = Extend(h, Extend(h, Weight(h, text[i + 1]), '*'), '/');
      power = Power(h, h.base, 3);
    }
    const bool opens = i + 1 < size && text[i] == '/' && text[i + 1] == '*';
    if (closer == kUnclosed) {
      if (opens) visit(i, kUnclosed, TextKey{});
      continue;
    }
    hash = Add(h, Multiply(h, Weight(h, text[i]), power), hash);
    power = Multiply(h, power, h.base);
    if (opens) visit(i, closer, TextKey{hash, closer + 2 - i});
  }
}

}  // namespace kelvogen::impl
