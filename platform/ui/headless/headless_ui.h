// What tests see of the headless backend: a deterministic message queue, timers on a clock
// that only moves when the queue is empty, and message boxes recorded and answered by a hook.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/ui/ui_backend.h"

namespace headless_ui {

struct TMessageBoxRecord {
  String Caption;
  String Text;
  TMessageBoxKind Kind;
  int64_t Time;  // on the clock, ms
};

// Empties the queue and the timers, and forgets what was recorded.
void Reset();

const std::vector<TMessageBoxRecord>& MessageBoxes();
// Called while a message box is up, standing in for the user who reads and dismisses it.
void OnMessageBox(std::function<void(const TMessageBoxRecord&)> hook);

const std::vector<int>& CursorHistory();
const TStyleColors* AppliedStyle();

int64_t Now();
// The last run ended because nothing more could happen, not by a quit request.
bool RanIdle();

// Queues a message, as the system would for a click or a paint.
void Post(std::function<void()> message);

// Called each time pumping finds the queue empty, standing in for the user who acts while a
// long operation pumps messages (a click on Abort during a transfer).
void OnPump(std::function<void()> hook);

}  // namespace headless_ui
