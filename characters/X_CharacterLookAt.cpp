// The player's aim from the camera: the crosshair cast from the camera's line of sight names the point the guns aim
// at, or the bone of the character the aim passes close to. And the player's head, turned toward the look-at
// trigger nearest ahead.

#include "characters/X_Character.h"

#include "kf2/KF_ObjectAnimation.h"
#include "kf2/KF_VertexAnimationLODs.h"
#include "messages/X_ObjectIDImplementation.h"
#include "messages/X_TimeUpdate.h"
#include "runtime/X_LevelRuntimeRoom.h"
#include "scripting/X_LevelRuntimeTrigger.h"
#include "shareddb/X_SharedDBSkeleton.h"

#include "O_Exception.h"
#include "O_Profile.h"
#include "P_VirtualObject.h"

#include <algorithm>
#include <cmath>

namespace {
// A hit nearer than this to the cast origin is the camera's own surroundings: the aim goes on past it.
constexpr float kLookAtNearestAimDistance = 1.5f;
constexpr float kLookAtNoAngle = 3.4028235e38f;
// Shorter than this a direction has none.
constexpr float kLookAtSmallest = 1e-12f;
// A target whose direction is closer than this (the squared sine of the angle) to the room's up has no up left to
// turn by: what is left of the up vector is rounding, pointing anywhere (lengths a hair off 1 leave it along the
// target). Measured by the cross product, which stays near zero there whatever the lengths.
constexpr float kLookAtStraightUp = 1e-10f;

using LookAtV3 = M_Vector3Template<float>;

// The angle between v without its part along axis and the facing; 0 when nothing is left of v.
float lookAtAngle(const LookAtV3& v, const LookAtV3& axis, const LookAtV3& facing)
{
    const float aa = axis.dot(axis);
    const LookAtV3 w = aa != 0.0f ? v - axis * (v.dot(axis) / aa) : v;
    const float lengths = w.length() * facing.length();
    if (!(lengths > 0.0f)) {
        return 0.0f;
    }
    return std::acos(std::clamp(w.dot(facing) / lengths, -1.0f, 1.0f));
}
} // namespace

void X_Character::update2DAiming(const V3& cameraPosition, const V3& forward)
{
    const O_Profile section("2DAiming");
    if (!m_crosshair.isVisible()) {
        m_has2DAimTarget = false;
        return;
    }
    m_has2DAimTarget = true;
    try {
        // The point of the camera's line nearest to the body's camera point.
        const float dd = forward.dot(forward);
        const float s = dd != 0.0f ? (m_cameraPoint - cameraPosition).dot(forward) / dd : 0.0f;
        const V3 origin = cameraPosition + forward * s;
        m_crosshair.place(getRoom(), getPosition(), origin, forward);
        const V3 hit = m_crosshair.getFrameTransform().transformPoint(m_crosshair.getPosition());
        m_crosshair.setScaleDistance((hit - cameraPosition).length());

        if (X_Character* target = m_crosshair.getAutoAimTarget()) {
            X_LevelRuntimeRoom* targetRoom = target->getRoom();
            M43 path;
            const bool joined = targetRoom == getRoom() || (targetRoom && targetRoom->getRoomPath(getRoom(), path));
            const X_SharedDBSkeleton* skeleton = target->getSkeleton();
            if (joined && skeleton) {
                M43 bone;
                target->getBoneTransform(skeleton->getAutoAimTargetBoneName().c_str(), bone, true);
                V3 point = target->getMatrix().transformPoint(bone.t);
                if (targetRoom != getRoom()) {
                    point = path.transformPoint(point);
                }
                m_2DAimTarget = point;
                return;
            }
        }
        m_2DAimTarget = hit;
        if ((origin - hit).length() < kLookAtNearestAimDistance) {
            m_2DAimTarget = origin + forward * kLookAtNearestAimDistance;
        }
    } catch (O_Exception*) {
        // A target without its auto-aim bone: no aim point this frame, and the game goes on.
        m_has2DAimTarget = false;
    }
}

void X_Character::updateLookAt(const X_TimeUpdate& timeUpdate)
{
    const O_Profile section("LookAt");
    KF2::KF_ObjectAnimation* skeleton = m_mesh ? m_mesh->getSkeleton() : nullptr;
    P_VirtualObject* head =
        skeleton && m_skeleton ? skeleton->findNodeNoCase(m_skeleton->getLookAtBoneName()) : nullptr;
    P_VirtualObject* pivot =
        skeleton && m_skeleton ? skeleton->findNodeNoCase(m_skeleton->getLookAtPivotBoneName()) : nullptr;
    if (!head || !pivot) {
        return;
    }
    M43 headPlace = head->objectToWorld();
    headPlace.t += getCameraTargetOffset();
    const V3 eye = getMatrix().transformPoint(headPlace.t);

    // The trigger nearest ahead within both limits; a later one at the same angle wins.
    X_LevelRuntimeTrigger* target = nullptr;
    V3 targetPoint;
    if (m_properties.canLookAt()) {
        const M3& turn = getMatrix().R;
        float best = kLookAtNoAngle;
        auto& triggers = X_ObjectIDImplementation<X_LevelRuntimeTrigger>::instance();
        for (const auto& [id, contact] : m_previousTriggers) {
            X_LevelRuntimeTrigger* trigger = triggers.getObject(id.getObjectNumber());
            if (!trigger || trigger->getActivationType() != X_LevelRuntimeTrigger::kPlayerTouch ||
                !trigger->isEnabled()) {
                continue;
            }
            const V3 point = contact.transformPoint(trigger->getPosition());
            const V3 v = point - eye;
            const float horizontal = lookAtAngle(v, turn.row[1], turn.row[2]);
            if (horizontal > best || horizontal > m_skeleton->getLookAtHorizontalLimit()) {
                continue;
            }
            if (lookAtAngle(v, turn.row[0], turn.row[2]) > m_skeleton->getLookAtVerticalLimit()) {
                continue;
            }
            best = horizontal;
            target = trigger;
            targetPoint = point;
        }
    }

    // The wanted rotation of the head relative to its pivot; the animation's pose without a target, and also
    // for a target straight above or below, which gives no up to turn by.
    M3 wanted = head->getLocalTransform().R;
    if (target && getRoomVector()) {
        V3 z = targetPoint - eye;
        z = z.dot(z) > kLookAtSmallest ? z * (1.0f / z.length()) : V3(0.0f, 0.0f, 1.0f);
        const V3& up = *getRoomVector();
        const V3 side = z.cross(up);
        V3 y = up - z * up.dot(z);
        if (side.dot(side) > kLookAtStraightUp * up.dot(up) && y.dot(y) > kLookAtSmallest) {
            y = y * (1.0f / y.length());
            const V3 x = y.cross(z);
            M3 facing;
            facing.row[0] = x * -1.0f;
            facing.row[1] = z * -1.0f;
            facing.row[2] = y * -1.0f;
            M3 intoBody = getMatrix().R;
            intoBody.invert();
            M43 intoPivot = pivot->objectToWorld();
            intoPivot.invert();
            wanted = facing * intoBody * intoPivot.R;
        }
    }

    if (target != m_lookAtTarget) {
        m_lookAtBlendStart = m_lookAtLastRotation;
        m_lookAtBlendTime = 0.0f;
    }
    m_lookAtBlendTime += timeUpdate.getDelta();
    M3 applied = wanted;
    const float blendTime = m_skeleton->getLookAtBlendTime();
    if (m_lookAtBlendTime < blendTime) {
        const float t = m_lookAtBlendTime / blendTime;
        for (int i = 0; i < 3; ++i) {
            applied.row[i] = m_lookAtBlendStart.row[i] + (wanted.row[i] - m_lookAtBlendStart.row[i]) * t;
        }
        // Halfway between two rotations far apart a blended row can all but vanish, and squared off on its own
        // it points anywhere: the last row is the cross of the first two, on the blended row's side.
        const V3 blendedLast = applied.row[2];
        applied.orthonormalize();
        const V3 last = applied.row[0].cross(applied.row[1]);
        applied.row[2] = last.dot(blendedLast) < 0.0f ? last * -1.0f : last;
    }
    M43 local = head->getLocalTransform();
    local.R = applied;
    head->setLocalTransform(local);
    head->invalidateMatrices();
    m_lookAtTarget = target;
    m_lookAtLastRotation = applied;
}
