// Internal to the Windows backends: owners for COM's interface pointers, strings, variants and
// the thread's apartment, each released on every path.
#pragma once

#include <objbase.h>
#include <oleauto.h>

#include <string>

// An interface pointer, released with its owner.
template <typename Interface>
class TComPtr {
 public:
  TComPtr() = default;
  ~TComPtr() {
    if (fPointer) fPointer->Release();
  }
  TComPtr(const TComPtr&) = delete;
  TComPtr& operator=(const TComPtr&) = delete;
  TComPtr(TComPtr&& other) noexcept : fPointer(other.fPointer) { other.fPointer = nullptr; }
  TComPtr& operator=(TComPtr&& other) noexcept {
    if (this != &other) {
      if (fPointer) fPointer->Release();
      fPointer = other.fPointer;
      other.fPointer = nullptr;
    }
    return *this;
  }

  Interface* operator->() const { return fPointer; }
  Interface* Get() const { return fPointer; }
  explicit operator bool() const { return fPointer != nullptr; }
  // For a call that hands out a new pointer; the owner must be empty.
  Interface** Out() { return &fPointer; }
  void** OutVoid() { return reinterpret_cast<void**>(&fPointer); }

 private:
  Interface* fPointer = nullptr;
};

// COM on this thread for the life of the object. A thread already in another apartment keeps it.
class TComApartment {
 public:
  TComApartment() : fResult(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE)) {}
  ~TComApartment() {
    if (SUCCEEDED(fResult)) CoUninitialize();
  }
  TComApartment(const TComApartment&) = delete;
  TComApartment& operator=(const TComApartment&) = delete;
  bool Usable() const { return SUCCEEDED(fResult) || fResult == RPC_E_CHANGED_MODE; }
  HRESULT Result() const { return fResult; }

 private:
  HRESULT fResult;
};

// A VARIANT cleared with its owner.
class TVariant {
 public:
  TVariant() { VariantInit(&fValue); }
  ~TVariant() { VariantClear(&fValue); }
  TVariant(const TVariant&) = delete;
  TVariant& operator=(const TVariant&) = delete;
  // False when the system has no memory for the string.
  bool SetString(const wchar_t* text) {
    VariantClear(&fValue);
    fValue.vt = VT_BSTR;
    fValue.bstrVal = SysAllocString(text);
    if (!fValue.bstrVal) fValue.vt = VT_EMPTY;
    return fValue.vt == VT_BSTR;
  }
  void SetInt(int number) {
    VariantClear(&fValue);
    fValue.vt = VT_I4;
    fValue.lVal = number;
  }
  VARIANT& Get() { return fValue; }

 private:
  VARIANT fValue;
};

// "0x80004005": an HRESULT as the documentation lists it.
inline std::string HResultText(HRESULT result) {
  static const char digits[] = "0123456789ABCDEF";
  std::string text = "0x";
  for (int shift = 28; shift >= 0; shift -= 4) text += digits[(static_cast<unsigned long>(result) >> shift) & 0xF];
  return text;
}
