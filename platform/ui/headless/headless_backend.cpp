/*
 * Implements the UI backend for tests without windows: control peers do nothing, messages wait in
 * a queue, and timers run on a simulated millisecond clock. HandleMessage handles a queued message
 * first. Only when none is waiting does it move the clock to the earliest due timer and fire it,
 * so time passes only while the queue is empty. A run counts as idle and ends when no timer
 * remains, or when the next one falls due more than a minute of clock time after the run started.
 * Message boxes and cursor changes are recorded, and the headless_ui functions read and drive the
 * single backend instance.
 */
#include <deque>
#include <map>
#include <optional>

#include "platform/ui/headless/headless_ui.h"

namespace {

class THeadlessPeer : public TControlPeer {
 public:
  void ParentChanged() override {}
  void BoundsChanged() override {}
  void VisibleChanged() override {}
  void CaptionChanged() override {}
  void Repaint() override {}
};

struct TTimerEntry {
  uint32_t interval;
  int64_t due;
  std::function<void()> tick;
};

// An empty message stands for the quit request.
using TMessage = std::optional<std::function<void()>>;

class THeadlessBackend : public TUiBackend {
 public:
  std::unique_ptr<TControlPeer> CreatePeer(TControl&) override { return std::make_unique<THeadlessPeer>(); }

  bool HandleMessage(bool& quit) override {
    quit = false;
    // Queued messages always win over timers; the pump hook is not consulted here while the queue
    // holds something.
    if (!fQueue.empty() && ProcessMessage(quit)) return true;
    const auto next = NextTimer();
    // With fRunStart at 0, a timer due at 60000 still fires, but one due at 60001 ends the run as
    // idle. fRunStart then moves to the current clock, so the next run measures its minute from
    // there.
    if (next == fTimers.end() || next->second.due - fRunStart > kIdleLimitMs) {
      fRanIdle = true;
      fRunStart = fNow;
      return false;
    }
    fNow = next->second.due;
    // The next due time is set before the tick. A tick that calls StopTimer erases the entry, and
    // the local copy keeps the function alive while it runs.
    next->second.due += next->second.interval;
    auto tick = next->second.tick;  // the tick may stop its own timer
    tick();
    return true;
  }

  bool ProcessMessage(bool& quit) override {
    quit = false;
    // The hook runs only when nothing is waiting and only outside itself, so a hook that pumps
    // messages cannot re-enter itself.
    if (fQueue.empty() && fPumpHook && !fInPumpHook) {
      fInPumpHook = true;
      // Copied so that a hook which replaces itself through OnPump does not destroy the function
      // that is running.
      auto hook = fPumpHook;
      hook();
      fInPumpHook = false;
    }
    if (fQueue.empty()) return false;
    TMessage message = std::move(fQueue.front());
    fQueue.pop_front();
    if (!message) {
      quit = true;
      // A quit request restarts the idle measure from the current clock.
      fRunStart = fNow;
    } else {
      (*message)();
    }
    return true;
  }

  // An empty optional in the queue is the quit request.
  void PostQuit() override { fQueue.emplace_back(std::nullopt); }

  uintptr_t StartTimer(uint32_t interval, std::function<void()> tick) override {
    const uintptr_t id = fNextTimer++;
    // The first tick falls due one interval after the current clock; ids start at 1 and only grow.
    fTimers[id] = TTimerEntry{interval, fNow + interval, std::move(tick)};
    return id;
  }
  void StopTimer(uintptr_t id) override { fTimers.erase(id); }

  void ShowMessageBox(const String& caption, const String& text, TMessageBoxKind kind) override {
    fBoxes.push_back({caption, text, kind, fNow});
    if (fHook) fHook(fBoxes.back());
  }
  void SetCursor(int cursor) override { fCursors.push_back(cursor); }
  void ApplyStyle(const TStyleColors& colors) override { fStyle = colors; }

  void Reset() {
    fQueue.clear();
    fTimers.clear();
    fBoxes.clear();
    fCursors.clear();
    fStyle.reset();
    fHook = nullptr;
    fPumpHook = nullptr;
    fRanIdle = false;
    // The clock itself is not reset, so Now keeps growing across resets.
    fRunStart = fNow;
  }

  // Linear scan. On equal due times the lowest id wins, because the map is ordered by id and only
  // a strictly earlier time replaces the best so far.
  std::map<uintptr_t, TTimerEntry>::iterator NextTimer() {
    auto best = fTimers.end();
    for (auto it = fTimers.begin(); it != fTimers.end(); ++it)
      if (best == fTimers.end() || it->second.due < best->second.due) best = it;
    return best;
  }

  std::deque<TMessage> fQueue;
  std::map<uintptr_t, TTimerEntry> fTimers;
  uintptr_t fNextTimer = 1;
  int64_t fNow = 0;
  int64_t fRunStart = 0;
  // A run with nothing left but timers that outlast this much clock time is called idle.
  static constexpr int64_t kIdleLimitMs = 60000;
  bool fRanIdle = false;
  std::vector<headless_ui::TMessageBoxRecord> fBoxes;
  std::function<void(const headless_ui::TMessageBoxRecord&)> fHook;
  std::vector<int> fCursors;
  std::function<void()> fPumpHook;
  bool fInPumpHook = false;
  std::optional<TStyleColors> fStyle;
};

// Created on first use and shared by UiBackend and every headless_ui function.
THeadlessBackend& Backend() {
  static THeadlessBackend backend;
  return backend;
}

}  // namespace

TUiBackend& UiBackend() { return Backend(); }

namespace headless_ui {

void Reset() { Backend().Reset(); }
const std::vector<TMessageBoxRecord>& MessageBoxes() { return Backend().fBoxes; }
void OnMessageBox(std::function<void(const TMessageBoxRecord&)> hook) { Backend().fHook = std::move(hook); }
const std::vector<int>& CursorHistory() { return Backend().fCursors; }
const TStyleColors* AppliedStyle() { return Backend().fStyle ? &*Backend().fStyle : nullptr; }
int64_t Now() { return Backend().fNow; }
bool RanIdle() { return Backend().fRanIdle; }
void Post(std::function<void()> message) { Backend().fQueue.emplace_back(std::move(message)); }
void OnPump(std::function<void()> hook) { Backend().fPumpHook = std::move(hook); }

}  // namespace headless_ui
