// The tagged value encoding of the platform's filer: a one-byte tag, then its payload,
// multi-byte numbers little-endian. The reader takes items; the writer always picks the
// shortest form.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/rtl/streams.h"
#include "platform/rtl/system.h"

enum TValueType : uint8_t {
  vaNull = 0x00,
  vaList = 0x01,
  vaInt8 = 0x02,
  vaInt16 = 0x03,
  vaInt32 = 0x04,
  vaExtended = 0x05,
  vaString = 0x06,
  vaIdent = 0x07,
  vaFalse = 0x08,
  vaTrue = 0x09,
  vaBinary = 0x0A,
  vaSet = 0x0B,
  vaLString = 0x0C,
  vaNil = 0x0D,
  vaCollection = 0x0E,
  vaSingle = 0x0F,
  vaCurrency = 0x10,
  vaDate = 0x11,
  vaWString = 0x12,
  vaInt64 = 0x13,
  vaUTF8String = 0x14,
  vaDouble = 0x15,
};

// Reads items from a stream through a buffer. Every failure is EReadError: "Stream read error"
// when the data ends too early, "Invalid property value" for an item its place does not accept.
class TValueReader {
 public:
  TValueReader(TStream& stream, size_t bufferSize);

  uint8_t ReadRawByte();
  void ReadRaw(void* buffer, size_t count);
  TValueType ReadValue();

  int32_t ReadInteger();  // vaInt8, vaInt16, vaInt32
  int64_t ReadInt64();    // any integer item
  float ReadSingle();     // vaSingle or an integer item
  double ReadDouble();    // vaDouble or an integer item
  double ReadDate();      // vaDate or an integer item
  String ReadString();    // vaString, vaLString, vaWString, vaUTF8String

  // Fails for an item that is out of place: "Stream read error" when the item itself runs
  // past the end of the data, else "Invalid property value".
  [[noreturn]] void InvalidItem(TValueType misplaced);

  // Reserves count bytes only when the data still holds them.
  std::vector<uint8_t> ReadBytes(int64_t count);

 private:
  int64_t Remaining();
  int64_t ReadLength(size_t width);
  int64_t IntegerPayload(TValueType type);

  TStream& fStream;
  std::vector<uint8_t> fBuffer;
  size_t fBufPos = 0;
  size_t fBufEnd = 0;
};
