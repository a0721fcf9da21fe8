// What tests can do to the portable file layer: make a chosen operation on a chosen file fail
// with a chosen system error, as permissions or a full disk would (tests run as root, where
// permissions stop nothing).
#pragma once

#include <cstdint>

#include "platform/rtl/system.h"

namespace portable_files {

enum class TOperation { Create, Write, Delete };

// Operations on fileName fail with errorCode; a write fails once afterBytes have been written.
void FailOperation(TOperation operation, const String& fileName, int errorCode, uint64_t afterBytes = 0);
void ClearFailures();

// Internal to the backend: the error to fail with, or 0.
int InjectedFailure(TOperation operation, const String& fileName, uint64_t bytesSoFar = 0);

}  // namespace portable_files
