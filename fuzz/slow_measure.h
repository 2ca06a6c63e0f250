// How the slow-input search measures a family: the processor time of
// conversions of its texts, in a child process stopped at a limit on
// processor time.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

#include "slow_family.h"

namespace kelvogen::slowsearch {

// What is measured: the comment removal alone, or the whole converter.
using Convert = std::string (*)(const std::string& text);

// Counters measured at each size. A family's work can step with the counter
// (two steady levels by its parity, say), so a figure at one counter per
// size can show such a step as growth; the most over this many neighbouring
// counters is the same level at every size for any period up to it.
constexpr std::size_t kWindow = 8;

// One text to measure: the family's at counter. A run of it may take budget
// seconds; one that takes longer stops every item of its group (one size).
struct Item {
  std::size_t counter = 0;
  double budget = 0;
  std::size_t group = 0;
};

struct Result {
  bool stopped = false;  // its group went beyond its budget
  double perByte = 0;    // the least seconds per byte over the runs
  std::size_t bytes = 0;
};

// Returns, for each item, the least processor time per byte of runs
// conversions of its text by convert. The runs go round the items in turn,
// so that a spell of load on the machine falls on every item alike and the
// least of the runs leaves it out.
std::vector<Result> MeasureItems(const Family& family,
                                 const std::vector<Item>& items, int runs,
                                 Convert convert);

struct Cost {
  bool stopped = false;
  double perByte = 0;       // the most over the window
  std::size_t counter = 0;  // where it was
};

// Returns the items of kWindow counters from CounterFor(family, size) on,
// in group.
std::vector<Item> WindowAt(const Family& family, std::size_t size,
                           double budget, std::size_t group);

// Returns the cost of the items from begin to end (one window) in results:
// the most of their figures, which is the same level of a step at every
// size; prints each to detail unless it is null.
Cost CostOf(const std::vector<Item>& items, const std::vector<Result>& results,
            std::size_t begin, std::size_t end, std::FILE* detail);

}  // namespace kelvogen::slowsearch
