/*
 * Memory use from getrusage and /proc/self/statm; 0 when either cannot be read.
 */
#include "platform/os/process_memory.h"

#include <sys/resource.h>
#include <unistd.h>

#include <fstream>

uint64_t PeakMemoryBytes() {
  rusage usage{};
  if (getrusage(RUSAGE_SELF, &usage) != 0) return 0;
  return static_cast<uint64_t>(usage.ru_maxrss) * 1024;  // KiB on Linux
}

uint64_t CurrentMemoryBytes() {
  std::ifstream statm("/proc/self/statm");
  uint64_t size = 0, resident = 0;
  const long page = sysconf(_SC_PAGESIZE);
  // Resident pages times the page size: 2500 pages of 4096 bytes give 10,240,000.
  return statm >> size >> resident && page > 0 ? resident * static_cast<uint64_t>(page) : 0;
}
