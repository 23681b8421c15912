#pragma once

// The loading-screen phases that the import containers report while a level loads. The counters of the
// per-item phases are process-wide and restart when their container makes its block; only one level loads at
// a time. Main thread only.
//
// The reports go to the modes' loading screen (modes/LoadingScreen.h). levelimport does not link the modes: the
// application shell links levelimport for its build settings and the modes link the shell, so the program
// (which links the modes) provides these functions, and levelimport's tests and the level fuzzer link stand-ins.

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
