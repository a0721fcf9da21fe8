#include "platform/ui/win32/progress_bar.h"

#include <commctrl.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>

#include "platform/ui/win32/gdi_objects.h"

namespace {

struct TBarState {
  WNDPROC SystemProc = nullptr;
  int Position = 0;
  int Drawn = 0;             // the fill width the window shows
  ULONGLONG LastDraw = 0;    // when a change was last drawn
  bool DrawPending = false;  // the frame timer draws what changed since
};

// Changes are drawn at most once a frame: a fast transfer moves the bar by a pixel far more
// often than a screen shows one. The position itself is always exact.
constexpr UINT_PTR kFrameTimer = 0x5142;
constexpr UINT kFrameMs = 16;

// Each bar's state, from its subclassing until WM_NCDESTROY; the UI thread alone uses it.
std::map<HWND, std::unique_ptr<TBarState>>& States() {
  static std::map<HWND, std::unique_ptr<TBarState>> states;
  return states;
}

TBarState* StateOf(HWND bar) {
  const auto found = States().find(bar);
  return found == States().end() ? nullptr : found->second.get();
}

PBRANGE RangeOf(HWND bar) {
  PBRANGE range{0, 0};
  SendMessageW(bar, PBM_GETRANGE, FALSE, reinterpret_cast<LPARAM>(&range));
  return range;
}


// With the DC's own brush: no brush to make, and no font to realise as a text call would.
void FillSpan(HDC dc, const RECT& client, int from, int to, COLORREF color) {
  if (from >= to) return;
  const RECT span{client.left + from, client.top, client.left + to, client.bottom};
  const auto brush = static_cast<HBRUSH>(GetStockObject(DC_BRUSH));
  const COLORREF old = SetDCBrushColor(dc, color);
  FillRect(dc, &span, brush);
  SetDCBrushColor(dc, old);
}

COLORREF BarColor(HWND bar) {
  const auto color = static_cast<COLORREF>(SendMessageW(bar, PBM_GETBARCOLOR, 0, 0));
  return color == CLR_DEFAULT ? GetSysColor(COLOR_HIGHLIGHT) : color;
}

COLORREF BackgroundColor(HWND bar) {
  const auto color = static_cast<COLORREF>(SendMessageW(bar, PBM_GETBKCOLOR, 0, 0));
  return color == CLR_DEFAULT ? GetSysColor(COLOR_3DFACE) : color;
}

// Draws the columns between the old and the new fill width, in the bar's colour when it grew and
// the background's when it shrank; whole draws the whole bar at the new width.
void DrawSpan(HWND bar, HDC dc, int oldFilled, int newFilled, bool whole) {
  RECT client{};
  if (!GetClientRect(bar, &client)) return;
  const int width = client.right - client.left;
  if (whole) {
    FillSpan(dc, client, 0, newFilled, BarColor(bar));
    FillSpan(dc, client, newFilled, width, BackgroundColor(bar));
  } else if (newFilled > oldFilled) {
    FillSpan(dc, client, oldFilled, newFilled, BarColor(bar));
  } else {
    FillSpan(dc, client, newFilled, oldFilled, BackgroundColor(bar));
  }
}

int FilledWidth(HWND bar, const TBarState& state) {
  RECT client{};
  if (!GetClientRect(bar, &client)) return state.Drawn;
  const PBRANGE range = RangeOf(bar);
  return ProgressFilledWidth(state.Position, range.iLow, range.iHigh, client.right - client.left);
}

// Draws the change since the last draw straight to the window. A hidden bar draws nothing; it
// paints whole when shown.
void DrawChange(HWND bar, TBarState& state) {
  const int filled = FilledWidth(bar, state);
  if (filled == state.Drawn || !IsWindowVisible(bar)) return;
  if (const TWindowDC dc(bar); dc) {
    DrawSpan(bar, dc.Get(), state.Drawn, filled, false);
    state.Drawn = filled;
    state.LastDraw = GetTickCount64();
  }
}

int SetPosition(HWND bar, TBarState& state, int position) {
  const PBRANGE range = RangeOf(bar);
  const int previous = state.Position;
  state.Position = std::clamp(position, range.iLow, std::max(range.iLow, range.iHigh));
  if (state.Position == previous || state.DrawPending) return previous;
  if (GetTickCount64() - state.LastDraw < kFrameMs && SetTimer(bar, kFrameTimer, kFrameMs, nullptr))
    state.DrawPending = true;
  else
    DrawChange(bar, state);
  return previous;
}

// Paints the whole bar; returns the fill width painted.
int Paint(HWND bar, const TBarState& state, HDC dc) {
  const int filled = FilledWidth(bar, state);
  DrawSpan(bar, dc, 0, filled, true);
  return filled;
}

LRESULT CALLBACK BarProc(HWND bar, UINT message, WPARAM wParam, LPARAM lParam) {
  TBarState* state = StateOf(bar);
  if (!state) return DefWindowProcW(bar, message, wParam, lParam);  // the state goes only with the window
  const WNDPROC system = state->SystemProc;
  switch (message) {
    case PBM_SETPOS: return SetPosition(bar, *state, static_cast<int>(wParam));
    case PBM_DELTAPOS: return SetPosition(bar, *state, state->Position + static_cast<int>(wParam));
    case PBM_GETPOS: return state->Position;
    case PBM_SETRANGE:
    case PBM_SETRANGE32: {
      // The system repaints the control for a new range; the position is kept within it.
      const LRESULT result = CallWindowProcW(system, bar, message, wParam, lParam);
      const PBRANGE range = RangeOf(bar);
      state->Position = std::clamp(state->Position, range.iLow, std::max(range.iLow, range.iHigh));
      InvalidateRect(bar, nullptr, FALSE);
      return result;
    }
    case WM_ERASEBKGND: return 1;  // the paint covers the whole client area
    case WM_PAINT: {
      PAINTSTRUCT paint;
      if (const HDC dc = BeginPaint(bar, &paint)) {
        state->Drawn = Paint(bar, *state, dc);
        EndPaint(bar, &paint);
      }
      return 0;
    }
    case WM_PRINTCLIENT:
      Paint(bar, *state, reinterpret_cast<HDC>(wParam));
      return 0;
    case WM_TIMER:
      if (wParam != kFrameTimer) break;
      KillTimer(bar, kFrameTimer);
      state->DrawPending = false;
      DrawChange(bar, *state);
      return 0;
    case WM_NCDESTROY: {
      if (state->DrawPending) KillTimer(bar, kFrameTimer);
      SetWindowLongPtrW(bar, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(system));
      States().erase(bar);
      return CallWindowProcW(system, bar, message, wParam, lParam);
    }
    default: break;
  }
  return CallWindowProcW(system, bar, message, wParam, lParam);
}

}  // namespace

int ProgressFilledWidth(int position, int low, int high, int width) {
  if (high <= low) return 0;
  const int64_t done = std::clamp(position, low, high) - static_cast<int64_t>(low);
  return static_cast<int>(done * width / (static_cast<int64_t>(high) - low));
}

bool DrawProgressBarCheaply(HWND bar) {
  const auto system = reinterpret_cast<WNDPROC>(GetWindowLongPtrW(bar, GWLP_WNDPROC));
  if (!system || StateOf(bar)) return false;
  States()[bar] = std::make_unique<TBarState>(TBarState{system, static_cast<int>(SendMessageW(bar, PBM_GETPOS, 0, 0))});
  if (!SetWindowLongPtrW(bar, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(BarProc))) {
    States().erase(bar);
    return false;
  }
  return true;
}
