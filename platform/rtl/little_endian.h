// Multi-byte numbers of our file formats are little-endian, whatever the host.
#pragma once

#include <cstdint>
#include <cstring>

// Builds the value from the highest byte down; with width 2, bytes 0x34 0x12 give 0x1234.
inline uint64_t LoadLittleEndian(const uint8_t* bytes, size_t width) {
  uint64_t value = 0;
  for (size_t i = width; i-- > 0;) value = (value << 8) | bytes[i];
  return value;
}

// Lowest byte first; bits above width bytes are dropped.
inline void StoreLittleEndian(uint8_t* bytes, uint64_t value, size_t width) {
  for (size_t i = 0; i < width; ++i, value >>= 8) bytes[i] = static_cast<uint8_t>(value);
}

// memcpy reinterprets the bits without breaking aliasing rules; the sizes must match.
template <typename Float, typename Bits>
Float BitsToFloat(Bits bits) {
  static_assert(sizeof(Float) == sizeof(Bits));
  Float value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

template <typename Bits, typename Float>
Bits FloatToBits(Float value) {
  static_assert(sizeof(Float) == sizeof(Bits));
  Bits bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}
