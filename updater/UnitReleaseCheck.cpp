#include "updater/UnitReleaseCheck.h"

#include <algorithm>

#include "deployment_settings.h"
#include "platform/rtl/known_size_inflate.h"
#include "platform/rtl/zlib_streams.h"
#include "updater/UnitProgramFiles.h"
#include "updater/UnitTranslate.h"

namespace {

TReleaseCheck Refused(TReleaseCheck::TVerdict verdict, std::string reason) { return {verdict, std::move(reason)}; }

TAcceptance Refusal(std::string reason, int text = -1, std::optional<std::string> error = std::nullopt) {
  TAcceptance refused;
  refused.Refusal = {std::move(reason), std::move(error), text};
  return refused;
}

// A failed check of the signature: the user is told which, and a broken transfer is only that.
TAcceptance Refusal(const TReleaseCheck& check) {
  const int text = check.Verdict == TReleaseCheck::rcNotSigned  ? TextNotSigned
                   : check.Verdict == TReleaseCheck::rcMismatch ? TextSignatureMismatch
                                                                : -1;
  return Refusal(check.Reason, text);
}

// A transfer that failed or was cut short shows only in what arrived: nothing, or other than the
// size the server reported. More than the largest program is never accepted.
const char* DownloadSizeProblem(const TArrival& arrival) {
  if (!arrival.Download || arrival.Download->Size() == 0) return "nothing arrived";
  if (ExceedsProgramLimit(arrival.Download->Size())) return "it is larger than the largest program accepted";
  if (arrival.ReportedSize >= 0 && arrival.Download->Size() != arrival.ReportedSize)
    return "it is not the size the server reported";
  return nullptr;
}

TReleaseCheck CheckSignedStream(const TReleaseDigest& signedDigest, TMemoryStream& bytes, const std::string& what) {
  return CheckSignedBytes(signedDigest, bytes.Memory(), static_cast<size_t>(bytes.Size()), what);
}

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

TReleaseTrust ReleaseTrustOfTheBuild() {
  TReleaseTrust trust;
  const std::string_view keys = deployment::kReleaseKeys;
  trust.Required = !keys.empty();
  // The configure step checked the keys; a list that fails here trusts nothing.
  if (trust.Required) trust.Keys = ParsePublicKeyList(keys).value_or(std::vector<TPublicKey>{});
  return trust;
}

TReleaseCheck CheckReleaseSignature(const TSignatureFile& file, uint32_t publishedVersion,
                                    const TReleaseTrust& trust, std::optional<TReleaseSignature>& signature) {
  signature.reset();
  switch (file.State) {
    case TSignatureFile::sfNotFetched: return Refused(TReleaseCheck::rcBroken, "the signature file did not arrive");
    case TSignatureFile::sfMissing: return Refused(TReleaseCheck::rcNotSigned, "the server has no signature file");
    case TSignatureFile::sfTooLarge: return Refused(TReleaseCheck::rcNotSigned, "the signature file is too large");
    case TSignatureFile::sfReceived: break;
  }
  std::optional<TReleaseSignature> parsed = ParseReleaseSignature(file.Text);
  if (!parsed) return Refused(TReleaseCheck::rcNotSigned, "the signature file is damaged");
  if (std::find(trust.Keys.begin(), trust.Keys.end(), parsed->Key) == trust.Keys.end())
    return Refused(TReleaseCheck::rcNotSigned, "signed with an unknown key " + PublicKeyText(parsed->Key));
  if (!SignatureValid(*parsed)) return Refused(TReleaseCheck::rcNotSigned, "the signature is not valid");
  if (static_cast<uint32_t>(parsed->Version) != publishedVersion)
    return Refused(TReleaseCheck::rcNotSigned, "the signature is for version " + std::to_string(parsed->Version));
  signature = std::move(parsed);
  return {};
}

TReleaseCheck CheckSignedBytes(const TReleaseDigest& signedDigest, const uint8_t* data, size_t size,
                               const std::string& what) {
  if (signedDigest.Size != size)
    return Refused(TReleaseCheck::rcMismatch, what + " has " + std::to_string(size) + " bytes, signed " +
                                                  std::to_string(signedDigest.Size));
  if (!(DigestOf(data, size) == signedDigest))
    return Refused(TReleaseCheck::rcMismatch, what + " differs from the signed SHA-256");
  return {};
}

TAcceptance AcceptRelease(const TArrival& Arrival, uint32_t PublishedVersion, const TReleaseTrust& Trust,
                          const TInflater& Inflate) {
  std::optional<TReleaseSignature> signature;
  if (Trust.Required) {
    const TReleaseCheck check =
        CheckReleaseSignature(Arrival.Signature ? *Arrival.Signature : TSignatureFile(), PublishedVersion, Trust, signature);
    if (check.Verdict != TReleaseCheck::rcTrusted) return Refusal(check);
  }
  if (const char* problem = DownloadSizeProblem(Arrival)) return Refusal(problem);
  TMemoryStream& download = *Arrival.Download;
  if (signature) {
    // Fewer bytes than signed is a transfer cut short (a server without SIZE), not another file.
    if (static_cast<uint64_t>(download.Size()) < signature->Compressed.Size)
      return Refusal("the download has " + std::to_string(download.Size()) + " bytes, signed " +
                     std::to_string(signature->Compressed.Size) + ": the transfer was cut short");
    if (const TReleaseCheck check = CheckSignedStream(signature->Compressed, download, "the download");
        check.Verdict != TReleaseCheck::rcTrusted)
      return Refusal(check);
  }

  std::unique_ptr<TMemoryStream> program;
  const int64_t signedSize = signature ? static_cast<int64_t>(std::min<uint64_t>(signature->Program.Size, INT64_MAX)) : -1;
  try {
    bool complete = false;
    program = Inflate(download, complete, signedSize);
    // Inflating stops one byte past the signed size: more is another program, whole or not.
    if (signature && program->Size() > signedSize)
      return Refusal(Refused(TReleaseCheck::rcMismatch, "the inflated program is larger than signed"));
    // A cut-off transfer inflates to a shortened program without an error.
    if (!complete) return Refusal("the zlib stream ends early");
  } catch (const EProgramTooLarge&) {
    return Refusal("it inflates to more than the largest program accepted");
  } catch (const std::exception& e) {
    return Refusal(e.what(), -1, std::string(e.what()));
  }
  if (signature) {
    if (const TReleaseCheck check = CheckSignedStream(signature->Program, *program, "the inflated program");
        check.Verdict != TReleaseCheck::rcTrusted)
      return Refusal(check);
  }
  const std::optional<uint32_t> version = WholeProgramVersion(program->Memory(), static_cast<size_t>(program->Size()));
  if (version != PublishedVersion)
    return Refusal("it is not a whole program of the published version", TextNotPublishedProgram);

  TAcceptance accepted;
  accepted.Program = std::move(program);
  if (signature) accepted.SignedBy = PublicKeyText(signature->Key);
  return accepted;
}

std::unique_ptr<TMemoryStream> InflateRelease(TMemoryStream& Stream, bool& StreamComplete, int64_t ExpectedSize) {
  auto result = std::make_unique<TMemoryStream>();
  // One byte more than the limit, or than the expected size, tells a program that is too large.
  const bool expected = ExpectedSize >= 0 && !ExceedsProgramLimit(ExpectedSize);
  const size_t stopAt = ProgramRoom(expected ? ExpectedSize : MaxProgramSize);
  result->LimitGrowth(ProgramRoom(MaxProgramSize));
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
  if (ExceedsProgramLimit(result->Size())) throw EProgramTooLarge(u"The program is larger than allowed");
  StreamComplete = inflater.StreamEnded();
  result->SetPosition(0);
  return result;
}
