// Internal to the Windows backends: a kernel handle closed with its owner, on every path.
#pragma once

#include <windows.h>

class TOwnedHandle {
 public:
  TOwnedHandle() = default;
  // Takes handle, which may be INVALID_HANDLE_VALUE or null: both mean none.
  explicit TOwnedHandle(HANDLE handle) : fHandle(handle == INVALID_HANDLE_VALUE ? nullptr : handle) {}
  ~TOwnedHandle() { Reset(); }
  TOwnedHandle(TOwnedHandle&& other) noexcept : fHandle(other.fHandle) { other.fHandle = nullptr; }
  TOwnedHandle& operator=(TOwnedHandle&& other) noexcept {
    if (this != &other) {
      Reset();
      fHandle = other.fHandle;
      other.fHandle = nullptr;
    }
    return *this;
  }
  TOwnedHandle(const TOwnedHandle&) = delete;
  TOwnedHandle& operator=(const TOwnedHandle&) = delete;

  HANDLE Get() const { return fHandle; }
  // Hands the handle over to a new owner.
  HANDLE Release() {
    const HANDLE handle = fHandle;
    fHandle = nullptr;
    return handle;
  }
  explicit operator bool() const { return fHandle != nullptr; }
  // Closes the handle now; false when the system reports a failure.
  bool Close() {
    const bool closed = !fHandle || CloseHandle(fHandle) != 0;
    fHandle = nullptr;
    return closed;
  }

 private:
  void Reset() {
    if (fHandle) CloseHandle(fHandle);
    fHandle = nullptr;
  }
  HANDLE fHandle = nullptr;
};
