// Internal to the Windows UI backend: the window behind each control, made when the control has
// a parent with a window, and kept in step with the control's bounds, caption, visibility, font
// and progress.
#pragma once

#include <windows.h>

#include <cstdint>

#include "platform/ui/controls.h"
#include "platform/ui/forms.h"

class TWin32Peer : public TControlPeer {
 public:
  explicit TWin32Peer(TControl& control);
  ~TWin32Peer() override { DestroyHandle(); }

  void ParentChanged() override;
  void BoundsChanged() override;
  void VisibleChanged() override;
  void CaptionChanged() override;
  void Repaint() override;

  HWND Handle() const { return fHandle; }
  TControl& Control() const { return fControl; }
  HFONT Font() const { return fFont; }
  void SetFont(HFONT font) { fFont = font; }
  // After a DPI change: this control and everything below it take their new size and font.
  void DpiChanged();

 private:
  void CreateHandle();
  void CreateFormHandle();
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
  bool fShownOnce = false;
  // What the progress control was last given: its range, and the pixel its position filled to.
  int fRangeLow = 0, fRangeHigh = -1;
  int64_t fPixelShown = -1;
  int64_t fBarWidth = 1;  // the control's client width in pixels, kept as its bounds change
};

// The form a control stands on, or none.
TForm* FormOf(const TControl& control);
