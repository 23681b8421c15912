#pragma once

// The game's six modes live in the folders above modes/ (gamemode/, hud/, menus/), and the world services they
// use higher still; the mode switch builds the modes, and hands the services the few settings of its build,
// through this factory, which the program supplies. Each create call answers a mode that the mode switch owns
// from then on; its exceptions pass out unchanged. Main thread only.

#include <windows.h>

#include <memory>

class Duskfall_ConsoleModeInterface;
class Duskfall_GameInfo;
class Duskfall_GlobalConfig;
class Duskfall_GameModeInterface;
class Duskfall_SaveGameInterface;
class Duskfall_ShellInterface;
class Duskfall_StatisticsModeInterface;
class X_AudioImplementation;
class X_BasicModeBase;
class X_GraphicNovelMode;
class X_HUDMode;
class X_ObjectID;
class X_SharedDB;
class X_VideoInterface;

class Duskfall_ModeFactory
{
public:
    // What every mode is made with. The renderer, the audio and the shell are observed: the mode switch keeps the
    // mode's audio and deletes it right after the mode; the shell is null where no application runs.
    struct ModeContext
    {
        X_VideoInterface* renderer;
        X_AudioImplementation* audio;
        HINSTANCE instance;
        HWND window;
        Duskfall_ShellInterface* shell;
    };

    // Where the game mode and its world services find the game: every pointer is observed and outlives the
    // game mode. modeSwitchID receives the S_* messages, ownerID the DFS_* messages.
    struct GameModeSetup
    {
        X_SharedDB* sharedDB;
        const X_ObjectID* modeSwitchID;
        const X_ObjectID* ownerID;
        const X_ObjectID* hudID;
        Duskfall_SaveGameInterface* saveGames;
    };

    virtual ~Duskfall_ModeFactory() = default;

    // The parental lock's state for the particle, decal and projectile services.
    virtual void setParentalLock(bool on) = 0;
    // The picture shown while the artificial intelligence calculates a movement network.
    virtual void setNetworkCalculationScreen(const char* picture) = 0;

    virtual std::unique_ptr<Duskfall_ConsoleModeInterface> createConsoleMode(const ModeContext& context,
                                                                             const X_ObjectID* ownerID) = 0;
    virtual std::unique_ptr<Duskfall_StatisticsModeInterface> createStatisticsMode(const ModeContext& context,
                                                                                   Duskfall_GameInfo* gameInfo) = 0;
    virtual std::unique_ptr<X_HUDMode> createHUDMode(const ModeContext& context, Duskfall_GameInfo* gameInfo,
                                                     X_SharedDB* sharedDB) = 0;
    // Builds the world services too, completing the loading phases "DF_GMB_WEAPON" to "DF_GMB_PROJECTILE". The
    // settings records are the mode switch's and outlive the game mode.
    virtual std::unique_ptr<Duskfall_GameModeInterface>
    createGameMode(const ModeContext& context, const GameModeSetup& setup, Duskfall_GlobalConfig& config) = 0;
    virtual std::unique_ptr<X_GraphicNovelMode> createGraphicNovelMode(const ModeContext& context, X_SharedDB* sharedDB,
                                                                       const X_ObjectID* modeSwitchID,
                                                                       const X_ObjectID* ownerID) = 0;
    virtual std::unique_ptr<X_BasicModeBase> createMenuMode(const ModeContext& context, const X_ObjectID* modeSwitchID,
                                                            const X_ObjectID* ownerID,
                                                            Duskfall_SaveGameInterface* saveGames,
                                                            Duskfall_GameInfo* gameInfo, bool developer) = 0;
};
