/*
 * Copies what the loading-screen interface is told into strings and vectors of its own, so a test
 * can compare it after the reporting code's table is gone.
 */
#include "tests/support/RecordingLoadingScreen.h"

namespace testsupport {

RecordingLoadingScreen::RecordingLoadingScreen() : m_previous(X_LoadingScreenInterface::install(this)) {}

RecordingLoadingScreen::~RecordingLoadingScreen()
{
    X_LoadingScreenInterface::install(m_previous);
}

void RecordingLoadingScreen::begin(const LoadingPhaseTable* table)
{
    LoadingScreenRecord screen;
    screen.picture = table && table->picture ? table->picture : "";
    // The list carries no count: an entry with a null name ends it, and a null table gives a
    // record without phases.
    for (const LoadingPhase* phase = table ? table->phases : nullptr; phase && phase->name; ++phase) {
        screen.phases.emplace_back(phase->name, phase->weight);
    }
    screens.push_back(screen);
}

void RecordingLoadingScreen::step(const char* phase, float fraction)
{
    steps.push_back({phase, fraction});
}

void RecordingLoadingScreen::end()
{
    if (!screens.empty()) {
        screens.back().ended = true;
    }
}

} // namespace testsupport
