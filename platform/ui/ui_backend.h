// What the components and the application object need of a backend: peers that show
// controls, a message loop that nests, timers, the message box, the cursor and the style.
// One backend is linked into each program: win32 (real windows) or headless (tests).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "platform/ui/controls.h"

enum class TMessageBoxKind { mbPlain, mbError };

// Colours of a visual style, 0x00BBGGRR.
struct TStyleColors {
  TColor Window = 0;
  TColor Text = 0;
  TColor Border = 0;
};

class TUiBackend {
 public:
  virtual ~TUiBackend() = default;

  virtual std::unique_ptr<TControlPeer> CreatePeer(TControl& control) = 0;

  // Waits for one message and handles it; quit is set when it was the quit request.
  // Returns false when no message can ever come (only a headless loop can tell).
  virtual bool HandleMessage(bool& quit) = 0;
  // Handles one message that is already waiting; false when none is.
  virtual bool ProcessMessage(bool& quit) = 0;
  // Whether ProcessMessage may answer "none" from a cheap look at the queue, where the system's
  // full look costs more (on by default; off only to measure what it saves).
  virtual void GateEmptyPasses(bool gated) { (void)gated; }
  virtual void PostQuit() = 0;

  virtual uintptr_t StartTimer(uint32_t interval, std::function<void()> tick) = 0;
  virtual void StopTimer(uintptr_t id) = 0;

  // Modal: returns when the user has dismissed it. Messages go on being handled meanwhile.
  virtual void ShowMessageBox(const String& caption, const String& text, TMessageBoxKind kind) = 0;
  virtual void SetCursor(int cursor) = 0;
  virtual void ApplyStyle(const TStyleColors& colors) = 0;
};

TUiBackend& UiBackend();
