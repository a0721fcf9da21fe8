/*
 * Checks and applies a zstd delta that rebuilds the published program from the installed one.
 * CheckDeltaSignature reads the delta's signature and ties it to the release's signature and to
 * the installed version. ApplyDelta checks the frame header, then decodes with the installed
 * program as a prefix into a buffer of exactly the signed size. AcceptDelta checks the delta's
 * bytes, applies the delta, and passes the result to AcceptProgram.
 */
#include "release/ReleaseDelta.h"

#define ZSTD_STATIC_LINKING_ONLY  // ZSTD_getFrameHeader: the frame's checksum flag
#include <zstd.h>

#include <limits>

#include "platform/os/file_version.h"

namespace {

struct TDecoderFree {
  void operator()(ZSTD_DCtx* decoder) const { ZSTD_freeDCtx(decoder); }
};
using TDecoder = std::unique_ptr<ZSTD_DCtx, TDecoderFree>;

TAcceptance Refused(std::string reason) {
  TAcceptance refused;
  refused.Refusal.Reason = std::move(reason);
  return refused;
}

// What the frame's header must say before anything is decoded; empty when it does.
std::string FrameProblem(const uint8_t* delta, size_t deltaSize, uint64_t programSize) {
  ZSTD_frameHeader header{};
  // A nonzero return means an error, or that more input is needed to read the header. Either way
  // the delta is refused.
  if (ZSTD_getFrameHeader(&header, delta, deltaSize) != 0 || header.frameType != ZSTD_frame)
    return "the delta is not a zstd frame";
  // Trailing bytes, or a second frame, make the compressed size differ from deltaSize.
  if (ZSTD_findFrameCompressedSize(delta, deltaSize) != deltaSize) return "the delta is not exactly one zstd frame";
  // A frame that does not state its content size cannot equal the signed size.
  if (header.frameContentSize != programSize) return "the delta's frame does not state the signed program size";
  if (header.dictID != 0) return "the delta's frame names a dictionary";
  // The frame checksum lets the decoder detect output that is wrong even though it decoded.
  if (!header.checksumFlag) return "the delta's frame carries no checksum";
  return std::string();
}

}  // namespace

TReleaseCheck CheckDeltaSignature(const TSignatureFile& file, const TReleaseSignature& release, uint32_t from,
                                  const TReleaseTrust& trust, std::optional<TReleaseSignature>& delta) {
  TReleaseCheck check =
      CheckSignatureFile(file, TSignatureKind::skDelta, static_cast<uint32_t>(release.Version), trust, delta);
  if (check.Verdict != TReleaseCheck::rcTrusted) return check;
  // The delta must start from the installed version, describe the same program as the release, and
  // be no larger than the release file.
  if (delta->DeltaFrom != from)
    check = {TReleaseCheck::rcNotSigned, "the delta's signature is for a delta from " + VersionText(*delta->DeltaFrom) +
                                             ", not from the installed " + VersionText(from)};
  else if (!(delta->Program == release.Program))
    check = {TReleaseCheck::rcMismatch, "the delta's signature describes another program than the release's"};
  else if (delta->Compressed.Size > release.Compressed.Size)
    check = {TReleaseCheck::rcMismatch, "the delta is larger than the release file"};
  // The parsed delta signature is dropped on any refusal, so the caller cannot use it.
  if (check.Verdict != TReleaseCheck::rcTrusted) delta.reset();
  return check;
}

std::unique_ptr<TMemoryStream> ApplyDelta(const uint8_t* base, size_t baseSize, const uint8_t* delta,
                                          size_t deltaSize, uint64_t programSize, std::string& why) {
  why = FrameProblem(delta, deltaSize, programSize);
  if (!why.empty()) return nullptr;
  // The size must fit in size_t before the casts below.
  if (programSize > std::numeric_limits<size_t>::max() - 1) {
    why = "the program is too large for this system";
    return nullptr;
  }
  const TDecoder decoder(ZSTD_createDCtx());
  if (!decoder) {
    why = "no memory for the zstd decoder";
    return nullptr;
  }
  // One call into a buffer of the stated size needs no window of the decoder's own.
  size_t result = ZSTD_DCtx_setParameter(decoder.get(), ZSTD_d_windowLogMax, ZSTD_WINDOWLOG_MAX);
  // The installed program becomes the reference content for the decode below, so base must stay
  // valid until that call returns.
  if (!ZSTD_isError(result)) result = ZSTD_DCtx_refPrefix(decoder.get(), base, baseSize);
  if (ZSTD_isError(result)) {
    why = std::string("the zstd decoder refused its settings: ") + ZSTD_getErrorName(result);
    return nullptr;
  }
  auto program = std::make_unique<TMemoryStream>();
  uint8_t* out = nullptr;
  try {
    // Reserving the output can throw when memory is short.
    out = program->BeginWriteInPlace(static_cast<size_t>(programSize));
  } catch (const std::exception&) {
    why = "no memory for the program";
    return nullptr;
  }
  result = ZSTD_decompressDCtx(decoder.get(), out, static_cast<size_t>(programSize), delta, deltaSize);
  // On error the stream is closed at length 0, so it never claims undecoded bytes.
  program->EndWriteInPlace(ZSTD_isError(result) ? 0 : result);
  if (ZSTD_isError(result)) {
    why = std::string("the delta does not decode against the installed program: ") + ZSTD_getErrorName(result);
    return nullptr;
  }
  // This catches a decode that ends short of the size the header stated.
  if (result != programSize) {
    why = "the delta decodes to " + std::to_string(result) + " bytes, signed " + std::to_string(programSize);
    return nullptr;
  }
  // The stream is rewound so readers start at the first byte.
  program->SetPosition(0);
  return program;
}

TAcceptance AcceptDelta(const uint8_t* base, size_t baseSize, TMemoryStream& delta,
                        const TReleaseSignature& deltaSignature, uint32_t publishedVersion) {
  // The delta's signed size and hash are checked before any decoding.
  if (const TReleaseCheck check = CheckSignedBytes(deltaSignature.Compressed, delta.Memory(),
                                                   static_cast<size_t>(delta.Size()), "the delta");
      check.Verdict != TReleaseCheck::rcTrusted)
    return Refused(check.Reason);
  std::string why;
  std::unique_ptr<TMemoryStream> program =
      ApplyDelta(base, baseSize, delta.Memory(), static_cast<size_t>(delta.Size()), deltaSignature.Program.Size, why);
  if (!program) return Refused(why);
  // The rebuilt program goes through the same size, hash and version checks as an inflated
  // release.
  return AcceptProgram(std::move(program), &deltaSignature, publishedVersion, "the program made from the delta");
}
