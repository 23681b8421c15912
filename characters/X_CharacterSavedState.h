#pragma once

// What a character keeps of itself in a save game beside its parts' own chunks, in the order of the chunk. The
// character derives from it privately: a load reads a whole record and then assigns it in one step, so a refused
// chunk leaves every value as it was.

#include "messages/X_ObjectID.h"

#include "M_Matrix3Template.h"
#include "M_Matrix4x3Template.h"
#include "M_Vector3Template.h"

#include <map>
#include <vector>

struct X_CharacterSavedState
{
    // The aim sway: four x values, four y values, the elapsed time and the segment length.
    static constexpr int kCrosshairStateSize = 10;

    float m_dyingTime = 0.0f;
    bool m_dead = false;
    float m_dragDownSuppressTime = 0.0f;
    M_Vector3Template<float> m_takeOffVelocity{0.0f, 0.0f, 0.0f};
    M_Vector3Template<float> m_frameRootMotion{0.0f, 0.0f, 0.0f};
    M_Vector3Template<float> m_fallVelocity{0.0f, 0.0f, 0.0f};
    bool m_immortal = false;
    bool m_invulnerable = false;
    M_Vector3Template<float> m_cameraPoint{0.0f, 0.0f, 0.0f};
    M_Vector3Template<float> m_aimOrigin{0.0f, 0.0f, 0.0f};
    M_Vector3Template<float> m_crosshairPoint{0.0f, 0.0f, 0.0f};
    M_Vector3Template<float> m_aimTarget{0.0f, 0.0f, 0.0f};
    M_Vector3Template<float> m_velocity{0.0f, 0.0f, 0.0f};
    float m_forceUpdateTime = 0.0f;
    M_Matrix3Template<float> m_lookAtBlendStart;
    M_Matrix3Template<float> m_lookAtLastRotation;
    float m_lookAtBlendTime = 0.0f;

    // By trigger, where the character stood in each it touched in the last frame.
    std::map<X_ObjectID, M_Matrix4x3Template<float>> m_previousTriggers;
    M_Vector3Template<float> m_fallDisplacement{0.0f, 0.0f, 0.0f};
    float m_fallTime = 0.0f;
    bool m_falling = false;
    bool m_airborne = false;
    float m_pendingHealth = 0.0f;
    bool m_dodgeImmortal = false;
    float m_crosshairState[kCrosshairStateSize] = {};
    bool m_zoomed = false;
    int m_deathCount = 0;
    float m_healthSecondsTotal = 0.0f;
    float m_playSeconds = 0.0f;
    float m_timedModeTimeLeft = 0.0f;
    std::vector<float> m_deathTimes;
    float m_deathAngle = 0.0f;
    M_Vector3Template<float> m_deathAngleAxis{0.0f, 0.0f, 0.0f};
    float m_targetDeathAngle = 0.0f;
    M_Vector3Template<float> m_targetDeathAngleAxis{0.0f, 0.0f, 0.0f};
    float m_deathAngleBlend = 0.0f;
    float m_timedModeTimePlayed = 0.0f;
    bool m_collidesWithDynamicObjects = true;
    bool m_projectileCollisions = true;
};
