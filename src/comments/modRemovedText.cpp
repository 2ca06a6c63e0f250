// A text with removed stretches marked in place.
#include "modRemovedText.h"

#include <cassert>
#include <limits>

namespace kelvogen::impl {

// Overwrites the ends of a removed stretch with its length, so that a walk from either side can
// step over it, and copies out kept text by such steps.
void RemovedText::MarkStretch(std::size_t start, std::size_t end) {
  const std::size_t length = end - start + 1;
  assert(length >= 4);
  if (length < 10) {
    text[start] = text[end] = static_cast<char>(length);
  } else if (length < 18 ||
             (!wideLengths &&
              length <= std::numeric_limits<std::uint32_t>::max())) {
    // From 18 on, two 8-byte lengths fit beside their markers.
    const auto value = static_cast<std::uint32_t>(length);
    // Marker and length take 5 bytes at each end, so 10 characters just hold both; 1 cannot pass
    // for a length, which is at least 4.
    text[start] = text[end] = 1;
    std::memcpy(&text[start + 1], &value, sizeof value);
    std::memcpy(&text[end - sizeof value], &value, sizeof value);
  } else {
    const std::uint64_t value = length;
    text[start] = text[end] = 2;
    std::memcpy(&text[start + 1], &value, sizeof value);
    std::memcpy(&text[end - sizeof value], &value, sizeof value);
  }
}

std::string RemovedText::KeptBefore(std::size_t end) const {
  std::string kept;
  kept.reserve(end);
  for (std::size_t at = NextKept(0); at < end;) {
    const std::size_t stop = NextRemovedBefore(at, end);
    kept.append(text, at, stop - at);
    // Steps past end when end lies inside a removed stretch, which stops the loop.
    at = NextKept(stop);
  }
  return kept;
}

}  // namespace kelvogen::impl
