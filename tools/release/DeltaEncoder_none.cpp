/*
 * On builds whose zstd only decodes, both functions throw EUsageError before any work, so
 * MakeDelta's empty return is never reached.
 */
#include "tools/release/DeltaEncoder.h"

#include "tools/tool_main.h"

void RequireDeltaEncoder() {
  throw EUsageError{"this build of quorvex-release makes no deltas (its zstd only decodes): publish with deltas "
                    "from the tools for Linux (the vendor-tools preset)"};
}

std::vector<uint8_t> MakeDelta(const std::vector<uint8_t>&, const std::vector<uint8_t>&) {
  RequireDeltaEncoder();
  return {};
}
