#pragma once

// Loading progress as the long operations report it (building and releasing the game, loading a level, saving and
// loading a game, calculating the AI network): the operation brackets its work with beginLoadingScreen and
// endLoadingScreen and reports named phases in between. The reports go to the one installed screen (the modes'
// loading screen in the program, a recording one in tests) and do nothing while none is installed. Main thread
// only.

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

class X_LoadingScreenInterface
{
public:
    virtual ~X_LoadingScreenInterface() = default;

    virtual void begin(const LoadingPhaseTable* table) = 0;
    // The named phase is done to the fraction (0 to 1); every phase before it counts as finished.
    virtual void step(const char* phase, float fraction) = 0;
    // Harmless when none runs.
    virtual void end() = 0;

    // The screen is observed, not owned; null removes it. Answers the screen installed before.
    static X_LoadingScreenInterface* install(X_LoadingScreenInterface* screen);
    static X_LoadingScreenInterface* get();

private:
    // The one installed for the process. Constant-initialised: the modes' screen installs itself while the
    // program's statics are made, and finds it null whatever the order.
    static inline X_LoadingScreenInterface* sm_installed = nullptr;
};

// The installed screen's failures propagate: the operation's failure path calls endLoadingScreen.
void beginLoadingScreen(const LoadingPhaseTable* table);
void stepLoadingScreen(const char* phase, float fraction);
// Item i (from 0) of n (n above 0) of the phase is done.
void stepLoadingScreenItem(const char* phase, int i, int n);
void endLoadingScreen();
