#include "release/ReleaseInflate.h"

#include <algorithm>

#include "platform/rtl/known_size_inflate.h"
#include "platform/rtl/zlib_streams.h"

namespace {

// Without a signed size, room for four times the download, which is more than nearly every
// program needs (they deflate to about a third), so that the buffer is seldom moved as it fills.
// Only what is written is touched; without that room the buffer grows as it fills.
void ReserveForInflating(TMemoryStream& result, size_t compressedSize, size_t limit) {
  const size_t guess = compressedSize > limit / 4 ? limit : std::max(size_t{1} << 20, compressedSize * 4);
  try {
    result.Reserve(std::min(guess, limit));
  } catch (const EOutOfMemory&) {
    // the buffer grows as it fills instead
  }
}

}  // namespace

std::unique_ptr<TMemoryStream> InflateRelease(TMemoryStream& Stream, bool& StreamComplete, int64_t ExpectedSize,
                                              const TReleasePolicy& Policy) {
  auto result = std::make_unique<TMemoryStream>();
  // One byte more than the limit, or than the expected size, tells a program that is too large.
  const bool expected = ExpectedSize >= 0 && !Policy.ExceedsProgramLimit(ExpectedSize);
  const size_t stopAt = expected ? TReleasePolicy::RoomFor(ExpectedSize) : Policy.ProgramRoom();
  result->LimitGrowth(Policy.ProgramRoom());
  if (expected) {
    result->Reserve(stopAt);
    // The fast way for the common case; anything it does not take, zlib inflates below and says
    // what it is, so the outcome is the same either way.
    const auto size = static_cast<size_t>(ExpectedSize);
    if (InflateKnownSize(Stream.Memory(), static_cast<size_t>(Stream.Size()), result->BeginWriteInPlace(size), size)) {
      result->EndWriteInPlace(size);
      StreamComplete = true;
      result->SetPosition(0);
      return result;
    }
    result->EndWriteInPlace(0);
  } else {
    ReserveForInflating(*result, static_cast<size_t>(Stream.Size()), stopAt);
  }
  Stream.SetPosition(0);
  TZDecompressionStream inflater(Stream, 15);
  result->CopyFrom(inflater, InflateBlockSize, stopAt);
  if (Policy.ExceedsProgramLimit(result->Size())) throw EProgramTooLarge(u"The program is larger than allowed");
  StreamComplete = inflater.StreamEnded();
  result->SetPosition(0);
  return result;
}
