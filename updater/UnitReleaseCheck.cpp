#include "updater/UnitReleaseCheck.h"

#include <algorithm>

#include "deployment_settings.h"

namespace {

TReleaseCheck Refused(TReleaseCheck::TVerdict verdict, std::string reason) { return {verdict, std::move(reason)}; }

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
