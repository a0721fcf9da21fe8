// Whether what arrived from the update server may be installed, decided in one place, free of
// the window: the download's size, its signature when the build names release keys (signed by
// one of them, for the published version, describing the download and the inflated program byte
// for byte), its inflating, and the program's own version. Either the program, or one refusal.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "deployment_settings.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/streams.h"
#include "platform/rtl/system.h"
#include "signing/ReleaseFiles.h"
#include "signing/ReleaseSignature.h"

// Raised when the download, or the inflated program, grows past the largest program accepted.
class EProgramTooLarge : public Exception {
 public:
  using Exception::Exception;
};

// The largest download and the largest inflated program accepted; tests lower it.
inline int64_t MaxProgramSize = static_cast<int64_t>(deployment::kMaxProgramMiB) << 20;
// Room for a program within the limit and the one byte more that tells a larger one: a transfer
// or an inflating stops as soon as it has that byte.
inline size_t ProgramRoom(int64_t limit) { return static_cast<size_t>(limit) + 1; }
inline bool ExceedsProgramLimit(int64_t size) { return size > MaxProgramSize; }

// The installed-version value of a main program file that is missing or has no version resource.
inline constexpr uint32_t NoVersion = 0xFFFFFFFF;

// The keys of which one must sign every update, from the build; tests set their own.
struct TReleaseTrust {
  bool Required = false;
  std::vector<TPublicKey> Keys;
};
TReleaseTrust ReleaseTrustOfTheBuild();
inline TReleaseTrust ReleaseTrust = ReleaseTrustOfTheBuild();

// The signature file as the FTP session left it.
struct TSignatureFile {
  enum TState {
    sfNotFetched,  // the session failed before it arrived: a broken download
    sfMissing,     // the server has no such file (550)
    sfTooLarge,    // more than MaxSignatureFileSize
    sfReceived,
  };
  TState State = sfNotFetched;
  std::string Text;
};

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
// The compressed download, or the inflated program, against what the signature says.
TReleaseCheck CheckSignedBytes(const TReleaseDigest& signedDigest, const uint8_t* data, size_t size,
                               const std::string& what);

// What arrived for the published version, as the transfer left it.
struct TArrival {
  TMemoryStream* Download = nullptr;            // null or empty: nothing arrived
  int64_t ReportedSize = -1;                    // what the server said, -1 when it said nothing
  const TSignatureFile* Signature = nullptr;    // the signature file, when releases are signed
};

// Inflates a download: the program, whether the zlib stream ended whole, and the signed size to
// expect (-1 unknown). Raises EProgramTooLarge past MaxProgramSize, and zlib's own errors.
using TInflater = std::function<std::unique_ptr<TMemoryStream>(TMemoryStream& Stream, bool& StreamComplete,
                                                              int64_t ExpectedSize)>;

// The inflater of the update: with the signed size the fast way first; what that does not take,
// zlib inflates and says what it is, so that the outcome is the same either way.
std::unique_ptr<TMemoryStream> InflateRelease(TMemoryStream& Stream, bool& StreamComplete, int64_t ExpectedSize);
inline constexpr size_t InflateBlockSize = 0x100000;

// Why what arrived is not installed: what to log, an error to show first by the default error
// display (an error's own message), and a text to show next; the way-back text always follows.
struct TRefusal {
  std::string Reason;
  std::optional<std::string> Error;
  int Text = -1;  // a text number of UnitTranslate, or -1
};

struct TAcceptance {
  std::unique_ptr<TMemoryStream> Program;  // the program to install; null when refused
  TRefusal Refusal;
  std::string SignedBy;                    // the key that signed it, when releases are signed
};

// Checks, in this order: the signature file, the download's size, the download against the
// signature, inflating, the program against the signature, and that the program is a whole one
// of the published version.
TAcceptance AcceptRelease(const TArrival& Arrival, uint32_t PublishedVersion, const TReleaseTrust& Trust,
                          const TInflater& Inflate);
