// Inflating a release's zlib stream into the program, within the largest program accepted.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "platform/rtl/exceptions.h"
#include "platform/rtl/streams.h"
#include "release/ReleasePolicy.h"

// Raised when the download, or the inflated program, grows past the largest program accepted.
class EProgramTooLarge : public Exception {
 public:
  using Exception::Exception;
};

// Inflates a download: the program, whether the zlib stream ended whole, and the signed size to
// expect (-1 unknown). Raises EProgramTooLarge past MaxProgramSize, and zlib's own errors.
using TInflater = std::function<std::unique_ptr<TMemoryStream>(TMemoryStream& Stream, bool& StreamComplete,
                                                              int64_t ExpectedSize)>;

// The inflater of the update: with the signed size the fast way first; what that does not take,
// zlib inflates and says what it is, so that the outcome is the same either way.
std::unique_ptr<TMemoryStream> InflateRelease(TMemoryStream& Stream, bool& StreamComplete, int64_t ExpectedSize,
                                              const TReleasePolicy& Policy);
inline constexpr size_t InflateBlockSize = 0x100000;
