/*
 * Registers window classes that use the arrow cursor, names a form's class, and sends messages for
 * windows through one procedure. That procedure asks the backend for the window's peer and hands
 * painting, fonts, the cursor, button clicks, closing and DPI changes to the peer or its control.
 * Anything it does not handle goes to DefWindowProcW, and so does every message for a window with
 * no peer.
 */
#include "platform/ui/win32/window_classes.h"

#include "platform/ui/forms.h"
#include "platform/ui/win32/control_peer.h"
#include "platform/ui/win32/painting.h"
#include "platform/ui/win32/win32_backend.h"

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

String FormClassName(const TControl& control) { return u"T" + control.Name(); }

LRESULT CALLBACK ControlWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  // A window that is not registered with the backend, or has already been unregistered, gets only
  // default handling.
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
      // A nonzero low word of lParam is the WM_SETFONT request to redraw at once.
      if (LOWORD(lParam)) InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case WM_GETFONT:
      return reinterpret_cast<LRESULT>(peer->Font());
    case WM_ERASEBKGND:
      // Returning nonzero tells the system the background is handled, which leaves all drawing to
      // WM_PAINT.
      return 1;
    case WM_SETCURSOR:
      // Only the client area takes the backend's cursor, so borders keep the sizing cursors that
      // DefWindowProcW picks.
      if (LOWORD(lParam) == HTCLIENT) {
        ::SetCursor(Backend().Cursor());
        return TRUE;
      }
      break;
    case WM_COMMAND:
      // A click arrives at the parent with the button's window in lParam, and that button's peer
      // control is treated as a TButton. The message is consumed even when no peer is found.
      if (HIWORD(wParam) == BN_CLICKED) {
        if (TWin32Peer* button = Backend().PeerOf(reinterpret_cast<HWND>(lParam)))
          static_cast<TButton&>(button->Control()).Click();
        return 0;
      }
      break;
    case WM_CLOSE:
      // A form's close goes to TForm::Close instead of DefWindowProcW's DestroyWindow, so the form
      // decides whether it closes.
      if (control.Kind() == TControlKind::Form) {
        static_cast<TForm&>(control).Close();
        return 0;
      }
      break;
    case WM_DPICHANGED:
      if (control.Kind() == TControlKind::Form) {
        // lParam points to the system's suggested window rectangle for the new DPI. The window is
        // moved to it before the peer rescales.
        const RECT* suggested = reinterpret_cast<const RECT*>(lParam);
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
