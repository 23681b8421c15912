#pragma once

// The loading screen: a full-screen picture with a two-piece progress bar, drawn while a long operation runs
// on the main thread without the frame loop (building and releasing the game, loading a level, saving and
// loading a game, calculating the AI network). The operation brackets its work with beginLoadingScreen and
// endLoadingScreen and reports named phases; the screen weighs them and draws a frame by itself when the
// progress has moved enough, at most once per display refresh; the end of the operation (progress 1) is always
// drawn. There is at most one loading screen; reports while none runs do nothing. It installs itself as the
// screen the loading reports of messages/ go to (X_LoadingScreenInterface), so the operations below the modes
// report to it without knowing it: beginLoadingScreen starts it (ending a running one first) and shows the
// table's picture at progress 0, but only while a render driver has a display mode open; it throws the graphics
// library's exceptions for unreadable pictures and the engine's for their maps and materials, and the operation's
// failure path calls endLoadingScreen, which releases what was made. Main thread only.

#include "messages/X_LoadingScreenInterface.h"

class O_Clock;

// The progress bar's place and images; kept by pointer for the program's life.
struct LoadingScreenLayout
{
    float x;                   // left edge on the 640 x 480 screen
    float y;                   // top edge
    float width;               // exactly -1: the width of bar 1's texture map
    float height;              // exactly -1: the height of bar 1's texture map
    const char* bar1File;      // the finished part
    const char* bar1AlphaFile; // "" for none
    const char* bar2File;      // the part still to go
    const char* bar2AlphaFile; // "" for none
};

// Without a layout the picture is shown without a bar.
void setLoadingScreenLayout(const LoadingScreenLayout* layout);
// Tests hand the screen their own clock (observed, not owned); null restores the monotonic clock.
void setLoadingScreenClock(const O_Clock* clock);
