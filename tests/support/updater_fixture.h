// The updater's stage on the headless backend: its recorded windows, message boxes and started
// programs start empty.
#pragma once

#include <string>
#include <vector>

#include "platform/os/portable/portable_shell.h"
#include "platform/ui/headless/headless_ui.h"
#include "tests/support/updater_stage.h"

class UpdaterFixture : public UpdaterStage {
 protected:
  void ResetBackend() override { headless_ui::Reset(); }

  // An install folder with nothing started and no windows open yet.
  void PrepareInstallFolder(const String& executeParam) {
    portable_shell::RemoveWindows();
    portable_shell::ForgetStartedPrograms();
    UpdaterStage::PrepareInstallFolder(executeParam);
  }

  static std::vector<std::string> Messages() {
    std::vector<std::string> texts;
    for (const auto& box : headless_ui::MessageBoxes()) texts.push_back(StringToUtf8(box.Text));
    return texts;
  }
};
