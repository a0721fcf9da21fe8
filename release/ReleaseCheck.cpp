/*
 * Decides whether an update may be installed by running checks in a fixed order and stopping at
 * the first refusal. The signature file comes first: it must have been fetched, be read in the
 * expected kind's layout, come from a trusted key, be valid and be for the published version. Next
 * are the download's size and its bytes against the signature, then inflating. Last, AcceptProgram
 * checks the program's signed size and hash and its own version. AcceptProgram also serves as the
 * final stage for programs made other ways. Each failed check becomes a TAcceptance with a null
 * Program and a refusal that carries a log reason and a user notice.
 */
#include "release/ReleaseCheck.h"

#include <algorithm>

#include "release/ProgramVersion.h"

namespace {

// Turns a verdict and its reason into a failed check.
TReleaseCheck Refused(TReleaseCheck::TVerdict verdict, std::string reason) { return {verdict, std::move(reason)}; }

TAcceptance Refusal(std::string reason, TRefusal::TNotice notice = TRefusal::rnNone,
                    std::optional<std::string> error = std::nullopt) {
  // A TAcceptance built here has a null Program, which marks it as refused.
  TAcceptance refused;
  refused.Refusal = {std::move(reason), std::move(error), notice};
  return refused;
}

// A failed check of the signature: the user is told which, and a broken transfer is only that.
TAcceptance Refusal(const TReleaseCheck& check) {
  // A broken transfer maps to rnNone, so the user gets no signature notice for it.
  const TRefusal::TNotice notice = check.Verdict == TReleaseCheck::rcNotSigned  ? TRefusal::rnNotSigned
                                   : check.Verdict == TReleaseCheck::rcMismatch ? TRefusal::rnSignatureMismatch
                                                                                : TRefusal::rnNone;
  return Refusal(check.Reason, notice);
}

// A transfer that failed or was cut short shows only in what arrived: nothing, or other than the
// size the server reported. More than the largest program is never accepted.
const char* DownloadSizeProblem(const TArrival& arrival, const TReleasePolicy& policy) {
  // The checks run in this order: nothing arrived, then over the limit, then a mismatch with the
  // reported size. With ReportedSize -1 the last check is skipped. If the server reported 1000
  // bytes and 900 arrived, the download is refused as a size mismatch.
  if (!arrival.Download || arrival.Download->Size() == 0) return "nothing arrived";
  if (policy.ExceedsProgramLimit(arrival.Download->Size())) return "it is larger than the largest program accepted";
  if (arrival.ReportedSize >= 0 && arrival.Download->Size() != arrival.ReportedSize)
    return "it is not the size the server reported";
  return nullptr;
}

TReleaseCheck CheckSignedStream(const TReleaseDigest& signedDigest, TMemoryStream& bytes, const std::string& what) {
  return CheckSignedBytes(signedDigest, bytes.Memory(), static_cast<size_t>(bytes.Size()), what);
}

std::string NotFetchedReason(const TSignatureFile& file) {
  // Failing to connect is told apart from a file that simply did not arrive.
  if (file.ConnectionFailed) return "no session could be opened on the FTP server (" + file.Reason + ")";
  return "the signature file did not arrive" + (file.Reason.empty() ? std::string() : " (" + file.Reason + ")");
}

}  // namespace

TReleaseCheck CheckReleaseSignature(const TSignatureFile& file, uint32_t publishedVersion,
                                    const TReleaseTrust& trust, std::optional<TReleaseSignature>& signature) {
  return CheckSignatureFile(file, TSignatureKind::skRelease, publishedVersion, trust, signature);
}

TReleaseCheck CheckSignatureFile(const TSignatureFile& file, TSignatureKind kind, uint32_t publishedVersion,
                                 const TReleaseTrust& trust, std::optional<TReleaseSignature>& signature) {
  // The signature is cleared first, so it stays empty on every refusal and is set only after all
  // checks pass.
  signature.reset();
  switch (file.State) {
    // Only a fetch that failed counts as a broken transfer. A missing or oversized file counts as
    // unsigned.
    case TSignatureFile::sfNotFetched: return Refused(TReleaseCheck::rcBroken, NotFetchedReason(file));
    case TSignatureFile::sfMissing: return Refused(TReleaseCheck::rcNotSigned, "the server has no signature file");
    case TSignatureFile::sfTooLarge: return Refused(TReleaseCheck::rcNotSigned, "the signature file is too large");
    case TSignatureFile::sfReceived: break;
  }
  const bool forRelease = kind == TSignatureKind::skRelease;
  std::optional<TReleaseSignature> parsed = forRelease ? ParseReleaseSignature(file.Text) : ParseDeltaSignature(file.Text);
  if (!parsed) {
    // One kind is never taken for the other: the log says which it was.
    if (forRelease ? ParseDeltaSignature(file.Text) : ParseReleaseSignature(file.Text))
      return Refused(TReleaseCheck::rcNotSigned, forRelease ? "the signature file is a delta's, not a release's"
                                                            : "the signature file is a release's, not a delta's");
    return Refused(TReleaseCheck::rcNotSigned, "the signature file is damaged");
  }
  // The key must be in the trusted list before the signature is verified.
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
  // Sizes are compared before hashing. This is cheap, and it lets the reason show both byte
  // counts.
  if (signedDigest.Size != size)
    return Refused(TReleaseCheck::rcMismatch, what + " has " + std::to_string(size) + " bytes, signed " +
                                                  std::to_string(signedDigest.Size));
  if (!(DigestOf(data, size) == signedDigest))
    return Refused(TReleaseCheck::rcMismatch, what + " differs from the signed SHA-256");
  return {};
}

TAcceptance AcceptRelease(const TArrival& Arrival, uint32_t PublishedVersion, const TReleasePolicy& Policy,
                          const TInflater& Inflate) {
  std::optional<TReleaseSignature> signature;
  // When the policy does not require a signature, every signature check below is skipped and any
  // signature file is ignored.
  if (Policy.Trust.Required) {
    // An absent signature file is checked as a default TSignatureFile, so its default state
    // decides the refusal.
    const TReleaseCheck check = CheckReleaseSignature(Arrival.Signature ? *Arrival.Signature : TSignatureFile(),
                                                      PublishedVersion, Policy.Trust, signature);
    if (check.Verdict != TReleaseCheck::rcTrusted) return Refusal(check);
  }
  if (const char* problem = DownloadSizeProblem(Arrival, Policy)) return Refusal(problem);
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
  // The signed program size is clamped to INT64_MAX and passed to the inflater as the limit. It is
  // -1 when there is no signature.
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
    // Other errors have their message logged and also shown as the Error.
    return Refusal(e.what(), TRefusal::rnNone, std::string(e.what()));
  }
  return AcceptProgram(std::move(program), signature ? &*signature : nullptr, PublishedVersion);
}

TAcceptance AcceptProgram(std::unique_ptr<TMemoryStream> program, const TReleaseSignature* signature,
                          uint32_t publishedVersion, const std::string& what) {
  if (signature) {
    if (const TReleaseCheck check = CheckSignedStream(signature->Program, *program, what);
        check.Verdict != TReleaseCheck::rcTrusted)
      return Refusal(check);
  }
  const std::optional<uint32_t> version = WholeProgramVersion(program->Memory(), static_cast<size_t>(program->Size()));
  // An image that is not a whole program gives nullopt, which never equals a version, so it is
  // refused too.
  if (version != publishedVersion)
    return Refusal("it is not a whole program of the published version", TRefusal::rnNotPublishedProgram);

  TAcceptance accepted;
  accepted.Program = std::move(program);
  // The signing key is recorded only when a signature was checked.
  if (signature) accepted.SignedBy = PublicKeyText(signature->Key);
  return accepted;
}
