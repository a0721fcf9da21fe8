// The program block: start-up, the window, the message loop.
#include <string>

#include "platform/os/named_mutex.h"
#include "platform/os/process_environment.h"
#include "platform/os/process_memory.h"
#include "platform/os/shell.h"
#include "platform/ui/program_entry.h"
#include "platform/ui/style_manager.h"
#include "updater/UnitMain.h"
#include "updater/UnitUpdateLog.h"

int ProgramMain() {
  const TUpdateLog log = TUpdaterEnvironment().Log();
  // The updater runs elevated: no DLL it loads by name may come from a folder a user can write.
  const bool dllSearchRestricted = RestrictDllSearchToSystem32();
  // Before any call into another process: what reaches this one through COM is held to the strictest rules.
  const std::string comSecurity = SecureComForThisProcess();
  // Two updaters at once would undo each other's moves: a second one leaves at once, silently.
  const TNamedMutex instance(UpdaterInstanceName);
  if (instance.AlreadyExists()) {
    log.Step("another updater is running: this one ends at once");
    return 0;
  }
  if (!instance.Failure().empty()) {
    log.Step("the single-instance lock could not be taken (" + StringToUtf8(instance.Failure()) +
            "): this updater ends at once");
    return 0;
  }
  Application->Initialize();
  Application->MainFormOnTaskBar = true;
  TStyleManager::TrySetStyle(u"Light", true);
  Application->CreateForm<TFormMain>();  // its first log line names the build
  if (!dllSearchRestricted) log.Step("the system did not restrict the search for DLLs to System32");
  log.Step(comSecurity);
  log.Step("the single-instance lock is " + StringToUtf8(instance.Where()));
  Application->Run();
  log.Step("peak memory " + std::to_string(PeakMemoryBytes() >> 20) + " MiB");
  return 0;
}
