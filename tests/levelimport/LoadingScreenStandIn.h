#pragma once

// The loading screen as the tests see it: every step reported while a level loads (or a network is calculated), in
// order, and the screens begun and ended.

#include <string>
#include <utility>
#include <vector>

namespace importtest {

struct ProgressStep
{
    std::string phase;
    float fraction;

    bool operator==(const ProgressStep&) const = default;
};

// Emptied by the caller; filled by stepLoadingScreen and stepLoadingScreenItem.
std::vector<ProgressStep>& progressSteps();

// A screen begun: its picture and its phases with their weights, in table order; ended once endLoadingScreen ran.
struct LoadingScreenRecord
{
    std::string picture;
    std::vector<std::pair<std::string, float>> phases;
    bool ended = false;
};

// Emptied by the caller; one entry per beginLoadingScreen.
std::vector<LoadingScreenRecord>& loadingScreens();

} // namespace importtest
