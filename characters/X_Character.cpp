/*
 * Builds a character from a skin, places it in a room, gives it a weapon, handles the triggers and
 * items it touches and takes it all down again. Both init methods begin with release, and the skin
 * set-up releases again and rethrows when a step fails. For triggers and items, onCollision only
 * records contacts during a move; updateTriggerContacts and updateItemPickups act on the records
 * afterwards, and findUseTrigger searches the contacts held in m_previousTriggers. Mesh, arsenal,
 * message names and animator build on one another, so the order of steps in initFromSkin and
 * release matters.
 */
#include "characters/X_Character.h"

#include "camerainterface/X_CameraMessage.h"
#include "characters/X_AimSetup.h"
#include "characters/X_AnimationPairTable.h"
#include "characters/X_CharacterAnimator.h"
#include "characters/X_CharacterCameraReceiver.h"
#include "characters/X_CharacterFactory.h"
#include "characters/X_CharacterMessage.h"
#include "characters/X_CharacterShadow.h"
#include "characters/X_CharacterSkinValidation.h"
#include "characters/X_DifficultyLevelInterface.h"
#include "characters/X_SkinItemSet.h"
#include "control/X_CharacterInputBase.h"
#include "control/X_CharacterStateMachineStack.h"
#include "weapons/X_ProjectileMessage.h"
#include "weapons/X_WeaponArsenal.h"
#include "weapons/X_WeaponInventoryEntry.h"

#include "audio/X_AudioImplementation.h"
#include "audio/X_AudioMessage.h"
#include "effects/X_ParticleSystemImplementation.h"

#include "messages/X_MessageReceiver.h"
#include "shareddb/X_SharedDBSkeleton.h"
#include "shareddb/X_SharedDBSkin.h"
#include "shareddb/X_SharedDBWeapon.h"

#include "scripting/X_LevelItem.h"
#include "scripting/X_LevelRuntimeDynamicObject.h"
#include "scripting/X_LevelRuntimeTrigger.h"

#include "runtime/X_LevelRuntimeCollisionInfo.h"
#include "runtime/X_LevelRuntimeObjectBase.h"
#include "runtime/X_LevelRuntimeRoom.h"

#include "messages/X_Dump.h"

#include "messages/X_MessageQueue.h"
#include "messages/X_MessageReceiver.h"
#include "messages/X_ObjectIDImplementation.h"
#include "messages/X_TimeUpdate.h"

#include "kf2/KF_Exception.h"
#include "kf2/KF_ObjectAnimation.h"
#include "kf2/KF_VertexAnimationLODs.h"

#include "O_MemoryFile.h"
#include "O_String.h"
#include "P_VirtualObject.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <vector>

namespace {

// Whether a sphere overlaps the capsule around the segment centre - halfAxis .. centre + halfAxis.
bool sphereOverlapsCapsule(const M_Vector3Template<float>& sphere, float sphereRadius,
                           const M_Vector3Template<float>& centre, const M_Vector3Template<float>& halfAxis,
                           float capsuleRadius)
{
    // Finds the point of the segment nearest to the sphere and compares squared distances, so no
    // root is needed. With centre (0, 0, 0), half axis (0, 0.6, 0), capsule radius 0.3 and a
    // sphere of radius 0.2 at (0.4, 0.3, 0), t is 0.9 * 1.2 / 1.44 = 0.75, the nearest point is
    // (0, 0.3, 0), and 0.16 is below 0.25: they overlap.
    const M_Vector3Template<float> start = centre - halfAxis;
    const M_Vector3Template<float> axis = halfAxis * 2.0f;
    const float length = axis.dot(axis);
    // length is the squared length of the axis. A zero half axis leaves t at 0 and avoids the
    // division, so the capsule is then tested as a plain sphere.
    float t = length > 0.0f ? (sphere - start).dot(axis) / length : 0.0f;
    t = std::clamp(t, 0.0f, 1.0f);
    const M_Vector3Template<float> between = sphere - (start + axis * t);
    const float reach = sphereRadius + capsuleRadius;
    // Bodies that just touch count as overlapping.
    return between.dot(between) <= reach * reach;
}

// The trigger of a contact the character keeps; null once it is freed.
X_LevelRuntimeTrigger* liveTrigger(const X_ObjectID& id)
{
    // Contacts are kept by ID and not by pointer, so a trigger freed after it was recorded is
    // noticed here instead of being followed.
    return X_ObjectIDImplementation<X_LevelRuntimeTrigger>::instance().getObject(id.getObjectNumber());
}

} // namespace

// A line naming a texture group or frame the character's skin lacks is refused when it is read.
namespace {
void checkTextureFrame(X_Character& character, const X_CharacterMessage_AnimateTexture& message)
{
    character.getTextureAnimation().checkAnimateTexture(message);
}
void showTextureFrame(X_Character& character, const X_CharacterMessage_AnimateTexture& message)
{
    character.getTextureAnimation().animateTexture(message);
}
} // namespace
X_REGISTER_MESSAGE_RECEIVER(X_Character, X_CharacterMessage_AnimateTexture, &showTextureFrame, &checkTextureFrame);

X_Character::X_Character() = default;

X_Character::~X_Character()
{
    // The steps of release that depend on m_initialised or on a valid ID are skipped for a
    // character that has neither.
    release();
}

// Sets up a bare capsule with no skin, arsenal or services. m_initialised stays false, so release
// skips its skin part for such a character, and methods like hasWeapon and getSkinMaximumHealth
// test for a missing arsenal or skin.
void X_Character::init(const std::os& name, float radius, const V3& halfAxis, X_LevelRuntimeRoom* room,
                       const V3& position, const M3& rotation, bool player)
{
    release();
    X_LevelRuntimeCapsuleObjectBase::reinitialise(radius, halfAxis, room, position, rotation, 0);
    m_id = X_ObjectIDImplementation<X_Character>::instance().allocateID(this);
    m_player = player;
    setName(name);
    // A character meets the other objects of the rooms, others meet it, and explosions reach it.
    setSensesContacts(true);
    setTouchable(true);
    setHitTarget(true);
}

void X_Character::init(int skinIndex, const Services& services, const V3& gravity, const X_CharacterConfig& config,
                       bool player, X_CharacterInputBase* input, const std::os& painkillerWeaponName, bool developer)
{
    release();
    try {
        const X_SharedDBSkin* skin = services.characterFactory->getSkins()->getItem(skinIndex);
        const float radius = skin->getCapsuleRadius();
        // The half axis reaches only to the centres of the round ends, so the radius is taken off.
        // A top of 1.8, a bottom of 0 and a radius of 0.3 give 0.9 - 0.3 = 0.6, and the whole
        // capsule is again 2 * (0.6 + 0.3) = 1.8 high.
        const float halfLength = (skin->getCapsuleTop() - skin->getCapsuleBottom()) * 0.5f - radius;
        // Only the shape is set here. Room and position come later, through setInitialPlacement or
        // placeAt.
        X_LevelRuntimeCapsuleObjectBase::reinitialise(radius, V3(0.0f, halfLength, 0.0f), 0);
        // initFromSkin reads the services and the configuration throughout, so they must be stored
        // before it is called, and after the release above, which clears them.
        m_services = services;
        m_config = config;
        m_developer = developer;
        initFromSkin(skinIndex, gravity, player, input, painkillerWeaponName);
    } catch (...) {
        // A set-up that fails halfway must not leave an object ID or half of the skin's parts
        // behind, so everything is released before the caller sees the exception.
        release();
        throw;
    }
}

void X_Character::initFromSkin(int skinIndex, const V3& gravity, bool player, X_CharacterInputBase* input,
                               const std::os& painkillerWeaponName)
{
    // Set ahead of every step that can fail, because release takes down the skin's parts only
    // while this flag is on.
    m_initialised = true;
    m_id = X_ObjectIDImplementation<X_Character>::instance().allocateID(this);
    setSensesContacts(true);
    setTouchable(true);
    setHitTarget(true);

    m_useTriggerAngle = m_config.useTriggerAngle;
    m_player = player;
    // The player's crosshair is the one that finds targets; an enemy's only shows where it aims.
    m_crosshairMode = player ? X_Crosshair::Kind::Player : X_Crosshair::Kind::NonPlayer;
    m_crosshair.create(m_crosshairMode);
    m_crosshair.setVisible(false);
    m_gravity = gravity;
    m_ballisticMotion.start(gravity);
    m_ballisticMotion.setGrounded(true);

    X_CharacterFactory& factory = *m_services.characterFactory;
    m_skinIndex = skinIndex;
    m_skin = factory.getSkins()->getItem(skinIndex);
    m_skeleton = factory.getSkeletons()->find(m_skin->getSkeletonName().c_str());

    m_properties.setAIAimingSpeed(m_skin->getAimingSpeed());
    m_properties.setAIAimingSpeedCone(m_skin->getAimingSpeedCone());
    m_properties.setAITurnLeftRightSpeed(m_skin->getTurnLeftRightSpeed());
    m_properties.setAIAimUpDownSpeed(m_skin->getAimUpDownSpeed());
    m_properties.setAIVisualPerceivingRadius(m_skin->getVisualPerceivingRadius());
    m_properties.setAIGeneralPerceivingRadius(m_skin->getGeneralPerceivingRadius());
    m_properties.setAIActivationReactionTime(m_skin->getActivationReactionTime());
    m_properties.setAIShootingCone(m_skin->getShootingCone());
    m_properties.setShootingFrequencyMultiplier(m_skin->getShootingFrequencyMultiplier());

    m_weaponArsenal =
        std::make_unique<X_WeaponArsenal>(m_services.weaponFactory, m_services.audio, m_services.particleSystems,
                                          m_services.projectiles, m_id.getObjectNumber());
    // The character's own sounds and effects play through the level's services.
    X_Receiver3DSound::setAudioImplementation(m_services.audio);
    X_ParticleSystemReceiver::setService(m_services.particleSystems);
    // The input gets a bare pointer to the arsenal, which the character owns. That is why release
    // detaches the input before it destroys the arsenal.
    m_input.attach(&m_properties, m_weaponArsenal.get());
    if (input) {
        setInputObject(input);
    }
    // The skin's and the skeleton's lines address the character and the guns in its hands by these names.
    m_localNames.bind(m_id, "this");
    // All three names must be bound before the animator is built and the skin's lines are parsed
    // below, since both work with this table.
    m_localNames.bind(m_weaponArsenal->getWeaponSetObjectID(X_WeaponArsenal::kRightHand), "RightHandWeapon");
    m_localNames.bind(m_weaponArsenal->getWeaponSetObjectID(X_WeaponArsenal::kLeftHand), "LeftHandWeapon");
    m_input.setAnimationSet(m_skin->getAnimationSet());
    m_input.setLeaningLimits(m_skeleton->getLeaningAngleWhileRunning(), m_skeleton->getLeaningSpeedWhileRunning());

    // Chosen before checkSkin, because both places that take a mesh ask the factory for it with
    // this texture set.
    m_textureSet = factory.chooseTextureSet(skinIndex);
    // Asked before a mesh is taken: taking one puts the skin in use and loads its skeleton.
    const bool skinInUse = factory.isSkinInUse(skinIndex);
    const bool skeletonLoaded = factory.isSkeletonLoaded(skinIndex);
    checkSkin(skinInUse);
    // checkSkin takes the mesh itself when it runs its checks. For a skin already in use it
    // returns early, and the mesh is taken here.
    if (!m_mesh) {
        m_mesh = factory.getMesh(skinIndex, static_cast<std::uint32_t>(m_textureSet));
    }
    // The bones are checked only when the skeleton was not loaded beforehand. When two skins share
    // a skeleton, the second finds it loaded and skips this, although its own skin checks still
    // run.
    if (!skeletonLoaded) {
        X_CharacterSkinValidation::checkSkeletonBones(*m_skeleton, *m_mesh);
    }
    m_textureAnimation.init();
    m_textureAnimation.setMesh(m_mesh);
    for (int i = 0; i < m_skin->getTextureAnimationCount(); ++i) {
        m_textureAnimation.addTexture(static_cast<int>(m_skin->getTextureAnimationGroup(i)),
                                      m_skin->getTextureAnimationTexture(i));
    }
    m_skinItems = std::make_unique<X_SkinItemSet>(m_skin, m_services.skinItemFactory);
    // A mesh may come without a skeleton; the aim set-up then receives a null gun bone.
    KF2::KF_ObjectAnimation* skeleton = m_mesh->getSkeleton();
    m_aimSetup = std::make_unique<X_AimSetup>(
        m_mesh, skeleton ? skeleton->findNodeNoCase(m_skeleton->getRightHandGunBone().c_str()) : nullptr,
        m_skin->getAnimationSet());
    m_animator = std::make_unique<X_CharacterAnimator>(m_mesh, m_skeleton, m_skin, &m_localNames, m_id);
    // This check also needs the animator, so it cannot sit in checkSkin, which runs before the
    // animator exists. It therefore runs for every character, even when its skin is already in
    // use.
    X_CharacterSkinValidation::checkShootDodges(*m_skin, *m_mesh, *m_animator);
    m_stateMachineStack = std::make_unique<X_CharacterStateMachineStack>("Idle");

    // These lines may use the names bound above. Level lines are added later by addLevelMessages,
    // so the skin's death messages stand first in m_deathMessages.
    parseSkinMessages(&X_SharedDBSkin::getOnInitMessage, m_skin->getOnInitMessageCount(), m_skinInitMessages);
    parseSkinMessages(&X_SharedDBSkin::getOnDeathMessage, m_skin->getOnDeathMessageCount(), m_deathMessages);

    // The mesh is taken again when the character enters the scene.
    giveBackMesh();

    m_maximumHealth = 0.0f;
    m_properties.setHealth(getMaximumHealth());
    setCollisionMask(X_CollisionMask::single(0));
    setName(m_skin->getName());

    // Difficulty levels are optional; without them the time left starts at 0.
    m_timedModeTimeLeft = m_services.difficultyLevels ? m_services.difficultyLevels->getLevelPlayTime() : 0.0f;
    // The first frame counts a whole second at once, and takes up the idle pose.
    m_secondFraction = 1.0f;
    m_framesSinceStart = 0;
    m_idleTime = 0.0f;
    m_resetAnimations = true;
    m_poseRefreshPending = false;
    // Shadows only where the game set the class up for them.
    if (m_skin->areShadowsEnabled() && X_CharacterShadow::isInitialised()) {
        // A detail of 0 or less creates no shadow, 1 creates one, and 2 or more creates two, which
        // are the slots that release clears.
        for (int i = 0; i < std::min(m_config.shadowDetail, 2); ++i) {
            m_shadows[i] = std::make_unique<X_CharacterShadow>();
        }
    }
    m_deathCount = 0;
    m_healthSecondsTotal = 0.0f;
    m_playSeconds = 0.0f;

    // An unknown name gives -1. The exception raised for it passes through the catch in init, so
    // the character ends up released and not merely without painkillers.
    m_painkillerWeaponID = m_weaponArsenal->getWeaponIDByName(painkillerWeaponName);
    if (m_painkillerWeaponID == -1) {
        O_Exception::raise<X_CharacterException_WeaponNotFound>(
            "Character \"%s\" does not have weapon \"%s\" (weapon names are used, not indices)",
            o_printable(m_skin->getName()).c_str(), o_printable(painkillerWeaponName).c_str());
    }
}

// Checks a skin's data against the configured limits and against its mesh, for the first character
// that puts the skin in use. The capsule and texture checks need no mesh and come first, so a skin
// they refuse never has one taken here.
void X_Character::checkSkin(bool skinInUse)
{
    if (skinInUse) {
        return; // the character that put it in use checked it
    }
    X_CharacterFactory& factory = *m_services.characterFactory;
    X_CharacterSkinValidation::checkCapsule(
        *m_skin, {m_config.capsuleTopLimit, m_config.capsuleBottomLimit, m_config.capsuleRadiusLimit});
    X_CharacterSkinValidation::checkTextureAnimations(factory, m_skinIndex, *m_skin);
    // Stored in m_mesh so that initFromSkin finds it there and does not take a second one. The
    // checks that follow all read this mesh.
    m_mesh = factory.getMesh(m_skinIndex, static_cast<std::uint32_t>(m_textureSet));
    X_CharacterSkinValidation::checkItemAttachBones(*m_skin, *m_mesh);
    X_CharacterSkinValidation::checkAnimationDefinitions(*m_skin, *m_mesh, *factory.getSkins()->getObligatoryIndices(),
                                                         X_AnimationPairTable::getWeaponCount());
    const X_AnimationPairTable pairTable;
    X_CharacterSkinValidation::checkAnimationContent(*m_skin, *m_mesh, pairTable);
}

// The member pointer picks which of the skin's texts is read, so one loop serves both the init and
// the death lines. New messages are appended to what the list already holds.
void X_Character::parseSkinMessages(const std::os& (X_SharedDBSkin::*text)(int) const, int count,
                                    std::vector<X_MessagePointer>& list)
{
    for (int i = 0; i < count; ++i) {
        list.emplace_back(
            X_Message::parseOrReportWithNames((m_skin->*text)(i).c_str(), m_localNames, m_skin->getName().c_str()));
    }
}

// Each call appends, so a second call adds to the lines of the first and replaces none. Death
// lines join the list that already holds the skin's own; the other three lists are filled from
// here alone.
void X_Character::addLevelMessages(const std::ov<std::os>& levelInit, const std::ov<std::os>& death,
                                   const std::ov<std::os>& activate, const std::ov<std::os>& special)
{
    parseLevelMessages(death, m_deathMessages);
    parseLevelMessages(activate, m_activateMessages);
    parseLevelMessages(levelInit, m_levelInitMessages);
    parseLevelMessages(special, m_specialMessages);
}

void X_Character::parseLevelMessages(const std::ov<std::os>& lines, std::vector<X_MessagePointer>& list)
{
    const char* sender = X_ObjectIDImplementationBase::getObjectName(m_id);
    for (const std::os& line : lines) {
        list.emplace_back(X_Message::parseOrReportWithNames(line.c_str(), m_localNames, sender));
    }
}

void X_Character::sendSkinInitMessages()
{
    sendMessages(m_skinInitMessages);
}

void X_Character::sendLevelInitMessages()
{
    sendMessages(m_levelInitMessages);
}

void X_Character::sendSpecialMessages()
{
    sendMessages(m_specialMessages);
}

// Without a mesh nothing happens, so a second call cannot release the same mesh twice. The texture
// animation lets go of the mesh first, as it must not point at one that the factory has taken
// back.
void X_Character::giveBackMesh()
{
    if (!m_mesh) {
        return;
    }
    m_textureAnimation.setMesh(nullptr);
    KF2::KF_VertexAnimationLODs* mesh = m_mesh;
    // Cleared before the factory is called, so the character no longer refers to the mesh while it
    // is being released.
    m_mesh = nullptr;
    m_services.characterFactory->releaseMesh(m_skinIndex, mesh);
}

void X_Character::setInitialPlacement(X_LevelRuntimeRoom* room, const V3& position, const M43& transform)
{
    // The character leaves its old place before it gets the new one. Only the rotation of
    // transform is used; the place comes from position alone.
    removeFromLevel();
    setInitialPosition(room, position, transform.R);
    m_crosshair.placeAt(room, position, transform.R);
}

// Puts the character just above the given point and then moves it down onto whatever is there.
// position is where the feet belong, not the centre of the capsule.
void X_Character::placeAt(X_LevelRuntimeRoom* room, const V3& position, const M43& transform)
{
    struct ValidationBackOn
    {
        X_Character& character;
        ~ValidationBackOn() { character.setValidatePlacement(true); }
    } guard{*this};
    // The guard already exists at this point, so placement checks come back on at every way out,
    // including an exception.
    setValidatePlacement(false);
    // The centre is raised by the capsule's half height and a small gap. A radius of 0.3 and a
    // half axis of 0.6 give 0.3 + 0.6 + 0.05 = 0.95, which leaves the lower end 0.05 above the
    // point.
    const float lift = getRadius() + getHalfAxis().length() + 0.05f;
    setInitialPlacement(room, position + transform.R.row[1] * lift, transform);
    X_LevelRuntimeCollisionInfo info;
    // Read after the placement, so it follows the new rotation. Moving down 0.5 from a gap of 0.05
    // still meets ground that lies up to 0.45 below the given point.
    const V3 down = getMatrix().R.row[1] * 0.5f;
    const V3 target = getPosition() - down;
    if (moveToward(target, info) && moveTo(target, info) && info.hitObject &&
        info.hitObject->getClassID() == X_ObjectIDImplementation<X_LevelRuntimeDynamicObject>::getClassID()) {
        // Standing on a dynamic object makes the character a listener to that object's movement.
        // Other things it may land on do not need this.
        info.hitObject->addMovementListener(this);
    }
}

// Tries the IDs from 0 up to and including the maximum, so the lowest matching ID wins. IDs
// without an inventory entry are passed over, and finding no match at all is an error.
void X_Character::selectInfiniteAmmoWeapon()
{
    for (int id = 0; id <= m_weaponArsenal->getMaximumWeaponID(); ++id) {
        const X_WeaponInventoryEntry* entry = m_weaponArsenal->getInventoryEntry(id);
        if (entry && entry->isInfinite()) {
            requestWeapon(id);
            return;
        }
    }
    O_Exception::raise<X_CharacterException_WeaponWithInfiniteAmmoNotFound>(
        "Character with skin \"%s\" doesn't have a weapon with infinite ammo set",
        o_printable(m_skin->getName()).c_str());
}

// A weapon that cannot be selected leaves everything as it was. Otherwise the input object hears
// of the weapon before the request is made.
void X_Character::selectStartWeapon(int weaponID)
{
    if (!m_weaponArsenal->canSelectWeapon(weaponID)) {
        return;
    }
    if (m_inputObject) {
        m_inputObject->onWeaponChanged(weaponID);
    }
    requestWeapon(weaponID);
}

void X_Character::requestWeapon(int weaponID)
{
    // Current, next and selected ID all get the same value, so no earlier choice remains to
    // compete with this one when the change is applied below.
    m_properties.setCurrentWeaponID(weaponID);
    m_properties.setNextWeaponID(weaponID);
    m_properties.setSelectedWeaponID(weaponID);
    m_properties.setWeaponChanged(true);
    applyWeaponChange();
}

int X_Character::getActiveAmmo() const
{
    const X_WeaponArsenal& arsenal = *m_weaponArsenal;
    // Without an active weapon there is no ID to look up, and the count is 0.
    const X_WeaponInventoryEntry* entry =
        arsenal.getActiveWeapon() ? arsenal.getInventoryEntry(arsenal.getActiveWeaponID()) : nullptr;
    return entry ? entry->getAmmo() : 0;
}

int X_Character::getLoadedBulletCount() const
{
    return m_weaponArsenal->getLoadedBulletCount();
}

bool X_Character::hasInfiniteAmmo(int weaponID) const
{
    const X_WeaponInventoryEntry* entry = m_weaponArsenal->getInventoryEntry(weaponID);
    return entry && entry->isInfinite();
}

int X_Character::getTotalAmmo(int weaponID) const
{
    return m_weaponArsenal->getTotalAmmo(weaponID);
}

bool X_Character::hasAmmo(int weaponID) const
{
    return m_weaponArsenal->hasAmmo(weaponID);
}

int X_Character::getPainkillerCount() const
{
    const X_WeaponInventoryEntry* entry = m_weaponArsenal->getInventoryEntry(m_painkillerWeaponID);
    // An inventory entry may exist while the weapon itself is not owned, so hasWeapon is asked
    // too; otherwise ammunition alone would count as painkillers.
    return entry && entry->hasWeapon(m_painkillerWeaponID) ? entry->getAmmo() : 0;
}

bool X_Character::isWeaponZoomed() const
{
    return getWeaponFOVMultiplier() < 1.0f;
}

float X_Character::getSkinMaximumHealth() const
{
    // A bare capsule has no skin and so no health of its own. With a skin value of 100 and a
    // multiplier of 1.5 the result is 150; without difficulty levels it stays 100.
    if (!m_skin) {
        return 0.0f;
    }
    const float health = static_cast<float>(m_skin->getMaximumHealth());
    if (!m_services.difficultyLevels) {
        return health;
    }
    // A character without input takes the player's multiplier as well: the game binds every enemy's input
    // before its set-up, so only a character that no AI drives stands without one.
    return health * (hasArtificialInput() ? m_services.difficultyLevels->getEnemyHealthMultiplier()
                                          : m_services.difficultyLevels->getPlayerHealthMultiplier());
}

// Returns the character to its state before any set-up and may be called repeatedly. The first
// block undoes the skin set-up, the second gives back the ID, and the rest applies to every
// character, the bare capsule included.
void X_Character::release()
{
    if (m_initialised) {
        // Cleared at once, so that a release reached again from one of the steps below does not
        // run this block a second time.
        m_initialised = false;
        // Leaving the scene comes first, while the services, the animator and the arsenal still
        // exist.
        detachFromScene(false);
        m_input.detach();
        m_textureAnimation.deinit();
        // Messages first: the animator's lines and these name the weapon sets the arsenal numbers.
        m_deathMessages.clear();
        m_activateMessages.clear();
        m_skinInitMessages.clear();
        m_levelInitMessages.clear();
        m_specialMessages.clear();
        m_localNames = X_MessageNameTable();
        m_shadows[0].reset();
        m_shadows[1].reset();
        m_stateMachineStack.reset();
        m_aimSetup.reset();
        m_skinItems.reset();
        m_animator.reset();
        m_weaponArsenal.reset();
        // Cleared only after the arsenal and the other parts built with these services are gone.
        // giveBackMesh also needs the factory held here, so no mesh can be returned after this
        // point.
        m_services = Services();
        m_config = X_CharacterConfig();
        m_skin = nullptr;
        m_skeleton = nullptr;
        m_skinIndex = -1;
        m_textureSet = 0;
        m_painkillerWeaponID = -1;
        m_crosshairMode = X_Crosshair::Kind::None;
        m_crosshair.release();
        m_lookAtTarget = nullptr;
        m_lookAtBlendTime = 0.0f;
        m_lookAtBlendStart = M3();
        m_lookAtLastRotation = M3();
        m_has2DAimTarget = false;
        m_drawAimDebugLines = false;
        m_developer = false;
        m_inputObject = nullptr;
        m_input.setInputObject(nullptr);
        m_maximumHealth = 0.0f;
        m_properties.setHealth(0.0f);
        m_damageFlashMessage.reset();
        m_activateMessages.clear();
        m_levelInitMessages.clear();
        m_ballisticMotion.clear();
        resetLife();
    }
    // Kept outside the block above because the bare capsule set-up also allocates an ID without
    // setting m_initialised.
    if (m_id.isValid()) {
        X_ObjectIDImplementation<X_Character>::instance().freeID(m_id);
        m_id.invalidate();
    }
    m_previousTriggers.clear();
    m_currentTriggers.clear();
    m_touchedItems.clear();
    m_player = false;
    m_active = false;
    m_neededThisFrame = false;
    m_inactivityAge = 0.0f;
    m_weaponsNeedUpdate = false;
    m_slowMotionFactor = 1.0f;
    m_poseRefreshPending = false;
    m_teleportPending = false;
    m_teleportRoom = nullptr;
    m_teleportTransform = M43();
    m_animationDumping = false;
    // Whatever it becomes next, its first frame poses it.
    m_forceUpdate = true;
    // The base parts go last, after everything in the character that was built on top of them.
    X_CameraReceiver::release();
    X_LevelRuntimeCapsuleObjectBase::release();
}

void X_Character::resetLife()
{
    // A character set up again starts alive and whole: nothing of the life before may carry over, least of all
    // its dying or its death.
    m_properties.reset();
    m_dead = false;
    m_dyingTime = 0.0f;
    m_forceUpdateTime = 0.0f;
    m_pendingHealth = 0.0f;
    m_immortal = false;
    m_dodgeImmortal = false;
    m_invulnerable = false;
    // These two flags rest at true, unlike the others here: a fresh character collides with
    // dynamic objects and projectiles until something switches that off.
    m_collidesWithDynamicObjects = true;
    m_projectileCollisions = true;
    m_zoomed = false;
    m_canTakePainkiller = false;
    m_movementTargetSet = false;
    m_slowMotionBonus = 0.0f;
    m_resetAnimations = false;
    m_dragDownSuppressTime = 0.0f;
    m_takeOffVelocity = V3(0.0f, 0.0f, 0.0f);
    m_frameRootMotion = V3(0.0f, 0.0f, 0.0f);
    m_fallVelocity = V3(0.0f, 0.0f, 0.0f);
    m_fallDisplacement = V3(0.0f, 0.0f, 0.0f);
    m_fallTime = 0.0f;
    m_falling = false;
    m_airborne = false;
    m_velocity = V3(0.0f, 0.0f, 0.0f);
    m_cameraPoint = V3(0.0f, 0.0f, 0.0f);
    m_aimOrigin = V3(0.0f, 0.0f, 0.0f);
    m_aimTarget = V3(0.0f, 0.0f, 0.0f);
    m_crosshairPoint = V3(0.0f, 0.0f, 0.0f);
    m_2DAimTarget = V3(0.0f, 0.0f, 0.0f);
    m_listenerPoint = V3(0.0f, 0.0f, 0.0f);
    std::fill(std::begin(m_crosshairState), std::end(m_crosshairState), 0.0f);
    m_deathAngle = 0.0f;
    m_deathAngleAxis = V3(0.0f, 0.0f, 0.0f);
    m_targetDeathAngle = 0.0f;
    m_targetDeathAngleAxis = V3(0.0f, 0.0f, 0.0f);
    m_deathAngleBlend = 0.0f;
    m_deathTimes.clear();
    m_frequentDeaths = false;
    m_deathCount = 0;
    m_playSeconds = 0.0f;
    m_healthSecondsTotal = 0.0f;
    // initFromSkin runs after release and then sets this to 1, so the 0 given here does not last
    // for a character set up from a skin.
    m_secondFraction = 0.0f;
    m_timedModeTimeLeft = 0.0f;
    m_timedModeTimePlayed = 0.0f;
    m_updateCount = 0;
    m_lastUpdateDelta = 0.0f;
    m_framesSinceStart = 0;
    m_idleTime = 0.0f;
}

int X_Character::getClassID() const
{
    return X_ObjectIDImplementation<X_Character>::getClassID();
}

namespace {
// A share clamped to 0..1; a share that is not a number (no maximum, or a broken health) gives 0.
float characterShare(float part, float whole)
{
    // A whole of zero, a negative one or one that is not a number fails the test and gives 0
    // without dividing.
    const float share = whole > 0.0f ? part / whole : 0.0f;
    // Comparing with >= sends a share that is not a number to 0, as such a comparison is false. A
    // part of 150 in a whole of 100 gives 1, and a part of -5 gives 0.
    return share >= 0.0f ? std::min(share, 1.0f) : 0.0f;
}
} // namespace

float X_Character::getNormalizedHealth() const
{
    return characterShare(getHealth(), getMaximumHealth());
}

float X_Character::getNormalizedHealthRegen() const
{
    return characterShare(m_pendingHealth, getMaximumHealth());
}

// ---- triggers

bool X_Character::canActivateTrigger(const X_LevelRuntimeTrigger& trigger) const
{
    if (!trigger.isEnabled()) {
        return false;
    }
    // The player can activate all four kinds listed. Any other character gets only the action
    // button and character collision kinds, and a kind not listed is refused to everyone.
    switch (trigger.getActivationType()) {
    case X_LevelRuntimeTrigger::kActionButton:
    case X_LevelRuntimeTrigger::kCharacterCollision:
        return true;
    case X_LevelRuntimeTrigger::kPlayerCollision:
    case X_LevelRuntimeTrigger::kPlayerTouch:
        return m_player;
    default:
        return false;
    }
}

void X_Character::addTriggerContact(X_LevelRuntimeTrigger& trigger, const M43& transform)
{
    // emplace reports true only for a trigger that was not yet in the list, so a repeated contact
    // does not fire again. Action button triggers are recorded without firing and wait for
    // useTrigger.
    if (m_previousTriggers.emplace(*trigger.getObjectID(), transform).second && trigger.isCollisionKind()) {
        trigger.fire(this);
    }
}

void X_Character::removeTriggerContact(X_LevelRuntimeTrigger& trigger)
{
    m_previousTriggers.erase(*trigger.getObjectID());
}

// Answers a move in two walks over the same contacts: the first handles objects that may stop the
// character, the second notes triggers and items. A mode other than 0 marks a test move and ends
// after the first walk.
void X_Character::onCollision(const M43& transform, V3& motion, X_LevelRuntimeCollisionInfo& info, int mode)
{
    // One gathering serves both walks. The first only shortens the motion and tells objects of impacts: the
    // triggers and items keep their places, so a second gathering would list them in the same order.
    const std::vector<X_LevelRuntimeContact>& contacts = gatherContacts();
    // motion is passed by reference and may come back shorter.
    dispatchObjectContacts(contacts, transform, motion, info);
    // A test move only asks where the character would get; it touches nothing.
    if (mode != 0) {
        return;
    }
    const int triggerClass = X_ObjectIDImplementation<X_LevelRuntimeTrigger>::getClassID();
    const int itemClass = X_ObjectIDImplementation<X_LevelItem>::getClassID();
    // Touching only records the trigger or item (they go off in the frame's passes), so nothing gathers again
    // while the list is walked and it need not be copied on this path of every move.
    for (const X_LevelRuntimeContact& contact : contacts) {
        X_LevelRuntimeObjectBase* object = contact.getObject();
        if (object == this) {
            continue;
        }
        // The casts below are static, so they are right only because the class ID has been
        // compared first.
        const int classID = object->getClassID();
        if (classID == triggerClass) {
            touchTrigger(transform, motion, *static_cast<X_LevelRuntimeTrigger*>(object), contact.getTransform());
        } else if (classID == itemClass) {
            touchLevelItem(*static_cast<X_LevelItem*>(object), contact.getTransform());
        }
    }
}

bool X_Character::touchTrigger(const M43& start, const V3&, X_LevelRuntimeTrigger& trigger, const M43& contactTransform)
{
    // Refused triggers are dropped before the geometry is worked out, which keeps each move cheap
    // and keeps them out of the contact list.
    if (!canActivateTrigger(trigger)) {
        return false;
    }
    // The contact's transform carries the trigger's centre into the frame in which the character's
    // own transform is given.
    const V3 centre = contactTransform.transformPoint(trigger.getPosition());
    // The method's motion parameter is unnamed and unused: the test takes the capsule where start
    // places it, not where the move would end.
    if (!sweepSphereAgainstCapsule(centre, V3(), trigger.getRadius(), start, getRadius(), getHalfAxis(), nullptr,
                                   nullptr, nullptr)) {
        return false;
    }
    // True only for the first contact since the last updateTriggerContacts. Later ones in the same
    // frame leave the stored transform as it is.
    return m_currentTriggers.emplace(*trigger.getObjectID(), contactTransform).second;
}

// Compares this frame's contacts with those of the frame before and fires collision triggers on
// entry only. A trigger touched in frames 1 to 3 fires in frame 1; if it is left in frame 4 and
// touched again in frame 5, it fires once more.
void X_Character::updateTriggerContacts()
{
    for (const auto& entry : m_currentTriggers) {
        X_LevelRuntimeTrigger* trigger = liveTrigger(entry.first);
        // The pointer is tested first because an earlier trigger's messages may have freed this
        // one since it was recorded.
        if (trigger && !m_previousTriggers.count(entry.first) && trigger->isCollisionKind()) {
            trigger->fire(this);
        }
    }
    // Must follow the loop, which still needs the old list. Triggers not touched in this frame
    // drop out here and can fire again on their next contact.
    m_previousTriggers = m_currentTriggers;
    m_currentTriggers.clear();
}

// Picks, among the action button triggers in contact, the one in front of the character that has
// the smallest angle, and returns null when none qualifies. It changes nothing, so it can also be
// called just to see whether there is something to use.
X_LevelRuntimeTrigger* X_Character::findUseTrigger()
{
    // Looking through the scope the character uses nothing.
    if (!isInRoom() || m_zoomed) {
        return nullptr;
    }
    const M43& world = getMatrix();
    const V3 halfAxis = M3::rotate(getHalfAxis(), world.R);
    const V3 from = world.t - halfAxis;
    const V3 axis = halfAxis * 2.0f;
    const float r = getRadius();
    // The setting is in degrees and the comparison in radians: 30 becomes about 0.524.
    const float limit = m_useTriggerAngle * 0.017453292f;
    // An odd setting is only reported; the search continues with the value as given.
    if (m_useTriggerAngle < 4.0f || m_useTriggerAngle > 180.0f) {
        X_Dump::printf("Warning: Weird use trigger angle (%f)\n", static_cast<double>(m_useTriggerAngle));
    }
    // The inverse takes a point into the character's own axes, where x is the sideways offset and
    // a positive z lies in front.
    M43 toCharacter = world;
    toCharacter.invertRigid();
    // Starts at the largest float, so the first trigger within the limit is accepted.
    float best = 3.4028235e38f;
    X_LevelRuntimeTrigger* result = nullptr;
    for (const auto& entry : m_previousTriggers) {
        X_LevelRuntimeTrigger* trigger = liveTrigger(entry.first);
        // Contacts are remembered from an earlier moment, so a trigger may since have been freed
        // or disabled and has to be asked again.
        if (!trigger || trigger->getActivationType() != X_LevelRuntimeTrigger::kActionButton || !trigger->isEnabled()) {
            continue;
        }
        M43 placed;
        // Combines the trigger's own matrix with the stored contact transform, so a trigger
        // recorded from another frame is compared in the character's frame.
        placed.multiply(trigger->getMatrix(), entry.second);
        const V3 p = placed.t;
        const float R = trigger->getRadius();
        // The nearest point of the capsule's axis to the trigger's centre.
        const float length2 = axis.dot(axis);
        float s = length2 > 0.0f ? (p - from).dot(axis) / length2 : 0.0f;
        // Clamping keeps the nearest point on the segment when the trigger lies above or below its
        // ends.
        s = std::clamp(s, 0.0f, 1.0f);
        const V3 nearest = from + axis * s;
        const float reach = R + r;
        if ((p - nearest).dot(p - nearest) > reach * reach) {
            continue;
        }
        const V3 local = toCharacter.transformPoint(p);
        // The sideways offset is shortened by the trigger's radius and stops at 0. With a radius
        // of 0.5, an offset of 0.3 becomes 0 and one of 1.2 becomes 0.7; offsets to the other side
        // are treated alike with the sign reversed.
        float x = 0.0f;
        if (local.x < 0.0f) {
            x = std::min(local.x + R, 0.0f);
        } else if (local.x > 0.0f) {
            x = std::max(local.x - R, 0.0f);
        }
        if (local.z <= 0.0f) {
            continue; // behind the character, however close
        }
        const float angle = std::fabs(std::atan(x));
        // Both comparisons are strict, so of two triggers with equal angles the one met first in
        // the list is kept.
        if (angle < limit && angle < best) {
            best = angle;
            result = trigger;
        }
    }
    return result;
}

// The result tells the caller whether a trigger was fired, so a press of the button that found
// nothing can be told apart.
bool X_Character::useTrigger()
{
    X_LevelRuntimeTrigger* trigger = findUseTrigger();
    if (!trigger) {
        return false;
    }
    trigger->fire(this);
    return true;
}

// ---- level items

void X_Character::touchLevelItem(X_LevelItem& item, const M43& contactTransform)
{
    // Only the player collects items; for other characters the contact leaves no trace.
    if (!m_player || !item.isEnabled()) {
        return;
    }
    const V3 position = contactTransform.transformPoint(item.getPosition());
    // Measured at the character's current position, not at the start of the move as for triggers.
    // Several moves in a frame can meet the same item, and the search keeps it from being listed,
    // and so picked up, twice.
    if (sphereOverlapsCapsule(position, item.getRadius(), getPosition(), getTurnedHalfAxis(), getRadius()) &&
        std::find(m_touchedItems.begin(), m_touchedItems.end(), &item) == m_touchedItems.end()) {
        m_touchedItems.push_back(&item);
    }
}

void X_Character::updateItemPickups(const X_TimeUpdate& timeUpdate)
{
    // Taken out first: a pickup's messages may touch or free items meanwhile.
    std::vector<X_LevelItem*> touched;
    touched.swap(m_touchedItems);
    // The list has already been emptied by the swap, so what a dying character touched is dropped
    // and not kept for later.
    if (isDyingOrDead()) {
        return;
    }
    for (X_LevelItem* item : touched) {
        // An item tied to no weapon has nothing to compare with the inventory and is taken at
        // once.
        if (!item->hasMatchingWeapon()) {
            item->pickUp(*this);
            continue;
        }
        const int weapon = item->getMatchingWeaponID();
        // Either rule is enough. An item with only the new weapon rule is refused once the weapon
        // is owned, while one that also has the ammunition rule is still taken as long as there is
        // room for more.
        if ((item->pickUpIfNewWeapon() && !hasWeapon(weapon)) || (item->pickUpIfAmmoNotFull() && canTakeAmmo(weapon))) {
            item->pickUp(*this);
        } else {
            item->refusePickup(*this, timeUpdate.getTime());
        }
    }
}

bool X_Character::hasWeapon(int weaponID) const
{
    // The arsenal exists only after a set-up from a skin, so a bare capsule owns no weapon.
    const X_WeaponInventoryEntry* entry = m_weaponArsenal ? m_weaponArsenal->getInventoryEntry(weaponID) : nullptr;
    return entry && entry->hasWeapon(weaponID);
}

bool X_Character::canTakeAmmo(int weaponID) const
{
    return m_weaponArsenal && m_weaponArsenal->canTakeAmmo(weaponID);
}

void X_Character::setAutoWeaponSelect(bool on)
{
    // This setting and the three below are not part of a character's life: neither release nor
    // resetLife changes them.
    sm_autoWeaponSelect = on;
}

bool X_Character::isAutoWeaponSelectOn()
{
    return sm_autoWeaponSelect;
}

void X_Character::setCharacterTimeout(float seconds)
{
    // Stored as given, with no check of the range.
    sm_characterTimeout = seconds;
}

float X_Character::getCharacterTimeout()
{
    return sm_characterTimeout;
}

void X_Character::setMaximumSteepnessAngle(float degrees)
{
    // The angle stays in degrees, both here and in the getter, so code that feeds it to a
    // trigonometric function has to convert it.
    sm_maximumSteepnessAngle = degrees;
}

float X_Character::getMaximumSteepnessAngle()
{
    return sm_maximumSteepnessAngle;
}

void X_Character::setMaximumDragDownAngle(float degrees)
{
    sm_maximumDragDownAngle = degrees;
}

float X_Character::getMaximumDragDownAngle()
{
    return sm_maximumDragDownAngle;
}

// A character plays the CAM_ paths sent to it on the service its camera part holds: at a room of its level, around
// itself, following it as the camera target, or in place.
namespace {
void animateAbsolute(X_Character& character, const X_CameraMessage_AnimateAbsolute& message)
{
    X_CharacterCameraReceiver::animateAbsolute(character, character, message);
}
void animateParented(X_Character& character, const X_CameraMessage_AnimateParented& message)
{
    X_CharacterCameraReceiver::animateParented(character, character, message);
}
void animatePlayerParented(X_Character& character, const X_CameraMessage_AnimatePlayerParented& message)
{
    X_CharacterCameraReceiver::animatePlayerParented(character, character, message);
}
void animateInPlace(X_Character& character, const X_CameraMessage_AnimateInPlace& message)
{
    X_CharacterCameraReceiver::animateInPlace(character, message);
}
} // namespace
// As with the texture message above, a handler is registered together with a check for the same
// message type. The two must stay paired, since a check written for another message could not
// judge this one.
X_REGISTER_MESSAGE_RECEIVER(X_Character, X_CameraMessage_AnimateAbsolute, &animateAbsolute,
                            &X_CameraReceiver::checkAnimateAbsolute);
X_REGISTER_MESSAGE_RECEIVER(X_Character, X_CameraMessage_AnimateParented, &animateParented,
                            &X_CameraReceiver::checkAnimateParented);
X_REGISTER_MESSAGE_RECEIVER(X_Character, X_CameraMessage_AnimatePlayerParented, &animatePlayerParented,
                            &X_CameraReceiver::checkAnimatePlayerParented);
X_REGISTER_MESSAGE_RECEIVER(X_Character, X_CameraMessage_AnimateInPlace, &animateInPlace,
                            &X_CameraReceiver::checkAnimateInPlace);

