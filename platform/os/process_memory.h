// The most memory the process has held so far, from the system's own counters.
#pragma once

#include <cstdint>

// Bytes: the peak working set (Windows) or the peak resident set (elsewhere); 0 when unknown.
uint64_t PeakMemoryBytes();
