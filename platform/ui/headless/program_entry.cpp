/*
 * Hands the process start straight to the program's own ProgramMain.
 */
#include "platform/ui/program_entry.h"

int main() { return ProgramMain(); }
