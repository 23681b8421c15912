#pragma once

// The game's mode switch. Its construction builds the whole game under the start-up loading screen, in a fixed
// order: the current directory "data", the sixteen settings records of globalconfig.txt, the shared database,
// the save-game interface, and the six modes (console, statistics, HUD, game, graphic novel, menu), each with
// its own audio; then it asks for the first mode ("menu", or "game" loading the save game named on the command
// line). It answers the base's questions about the modes, turns its save-game requests into game operations,
// obeys the DFS_* messages (under the object name "Duskfall_ModeSwitch") and tears everything down in reverse
// order. The modes come from the program's factory; the application drives it through the mode services'
// interface. Main thread only.

#include "modes/Duskfall_GameInfo.h"
#include "modes/Duskfall_ModeServices.h"
#include "modes/LoadingScreen.h"
#include "modes/X_ModeSwitch.h"

#include "messages/X_ObjectID.h"

#include <memory>
#include <optional>
#include <span>
#include <vector>

class Duskfall_ConsoleModeInterface;
class Duskfall_GlobalConfig;
class Duskfall_GameModeInterface;
class Duskfall_ModeFactory;
class Duskfall_ShellInterface;
class Duskfall_SaveGameInterface;
class Duskfall_StatisticsModeInterface;
class Duskfall_SystemMessage_ConsoleModeToggle;
class Duskfall_SystemMessage_SaveScreenShot;
class Duskfall_SystemMessage_StatisticsModeToggle;
class O_FileDirectoryChange;
class X_AudioImplementation;
class X_GraphicNovelMode;
class X_HUDMode;
class X_SharedDB;

class Duskfall_ModeSwitch final : public X_ModeSwitch, public Duskfall_ModeServices::ModeSwitch
{
public:
    // The renderer, the quit handler, the shell and the factory are observed and outlive the mode switch; without
    // a shell (null) no window is shown or placed and no start-up clip plays. The build's exceptions pass out after
    // everything built so far is torn down again.
    Duskfall_ModeSwitch(X_VideoInterface* renderer, HINSTANCE instance, HWND window, QuitHandler* quitHandler,
                        Duskfall_ShellInterface* shell, Duskfall_ModeFactory* factory);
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
    std::vector<int> getSaveSlots() override;

    void update(const X_TimeUpdate& frame, float rawFrameTime) override;
    void render() override;
    bool isPlaying() const override;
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
    void playStartupVideo();
    void beginStartupScreen();
    void applyDetailSettings();
    X_AudioImplementation* newAudio(std::unique_ptr<X_AudioImplementation>& slot);
    void buildModes(X_VideoInterface* renderer, HINSTANCE instance, HWND window);
    void requestFirstMode();
    void releaseModes();

    // Where each mode stands in the base's lists: its kind, its index in that kind's list and its name.
    enum class ModeKind
    {
        Background,
        Overlay,
        Basic,
    };
    struct ModeSlot
    {
        ModeKind kind;
        unsigned index;
        const std::os& name;
        X_ModeBase* (Duskfall_ModeSwitch::*mode)() const;
    };
    static std::span<const ModeSlot> modeSlots();
    static const ModeSlot* findSlot(ModeKind kind, unsigned index);
    static const ModeSlot* findSlot(ModeKind kind, const std::os& name);
    static const std::os& slotName(const ModeSlot* slot);
    X_ModeBase* slotMode(const ModeSlot* slot) const;
    unsigned countModes(ModeKind kind) const;
    X_ModeBase* gameMode() const;
    X_ModeBase* menuMode() const;
    X_ModeBase* graphicNovelMode() const;
    X_ModeBase* hudMode() const;
    X_ModeBase* consoleMode() const;
    X_ModeBase* statisticsMode() const;

    Duskfall_ShellInterface* m_shell = nullptr;
    Duskfall_ModeFactory* m_factory = nullptr;
    std::unique_ptr<O_FileDirectoryChange> m_dataDirectory;
    OwnedMode<Duskfall_ConsoleModeInterface> m_console;
    OwnedMode<Duskfall_StatisticsModeInterface> m_statistics;
    OwnedMode<X_HUDMode> m_hud;
    OwnedMode<X_BasicModeBase> m_menu;
    OwnedMode<Duskfall_GameModeInterface> m_game;
    OwnedMode<X_GraphicNovelMode> m_graphicNovel;
    std::unique_ptr<X_SharedDB> m_sharedDB;
    std::unique_ptr<Duskfall_GlobalConfig> m_config;
    std::unique_ptr<Duskfall_SaveGameInterface> m_saveGames;
    Duskfall_GameInfo m_gameInfo;
    X_ObjectID m_ownerID;
    // The screenshot and quit test hooks (DUSKFALL_SCREENSHOT_FRAMES, DUSKFALL_QUIT_FRAME).
    void runFrameTestHooks();
    bool m_shotScheduleRead = false;
    std::vector<unsigned long> m_shotFrames;
    std::optional<unsigned long> m_quitFrame;
    unsigned long m_loopFrames = 0;
    // The loading screen keeps pointers into these while it runs: the tables' pictures and the bar's layout.
    std::os m_startupPicture;
    std::os m_shutdownPicture;
    bool m_shutdownPictureSet = false;
    LoadingPhaseTable m_startupTable{"", nullptr};
    LoadingPhaseTable m_shutdownTable{"", nullptr};
    LoadingScreenLayout m_layout{};
};
