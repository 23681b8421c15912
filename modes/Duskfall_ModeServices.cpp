/*
 * Swaps one static pointer and returns the old, so a caller can restore it.
 */
#include "modes/Duskfall_ModeServices.h"

#include <utility>

Duskfall_ModeServices* Duskfall_ModeServices::install(Duskfall_ModeServices* services)
{
    return std::exchange(sm_installed, services);
}

Duskfall_ModeServices* Duskfall_ModeServices::get()
{
    return sm_installed;
}
