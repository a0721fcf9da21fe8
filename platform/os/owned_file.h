// A file, folder or lock of the system, owned: a descriptor elsewhere, a HANDLE on Windows. It is
// closed with its owner on every path, and one value means none on both systems.
#pragma once

#include <cstdint>

class TOwnedFile {
 public:
  static constexpr intptr_t kNone = -1;  // also INVALID_HANDLE_VALUE

  TOwnedFile() = default;
  // Takes native; kNone, and on Windows a null handle, are none.
  explicit TOwnedFile(intptr_t native);
  ~TOwnedFile() { Close(); }
  TOwnedFile(TOwnedFile&& other) noexcept : fNative(other.Release()) {}
  TOwnedFile& operator=(TOwnedFile&& other) noexcept {
    if (this != &other) {
      Close();
      fNative = other.Release();
    }
    return *this;
  }
  TOwnedFile(const TOwnedFile&) = delete;
  TOwnedFile& operator=(const TOwnedFile&) = delete;

  intptr_t Get() const { return fNative; }
  explicit operator bool() const { return fNative != kNone; }
  // Hands the file over to a new owner.
  intptr_t Release() {
    const intptr_t native = fNative;
    fNative = kNone;
    return native;
  }
  // Closes the file now: 0, or the system's error code when it reports a failure (which may
  // mean that what was written is not all kept).
  int Close();

 private:
  intptr_t fNative = kNone;
};
