// How the slow-input search makes new families from those it keeps.
#pragma once

#include <cstddef>
#include <random>
#include <vector>

#include "slow_family.h"

namespace kelvogen::slowsearch {

// Returns the shapes of the families known to be hard, as generators, which
// the search starts from.
std::vector<Family> Seeds();

// Changes of the kinds libFuzzer makes (bytes erased, inserted, repeated,
// changed, copied, tokens of the format inserted) to a family's units, and
// changes of its segments (repeated, dropped, swapped, crossed with another
// family).
struct Mutator {
  std::mt19937_64 random;

  // Returns a number below n, or 0 for n = 0.
  std::size_t Below(std::size_t n);
  // Returns family changed one to three times, taking from other.
  Family Mutate(Family family, const Family& other);

 private:
  char AnyByte();
  void MutateUnit(std::string& unit, const Family& other);
};

}  // namespace kelvogen::slowsearch
