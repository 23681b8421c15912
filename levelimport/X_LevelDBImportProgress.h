#pragma once

// The loading-screen phases that the import containers report while a level loads. The counters of the
// per-item phases are process-wide and restart when their container makes its block; only one level loads at
// a time. Main thread only.
//
// The reports go through messages/ (X_LoadingScreenInterface.h) to whichever loading screen is installed: the
// modes' one in every program that links the modes, a recording one in the tests that check the phases; with none
// installed they do nothing, so levelimport never needs the modes.

struct X_LevelDBImportProgressCounter
{
    int next = 0;  // the item the next step reports
    int count = 0; // the items of the phase in the current level

    void restart(int items)
    {
        next = 0;
        count = items;
    }
    // Reports item next of count of phase and moves on to the next item.
    void step(const char* phase);
};
