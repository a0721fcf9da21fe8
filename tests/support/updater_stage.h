// A clean stage for the updater on either backend: an empty registry below
// SOFTWARE\Zantorvik, a temporary folder that stands for the updater's own folder (in the
// settings it is run with), a fresh application object, and the unit's state released afterwards.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/os/file_system.h"
#include "platform/os/registry.h"
#include "tests/support/registry_plant.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_environment.h"
#include "updater/UnitMain.h"

class UpdaterStage : public ::testing::Test {
 protected:
  void SetUp() override {
    ClearRegistry();
    ResetBackend();
    Application->Initialize();
    settings.Environment = TestEnvironment(folder.Name(""));
  }

  void TearDown() override {
    Application->DestroyForms();
    ZKCryptorEngine.reset();
    QuorvexUpdateRegistry.reset();
    ResetBackend();
    ClearRegistry();
  }

  // What a backend keeps between tests goes; the real one keeps nothing of its own.
  virtual void ResetBackend() {}

  static void ClearRegistry() {
    TRegistry reg;
    reg.DeleteKey(u"SOFTWARE\\Zantorvik");
  }

  // An install folder "app" in the test folder, named by the registry with its separator, and
  // the parameters the main program is started with.
  void PrepareInstallFolder(const String& executeParam) {
    std::filesystem::create_directories(folder.Path("app"));
    installFolder = IncludeTrailingPathDelimiter(folder.Name("app"));
    SetRegistryText(u"InstallPath", installFolder);
    SetRegistryText(u"ExecuteParam", executeParam);
  }

  static void SetRegistryText(const String& name, const String& value) {
    PlantValue(u"SOFTWARE\\Zantorvik\\Quorvex\\Update", name, registry_api::kRegSz, Utf16(value));
  }

  static void SetLanguage(uint32_t index) {
    PlantValue(u"SOFTWARE\\Zantorvik\\Quorvex\\Interface", u"LanguageIndex", registry_api::kRegDword,
               Bytes{static_cast<uint8_t>(index), static_cast<uint8_t>(index >> 8), static_cast<uint8_t>(index >> 16),
                     static_cast<uint8_t>(index >> 24)});
  }

  // The window as it ships, but with its start timer held, so that no decision runs.
  TFormMain* CreateHeldForm() {
    TFormMainDescription design = FormMainDescription();
    design.TimerStart.Enabled = false;
    return Application->CreateForm<TFormMain>(design, settings);
  }

  TempFolder folder;
  TUpdaterSettings settings;  // the build's, in the test folder; a test may change them first
  String installFolder;
};
