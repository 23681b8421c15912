/*
 * Builds the concrete modes of the game and hands them out as pointers to their interfaces, so
 * that the code asking for a mode needs no knowledge of its class. Every create method takes the
 * renderer, audio, instance and window from the context it is given and passes ownership of the
 * new mode to the caller. The factory keeps nothing of its own between calls. The two setters
 * forward build settings to static functions of the world classes, so these settings hold for the
 * whole program and not for one mode.
 */
#include "program/Duskfall_ProgramModeFactory.h"

#include "ai/navigation/X_GlobalAIObject.h"
#include "effects/X_DecalImplementation.h"
#include "effects/X_ParticleSystemReceiver.h"
#include "gamemode/Duskfall_GameMode.h"
#include "hud/Duskfall_GraphicNovelMode.h"
#include "hud/Duskfall_HUDMode.h"
#include "menus/Duskfall_ConsoleMode.h"
#include "menus/Duskfall_MenuMode.h"
#include "menus/Duskfall_StatisticsMode.h"
#include "projectiles/X_ProjectileImplementation.h"
#include "shareddb/X_SharedDB.h"

void Duskfall_ProgramModeFactory::setParentalLock(bool on)
{
    // Particles, decals and projectiles each have a switch of their own. All three are set
    // together, so that one kind of effect does not stay under the old setting.
    X_ParticleSystemReceiver::setParentalLock(on);
    X_DecalImplementation::setParentalLock(on);
    X_ProjectileImplementation::setParentalLock(on);
}

void Duskfall_ProgramModeFactory::setNetworkCalculationScreen(const char* picture)
{
    // The pointer is passed on as it came; no copy of the text is made here.
    X_GlobalAIObject::setCalculationPicture(picture);
}

std::unique_ptr<Duskfall_ConsoleModeInterface>
Duskfall_ProgramModeFactory::createConsoleMode(const ModeContext& context, const X_ObjectID* ownerID)
{
    return std::make_unique<Duskfall_ConsoleMode>(context.renderer, context.audio, context.instance, context.window,
                                                  ownerID);
}

std::unique_ptr<Duskfall_StatisticsModeInterface>
Duskfall_ProgramModeFactory::createStatisticsMode(const ModeContext& context, Duskfall_GameInfo* gameInfo)
{
    return std::make_unique<Duskfall_StatisticsMode>(context.renderer, context.audio, context.instance, context.window,
                                                     gameInfo);
}

std::unique_ptr<X_HUDMode> Duskfall_ProgramModeFactory::createHUDMode(const ModeContext& context,
                                                                      Duskfall_GameInfo* gameInfo, X_SharedDB* sharedDB)
{
    return std::make_unique<Duskfall_HUDMode>(context.renderer, context.audio, context.instance, context.window,
                                              gameInfo, sharedDB);
}

std::unique_ptr<Duskfall_GameModeInterface> Duskfall_ProgramModeFactory::createGameMode(const ModeContext& context,
                                                                                        const GameModeSetup& setup,
                                                                                        Duskfall_GlobalConfig& config)
{
    // Held as the concrete type until the shell is set, and turned into the interface pointer on
    // return.
    auto game = std::make_unique<Duskfall_GameMode>(context.renderer, context.audio, context.instance, context.window,
                                                    setup.sharedDB, setup.modeSwitchID, setup.ownerID, setup.hudID,
                                                    setup.saveGames, config);
    // The shell is not among the constructor's arguments, so it is handed over before anyone else
    // gets to see the mode.
    game->setShell(context.shell);
    return game;
}

std::unique_ptr<X_GraphicNovelMode> Duskfall_ProgramModeFactory::createGraphicNovelMode(const ModeContext& context,
                                                                                        X_SharedDB* sharedDB,
                                                                                        const X_ObjectID* modeSwitchID,
                                                                                        const X_ObjectID* ownerID)
{
    // The mode is given the pages and not the database. Without a database it gets a null page
    // pointer, and is still created.
    return std::make_unique<Duskfall_GraphicNovelMode>(context.renderer, context.audio, context.instance,
                                                       context.window, modeSwitchID, ownerID,
                                                       sharedDB ? sharedDB->getGraphicNovelPages() : nullptr);
}

std::unique_ptr<X_BasicModeBase>
Duskfall_ProgramModeFactory::createMenuMode(const ModeContext& context, const X_ObjectID* modeSwitchID,
                                            const X_ObjectID* ownerID, Duskfall_SaveGameInterface* saveGames,
                                            Duskfall_GameInfo* gameInfo, bool developer)
{
    return std::make_unique<Duskfall_MenuMode>(context.renderer, context.audio, context.instance, context.window,
                                               modeSwitchID, ownerID, saveGames, gameInfo, developer);
}
