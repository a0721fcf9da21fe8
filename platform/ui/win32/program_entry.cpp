/*
 * Windows GUI entry point that returns ProgramMain's exit code.
 */
#include <windows.h>

#include "platform/ui/program_entry.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) { return ProgramMain(); }
