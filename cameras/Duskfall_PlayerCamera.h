#pragma once

// The camera that trails the player's character. Until it follows on its own it stands where the level set it up
// and notes what each frame gave it; each frame it first moves the camera paths of its service.

#include "cameras/Duskfall_CameraBase.h"

class Duskfall_PlayerCamera final : public Duskfall_CameraBase
{
public:
    int getClassID() const override;
    void update(X_CameraTarget* target, const X_TimeUpdate& clock) override;
    // Its own place: the aiming reads it in the target's room, where the camera stands.
    const M43& getTargetRoomTransform() override { return getMatrix(); }

    int getUpdateCount() const { return m_updateCount; }
    X_CameraTarget* getLastUpdateTarget() const { return m_lastTarget; }
    float getLastUpdateTime() const { return m_lastUpdateTime; }

private:
    int m_updateCount = 0;
    X_CameraTarget* m_lastTarget = nullptr;
    float m_lastUpdateTime = 0.0f;
};
