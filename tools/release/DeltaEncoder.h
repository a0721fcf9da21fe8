// Encoding a delta: zstd's "patch from" mode, the old program as the encoder's prefix, with
// long-distance matching and a window that reaches from the end of the new program back to the
// start of the old one. Only the tools for Linux encode: the Windows build links a zstd that
// decodes only, as the updater does.
#pragma once

#include <cstdint>
#include <vector>

// zstd's level for deltas. On a 96 MiB program with thousands of small changes, level 12 takes
// about 3 s and 260 MB for a delta of 0.4% of the full file; level 15 takes ten times as long for
// a delta 0.7% smaller, and level 19 about 20 times.
inline constexpr int kDeltaLevel = 12;

// Fails with EUsageError on a build that cannot encode, before anything is asked of a store.
void RequireDeltaEncoder();

// The delta's one frame, with the new program's size and zstd's checksum in it. EToolFailure when
// zstd fails; EUsageError on a build that cannot encode.
std::vector<uint8_t> MakeDelta(const std::vector<uint8_t>& oldProgram, const std::vector<uint8_t>& newProgram);
