#pragma once

// The loading screen as levelimport's tests see it: every step reported while a level loads, in order.

#include <string>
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

} // namespace importtest
