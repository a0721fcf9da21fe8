// The signature of a release: Quorvex_<n>.sig beside Quorvex_<n>, a small UTF-8 text that says
// which version it is and what the compressed file and the inflated program are (size and
// SHA-256), signed with the vendor's Ed25519 key. Eight lines, each ending in LF:
//   quorvex-release-signature 1
//   version 65542                 the number of the release file's name
//   compressed-size 7046
//   compressed-sha256 <64 lower-case hex digits>
//   program-size 17408
//   program-sha256 <64 lower-case hex digits>
//   key <the signer's public key: 44 characters of standard base64>
//   signature <Ed25519 signature of every byte before this line: 88 characters of base64>
// A delta's signature file (Quorvex_<n>.from_<m>.sig) has a layout of its own, which says what it
// is for: ten lines, the compressed fields describing the delta and the program fields the new
// program. Updaters read each layout only where they expect it, so neither passes for the other:
//   quorvex-release-signature 2
//   kind delta
//   version 65542                 the release the delta gives
//   from 65541                    the version the delta starts from
//   compressed-size, compressed-sha256, program-size, program-sha256, key, signature as above
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "signing/Sha256.h"

using TPublicKey = std::array<uint8_t, 32>;
using TSecretKey = std::array<uint8_t, 64>;  // libsodium's form: the seed, then the public key

// The largest signature file read; a larger one is refused unread.
inline constexpr size_t MaxSignatureFileSize = 4096;

struct TReleaseDigest {
  uint64_t Size = 0;
  TSha256 Sha256{};
  bool operator==(const TReleaseDigest&) const = default;
};

struct TReleaseSignature {
  int32_t Version = 0;  // as the release file's name carries it
  TReleaseDigest Compressed;
  TReleaseDigest Program;
  TPublicKey Key{};
  std::array<uint8_t, 64> Signature{};
  std::string SignedText;  // the lines the signature covers
  std::optional<uint32_t> DeltaFrom;  // a delta's signature: the version the delta starts from
};

// A public key as 44 characters of standard base64, or none for anything else.
std::optional<TPublicKey> ParsePublicKey(std::string_view text);
std::string PublicKeyText(const TPublicKey& key);
// Keys separated by commas, spaces around each ignored; none when any key is malformed.
std::optional<std::vector<TPublicKey>> ParsePublicKeyList(std::string_view text);

// A release's signature file as written, or none when any byte differs from that layout.
std::optional<TReleaseSignature> ParseReleaseSignature(std::string_view text);
// A delta's signature file as written, or none when any byte differs from that layout.
std::optional<TReleaseSignature> ParseDeltaSignature(std::string_view text);
// The signature is the key's over the signed text.
bool SignatureValid(const TReleaseSignature& signature);

TReleaseDigest DigestOf(const uint8_t* data, size_t size);
std::string Sha256Hex(const uint8_t* data, size_t size);

struct TKeyPair {
  TPublicKey Public{};
  TSecretKey Secret{};
};
TKeyPair NewKeyPair();
// The secret key's own public key; none when the secret key is not whole.
std::optional<TPublicKey> PublicKeyOf(const TSecretKey& secret);
// The signature file of a release, signed with secret.
std::string SignRelease(int32_t version, const TReleaseDigest& compressed, const TReleaseDigest& program,
                        const TSecretKey& secret);
// The signature file of the delta from version from to version, signed with secret.
std::string SignDelta(int32_t version, uint32_t from, const TReleaseDigest& delta, const TReleaseDigest& program,
                      const TSecretKey& secret);

// Standard base64 both ways; decoding refuses anything that does not encode back the same.
std::string Base64(const uint8_t* data, size_t size);
bool FromBase64(std::string_view text, uint8_t* out, size_t size);
