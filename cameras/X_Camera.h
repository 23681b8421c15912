#pragma once

// The engine camera the modes render with, extended so that a mode is heard from where its camera is: it
// owns a copy of a sound listener that follows the camera, and makes that copy the library's active listener
// on request. The HUD, menu, statistics and graphic-novel modes build one with their audio's listener; the
// level camera builds one empty and gives it a listener when a level starts.

#include "P_Camera.h"

#include <memory>

class S_Listener;
class X_AudioImplementation;

class X_Camera : public P_Camera
{
public:
    // Without a listener.
    X_Camera();
    // With a copy of the listener, attached to this camera; not active until activateListener.
    explicit X_Camera(const S_Listener& listener);
    ~X_Camera() override;
    X_Camera(const X_Camera&) = delete;
    X_Camera& operator=(const X_Camera&) = delete;

    // A mode's camera, hearing through a copy of the listener of the mode's audio; without an audio, none.
    static std::unique_ptr<X_Camera> forAudio(const X_AudioImplementation* audio);

    void init();
    // Drops the previous copy first. Allocation failure throws O_MemoryException_Allocation.
    void init(const S_Listener& listener);
    void deinit();

    // The camera's own listener, or null.
    S_Listener* getListener() const { return m_listener.get(); }
    // The sound library hears through this camera; nothing without a listener.
    void activateListener();

    // The camera object itself is never culled.
    bool isInsideViewVolume(P_Camera* camera) override;

private:
    void clear();

    bool m_initialised = false;
    std::unique_ptr<S_Listener> m_listener;
};
