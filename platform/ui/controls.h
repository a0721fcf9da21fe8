// The visual components the updater's window is made of, standing in for the framework's:
// controls with bounds, alignment with margins, captions and visibility; panels, a button, a
// progress bar with floating-point range, an activity indicator, and timers. Each control
// keeps its own state; a backend peer mirrors it on screen (or nowhere, headless).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/rtl/system.h"

using TNotifyEvent = std::function<void(TObject* Sender)>;

// Raises an event as the message loop does: an error that escapes the handler goes to the
// default error display, and the loop goes on.
void RaiseEvent(const TNotifyEvent& handler, TObject* sender);

enum class TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient };
enum class TControlKind { Form, Panel, Button, ProgressBar, ActivityIndicator };
enum class TBevelKind { bkNone, bkFlat };

using TColor = uint32_t;  // 0x00BBGGRR, as the framework stores colours
inline constexpr TColor clBlack = 0x000000;
inline constexpr TColor clWhite = 0xFFFFFF;
inline constexpr TColor clBtnFace = 0xFF00000F;  // the system's button face colour

struct TRect {
  int Left = 0, Top = 0, Width = 0, Height = 0;
  bool operator==(const TRect&) const = default;
};

class TControl;

// What a backend does to show a control. Every call mirrors a change of the control's state.
class TControlPeer {
 public:
  virtual ~TControlPeer() = default;
  virtual void ParentChanged() = 0;
  virtual void BoundsChanged() = 0;
  virtual void VisibleChanged() = 0;
  virtual void CaptionChanged() = 0;
  virtual void Repaint() = 0;  // the control's look changed (progress, animation frame)
};

class TControl : public TObject {
 public:
  TControl(TControlKind kind, String name);
  ~TControl() override;
  TControl(const TControl&) = delete;
  TControl& operator=(const TControl&) = delete;

  TControlKind Kind() const { return fKind; }
  const String& Name() const { return fName; }

  TControl* Parent() const { return fParent; }
  void SetParent(TControl* parent);
  const std::vector<TControl*>& Controls() const { return fControls; }

  const String& Caption() const { return fCaption; }
  void SetCaption(const String& caption);

  bool Visible() const { return fVisible; }
  void SetVisible(bool visible);
  void Show() { SetVisible(true); }
  void Hide() { SetVisible(false); }

  // Bounds in pixels at 96 DPI, relative to the parent's client area.
  int Left() const { return fBounds.Left; }
  int Top() const { return fBounds.Top; }
  int Width() const { return fBounds.Width; }
  int Height() const { return fBounds.Height; }
  const TRect& BoundsRect() const { return fBounds; }
  void SetBounds(int left, int top, int width, int height);
  void SetLeft(int left) { SetBounds(left, fBounds.Top, fBounds.Width, fBounds.Height); }
  void SetTop(int top) { SetBounds(fBounds.Left, top, fBounds.Width, fBounds.Height); }

  TAlign Align() const { return fAlign; }
  void SetAlign(TAlign align);
  int Margin() const { return fMargin; }  // the same on every side, used when aligned
  void SetMargin(int margin);

  // The client area of this control, in which its children are laid out.
  virtual int ClientWidth() const { return fBounds.Width; }
  virtual int ClientHeight() const { return fBounds.Height; }

  TControlPeer* Peer() const { return fPeer.get(); }

 protected:
  void Realign();
  void RealignParent();
  void NotifyRepaint();

 private:
  void AddChild(TControl* child);
  void RemoveChild(TControl* child);

  TControlKind fKind;
  String fName;
  TControl* fParent = nullptr;
  std::vector<TControl*> fControls;
  String fCaption;
  bool fVisible = true;
  TRect fBounds;
  TAlign fAlign = TAlign::alNone;
  int fMargin = 0;
  std::unique_ptr<TControlPeer> fPeer;
};

class TPanel : public TControl {
 public:
  explicit TPanel(String name) : TControl(TControlKind::Panel, std::move(name)) {}
  TBevelKind BevelKind = TBevelKind::bkNone;
};

class TButton : public TControl {
 public:
  explicit TButton(String name) : TControl(TControlKind::Button, std::move(name)) {}
  TNotifyEvent OnClick;
  // A click, as the user's: errors that escape the handler go to the default error display.
  void Click();
};

// The progress bar's range and position are floating-point values.
class TcxProgressBar : public TControl {
 public:
  class TProperties {
   public:
    explicit TProperties(TcxProgressBar& bar) : fBar(bar) {}
    double Min() const { return fMin; }
    double Max() const { return fMax; }
    // Above the maximum, the minimum raises the maximum to it.
    void SetMin(double value);
    // Below the minimum, the maximum lowers the minimum to it.
    void SetMax(double value);

   private:
    friend class TcxProgressBar;
    TcxProgressBar& fBar;
    double fMin = 0;
    double fMax = 100;
  };

  explicit TcxProgressBar(String name);
  TProperties& Properties() { return fProperties; }
  const TProperties& Properties() const { return fProperties; }
  double Position() const { return fPosition; }
  // Held between minimum and maximum when the maximum is greater; taken unchanged otherwise.
  void SetPosition(double value);

  TColor BarColor = clBlack;
  TColor BackgroundColor = clWhite;
  TColor BorderColor = clBlack;

 private:
  TProperties fProperties;
  double fPosition = 0;
};

class TTimer : public TObject {
 public:
  TTimer() = default;
  ~TTimer() override;
  TTimer(const TTimer&) = delete;
  TTimer& operator=(const TTimer&) = delete;

  uint32_t Interval() const { return fInterval; }
  void SetInterval(uint32_t interval);
  bool Enabled() const { return fEnabled; }
  void SetEnabled(bool enabled);
  TNotifyEvent OnTimer;

 private:
  void Restart();
  void Tick();

  uint32_t fInterval = 1000;
  bool fEnabled = false;
  uintptr_t fTimerId = 0;
};

enum TActivityIndicatorSize { aisSmall, aisMedium, aisLarge, aisXLarge };
enum TActivityIndicatorType { aitMomentumDots, aitRotatingSector, aitSectorRing };

class TActivityIndicator : public TControl {
 public:
  static constexpr uint32_t kFrameDelay = 50;  // ms, the framework's default
  static constexpr int kFrameCount = 12;

  explicit TActivityIndicator(String name = u"ActivityIndicator");
  ~TActivityIndicator() override;

  TActivityIndicatorSize IndicatorSize() const { return fSize; }
  void SetIndicatorSize(TActivityIndicatorSize size);
  TActivityIndicatorType IndicatorType() const { return fType; }
  void SetIndicatorType(TActivityIndicatorType type) { fType = type; }
  TColor IndicatorColor = clBlack;

  // Starts from the first frame.
  void StartAnimation();
  void StopAnimation();
  bool Animate() const { return fTimer.Enabled(); }
  int FrameIndex() const { return fFrame; }

  static int SizeInPixels(TActivityIndicatorSize size);

 private:
  TActivityIndicatorSize fSize = aisMedium;
  TActivityIndicatorType fType = aitMomentumDots;
  TTimer fTimer;
  int fFrame = 0;
};
