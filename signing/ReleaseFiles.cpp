/*
 * Builds and parses release file names, which are "Quorvex_" followed by the version as a signed
 * 32-bit decimal, plus ".sig" for the signature. Parsing accepts a name only when rebuilding it
 * from the parsed version gives the same name.
 */
#include "signing/ReleaseFiles.h"

// The cast makes versions above INT32_MAX print as negative numbers: 4294967295 gives Quorvex_-1.
String ReleaseFileName(uint32_t version) { return Format(u"Quorvex_%d", {IntToStr(static_cast<int32_t>(version))}); }

String SignatureFileName(const String& releaseFileName) { return releaseFileName + u".sig"; }

std::optional<uint32_t> ReleaseFileVersion(const String& fileName) {
  const String prefix = u"Quorvex_";
  // At most 11 characters follow the prefix: a minus sign and ten digits.
  if (fileName.size() <= prefix.size() || fileName.size() > prefix.size() + 11 || fileName.compare(0, prefix.size(), prefix) != 0)
    return std::nullopt;
  int64_t value = 0;
  bool negative = false;
  for (size_t i = prefix.size(); i < fileName.size(); ++i) {
    const char16_t c = fileName[i];
    if (c == u'-' && i == prefix.size()) {
      negative = true;
    } else if (c >= u'0' && c <= u'9') {
      value = value * 10 + (c - u'0');
    } else {
      return std::nullopt;
    }
  }
  if (negative) value = -value;
  if (value < INT32_MIN || value > INT32_MAX) return std::nullopt;
  const auto version = static_cast<uint32_t>(static_cast<int32_t>(value));
  // This round trip rejects leading zeros and "-0": Quorvex_007 parses to 7 but rebuilds as
  // Quorvex_7.
  if (ReleaseFileName(version) != fileName) return std::nullopt;
  return version;
}
