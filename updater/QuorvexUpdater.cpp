// The program block: start-up, the window, the message loop.
#include "platform/ui/program_entry.h"
#include "platform/ui/style_manager.h"
#include "updater/UnitMain.h"

int ProgramMain() {
  Application->Initialize();
  Application->MainFormOnTaskBar = true;
  TStyleManager::TrySetStyle(u"Light", true);
  Application->CreateForm<TFormMain>();
  Application->Run();
  return 0;
}
