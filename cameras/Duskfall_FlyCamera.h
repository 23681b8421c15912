#pragma once

// The developers' free camera: while it is current and holds the fly-camera input the mouse turns it and the
// arrow keys move it through the level, apart from the player; without the input it stands where it is. Its
// view stays level, tilting only while a roll key is held. Collisions off lets it fly through walls. Not saved.

#include "cameras/Duskfall_CameraBase.h"

class X_InputSystem;

class Duskfall_FlyCamera final : public Duskfall_CameraBase
{
public:
    // A roll key tilts the view by this much at once, for as long as it is held.
    static constexpr float kRollAngle = 1.5707964f;

    Duskfall_FlyCamera();
    ~Duskfall_FlyCamera() override;

    // Releases, sets the level camera up, then collides with what stops cameras. A failure releases again and
    // passes on.
    void init(const S_Listener* listener, float radius, const G_FColor& ambientColour, bool fogging,
              const G_FColor& fogColour, float fogStart, float fogEnd, X_LevelRuntimeRoom* room, const V3& position,
              const M3& orientation);
    void setUp();
    void clear() { m_ready = false; }
    void release();
    bool isSetUp() const { return m_ready; }

    // With collisions the sphere stops at what stops cameras; without, nothing stops it.
    void setCollisions(bool on)
    {
        setCollisionMask(on ? X_CollisionMask::single(X_CollisionMask::kCamera) : X_CollisionMask::none);
    }

    int getClassID() const override;
    // The target is not followed: only the fly-camera input steers, by real time, so bullet time flies as fast.
    void update(X_CameraTarget* target, const X_TimeUpdate& clock) override;
    // The camera's own frame is the one the aiming reads.
    const M43& getTargetRoomTransform() override { return M43::identity(); }

    // The tilt applied by the last update that read the input; it stays while the input is away.
    float getRollAngle() const { return m_rollAngle; }

private:
    bool m_ready = false;
    float m_rollAngle = 0.0f;
};

// What steers the fly camera: the input handle of the game mode, answering only while that mode has acquired the
// input, so that the console and the menus keep the keys and the mouse. Keys are keyboard scan codes.
class Duskfall_FlyCameraInput
{
public:
    static constexpr int kKeyRollLeft = 26;  // [
    static constexpr int kKeyRollRight = 27; // ]
    static constexpr int kKeyFaster = 54;    // right Shift
    static constexpr int kKeySlower = 157;   // right Ctrl
    static constexpr int kKeyForward = 200;  // up arrow
    static constexpr int kKeyLeft = 203;     // left arrow
    static constexpr int kKeyRight = 205;    // right arrow
    static constexpr int kKeyBack = 208;     // down arrow

    // The handle is observed.
    void init(X_InputSystem* owner)
    {
        reset();
        m_owner = owner;
    }
    void reset() { m_owner = nullptr; }
    X_InputSystem* getOwner() const { return m_owner; }

    bool isEnabled() const;
    // The mouse's movement of this frame, a 150th of it.
    float getYaw() const;
    float getPitch() const;
    // -1 for [, else +1 for ], else 0.
    float getRoll() const;
    // Up or down arrow, left or right arrow, each scaled by scaleMove.
    float getForward() const;
    float getStrafe() const;
    // x/15 with right Shift, else x/150 with right Ctrl, else x/30.
    float scaleMove(float x) const;

private:
    X_InputSystem* m_owner = nullptr;
};
