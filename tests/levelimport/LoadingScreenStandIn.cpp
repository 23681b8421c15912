// The program takes the loading screen from the modes; the tests of the folders below them link this stand-in in
// its place and record the screens and steps instead of drawing them.

#include "tests/levelimport/LoadingScreenStandIn.h"

#include "modes/LoadingScreen.h"

namespace importtest {
std::vector<ProgressStep>& progressSteps()
{
    static std::vector<ProgressStep> steps;
    return steps;
}

std::vector<LoadingScreenRecord>& loadingScreens()
{
    static std::vector<LoadingScreenRecord> screens;
    return screens;
}
} // namespace importtest

void beginLoadingScreen(const LoadingPhaseTable* table)
{
    importtest::LoadingScreenRecord screen;
    screen.picture = table && table->picture ? table->picture : "";
    for (const LoadingPhase* phase = table ? table->phases : nullptr; phase && phase->name; ++phase) {
        screen.phases.emplace_back(phase->name, phase->weight);
    }
    importtest::loadingScreens().push_back(screen);
}

void endLoadingScreen()
{
    if (!importtest::loadingScreens().empty()) {
        importtest::loadingScreens().back().ended = true;
    }
}

void stepLoadingScreen(const char* phase, float fraction)
{
    importtest::progressSteps().push_back({phase, fraction});
}

void stepLoadingScreenItem(const char* phase, int i, int n)
{
    stepLoadingScreen(phase, static_cast<float>(i + 1) / static_cast<float>(n));
}
