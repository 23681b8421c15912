/*
 * Gives the mode an ID in the object pool and frees it again on teardown. The result of
 * isUpdatedInBackground decides how the mode goes quiet. When it is true, the audio is muted and
 * the mode stays marked active; when it is false, the base's pause and inactive mark apply.
 */
#include "modes/X_GameModeBase.h"

#include "audio/X_AudioImplementation.h"
#include "messages/X_ObjectIDImplementation.h"

X_GameModeBase::~X_GameModeBase()
{
    deinit();
}

void X_GameModeBase::reinit(X_VideoInterface* renderer, X_AudioImplementation* audio, HINSTANCE instance, HWND window)
{
    deinit();
    X_BasicModeBase::reinit(renderer, audio, instance, window);
    registerObject();
}

void X_GameModeBase::registerObject()
{
    m_registered = true;
    auto& pool = X_ObjectIDImplementation<X_GameModeBase>::instance();
    m_objectID = pool.allocateID(this);
    pool.setName(m_objectID.getObjectNumber(), "X_GameModeBase");
}

void X_GameModeBase::deinit()
{
    // reinit calls this first and the destructor calls it again, so the flag makes sure that one
    // allocated ID is freed once.
    if (m_registered) {
        X_ObjectIDImplementation<X_GameModeBase>::instance().freeID(m_objectID);
        m_objectID.invalidate();
        m_registered = false;
    }
    X_BasicModeBase::deinit();
}

void X_GameModeBase::resumeAudio()
{
    if (!getAudio()) {
        return;
    }
    if (isUpdatedInBackground()) {
        getAudio()->unmute();
    } else {
        X_BasicModeBase::resumeAudio();
    }
}

void X_GameModeBase::pauseAudio()
{
    if (!getAudio()) {
        return;
    }
    if (isUpdatedInBackground()) {
        getAudio()->mute();
    } else {
        X_BasicModeBase::pauseAudio();
    }
}

void X_GameModeBase::markInactive()
{
    if (!isUpdatedInBackground()) {
        X_BasicModeBase::markInactive();
    }
}

void X_GameModeBase::onNextModeFade(float)
{}

void X_GameModeBase::onActivated(bool)
{}

bool X_GameModeBase::isUpdatedInBackground()
{
    return false;
}
