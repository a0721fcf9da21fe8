/*
 * Each TWin32Peer keeps one Win32 window in step with its TControl. A form gets a top-level window
 * from its constructor, of a class registered under the form's name. Any other control gets a
 * child window only once its parent's peer has a handle, and rebuilds that window whenever its
 * parent changes; its own children are rebuilt after it. Bounds are scaled for the window's DPI on
 * their way to Windows, and fonts come from the backend per form. A form is centred only on its
 * first show. A progress bar's range and position are mapped to integers and sent only when they
 * change what is drawn.
 */
#include "platform/ui/win32/control_peer.h"

#include <commctrl.h>

#include <algorithm>
#include <type_traits>

#include "platform/os/win32/system_library.h"
#include "platform/os/win32/wide.h"
#include "platform/ui/forms.h"
#include "platform/ui/win32/dpi.h"
#include "platform/ui/win32/progress_bar.h"
#include "platform/ui/win32/win32_backend.h"
#include "platform/ui/win32/window_classes.h"

namespace {

// SetWindowTheme(hwnd, L" ", L" ") from uxtheme.dll, which is not one of the system's known
// DLLs and so is loaded from System32 by name. Without it the control keeps its theme.
void RemoveTheme(HWND hwnd) {
  using SetWindowThemeFn = HRESULT(WINAPI*)(HWND, LPCWSTR, LPCWSTR);
  // Both statics are set up once, on the first call. If the function cannot be found, every
  // control keeps its theme.
  static const TSystemLibrary uxtheme(L"uxtheme.dll");
  static const auto setWindowTheme = uxtheme.Find<std::remove_pointer_t<SetWindowThemeFn>>("SetWindowTheme");
  if (setWindowTheme) setWindowTheme(hwnd, L" ", L" ");
}

}  // namespace

// Climbs to the root of the tree; the result is null when that root is not a form.
TForm* FormOf(const TControl& control) {
  const TControl* c = &control;
  while (c->Parent()) c = c->Parent();
  return c->Kind() == TControlKind::Form ? const_cast<TForm*>(static_cast<const TForm*>(c)) : nullptr;
}

TWin32Peer::TWin32Peer(TControl& control) : fControl(control) {
  // Only forms make their window at construction; other controls wait for ParentChanged.
  if (control.Kind() == TControlKind::Form) CreateHandle();
}

HWND TWin32Peer::ParentHandle() const {
  if (!fControl.Parent()) return nullptr;
  // A parent with no peer or no handle gives nullptr, and CreateHandle then makes no window yet.
  auto* parentPeer = static_cast<TWin32Peer*>(fControl.Parent()->Peer());
  return parentPeer ? parentPeer->Handle() : nullptr;
}

// A form is a top-level window of a class named after it.
void TWin32Peer::CreateFormHandle() {
  const String className = FormClassName(fControl);
  RegisterWindowClass(Wide(className), ControlWindowProc, 0);
  const auto& form = static_cast<TForm&>(fControl);
  const bool dialog = form.BorderStyle == TFormBorderStyle::bsDialog;
  // The dialog border drops the sizing frame and the minimize box.
  const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN | (dialog ? 0 : WS_THICKFRAME | WS_MINIMIZEBOX);
  const DWORD exStyle = (dialog ? WS_EX_DLGMODALFRAME : 0) | WS_EX_APPWINDOW;
  // The 100 by 100 size is replaced at once by PlaceForm, which uses the form's client size.
  fHandle = CreateWindowExW(exStyle, Wide(className), Wide(fControl.Caption()), style, CW_USEDEFAULT, CW_USEDEFAULT, 100,
                            100, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
  Backend().Register(fHandle, this);
  // Every form's handle is passed here, so the most recently made form is the last one passed.
  Backend().SetMainWindow(fHandle);
  // Sized without moving; centring waits for the first show.
  PlaceForm(false);
}

void TWin32Peer::CreateHandle() {
  if (fControl.Kind() == TControlKind::Form) return CreateFormHandle();
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  const HWND parent = ParentHandle();
  // With no parent window there is nothing to attach to; the window is made when the parent's
  // CreateHandle calls ParentChanged on its children.
  if (!parent) return;
  const DWORD visible = fControl.Visible() ? WS_VISIBLE : 0;
  switch (fControl.Kind()) {
    case TControlKind::Panel:
      fHandle = CreateWindowExW(0, kPanelClass, Wide(fControl.Caption()), WS_CHILD | WS_CLIPCHILDREN | visible, 0, 0, 0, 0,
                                parent, nullptr, instance, nullptr);
      break;
    case TControlKind::Button:
      fHandle = CreateWindowExW(0, L"BUTTON", Wide(fControl.Caption()), WS_CHILD | WS_TABSTOP | BS_PUSHBUTTON | visible,
                                0, 0, 0, 0, parent, nullptr, instance, nullptr);
      break;
    case TControlKind::ProgressBar: {
      fHandle = CreateWindowExW(0, PROGRESS_CLASSW, L"", WS_CHILD | WS_BORDER | PBS_SMOOTH | visible, 0, 0, 0, 0, parent, nullptr,
                                instance, nullptr);
      RemoveTheme(fHandle);  // so that the bar and background colours apply
      DrawProgressBarCheaply(fHandle);
      const auto& bar = static_cast<TcxProgressBar&>(fControl);
      SendMessageW(fHandle, PBM_SETBARCOLOR, 0, static_cast<LPARAM>(ColorOf(bar.BarColor)));
      SendMessageW(fHandle, PBM_SETBKCOLOR, 0, static_cast<LPARAM>(ColorOf(bar.BackgroundColor)));
      break;
    }
    case TControlKind::ActivityIndicator:
      fHandle = CreateWindowExW(0, kIndicatorClass, L"", WS_CHILD | visible, 0, 0, 0, 0, parent, nullptr, instance, nullptr);
      break;
    case TControlKind::Form:
      break;
  }
  if (!fHandle) return;
  Backend().Register(fHandle, this);
  ApplyFont();
  BoundsChanged();
  if (fControl.Kind() == TControlKind::ProgressBar) {
    // A high below the low matches no computed range, so the first ApplyProgress always sends the
    // range.
    fRangeHigh = fRangeLow - 1;  // a new control has been given nothing yet
    ApplyProgress(true);
  }
  // Children made before this window existed get theirs now.
  for (TControl* child : fControl.Controls()) static_cast<TWin32Peer*>(child->Peer())->ParentChanged();
}

void TWin32Peer::DestroyHandle() {
  if (!fHandle) return;
  Backend().Unregister(fHandle);
  // The window may already be gone, since Windows destroys child windows along with their parent.
  if (IsWindow(fHandle)) DestroyWindow(fHandle);
  fHandle = nullptr;
}

void TWin32Peer::ParentChanged() {
  // A form's top-level window survives parent changes; a child's parent is fixed at creation, so
  // it is rebuilt.
  if (fControl.Kind() == TControlKind::Form) return;
  DestroyHandle();
  CreateHandle();
}

void TWin32Peer::ApplyFont() {
  const TForm* form = FormOf(fControl);
  if (!fHandle || !form) return;
  SendMessageW(fHandle, WM_SETFONT, reinterpret_cast<WPARAM>(Backend().FormFont(*form, DpiOf(fHandle))), TRUE);
}

void TWin32Peer::PlaceForm(bool center) {
  const UINT dpi = DpiOf(fHandle);
  // The scaled client size is grown by AdjustWindowRectForDpi to the outer size that includes the
  // frame and caption.
  RECT rect{0, 0, Scale(fControl.Width(), dpi), Scale(fControl.Height(), dpi)};
  const DWORD style = static_cast<DWORD>(GetWindowLongPtrW(fHandle, GWL_STYLE));
  const DWORD exStyle = static_cast<DWORD>(GetWindowLongPtrW(fHandle, GWL_EXSTYLE));
  AdjustWindowRectForDpi(rect, style, exStyle, dpi);
  const int width = rect.right - rect.left;
  const int height = rect.bottom - rect.top;
  UINT flags = SWP_NOZORDER | SWP_NOACTIVATE;
  int x = 0, y = 0;
  if (center && static_cast<TForm&>(fControl).Position == TPosition::poScreenCenter) {
    MONITORINFO monitor{sizeof monitor, {}, {}, 0};
    GetMonitorInfoW(MonitorFromWindow(fHandle, MONITOR_DEFAULTTOPRIMARY), &monitor);
    // Centred in the work area. For example, a work area from 0 to 1920 and an outer width of 800
    // give x = 560.
    x = monitor.rcWork.left + (monitor.rcWork.right - monitor.rcWork.left - width) / 2;
    y = monitor.rcWork.top + (monitor.rcWork.bottom - monitor.rcWork.top - height) / 2;
  } else {
    // When not centring, only the size changes and the window stays where it is.
    flags |= SWP_NOMOVE;
  }
  SetWindowPos(fHandle, nullptr, x, y, width, height, flags);
}

void TWin32Peer::BoundsChanged() {
  if (!fHandle) return;
  if (fControl.Kind() == TControlKind::Form) {
    PlaceForm(false);
    return;
  }
  const UINT dpi = DpiOf(fHandle);
  SetWindowPos(fHandle, nullptr, Scale(fControl.Left(), dpi), Scale(fControl.Top(), dpi), Scale(fControl.Width(), dpi),
               Scale(fControl.Height(), dpi), SWP_NOZORDER | SWP_NOACTIVATE);
  if (fControl.Kind() == TControlKind::ProgressBar) {
    RECT client{};
    // The width is kept at 1 or more, even for a window with no client width.
    if (GetClientRect(fHandle, &client)) fBarWidth = std::max<LONG>(1, client.right - client.left);
  }
}

void TWin32Peer::DpiChanged() {
  // A form's own size is not touched here; its font, its painting and its children are updated.
  if (fControl.Kind() != TControlKind::Form) BoundsChanged();
  ApplyFont();
  InvalidateRect(fHandle, nullptr, TRUE);
  for (TControl* child : fControl.Controls()) static_cast<TWin32Peer*>(child->Peer())->DpiChanged();
}

void TWin32Peer::VisibleChanged() {
  if (!fHandle) return;
  // On a form's first show the font is applied, the form is placed, and it is painted at once.
  // Later shows and hides take the plain path below.
  if (fControl.Kind() == TControlKind::Form && fControl.Visible() && !fShownOnce) {
    fShownOnce = true;
    ApplyFont();  // not at creation: the form's font settings are not made yet then
    PlaceForm(true);
    ShowWindow(fHandle, SW_SHOW);
    UpdateWindow(fHandle);
    return;
  }
  // Before hiding, bars below this control are given their exact position, so skipped small steps
  // still reach the control.
  if (!fControl.Visible()) ShowExactProgressBelow();
  ShowWindow(fHandle, fControl.Visible() ? SW_SHOW : SW_HIDE);
}

void TWin32Peer::ShowExactProgressBelow() {
  for (TControl* child : fControl.Controls()) {
    auto* peer = static_cast<TWin32Peer*>(child->Peer());
    // Only bars that have a window are updated, but the walk goes on through every child.
    if (child->Kind() == TControlKind::ProgressBar && peer->fHandle) peer->ApplyProgress(true);
    peer->ShowExactProgressBelow();
  }
}

void TWin32Peer::CaptionChanged() {
  if (!fHandle) return;
  SetWindowTextW(fHandle, Wide(fControl.Caption()));
  InvalidateRect(fHandle, nullptr, TRUE);
}

// The bar's floating-point range maps onto the control's integer range: directly while it
// fits, scaled otherwise.
//
// Setting the range repaints the whole control; a position draws the pixels it changes. So the
// range goes only when it changes, and a position only when it moves the bar by a pixel or
// more, reaches the end, or must be exact.
void TWin32Peer::ApplyProgress(bool exact) {
  const auto& bar = static_cast<TcxProgressBar&>(fControl);
  const double min = bar.Properties().Min(), max = bar.Properties().Max(), position = bar.Position();
  int low = 0, high = 1, pos = 0;
  // When Max is not above Min, the control gets the range 0 to 1 with position 0.
  if (max > min) {
    if (min >= INT32_MIN && max <= INT32_MAX) {
      low = static_cast<int>(min);
      high = static_cast<int>(max);
      // When the bounds fit in int, they are passed as they are and the position is truncated: Min
      // 0, Max 250 and Position 99.7 send 0 to 250 with position 99.
      pos = static_cast<int>(std::clamp(position, min, max));
    } else {
      high = 1000000;
      // Otherwise the range becomes 0 to 1000000: Min 0, Max 1e10 and Position 2.5e9 give position
      // 250000.
      pos = static_cast<int>((std::clamp(position, min, max) - min) / (max - min) * high);
    }
  }
  const bool rangeChanged = low != fRangeLow || high != fRangeHigh;
  if (rangeChanged) {
    SendMessageW(fHandle, PBM_SETRANGE32, static_cast<WPARAM>(low), static_cast<LPARAM>(high));
    fRangeLow = low;
    fRangeHigh = high;
  }
  const int64_t pixel = ProgressFilledWidth(pos, low, high, static_cast<int>(fBarWidth));
  // Reaching the end is always sent, so a finished bar shows full even when the pixel is
  // unchanged.
  if (rangeChanged || exact || pos == high || pixel != fPixelShown) {
    SendMessageW(fHandle, PBM_SETPOS, static_cast<WPARAM>(pos), 0);
    fPixelShown = pixel;
  }
}

void TWin32Peer::Repaint() {
  if (!fHandle) return;
  // A bar's repaint is not exact, so positions that move no pixel send nothing; other controls are
  // invalidated without erasing their background.
  if (fControl.Kind() == TControlKind::ProgressBar) ApplyProgress(false);
  else InvalidateRect(fHandle, nullptr, FALSE);
}
