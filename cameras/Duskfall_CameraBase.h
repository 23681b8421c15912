#pragma once

// The base of the game's two cameras, the follow camera and the developers' fly camera: the game mode holds one of
// each, drives the current one through these operations without knowing which it is, and hands the fly camera's
// input to whichever it makes current. Main thread only.

#include "cameras/X_LevelRuntimeCamera.h"

class Duskfall_CameraConfig;
class Duskfall_FlyCameraInput;
class X_CameraTarget;
class X_TimeUpdate;

class Duskfall_CameraBase : public X_LevelRuntimeCamera
{
public:
    Duskfall_CameraBase();
    ~Duskfall_CameraBase() override;

    // Releases, sets up the level camera, then collides only with what stops cameras. A failure releases again and
    // passes on unchanged.
    void init(const S_Listener* listener, float radius, const G_FColor& ambientColour, bool fogging,
              const G_FColor& fogColour, float fogStart, float fogEnd, X_LevelRuntimeRoom* room, const V3& position,
              const M3& orientation);
    // An initialised camera forgets its control input; the level camera's release follows in any case.
    void release();
    bool isInitialised() const { return m_initialised; }

    // Observed; only the fly camera reads it.
    void setControlInput(Duskfall_FlyCameraInput* input) { m_controlInput = input; }
    Duskfall_FlyCameraInput* getControlInput() const { return m_controlInput; }

    // Continues from the previous camera's room and place; nothing without one. Where that place does not fit this
    // camera's sphere it stands there all the same: a fly camera flying through walls must hand over without
    // ending the game.
    virtual void takeOver(X_LevelRuntimeObjectBase* previous);
    // Once a frame while the camera is current; the target is the player's, none without a player.
    virtual void update(X_CameraTarget* target, const X_TimeUpdate& clock) = 0;
    // The camera's place in the followed target's room frame, for the character's aiming.
    virtual const M43& getTargetRoomTransform() = 0;

private:
    Duskfall_FlyCameraInput* m_controlInput = nullptr;
    bool m_initialised = false;
};
