// Encoding a delta: zstd's "patch from" mode, the old program as the encoder's prefix, with
// long-distance matching and a window that reaches from the end of the new program back to the
// start of the old one. Only the tools for Linux encode: the Windows build links a zstd that
// decodes only, as the updater does.
#pragma once

#include <cstdint>
#include <vector>

// zstd's level for deltas: see the guide for what it costs on a large program.
inline constexpr int kDeltaLevel = 15;

// The delta's one frame, with the new program's size and zstd's checksum in it. EToolFailure when
// zstd fails; EUsageError on a build that cannot encode.
std::vector<uint8_t> MakeDelta(const std::vector<uint8_t>& oldProgram, const std::vector<uint8_t>& newProgram);
