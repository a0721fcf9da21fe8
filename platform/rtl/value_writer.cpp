/*
 * Encodes values in the tagged format into a stream through a fixed buffer, which is flushed to
 * the stream whenever it fills. Each value goes out through WriteTagged as one tag byte plus its
 * payload. Integers use their narrowest width, and strings use whichever of four string tags fits
 * the text best. Whatever is still buffered goes out on FlushBuffer or, when no exception is
 * unwinding, in the destructor.
 */
#include "platform/rtl/value_writer.h"

#include <algorithm>
#include <cstring>
#include <exception>

#include "platform/rtl/little_endian.h"

TValueWriter::TValueWriter(TStream& stream, size_t bufferSize) : fStream(stream), fBuffer(bufferSize) {}

TValueWriter::~TValueWriter() {
  if (std::uncaught_exceptions() == 0 && fBufPos > 0) {
    try {
      FlushBuffer();
    } catch (...) {
      // A destructor must not throw; callers that care flush explicitly.
    }
  }
}

// The position is cleared before writing, so a write that throws leaves nothing pending for the
// destructor to send again.
void TValueWriter::FlushBuffer() {
  const size_t n = fBufPos;
  fBufPos = 0;
  if (n > 0) fStream.WriteBuffer(fBuffer.data(), n);
}

void TValueWriter::WriteRaw(const void* buffer, size_t count) {
  auto* in = static_cast<const uint8_t*>(buffer);
  while (count > 0) {
    if (fBufPos == fBuffer.size()) FlushBuffer();
    const size_t n = std::min(count, fBuffer.size() - fBufPos);
    std::memcpy(fBuffer.data() + fBufPos, in, n);
    fBufPos += n;
    in += n;
    count -= n;
  }
}

namespace {

void WriteTagged(TValueWriter& writer, TValueType tag, uint64_t bits, size_t width) {
  uint8_t bytes[9];
  bytes[0] = tag;
  StoreLittleEndian(bytes + 1, bits, width);
  writer.WriteRaw(bytes, width + 1);
}

}  // namespace

void TValueWriter::WriteInteger(int64_t value) {
  const auto bits = static_cast<uint64_t>(value);
  // 200 does not fit int8, so it goes out as vaInt16 with bytes C8 00; -128 still takes one byte.
  if (value >= INT8_MIN && value <= INT8_MAX) {
    WriteTagged(*this, vaInt8, bits, 1);
  } else if (value >= INT16_MIN && value <= INT16_MAX) {
    WriteTagged(*this, vaInt16, bits, 2);
  } else if (value >= INT32_MIN && value <= INT32_MAX) {
    WriteTagged(*this, vaInt32, bits, 4);
  } else {
    WriteTagged(*this, vaInt64, bits, 8);
  }
}

void TValueWriter::WriteSingle(float value) { WriteTagged(*this, vaSingle, FloatToBits<uint32_t>(value), 4); }

void TValueWriter::WriteDouble(double value) { WriteTagged(*this, vaDouble, FloatToBits<uint64_t>(value), 8); }

void TValueWriter::WriteDate(double value) { WriteTagged(*this, vaDate, FloatToBits<uint64_t>(value), 8); }

void TValueWriter::WriteString(const String& text) {
  const std::string utf8 = StringToUtf8(text);
  // UTF-16 is chosen when UTF-8 is at least twice as long. A lone "é" is one unit but two bytes,
  // so it goes as vaWString; "héllo" is six bytes for five units, so it goes as vaUTF8String.
  // Empty text also lands here, as vaWString with a count of 0.
  if (utf8.size() >= 2 * text.size()) {
    WriteTagged(*this, vaWString, static_cast<uint32_t>(text.size()), 4);
    for (char16_t unit : text) {
      uint8_t bytes[2];
      StoreLittleEndian(bytes, unit, 2);
      WriteRaw(bytes, 2);
    }
    return;
  }
  const bool ascii = std::none_of(utf8.begin(), utf8.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
  if (!ascii) {
    WriteTagged(*this, vaUTF8String, static_cast<uint32_t>(utf8.size()), 4);
  } else if (utf8.size() <= 255) {
    WriteTagged(*this, vaString, utf8.size(), 1);
  } else {
    WriteTagged(*this, vaLString, static_cast<uint32_t>(utf8.size()), 4);
  }
  WriteRaw(utf8.data(), utf8.size());
}
