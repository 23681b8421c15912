#include "messages/X_LoadingScreenInterface.h"

namespace {
// Constructed on first use: the modes' screen installs itself while the program's statics are made.
X_LoadingScreenInterface*& installedScreen()
{
    static X_LoadingScreenInterface* screen = nullptr;
    return screen;
}
} // namespace

X_LoadingScreenInterface* X_LoadingScreenInterface::install(X_LoadingScreenInterface* screen)
{
    X_LoadingScreenInterface* const previous = installedScreen();
    installedScreen() = screen;
    return previous;
}

X_LoadingScreenInterface* X_LoadingScreenInterface::get()
{
    return installedScreen();
}

void beginLoadingScreen(const LoadingPhaseTable* table)
{
    if (X_LoadingScreenInterface* screen = installedScreen()) {
        screen->begin(table);
    }
}

void stepLoadingScreen(const char* phase, float fraction)
{
    if (X_LoadingScreenInterface* screen = installedScreen()) {
        screen->step(phase, fraction);
    }
}

void stepLoadingScreenItem(const char* phase, int i, int n)
{
    stepLoadingScreen(phase, static_cast<float>(i + 1) / static_cast<float>(n));
}

void endLoadingScreen()
{
    if (X_LoadingScreenInterface* screen = installedScreen()) {
        screen->end();
    }
}
