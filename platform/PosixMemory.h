// How much more memory the process can have, as its limits and the machine
// stand now, so that a file that cannot fit is refused before it is read.
#pragma once

#include <cstdint>

// Returns the fewest bytes that any of these leaves the process: its
// address-space and data limits less what it uses, the memory limit of each
// of its control groups (v2 and v1) less their use beyond the file cache,
// which the system gives back when memory is wanted, and the machine's
// available memory and free swap. What cannot be found out limits nothing.
std::uint64_t MemoryLeftForTheProcess();
