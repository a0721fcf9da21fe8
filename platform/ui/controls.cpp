/*
 * Keeps the state of the window's controls and passes each change to a backend peer. Parent and
 * child are linked both ways: SetParent updates both lists, and each control unlinks itself when
 * destroyed. Layout flows downward. A change to a child's visibility, alignment or margin makes
 * its parent call Realign, which sets the children's bounds, and a child whose size changes then
 * realigns its own children. The progress bar keeps its position inside its range, and timers
 * drive the activity indicator through backend callbacks.
 */
#include "platform/ui/controls.h"

#include <algorithm>

#include "platform/ui/forms.h"
#include "platform/ui/ui_backend.h"

TControl::TControl(TControlKind kind, String name) : fKind(kind), fName(std::move(name)) {
  fPeer = UiBackend().CreatePeer(*this);
}

TControl::~TControl() {
  // Children go first (their owner frees them); a parent that still lists us lets go.
  for (TControl* child : fControls) child->fParent = nullptr;
  // Because the children's back pointers were cleared above, children destroyed later skip
  // RemoveChild on this freed object.
  if (fParent) fParent->RemoveChild(this);
  fPeer.reset();
}

void TControl::AddChild(TControl* child) { fControls.push_back(child); }

void TControl::RemoveChild(TControl* child) {
  fControls.erase(std::remove(fControls.begin(), fControls.end(), child), fControls.end());
}

void TControl::SetParent(TControl* parent) {
  // Returning early for the same parent keeps the child from being listed twice.
  if (parent == fParent) return;
  TControl* old = fParent;
  if (old) old->RemoveChild(this);
  fParent = parent;
  if (parent) parent->AddChild(this);
  fPeer->ParentChanged();
  // Both parents realign after the move: the old one to close the gap, the new one to place the
  // child.
  if (old) old->Realign();
  if (parent) parent->Realign();
}

void TControl::SetCaption(const String& caption) {
  if (caption == fCaption) return;
  fCaption = caption;
  fPeer->CaptionChanged();
}

void TControl::SetVisible(bool visible) {
  if (visible == fVisible) return;
  fVisible = visible;
  // Realign skips hidden children, so the parent lays out again.
  RealignParent();
  fPeer->VisibleChanged();
}

void TControl::SetBounds(int left, int top, int width, int height) {
  const TRect bounds{left, top, width, height};
  if (bounds == fBounds) return;
  // Only a change of size realigns the children; a move keeps their layout. Equal bounds return
  // before any peer call, which also ends a Realign cascade at any control whose bounds do not
  // change.
  const bool resized = width != fBounds.Width || height != fBounds.Height;
  fBounds = bounds;
  fPeer->BoundsChanged();
  if (resized) Realign();
}

void TControl::SetAlign(TAlign align) {
  fAlign = align;
  RealignParent();
}

void TControl::SetMargin(int margin) {
  fMargin = margin;
  RealignParent();
}

void TControl::RealignParent() {
  if (fParent) fParent->Realign();
}

void TControl::NotifyRepaint() { fPeer->Repaint(); }

// Lays the aligned, visible children out in the client area: top ones first, then bottom,
// left, right, and the client one in what is left; each keeps its margin on every side.
void TControl::Realign() {
  // With a 400×300 client area, an alTop child 30 high with margin 5 gets (5,5,390,30) and moves
  // top to 40. An alClient child with margin 0 then gets (0,40,400,260).
  int left = 0, top = 0, right = ClientWidth(), bottom = ClientHeight();
  auto place = [&](TAlign which) {
    for (TControl* c : fControls) {
      if (c->fAlign != which || !c->fVisible) continue;
      const int m = c->fMargin;
      const TRect& b = c->fBounds;
      switch (which) {
        case TAlign::alTop:
          c->SetBounds(left + m, top + m, right - left - 2 * m, b.Height);
          top += b.Height + 2 * m;
          break;
        case TAlign::alBottom:
          c->SetBounds(left + m, bottom - m - b.Height, right - left - 2 * m, b.Height);
          bottom -= b.Height + 2 * m;
          break;
        case TAlign::alLeft:
          c->SetBounds(left + m, top + m, b.Width, bottom - top - 2 * m);
          left += b.Width + 2 * m;
          break;
        case TAlign::alRight:
          c->SetBounds(right - m - b.Width, top + m, b.Width, bottom - top - 2 * m);
          right -= b.Width + 2 * m;
          break;
        case TAlign::alClient:
          c->SetBounds(left + m, top + m, right - left - 2 * m, bottom - top - 2 * m);
          break;
        case TAlign::alNone:
          break;
      }
    }
  };
  for (TAlign which : {TAlign::alTop, TAlign::alBottom, TAlign::alLeft, TAlign::alRight, TAlign::alClient}) place(which);
}

void TButton::Click() { RaiseEvent(OnClick, this); }

// ---------------------------------------------------------------------------------------------

TcxProgressBar::TcxProgressBar(String name)
    : TControl(TControlKind::ProgressBar, std::move(name)), fProperties(*this) {}

// Re-applying the current position clamps it into the new range. With a range of 0 to 100 and
// position 80, SetMax(50) moves the position to 50.
void TcxProgressBar::TProperties::SetMin(double value) {
  fMin = value;
  if (fMin > fMax) fMax = fMin;
  fBar.SetPosition(fBar.fPosition);
}

void TcxProgressBar::TProperties::SetMax(double value) {
  fMax = value;
  if (fMax < fMin) fMin = fMax;
  fBar.SetPosition(fBar.fPosition);
}

void TcxProgressBar::SetPosition(double value) {
  // When min equals max, as after SetMin(150) on a 0 to 100 range, the value is stored unclamped.
  if (fProperties.fMax > fProperties.fMin) value = std::clamp(value, fProperties.fMin, fProperties.fMax);
  fPosition = value;
  NotifyRepaint();
}

// ---------------------------------------------------------------------------------------------

TTimer::~TTimer() {
  if (fTimerId) UiBackend().StopTimer(fTimerId);
}

void TTimer::SetInterval(uint32_t interval) {
  fInterval = interval;
  Restart();
}

void TTimer::SetEnabled(bool enabled) {
  fEnabled = enabled;
  Restart();
}

// Any change stops the running backend timer first, so setting the same interval again restarts
// the countdown. A zero interval leaves no timer running.
void TTimer::Restart() {
  if (fTimerId) UiBackend().StopTimer(fTimerId);
  fTimerId = 0;
  if (fEnabled && fInterval > 0) fTimerId = UiBackend().StartTimer(fInterval, [this] { Tick(); });
}

void TTimer::Tick() {
  if (fEnabled) RaiseEvent(OnTimer, this);
}

// ---------------------------------------------------------------------------------------------

TActivityIndicator::TActivityIndicator(String name) : TControl(TControlKind::ActivityIndicator, std::move(name)) {
  // The interval is set here, but the timer stays disabled until StartAnimation. Each tick then
  // steps through the 12 frames and wraps back to 0.
  SetIndicatorSize(aisMedium);
  fTimer.SetInterval(kFrameDelay);
  fTimer.OnTimer = [this](TObject*) {
    fFrame = (fFrame + 1) % kFrameCount;
    NotifyRepaint();
  };
}

// Stops the backend timer, whose callback refers to this object, before the control is taken
// apart.
TActivityIndicator::~TActivityIndicator() { fTimer.SetEnabled(false); }

int TActivityIndicator::SizeInPixels(TActivityIndicatorSize size) {
  switch (size) {
    case aisSmall: return 24;
    case aisMedium: return 32;
    case aisLarge: return 48;
    case aisXLarge: return 64;
  }
  // Values outside the four sizes fall back to the medium size.
  return 32;
}

void TActivityIndicator::SetIndicatorSize(TActivityIndicatorSize size) {
  fSize = size;
  const int pixels = SizeInPixels(size);
  SetBounds(Left(), Top(), pixels, pixels);
}

void TActivityIndicator::StartAnimation() {
  fFrame = 0;
  fTimer.SetEnabled(true);
  NotifyRepaint();
}

// Stopping keeps the current frame; only StartAnimation resets it to 0.
void TActivityIndicator::StopAnimation() { fTimer.SetEnabled(false); }
