// Signed releases: when the build names release keys, an update is installed only when its
// Quorvex_<n>.sig is signed by one of them, names the published version, and describes the
// download and the inflated program byte for byte. Without keys nothing is checked here.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "signing/ReleaseSignature.h"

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
