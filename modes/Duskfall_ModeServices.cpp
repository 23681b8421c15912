#include "modes/Duskfall_ModeServices.h"

#include <utility>

namespace {
Duskfall_ModeServices*& installed()
{
    static Duskfall_ModeServices* services = nullptr;
    return services;
}
} // namespace

Duskfall_ModeServices* Duskfall_ModeServices::install(Duskfall_ModeServices* services)
{
    return std::exchange(installed(), services);
}

Duskfall_ModeServices* Duskfall_ModeServices::get()
{
    return installed();
}
