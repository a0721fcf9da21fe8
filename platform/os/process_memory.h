// The memory the process holds, from the system's own counters.
#pragma once

#include <cstdint>

// Bytes: the peak working set (Windows) or the peak resident set (elsewhere); 0 when unknown.
uint64_t PeakMemoryBytes();
// Bytes: the working set (Windows) or the resident set (elsewhere) now; 0 when unknown.
uint64_t CurrentMemoryBytes();
