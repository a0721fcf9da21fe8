// Internal to the Windows backend: owners for GDI objects, device contexts and the objects
// selected into them, each given back on every path.
#pragma once

#include <windows.h>

#include <memory>
#include <type_traits>

// A pen, brush, font or bitmap, deleted with its owner.
struct TGdiObjectDeleter {
  void operator()(HGDIOBJ object) const { DeleteObject(object); }
};
template <typename Handle>
using TGdiObject = std::unique_ptr<std::remove_pointer_t<Handle>, TGdiObjectDeleter>;

// An object selected into a device context until the owner goes, when the previous one returns.
class TSelection {
 public:
  TSelection(HDC dc, HGDIOBJ object) : fDc(dc), fPrevious(SelectObject(dc, object)) {}
  ~TSelection() {
    if (fPrevious && fPrevious != HGDI_ERROR) SelectObject(fDc, fPrevious);
  }
  TSelection(const TSelection&) = delete;
  TSelection& operator=(const TSelection&) = delete;

 private:
  HDC fDc;
  HGDIOBJ fPrevious;
};

// A window's device context from GetDC, released with its owner.
class TWindowDC {
 public:
  explicit TWindowDC(HWND window) : fWindow(window), fDc(GetDC(window)) {}
  ~TWindowDC() {
    if (fDc) ReleaseDC(fWindow, fDc);
  }
  TWindowDC(const TWindowDC&) = delete;
  TWindowDC& operator=(const TWindowDC&) = delete;
  HDC Get() const { return fDc; }
  explicit operator bool() const { return fDc != nullptr; }

 private:
  HWND fWindow;
  HDC fDc;
};

// A memory device context compatible with another, deleted with its owner.
class TMemoryDC {
 public:
  explicit TMemoryDC(HDC like) : fDc(CreateCompatibleDC(like)) {}
  ~TMemoryDC() {
    if (fDc) DeleteDC(fDc);
  }
  TMemoryDC(const TMemoryDC&) = delete;
  TMemoryDC& operator=(const TMemoryDC&) = delete;
  HDC Get() const { return fDc; }
  explicit operator bool() const { return fDc != nullptr; }

 private:
  HDC fDc;
};
