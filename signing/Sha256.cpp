#include "signing/Sha256.h"

#include <sodium.h>

TSha256 PortableSha256(const uint8_t* data, size_t size) {
  TSha256 digest{};
  crypto_hash_sha256(digest.data(), data, size);
  return digest;
}

TSha256 Sha256Of(const uint8_t* data, size_t size) {
  return ProcessorHasShaExtensions() ? Sha256WithShaExtensions(data, size) : PortableSha256(data, size);
}
