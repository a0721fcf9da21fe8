// Writing side of the tagged value encoding (see value_reader.h).
#pragma once

#include <cstdint>
#include <vector>

#include "platform/rtl/streams.h"
#include "platform/rtl/system.h"
#include "platform/rtl/value_reader.h"

class TValueWriter {
 public:
  TValueWriter(TStream& stream, size_t bufferSize);
  ~TValueWriter();  // flushes what is left, when no error is in flight

  void WriteRaw(const void* buffer, size_t count);
  void WriteRawByte(uint8_t value) { WriteRaw(&value, 1); }
  void WriteValue(TValueType value) { WriteRawByte(value); }

  void WriteInteger(int64_t value);  // shortest of vaInt8, vaInt16, vaInt32, vaInt64
  void WriteSingle(float value);
  void WriteDouble(double value);
  void WriteDate(double value);
  void WriteString(const String& text);

  void FlushBuffer();

 private:
  TStream& fStream;
  std::vector<uint8_t> fBuffer;
  size_t fBufPos = 0;
};
