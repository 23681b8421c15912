#pragma once

// The game's statistics lines, received under the name "Duskfall_StatisticsMode": the game information and the
// profile table are shown or hidden, and the profile counters reset at the next profile display.

#include "menus/X_StatisticsModeMessage.h"

class Duskfall_StatisticsModeMessage : public X_MessageFamily<X_StatisticsModeMessage>
{
};

class Duskfall_StatisticsModeMessage_EnableGameInformation final
    : public X_StatisticsModeSwitch<Duskfall_StatisticsModeMessage_EnableGameInformation,
                                    Duskfall_StatisticsModeMessage, "DFSM_EnableGameInformation">
{
};

class Duskfall_StatisticsModeMessage_EnableProfileInformation final
    : public X_StatisticsModeSwitch<Duskfall_StatisticsModeMessage_EnableProfileInformation,
                                    Duskfall_StatisticsModeMessage, "DFSM_EnableProfileInformation">
{
};

class Duskfall_StatisticsModeMessage_ResetProfileInformation final
    : public X_MessageTemplate<Duskfall_StatisticsModeMessage_ResetProfileInformation, Duskfall_StatisticsModeMessage,
                               "DFSM_ResetProfileInformation", "">
{
};
