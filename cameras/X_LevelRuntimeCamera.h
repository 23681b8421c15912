#pragma once

// A camera of a running level: it is set up for the level, may be the one in use, and walks from its room through
// the visible exits to hand the renderer one room scene after another. Until the rooms are walked it sees no
// scene and no sky. A camera that the player steers directly holds that input. Main thread only.

class Duskfall_FlyCameraInput;
class P_Camera;
class P_Scene;

class X_LevelRuntimeCamera
{
public:
    X_LevelRuntimeCamera() = default;
    virtual ~X_LevelRuntimeCamera() = default;
    X_LevelRuntimeCamera(const X_LevelRuntimeCamera&) = delete;
    X_LevelRuntimeCamera& operator=(const X_LevelRuntimeCamera&) = delete;

    // The level starts with the camera, or ends: the camera is set up, or is no longer, and no longer in use.
    void levelSetUp() { m_setUp = true; }
    void levelCleanUp();
    bool isSetUp() const { return m_setUp; }

    // The camera is the one in use.
    void activate() { m_active = true; }
    void deactivate() { m_active = false; }
    bool isActive() const { return m_active; }

    // The input that steers the camera directly; null when the camera follows on its own. Observed.
    void setDirectInput(Duskfall_FlyCameraInput* input) { m_directInput = input; }
    Duskfall_FlyCameraInput* getDirectInput() const { return m_directInput; }

    // This camera continues from where the previous one stood; the previous one is no longer in use.
    void takeOver(X_LevelRuntimeCamera* previous);

    // Radians.
    void setFOV(float fieldOfView) { m_fieldOfView = fieldOfView; }
    float getFOV() const { return m_fieldOfView; }

    // The engine camera and the walk over the room scenes seen from it.
    P_Camera* getCamera() const { return nullptr; }
    P_Scene* getFirstScene() { return nullptr; }
    P_Scene* getNextScene() { return nullptr; }
    void endScenes() {}
    // The level's sky is drawn behind the rooms seen.
    bool hasSkyScene() const { return false; }

private:
    bool m_setUp = false;
    bool m_active = false;
    Duskfall_FlyCameraInput* m_directInput = nullptr;
    float m_fieldOfView = 1.0f;
};

// The camera that trails the player's character.
class Duskfall_PlayerCamera final : public X_LevelRuntimeCamera
{
};

// The developers' free camera. Collisions off lets it fly through walls.
class Duskfall_FlyCamera final : public X_LevelRuntimeCamera
{
public:
    static constexpr int kCollisionMaskNone = 0;
    static constexpr int kCollisionMaskSingle = 3;

    void setCollisions(bool on) { m_collisionMask = on ? kCollisionMaskSingle : kCollisionMaskNone; }
    int getCollisionMask() const { return m_collisionMask; }

private:
    int m_collisionMask = kCollisionMaskSingle;
};

// What steers the fly camera. Nothing is bound to it yet, so every axis stands at 0.
class Duskfall_FlyCameraInput
{
public:
    float getAxis(int) const { return 0.0f; }
};
