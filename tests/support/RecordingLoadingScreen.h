#pragma once

// A loading screen for the tests that check what a long operation reports: installed for its lifetime, it records
// every screen begun (its picture and weighted phases, and whether it ended) and every step, in order.

#include "messages/X_LoadingScreenInterface.h"

#include <string>
#include <utility>
#include <vector>

namespace testsupport {

struct ProgressStep
{
    std::string phase;
    float fraction;

    bool operator==(const ProgressStep&) const = default;
};

struct LoadingScreenRecord
{
    std::string picture;
    std::vector<std::pair<std::string, float>> phases; // in table order
    bool ended = false;
};

class RecordingLoadingScreen final : public X_LoadingScreenInterface
{
public:
    // Installs itself in place of the screen installed before, which it puts back when it goes.
    RecordingLoadingScreen();
    ~RecordingLoadingScreen() override;
    RecordingLoadingScreen(const RecordingLoadingScreen&) = delete;
    RecordingLoadingScreen& operator=(const RecordingLoadingScreen&) = delete;

    void begin(const LoadingPhaseTable* table) override;
    void step(const char* phase, float fraction) override;
    void end() override;

    // Emptied by the test as it likes; stepLoadingScreenItem arrives as a step of (i + 1) / n.
    std::vector<ProgressStep> steps;
    std::vector<LoadingScreenRecord> screens; // one entry per beginLoadingScreen

private:
    X_LoadingScreenInterface* m_previous;
};

} // namespace testsupport
