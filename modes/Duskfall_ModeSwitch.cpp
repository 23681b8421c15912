/*
 * Builds the game's modes through the factory, answers the base class's questions about them, and
 * tears them down again. Settings, loading screen, shared database and modes come in that order,
 * because later steps read what earlier ones left in the members. One slot per mode owns the mode
 * beside its audio, while m_gameInfo and m_saveGames hold plain pointers to modes. Lookups by
 * kind, index or name go through one static table whose rows call an accessor, so they follow the
 * slots as these fill and empty. Save and load requests are handed on to the game mode.
 */
#include "modes/Duskfall_ModeSwitch.h"

#include "audio/X_AudioImplementation.h"
#include "audio/X_AudioImplementationShared.h"
#include "control/X_InputSystem.h"
#include "effects/PS_TextureCombiner.h"
#include "kf2/KF_MeshBuilder.h"
#include "messages/X_Dump.h"
#include "messages/X_Message.h"
#include "messages/X_MessageQueue.h"
#include "messages/X_ObjectIDImplementation.h"
#include "modes/Duskfall_ConsoleModeInterface.h"
#include "modes/Duskfall_GameModeInterface.h"
#include "modes/Duskfall_ModeFactory.h"
#include "modes/Duskfall_SaveGameInterface.h"
#include "modes/Duskfall_ShellInterface.h"
#include "modes/Duskfall_StatisticsModeInterface.h"
#include "modes/X_BasicModeBase.h"
#include "modes/X_GameModeBase.h"
#include "modes/X_GraphicNovelMode.h"
#include "modes/X_HUDMode.h"
#include "modes/X_SystemMessage.h"
#include "modes/X_VideoInterface.h"
#include "settings/DuskfallAdvancedDialog.h"
#include "settings/DuskfallCommandLine.h"
#include "settings/DuskfallParentalLock.h"
#include "settings/Duskfall_DetailSettings.h"
#include "settings/Duskfall_GlobalConfig.h"
#include "settings/Duskfall_GlobalModeSettingsConfig.h"
#include "settings/Duskfall_LoadingScreenConfig.h"
#include "settings/Duskfall_PathsConfig.h"
#include "settings/Duskfall_SaveGameConfig.h"
#include "settings/Duskfall_StartupConfig.h"
#include "shareddb/X_SharedDB.h"
#include "shareddb/X_SharedDBParticle.h"
#include "shareddb/X_SharedDBSkin.h"
#include "shareddb/X_SharedDBSound.h"
#include "shareddb/X_SharedDBSurfaceMaterial.h"

#include "G_Image.h"
#include "O_File.h"
#include "O_ProcessTimes.h"
#include "O_Profile.h"
#include "O_Script.h"
#include "O_System.h"
#include "P_Map.h"
#include "Win32_Hooks.h"

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <span>
#include <sstream>

namespace {
const std::os kGame = "game";
const std::os kMenu = "menu";
const std::os kConsole = "console";
const std::os kStatistics = "statistics";
const std::os kGraphicNovel = "graphicnovel";
const std::os kHUD = "HUD";
// Returned by reference where a lookup finds no slot, so it has to outlive the call.
const std::os kNone;
constexpr const char* kDataDirectory = "data";
constexpr const char* kSettingsFile = "globalconfig.txt";
constexpr const char* kOwnerName = "Duskfall_ModeSwitch";

// The rows stand in the order in which the build completes them; the DF_GMB_ rows fall inside
// createGameMode, between the HUD and the graphic novel. A build step that moves takes its row
// with it.
constexpr LoadingPhase kStartupPhases[] = {
    {"DF_MS_SHAREDDB", 643.0f},
    {"DF_MS_CONSOLEMODE", 124.0f},
    {"DF_MS_STATISTICSMODE", 6.0f},
    {"DF_MS_HUDMODE", 96.0f},
    {"DF_GMB_WEAPON", 111.0f},
    {"DF_GMB_PARTICLE", 204.0f},
    {"DF_GMB_SKINITEM", 1.0f},
    {"DF_GMB_CHARACTER", 1.0f},
    {"DF_GMB_CAMERA", 7.0f},
    {"DF_GMB_LEVELITEM", 1.0f},
    {"DF_GMB_DECAL", 283.0f},
    {"DF_GMB_PROJECTILE", 163.0f},
    {"DF_MS_GRAPHICNOVELMODE", 162.0f},
    {"DF_MS_MENUMODE", 54.0f},
    {"DF_MS_FLUSH", 3.0f},
    {"DONE", 0.0f},
    {nullptr, 0.0f},
};

// Follows the order of the teardown: the game's DF_GM_CLEANUP rows lead because releaseModes frees
// the game before the menu, and the shared database and the configuration come after the modes.
constexpr LoadingPhase kShutdownPhases[] = {
    {"DF_GM_CLEANUP1", 15.0f},
    {"DF_GM_CLEANUP2", 1.0f},
    {"DF_GM_CLEANUP3", 1.0f},
    {"DF_GM_CLEANUP4", 1.0f},
    {"DF_GM_CLEANUP5", 1.0f},
    {"DF_GM_CLEANUP6", 12.0f},
    {"DF_MS_MENU_DEINIT", 36.0f},
    {"DF_MS_GRAPHICNOVEL_DEINIT", 1.0f},
    {"DF_MS_SHAREDDB_DEINIT", 30.0f},
    {"DF_MS_GC_DEINIT", 1.0f},
    {"DONE", 0.0f},
    {nullptr, 0.0f},
};

// Reports a phase as finished in one step, at the full fraction of 1.0. The name has to match a
// row of the phase table in use.
void completePhase(const char* phase)
{
    stepLoadingScreen(phase, 1.0f);
}

// A profile section over part of the build, open only while the program profiles.
class BuildSection
{
public:
    // The name is used only when profiling is on; otherwise the optional stays empty and the
    // destructor has nothing to close.
    explicit BuildSection(const char* name)
    {
        if (DuskfallCommandLine::isProfile()) {
            m_section.emplace(name);
        }
    }

private:
    std::optional<O_Profile> m_section;
};

} // namespace

// The mode goes first because it still holds a plain pointer to the audio. Works on a slot with
// audio but no mode, as a failed creation leaves it, and does nothing on an empty one.
template <class Mode> void Duskfall_ModeSwitch::OwnedMode<Mode>::release()
{
    mode.reset();
    audio.reset();
}

// The object is fully built or the constructor throws; no half-built mode switch reaches the
// caller.
Duskfall_ModeSwitch::Duskfall_ModeSwitch(X_VideoInterface* renderer, HINSTANCE instance, HWND window,
                                         QuitHandler* quitHandler, Duskfall_ShellInterface* shell,
                                         Duskfall_ModeFactory* factory)
    : X_ModeSwitch(renderer, instance, window, quitHandler), m_shell(shell), m_factory(factory)
{
    init(renderer, instance, window);
}

Duskfall_ModeSwitch::~Duskfall_ModeSwitch()
{
    deinit();
}

// C++ does not run the destructor of an object whose constructor threw, so the teardown of a
// partial build has to happen here before the exception goes on to the caller.
void Duskfall_ModeSwitch::init(X_VideoInterface* renderer, HINSTANCE instance, HWND window)
{
    try {
        build(renderer, instance, window);
    } catch (...) {
        // Every mode's audio sits beside the mode in its slot, so the teardown deletes the audio of a mode whose
        // construction failed exactly once, with the rest.
        endLoadingScreen();
        deinit();
        throw;
    }
}

// Does the whole start-up in an order that matters: owner ID, parental lock, data directory,
// settings, window, loading screen, detail limits, shared database, modes. Any step may throw;
// init then takes down whatever exists. The first mode to show is chosen by message at the end,
// once all modes stand.
void Duskfall_ModeSwitch::build(X_VideoInterface* renderer, HINSTANCE instance, HWND window)
{
    // The load of a save game named on the command line; addressed before anything is built, so that a file that
    // is no save game fails the build at once.
    X_SystemMessage_LoadGameFromFile loadMessage;
    const std::os saveGameFile = DuskfallCommandLine::getSaveGameFile();
    const bool profile = DuskfallCommandLine::isProfile();
    if (profile) {
        // Drops what was measured so far and opens a frame for the build alone; it is closed after
        // the block below, when the outer section has ended.
        O_Profile::endFrame();
        O_Profile::reset();
        O_Profile::startFrame();
    }
    {
        BuildSection section("ModeSwitch");
        // Comes first because the modes are later given the address of m_ownerID.
        registerOwner();

        const bool parentalLock = isParentalLockOn();
        // The lock reaches 2D audio, 3D audio and the world services separately, and before any
        // mode or its audio is created.
        X_AudioImplementationShared::setParentalLock2D(parentalLock);
        X_AudioImplementationShared::setParentalLock3D(parentalLock);
        m_factory->setParentalLock(parentalLock);

        // Held as a member until deinit, so the relative name of the settings file, and later
        // relative names, are looked up under the data directory.
        m_dataDirectory = std::make_unique<O_FileDirectoryChange>(kDataDirectory);
        X_InputSystem::loadKeyNames();

        if (!saveGameFile.empty()) {
            loadMessage.setFileName(saveGameFile);
            loadMessage.setReceiver(*getObjectID());
        }

        auto script = std::make_unique<O_Script>(kSettingsFile);
        m_config = std::make_unique<Duskfall_GlobalConfig>(*script);
        // Needs m_config for the clip's name, and runs before the window is placed and the loading
        // screen starts.
        playStartupVideo();
        O_ProcessTimes::report("settings read");
        if (m_shell) {
            m_shell->placeGameWindow();
        }
        O_ProcessTimes::report("display mode set");
        beginStartupScreen();
        O_ProcessTimes::report("loading screen shown");
        // The limits are static settings of the shared database's classes, so they can be set
        // before the database exists and are in force when it loads.
        applyDetailSettings();

        m_sharedDB = std::make_unique<X_SharedDB>(m_config->getPaths().getSharedDBPath());
        completePhase("DF_MS_SHAREDDB");
        // Created empty so that its address can go to the game mode; buildModes calls its init
        // once the modes it refers to exist.
        m_saveGames = std::make_unique<Duskfall_SaveGameInterface>();

        buildModes(renderer, instance, window);

        {
            BuildSection flush("ModeSwitch flush");
            P_Map::doneLoadingMaps();
            // What the build needed only while it loaded: the images decoded for the particles of start-up are in
            // their pages now, and the keyframe builders' buffers grow again at the first level.
            PS_TextureCombiner::clearCache();
            KF2::freeWorkBuffers();
            completePhase("DF_MS_FLUSH");
        }
        // Released within the profiled section, so that its cost counts towards the build.
        script.reset();
    }
    if (profile) {
        O_Profile::endFrame();
        // The dump is addressed to the console mode by name, so it can be parsed only after
        // buildModes. The table is printed before the reset below discards the build's figures.
        if (DuskfallCommandLine::isEnableLoadingStats()) {
            const X_MessagePointer dump(X_Message::parseOrReport("X_ConsoleMode->CM_MemoryDump( 0 );", kOwnerName));
            X_MessageQueue::send(dump.get(), m_ownerID);
            X_Dump::profileTable("Game init statistics:");
        }
        O_Profile::reset();
    }
    // Parsed this late because a message line can be refused while the object it names does not
    // exist; by now the modes are built.
    m_config->getGlobalModeSettings().parseMessages();
    m_game.mode->startServices();

    // With a save game named, two messages go out: first the switch to the game, then the load.
    // Without one, a single switch to the menu is sent.
    if (!saveGameFile.empty()) {
        X_SystemMessage_ModeSwitch toGame(kGame);
        toGame.setReceiver(*getObjectID());
        X_MessageQueue::send(&toGame, X_ObjectID());
        X_MessageQueue::send(&loadMessage, m_ownerID);
    } else {
        X_SystemMessage_ModeSwitch toMenu(kMenu);
        toMenu.setReceiver(*getObjectID());
        X_MessageQueue::send(&toMenu, X_ObjectID());
    }
    completePhase("DONE");
    endLoadingScreen();
}

// Gives this object a second ID beside the one from getObjectID: this one receives the DFS_*
// messages, the other the S_* messages. deinit must free it, or the pool would go on naming an
// object that is gone.
void Duskfall_ModeSwitch::registerOwner()
{
    auto& pool = X_ObjectIDImplementation<Duskfall_ModeSwitch>::instance();
    m_ownerID = pool.allocateID(this);
    pool.setName(m_ownerID.getObjectNumber(), kOwnerName);
}

void Duskfall_ModeSwitch::playStartupVideo()
{
    // Any one of these is enough to skip the clip: no application shell, start-up skipped on the
    // command line, an audio setting of 0, or the parental lock.
    if (!m_shell || DuskfallCommandLine::isSkipStartup() || DuskfallAdvancedDialog::getAudio() == 0 ||
        isParentalLockOn()) {
        return;
    }
    m_shell->showGameWindow();
    // A clip that cannot be played is no reason to stop.
    (void)m_shell->playVideo(m_config->getStartup().getStartupVideoName().c_str());
}

// Prepares both loading screens from the settings, but starts only the start-up one. The layout,
// picture names and tables are members because the loading screen works with pointers to them long
// after this call returns.
void Duskfall_ModeSwitch::beginStartupScreen()
{
    const Duskfall_LoadingScreenConfig& settings = m_config->getLoadingScreen();
    m_factory->setNetworkCalculationScreen(settings.getAINetworkCalculationScreen().c_str());
    m_layout = LoadingScreenLayout{
        settings.getProgressBarScreenX(),
        settings.getProgressBarScreenY(),
        settings.getProgressBarWidth(),
        settings.getProgressBarHeight(),
        settings.getProgressBar1Filename().c_str(),
        settings.getProgressBar1AlphaFilename().c_str(),
        settings.getProgressBar2Filename().c_str(),
        settings.getProgressBar2AlphaFilename().c_str(),
    };
    setLoadingScreenLayout(&m_layout);
    // Copied into a member because the table keeps its c_str() and the shutdown screen still runs
    // after deinit has freed m_config. Assigning the member again would leave the table with a
    // stale pointer.
    m_shutdownPicture = settings.getGameExitScreen();
    m_shutdownTable = LoadingPhaseTable{m_shutdownPicture.c_str(), kShutdownPhases};
    // From here on getShutdownPhases answers the table; deinit clears the flag again, also when
    // the header check below throws.
    m_shutdownPictureSet = true;
    m_startupPicture = settings.getMenuLoadingScreen();
    m_startupTable = LoadingPhaseTable{m_startupPicture.c_str(), kStartupPhases};
    // The shutdown screen's picture is first drawn at quit and decoded then. A picture that is missing, of an
    // unknown kind or without a sound header is reported now, before play; pixels broken behind a sound header
    // can only be found by decoding them and are reported at quit, as any failure during play is.
    G_Image::checkHeader(m_shutdownPicture.c_str());
    beginLoadingScreen(&m_startupTable);
}

// Has to run after the settings are read and before the shared database and the game mode are
// made, since both are built under these limits. The decal and projectile records passed here
// belong to the same m_config that createGameMode receives.
void Duskfall_ModeSwitch::applyDetailSettings()
{
    applyAdvancedDetailSettings(m_config->getDecal(), m_config->getProjectile());
    X_SharedDBSoundVariant::setSoundVariationLimit(getSoundVariationLimit());
    X_SharedDBSkin::setTextureSetLimit(getCharacterVariationLimit());
    X_SharedDBSurfaceMaterial::setMaterialVariationLevel(getMaterialVariationLevel());
    X_SharedDBParticle::setParticleDetailLevel(DuskfallAdvancedDialog::getParticleDetail());
}

// Needs m_sharedDB. The slot owns the audio and the mode gets the plain pointer. Calling this for
// a slot in use would delete the audio its mode still points to, so each slot is filled once per
// build.
X_AudioImplementation* Duskfall_ModeSwitch::newAudio(std::unique_ptr<X_AudioImplementation>& slot)
{
    slot = std::make_unique<X_AudioImplementation>(m_sharedDB->getSoundCategories(), m_sharedDB->getMusic());
    return slot.get();
}

// The order follows who needs whom: the game takes the HUD's object ID, the save games take the
// game, the graphic novel and the HUD, and the menus take the save games. Each audio is in its
// slot before the factory is called, so a throwing factory leaves nothing unowned.
void Duskfall_ModeSwitch::buildModes(X_VideoInterface* renderer, HINSTANCE instance, HWND window)
{
    const bool developer = DuskfallCommandLine::isDeveloper();
    {
        BuildSection section("Console mode");
        const Duskfall_ModeFactory::ModeContext context{renderer, newAudio(m_console.audio), instance, window, m_shell};
        m_console.mode = m_factory->createConsoleMode(context, &m_ownerID);
        // The sink lies inside the console mode, which is why releaseModes clears it before
        // freeing the console.
        X_Dump::setSink(developer ? m_console.mode->getVerboseInterface() : nullptr);
        completePhase("DF_MS_CONSOLEMODE");
    }
    {
        BuildSection section("Statistics mode");
        const Duskfall_ModeFactory::ModeContext context{renderer, newAudio(m_statistics.audio), instance, window, m_shell};
        // The statistics and HUD modes receive the address of m_gameInfo while it has no game yet;
        // the game is entered further down.
        m_statistics.mode = m_factory->createStatisticsMode(context, &m_gameInfo);
        completePhase("DF_MS_STATISTICSMODE");
    }
    {
        BuildSection section("HUD mode");
        const Duskfall_ModeFactory::ModeContext context{renderer, newAudio(m_hud.audio), instance, window, m_shell};
        m_hud.mode = m_factory->createHUDMode(context, &m_gameInfo, m_sharedDB.get());
        showOverlay(m_hud.mode.get(), false, false);
        m_hud.mode->setStatus(X_OverlaidModeBase::kShownWithoutFocus);
        m_hud.mode->startFadeIn();
        completePhase("DF_MS_HUDMODE");
        // In a developer run the console shows from the start without taking the focus, and
        // without its command line.
        if (developer) {
            m_console.mode->getMode()->setStatus(X_OverlaidModeBase::kShownWithoutFocus);
            m_console.mode->setCommandLineVisible(false);
        }
    }
    {
        BuildSection section("Game mode");
        const Duskfall_ModeFactory::ModeContext context{renderer, newAudio(m_game.audio), instance, window, m_shell};
        // The values follow the member order of GameModeSetup. The three object IDs have the same
        // pointer type, so the compiler would accept them swapped, and messages would then go to
        // the wrong receiver.
        const Duskfall_ModeFactory::GameModeSetup setup{
            m_sharedDB.get(), getObjectID(), &m_ownerID, m_hud.mode->getObjectID(), m_saveGames.get(),
        };
        m_game.mode = m_factory->createGameMode(context, setup, *m_config);
        m_gameInfo.setGameMode(m_game.mode.get());
    }
    {
        BuildSection section("Graphic novel mode");
        const Duskfall_ModeFactory::ModeContext context{renderer, newAudio(m_graphicNovel.audio), instance, window, m_shell};
        m_graphicNovel.mode = m_factory->createGraphicNovelMode(context, m_sharedDB.get(), getObjectID(), &m_ownerID);
        completePhase("DF_MS_GRAPHICNOVELMODE");
    }
    // Must follow the three modes it is given and precede the menus, which receive m_saveGames
    // ready for use.
    m_saveGames->init(&m_config->getSaveGame(), m_sharedDB->getStringTable(), m_game.mode.get(),
                      m_graphicNovel.mode.get(), m_hud.mode.get());
    {
        BuildSection section("Menus");
        const Duskfall_ModeFactory::ModeContext context{renderer, newAudio(m_menu.audio), instance, window, m_shell};
        m_menu.mode =
            m_factory->createMenuMode(context, getObjectID(), &m_ownerID, m_saveGames.get(), &m_gameInfo, developer);
        completePhase("DF_MS_MENUMODE");
        m_gameInfo.setGraphicNovelMode(m_graphicNovel.mode.get());
    }
}

// Undoes the build from any stage, so each step copes with a member that was never set. Modes go
// first because they use the rest: the menu and the game point to the save games, the audio was
// made from the shared database, and the game mode uses the settings records.
void Duskfall_ModeSwitch::deinit()
{
    Sys.verbose("Mode switch: tearing down after %d frames\n", getFramesRendered());
    releaseModes();
    m_saveGames.reset();
    m_sharedDB.reset();
    completePhase("DF_MS_SHAREDDB_DEINIT");
    m_config.reset();
    completePhase("DF_MS_GC_DEINIT");
    m_dataDirectory.reset();
    // Invalid when the build failed before registerOwner. Invalidating after the release keeps a
    // second call from freeing the same ID twice.
    if (m_ownerID.isValid()) {
        X_ObjectIDImplementation<Duskfall_ModeSwitch>::instance().freeID(m_ownerID);
        m_ownerID.invalidate();
    }
    // The layout and both phase tables point into this object, and the running shutdown screen is past its last
    // step: it ends here, so that no later report reads a table that is gone.
    endLoadingScreen();
    setLoadingScreenLayout(nullptr);
    m_shutdownPictureSet = false;
    // The base class is taken down last, because releaseModes still calls its forgetMode and
    // removeOverlay.
    X_ModeSwitch::deinit();
}

// Takes each mode out of the base class before deleting it, so the base keeps no pointer to it.
// The release calls stand outside the null checks because a slot can hold audio without a mode.
// The game goes before the HUD, whose object ID it was given, and the console goes last.
void Duskfall_ModeSwitch::releaseModes()
{
    if (m_game.mode) {
        if (X_GameModeBase* mode = m_game.mode->getMode()) {
            forgetMode(mode);
        }
        // The game information is asked every frame; it must never see a deleted game.
        m_gameInfo.setGameMode(nullptr);
    }
    m_game.release();
    if (m_menu.mode) {
        forgetMode(m_menu.mode.get());
    }
    m_menu.release();
    completePhase("DF_MS_MENU_DEINIT");
    if (m_statistics.mode) {
        removeOverlay(m_statistics.mode->getMode());
    }
    m_statistics.release();
    // Same rule as for the game: m_gameInfo drops its pointer before the mode is deleted.
    if (m_graphicNovel.mode) {
        forgetMode(m_graphicNovel.mode.get());
        m_gameInfo.setGraphicNovelMode(nullptr);
    }
    m_graphicNovel.release();
    completePhase("DF_MS_GRAPHICNOVEL_DEINIT");
    if (m_hud.mode) {
        removeOverlay(m_hud.mode.get());
    }
    m_hud.release();
    X_Dump::setSink(nullptr);
    if (m_console.mode) {
        removeOverlay(m_console.mode->getMode());
    }
    m_console.release();
}

// Null until beginStartupScreen has filled the table, and again after deinit.
const LoadingPhaseTable* Duskfall_ModeSwitch::getShutdownPhases() const
{
    return m_shutdownPictureSet ? &m_shutdownTable : nullptr;
}

void Duskfall_ModeSwitch::update(const X_TimeUpdate& frame, float rawFrameTime)
{
    X_ModeSwitch::update(frame, rawFrameTime);
}

// Test hooks, off unless their variables are set. DUSKFALL_SCREENSHOT_FRAMES lists frame counts ("0,60"): when
// that many frames of the frame loop have been drawn, the mode switch is sent DFS_SaveScreenShot, as F10 sends it.
// At 0 the front buffer still holds the last frame of the loading screen. DUSKFALL_QUIT_FRAME is one frame count:
// then the mode switch is sent S_Quit, so a scripted run ends through the program's own quit and teardown.
void Duskfall_ModeSwitch::runFrameTestHooks()
{
    // The environment is read once, at the first frame; later changes to the variables have no
    // effect.
    if (!m_shotScheduleRead) {
        m_shotScheduleRead = true;
        if (const char* list = std::getenv("DUSKFALL_SCREENSHOT_FRAMES")) {
            std::istringstream in(list);
            std::string item;
            while (std::getline(in, item, ',')) {
                char* end = nullptr;
                const unsigned long frame = std::strtoul(item.c_str(), &end, 10);
                // When strtoul finds no number it leaves end at the start of the item, and the
                // item is skipped: "0,x,60" gives 0 and 60.
                if (end != item.c_str()) {
                    m_shotFrames.push_back(frame);
                }
            }
        }
        // Kept as an optional, so that a quit at frame 0 differs from no quit at all.
        if (const char* quitFrame = std::getenv("DUSKFALL_QUIT_FRAME")) {
            char* end = nullptr;
            const unsigned long frame = std::strtoul(quitFrame, &end, 10);
            if (end != quitFrame) {
                m_quitFrame = frame;
            }
        }
    }
    // Scripted keys and mouse (DUSKFALL_INPUT_EVENTS) go in before the frame reads its input.
    win32_runInputTestHook(m_loopFrames);
    // The list is neither sorted nor cleared of duplicates: a count listed twice sends two
    // messages at that frame.
    for (const unsigned long frame : m_shotFrames) {
        if (frame == m_loopFrames) {
            // The figures come from the snapshot render takes after each frame, so at 0 there is
            // none from the loop to report.
            if (X_VideoInterface* renderer = getRenderer(); renderer && m_loopFrames > 0) {
                Sys.verbose("Screenshot frame: %d polygons rendered in %d primitives\n",
                            renderer->getPolygonsRendered(), renderer->getPrimitivesRendered());
            }
            Duskfall_SystemMessage_SaveScreenShot message;
            message.setReceiver(m_ownerID);
            X_MessageQueue::send(&message, X_ObjectID());
        }
    }
    // Sent after the shots of the same frame, so that a run can end right after its last shot.
    if (m_quitFrame && *m_quitFrame == m_loopFrames) {
        X_SystemMessage_Quit quit;
        quit.setReceiver(*getObjectID());
        X_MessageQueue::send(&quit, X_ObjectID());
    }
}

void Duskfall_ModeSwitch::render()
{
    // Runs before the count goes up, so the hooks see the number of frames already drawn: the
    // first call sees 0, and a shot listed as 60 is sent at the start of the 61st call.
    runFrameTestHooks();
    ++m_loopFrames;
    X_ModeSwitch::render();
    // What the frame drew, for the statistics overlay and the screenshot hook.
    if (X_VideoInterface* renderer = getRenderer()) {
        renderer->takeStatisticsSnapshot();
    }
}

bool Duskfall_ModeSwitch::isPlaying() const
{
    const X_ModeBase* game = gameMode();
    // The first test also guards the last: gameMode is null whenever the slot is empty, so
    // m_game.mode is not dereferenced then, and two null modes do not count as playing.
    return game && getCurrentMode() == game && !m_game.mode->isPaused();
}

void Duskfall_ModeSwitch::activateAll()
{
    X_ModeSwitch::activateAll();
}

void Duskfall_ModeSwitch::deactivateAll()
{
    X_ModeSwitch::deactivateAll();
}

void Duskfall_ModeSwitch::profileFrame(const X_TimeUpdate&)
{
    if (m_statistics.mode) {
        m_statistics.mode->updateProfileDisplay();
    }
}

// On true the caller has a running screen, which deinit steps and finally ends; on false nothing
// was started.
bool Duskfall_ModeSwitch::beginShutdownScreen()
{
    const LoadingPhaseTable* phases = getShutdownPhases();
    if (!phases) {
        return false;
    }
    beginLoadingScreen(phases);
    return true;
}

// The slot holds an interface and the mode proper comes from getMode, as with the console and
// statistics; the menu, graphic novel and HUD slots hold the mode itself. These accessors share
// one signature so that the slot table can point to them.
X_ModeBase* Duskfall_ModeSwitch::gameMode() const
{
    return m_game.mode ? m_game.mode->getMode() : nullptr;
}

X_ModeBase* Duskfall_ModeSwitch::menuMode() const
{
    return m_menu.mode.get();
}

X_ModeBase* Duskfall_ModeSwitch::graphicNovelMode() const
{
    return m_graphicNovel.mode.get();
}

X_ModeBase* Duskfall_ModeSwitch::hudMode() const
{
    return m_hud.mode.get();
}

X_ModeBase* Duskfall_ModeSwitch::consoleMode() const
{
    return m_console.mode ? m_console.mode->getMode() : nullptr;
}

X_ModeBase* Duskfall_ModeSwitch::statisticsMode() const
{
    return m_statistics.mode ? m_statistics.mode->getMode() : nullptr;
}

// The index counts within a kind and fixes a mode's place, whether or not it is built. The game
// stands twice, as Background 0 and Basic 0. With all six modes built the counts are 1, 3 and 3.
std::span<const Duskfall_ModeSwitch::ModeSlot> Duskfall_ModeSwitch::modeSlots()
{
    // Every mode once per list it stands in; a slot's mode is null while it is not built.
    static const ModeSlot slots[] = {
        {ModeKind::Background, 0, kGame, &Duskfall_ModeSwitch::gameMode},
        {ModeKind::Overlay, 0, kHUD, &Duskfall_ModeSwitch::hudMode},
        {ModeKind::Overlay, 1, kConsole, &Duskfall_ModeSwitch::consoleMode},
        {ModeKind::Overlay, 2, kStatistics, &Duskfall_ModeSwitch::statisticsMode},
        {ModeKind::Basic, 0, kGame, &Duskfall_ModeSwitch::gameMode},
        {ModeKind::Basic, 1, kMenu, &Duskfall_ModeSwitch::menuMode},
        {ModeKind::Basic, 2, kGraphicNovel, &Duskfall_ModeSwitch::graphicNovelMode},
    };
    return slots;
}

// Finds the row even when its mode is not built; null means there is no such row, as for Overlay
// 3.
const Duskfall_ModeSwitch::ModeSlot* Duskfall_ModeSwitch::findSlot(ModeKind kind, unsigned index)
{
    for (const ModeSlot& slot : modeSlots()) {
        if (slot.kind == kind && slot.index == index) {
            return &slot;
        }
    }
    return nullptr;
}

const Duskfall_ModeSwitch::ModeSlot* Duskfall_ModeSwitch::findSlot(ModeKind kind, const std::os& name)
{
    for (const ModeSlot& slot : modeSlots()) {
        if (slot.kind == kind && slot.name == name) {
            return &slot;
        }
    }
    return nullptr;
}

// Takes the result of findSlot directly, so an unknown row and a mode not built both give null.
// The accessor is called anew each time, so a released mode is not handed out.
X_ModeBase* Duskfall_ModeSwitch::slotMode(const ModeSlot* slot) const
{
    return slot ? (this->*slot->mode)() : nullptr;
}

// The reference stays valid after the call, since both the table and kNone are static.
const std::os& Duskfall_ModeSwitch::slotName(const ModeSlot* slot)
{
    return slot ? slot->name : kNone;
}

// Counts only rows whose mode exists, so the result changes while modes are built and released.
unsigned Duskfall_ModeSwitch::countModes(ModeKind kind) const
{
    unsigned count = 0;
    for (const ModeSlot& slot : modeSlots()) {
        if (slot.kind == kind && (this->*slot.mode)()) {
            ++count;
        }
    }
    return count;
}

unsigned Duskfall_ModeSwitch::getBackgroundModeCount()
{
    return countModes(ModeKind::Background);
}

X_GameModeBase* Duskfall_ModeSwitch::getBackgroundMode(unsigned index)
{
    // The cast is unchecked and rests on the table: a row's mode must really have the type its
    // kind is cast to here, in getOverlay and in the basic mode lookups. A null mode stays null.
    return static_cast<X_GameModeBase*>(slotMode(findSlot(ModeKind::Background, index)));
}

const std::os& Duskfall_ModeSwitch::getBackgroundModeName(unsigned index)
{
    return slotName(findSlot(ModeKind::Background, index));
}

unsigned Duskfall_ModeSwitch::getOverlayCount()
{
    return countModes(ModeKind::Overlay);
}

X_OverlaidModeBase* Duskfall_ModeSwitch::getOverlay(unsigned index)
{
    return static_cast<X_OverlaidModeBase*>(slotMode(findSlot(ModeKind::Overlay, index)));
}

const std::os& Duskfall_ModeSwitch::getOverlayName(unsigned index)
{
    return slotName(findSlot(ModeKind::Overlay, index));
}

unsigned Duskfall_ModeSwitch::getBasicModeCount()
{
    return countModes(ModeKind::Basic);
}

X_BasicModeBase* Duskfall_ModeSwitch::findBasicMode(const std::os& name)
{
    return static_cast<X_BasicModeBase*>(slotMode(findSlot(ModeKind::Basic, name)));
}

X_BasicModeBase* Duskfall_ModeSwitch::getBasicMode(unsigned index)
{
    return static_cast<X_BasicModeBase*>(slotMode(findSlot(ModeKind::Basic, index)));
}

const std::os& Duskfall_ModeSwitch::getBasicModeName(unsigned index)
{
    return slotName(findSlot(ModeKind::Basic, index));
}

X_ModeBase* Duskfall_ModeSwitch::findMode(const std::os& name)
{
    // The first row with the name decides. "game" has two rows, but both lead to the same
    // accessor, so the order does not matter.
    for (const ModeSlot& slot : modeSlots()) {
        if (slot.name == name) {
            return (this->*slot.mode)();
        }
    }
    return nullptr;
}

// The slot is set before the request, so the operation finds it in place. Without a game mode the
// call does nothing.
void Duskfall_ModeSwitch::loadGame(int slot)
{
    if (m_game.mode) {
        m_game.mode->setOperationSlot(slot);
        m_game.mode->requestOperation(Duskfall_GameModeInterface::kOperationLoad);
    }
}

void Duskfall_ModeSwitch::loadGameFromFile(const std::os& fileName)
{
    if (m_game.mode) {
        // A load by file has no numbered slot, so it goes in under kLastSavedGame with the file
        // name set beside it, both before the request.
        m_game.mode->setOperationSlot(Duskfall_SaveGameInterface::kLastSavedGame);
        m_game.mode->setPendingFileName(fileName);
        m_game.mode->requestOperation(Duskfall_GameModeInterface::kOperationLoad);
    }
}

void Duskfall_ModeSwitch::saveGame(int slot)
{
    if (m_game.mode) {
        m_game.mode->setOperationSlot(slot);
        m_game.mode->requestOperation(Duskfall_GameModeInterface::kOperationSave);
    }
}

void Duskfall_ModeSwitch::autoSaveGame(const std::os& imageFileName)
{
    if (!m_game.mode || !m_saveGames) {
        return;
    }
    // The picture is read and stored before the operation is requested, so the game mode finds the
    // thumbnail in the save games object it shares with this class. If reading throws, no save has
    // been requested.
    const G_Image image(imageFileName.c_str());
    m_saveGames->storeThumbnail(image);
    m_game.mode->setOperationSlot(Duskfall_SaveGameInterface::getAutoSaveSlot());
    m_game.mode->requestOperation(Duskfall_GameModeInterface::kOperationAutoSave);
}

void Duskfall_ModeSwitch::loadLastSavedGame()
{
    // Uses the special slot value in place of a number and otherwise takes the same path as a
    // numbered load.
    loadGame(Duskfall_SaveGameInterface::kLastSavedGame);
}

bool Duskfall_ModeSwitch::isValidSaveGameFile(const std::os& fileName)
{
    // A static check, so it also works before m_saveGames exists.
    return Duskfall_SaveGameInterface::isSaveGameFile(fileName);
}

std::vector<int> Duskfall_ModeSwitch::getSaveSlots()
{
    // An empty list stands for no save games object as well as for no saves.
    return m_saveGames ? m_saveGames->getSaveSlots() : std::vector<int>();
}
