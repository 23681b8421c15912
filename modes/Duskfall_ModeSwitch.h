#pragma once

// The game's mode switch. Its construction builds the whole game under the start-up loading screen, in a fixed
// order: the current directory "data", the sixteen settings records of globalconfig.txt, the shared database,
// the save-game interface, and the six modes (console, statistics, HUD, game, graphic novel, menu), each with
// its own audio; then it asks for the first mode ("menu", or "game" loading the save game named on the command
// line). It answers the base's questions about the modes, turns its save-game requests into game operations,
// obeys the DFS_* messages (under the object name "Duskfall_ModeSwitch") and tears everything down in reverse
// order. The modes come from the program's factory; the application drives it through the mode services'
// interface. Main thread only.

#include "app/Duskfall_ModeServices.h"
#include "modes/Duskfall_GameInfo.h"
#include "modes/LoadingScreen.h"
#include "modes/X_ModeSwitch.h"

#include "messages/X_ObjectID.h"

#include <memory>
#include <vector>

class Duskfall_ActivationConfig;
class Duskfall_CameraConfig;
class Duskfall_CharacterConfig;
class Duskfall_CinematicConfig;
class Duskfall_ConsoleModeInterface;
class Duskfall_DecalConfig;
class Duskfall_GameModeConfig;
class Duskfall_GameModeInterface;
class Duskfall_GlobalModeSettingsConfig;
class Duskfall_LoadingScreenConfig;
class Duskfall_ModeFactory;
class Duskfall_PainkillerConfig;
class Duskfall_ParentalLockConfig;
class Duskfall_ParticleConfig;
class Duskfall_PathsConfig;
class Duskfall_ProjectileConfig;
class Duskfall_SaveGameConfig;
class Duskfall_SaveGameInterface;
class Duskfall_SlowMotionConfig;
class Duskfall_StartupConfig;
class Duskfall_StatisticsModeInterface;
class Duskfall_SystemMessage_ConsoleModeToggle;
class Duskfall_SystemMessage_SaveScreenShot;
class Duskfall_SystemMessage_StatisticsModeToggle;
class O_FileDirectoryChange;
class O_Script;
class X_AudioImplementation;
class X_GraphicNovelMode;
class X_HUDMode;
class X_SharedDB;

class Duskfall_ModeSwitch final : public X_ModeSwitch, public Duskfall_ModeServices::ModeSwitch
{
public:
    // The renderer, the quit handler and the factory are observed and outlive the mode switch. The build's
    // exceptions pass out after everything built so far is torn down again.
    Duskfall_ModeSwitch(X_VideoInterface* renderer, HINSTANCE instance, HWND window, QuitHandler* quitHandler,
                        Duskfall_ModeFactory* factory);
    ~Duskfall_ModeSwitch() override;

    unsigned getBackgroundModeCount() override;
    X_GameModeBase* getBackgroundMode(unsigned index) override;
    const std::os& getBackgroundModeName(unsigned index) override;
    unsigned getOverlayCount() override;
    X_OverlaidModeBase* getOverlay(unsigned index) override;
    const std::os& getOverlayName(unsigned index) override;
    unsigned getBasicModeCount() override;
    X_BasicModeBase* findBasicMode(const std::os& name) override;
    X_BasicModeBase* getBasicMode(unsigned index) override;
    const std::os& getBasicModeName(unsigned index) override;
    X_ModeBase* findMode(const std::os& name) override;
    void loadGame(int slot) override;
    void loadGameFromFile(const std::os& fileName) override;
    void saveGame(int slot) override;
    void autoSaveGame(const std::os& imageFileName) override;
    void loadLastSavedGame() override;
    bool isValidSaveGameFile(const std::os& fileName) override;

    void update(const X_TimeUpdate& frame, float rawFrameTime) override;
    void render() override;
    void activateAll() override;
    void deactivateAll() override;
    // Between the end of one profile frame and the start of the next, while the program profiles: the statistics
    // overlay gathers the frame's profile sections.
    void profileFrame(const X_TimeUpdate& frame) override;
    bool beginShutdownScreen() override;

    X_SharedDB* getSharedDB() const { return m_sharedDB.get(); }
    // The identity the DFS_* messages go to (object name "Duskfall_ModeSwitch") and the modes' owner.
    const X_ObjectID* getOwnerID() const { return &m_ownerID; }
    Duskfall_GameInfo& getGameInfo() { return m_gameInfo; }
    Duskfall_SaveGameInterface* getSaveGames() const { return m_saveGames.get(); }
    // The table the application's shutdown loading screen runs with; null until the build gave it its picture.
    const LoadingPhaseTable* getShutdownPhases() const;

    void onConsoleModeToggle(const Duskfall_SystemMessage_ConsoleModeToggle& message);
    void onStatisticsModeToggle(const Duskfall_SystemMessage_StatisticsModeToggle& message);
    void onSaveScreenShot(const Duskfall_SystemMessage_SaveScreenShot& message);

private:
    // One of the modes with the audio it was made with; the mode goes first, its audio right after it.
    template <class Mode> struct OwnedMode
    {
        std::unique_ptr<X_AudioImplementation> audio;
        std::unique_ptr<Mode> mode;
        void release();
    };

    void init(X_VideoInterface* renderer, HINSTANCE instance, HWND window);
    void build(X_VideoInterface* renderer, HINSTANCE instance, HWND window);
    void deinit();
    void registerOwner();
    void createSettings(O_Script& script);
    void playStartupVideo();
    void beginStartupScreen();
    void applyDetailSettings();
    X_AudioImplementation* newAudio(std::unique_ptr<X_AudioImplementation>& slot);
    void buildModes(X_VideoInterface* renderer, HINSTANCE instance, HWND window);
    void requestFirstMode();
    void releaseModes();
    void releaseSettings();

    bool m_built = false;
    Duskfall_ModeFactory* m_factory = nullptr;
    std::unique_ptr<O_FileDirectoryChange> m_dataDirectory;
    OwnedMode<Duskfall_ConsoleModeInterface> m_console;
    OwnedMode<Duskfall_StatisticsModeInterface> m_statistics;
    OwnedMode<X_HUDMode> m_hud;
    OwnedMode<X_BasicModeBase> m_menu;
    OwnedMode<Duskfall_GameModeInterface> m_game;
    OwnedMode<X_GraphicNovelMode> m_graphicNovel;
    std::unique_ptr<X_SharedDB> m_sharedDB;
    std::unique_ptr<Duskfall_CameraConfig> m_cameraConfig;
    std::unique_ptr<Duskfall_CharacterConfig> m_characterConfig;
    std::unique_ptr<Duskfall_ProjectileConfig> m_projectileConfig;
    std::unique_ptr<Duskfall_DecalConfig> m_decalConfig;
    std::unique_ptr<Duskfall_PathsConfig> m_pathsConfig;
    std::unique_ptr<Duskfall_CinematicConfig> m_cinematicConfig;
    std::unique_ptr<Duskfall_SaveGameConfig> m_saveGameConfig;
    std::unique_ptr<Duskfall_ActivationConfig> m_activationConfig;
    std::unique_ptr<Duskfall_ParticleConfig> m_particleConfig;
    std::unique_ptr<Duskfall_ParentalLockConfig> m_parentalLockConfig;
    std::unique_ptr<Duskfall_PainkillerConfig> m_painkillerConfig;
    std::unique_ptr<Duskfall_SlowMotionConfig> m_slowMotionConfig;
    std::unique_ptr<Duskfall_StartupConfig> m_startupConfig;
    std::unique_ptr<Duskfall_LoadingScreenConfig> m_loadingScreenConfig;
    std::unique_ptr<Duskfall_GameModeConfig> m_gameModeConfig;
    std::unique_ptr<Duskfall_GlobalModeSettingsConfig> m_globalModeSettingsConfig;
    std::unique_ptr<Duskfall_SaveGameInterface> m_saveGames;
    Duskfall_GameInfo m_gameInfo;
    X_ObjectID m_ownerID;
    // The screenshot test hook (DUSKFALL_SCREENSHOT_FRAMES).
    void takeScheduledScreenShots();
    bool m_shotScheduleRead = false;
    std::vector<unsigned long> m_shotFrames;
    unsigned long m_loopFrames = 0;
    // The loading screen keeps pointers into these while it runs: the tables' pictures and the bar's layout.
    std::os m_startupPicture;
    std::os m_shutdownPicture;
    bool m_shutdownPictureSet = false;
    LoadingPhaseTable m_startupTable{"", nullptr};
    LoadingPhaseTable m_shutdownTable{"", nullptr};
    LoadingScreenLayout m_layout{};
};
