// The families of the slow-input search: generators with a counter, written
// as segments, and the text by which the search names them.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvogen::slowsearch {

// A unit of text repeated for the counter k up to K (or down from K), or K
// plus a few times, or once; "#" in a unit stands for the counter written in
// eight digits.
struct Segment {
  enum class Repeat : unsigned char { kOnce, kUp, kDown, kMore };
  std::string unit;
  Repeat repeat = Repeat::kUp;
  unsigned extra = 0;  // kMore: K + extra times, the counter going up
};
using Family = std::vector<Segment>;

// Returns the family's text for the counter K.
std::string Generate(const Family& family, std::size_t counter);

// Returns the counter that makes the family about size bytes long, at least
// 1; 0 when the family does not grow with it.
std::size_t CounterFor(const Family& family, std::size_t size);

// Returns the family as the search prints it: [up "/*y#*/"] [once "p{q:r}"]
// ..., with '"', '\' and line breaks escaped by '\'.
std::string Describe(const Family& family);

// Returns the family that Describe printed as text, or nothing where text is
// not of that form.
std::optional<Family> ParseFamily(std::string_view text);

}  // namespace kelvogen::slowsearch
