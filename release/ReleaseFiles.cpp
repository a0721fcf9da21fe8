/*
 * Builds and parses the file names of releases, deltas and signatures on the update server.
 * Parsing accepts a name only when rebuilding it from the parsed number gives the same name, so
 * each version has exactly one spelling. DeltasTo picks, from a listing, the versions that have a
 * delta to a given version.
 */
#include "release/ReleaseFiles.h"

#include <algorithm>
#include <charconv>
#include <string>

namespace {

const String kReleaseFilePrefix = u"Quorvex_";
const String kDeltaInfix = u".from_";
const String kSignatureSuffix = u".sig";

}  // namespace

// Versions above INT32_MAX come out negative: 3000000000 is written "Quorvex_-1294967296".
String ReleaseFileName(uint32_t version) { return kReleaseFilePrefix + IntToStr(static_cast<int32_t>(version)); }

String SignatureFileName(const String& releaseFileName) { return releaseFileName + kSignatureSuffix; }

std::optional<String> SignedFileName(const String& signatureFileName) {
  const size_t length = signatureFileName.size();
  // The name must be longer than the suffix, so ".sig" alone gives none.
  if (length <= kSignatureSuffix.size() ||
      signatureFileName.compare(length - kSignatureSuffix.size(), kSignatureSuffix.size(), kSignatureSuffix) != 0)
    return std::nullopt;
  return signatureFileName.substr(0, length - kSignatureSuffix.size());
}

std::optional<uint32_t> ReleaseFileVersion(const String& fileName) {
  if (fileName.compare(0, kReleaseFilePrefix.size(), kReleaseFilePrefix) != 0) return std::nullopt;
  const std::string number = StringToUtf8(fileName.substr(kReleaseFilePrefix.size()));
  int32_t value = 0;
  // Parsing into int32_t accepts the negative spellings of versions above INT32_MAX, and the cast
  // back recovers them. The whole rest must be a number: "Quorvex_7a" fails, as does a number out
  // of range.
  const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
  if (error != std::errc() || end != number.data() + number.size()) return std::nullopt;
  // Only the one spelling ReleaseFileName writes: no leading zeros, no "-0".
  const auto version = static_cast<uint32_t>(value);
  if (ReleaseFileName(version) != fileName) return std::nullopt;
  return version;
}

String DeltaFileName(uint32_t newVersion, uint32_t oldVersion) {
  return ReleaseFileName(newVersion) + kDeltaInfix + IntToStr(static_cast<int32_t>(oldVersion));
}

std::optional<TDeltaVersions> DeltaFileVersions(const String& fileName) {
  // The first ".from_" splits the name. The old part is given the prefix again so that it is
  // judged by the same rules. "Quorvex_12.from_9" gives {12, 9}, and "Quorvex_12.from_9.sig" gives
  // none.
  const size_t infix = fileName.find(kDeltaInfix);
  if (infix == String::npos) return std::nullopt;
  const std::optional<uint32_t> newVersion = ReleaseFileVersion(fileName.substr(0, infix));
  const std::optional<uint32_t> oldVersion =
      ReleaseFileVersion(kReleaseFilePrefix + fileName.substr(infix + kDeltaInfix.size()));
  if (!newVersion || !oldVersion) return std::nullopt;
  return TDeltaVersions{*newVersion, *oldVersion};
}

std::vector<uint32_t> DeltasTo(uint32_t version, const std::vector<String>& names) {
  std::vector<uint32_t> from;
  for (const String& name : names)
    if (const std::optional<TDeltaVersions> delta = DeltaFileVersions(name); delta && delta->New == version)
      from.push_back(delta->Old);
  // Reverse iterators sort from the highest down; duplicates stay.
  std::sort(from.rbegin(), from.rend());
  return from;
}
