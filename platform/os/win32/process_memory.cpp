/*
 * Reads this process's working-set figures from the system, the current size and its peak, in
 * bytes; each call asks anew and yields 0 when the query fails.
 */
#include "platform/os/process_memory.h"

#include <windows.h>
#include <psapi.h>

namespace {

bool Counters(PROCESS_MEMORY_COUNTERS& counters) {
  // Zeroed first, so a failed query leaves no stale figures behind.
  counters = {};
  counters.cb = sizeof counters;
  return K32GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters) != 0;
}

}  // namespace

uint64_t PeakMemoryBytes() {
  PROCESS_MEMORY_COUNTERS counters;
  return Counters(counters) ? counters.PeakWorkingSetSize : 0;
}

uint64_t CurrentMemoryBytes() {
  PROCESS_MEMORY_COUNTERS counters;
  return Counters(counters) ? counters.WorkingSetSize : 0;
}
