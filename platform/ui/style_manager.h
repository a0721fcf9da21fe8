// Visual styles registered from the program's resources (type "VCLSTYLE"), applied by name.
#pragma once

#include <vector>

#include "platform/rtl/system.h"
#include "platform/ui/ui_backend.h"

struct TStyleDescription {
  String Name;
  TStyleColors Colors;
};

class TStyleManager {
 public:
  // Finds the style among those registered and applies it. When it cannot be found or
  // applied, shows an error box naming it (when asked to) and keeps the system look.
  static bool TrySetStyle(const String& name, bool showErrorDialog);
  static const String& ActiveStyleName();

  // "Name=...", then "Window=#RRGGBB", "Text=#RRGGBB", "Border=#RRGGBB", one per line.
  static bool ParseStyle(const std::vector<uint8_t>& bytes, TStyleDescription& style);
};
