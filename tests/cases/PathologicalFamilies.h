// Stylesheet families built to be slow, written once for the pathological
// test, the benchmarks and the fuzzer's seeds: each generates a text of a
// given size from repeated units, so that the same family at two sizes shows
// how the converter's time grows.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

struct PathologicalFamily {
  std::string_view name;  // as bench/run prints it and the test names its row
  std::string (*generate)(std::size_t size);
};

// Returns every family, in the order the benchmark table lists them.
std::span<const PathologicalFamily> PathologicalFamilies();

// Returns the family called name, or nullptr when there is none.
const PathologicalFamily* FindPathologicalFamily(std::string_view name);

// Returns the text of the family called name at about size bytes, a unit
// more at most; in joining-crowds the crowds fill half the size and the
// comments before them little more. Throws std::invalid_argument for an
// unknown name.
std::string GenerateFamily(std::string_view name, std::size_t size);
