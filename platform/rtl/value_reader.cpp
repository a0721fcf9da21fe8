/*
 * Decodes items of the tagged format from a stream, pulling bytes through a private buffer that
 * ReadRaw refills on demand. Each typed reader reads the tag first. It accepts its own tag, and
 * sometimes any integer tag, and sends every other tag to InvalidItem. Lengths are checked against
 * Remaining (the buffered bytes plus what the stream still holds) before anything is allocated, so
 * a corrupt length fails as a read error rather than a huge reservation.
 */
#include "platform/rtl/value_reader.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "platform/rtl/exceptions.h"
#include "platform/rtl/little_endian.h"

namespace {

[[noreturn]] void ReadError() { throw EReadError(rtl_consts::SReadError); }

}  // namespace

TValueReader::TValueReader(TStream& stream, size_t bufferSize) : fStream(stream), fBuffer(bufferSize) {}

void TValueReader::ReadRaw(void* buffer, size_t count) {
  auto* out = static_cast<uint8_t*>(buffer);
  while (count > 0) {
    // A stream read that returns nothing while bytes are still wanted means the data ended early.
    if (fBufPos == fBufEnd) {
      fBufPos = 0;
      fBufEnd = fStream.Read(fBuffer.data(), fBuffer.size());
      if (fBufEnd == 0) ReadError();
    }
    const size_t n = std::min(count, fBufEnd - fBufPos);
    std::memcpy(out, fBuffer.data() + fBufPos, n);
    fBufPos += n;
    out += n;
    count -= n;
  }
}

uint8_t TValueReader::ReadRawByte() {
  uint8_t value;
  ReadRaw(&value, 1);
  return value;
}

TValueType TValueReader::ReadValue() { return static_cast<TValueType>(ReadRawByte()); }

int64_t TValueReader::Remaining() {
  return static_cast<int64_t>(fBufEnd - fBufPos) + std::max<int64_t>(0, fStream.Size() - fStream.Position());
}

// The bytes are taken as a signed 32-bit number, so a 4-byte length FF FF FF FF comes back as -1.
// That value is then refused as an invalid property value.
int64_t TValueReader::ReadLength(size_t width) {
  uint8_t bytes[8];
  ReadRaw(bytes, width);
  return static_cast<int32_t>(LoadLittleEndian(bytes, width));
}

std::vector<uint8_t> TValueReader::ReadBytes(int64_t count) {
  if (count < 0) throw EReadError(rtl_consts::SInvalidPropertyValue);
  // The check comes before resizing, so a declared length larger than the data fails without
  // allocating. A failed allocation is reported as EOutOfMemory.
  if (count > Remaining()) ReadError();
  std::vector<uint8_t> bytes;
  try {
    bytes.resize(static_cast<size_t>(count));
  } catch (const std::bad_alloc&) {
    throw EOutOfMemory(rtl_consts::SOutOfMemory);
  }
  ReadRaw(bytes.data(), bytes.size());
  return bytes;
}

// Measures the misplaced item without consuming its payload: fixed widths by tag, string and
// binary lengths by reading their prefix, and vaWString at two bytes per unit. A vaString that
// claims 200 bytes with 50 left is a read error. One that fits, or a tag with no payload such as
// vaNull, is an invalid property value.
void TValueReader::InvalidItem(TValueType misplaced) {
  int64_t payload = 0;
  switch (misplaced) {
    case vaInt8: payload = 1; break;
    case vaInt16: payload = 2; break;
    case vaInt32: case vaSingle: payload = 4; break;
    case vaInt64: case vaDouble: case vaDate: case vaCurrency: payload = 8; break;
    case vaExtended: payload = 10; break;
    case vaString: case vaIdent: payload = ReadRawByte(); break;
    case vaLString: case vaBinary: case vaUTF8String: payload = ReadLength(4); break;
    case vaWString: payload = 2 * ReadLength(4); break;
    default: break;
  }
  if (payload > Remaining()) ReadError();
  throw EReadError(rtl_consts::SInvalidPropertyValue);
}

// Each width is sign-extended, so a vaInt16 with bytes FF FF yields -1. Any other tag ends in
// InvalidItem, which never returns.
int64_t TValueReader::IntegerPayload(TValueType type) {
  uint8_t bytes[8];
  switch (type) {
    case vaInt8: ReadRaw(bytes, 1); return static_cast<int8_t>(bytes[0]);
    case vaInt16: ReadRaw(bytes, 2); return static_cast<int16_t>(LoadLittleEndian(bytes, 2));
    case vaInt32: ReadRaw(bytes, 4); return static_cast<int32_t>(LoadLittleEndian(bytes, 4));
    case vaInt64: ReadRaw(bytes, 8); return static_cast<int64_t>(LoadLittleEndian(bytes, 8));
    default: InvalidItem(type);
  }
}

int32_t TValueReader::ReadInteger() {
  const TValueType type = ReadValue();
  // vaInt64 is refused by its tag alone, even when the value would fit in 32 bits.
  if (type == vaInt64) InvalidItem(type);
  return static_cast<int32_t>(IntegerPayload(type));
}

int64_t TValueReader::ReadInt64() { return IntegerPayload(ReadValue()); }

float TValueReader::ReadSingle() {
  const TValueType type = ReadValue();
  if (type != vaSingle) return static_cast<float>(IntegerPayload(type));
  uint8_t bytes[4];
  ReadRaw(bytes, 4);
  return BitsToFloat<float>(static_cast<uint32_t>(LoadLittleEndian(bytes, 4)));
}

namespace {

double ReadEightByteFloat(TValueReader& reader) {
  uint8_t bytes[8];
  reader.ReadRaw(bytes, 8);
  return BitsToFloat<double>(LoadLittleEndian(bytes, 8));
}

}  // namespace

double TValueReader::ReadDouble() {
  const TValueType type = ReadValue();
  // Only vaDouble or an integer tag is taken here; a vaSingle item reaches IntegerPayload and is
  // refused.
  if (type != vaDouble) return static_cast<double>(IntegerPayload(type));
  return ReadEightByteFloat(*this);
}

double TValueReader::ReadDate() {
  const TValueType type = ReadValue();
  if (type != vaDate) return static_cast<double>(IntegerPayload(type));
  return ReadEightByteFloat(*this);
}

String TValueReader::ReadString() {
  const TValueType type = ReadValue();
  // vaIdent and every tag that is not a string go to InvalidItem.
  switch (type) {
    case vaString: {
      const auto bytes = ReadBytes(ReadRawByte());
      return AnsiToString(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    }
    case vaLString: {
      const auto bytes = ReadBytes(ReadLength(4));
      return AnsiToString(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    }
    case vaUTF8String: {
      const auto bytes = ReadBytes(ReadLength(4));
      return Utf8ToString(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    }
    case vaWString: {
      const int64_t units = ReadLength(4);
      // The unit count is checked for sign before it is doubled. ReadBytes then confirms the data
      // holds all 2 × units bytes.
      if (units < 0) throw EReadError(rtl_consts::SInvalidPropertyValue);
      const auto bytes = ReadBytes(units * 2);
      String text(static_cast<size_t>(units), u'\0');
      for (size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char16_t>(LoadLittleEndian(&bytes[2 * i], 2));
      return text;
    }
    default:
      InvalidItem(type);
  }
}
