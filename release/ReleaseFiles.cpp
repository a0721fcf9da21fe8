#include "release/ReleaseFiles.h"

#include <charconv>
#include <string>

namespace {

const String kReleaseFilePrefix = u"Quorvex_";

}  // namespace

String ReleaseFileName(uint32_t version) { return kReleaseFilePrefix + IntToStr(static_cast<int32_t>(version)); }

String SignatureFileName(const String& releaseFileName) { return releaseFileName + u".sig"; }

std::optional<uint32_t> ReleaseFileVersion(const String& fileName) {
  if (fileName.compare(0, kReleaseFilePrefix.size(), kReleaseFilePrefix) != 0) return std::nullopt;
  const std::string number = StringToUtf8(fileName.substr(kReleaseFilePrefix.size()));
  int32_t value = 0;
  const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
  if (error != std::errc() || end != number.data() + number.size()) return std::nullopt;
  // Only the one spelling ReleaseFileName writes: no leading zeros, no "-0".
  const auto version = static_cast<uint32_t>(value);
  if (ReleaseFileName(version) != fileName) return std::nullopt;
  return version;
}
