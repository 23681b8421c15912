#pragma once

// The loading screen: a full-screen picture with a two-piece progress bar, drawn while a long operation runs
// on the main thread without the frame loop (building and releasing the game, loading a level, saving and
// loading a game, calculating the AI network). The operation brackets its work with beginLoadingScreen and
// endLoadingScreen and reports named phases; the screen weighs them and draws a frame by itself when the
// progress has moved enough, at most once per display refresh; the end of the operation (progress 1) is always
// drawn. There is at most one loading screen; reports while none runs do nothing.
// Main thread only.

class O_Clock;

struct LoadingPhase
{
    const char* name; // compared regardless of case; null ends the table
    float weight;     // only the ratios between weights matter
};

// Static data of the operation, referenced (not copied) from beginLoadingScreen to endLoadingScreen.
struct LoadingPhaseTable
{
    static constexpr int kMaxPhases = 64; // rows after the 64th are neither weighted nor matched

    const char* picture;        // stored by the caller just before beginLoadingScreen; "" for none
    const LoadingPhase* phases; // ended by a row whose name is null
};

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
// Ends a running screen first, then shows the table's picture at progress 0. Without a render driver that has a
// display mode open no screen starts, and the steps and the end that follow do nothing. Throws the graphics
// library's exceptions for unreadable pictures and the engine's for their maps and materials; the operation's
// failure path calls endLoadingScreen, which releases what was made.
void beginLoadingScreen(const LoadingPhaseTable* table);
// The named phase is done to the fraction (0 to 1); every phase before it counts as finished.
void stepLoadingScreen(const char* phase, float fraction);
// Item i (from 0) of n (n above 0) of the phase is done.
void stepLoadingScreenItem(const char* phase, int i, int n);
// Harmless when none runs.
void endLoadingScreen();
// Tests hand the screen their own clock (observed, not owned); null restores the monotonic clock.
void setLoadingScreenClock(const O_Clock* clock);
