#pragma once

// What the mode switch asks of the statistics overlay beyond what every overlay does: the profile display,
// refreshed once a frame while the program profiles. The overlay implements it, so that modes/ never depends on
// the folder above it.

class X_OverlaidModeBase;

class Duskfall_StatisticsModeInterface
{
public:
    virtual ~Duskfall_StatisticsModeInterface() = default;

    virtual X_OverlaidModeBase* getMode() = 0;
    // Between the end of one profile frame and the start of the next: gathers the profile entries of the frame
    // that ended for display.
    virtual void updateProfileDisplay() = 0;
};
