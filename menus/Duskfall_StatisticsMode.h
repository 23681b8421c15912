#pragma once

// The game's statistics overlay: the framework's overlay read from "statistics/statistics.txt", with the game's
// own lines (time scale, the player's name, health, skin and velocities, read through the game information) and
// a table of the profile sections of the last frame, refreshed every frame while the program profiles. Shown
// and hidden by the mode switch on the statistics key; every hide restarts the profile counters. Receives the
// DFSM_ messages under the object name "Duskfall_StatisticsMode". Main thread only.

#include "menus/Duskfall_StatisticsModeMessage.h"
#include "menus/X_StatisticsMode.h"
#include "modes/Duskfall_StatisticsModeInterface.h"

#include <array>
#include <memory>

class Duskfall_GameInfo;

class Duskfall_StatisticsMode final : public X_StatisticsMode, public Duskfall_StatisticsModeInterface
{
public:
    enum class GameText
    {
        TimeScale,
        PlayerName,
        Health,
        Skin,
        Velocity,
        GravityVelocity,
        AnimationVelocity,
    };
    static constexpr int kGameTexts = 7;
    static constexpr int kProfileTexts = 50;
    static constexpr float kProfileLineSpacing = 10.0f; // pixels
    static constexpr std::size_t kProfileLineLength = 255;

    // Reads "statistics.txt" in the folder "statistics" of the current directory, which is the current
    // directory again afterwards. The renderer, the audio and the game information are observed and outlive the
    // overlay; the game information may be null (no game lines then). Throws the script's exceptions and
    // X_StatisticsModeException_BadValue, naming statistics.txt, and O_MemoryException_Allocation; nothing of
    // the overlay is left then.
    Duskfall_StatisticsMode(X_VideoInterface* renderer, X_AudioImplementation* audio, HINSTANCE instance, HWND window,
                            Duskfall_GameInfo* gameInfo);
    ~Duskfall_StatisticsMode() override;

    void init(X_VideoInterface* renderer, X_AudioImplementation* audio, HINSTANCE instance, HWND window,
              Duskfall_GameInfo* gameInfo);
    void deinit();

    // Hiding the overlay restarts the profile counters at the next profile display.
    void deactivate() override;
    void update(float frameTime) override;
    void render() override;

    X_OverlaidModeBase* getMode() override { return this; }
    // One line per profile section of the last frame, sorted by name, then what the sections leave of the frame
    // and the totals; runs whether the overlay shows or not.
    void updateProfileDisplay() override;

    void onEnableGameInformation(const Duskfall_StatisticsModeMessage_EnableGameInformation& message);
    void onEnableProfileInformation(const Duskfall_StatisticsModeMessage_EnableProfileInformation& message);
    void onResetProfileInformation(const Duskfall_StatisticsModeMessage_ResetProfileInformation& message);

    // Null while not loaded.
    P_Text* getGameText(GameText text) const { return m_gameTexts[static_cast<std::size_t>(text)].get(); }
    P_Text* getProfileText(int i) const { return m_profileTexts[static_cast<std::size_t>(i)].get(); }
    bool isProfileResetPending() const { return m_resetProfile; }

private:
    void load(X_VideoInterface* renderer, X_AudioImplementation* audio, HINSTANCE instance, HWND window);
    void writeGameTexts();

    bool m_loaded = false;
    Duskfall_GameInfo* m_gameInfo = nullptr;
    std::array<std::unique_ptr<P_Text>, kGameTexts> m_gameTexts;
    std::array<std::unique_ptr<P_Text>, kProfileTexts> m_profileTexts;
    bool m_resetProfile = false;
    X_ObjectID m_objectID;
};
