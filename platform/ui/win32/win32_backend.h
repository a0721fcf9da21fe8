// Internal to the Windows UI backend: the one backend object, which the message loop, the
// window classes, the control peers and the painting share. Each of those has a file of its own.
#pragma once

#include <windows.h>

#include <functional>
#include <map>
#include <memory>
#include <utility>

#include "platform/ui/forms.h"
#include "platform/ui/ui_backend.h"
#include "platform/ui/win32/gdi_objects.h"

class TWin32Peer;

class TWin32Backend : public TUiBackend {
 public:
  TWin32Backend();

  // The message loop and the timers (message_loop.cpp).
  std::unique_ptr<TControlPeer> CreatePeer(TControl& control) override;
  bool HandleMessage(bool& quit) override;
  bool ProcessMessage(bool& quit) override;
  void GateEmptyPasses(bool gated) override { fGated = gated; }
  void PostQuit() override;
  uintptr_t StartTimer(uint32_t interval, std::function<void()> tick) override;
  void StopTimer(uintptr_t id) override;
  void ShowMessageBox(const String& caption, const String& text, TMessageBoxKind kind) override;
  void SetCursor(int cursor) override;
  HCURSOR Cursor() const { return fCursor; }

  // The peers behind the windows, for the window procedure.
  void Register(HWND hwnd, TWin32Peer* peer) { fPeers[hwnd] = peer; }
  void Unregister(HWND hwnd);
  TWin32Peer* PeerOf(HWND hwnd) const;
  void SetMainWindow(HWND hwnd) {
    if (!fMainWindow) fMainWindow = hwnd;
  }

  // The look: the style's colours, the brush of the window colour and the form's fonts
  // (painting.cpp).
  void ApplyStyle(const TStyleColors& colors) override;
  COLORREF WindowColor(TColor designColor) const;
  COLORREF TextColor() const;
  COLORREF BorderColor() const;
  HBRUSH WindowBrush(TColor designColor);
  // The form's font at a DPI, kept for the life of the program.
  HFONT FormFont(const TForm& form, UINT dpi);

 private:
  static LRESULT CALLBACK TimerWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  bool NothingQueued(ULONGLONG now) const;

  HWND fTimerWindow = nullptr;
  HWND fMainWindow = nullptr;
  std::map<uintptr_t, std::function<void()>> fTimers;
  uintptr_t fNextTimer = 1;
  std::map<HWND, TWin32Peer*> fPeers;
  std::map<std::pair<String, int>, TGdiObject<HFONT>> fFonts;
  HCURSOR fCursor = nullptr;
  TStyleColors fStyle;
  bool fStyled = false;
  TGdiObject<HBRUSH> fBrush;
  COLORREF fBrushColor = 0;
  bool fGated = true;
  UINT fQueueMask = 0;            // what the queue is asked for: every kind of input it can hold
  ULONGLONG fLastFullLook = 0;   // when PeekMessage last looked, in GetTickCount64's milliseconds
};

TWin32Backend& Backend();

// A design colour as the system draws it.
inline COLORREF ColorOf(TColor color) {
  return color == clBtnFace ? GetSysColor(COLOR_BTNFACE) : static_cast<COLORREF>(color & 0xFFFFFF);
}
