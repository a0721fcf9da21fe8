// Whether what arrived from the update server may be installed, decided in one place, free of
// any window: the download's size, its signature when the policy requires one (signed by a
// trusted key, for the published version, describing the download and the inflated program byte
// for byte), its inflating, and the program's own version. Either the program, or one refusal.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/rtl/streams.h"
#include "release/ReleaseFetch.h"
#include "release/ReleaseInflate.h"
#include "release/ReleasePolicy.h"
#include "signing/ReleaseSignature.h"

// What a check found; Reason says why a check refused, for the log.
struct TReleaseCheck {
  enum TVerdict {
    rcTrusted,
    rcBroken,      // the transfer failed: the broken-download way
    rcNotSigned,   // no signature file, an unknown key, a bad signature or another version
    rcMismatch,    // a size or hash that differs from the signed one
  };
  TVerdict Verdict = rcTrusted;
  std::string Reason;
};

// The signature itself, before anything it describes is looked at.
TReleaseCheck CheckReleaseSignature(const TSignatureFile& file, uint32_t publishedVersion,
                                    const TReleaseTrust& trust, std::optional<TReleaseSignature>& signature);
// The same for a signature file of either kind, read only in that kind's layout.
enum class TSignatureKind { skRelease, skDelta };
TReleaseCheck CheckSignatureFile(const TSignatureFile& file, TSignatureKind kind, uint32_t publishedVersion,
                                 const TReleaseTrust& trust, std::optional<TReleaseSignature>& signature);
// The compressed download, or the inflated program, against what the signature says.
TReleaseCheck CheckSignedBytes(const TReleaseDigest& signedDigest, const uint8_t* data, size_t size,
                               const std::string& what);

// What arrived for the published version, as the transfer left it.
struct TArrival {
  TMemoryStream* Download = nullptr;            // null or empty: nothing arrived
  int64_t ReportedSize = -1;                    // what the server said, -1 when it said nothing
  const TSignatureFile* Signature = nullptr;    // the signature file, when releases are signed
};

// Why what arrived is not installed: what to log, an error to show first by the default error
// display (an error's own message), and what the user is told next; the way-back text always
// follows.
struct TRefusal {
  enum TNotice {
    rnNone,
    rnNotSigned,           // not signed with a trusted key
    rnSignatureMismatch,   // not what its signature describes
    rnNotPublishedProgram,  // not a whole program of the published version
  };
  std::string Reason;
  std::optional<std::string> Error;
  TNotice Notice = rnNone;
};

struct TAcceptance {
  std::unique_ptr<TMemoryStream> Program;  // the program to install; null when refused
  TRefusal Refusal;
  std::string SignedBy;                    // the key that signed it, when releases are signed
};

// The checks of a program, however it was made: the signed size and SHA-256 when signature is
// given, and a whole program of the published version. What names the program in a refusal.
TAcceptance AcceptProgram(std::unique_ptr<TMemoryStream> program, const TReleaseSignature* signature,
                          uint32_t publishedVersion, const std::string& what = "the inflated program");
// Checks, in this order: the signature file, the download's size, the download against the
// signature, inflating, the program against the signature, and that the program is a whole one
// of the published version.
TAcceptance AcceptRelease(const TArrival& Arrival, uint32_t PublishedVersion, const TReleasePolicy& Policy,
                          const TInflater& Inflate);
