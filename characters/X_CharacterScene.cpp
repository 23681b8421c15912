// The character in the scene: its mesh taken and given back, drawn where it stands, and the attachment points it
// offers sounds, particle systems and projectiles; and the weapon it takes over from another character.

#include "characters/X_AimSetup.h"
#include "characters/X_Character.h"
#include "characters/X_CharacterAnimator.h"
#include "characters/X_CharacterFactory.h"
#include "characters/X_SkinItemSet.h"
#include "control/X_CharacterInputBase.h"
#include "weapons/X_WeaponArsenal.h"
#include "weapons/X_WeaponInventoryEntry.h"

#include "shareddb/X_SharedDBSkeleton.h"
#include "shareddb/X_SharedDBSkin.h"

#include "kf2/KF_ObjectAnimation.h"
#include "kf2/KF_VertexAnimation.h"
#include "kf2/KF_VertexAnimationLODs.h"

#include "M_Matrix3Template.h"
#include "P_VirtualObject.h"

void X_Character::attachToScene()
{
    try {
        X_CharacterFactory& factory = *m_services.characterFactory;
        m_mesh = factory.getMesh(m_skinIndex, static_cast<std::uint32_t>(m_textureSet));
        m_animator->attachObject(m_mesh);
        m_textureAnimation.init();
        m_textureAnimation.setMesh(m_mesh);
        for (int i = 0; i < m_skin->getTextureAnimationCount(); ++i) {
            m_textureAnimation.addTexture(static_cast<int>(m_skin->getTextureAnimationGroup(i)),
                                          m_skin->getTextureAnimationTexture(i));
        }
        m_skinItems->attach(this);
        KF2::KF_ObjectAnimation* skeleton = m_mesh->getSkeleton();
        auto node = [skeleton](const std::os& name) {
            return skeleton ? skeleton->findNodeNoCase(name.c_str()) : nullptr;
        };
        P_BaseObject* gunBone = node(m_skeleton->getRightHandGunBone());
        P_BaseObject* oneHandedPivot = node(m_skeleton->getOneHandedAimingPivotBone());
        P_BaseObject* twoHandedPivot = node(m_skeleton->getTwoHandedAimingPivotBone());
        m_aimSetup->setBones(m_mesh, gunBone, oneHandedPivot, twoHandedPivot);
    } catch (...) {
        detachFromScene(true);
        throw;
    }
}

void X_Character::detachFromScene(bool full)
{
    if (full) {
        removeFromLevel();
    }
    if (m_aimSetup) {
        m_aimSetup->clearBones();
    }
    if (m_skinItems) {
        m_skinItems->detach();
    }
    m_textureAnimation.deinit();
    X_Receiver3DSound::removeAllSounds();
    X_ParticleSystemReceiver::releaseAllSystems();
    if (m_mesh) {
        if (m_animator) {
            m_animator->detachObject();
        }
        m_mesh->remove();
        giveBackMesh();
    }
}

M_Vector3Template<float> X_Character::getCameraTargetOffset() const
{
    if (!m_skin) {
        return V3(0.0f, 0.0f, 0.0f);
    }
    const float bottom = m_skin->getCapsuleBottom();
    return V3(0.0f, -bottom - (m_skin->getCapsuleTop() - bottom) * 0.5f, 0.0f);
}

P_BaseObject* X_Character::getEngineObject(bool)
{
    if (!m_mesh) {
        return nullptr;
    }
    constexpr float kRadiansPerDegree = 0.017453292f;
    const float tilt = getDeathTilt();
    const M43& world = getMatrix();
    const V3 offset = getCameraTargetOffset();
    M3 turn;
    turn.setFromEulerAngles(tilt * kRadiansPerDegree, 0.0f, m_input.getLeanAngle() * kRadiansPerDegree, 0);
    M43& local = m_mesh->accessLocalTransform();
    for (int i = 0; i < 3; ++i) {
        local.R.row[i] =
            world.R.row[0] * turn.row[i][0] + world.R.row[1] * turn.row[i][1] + world.R.row[2] * turn.row[i][2];
    }
    local.t = world.t + world.R.row[0] * offset.x + world.R.row[1] * offset.y + world.R.row[2] * offset.z;
    m_mesh->invalidateMatrices();
    // The skinned levels move their vertices every frame; the first level's bounds hold for all of them.
    KF2::KF_VertexAnimation* first = m_mesh->getLOD(0);
    if (first && first->getBoundingRadius() > 0.0f) {
        m_mesh->setBoundingSphere(first->getBoundingCenter(), first->getBoundingRadius());
        m_mesh->setBoundingBox(first->getBoundingBoxMin(), first->getBoundingBoxMax());
    } else if (m_skin) {
        // Not posed yet (a character loaded from a save is posed by its first drawn frame): bounded by its capsule,
        // so that the view test does not cull it as a point and keep it unposed for good.
        const float reach = m_skin->getCapsuleTop() - m_skin->getCapsuleBottom() + getRadius();
        m_mesh->setBoundingSphere(V3(0.0f, 0.0f, 0.0f), reach);
        m_mesh->setBoundingBox(V3(-reach, -reach, -reach), V3(reach, reach, reach));
    }
    return m_mesh;
}

bool X_Character::hasAttachmentPoint(const char* name)
{
    // No part named: the character itself, which sounds and effects hang on.
    if (!name || !*name) {
        return true;
    }
    const bool borrowed = m_mesh == nullptr;
    if (borrowed) {
        if (!m_skin) {
            return false;
        }
        X_CharacterFactory& factory = *m_services.characterFactory;
        m_mesh = factory.getMesh(m_skinIndex, static_cast<std::uint32_t>(factory.chooseTextureSet(m_skinIndex)));
    }
    KF2::KF_VertexAnimation* first = m_mesh->getLOD(0);
    KF2::KF_ObjectAnimation* skeleton = first ? first->getSkeleton() : nullptr;
    const bool found = skeleton && skeleton->findNodeNoCase(name);
    if (borrowed) {
        KF2::KF_VertexAnimationLODs* mesh = m_mesh;
        m_mesh = nullptr;
        m_services.characterFactory->releaseMesh(m_skinIndex, mesh);
    }
    return found;
}

void X_Character::getReceiverPlacement(X_LevelRuntimeRoom*& room, M43& transform)
{
    room = getRoom();
    transform = getMatrix();
}

M_Matrix4x3Template<float> X_Character::getAttachmentTransform(const char* name)
{
    // The sounds and effects stand at the character's placement and take this as their offset from it: the
    // character itself, as a character out of the scene has no bones to offset them by, is no offset at all.
    if (!name || !*name || !m_mesh) {
        return M43::identity();
    }
    M43 transform;
    getBoneTransform(name, transform, false);
    return transform;
}

void X_Character::takeOverWeapon(X_Character& source)
{
    // A source holding nothing has nothing to hand over: this character keeps what it carries.
    if (!m_weaponArsenal || !source.m_weaponArsenal || !source.m_weaponArsenal->hasActiveWeapon()) {
        return;
    }
    const int weaponID = source.m_weaponArsenal->getActiveWeaponID();
    X_WeaponArsenal& arsenal = *m_weaponArsenal;
    for (int id = 0; id <= arsenal.getMaximumWeaponID(); ++id) {
        X_WeaponInventoryEntry* entry = arsenal.getInventoryEntry(id);
        if (entry) {
            entry->setInfinite(false);
            entry->useAmmo(entry->getAmmo());
            entry->setAllOwned(false);
        }
    }
    arsenal.emptyWeaponSets();
    arsenal.setDefaultCapacities();
    X_WeaponInventoryEntry* entry = arsenal.getInventoryEntry(weaponID);
    if (entry) {
        entry->addWeapon(weaponID, true);
        entry->setInfinite(true);
    }
    requestWeapon(weaponID);
    if (m_inputObject) {
        m_inputObject->onWeaponChanged(weaponID);
    }
    m_properties.setAiming(false);
    arsenal.fillClips();
}
