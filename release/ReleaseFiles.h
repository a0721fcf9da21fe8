// The names of a release's files on the update server, for the updater that fetches them and the
// release tool that writes them.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/rtl/system.h"

// "Quorvex_<n>": the version's number written as a signed 32-bit integer.
String ReleaseFileName(uint32_t version);
// The signature file beside a release file: its name followed by ".sig".
String SignatureFileName(const String& releaseFileName);
// The file a signature file's name is for; none for a name that is no signature file's.
std::optional<String> SignedFileName(const String& signatureFileName);
// "Quorvex_<new>.from_<old>": the delta that makes the release of newVersion from the program of
// oldVersion, both numbers written as ReleaseFileName writes them.
String DeltaFileName(uint32_t newVersion, uint32_t oldVersion);
struct TDeltaVersions {
  uint32_t New = 0;
  uint32_t Old = 0;
};
// The versions a delta's name carries; none for any other name, or one written otherwise.
std::optional<TDeltaVersions> DeltaFileVersions(const String& fileName);
// The versions with a delta to version among names, from the highest.
std::vector<uint32_t> DeltasTo(uint32_t version, const std::vector<String>& names);
// The version a release file's name carries; none for any other name, or for one written
// otherwise than ReleaseFileName writes it ("Quorvex_007").
std::optional<uint32_t> ReleaseFileVersion(const String& fileName);
