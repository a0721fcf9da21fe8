/*
 * Reads and writes the release signing key file and turns --keys and --unsigned into the trust a
 * check uses. The key file is the format line, a newline, the base64 secret and a final newline.
 * ReadKeyFile accepts nothing else and also requires the secret to yield a public key.
 * WriteNewKeyFile creates the file privately and refuses to replace one. TrustFrom parses a key
 * list or falls back to the build's keys. PolicyFrom builds on it and refuses a check with no keys
 * unless --unsigned was given.
 */
#include "tools/release/ReleaseKeys.h"

#include <vector>

#include "platform/os/file_stream.h"
#include "platform/os/file_system.h"
#include "tools/release/WholeFile.h"
#include "tools/tool_main.h"

namespace {

// Matched byte for byte on reading: changing it makes every existing key file unreadable.
const char kKeyFileFormatLine[] = "quorvex-release-secret-key 1";
// A larger file makes ReadWholeFile return null, which is reported as not a key file.
constexpr int64_t kMaxKeyFileSize = 1024;

}  // namespace

// The existence check first turns a wrong path into a usage error rather than an open failure.
TSecretKey ReadKeyFile(const String& fileName) {
  if (!FileExists(fileName)) throw EUsageError{"no key file " + StringToUtf8(fileName)};
  const std::unique_ptr<TMemoryStream> bytes = ReadWholeFile(fileName, kMaxKeyFileSize);
  if (!bytes) throw EUsageError{StringToUtf8(fileName) + " is not a release key file"};
  const std::string text(reinterpret_cast<const char*>(bytes->Memory()), static_cast<size_t>(bytes->Size()));
  const std::string prefix = std::string(kKeyFileFormatLine) + "\n";
  TSecretKey secret{};
  // All must hold: the exact prefix, at least one character after it, a final newline, base64 that
  // decodes into secret, and a public key derivable from it. Any failure gives the same usage
  // error.
  const bool whole = text.size() > prefix.size() + 1 && text.compare(0, prefix.size(), prefix) == 0 &&
                     text.back() == '\n' &&
                     FromBase64(std::string_view(text).substr(prefix.size(), text.size() - prefix.size() - 1),
                                secret.data(), secret.size()) &&
                     PublicKeyOf(secret);
  if (!whole) throw EUsageError{StringToUtf8(fileName) + " is not a release key file, or it is damaged"};
  return secret;
}

TPublicKey WriteNewKeyFile(const String& fileName) {
  const TKeyPair pair = NewKeyPair();
  const std::string text = std::string(kKeyFileFormatLine) + "\n" + Base64(pair.Secret.data(), pair.Secret.size()) + "\n";
  try {
    // A create failure for an existing file is turned into a usage error in the handler below.
    TFileStream out(fileName, TFileMode::fmCreatePrivate);  // never over an existing key
    out.WriteBuffer(text.data(), text.size());
    out.Flush();
  } catch (const EFCreateError&) {
    // A key that exists is never replaced: that is a usage error; anything else failed the work.
    if (FileExists(fileName)) throw EUsageError{"cannot create " + StringToUtf8(fileName) + ": it exists"};
    // Any other create failure is passed on unchanged.
    throw;
  }
  return pair.Public;
}

// Without --keys, the build's trust is returned as it is, whether or not it requires signatures.
TReleaseTrust TrustFrom(const std::optional<std::string>& keys) {
  if (!keys) return ReleaseTrustOfTheBuild();
  const std::optional<std::vector<TPublicKey>> parsed = ParsePublicKeyList(*keys);
  // A list that parses but holds no key is refused too, so --keys never means trusting nothing.
  if (!parsed || parsed->empty())
    throw EUsageError{"--keys wants public keys separated by commas, each 44 characters of base64"};
  // Given keys always make signatures required.
  return TReleaseTrust{true, *parsed};
}

TReleasePolicy PolicyFrom(const std::optional<std::string>& keys, bool unsignedReleases) {
  // Checked first, so the contradiction is reported before any key is parsed.
  if (keys && unsignedReleases) throw EUsageError{"--keys and --unsigned contradict each other"};
  TReleasePolicy policy = ReleasePolicyOfTheBuild();
  if (unsignedReleases) {
    // Returned before the check below, so --unsigned is the one way for a build with no keys to
    // check at all.
    policy.Trust = TReleaseTrust{};
    return policy;
  }
  policy.Trust = TrustFrom(keys);
  // Reached when --keys was absent and the build's trust does not require signatures.
  if (!policy.Trust.Required)
    throw EUsageError{"this build trusts no release keys: give --keys with your public keys to check signatures, "
                      "or --unsigned for releases meant to be unsigned"};
  return policy;
}
