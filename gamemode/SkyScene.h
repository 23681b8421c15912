#pragma once

// The background of a level: the level's world sphere (a keyframe object of the shared database) in an engine
// scene of its own, with a camera that follows the main camera. The game mode draws it before the rooms with
// depth writing off, so every room is drawn in front of it. Built at level start, freed at level clean-up.

#include "O_String.h"

#include <memory>

class P_Camera;
class P_Scene;
class X_SharedDBWorldSphereContainer;
class X_TimeUpdate;

namespace KF2 {
class KF_ObjectAnimation;
}

class SkyScene
{
public:
    SkyScene();
    ~SkyScene();
    SkyScene(const SkyScene&) = delete;
    SkyScene& operator=(const SkyScene&) = delete;

    // Frees the former sky, then loads the named sphere from the container inside the sphere's directory. An
    // empty name means a level without sky. The level container has checked that the name exists; an unknown
    // one throws X_SharedDBException_UnknownWorldSphere. Passes the keyframe loader's exceptions on (naming the
    // file) after freeing what was built; the current directory is restored on every exit.
    void build(const std::os& worldSphereName, const X_SharedDBWorldSphereContainer& worldSpheres);
    // Deletes what exists and resets; nothing unless built.
    void free();
    // No sky and not built, as constructed; what exists is deleted.
    void reset();

    // Puts the sky camera where the main camera is (transform and field of view), centres the sky on it and
    // runs an animated sky's animation 0 at the clock's time. False when there is no sky.
    bool updateCamera(const P_Camera& mainCamera, const X_TimeUpdate& clock);

    bool isBuilt() const { return m_built; }
    // Null while there is no sky.
    KF2::KF_ObjectAnimation* getObject() const { return m_object.get(); }
    P_Camera* getCamera() const { return m_camera.get(); }
    P_Scene* getScene() const { return m_scene.get(); }

private:
    std::unique_ptr<KF2::KF_ObjectAnimation> m_object;
    std::unique_ptr<P_Camera> m_camera;
    std::unique_ptr<P_Scene> m_scene;
    bool m_built = false;
};
