#include "signing/ReleaseSignature.h"

#include "platform/rtl/exceptions.h"

#include <sodium.h>

#include <charconv>

namespace {

const char kReleaseFormatLine[] = "quorvex-release-signature 1";
constexpr size_t kReleaseLineCount = 8;
const char kDeltaFormatLine[] = "quorvex-release-signature 2";
const char kDeltaKindLine[] = "kind delta";
constexpr size_t kDeltaLineCount = 10;

void SodiumReady() {
  if (sodium_init() < 0) throw Exception(u"libsodium could not be initialised");
}

std::string LowerHexText(const uint8_t* data, size_t size) {
  std::string hex(2 * size + 1, '\0');
  sodium_bin2hex(hex.data(), hex.size(), data, size);
  hex.pop_back();  // the terminating NUL
  return hex;
}

// The value of "name value", or none when the line is not that.
std::optional<std::string_view> Value(std::string_view line, std::string_view name) {
  if (line.size() <= name.size() + 1 || line.substr(0, name.size()) != name || line[name.size()] != ' ')
    return std::nullopt;
  return line.substr(name.size() + 1);
}

// A number exactly as std::to_string writes it.
template <typename Number>
std::optional<Number> Decimal(std::optional<std::string_view> text) {
  Number value{};
  if (!text || text->empty()) return std::nullopt;
  const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), value);
  if (error != std::errc() || end != text->data() + text->size() || std::to_string(value) != *text) return std::nullopt;
  return value;
}

std::optional<TSha256> Sha256OfHex(std::optional<std::string_view> text) {
  TSha256 digest{};
  size_t length = 0;
  if (!text || text->size() != 2 * digest.size() ||
      sodium_hex2bin(digest.data(), digest.size(), text->data(), text->size(), nullptr, &length, nullptr) != 0 ||
      length != digest.size() || LowerHexText(digest.data(), digest.size()) != *text)
    return std::nullopt;
  return digest;
}

template <size_t N>
std::optional<std::array<uint8_t, N>> Base64Bytes(std::optional<std::string_view> text) {
  std::array<uint8_t, N> bytes{};
  if (!text || !FromBase64(*text, bytes.data(), N)) return std::nullopt;
  return bytes;
}

std::optional<TReleaseDigest> Digest(std::string_view sizeLine, std::string_view shaLine, const std::string& name) {
  const auto size = Decimal<uint64_t>(Value(sizeLine, name + "-size"));
  const auto sha = Sha256OfHex(Value(shaLine, name + "-sha256"));
  if (!size || !sha) return std::nullopt;
  return TReleaseDigest{*size, *sha};
}

std::string DigestLines(const TReleaseDigest& digest, const std::string& name) {
  return name + "-size " + std::to_string(digest.Size) + "\n" + name + "-sha256 " +
         LowerHexText(digest.Sha256.data(), digest.Sha256.size()) + "\n";
}

// The file's lines, each ended by LF; none for a file too large or not ending in LF.
std::optional<std::vector<std::string_view>> Lines(std::string_view text) {
  if (text.size() > MaxSignatureFileSize || text.empty() || text.back() != '\n') return std::nullopt;
  std::vector<std::string_view> lines;
  for (size_t from = 0; from < text.size();) {
    const size_t end = text.find('\n', from);
    lines.push_back(text.substr(from, end - from));
    from = end + 1;
  }
  return lines;
}

// The fields both layouts share: the version line, then lines[at] (the compressed size) to the
// signature line, which is the last.
std::optional<TReleaseSignature> ParseFields(std::string_view text, std::string_view versionLine,
                                             const std::vector<std::string_view>& lines, size_t at) {
  if (lines.size() != at + 6) return std::nullopt;
  TReleaseSignature signature;
  const auto version = Decimal<int32_t>(Value(versionLine, "version"));
  const auto compressed = Digest(lines[at], lines[at + 1], "compressed");
  const auto program = Digest(lines[at + 2], lines[at + 3], "program");
  const auto key = Base64Bytes<32>(Value(lines[at + 4], "key"));
  const auto signed64 = Base64Bytes<64>(Value(lines[at + 5], "signature"));
  if (!version || !compressed || !program || !key || !signed64) return std::nullopt;
  signature.Version = *version;
  signature.Compressed = *compressed;
  signature.Program = *program;
  signature.Key = *key;
  signature.Signature = *signed64;
  signature.SignedText = std::string(text.substr(0, static_cast<size_t>(lines[at + 5].data() - text.data())));
  return signature;
}

// text, followed by its signature line.
std::string Signed(const std::string& text, const TSecretKey& secret) {
  std::array<uint8_t, crypto_sign_BYTES> signature{};
  crypto_sign_detached(signature.data(), nullptr, reinterpret_cast<const unsigned char*>(text.data()), text.size(),
                       secret.data());
  return text + "signature " + Base64(signature.data(), signature.size()) + "\n";
}

std::string KeyLine(const TSecretKey& secret) {
  const std::optional<TPublicKey> key = PublicKeyOf(secret);
  if (!key) throw EArgumentException(u"The secret key is damaged");
  return "key " + PublicKeyText(*key) + "\n";
}

}  // namespace

std::string Base64(const uint8_t* data, size_t size) {
  SodiumReady();
  std::string text(sodium_base64_ENCODED_LEN(size, sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(text.data(), text.size(), data, size, sodium_base64_VARIANT_ORIGINAL);
  text.pop_back();  // the terminating NUL
  return text;
}

bool FromBase64(std::string_view text, uint8_t* out, size_t size) {
  SodiumReady();
  size_t length = 0;
  if (text.size() != sodium_base64_ENCODED_LEN(size, sodium_base64_VARIANT_ORIGINAL) - 1) return false;
  if (sodium_base642bin(out, size, text.data(), text.size(), nullptr, &length, nullptr,
                        sodium_base64_VARIANT_ORIGINAL) != 0 ||
      length != size)
    return false;
  return Base64(out, size) == text;  // no stray bits in the last character
}

std::optional<TPublicKey> ParsePublicKey(std::string_view text) { return Base64Bytes<32>(text); }

std::string PublicKeyText(const TPublicKey& key) { return Base64(key.data(), key.size()); }

std::optional<std::vector<TPublicKey>> ParsePublicKeyList(std::string_view text) {
  std::vector<TPublicKey> keys;
  if (text.find_first_not_of(' ') == std::string_view::npos) return keys;
  for (size_t from = 0;;) {
    const size_t comma = text.find(',', from);
    std::string_view item = text.substr(from, comma == std::string_view::npos ? std::string_view::npos : comma - from);
    const size_t first = item.find_first_not_of(' ');
    const size_t last = item.find_last_not_of(' ');
    const auto key = first == std::string_view::npos ? std::nullopt : ParsePublicKey(item.substr(first, last - first + 1));
    if (!key) return std::nullopt;
    keys.push_back(*key);
    if (comma == std::string_view::npos) return keys;
    from = comma + 1;
  }
}

std::optional<TReleaseSignature> ParseReleaseSignature(std::string_view text) {
  const std::optional<std::vector<std::string_view>> lines = Lines(text);
  if (!lines || lines->size() != kReleaseLineCount || (*lines)[0] != kReleaseFormatLine) return std::nullopt;
  return ParseFields(text, (*lines)[1], *lines, 2);
}

std::optional<TReleaseSignature> ParseDeltaSignature(std::string_view text) {
  const std::optional<std::vector<std::string_view>> lines = Lines(text);
  if (!lines || lines->size() != kDeltaLineCount || (*lines)[0] != kDeltaFormatLine || (*lines)[1] != kDeltaKindLine)
    return std::nullopt;
  const auto from = Decimal<uint32_t>(Value((*lines)[3], "from"));
  std::optional<TReleaseSignature> signature = ParseFields(text, (*lines)[2], *lines, 4);
  if (!from || !signature) return std::nullopt;
  signature->DeltaFrom = *from;
  return signature;
}

bool SignatureValid(const TReleaseSignature& signature) {
  SodiumReady();
  return crypto_sign_verify_detached(signature.Signature.data(),
                                     reinterpret_cast<const unsigned char*>(signature.SignedText.data()),
                                     signature.SignedText.size(), signature.Key.data()) == 0;
}

TReleaseDigest DigestOf(const uint8_t* data, size_t size) {
  SodiumReady();
  TReleaseDigest digest;
  digest.Size = size;
  digest.Sha256 = Sha256Of(data, size);
  return digest;
}

std::string Sha256Hex(const uint8_t* data, size_t size) {
  const TReleaseDigest digest = DigestOf(data, size);
  return LowerHexText(digest.Sha256.data(), digest.Sha256.size());
}

TKeyPair NewKeyPair() {
  SodiumReady();
  TKeyPair pair;
  crypto_sign_keypair(pair.Public.data(), pair.Secret.data());
  return pair;
}

std::optional<TPublicKey> PublicKeyOf(const TSecretKey& secret) {
  SodiumReady();
  std::array<uint8_t, crypto_sign_SEEDBYTES> seed{};
  crypto_sign_ed25519_sk_to_seed(seed.data(), secret.data());
  TKeyPair pair;
  crypto_sign_seed_keypair(pair.Public.data(), pair.Secret.data(), seed.data());
  sodium_memzero(seed.data(), seed.size());
  const bool whole = sodium_memcmp(pair.Secret.data(), secret.data(), secret.size()) == 0;
  sodium_memzero(pair.Secret.data(), pair.Secret.size());
  if (!whole) return std::nullopt;
  return pair.Public;
}

std::string SignRelease(int32_t version, const TReleaseDigest& compressed, const TReleaseDigest& program,
                        const TSecretKey& secret) {
  return Signed(std::string(kReleaseFormatLine) + "\nversion " + std::to_string(version) + "\n" +
                    DigestLines(compressed, "compressed") + DigestLines(program, "program") + KeyLine(secret),
                secret);
}

std::string SignDelta(int32_t version, uint32_t from, const TReleaseDigest& delta, const TReleaseDigest& program,
                      const TSecretKey& secret) {
  return Signed(std::string(kDeltaFormatLine) + "\n" + kDeltaKindLine + "\nversion " + std::to_string(version) +
                    "\nfrom " + std::to_string(from) + "\n" + DigestLines(delta, "compressed") +
                    DigestLines(program, "program") + KeyLine(secret),
                secret);
}
