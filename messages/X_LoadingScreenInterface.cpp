/*
 * Passes each loading report on to the screen that install last stored, read afresh for every
 * call, so a screen swapped in halfway through an operation gets the remaining steps without a
 * begin.
 */
#include "messages/X_LoadingScreenInterface.h"

X_LoadingScreenInterface* X_LoadingScreenInterface::install(X_LoadingScreenInterface* screen)
{
    X_LoadingScreenInterface* const previous = sm_installed;
    sm_installed = screen;
    return previous;
}

X_LoadingScreenInterface* X_LoadingScreenInterface::get()
{
    return sm_installed;
}

void beginLoadingScreen(const LoadingPhaseTable* table)
{
    if (X_LoadingScreenInterface* screen = X_LoadingScreenInterface::get()) {
        screen->begin(table);
    }
}

void stepLoadingScreen(const char* phase, float fraction)
{
    if (X_LoadingScreenInterface* screen = X_LoadingScreenInterface::get()) {
        screen->step(phase, fraction);
    }
}

void stepLoadingScreenItem(const char* phase, int i, int n)
{
    // Items count from 0, so i + 1 gives the share that is done: item 0 of 4 reports 0.25 and item
    // 3 reports 1. The casts come before the division, since an integer division would stay at 0
    // until the last item.
    stepLoadingScreen(phase, static_cast<float>(i + 1) / static_cast<float>(n));
}

void endLoadingScreen()
{
    if (X_LoadingScreenInterface* screen = X_LoadingScreenInterface::get()) {
        screen->end();
    }
}
