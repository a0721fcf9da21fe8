// The main window's form description: its components' design settings, as the form
// resource holds them. Tests may build the window from a description of their own.
#pragma once

#include <cstdint>

#include "platform/db/uni_dac.h"
#include "platform/ui/forms.h"

struct TControlDesign {
  TRect Bounds;
  TAlign Align = TAlign::alNone;
  int Margin = 0;
  bool Visible = true;
  String Caption;
};

struct TTimerDesign {
  uint32_t Interval = 1000;
  bool Enabled = true;
};

struct TFormMainDescription {
  String Caption;
  int ClientWidth = 0;
  int ClientHeight = 0;
  TFormBorderStyle BorderStyle = TFormBorderStyle::bsSizeable;
  TPosition Position = TPosition::poDesigned;
  TColor Color = clBtnFace;
  String FontName;
  int FontHeight = 0;

  TControlDesign PanelBottom;
  TControlDesign cxProgressBar;
  TControlDesign ButtonAbort;
  TTimerDesign Timer;
  TControlDesign PanelInfo;
  TTimerDesign TimerStart;
  TUniConnectionSettings UniConnection;
};

// The form as it ships, with the deployment settings of this build.
TFormMainDescription FormMainDescription();
