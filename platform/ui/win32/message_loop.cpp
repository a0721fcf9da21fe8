// The Windows UI backend's message loop: the system's loop with nested pumping, window timers
// on a message-only window, the system's message box, and the cursor.
#include <windows.h>
#include <commctrl.h>

#include "platform/os/win32/wide.h"
#include "platform/ui/win32/control_peer.h"
#include "platform/ui/win32/win32_backend.h"
#include "platform/ui/win32/window_classes.h"

namespace {

void Dispatch(const MSG& msg) {
  TranslateMessage(&msg);
  DispatchMessageW(&msg);
}

// What a pass asks the queue for. QS_ALLINPUT holds the touch and pointer bits from Windows 8
// on; an older system refuses a mask with them, and the gate would then never open.
UINT QueueMask() {
  SetLastError(ERROR_SUCCESS);
  GetQueueStatus(QS_ALLINPUT);
  return GetLastError() == ERROR_INVALID_FLAGS ? QS_ALLINPUT & ~UINT{QS_TOUCH | QS_POINTER} : QS_ALLINPUT;
}

// However the queue answers, a full look at least this often: whatever the status missed.
constexpr ULONGLONG kFullLookMs = 1000;

}  // namespace

TWin32Backend::TWin32Backend() {
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_PROGRESS_CLASS | ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&controls);
  RegisterWindowClass(kTimerWindowClass, TimerWindowProc, 0);
  fTimerWindow = CreateWindowExW(0, kTimerWindowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                 GetModuleHandleW(nullptr), nullptr);
  RegisterWindowClass(kPanelClass, ControlWindowProc, CS_HREDRAW | CS_VREDRAW);
  RegisterWindowClass(kIndicatorClass, ControlWindowProc, CS_HREDRAW | CS_VREDRAW);
  fCursor = LoadCursorW(nullptr, IDC_ARROW);
  fQueueMask = QueueMask();
}

std::unique_ptr<TControlPeer> TWin32Backend::CreatePeer(TControl& control) {
  return std::make_unique<TWin32Peer>(control);
}

bool TWin32Backend::HandleMessage(bool& quit) {
  MSG msg;
  const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
  quit = got == 0;
  if (got > 0) Dispatch(msg);
  return got >= 0;
}

// A pass over an empty queue costs little once the queue's status says it is empty: under Wine,
// PeekMessage on an empty queue is a round trip to its server. The status's high word is what the
// queue holds now (the low word, what came since the last call, is cleared by each call), and a
// posted quit shows in it as QS_POSTMESSAGE.
bool TWin32Backend::NothingQueued(ULONGLONG now) const {
  if (!fGated || now - fLastFullLook >= kFullLookMs) return false;
  return HIWORD(GetQueueStatus(fQueueMask)) == 0;
}

bool TWin32Backend::ProcessMessage(bool& quit) {
  MSG msg;
  quit = false;
  const ULONGLONG now = GetTickCount64();
  if (NothingQueued(now)) return false;
  fLastFullLook = now;
  if (!PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) return false;
  if (msg.message == WM_QUIT) quit = true;
  else Dispatch(msg);
  return true;
}

void TWin32Backend::PostQuit() { PostQuitMessage(0); }

uintptr_t TWin32Backend::StartTimer(uint32_t interval, std::function<void()> tick) {
  const uintptr_t id = fNextTimer++;
  fTimers[id] = std::move(tick);
  SetTimer(fTimerWindow, id, interval, nullptr);
  return id;
}

void TWin32Backend::StopTimer(uintptr_t id) {
  KillTimer(fTimerWindow, id);
  fTimers.erase(id);
}

void TWin32Backend::ShowMessageBox(const String& caption, const String& text, TMessageBoxKind kind) {
  const HWND owner = fMainWindow && IsWindowVisible(fMainWindow) ? fMainWindow : nullptr;
  ::MessageBoxW(owner, Wide(text), Wide(caption), MB_OK | (kind == TMessageBoxKind::mbError ? MB_ICONERROR : 0));
}

void TWin32Backend::SetCursor(int cursor) {
  fCursor = LoadCursorW(nullptr, cursor == crHourGlass ? IDC_WAIT : IDC_ARROW);
  ::SetCursor(fCursor);
}

void TWin32Backend::Unregister(HWND hwnd) {
  fPeers.erase(hwnd);
  if (hwnd == fMainWindow) fMainWindow = nullptr;
}

TWin32Peer* TWin32Backend::PeerOf(HWND hwnd) const {
  const auto it = fPeers.find(hwnd);
  return it == fPeers.end() ? nullptr : it->second;
}

LRESULT CALLBACK TWin32Backend::TimerWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_TIMER) {
    auto& timers = Backend().fTimers;
    const auto it = timers.find(static_cast<uintptr_t>(wParam));
    if (it != timers.end()) {
      auto tick = it->second;  // the tick may stop its own timer
      tick();
    }
    return 0;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

TWin32Backend& Backend() {
  static TWin32Backend backend;
  return backend;
}

TUiBackend& UiBackend() { return Backend(); }
