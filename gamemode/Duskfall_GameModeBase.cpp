#include "gamemode/Duskfall_GameModeBase.h"

#include "modes/LoadingScreen.h"

namespace {
// The services in the order they are built.
constexpr const char* kServicePhases[] = {
    "DF_GMB_WEAPON", "DF_GMB_PARTICLE",  "DF_GMB_SKINITEM", "DF_GMB_CHARACTER",
    "DF_GMB_CAMERA", "DF_GMB_LEVELITEM", "DF_GMB_DECAL",    "DF_GMB_PROJECTILE",
};
} // namespace

Duskfall_GameModeBase::~Duskfall_GameModeBase()
{
    release();
}

void Duskfall_GameModeBase::initBase(X_VideoInterface* renderer, X_AudioImplementation* audio, HINSTANCE instance,
                                     HWND window)
{
    release();
    X_GameModeBase::reinit(renderer, audio, instance, window);
    for (const char* phase : kServicePhases) {
        stepLoadingScreen(phase, 1.0f);
    }
}

void Duskfall_GameModeBase::release()
{
    X_GameModeBase::deinit();
}

void Duskfall_GameModeBase::startServices()
{
    // Nothing is cached yet: the particle-system service and the audio's sound factories come with their
    // subsystems.
}

void Duskfall_GameModeBase::cleanup()
{}
