// The system's progress control, drawn cheaply. The control keeps its class, range, colours
// and border; its position and its painting are ours, so that a new position draws only the
// pixels it changes, straight to the window and at most once a frame, instead of invalidating
// and repainting the whole control (which, for every position of a fast transfer, cost more
// than the transfer).
#pragma once

#include <windows.h>

// Takes over PBM_SETPOS, PBM_GETPOS, PBM_DELTAPOS and the painting of a smooth, unthemed
// progress control made with PROGRESS_CLASSW. Returns false when the window could not be
// subclassed; the control then works as the system made it.
bool DrawProgressBarCheaply(HWND bar);

// How many pixels of a client width a position fills, as the system's smooth bar computes it:
// the rule that decides when a position is worth sending at all.
int ProgressFilledWidth(int position, int low, int high, int width);
