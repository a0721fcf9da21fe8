/*
 * Paints the panel and the activity indicator into an off-screen bitmap, then copies it to the
 * window, and keeps the backend's style colours, one cached background brush and a font cache.
 * Colours come from the applied style once ApplyStyle has run, and from design or system colours
 * before that. PaintBuffered picks the painter by control kind, and both painters get their
 * colours through Backend().
 */
#include "platform/ui/win32/painting.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "platform/os/win32/wide.h"
#include "platform/ui/forms.h"
#include "platform/ui/win32/control_peer.h"
#include "platform/ui/win32/gdi_objects.h"
#include "platform/ui/win32/win32_backend.h"

void TWin32Backend::ApplyStyle(const TStyleColors& colors) {
  fStyle = colors;
  fStyled = true;
  // Drops the cached brush, so the next WindowBrush makes one in the style's colour.
  fBrush.reset();
}

COLORREF TWin32Backend::WindowColor(TColor designColor) const { return fStyled ? fStyle.Window : ColorOf(designColor); }
COLORREF TWin32Backend::TextColor() const { return fStyled ? fStyle.Text : GetSysColor(COLOR_BTNTEXT); }
COLORREF TWin32Backend::BorderColor() const { return fStyled ? fStyle.Border : GetSysColor(COLOR_BTNSHADOW); }

HBRUSH TWin32Backend::WindowBrush(TColor designColor) {
  const COLORREF color = WindowColor(designColor);
  // One brush is cached and remade only when the colour changes; the backend owns it, so callers
  // must not delete it.
  if (!fBrush || fBrushColor != color) {
    fBrush.reset(CreateSolidBrush(color));
    fBrushColor = color;
  }
  return fBrush.get();
}

// The form's font at a DPI. Its height is kept as the framework keeps it: negative, a character
// height in pixels at 96 DPI, which CreateFontW reads as such only while negative.
HFONT TWin32Backend::FormFont(const TForm& form, UINT dpi) {
  // Example: FontHeight -12 at 120 DPI gives MulDiv(12, 120, 96) = 15, so the key and the
  // requested height are -15.
  const int characterHeight = MulDiv(std::abs(form.FontHeight), static_cast<int>(dpi), 96);
  const auto key = std::make_pair(form.FontName, -characterHeight);
  // Fonts are cached per name and height for the backend's life, so every control on a form at one
  // DPI shares one HFONT.
  auto& font = fFonts[key];
  if (!font) {
    font.reset(CreateFontW(key.second, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                           CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY, DEFAULT_PITCH | FF_DONTCARE, Wide(form.FontName)));
  }
  return font.get();
}

namespace {

// Every control we draw ourselves stands on the colour of its form.
TColor BackgroundOf(const TControl& control) {
  const TForm* form = FormOf(control);
  return form ? form->Color : clBtnFace;
}

void PaintPanel(HDC dc, RECT rect, TPanel& panel, HFONT font) {
  if (panel.BevelKind == TBevelKind::bkFlat) {
    const TGdiObject<HBRUSH> border(CreateSolidBrush(Backend().BorderColor()));
    if (border) FrameRect(dc, &rect, border.get());
  }
  if (panel.Caption().empty()) return;
  // With no font from WM_SETFONT the stock GUI font is used; TSelection puts the previous font
  // back on return.
  const TSelection text(dc, font ? font : GetStockObject(DEFAULT_GUI_FONT));
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, Backend().TextColor());
  DrawTextW(dc, Wide(panel.Caption()), -1, &rect, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
}

// An animated ring of sectors; the sector of the current frame is darkest, the ones behind it fade.
void PaintIndicator(HDC dc, const RECT& rect, TActivityIndicator& indicator) {
  const double cx = (rect.right - rect.left) / 2.0;
  const double cy = (rect.bottom - rect.top) / 2.0;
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
    // Age counts how many frames ago sector i was current. With 8 frames and FrameIndex 2, sector
    // 2 has age 0 and weight 1 (the base colour), and sector 3 has age 7 and weight 1/8, close to
    // the background.
    const int age = (indicator.FrameIndex() - i + count) % count;
    const double weight = 1.0 - static_cast<double>(age) / count;
    auto mix = [&](int shift) {
      const int a = (base >> shift) & 0xFF, b = (background >> shift) & 0xFF;
      return static_cast<int>(b + (a - b) * weight);
    };
    // COLORREF keeps red in its low byte, so shifts 0, 8 and 16 blend red, green and blue.
    SetDCBrushColor(dc, RGB(mix(0), mix(8), mix(16)));
    POINT points[8];
    const double from = i * step - 3.14159265358979 / 2 + gap / 2;
    const double to = from + step - gap;
    // Four points on the outer arc, and the same angles on the inner arc stored in reverse, close
    // each sector as one polygon.
    for (int k = 0; k < 4; ++k) {
      const double a = from + (to - from) * k / 3;
      points[k] = {static_cast<LONG>(std::lround(cx + outer * std::cos(a))), static_cast<LONG>(std::lround(cy + outer * std::sin(a)))};
      points[7 - k] = {static_cast<LONG>(std::lround(cx + inner * std::cos(a))), static_cast<LONG>(std::lround(cy + inner * std::sin(a)))};
    }
    Polygon(dc, points, 8);
  }
}

}  // namespace

void PaintBuffered(HWND hwnd, TControl& control, HFONT font) {
  PAINTSTRUCT ps;
  const HDC dc = BeginPaint(hwnd, &ps);
  RECT rect;
  GetClientRect(hwnd, &rect);
  {
    const TMemoryDC memory(dc);
    // The client rectangle starts at 0,0, so right and bottom are its width and height.
    const TGdiObject<HBITMAP> bitmap(CreateCompatibleBitmap(dc, rect.right, rect.bottom));
    if (memory && bitmap) {
      // Declared after the bitmap, so it is destroyed first and the bitmap is deselected before
      // DeleteObject runs.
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

