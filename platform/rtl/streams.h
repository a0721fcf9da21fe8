// Byte streams with a read/write position: the abstract stream and the growable memory stream.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "platform/os/reserved_memory.h"

enum class TSeekOrigin { soBeginning, soCurrent, soEnd };

class TStream {
 public:
  virtual ~TStream() = default;

  // Read and Write move at most count bytes and return how many moved.
  virtual size_t Read(void* buffer, size_t count) = 0;
  virtual size_t Write(const void* buffer, size_t count) = 0;
  virtual int64_t Seek(int64_t offset, TSeekOrigin origin) = 0;

  virtual int64_t Size();
  int64_t Position() { return Seek(0, TSeekOrigin::soCurrent); }
  void SetPosition(int64_t position) { Seek(position, TSeekOrigin::soBeginning); }

  // Move exactly count bytes, or fail with EReadError / EWriteError.
  void WriteBuffer(const void* buffer, size_t count);

  // Copies from source's position until it ends, in steps of at most blockSize bytes.
  virtual int64_t CopyFrom(TStream& source, size_t blockSize);

  static constexpr size_t kCopyBlockSize = 0x100000;
};

class TMemoryStream : public TStream {
 public:
  size_t Read(void* buffer, size_t count) override;
  size_t Write(const void* buffer, size_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  int64_t Size() override { return static_cast<int64_t>(fSize); }

  // Reads each step straight into the stream's memory.
  int64_t CopyFrom(TStream& source, size_t blockSize) override;
  // The same, stopping once maxCount bytes have been copied.
  int64_t CopyFrom(TStream& source, size_t blockSize, size_t maxCount);

  // Growth by doubling stops at maxCapacity; a write that needs more still gets what it needs.
  void LimitGrowth(size_t maxCapacity) { fGrowthLimit = maxCapacity; }
  // For an empty stream: address space for maxCapacity bytes, reserved at once and committed as
  // the stream fills, so that what it holds never moves; capacity is then what is committed,
  // never more than what was asked for plus one step. Nothing can be written past maxCapacity.
  // False, and the stream grows as before, when the system has no such address space.
  bool ReserveAddressSpace(size_t maxCapacity);
  // Room for capacity bytes at once, so that writing up to that many never moves the buffer.
  void Reserve(size_t capacity);
  size_t Capacity() const { return fCapacity; }

  // Writing in place: room for count bytes at the position, then how many were put there.
  // Saves a copy when a reader can fill the stream's memory directly.
  uint8_t* BeginWriteInPlace(size_t count);
  void EndWriteInPlace(size_t written);
  void Clear();

  uint8_t* Memory() { return Base(); }
  const uint8_t* Memory() const { return Base(); }
  std::vector<uint8_t> Bytes() const { return std::vector<uint8_t>(Base(), Base() + fSize); }

 private:
  // Grows the buffer by doubling, without clearing bytes that will be written anyway.
  void Grow(size_t needed);

  struct TFree {
    void operator()(uint8_t* p) const { std::free(p); }
  };
  uint8_t* Base() const { return fReserved ? fReserved->Data() : fData.get(); }

  // realloc can move a large buffer's pages instead of copying them.
  std::unique_ptr<uint8_t, TFree> fData;
  std::unique_ptr<TReservedMemory> fReserved;  // the stream's memory, when address space was reserved
  size_t fSize = 0;
  size_t fCapacity = 0;
  size_t fPosition = 0;
  size_t fGrowthLimit = SIZE_MAX;
};
