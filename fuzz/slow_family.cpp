// The families of the slow-input search: their texts and their names.
#include "slow_family.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <iterator>
#include <utility>

namespace kelvogen::slowsearch {

namespace {

// The order must match Segment::Repeat: Describe indexes this table by the enum value, and
// ParseSegment casts a found index back to it.
constexpr std::array<std::string_view, 4> kRepeats = {"once", "up", "down",
                                                      "more"};

std::string Padded(std::size_t n) {
  // Eight digits is a minimum width, so up to 99999999 every counter takes the same space and the
  // text grows by equal steps, which CounterFor relies on.
  char digits[32];
  std::snprintf(digits, sizeof digits, "%08zu", n);
  return digits;
}

void AppendUnit(std::string& text, std::string_view unit, std::size_t k) {
  const std::string counter = Padded(k);
  for (const char c : unit) {
    if (c == '#') {
      text += counter;
    } else {
      text += c;
    }
  }
}

void SkipSpaces(std::string_view& text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
}

// One "[kind "unit"]" from the front of text.
std::optional<Segment> ParseSegment(std::string_view& text) {
  // Text is consumed as it is matched, even when a later check fails, so after nullopt the view
  // may stand in the middle of a segment.
  if (text.empty() || text.front() != '[') return std::nullopt;
  text.remove_prefix(1);
  Segment segment;
  const auto* const kind = std::find_if(
      kRepeats.begin(), kRepeats.end(),
      [&](std::string_view k) { return text.substr(0, k.size()) == k; });
  if (kind == kRepeats.end()) return std::nullopt;
  segment.repeat =
      static_cast<Segment::Repeat>(std::distance(kRepeats.begin(), kind));
  text.remove_prefix(kind->size());
  if (segment.repeat == Segment::Repeat::kMore) {
    if (text.empty() || text.front() != '+') return std::nullopt;
    text.remove_prefix(1);
    std::size_t digits = 0;
    unsigned extra = 0;
    // At most six digits are taken, which keeps extra within 999999; a seventh digit is left in
    // place and fails the check for the space and quote below.
    while (digits < text.size() && digits < 6 && text[digits] >= '0' &&
           text[digits] <= '9') {
      extra = extra * 10 + static_cast<unsigned>(text[digits] - '0');
      ++digits;
    }
    if (digits == 0) return std::nullopt;
    segment.extra = extra;
    text.remove_prefix(digits);
  }
  if (text.substr(0, 2) != " \"") return std::nullopt;
  text.remove_prefix(2);
  while (!text.empty() && text.front() != '"') {
    char c = text.front();
    text.remove_prefix(1);
    // Undoes Describe's escapes: a backslash before n gives a line break, before any other
    // character that character itself, so an escaped quote does not end the unit.
    if (c == '\\') {
      if (text.empty()) return std::nullopt;
      c = text.front() == 'n' ? '\n' : text.front();
      text.remove_prefix(1);
    }
    segment.unit += c;
  }
  // The loop also ends when text runs out, so this is where an unclosed unit is refused.
  if (text.substr(0, 2) != "\"]") return std::nullopt;
  text.remove_prefix(2);
  return segment;
}

}  // namespace

std::string Generate(const Family& family, std::size_t counter) {
  std::string text;
  for (const Segment& s : family) {
    switch (s.repeat) {
      case Segment::Repeat::kOnce:
        AppendUnit(text, s.unit, 0);
        break;
      case Segment::Repeat::kUp:
        for (std::size_t i = 1; i <= counter; ++i) AppendUnit(text, s.unit, i);
        break;
      case Segment::Repeat::kDown:
        // The counter is unsigned, so the loop has to stop at 1; for a counter of 0 it adds
        // nothing.
        for (std::size_t i = counter; i >= 1; --i) AppendUnit(text, s.unit, i);
        break;
      case Segment::Repeat::kMore:
        for (std::size_t i = 1; i <= counter + s.extra; ++i) {
          AppendUnit(text, s.unit, i);
        }
        break;
    }
  }
  return text;
}

std::size_t CounterFor(const Family& family, std::size_t size) {
  const std::size_t one = Generate(family, 1).size();
  const std::size_t two = Generate(family, 2).size();
  if (two <= one) return 0;
  const std::size_t perStep = two - one;
  const std::size_t base = one - perStep;  // what does not repeat
  // Comparing first keeps the unsigned subtraction from wrapping when size is below the base.
  return size > base ? std::max<std::size_t>(1, (size - base) / perStep) : 1;
}

std::string Describe(const Family& family) {
  std::string out;
  for (const Segment& s : family) {
    if (!out.empty()) out += ' ';
    out += '[';
    out += kRepeats[static_cast<std::size_t>(s.repeat)];
    if (s.repeat == Segment::Repeat::kMore) {
      out += '+';
      out += std::to_string(s.extra);
    }
    out += " \"";
    for (const char c : s.unit) {
      if (c == '"' || c == '\\') out += '\\';
      if (c == '\n') {
        out += "\\n";
      } else {
        out += c;
      }
    }
    out += "\"]";
  }
  return out;
}

std::optional<Family> ParseFamily(std::string_view text) {
  Family family;
  SkipSpaces(text);
  while (!text.empty()) {
    std::optional<Segment> segment = ParseSegment(text);
    if (!segment) return std::nullopt;
    family.push_back(std::move(*segment));
    SkipSpaces(text);
  }
  // Blank text holds no segment and is refused, so a returned family has at least one.
  if (family.empty()) return std::nullopt;
  return family;
}

}  // namespace kelvogen::slowsearch
