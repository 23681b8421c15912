#pragma once

// The program's factory of the game's modes: the concrete console, statistics, HUD, game, graphic-novel and menu
// modes of the folders above the mode switch, and the settings its build hands to the world services.

#include "modes/Duskfall_ModeFactory.h"

class Duskfall_ProgramModeFactory final : public Duskfall_ModeFactory
{
public:
    void setParentalLock(bool on) override;
    void setNetworkCalculationScreen(const char* picture) override;

    std::unique_ptr<Duskfall_ConsoleModeInterface> createConsoleMode(const ModeContext& context,
                                                                     const X_ObjectID* ownerID) override;
    std::unique_ptr<Duskfall_StatisticsModeInterface> createStatisticsMode(const ModeContext& context,
                                                                           Duskfall_GameInfo* gameInfo) override;
    std::unique_ptr<X_HUDMode> createHUDMode(const ModeContext& context, Duskfall_GameInfo* gameInfo,
                                             X_SharedDB* sharedDB) override;
    std::unique_ptr<Duskfall_GameModeInterface> createGameMode(const ModeContext& context, const GameModeSetup& setup,
                                                               Duskfall_GlobalConfig& config) override;
    std::unique_ptr<X_GraphicNovelMode> createGraphicNovelMode(const ModeContext& context, X_SharedDB* sharedDB,
                                                               const X_ObjectID* modeSwitchID,
                                                               const X_ObjectID* ownerID) override;
    std::unique_ptr<X_BasicModeBase> createMenuMode(const ModeContext& context, const X_ObjectID* modeSwitchID,
                                                    const X_ObjectID* ownerID, Duskfall_SaveGameInterface* saveGames,
                                                    Duskfall_GameInfo* gameInfo, bool developer) override;
};
