// The character's shadow stage: where its shadows lie each frame, under the whole body or under each foot, and
// when they are hidden.

#include "characters/X_Character.h"

#include "characters/X_CharacterShadow.h"
#include "kf2/KF_ObjectAnimation.h"
#include "kf2/KF_VertexAnimationLODs.h"
#include "runtime/X_LevelRuntimeRoom.h"
#include "shareddb/X_SharedDBSkeleton.h"
#include "shareddb/X_SharedDBSkin.h"

#include "O_Profile.h"
#include "P_VirtualObject.h"

namespace {

// The room's axes with their up axis along the room's up vector: the shadows that keep the room's axes whatever
// the character's heading.
X_Character::M3 shadowRoomUpFrame(const X_Character& character)
{
    using V3 = X_Character::V3;
    const V3* up = character.getRoomVector();
    X_Character::M3 frame(V3(1.0f, 0.0f, 0.0f), up ? *up : V3(0.0f, 1.0f, 0.0f), V3(0.0f, 0.0f, 1.0f));
    frame.orthonormalize();
    return frame;
}

} // namespace

void X_Character::hideShadows()
{
    for (const std::unique_ptr<X_CharacterShadow>& shadow : m_shadows) {
        if (shadow && shadow->isInRoom()) {
            shadow->hide();
        }
    }
}

void X_Character::updateShadows()
{
    const O_Profile section("Shadows");
    if (m_dead || !m_skin || !m_skin->areShadowsEnabled() || !getRoom()) {
        hideShadows();
        return;
    }
    const M43& placement = getMatrix();
    const bool oriented = X_CharacterShadow::isCharacterOriented();
    const M3 rotation = oriented ? placement.R : shadowRoomUpFrame(*this);
    if (m_config.shadowDetail == 1) {
        if (m_shadows[0]) {
            m_shadows[0]->build(getRoom(), M43(rotation, placement.t + getCameraTargetOffset()));
        }
        return;
    }
    if (m_config.shadowDetail != 2) {
        return;
    }
    KF2::KF_ObjectAnimation* skeleton = m_mesh ? m_mesh->getSkeleton() : nullptr;
    const std::os* bones[2] = {m_skeleton ? &m_skeleton->getLeftShadowBoneName() : nullptr,
                               m_skeleton ? &m_skeleton->getRightShadowBoneName() : nullptr};
    for (int i = 0; i < 2; ++i) {
        X_CharacterShadow* shadow = m_shadows[i].get();
        if (!shadow) {
            continue;
        }
        // Without the mesh there is no foot to lay the shadow under; the skin checks made sure the bones exist.
        P_VirtualObject* bone = skeleton && bones[i] ? skeleton->findNodeNoCase(bones[i]->c_str()) : nullptr;
        if (!bone) {
            if (shadow->isInRoom()) {
                shadow->hide();
            }
            continue;
        }
        bone->calculateObjectToWorldMatrix();
        const V3 foot = placement.transformPoint(bone->objectToWorld().t + getCameraTargetOffset());
        shadow->build(getRoom(), M43(rotation, foot));
    }
}
