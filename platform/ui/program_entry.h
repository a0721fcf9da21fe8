// The program's own start, called from the platform's entry point (wWinMain or main).
#pragma once

int ProgramMain();
