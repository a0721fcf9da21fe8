#include "platform/rtl/streams.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "platform/rtl/exceptions.h"

int64_t TStream::Size() {
  const int64_t position = Seek(0, TSeekOrigin::soCurrent);
  const int64_t size = Seek(0, TSeekOrigin::soEnd);
  Seek(position, TSeekOrigin::soBeginning);
  return size;
}

void TStream::ReadBuffer(void* buffer, size_t count) {
  if (Read(buffer, count) != count) throw EReadError(rtl_consts::SReadError);
}

void TStream::WriteBuffer(const void* buffer, size_t count) {
  if (Write(buffer, count) != count) throw EWriteError(rtl_consts::SWriteError);
}

int64_t TStream::CopyFrom(TStream& source, size_t blockSize) {
  std::vector<uint8_t> block(blockSize);
  int64_t total = 0;
  for (;;) {
    const size_t got = source.Read(block.data(), block.size());
    if (got == 0) break;
    WriteBuffer(block.data(), got);
    total += static_cast<int64_t>(got);
  }
  return total;
}

size_t TMemoryStream::Read(void* buffer, size_t count) {
  if (fPosition >= fData.size()) return 0;
  const size_t n = std::min(count, fData.size() - fPosition);
  std::memcpy(buffer, fData.data() + fPosition, n);
  fPosition += n;
  return n;
}

size_t TMemoryStream::Write(const void* buffer, size_t count) {
  if (count == 0) return 0;
  const size_t end = fPosition + count;
  if (end > fData.size()) {
    try {
      if (end > fData.capacity()) fData.reserve(std::max(end, fData.capacity() + fData.capacity() / 2));
      fData.resize(end);
    } catch (const std::bad_alloc&) {
      throw EOutOfMemory(rtl_consts::SOutOfMemory);
    }
  }
  std::memcpy(fData.data() + fPosition, buffer, count);
  fPosition = end;
  return count;
}

int64_t TMemoryStream::Seek(int64_t offset, TSeekOrigin origin) {
  int64_t base = 0;
  if (origin == TSeekOrigin::soCurrent) base = static_cast<int64_t>(fPosition);
  if (origin == TSeekOrigin::soEnd) base = static_cast<int64_t>(fData.size());
  const int64_t target = base + offset;
  fPosition = target < 0 ? 0 : static_cast<size_t>(target);
  return static_cast<int64_t>(fPosition);
}

void TMemoryStream::SetSize(size_t size) {
  try {
    fData.resize(size);
  } catch (const std::bad_alloc&) {
    throw EOutOfMemory(rtl_consts::SOutOfMemory);
  }
  fPosition = std::min(fPosition, size);
}

void TMemoryStream::Clear() {
  fData.clear();
  fData.shrink_to_fit();
  fPosition = 0;
}
