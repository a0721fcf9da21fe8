// The registry values the updater shares with the main program, below
// HKEY_CURRENT_USER\SOFTWARE\Zantorvik\Quorvex\<section>.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/os/registry.h"
#include "platform/rtl/system.h"

inline const String QuorvexRegistryKeyFormat = u"SOFTWARE\\Zantorvik\\Quorvex\\%s";

class TQuorvexUpdateRegistry {
 public:
  // With openKeys, the keys it opens are counted there.
  explicit TQuorvexUpdateRegistry(TOpenKeyCount* openKeys = nullptr);
  virtual ~TQuorvexUpdateRegistry();
  TQuorvexUpdateRegistry(const TQuorvexUpdateRegistry&) = delete;
  TQuorvexUpdateRegistry& operator=(const TQuorvexUpdateRegistry&) = delete;

  int32_t LanguageIndex();                     // "Interface"\"LanguageIndex", 0 when absent
  String InstallPath();                        // "Update"\"InstallPath", empty when absent
  void SetInstallPath(const String& Value);
  String ExecuteParam();                       // "Update"\"ExecuteParam", empty when absent
  void SetExecuteParam(const String& Value);

  // Deletes the section key with all its content; a missing section is no error.
  void DeleteKey(const String& Key);

 private:
  int32_t ReadSectionInteger(const String& Section, const String& Name);
  String ReadSectionString(const String& Section, const String& Name);
  void WriteSectionString(const String& Section, const String& Name, const String& Value);
  void OpenSection(const String& Section);

  std::unique_ptr<TRegistry> Reg;
};
