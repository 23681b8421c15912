/*
 * Gives a camera its own copy of a sound listener and ties the copy's life to the camera's. Both
 * init functions begin with deinit, so a camera can be set up again, and the old copy is detached
 * before it is destroyed.
 */
#include "cameras/X_Camera.h"

#include "audio/X_AudioImplementation.h"

#include "S_Listener.h"

X_Camera::X_Camera()
{
    clear();
    init();
}

X_Camera::X_Camera(const S_Listener& listener)
{
    clear();
    init(listener);
}

std::unique_ptr<X_Camera> X_Camera::forAudio(const X_AudioImplementation* audio)
{
    const S_Listener* listener = audio ? audio->getListener() : nullptr;
    return listener ? std::make_unique<X_Camera>(*listener) : std::make_unique<X_Camera>();
}

X_Camera::~X_Camera()
{
    deinit();
}

void X_Camera::init()
{
    deinit();
    m_initialised = true;
}

void X_Camera::init(const S_Listener& listener)
{
    // The listener passed in must not be this camera's own copy, which is destroyed here before
    // the new one is made.
    deinit();
    m_initialised = true;
    m_listener = std::make_unique<S_Listener>(listener);
    m_listener->attachTo(this);
}

void X_Camera::deinit()
{
    if (!m_initialised)
        return;
    // The copy stops following this camera before it goes, so the sound library never reads a dead object.
    if (m_listener)
        m_listener->detach();
    m_listener.reset();
    clear();
}

void X_Camera::clear()
{
    m_listener.reset();
    m_initialised = false;
}

void X_Camera::activateListener()
{
    if (m_listener)
        m_listener->setActive();
}

bool X_Camera::isInsideViewVolume(P_Camera* /*camera*/)
{
    return true;
}
