// The database components' settings, as the form carries them.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/rtl/system.h"
#include "platform/ui/controls.h"

struct TUniConnectionSettings {
  String ProviderName;
  uint16_t Port = 0;
  String SpecificOptions;
  bool Pooling = false;
  bool LoginPrompt = true;
  String Database;
  String Username;
  String Server;
  std::vector<uint8_t> EncipheredPassword;
};

// Makes the MySQL provider available to connections.
class TMySQLUniProvider : public TObject {};

class TUniConnection : public TObject {
 public:
  explicit TUniConnection(TUniConnectionSettings settings) : fSettings(std::move(settings)) {}
  const TUniConnectionSettings& Settings() const { return fSettings; }

 private:
  TUniConnectionSettings fSettings;
};
