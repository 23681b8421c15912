/*
 * Holds one file-local flag that a setter and getter share.
 */
#include "modes/Duskfall_HUDTips.h"

namespace {
bool s_hudTipsEnabled = true;
} // namespace

void setTipsEnabled(bool enabled)
{
    s_hudTipsEnabled = enabled;
}

bool areTipsEnabled()
{
    return s_hudTipsEnabled;
}
