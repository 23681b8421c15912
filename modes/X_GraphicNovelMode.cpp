/*
 * Passes setup and teardown on to the full-screen mode base and gives both switch notifications
 * empty defaults, so a concrete mode overrides just those it needs.
 */
#include "modes/X_GraphicNovelMode.h"

X_GraphicNovelMode::X_GraphicNovelMode(X_VideoInterface* renderer, X_AudioImplementation* audio, HINSTANCE instance,
                                       HWND window)
    : X_BasicModeBase(renderer, audio, instance, window), m_graphicNovelInitialised(true)
{}

X_GraphicNovelMode::~X_GraphicNovelMode()
{
    deinit();
}

void X_GraphicNovelMode::reinit(X_VideoInterface* renderer, X_AudioImplementation* audio, HINSTANCE instance,
                                HWND window)
{
    deinit();
    X_BasicModeBase::reinit(renderer, audio, instance, window);
    m_graphicNovelInitialised = true;
}

void X_GraphicNovelMode::deinit()
{
    m_graphicNovelInitialised = false;
    X_BasicModeBase::deinit();
}

// Pure in the base, so it needs a body here even though nothing happens.
void X_GraphicNovelMode::onNextModeFade(float)
{}

void X_GraphicNovelMode::onActivated(bool)
{}
