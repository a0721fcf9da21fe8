// Internal to the Windows backends: memory the system allocated with LocalAlloc for the caller
// (FormatMessageW, CommandLineToArgvW, security descriptors), freed with its owner.
#pragma once

#include <windows.h>

#include <memory>

struct TLocalFree {
  void operator()(void* memory) const { LocalFree(memory); }
};
template <typename T>
using TLocalMemory = std::unique_ptr<T, TLocalFree>;
