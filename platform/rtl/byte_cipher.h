// The byte-wise cipher of the parameter file: byte i plus (or minus) key byte i mod L, modulo 256.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

enum class TCipherDirection { Encipher, Decipher };

// keyBytes must not be empty.
inline void CipherBytes(uint8_t* bytes, size_t size, const std::string& keyBytes, TCipherDirection direction) {
  for (size_t i = 0; i < size; ++i) {
    const auto k = static_cast<uint8_t>(keyBytes[i % keyBytes.size()]);
    bytes[i] = static_cast<uint8_t>(direction == TCipherDirection::Encipher ? bytes[i] + k : bytes[i] - k);
  }
}
