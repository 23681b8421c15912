/*
 * Holds one plain bool behind a getter and a setter, without locking.
 */
#include "modes/Duskfall_GameOptions.h"

namespace {
bool s_gameModeGlobalFlag = true;
} // namespace

bool gameModeGlobalFlag()
{
    return s_gameModeGlobalFlag;
}

void setGameModeGlobalFlag(bool flag)
{
    s_gameModeGlobalFlag = flag;
}
