// The program takes stepLoadingScreen from the modes; levelimport's tests link this stand-in in its place and
// record the steps instead of drawing them.

#include "tests/levelimport/LoadingScreenStandIn.h"

#include "modes/LoadingScreen.h"

namespace importtest {
std::vector<ProgressStep>& progressSteps()
{
    static std::vector<ProgressStep> steps;
    return steps;
}
} // namespace importtest

void stepLoadingScreen(const char* phase, float fraction)
{
    importtest::progressSteps().push_back({phase, fraction});
}

void stepLoadingScreenItem(const char* phase, int i, int n)
{
    stepLoadingScreen(phase, static_cast<float>(i + 1) / static_cast<float>(n));
}
