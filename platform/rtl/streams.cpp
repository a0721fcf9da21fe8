/*
 * Implements byte streams over a read/write position. TStream gives Size, WriteBuffer and CopyFrom
 * on top of a subclass's Read, Write and Seek. TMemoryStream keeps its bytes either in a realloc'd
 * heap block or in reserved address space committed as it fills; all writes go through
 * BeginWriteInPlace and EndWriteInPlace, which grow the memory and then move the position and
 * size.
 */
#include "platform/rtl/streams.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "platform/rtl/exceptions.h"

// Seeks to the end to learn the size, then restores the position the caller had.
int64_t TStream::Size() {
  const int64_t position = Seek(0, TSeekOrigin::soCurrent);
  const int64_t size = Seek(0, TSeekOrigin::soEnd);
  Seek(position, TSeekOrigin::soBeginning);
  return size;
}

void TStream::WriteBuffer(const void* buffer, size_t count) {
  if (Write(buffer, count) != count) throw EWriteError(rtl_consts::SWriteError);
}

// A short write throws through WriteBuffer; a read of 0 bytes ends the copy.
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
  // A position past the end, left by Seek, reads nothing.
  if (fPosition >= fSize) return 0;
  const size_t n = std::min(count, fSize - fPosition);
  std::memcpy(buffer, Base() + fPosition, n);
  fPosition += n;
  return n;
}

void TMemoryStream::Grow(size_t needed) {
  if (needed <= fCapacity) return;
  // Reserved memory commits just what is needed, since its address never changes.
  if (fReserved) return Reserve(needed);  // step by step, never moved
  // Capacity 0 grows to 4096, 5000 to 10000; the doubling is capped by fGrowthLimit, but needed
  // always wins.
  const size_t doubled = fCapacity < 4096 ? size_t{4096} : fCapacity * 2;
  Reserve(std::max(needed, std::min(doubled, fGrowthLimit)));
}

bool TMemoryStream::ReserveAddressSpace(size_t maxCapacity) {
  // Only for a stream that has never held memory.
  if (fCapacity > 0 || fReserved) return false;
  auto reserved = std::make_unique<TReservedMemory>();
  if (!reserved->Reserve(maxCapacity)) return false;
  fReserved = std::move(reserved);
  return true;
}

void TMemoryStream::Reserve(size_t capacity) {
  if (capacity <= fCapacity) return;
  if (fReserved) {
    if (!fReserved->Commit(capacity)) throw EOutOfMemory(rtl_consts::SOutOfMemory);
    fCapacity = fReserved->Committed();
    return;
  }
  void* grown = std::realloc(fData.get(), capacity);
  if (!grown) throw EOutOfMemory(rtl_consts::SOutOfMemory);
  // realloc has already taken over or freed the old block, so ownership is released before the new
  // pointer is taken.
  fData.release();
  fData.reset(static_cast<uint8_t*>(grown));
  fCapacity = capacity;
}

int64_t TMemoryStream::CopyFrom(TStream& source, size_t blockSize) { return CopyFrom(source, blockSize, SIZE_MAX); }

int64_t TMemoryStream::CopyFrom(TStream& source, size_t blockSize, size_t maxCount) {
  size_t total = 0;
  while (total < maxCount) {
    // Each step is kept within maxCount, so the copy never goes past it.
    const size_t step = std::min(blockSize, maxCount - total);
    const size_t got = source.Read(BeginWriteInPlace(step), step);
    // Called even when nothing was read, so the stream's size stays consistent.
    EndWriteInPlace(got);
    if (got == 0) break;
    total += got;
  }
  return static_cast<int64_t>(total);
}

uint8_t* TMemoryStream::BeginWriteInPlace(size_t count) {
  Grow(fPosition + count);
  // After a seek past the end, the gap is zero-filled so no stale bytes become part of the stream.
  if (fPosition > fSize) std::memset(Base() + fSize, 0, fPosition - fSize);
  return Base() + fPosition;
}

void TMemoryStream::EndWriteInPlace(size_t written) {
  fPosition += written;
  fSize = std::max(fSize, fPosition);
}

size_t TMemoryStream::Write(const void* buffer, size_t count) {
  if (count == 0) return 0;
  std::memcpy(BeginWriteInPlace(count), buffer, count);
  EndWriteInPlace(count);
  return count;
}

int64_t TMemoryStream::Seek(int64_t offset, TSeekOrigin origin) {
  int64_t base = 0;
  if (origin == TSeekOrigin::soCurrent) base = static_cast<int64_t>(fPosition);
  if (origin == TSeekOrigin::soEnd) base = static_cast<int64_t>(fSize);
  const int64_t target = base + offset;
  // A negative target clamps to 0; positions past the end are allowed and filled on the next
  // write.
  fPosition = target < 0 ? 0 : static_cast<size_t>(target);
  return static_cast<int64_t>(fPosition);
}

void TMemoryStream::Clear() {
  fData.reset();
  // Both kinds of memory are dropped, so the stream may grow either way afterwards.
  fReserved.reset();
  fSize = fCapacity = fPosition = 0;
}
