#include "platform/os/portable/portable_files.h"

#include <vector>

namespace portable_files {
namespace {

struct TFailure {
  TOperation operation;
  String fileName;
  int errorCode;
  uint64_t afterBytes;
};

std::vector<TFailure>& Failures() {
  static std::vector<TFailure> failures;
  return failures;
}

}  // namespace

void FailOperation(TOperation operation, const String& fileName, int errorCode, uint64_t afterBytes) {
  Failures().push_back({operation, fileName, errorCode, afterBytes});
}

void ClearFailures() { Failures().clear(); }

int InjectedFailure(TOperation operation, const String& fileName, uint64_t bytesSoFar) {
  for (const TFailure& f : Failures())
    if (f.operation == operation && f.fileName == fileName && bytesSoFar >= f.afterBytes) return f.errorCode;
  return 0;
}

}  // namespace portable_files
