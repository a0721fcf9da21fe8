// The Windows backend: real windows for the controls, the system's message loop, window
// timers, the system's message box, and the cursor. Sizes are kept at 96 DPI by the controls
// and scaled here to the DPI of the window's monitor (per-monitor v2).
#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <type_traits>

#include "platform/os/win32/system_library.h"
#include "platform/os/win32/wide.h"
#include "platform/ui/forms.h"
#include "platform/ui/ui_backend.h"
#include "platform/ui/win32/gdi_objects.h"
#include "platform/ui/win32/progress_bar.h"

namespace {

// Class names registered by the backend's constructor; the panel and indicator classes both go to
// ControlWindowProc.
const wchar_t kTimerWindowClass[] = L"QuorvexTimerWindow";
const wchar_t kPanelClass[] = L"TPanel";
const wchar_t kIndicatorClass[] = L"TActivityIndicator";

// GetDpiForWindow is looked up once. A null window, a missing function or a zero answer falls back
// to the screen DC's LOGPIXELSX, then to 96.
UINT DpiOf(HWND hwnd) {
  using GetDpiForWindowFn = UINT(WINAPI*)(HWND);
  static const auto getDpiForWindow = reinterpret_cast<GetDpiForWindowFn>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
  if (hwnd && getDpiForWindow) {
    const UINT dpi = getDpiForWindow(hwnd);
    if (dpi) return dpi;
  }
  const TWindowDC screen(nullptr);
  const int dpi = screen ? GetDeviceCaps(screen.Get(), LOGPIXELSX) : 0;
  return dpi > 0 ? static_cast<UINT>(dpi) : 96;
}

// Turns a 96-DPI size into pixels with MulDiv's rounding: 100 becomes 150 at 144 DPI and 125 at
// 120 DPI.
int Scale(int value, UINT dpi) { return MulDiv(value, static_cast<int>(dpi), 96); }

// SetWindowTheme(hwnd, L" ", L" ") from uxtheme.dll, which is not one of the system's known
// DLLs and so is loaded from System32 by name. Without it the control keeps its theme.
void RemoveTheme(HWND hwnd) {
  using SetWindowThemeFn = HRESULT(WINAPI*)(HWND, LPCWSTR, LPCWSTR);
  static const TSystemLibrary uxtheme(L"uxtheme.dll");
  // The library and the function are resolved once and kept for the program's life.
  static const auto setWindowTheme = uxtheme.Find<std::remove_pointer_t<SetWindowThemeFn>>("SetWindowTheme");
  if (setWindowTheme) setWindowTheme(hwnd, L" ", L" ");
}

// clBtnFace becomes the system's button face colour; any other value keeps only its low 24 bits as
// the COLORREF.
COLORREF ColorOf(TColor color) {
  return color == clBtnFace ? GetSysColor(COLOR_BTNFACE) : static_cast<COLORREF>(color & 0xFFFFFF);
}

// No background brush is set, so the default erase paints nothing; the class cursor is the arrow.
void RegisterWindowClass(const wchar_t* name, WNDPROC windowProc, UINT style) {
  WNDCLASSEXW cls{};
  cls.cbSize = sizeof cls;
  cls.style = style;
  cls.lpfnWndProc = windowProc;
  cls.hInstance = GetModuleHandleW(nullptr);
  cls.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  cls.lpszClassName = name;
  RegisterClassExW(&cls);
}

class TWin32Backend;
TWin32Backend& Backend();

// The Windows side of one control. It owns the control's HWND, recreates it when the parent
// changes, and maps the control's 96-DPI bounds, caption, visibility and progress onto the window.
class TWin32Peer : public TControlPeer {
 public:
  explicit TWin32Peer(TControl& control);
  // Destroying the peer destroys its window and removes it from the backend's map.
  ~TWin32Peer() override { DestroyHandle(); }

  void ParentChanged() override;
  void BoundsChanged() override;
  void VisibleChanged() override;
  void CaptionChanged() override;
  void Repaint() override;

  HWND Handle() const { return fHandle; }
  TControl& Control() const { return fControl; }
  HFONT Font() const { return fFont; }
  // Only stores the handle; ControlWindowProc calls it for WM_SETFONT.
  void SetFont(HFONT font) { fFont = font; }
  // After a DPI change: this control and everything below it take their new size and font.
  void DpiChanged();

 private:
  void CreateHandle();
  void DestroyHandle();
  HWND ParentHandle() const;
  void ApplyFont();
  // exact: the position goes to the control even when it would not move the bar.
  void ApplyProgress(bool exact);
  // Before a panel hides, the bars on it show the exact position they were given.
  void ShowExactProgressBelow();
  void PlaceForm(bool center);

  TControl& fControl;
  HWND fHandle = nullptr;
  HFONT fFont = nullptr;  // owned by the backend's font cache
  // Set on a form's first show, the only show that applies the font, centres the form and paints
  // it at once.
  bool fShownOnce = false;
  // What the progress control was last given: its range, and the pixel its position filled to.
  int fRangeLow = 0, fRangeHigh = -1;
  // The pixel width that the last PBM_SETPOS filled; -1 means none yet.
  int64_t fPixelShown = -1;
  int64_t fBarWidth = 1;  // the control's client width in pixels, kept as its bounds change
};

// The single backend behind Backend(). It registers the window classes, runs the message loop and
// keeps the timer callbacks, the HWND-to-peer map, the style colours, one cached brush and the
// font cache.
class TWin32Backend : public TUiBackend {
 public:
  TWin32Backend() {
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_PROGRESS_CLASS | ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&controls);
    RegisterWindowClass(kTimerWindowClass, TimerWindowProc, 0);
    // A message-only window (HWND_MESSAGE) receives the WM_TIMER of every StartTimer, so timers
    // work with no form open.
    fTimerWindow = CreateWindowExW(0, kTimerWindowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                   GetModuleHandleW(nullptr), nullptr);
    RegisterWindowClass(kPanelClass, ControlWindowProc, CS_HREDRAW | CS_VREDRAW);
    RegisterWindowClass(kIndicatorClass, ControlWindowProc, CS_HREDRAW | CS_VREDRAW);
    fCursor = LoadCursorW(nullptr, IDC_ARROW);
  }

  std::unique_ptr<TControlPeer> CreatePeer(TControl& control) override {
    return std::make_unique<TWin32Peer>(control);
  }

  bool HandleMessage(bool& quit) override {
    MSG msg;
    // GetMessageW blocks. It returns 0 for WM_QUIT and -1 on error, and the caller sees the error
    // as false.
    const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
    quit = got == 0;
    if (got > 0) Dispatch(msg);
    return got >= 0;
  }

  bool ProcessMessage(bool& quit) override {
    MSG msg;
    quit = false;
    // Never waits: false means the queue was empty, and true means one message was handled or
    // WM_QUIT was taken.
    if (!PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) return false;
    if (msg.message == WM_QUIT) quit = true;
    else Dispatch(msg);
    return true;
  }

  void PostQuit() override { PostQuitMessage(0); }

  uintptr_t StartTimer(uint32_t interval, std::function<void()> tick) override {
    // Ids count up from 1 and are never reused; each id is both the SetTimer id on the timer
    // window and the key in fTimers.
    const uintptr_t id = fNextTimer++;
    fTimers[id] = std::move(tick);
    SetTimer(fTimerWindow, id, interval, nullptr);
    return id;
  }

  void StopTimer(uintptr_t id) override {
    // A WM_TIMER already queued for this id finds no entry in TimerWindowProc and is ignored.
    KillTimer(fTimerWindow, id);
    fTimers.erase(id);
  }

  void ShowMessageBox(const String& caption, const String& text, TMessageBoxKind kind) override {
    // A hidden or missing main window leaves the box without an owner.
    const HWND owner = fMainWindow && IsWindowVisible(fMainWindow) ? fMainWindow : nullptr;
    ::MessageBoxW(owner, Wide(text), Wide(caption), MB_OK | (kind == TMessageBoxKind::mbError ? MB_ICONERROR : 0));
  }

  void SetCursor(int cursor) override {
    // Any value other than crHourGlass means the arrow. The cursor is kept so that WM_SETCURSOR in
    // our windows goes on showing it.
    fCursor = LoadCursorW(nullptr, cursor == crHourGlass ? IDC_WAIT : IDC_ARROW);
    ::SetCursor(fCursor);
  }

  void ApplyStyle(const TStyleColors& colors) override {
    fStyle = colors;
    fStyled = true;
    ResetBrush();
  }

  // Bookkeeping for the window procedures.
  void Register(HWND hwnd, TWin32Peer* peer) { fPeers[hwnd] = peer; }
  // Clearing the main window lets the next form created become the main window through
  // SetMainWindow.
  void Unregister(HWND hwnd) {
    fPeers.erase(hwnd);
    if (hwnd == fMainWindow) fMainWindow = nullptr;
  }
  TWin32Peer* PeerOf(HWND hwnd) const {
    const auto it = fPeers.find(hwnd);
    return it == fPeers.end() ? nullptr : it->second;
  }
  void SetMainWindow(HWND hwnd) {
    // Only the first form registered becomes the main window, until Unregister clears it.
    if (!fMainWindow) fMainWindow = hwnd;
  }

  HCURSOR Cursor() const { return fCursor; }
  COLORREF WindowColor(TColor designColor) const { return fStyled ? fStyle.Window : ColorOf(designColor); }
  COLORREF TextColor() const { return fStyled ? fStyle.Text : GetSysColor(COLOR_BTNTEXT); }
  COLORREF BorderColor() const { return fStyled ? fStyle.Border : GetSysColor(COLOR_BTNSHADOW); }
  // The cached brush is remade only when the requested colour changes; the backend owns it, and
  // callers must not delete it.
  HBRUSH WindowBrush(TColor designColor) {
    const COLORREF color = WindowColor(designColor);
    if (!fBrush || fBrushColor != color) {
      fBrush.reset(CreateSolidBrush(color));
      fBrushColor = color;
    }
    return fBrush.get();
  }

  // The form's font at a DPI. Its height is kept as the framework keeps it: negative, a
  // character height in pixels at 96 DPI, which CreateFontW reads as such only while negative.
  HFONT FormFont(const TForm& form, UINT dpi) {
    // Example: FontHeight -12 at 144 DPI gives MulDiv(12, 144, 96) = 18, so the font is requested
    // at -18.
    const int characterHeight = MulDiv(std::abs(form.FontHeight), static_cast<int>(dpi), 96);
    const auto key = std::make_pair(form.FontName, -characterHeight);
    // One font per name and pixel height, kept for the backend's life, is shared by every control
    // that asks for it.
    auto& font = fFonts[key];
    if (!font) {
      font.reset(CreateFontW(key.second, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                             CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY, DEFAULT_PITCH | FF_DONTCARE, Wide(form.FontName)));
    }
    return font.get();
  }

  static LRESULT CALLBACK ControlWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

 private:
  static LRESULT CALLBACK TimerWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_TIMER) {
      auto& timers = Backend().fTimers;
      const auto it = timers.find(static_cast<uintptr_t>(wParam));
      if (it != timers.end()) {
        // Copied because the tick may call StopTimer and erase this entry while it runs.
        auto tick = it->second;  // the tick may stop its own timer
        tick();
      }
      return 0;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
  }

  static void Dispatch(const MSG& msg) {
    // TranslateMessage adds WM_CHAR messages for key presses before the message reaches its
    // window.
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }

  void ResetBrush() { fBrush.reset(); }

  HWND fTimerWindow = nullptr;
  HWND fMainWindow = nullptr;
  // Tick callbacks by timer id; an entry lives from StartTimer until StopTimer.
  std::map<uintptr_t, std::function<void()>> fTimers;
  uintptr_t fNextTimer = 1;
  // Non-owning: each peer registers its HWND after creation and unregisters it before destroying
  // it.
  std::map<HWND, TWin32Peer*> fPeers;
  std::map<std::pair<String, int>, TGdiObject<HFONT>> fFonts;
  HCURSOR fCursor = nullptr;
  TStyleColors fStyle;
  // False until ApplyStyle; until then the colour getters use design and system colours.
  bool fStyled = false;
  TGdiObject<HBRUSH> fBrush;
  COLORREF fBrushColor = 0;
};

TWin32Backend& Backend() {
  static TWin32Backend backend;
  return backend;
}

// Walks to the top of the control tree and returns that control only if it is a form; a control
// not under a form gives null.
TForm* FormOf(const TControl& control) {
  const TControl* c = &control;
  while (c->Parent()) c = c->Parent();
  return c->Kind() == TControlKind::Form ? const_cast<TForm*>(static_cast<const TForm*>(c)) : nullptr;
}

// Every control we draw ourselves stands on the colour of its form.
TColor BackgroundOf(const TControl& control) {
  const TForm* form = FormOf(control);
  return form ? form->Color : clBtnFace;
}

// ---------------------------------------------------------------------------------------------
// Painting of the controls we draw ourselves.

void PaintPanel(HDC dc, RECT rect, TPanel& panel, HFONT font) {
  if (panel.BevelKind == TBevelKind::bkFlat) {
    // A one-pixel frame in the border colour; the brush is made and deleted on each paint.
    const TGdiObject<HBRUSH> border(CreateSolidBrush(Backend().BorderColor()));
    if (border) FrameRect(dc, &rect, border.get());
  }
  if (panel.Caption().empty()) return;
  // Falls back to the stock GUI font when WM_SETFONT has given none.
  const TSelection text(dc, font ? font : GetStockObject(DEFAULT_GUI_FONT));
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, Backend().TextColor());
  DrawTextW(dc, Wide(panel.Caption()), -1, &rect, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
}

// An animated ring of sectors; the sector of the current frame is darkest, the ones behind it fade.
void PaintIndicator(HDC dc, const RECT& rect, TActivityIndicator& indicator) {
  const double cx = (rect.right - rect.left) / 2.0;
  const double cy = (rect.bottom - rect.top) / 2.0;
  // Staying one pixel in from the shorter side keeps the ring inside the client area.
  const double outer = std::min(cx, cy) - 1;
  const double inner = outer * 0.6;
  const int count = TActivityIndicator::kFrameCount;
  const double step = 2 * 3.14159265358979 / count;
  const double gap = step * 0.15;
  const COLORREF base = ColorOf(indicator.IndicatorColor);
  const COLORREF background = Backend().WindowColor(BackgroundOf(indicator));
  // Sectors are filled with the DC's brush, coloured per sector, and drawn without an outline:
  // no GDI object is made per frame.
  const TSelection noOutline(dc, GetStockObject(NULL_PEN));
  const TSelection fill(dc, GetStockObject(DC_BRUSH));
  for (int i = 0; i < count; ++i) {
    // Sector i was current age frames ago, and its weight falls from 1 at age 0 (the base colour)
    // by 1/count per frame. With 8 frames and FrameIndex 2, sector 3 has age 7 and weight 1/8.
    const int age = (indicator.FrameIndex() - i + count) % count;
    const double weight = 1.0 - static_cast<double>(age) / count;
    auto mix = [&](int shift) {
      // COLORREF keeps red in its low byte, so shifts 0, 8 and 16 blend red, green and blue.
      const int a = (base >> shift) & 0xFF, b = (background >> shift) & 0xFF;
      return static_cast<int>(b + (a - b) * weight);
    };
    SetDCBrushColor(dc, RGB(mix(0), mix(8), mix(16)));
    POINT points[8];
    // Angles start at the top, a quarter turn back, and run clockwise on screen because y grows
    // downward; half the gap is left at each end of a sector.
    const double from = i * step - 3.14159265358979 / 2 + gap / 2;
    const double to = from + step - gap;
    // Points 0 to 3 run along the outer arc and points 7 to 4 along the inner arc at the same
    // angles, closing the sector as one polygon.
    for (int k = 0; k < 4; ++k) {
      const double a = from + (to - from) * k / 3;
      points[k] = {static_cast<LONG>(std::lround(cx + outer * std::cos(a))), static_cast<LONG>(std::lround(cy + outer * std::sin(a)))};
      points[7 - k] = {static_cast<LONG>(std::lround(cx + inner * std::cos(a))), static_cast<LONG>(std::lround(cy + inner * std::sin(a)))};
    }
    Polygon(dc, points, 8);
  }
}

void PaintBuffered(HWND hwnd, TControl& control, HFONT font) {
  PAINTSTRUCT ps;
  const HDC dc = BeginPaint(hwnd, &ps);
  RECT rect;
  GetClientRect(hwnd, &rect);
  {
    const TMemoryDC memory(dc);
    // The client rectangle starts at 0,0, so right and bottom are its width and height.
    const TGdiObject<HBITMAP> bitmap(CreateCompatibleBitmap(dc, rect.right, rect.bottom));
    // If either object could not be made, nothing is drawn this time, but EndPaint below still
    // validates the area.
    if (memory && bitmap) {
      // Destroyed before the bitmap and the memory DC, so the bitmap is deselected before it is
      // deleted.
      const TSelection canvas(memory.Get(), bitmap.get());
      FillRect(memory.Get(), &rect, Backend().WindowBrush(BackgroundOf(control)));
      if (control.Kind() == TControlKind::Panel) PaintPanel(memory.Get(), rect, static_cast<TPanel&>(control), font);
      if (control.Kind() == TControlKind::ActivityIndicator)
        PaintIndicator(memory.Get(), rect, static_cast<TActivityIndicator&>(control));
      BitBlt(dc, 0, 0, rect.right, rect.bottom, memory.Get(), 0, 0, SRCCOPY);
    }
  }
  EndPaint(hwnd, &ps);
}

LRESULT CALLBACK TWin32Backend::ControlWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  // Messages sent while CreateWindowExW is still running, or after Unregister, find no peer and
  // get default handling.
  TWin32Peer* peer = Backend().PeerOf(hwnd);
  if (!peer) return DefWindowProcW(hwnd, message, wParam, lParam);
  TControl& control = peer->Control();
  switch (message) {
    case WM_PAINT:
      PaintBuffered(hwnd, control, peer->Font());
      return 0;
    // Our own window classes keep their font as the system's controls do, so that tools and
    // accessibility software read the font that is drawn.
    case WM_SETFONT:
      peer->SetFont(reinterpret_cast<HFONT>(wParam));
      // The low word of lParam asks for a redraw.
      if (LOWORD(lParam)) InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case WM_GETFONT:
      return reinterpret_cast<LRESULT>(peer->Font());
    case WM_ERASEBKGND:
      // PaintBuffered fills the whole client area, so erasing first would only flicker.
      return 1;
    case WM_SETCURSOR:
      // Only over the client area, so the borders keep their sizing cursors; an hourglass set
      // through SetCursor stays over our windows.
      if (LOWORD(lParam) == HTCLIENT) {
        ::SetCursor(Backend().Cursor());
        return TRUE;
      }
      break;
    case WM_COMMAND:
      if (HIWORD(wParam) == BN_CLICKED) {
        // lParam is the child window that sent the notification, and its control is taken to be a
        // button.
        if (TWin32Peer* button = Backend().PeerOf(reinterpret_cast<HWND>(lParam)))
          static_cast<TButton&>(button->Control()).Click();
        return 0;
      }
      break;
    case WM_CLOSE:
      if (control.Kind() == TControlKind::Form) {
        // The form's Close runs in place of the default handling, which would destroy the window.
        static_cast<TForm&>(control).Close();
        return 0;
      }
      break;
    case WM_DPICHANGED:
      if (control.Kind() == TControlKind::Form) {
        const RECT* suggested = reinterpret_cast<const RECT*>(lParam);
        // Applies the rectangle Windows suggests for the new DPI. DpiChanged skips BoundsChanged
        // for a form, so this size stands.
        SetWindowPos(hwnd, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                     suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
        peer->DpiChanged();
        return 0;
      }
      break;
    default:
      break;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

// ---------------------------------------------------------------------------------------------

TWin32Peer::TWin32Peer(TControl& control) : fControl(control) {
  // Only a form gets its window at once. Other controls make theirs through ParentChanged when
  // their parent has a window.
  if (control.Kind() == TControlKind::Form) CreateHandle();
}

HWND TWin32Peer::ParentHandle() const {
  if (!fControl.Parent()) return nullptr;
  // Null when the control has no parent, or when the parent has no peer or no window yet.
  auto* parentPeer = static_cast<TWin32Peer*>(fControl.Parent()->Peer());
  return parentPeer ? parentPeer->Handle() : nullptr;
}

String FormClassName(const TControl& control) { return u"T" + control.Name(); }

void TWin32Peer::CreateHandle() {
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  if (fControl.Kind() == TControlKind::Form) {
    const String className = FormClassName(fControl);
    // Each form gets a class named after itself, and every such class goes to ControlWindowProc.
    RegisterWindowClass(Wide(className), TWin32Backend::ControlWindowProc, 0);
    const auto& form = static_cast<TForm&>(fControl);
    const bool dialog = form.BorderStyle == TFormBorderStyle::bsDialog;
    // A bsDialog form gets no sizing border and no minimize box; WS_CLIPCHILDREN keeps the form
    // from painting over its children.
    const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN | (dialog ? 0 : WS_THICKFRAME | WS_MINIMIZEBOX);
    const DWORD exStyle = (dialog ? WS_EX_DLGMODALFRAME : 0) | WS_EX_APPWINDOW;
    // Created hidden at a placeholder 100 by 100; PlaceForm sizes it, and VisibleChanged shows it.
    fHandle = CreateWindowExW(exStyle, Wide(className), Wide(fControl.Caption()), style, CW_USEDEFAULT, CW_USEDEFAULT,
                              100, 100, nullptr, nullptr, instance, nullptr);
    Backend().Register(fHandle, this);
    Backend().SetMainWindow(fHandle);
    // Sizes the window without moving it; centring waits for the first show.
    PlaceForm(false);
    return;
  }
  const HWND parent = ParentHandle();
  // With no parent window there is nothing to create yet; the parent's CreateHandle calls
  // ParentChanged later.
  if (!parent) return;
  const DWORD visible = fControl.Visible() ? WS_VISIBLE : 0;
  switch (fControl.Kind()) {
    case TControlKind::Panel:
      // Created at zero size; BoundsChanged below places it.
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
      // The theme goes first because the cheap drawing takes over only an unthemed bar. If
      // subclassing fails, the bar keeps the system's drawing.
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
  // If CreateWindowExW failed, the peer has no window, and later calls that check fHandle do
  // nothing.
  if (!fHandle) return;
  Backend().Register(fHandle, this);
  ApplyFont();
  // Runs before ApplyProgress so that fBarWidth holds the real client width when the first pixel
  // is worked out.
  BoundsChanged();
  if (fControl.Kind() == TControlKind::ProgressBar) {
    // ApplyProgress only computes high >= low, so a stored high below low never matches, and the
    // first call always sends the range.
    fRangeHigh = fRangeLow - 1;  // a new control has been given nothing yet
    ApplyProgress(true);
  }
  // Children made before this window existed get theirs now.
  for (TControl* child : fControl.Controls()) static_cast<TWin32Peer*>(child->Peer())->ParentChanged();
}

void TWin32Peer::DestroyHandle() {
  if (!fHandle) return;
  // Unregistered first, so messages sent during destruction find no peer. IsWindow covers a child
  // window that was already destroyed along with its parent's window.
  Backend().Unregister(fHandle);
  if (IsWindow(fHandle)) DestroyWindow(fHandle);
  fHandle = nullptr;
}

void TWin32Peer::ParentChanged() {
  // A form's window does not depend on a parent, so it is kept.
  if (fControl.Kind() == TControlKind::Form) return;
  DestroyHandle();
  // Destroying this window also destroys its children's windows; the final loop in CreateHandle
  // then recreates each child under the new window.
  CreateHandle();
}

void TWin32Peer::ApplyFont() {
  const TForm* form = FormOf(fControl);
  if (!fHandle || !form) return;
  // The font is sized for this window's DPI; TRUE asks the window to redraw with it.
  SendMessageW(fHandle, WM_SETFONT, reinterpret_cast<WPARAM>(Backend().FormFont(*form, DpiOf(fHandle))), TRUE);
}

void TWin32Peer::PlaceForm(bool center) {
  const UINT dpi = DpiOf(fHandle);
  // Width and Height are the client size at 96 DPI: 400 by 300 at 144 DPI asks for a 600 by 450
  // client area, which is then grown by the frame.
  RECT rect{0, 0, Scale(fControl.Width(), dpi), Scale(fControl.Height(), dpi)};
  const DWORD style = static_cast<DWORD>(GetWindowLongPtrW(fHandle, GWL_STYLE));
  const DWORD exStyle = static_cast<DWORD>(GetWindowLongPtrW(fHandle, GWL_EXSTYLE));
  using AdjustForDpiFn = BOOL(WINAPI*)(LPRECT, DWORD, BOOL, DWORD, UINT);
  static const auto adjustForDpi = reinterpret_cast<AdjustForDpiFn>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "AdjustWindowRectExForDpi")));
  // Without the per-DPI function, the frame is measured at the system's DPI.
  if (adjustForDpi) adjustForDpi(&rect, style, FALSE, exStyle, dpi);
  else AdjustWindowRectEx(&rect, style, FALSE, exStyle);
  const int width = rect.right - rect.left;
  const int height = rect.bottom - rect.top;
  UINT flags = SWP_NOZORDER | SWP_NOACTIVATE;
  int x = 0, y = 0;
  if (center && static_cast<TForm&>(fControl).Position == TPosition::poScreenCenter) {
    MONITORINFO monitor{sizeof monitor, {}, {}, 0};
    GetMonitorInfoW(MonitorFromWindow(fHandle, MONITOR_DEFAULTTOPRIMARY), &monitor);
    // Centred in the monitor's work area: a 1920-pixel-wide work area starting at 0 and a
    // 620-pixel-wide window give x = 650.
    x = monitor.rcWork.left + (monitor.rcWork.right - monitor.rcWork.left - width) / 2;
    y = monitor.rcWork.top + (monitor.rcWork.bottom - monitor.rcWork.top - height) / 2;
  } else {
    // When not centring, only the size changes.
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
  // Child bounds are relative to the parent's client area and are scaled to this window's DPI.
  SetWindowPos(fHandle, nullptr, Scale(fControl.Left(), dpi), Scale(fControl.Top(), dpi), Scale(fControl.Width(), dpi),
               Scale(fControl.Height(), dpi), SWP_NOZORDER | SWP_NOACTIVATE);
  if (fControl.Kind() == TControlKind::ProgressBar) {
    RECT client{};
    // The client width inside WS_BORDER, at least 1; ApplyProgress uses it to count filled pixels.
    if (GetClientRect(fHandle, &client)) fBarWidth = std::max<LONG>(1, client.right - client.left);
  }
}

void TWin32Peer::DpiChanged() {
  // On a DPI change a form's size comes from the rectangle in WM_DPICHANGED, so only child
  // controls are placed again here.
  if (fControl.Kind() != TControlKind::Form) BoundsChanged();
  ApplyFont();
  InvalidateRect(fHandle, nullptr, TRUE);
  // Recurses through the whole subtree, and every child is expected to have a peer.
  for (TControl* child : fControl.Controls()) static_cast<TWin32Peer*>(child->Peer())->DpiChanged();
}

void TWin32Peer::VisibleChanged() {
  if (!fHandle) return;
  // A form's first show applies the font, centres the form and paints it at once; later shows and
  // hides take the plain path.
  if (fControl.Kind() == TControlKind::Form && fControl.Visible() && !fShownOnce) {
    fShownOnce = true;
    ApplyFont();  // not at creation: the form's font settings are not made yet then
    PlaceForm(true);
    ShowWindow(fHandle, SW_SHOW);
    UpdateWindow(fHandle);
    return;
  }
  // Any control that hides, a form too after its first show, first sends the exact positions to
  // the bars below it.
  if (!fControl.Visible()) ShowExactProgressBelow();
  ShowWindow(fHandle, fControl.Visible() ? SW_SHOW : SW_HIDE);
}

void TWin32Peer::ShowExactProgressBelow() {
  for (TControl* child : fControl.Controls()) {
    auto* peer = static_cast<TWin32Peer*>(child->Peer());
    // Bars not yet created are skipped, and the walk goes on through every descendant.
    if (child->Kind() == TControlKind::ProgressBar && peer->fHandle) peer->ApplyProgress(true);
    peer->ShowExactProgressBelow();
  }
}

void TWin32Peer::CaptionChanged() {
  if (!fHandle) return;
  SetWindowTextW(fHandle, Wide(fControl.Caption()));
  // Erasing is requested, but our own classes ignore WM_ERASEBKGND; invalidating makes a panel
  // redraw its caption.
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
  // When max <= min, the bar gets the range 0 to 1 at position 0, an empty bar.
  int low = 0, high = 1, pos = 0;
  if (max > min) {
    // When the range fits in int, it is used as is, truncated toward zero, and the position is
    // clamped into it.
    if (min >= INT32_MIN && max <= INT32_MAX) {
      low = static_cast<int>(min);
      high = static_cast<int>(max);
      pos = static_cast<int>(std::clamp(position, min, max));
    } else {
      high = 1000000;
      // Otherwise the range becomes 0 to 1,000,000: with min 0 and max 5e9, position 2.5e9 sends
      // 500,000.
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
  // Example: range 0 to 200 on a 300-pixel bar. Position 50 fills 75 pixels and 51 fills 76
  // (51*300/200 truncates to 76), so 51 is sent. A position that fills the same pixel is dropped
  // unless the call is exact, the position is at the end, or the range has just changed.
  if (rangeChanged || exact || pos == high || pixel != fPixelShown) {
    SendMessageW(fHandle, PBM_SETPOS, static_cast<WPARAM>(pos), 0);
    fPixelShown = pixel;
  }
}

void TWin32Peer::Repaint() {
  if (!fHandle) return;
  // A progress bar goes through ApplyProgress, which sends only changes that show; other controls
  // are invalidated without erasing.
  if (fControl.Kind() == TControlKind::ProgressBar) ApplyProgress(false);
  else InvalidateRect(fHandle, nullptr, FALSE);
}

}  // namespace

// Hands out the single backend as the framework's TUiBackend.
TUiBackend& UiBackend() { return Backend(); }
