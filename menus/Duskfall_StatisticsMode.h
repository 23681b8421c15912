#pragma once

// The statistics overlay: frame rate, the engine's counters, memory, sounds and, while the program profiles,
// the profile sections of the last frame. Shown and hidden by the mode switch on the statistics key. So far it
// keeps the profile display's lines; the other groups and the drawing come with the overlay's description.
// Main thread only.

#include "cameras/X_Camera.h"
#include "modes/Duskfall_StatisticsModeInterface.h"
#include "modes/X_OverlaidModeBase.h"

#include "O_String.h"

#include <cstddef>
#include <memory>
#include <vector>

class Duskfall_GameInfo;

class Duskfall_StatisticsMode final : public X_OverlaidModeBase, public Duskfall_StatisticsModeInterface
{
public:
    static constexpr float kFadeTime = 0.25f; // seconds, until the overlay's own settings are read
    static constexpr std::size_t kProfileLines = 50;

    // The renderer, the audio and the game information are observed and outlive the overlay; it reads the game's
    // state through the game information once its groups exist. Throws O_MemoryException_Allocation.
    Duskfall_StatisticsMode(X_VideoInterface* renderer, X_AudioImplementation* audio, HINSTANCE instance, HWND window,
                            Duskfall_GameInfo* gameInfo);
    ~Duskfall_StatisticsMode() override;

    float getFadeInTime() override { return kFadeTime; }
    float getFadeOutTime() override { return kFadeTime; }

    X_OverlaidModeBase* getMode() override { return this; }
    // One line per profile section of the last frame: its name, milliseconds and calls; at most kProfileLines.
    void updateProfileDisplay() override;
    const std::vector<std::os>& getProfileLines() const { return m_profileLines; }

    // The camera the mode is seen and heard through.
    X_Camera* getCamera() const { return m_camera.get(); }

private:
    std::vector<std::os> m_profileLines;
    std::unique_ptr<X_Camera> m_camera;
};
