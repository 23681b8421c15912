#pragma once

// A character of the level, the player's or an enemy's: a capsule in the rooms, set up from its skin with its
// weapons, items, animations and messages. Besides what the set-up builds, what the scripting objects and the game
// mode's measurements read of it: the ID it sets handlers off with, whether it is the player, the triggers it
// touches, and its health, death and level counters. Main thread only.

#include "camerainterface/X_CameraReceiver.h"
#include "characters/X_CameraTarget.h"
#include "characters/X_CharacterConfig.h"
#include "characters/X_CharacterException.h"
#include "characters/X_CharacterInput.h"
#include "characters/X_CharacterProperties.h"
#include "characters/X_CharacterSavedState.h"
#include "characters/X_CharacterTextureAnimation.h"
#include "characters/X_Crosshair.h"
#include "scripting/X_LevelRuntimeCharacterLink.h"

#include "audio/X_Receiver3DSound.h"
#include "effects/X_ParticleSystemReceiver.h"
#include "runtime/X_BallisticMotion.h"
#include "runtime/X_LevelRuntimeShapes.h"

#include "M_Vector4Template.h"

#include "messages/X_Message.h"
#include "messages/X_MessageNameTable.h"
#include "messages/X_ObjectID.h"

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <memory>
#include <set>
#include <utility>
#include <vector>

class O_MemoryFile;
class X_AimSetup;
class X_AudioImplementation;
class X_CharacterAnimator;
class X_CharacterFactory;
class X_CharacterStateMachineStack;
class X_DifficultyLevelInterface;
class X_ParticleSystemImplementation;
class X_ProjectileInterface;
class X_SharedDBSkeleton;
class X_SharedDBSkin;
class X_SkinItemFactory;
class X_SkinItemSet;
class X_WeaponArsenal;
class X_WeaponFactory;
class X_CharacterInputBase;
class X_CharacterMessage_Kill;
class X_CharacterShadow;
class X_LevelDBCharacter;
class X_LevelRuntimeTrigger;
class X_LevelItem;
class X_LevelRuntimeDynamicObject;
class X_TimeUpdate;

namespace KF2 {
class KF_BoneReference;
class KF_VertexAnimationLODs;
} // namespace KF2
class P_BaseObject;

class X_Character : public X_LevelRuntimeCapsuleObjectBase,
                    public X_LevelRuntimeCharacterLink,
                    public X_CameraTarget,
                    public X_CameraReceiver,
                    public X_ParticleSystemReceiver,
                    public X_Receiver3DSound,
                    private X_CharacterSavedState
{
public:
    X_Character();
    ~X_Character() override;
    X_Character(const X_Character&) = delete;
    X_Character& operator=(const X_Character&) = delete;

    // Takes a number from the X_Character pool and places the capsule. A second call releases first; a capsule
    // whose first place collides throws X_LevelRuntimeObjectBase_Exception_InitialPositionCollides, released.
    void init(const std::os& name, float radius, const V3& halfAxis, X_LevelRuntimeRoom* room, const V3& position,
              const M3& rotation, bool player);

    // What the game mode lends every character for the level; none is owned.
    struct Services
    {
        X_CharacterFactory* characterFactory = nullptr; // holds the skin and skeleton containers
        X_WeaponFactory* weaponFactory = nullptr;
        X_SkinItemFactory* skinItemFactory = nullptr;
        X_AudioImplementation* audio = nullptr;
        X_ParticleSystemImplementation* particleSystems = nullptr;
        X_ProjectileInterface* projectiles = nullptr;
        X_DifficultyLevelInterface* difficultyLevels = nullptr;
        const X_ObjectID* hudObjectID = nullptr; // the receiver of the damage flash
    };
    // Sets the character up from the skin of that index, not yet in the rooms nor holding its mesh: its capsule,
    // properties, arsenal, items, animator and the skin's messages, with full health. The skin's own checks run
    // while no mesh of the skin is lent and the skeleton's while it is not loaded, so many characters of one skin
    // check it once. Throws what the checks and the parts throw, and X_CharacterException_WeaponNotFound when
    // the arsenal lacks the painkiller weapon; the character is then released, the mesh given back.
    void init(int skinIndex, const Services& services, const V3& gravity, const X_CharacterConfig& config, bool player,
              X_CharacterInputBase* input, const std::os& painkillerWeaponName, bool developer);
    // Frees what init built and gives the character's number back; harmless twice or before any init.
    void release();
    bool isInitialised() const { return m_initialised; }

    // ---- the level's start and end, as the game mode drives them. Until the character's own code comes the
    // character stands where it is placed and carries no kill bonus or painkiller.
    // The four message lists of the character's level record (level init, death, activate, special, in the record's
    // order), parsed with the character's local names and appended to its lists; a line that does not parse throws
    // X_MessageException_General naming it and the character.
    void addLevelMessages(const std::ov<std::os>& levelInit, const std::ov<std::os>& death,
                          const std::ov<std::os>& activate, const std::ov<std::os>& special);
    // Each sends its list in order with the character as sender; the messages stay for another time.
    void sendSkinInitMessages();
    void sendLevelInitMessages();
    void sendSpecialMessages();
    int getLevelInitMessageCount() const { return static_cast<int>(m_levelInitMessages.size()); }
    int getActivateMessageCount() const { return static_cast<int>(m_activateMessages.size()); }
    int getSpecialMessageCount() const { return static_cast<int>(m_specialMessages.size()); }
    // Takes the weapon up: the character lets go of what it holds (releaseWeapon), the arsenal selects the weapon
    // and the crosshair is set up for it (X_CharacterException_CrosshairNotInside passes on). Nothing without an
    // arsenal.
    void selectWeapon(int weaponID);
    // The arsenal's 3D sounds, weapon meshes and crosshair mesh given back, and the crosshair's mesh cleared.
    void releaseWeapon();
    // The source's active weapon becomes this character's only weapon, infinite and with full clips, in hand.
    // Nothing changes when either character has no arsenal (one placed as a bare capsule) or the source holds no
    // weapon.
    void takeOverWeapon(X_Character& source);
    void initMovementTarget() { m_movementTargetSet = true; }
    bool hasMovementTarget() const { return m_movementTargetSet; }
    // The slow-motion time the character's kills earned since the last call, which resets it.
    float takeSlowMotionBonus();
    X_Crosshair& getCrosshair() { return m_crosshair; }
    const X_Crosshair& getCrosshair() const { return m_crosshair; }
    // "AutoAim Toggle" of the menu's other settings, shared by every crosshair: off, no capsule is enlarged and
    // no character becomes an auto-aim target.
    static void setAutoAimOn(bool on);
    static bool isAutoAimOn();
    // The difficulty lent by the game mode; null before the set-up from the skin.
    X_DifficultyLevelInterface* getDifficultyLevels() const { return m_services.difficultyLevels; }
    // ---- the frame (X_CharacterFrame.cpp)
    // The character's frame: the activate messages, a pending teleport, the kill bonuses, the statistics and the
    // activity test every frame; for an active or forced character the body halves, movement and animation in
    // sub-steps cut at animation events and at 0.11 s, then the once-a-frame stages; a character that left its
    // room's box is killed at the end.
    void update(const X_TimeUpdate& clock);
    // Updated in full: it had a reason to be (seen, heard, needed by the AI...) no longer ago than the character
    // timeout.
    bool isActive() const { return m_active; }
    bool isNeededThisFrame() const { return m_neededThisFrame; }
    // The next frame puts the character there, revived, its animations restarted.
    void requestTeleport(X_LevelRuntimeRoom* room, const M43& transform);
    bool isTeleportPending() const { return m_teleportPending; }
    // Each moving sub-step prints the animations the body halves asked for.
    void setAnimationDumping(bool on) { m_animationDumping = on; }
    // Advances one body half of a shoot-dodging character by the two dodge animations of the sectors its heading
    // lies between, weighted by how near it lies to each.
    void blendDodgeAnimations(const X_TimeUpdate& timeUpdate, float lag, bool upperBody);
    // The events a sub-step ends at: the lower or upper half's animation end, the shot event.
    struct SubStepEvents
    {
        bool lowerEnded = false;
        bool upperEnded = false;
        bool shotEvent = false;
    };
    // The next sub-step's length: the earliest of the three event times (none when not above 0; one within
    // 0.001 % of the frame's end ends it), at most remaining and at most 0.11 s. events names the events it ends
    // at, all of those that tie; none when it was cut at 0.11 s.
    static float chooseSubStep(float lowerEnd, float upperEnd, float eventTime, float remaining, SubStepEvents& events);
    // The most sub-steps one frame runs, the zero-length first one included. A frame at the fastest game speed
    // needs about a tenth of them; time a frame's step leaves over beyond them is dropped, so that no step, however
    // long, keeps the frame from ending.
    static constexpr int kMostSubSteps = 64;
    // The characters updated at that step count list themselves, under one header; -1 for none.
    static void setActiveListFrame(std::int32_t stepCount);
    static std::int32_t getActiveListFrame();
    // Seconds without turning or pitching, and the frames since the set-up from the skin.
    float getIdleTime() const { return m_idleTime; }
    int getFramesSinceStart() const { return m_framesSinceStart; }
    // The mean root-motion velocity of the last full frame, in the character's frame.
    const V3& getFrameRootMotion() const { return m_frameRootMotion; }
    bool weaponsNeedUpdate() const { return m_weaponsNeedUpdate; }
    // ---- lower body (X_CharacterLowerBody.cpp)
    // One sub-step of the lower body: its animation, root motion, the command movement, the take-off velocity and
    // gravity moved through the rooms with collisions; then ground and drag-down, riding, the airborne and falling
    // state, fall damage on landing, a settled body, the landing request and the shoot-dodge windows. remaining is
    // the frame time still to run, this step included.
    void updateLowerBodyAndCollisions(const X_TimeUpdate& timeUpdate, float remaining);
    const V3& getVelocity() const { return m_velocity; }
    const V3& getTakeOffVelocity() const { return m_takeOffVelocity; }
    X_BallisticMotion& getBallisticMotion() { return m_ballisticMotion; }
    // A jump: the drag-down probe is skipped for that long.
    void setDragDownSuppressTime(float seconds) { m_dragDownSuppressTime = std::max(0.0f, seconds); }

    // ---- save games and level changes
    // The character's chunk in a save game: chunk 0 version 13, the runtime object, the character's own state
    // and its parts. load reads versions 2 to 13, giving what an older chunk lacks its default; it refuses others,
    // and a chunk cut short or with a count beyond its bytes, with X_CharacterException_Version naming the file,
    // the byte and the version; a value outside its range (a number not within a level's reach, a negative
    // duration, a texture set the skin lacks) with X_CharacterException_BadVector naming the value's byte; a nested
    // part's own refusal passes on. The parts read in place; on any failure the character takes back the state it
    // had. A character placed as a bare capsule has no arsenal, animator,
    // aim set-up, items or state stack: its chunk goes without them.
    void save(O_MemoryFile& file) override;
    void load(O_MemoryFile& file, X_LevelRuntimeRoomContainer& rooms) override;
    // A character stays in the level as long as the game keeps it, and keeps the mask it was made with: a save
    // without a room, or with another mask (none: nothing meets it, and the player is dead), is refused.
    bool mayBeOutOfTheLevel() const override { return false; }
    bool holdsCollisionMask(X_CollisionMask mask) const override
    {
        return mask.getBits() == getCollisionMask().getBits();
    }
    static constexpr unsigned kChunk = 0;
    static constexpr unsigned kChunkVersion = 13;
    static constexpr unsigned kOldestChunkVersion = 2;
    // What the player takes into the next level, in memory only: chunk 0 version 3 with the maximum health of a
    // character without a skin and the health still to regenerate, then the properties, the arsenal, immortality,
    // invulnerability and the timed mode's played seconds (version 2 also held a weapon map of its own, before the
    // arsenal). The reader refuses another version or a short chunk with X_CharacterException_Version, a value
    // outside its range with X_CharacterException_BadVector, the character as it was; it clears the crouch, the
    // dodge blend, the fall and the landing.
    void saveCarryOverState(O_MemoryFile& file);
    void loadCarryOverState(O_MemoryFile& file);
    static constexpr unsigned kCarryOverVersion = 3;

    X_ObjectID getActivator() const override { return m_id; }
    bool isPlayerCharacter() const override { return m_player; }
    bool isDyingOrDead() const override { return m_properties.isDyingOrDead(); }
    void setPlayer(bool player) { m_player = player; }

    X_ObjectID* getObjectID() override { return &m_id; }
    int getClassID() const override;

    // ---- level items
    // Only the player notes an enabled item whose sphere, carried by the contact transform into this
    // character's frame, overlaps its capsule; the next updateItemPickups decides on it.
    void touchLevelItem(X_LevelItem& item, const M43& contactTransform);
    // Picks up or refuses (at the step's time) every item noted since the last call, in the order they were first
    // touched, then forgets them all; a dying or dead character takes nothing. An item that stands for a weapon is
    // taken when it may bring a weapon the character lacks, or ammunition it has room for.
    void updateItemPickups(const X_TimeUpdate& timeUpdate);
    // Each item once, in touch order.
    const std::vector<X_LevelItem*>& getTouchedItems() const { return m_touchedItems; }

    // ---- weapons, as the item pickups and the game information ask the arsenal; false without one
    // Whether the weapon's pocket holds it as owned.
    bool hasWeapon(int weaponID) const;
    // Whether the weapon's pocket has room for more ammunition (X_WeaponArsenal::canTakeAmmo).
    bool canTakeAmmo(int weaponID) const;

    // ---- health, damage and death (X_CharacterHealth.cpp)
    // The hit types that choose a death animation.
    static constexpr int kHitPlain = 0;
    static constexpr int kHitProjectileCause1 = 1;
    static constexpr int kHitBlast = 2;
    static constexpr int kHitFall = 3;
    static constexpr int kHitDirectionalBlast = 4;
    static constexpr int kHitProjectileCause3 = 5;

    // The skin's MaximumHealth times the difficulty's multiplier; a character placed without a skin has the
    // maximum the game mode gives it.
    float getMaximumHealth() const;
    void setMaximumHealth(float health) { m_maximumHealth = health; }
    float getHealth() const { return m_properties.getHealth(); }
    // Below it the character is wounded: the maximum scaled by the skin's WoundedHealth share; 0 without a skin.
    float getWoundedLimit() const;
    // 0 to 1; 0 without maximum health and for a result that is not a number.
    float getNormalizedHealth() const;
    float getNormalizedHealthRegen() const;
    // The player's damage flash on the HUD, then health minus the amount; true when this killed the character,
    // whose kill values then go to the killer's pending bonuses.
    bool takeDamage(float amount, int hitType);
    // As takeDamage, the amount times the multiplier of the first target block naming the bone (ignoring case);
    // the input then learns who hit.
    void takeProjectileHit(float amount, int hitType, X_Character* attacker, const std::os& boneName);
    // The one place health changes: clamped to 0..maximum, the immortality floors, wounded, death at 0 and
    // revival above it. kill with 0 overrides dodge immortality. True only when this call killed the character;
    // a health that is not a number changes nothing.
    bool setHealthInternal(float health, int hitType, bool kill);
    // Healing: what the difficulty gives at once, the rest into the regeneration pool; a dead character only
    // fills the pool.
    void addHealth(float amount);
    // Takes one painkiller and heals by the difficulty's share when the character owns one, has one and misses
    // health; canUsePainkiller is the same test without taking.
    bool usePainkiller();
    bool canUsePainkiller() const;
    // Health from fractions of the maximum, after the difficulty changed between levels: no death, flash or
    // revival; the regeneration pool empties.
    void renormalizeHealth(float healthFraction, float regenerationFraction);
    void chooseDeathAnimation(int hitType);
    // The death: health 0, dying, counted, the death messages sent; nothing when already dying or dead.
    void die();
    // Dead: the body no longer takes hits; leaving it revives (the input starts over).
    void setDead(bool dead);
    bool isDead() const override { return m_dead; }
    // A dead character goes back to dying, so that the body falls again once what it lay on is gone.
    void restartDying() override;
    // An explosion reached the character.
    void onProjectileHit(X_ObjectID* attacker, float factor, const M43& contactTransform, X_LevelRuntimeRoom* room,
                         const V3& centre, X_AreaHitDescription description) override;
    // Something alarming happened near an artificial character: its input is told unless it rests unreactive.
    void onAlert() override;
    int getDeathCount() const { return m_deathCount; }
    float getPlaySeconds() const { return m_playSeconds; }
    float getHealthSecondsTotal() const { return m_healthSecondsTotal; }
    float getPendingHealth() const { return m_pendingHealth; }
    float getDyingTime() const { return m_dyingTime; }
    float getForceUpdateTime() const { return m_forceUpdateTime; }
    // The player died as often as the difficulty's FrequentDeaths within its DeathFrequency seconds; never
    // cleared by a death.
    bool hasFrequentDeaths() const { return m_frequentDeaths; }
    // As a save restores them.
    void setDeathCount(int count) { m_deathCount = count; }
    void setPlaySeconds(float seconds) { m_playSeconds = seconds; }
    void setHealthSecondsTotal(float total) { m_healthSecondsTotal = total; }
    void setPendingHealth(float health) { m_pendingHealth = health; }
    void setImmortal(bool on) { m_immortal = on; }
    bool isImmortal() const { return m_immortal; }
    void setInvulnerable(bool on) { m_invulnerable = on; }
    bool isInvulnerable() const { return m_invulnerable; }
    // The next frame restarts the animations (a revived body).
    bool isAnimationResetPending() const { return m_resetAnimations; }
    // The next frame updates the character whatever its activity; it lasts that frame.
    void forceUpdate();
    bool isForcedUpdate() const { return m_forceUpdate; }
    // The victim's kill values go to the pending bonuses every character shares; the next frame of a character
    // that is not artificial takes them.
    void addKillBonuses(const X_Character& victim) const;
    static void addPendingKillBonuses(float health, float timedModeSeconds, float slowMotion);
    // A scripted kill: death animation 7 or 8 for the message's 1 or 2, dead at once. The check refuses another
    // value with X_CharacterException_InvalidDeathAnimation.
    void checkKill(const X_CharacterMessage_Kill& message) const;
    void receiveKill(const X_CharacterMessage_Kill& message);

    // ---- script lines (X_CharacterMessages.cpp)
    // Another AI state machine by name, on the stack and in the input object: a new order replaces a running
    // order or goes over a behaviour, a single action goes over anything, an idle behaviour replaces the stack
    // (a running order or single action stays on top), another behaviour slips under a running order or single
    // action. Nothing without an input object.
    void changeStateMachine(const std::os& name);

    // ---- triggers: what the character touches and sets off
    // The transform of each trigger's contact (the trigger's room frame into the character's), by the trigger's
    // ID: a trigger freed meanwhile is passed over, not reached through a stale address.
    using TriggerMap = std::map<X_ObjectID, M43>;

    // An enabled trigger of kind 0 or 3, or of kind 1 or 4 for the player.
    bool canActivateTrigger(const X_LevelRuntimeTrigger& trigger) const override;
    // Told by a trigger: a collision trigger new to the character goes off with it as activator.
    void addTriggerContact(X_LevelRuntimeTrigger& trigger, const M43& transform) override;
    void removeTriggerContact(X_LevelRuntimeTrigger& trigger) override;
    // A move of the character offers the characters and dynamic objects it met to testCharacterContact and
    // touchDynamicObject, then (real moves only, not test moves) triggers to touchTrigger, items to touchLevelItem.
    void onCollision(const M43& transform, V3& motion, X_LevelRuntimeCollisionInfo& info, int mode) override;
    // A trigger met by a move: kept for this frame when the character accepts it and the trigger's sphere
    // overlaps the capsule; true when it was not yet kept.
    bool touchTrigger(const M43& start, const V3& motion, X_LevelRuntimeTrigger& trigger, const M43& contactTransform);
    // The frame's pass: the collision triggers touched in this frame but not in the previous one go off, then
    // this frame's triggers become the previous frame's.
    void updateTriggerContacts();
    // The enabled action-button trigger touched in the previous frame that lies in front of the character and
    // nearest to its forward axis within the use angle; null when none or while zoomed.
    X_LevelRuntimeTrigger* findUseTrigger();
    // ---- contacts (X_CharacterContacts.cpp)
    // An enabled trigger of kind 4 is among those touched in the previous frame.
    bool isTouchingKind4Trigger() const;
    // A platform the character stands on moved: the character goes along without collision tests and is
    // updated in full in the next frame.
    void onMovementSourceMoved(X_LevelRuntimeObjectBase* source, const V3& delta) override;
    // ---- what moves meet besides the rooms (X_CharacterSweeps.cpp)
    // Another character met by a move: unless one of the two is dying or dead, the motion shrinks to the point
    // where the capsules meet.
    void testCharacterContact(const M43& start, V3& motion, X_Character& other, const M43& contactTransform);
    // A dynamic object met by a move, while the character collides with dynamic objects and the object blocks
    // characters: the capsule's move is clipped at its geometry into result, and an object hit is told of the
    // impact at the speed into it; its answer, else whether result names an object.
    bool touchDynamicObject(const M43& start, V3& motion, X_LevelRuntimeDynamicObject& object,
                            const M43& contactTransform, X_LevelRuntimeCollisionInfo& result);
    // The planes other living characters and blocking dynamic objects offer the capsule at position in the
    // tree's room; each dynamic object is told of one impact.
    int reduceContactPlanes(X_LevelDBImportBSP& tree, const V3& position,
                            std::vector<X_LevelRuntimeContactPlane>& planes) override;
    // The line of sight to the other object at transform (in the character's room frame): a small sphere from the
    // top of the capsule's axis reaches it, or stops at nothing but the other object.
    bool isInSameRoom(const M43& transform, X_LevelRuntimeObjectBase& other) override;
    // A change of room frame: the character's particle systems, weapon sets and items follow.
    void transformBy(const M43& transform) override;
    // The use control: fires what findUseTrigger finds with this character as activator; false when nothing.
    bool useTrigger();
    void setUseTriggerAngle(float degrees) { m_useTriggerAngle = degrees; }
    float getUseTriggerAngle() const { return m_useTriggerAngle; }
    const TriggerMap& getTouchedTriggers() const { return m_previousTriggers; }
    const TriggerMap& getTriggersTouchedThisFrame() const { return m_currentTriggers; }
    // ---- what the game mode's frame drives and reads. Until the character's own code comes, these only note what
    // they were given, and what the character would earn or carry is set directly.
    // The frames the character was updated in, and the last one's step.
    int getUpdateCount() const { return m_updateCount; }
    float getLastUpdateDelta() const { return m_lastUpdateDelta; }
    // The active weapon's narrowest zoom as a multiple of the normal field of view; 1.0 without a scope or a
    // weapon.
    float getWeaponFOVMultiplier() const;
    // A painkiller is carried and health is missing, for a character placed without a skin (and so without
    // arsenal); one set up from its skin answers canUsePainkiller.
    bool canTakePainkiller() const { return m_skin ? canUsePainkiller() : m_canTakePainkiller; }
    void setCanTakePainkiller(bool can) { m_canTakePainkiller = can; }
    // The timed mode's seconds left.
    float getTimedModeTimeLeft() const { return m_timedModeTimeLeft; }
    void setTimedModeTimeLeft(float seconds) { m_timedModeTimeLeft = seconds; }
    // ---- 2D aiming (X_CharacterLookAt.cpp)
    // The player's crosshair cast from the camera's line of sight (camera position and forward direction, in the
    // character's room frame): what it hits, or the auto-aim target's bone it passes, is the point the guns aim
    // at this frame. Nothing while the crosshair is not visible; a target without its auto-aim bone leaves none.
    void update2DAiming(const V3& cameraPosition, const V3& forward);
    void clear2DAimTarget() { m_has2DAimTarget = false; }
    bool has2DAimTarget() const { return m_has2DAimTarget; }
    // In the character's room frame.
    const V3& get2DAimTarget() const { return m_2DAimTarget; }
    // ---- look-at (X_CharacterLookAt.cpp)
    // The head turns toward the nearest enabled look-at trigger (activation kind 4) touched in the previous frame
    // within the skeleton's angular limits, blending in and out over LookAtBlendTime; with none, or while the
    // properties forbid looking, it follows the animation. Nothing without a mesh.
    void updateLookAt(const X_TimeUpdate& timeUpdate);
    const X_LevelRuntimeTrigger* getLookAtTarget() const { return m_lookAtTarget; }
    const M3& getLookAtLastRotation() const { return m_lookAtLastRotation; }
    float getLookAtBlendTime() const { return m_lookAtBlendTime; }
    // ---- weapon placement (X_CharacterAiming.cpp)
    // Once per frame after the character was updated: the guns at the gun bones and their muzzles, pointing as
    // the bones hold them, or while aiming or dodging both at the aim target (the 2D aim target when there is
    // one); the arsenal places its sets there. Nothing without an active weapon.
    void updateWeapons(const X_TimeUpdate& timeUpdate);
    // The guns' aim lines are drawn once, at the next placement.
    void requestAimDebugLines() { m_drawAimDebugLines = true; }
    bool isAimDebugLinesRequested() const { return m_drawAimDebugLines; }

    // ---- the skinned mesh, lent by the character factory; observed, null while none is set
    void setMesh(KF2::KF_VertexAnimationLODs* mesh) { m_mesh = mesh; }
    KF2::KF_VertexAnimationLODs* getMesh() const { return m_mesh; }
    // The bone's transform in the character's frame (origin at its position), from the mesh's skeleton, turned by
    // the death tilt (unless noTilt) and the lean; the identity without a mesh. Throws KF_Exception_BoneNotFound
    // for a name the skeleton lacks.
    void getBoneTransform(const char* name, M43& transform, bool noTilt) const;

    // ---- shadows (X_CharacterShadowUpdate.cpp)
    // Once per full frame: the character's shadows laid on the geometry under it, one under the whole character
    // or one under each foot's shadow bone; hidden while it is dead or when its skin casts none.
    void updateShadows();
    // The i-th shadow (0 or 1); null when the character has none there.
    X_CharacterShadow* getShadow(int i) const { return i >= 0 && i < 2 ? m_shadows[i].get() : nullptr; }

    // ---- death angle (X_CharacterDeathAngle.cpp)
    // Twice a second of game time while dying, two probes find how the floor tilts from the feet to the head; the
    // body turns toward it over the half second. Nothing for a skeleton without DeathAngleAdjustingEnabled, nor
    // once the body has settled.
    void updateDeathAngle(const X_TimeUpdate& timeUpdate);
    // Degrees about the body's side axis: the committed target, the last measured one and the blend between.
    float getDeathAngle() const { return m_deathAngle; }
    float getTargetDeathAngle() const { return m_targetDeathAngle; }
    float getDeathAngleBlend() const { return m_deathAngleBlend; }
    float getDeathTilt() const;

    // ---- placement
    // Out of the rooms, then at the place; throws X_LevelRuntimeObjectBase_Exception_InitialPositionCollides for
    // a place it does not fit, out of the rooms then.
    void setInitialPlacement(X_LevelRuntimeRoom* room, const V3& position, const M43& transform);
    // The character, its crosshair and its shadows.
    void removeFromLevel()
    {
        X_LevelRuntimeObjectBase::removeFromLevel();
        m_crosshair.removeFromLevel();
        hideShadows();
    }
    // Stands the character on what lies under the position along the transform's up row: placed a capsule's
    // height (times that row's length) above it, then moved down half a unit onto what it finds, riding it when
    // it is a dynamic object. Without ground below it stays lifted and falls in play. Validation of the place is
    // off meanwhile and on afterwards, also when a move throws.
    void placeAt(X_LevelRuntimeRoom* room, const V3& position, const M43& transform);

    // ---- the weapon in hand at the level's start, for a character set up from its skin
    // The infinite weapon of the smallest WeaponID; throws X_CharacterException_WeaponWithInfiniteAmmoNotFound
    // naming the skin when the arsenal has none.
    void selectInfiniteAmmoWeapon();
    // The weapon the input reports, when the arsenal lets the character hold it (owned, with bullets); otherwise
    // nothing changes.
    void selectStartWeapon(int weaponID);
    // A weapon change the properties ask for: the arsenal takes the weapon up, the crosshair is set up for it and
    // the body holds it with one hand or two as its record says. Nothing without a change.
    void applyWeaponChange();
    // The crosshair takes the active weapon's sphere, cast length and auto-aim, and for a character steered by a
    // person also its mesh and screen-size limits. Throws X_CharacterException_CrosshairNotInside when the sphere
    // is not smaller than the capsule. Nothing without an active weapon.
    void setUpCrosshair();

    // ---- what the game information reads of the arsenal of a character set up from its skin
    int getCurrentWeaponID() const { return m_properties.getCurrentWeaponID(); }
    // The active weapon's pocket, the clips not counted; 0 without an active weapon.
    int getActiveAmmo() const;
    int getLoadedBulletCount() const;
    bool hasInfiniteAmmo(int weaponID) const;
    int getTotalAmmo(int weaponID) const;
    bool hasAmmo(int weaponID) const;
    // The painkillers carried: the painkiller pocket's bullets while the character owns the painkiller.
    int getPainkillerCount() const;
    // Shared by every character: whether picking up a better weapon takes it in hand. On until the menu's
    // settings say otherwise.
    static void setAutoWeaponSelect(bool on);
    static bool isAutoWeaponSelectOn();

    // ---- what the set-up from the skin built; null before it and after release
    const X_SharedDBSkin* getSkin() const { return m_skin; }
    const X_SharedDBSkeleton* getSkeleton() const { return m_skeleton; }
    int getSkinIndex() const { return m_skinIndex; }
    int getTextureSet() const { return m_textureSet; }
    X_CharacterTextureAnimation& getTextureAnimation() { return m_textureAnimation; }
    X_WeaponArsenal* getWeaponArsenal() const { return m_weaponArsenal.get(); }
    X_SkinItemSet* getSkinItems() const { return m_skinItems.get(); }
    X_AimSetup* getAimSetup() const { return m_aimSetup.get(); }
    // The command state: the animation requests, the shot's phase and the time to its next event.
    X_CharacterInput& getCommandState() { return m_input; }
    X_CharacterAnimator* getAnimator() const { return m_animator.get(); }
    X_CharacterStateMachineStack* getStateMachineStack() const { return m_stateMachineStack.get(); }
    X_CharacterFactory* getCharacterFactory() const { return m_services.characterFactory; }
    const X_MessageNameTable& getLocalNames() const { return m_localNames; }
    int getSkinInitMessageCount() const { return static_cast<int>(m_skinInitMessages.size()); }
    int getDeathMessageCount() const { return static_cast<int>(m_deathMessages.size()); }
    int getPainkillerWeaponID() const { return m_painkillerWeaponID; }
    float getFallingThresholdVelocity() const { return m_config.fallingThresholdVelocity; }
    void setFallingThresholdVelocity(float velocity) { m_config.fallingThresholdVelocity = velocity; }
    float getLandingThresholdVelocity() const { return m_config.landingThresholdVelocity; }
    void setLandingThresholdVelocity(float velocity) { m_config.landingThresholdVelocity = velocity; }
    const X_CharacterConfig& getConfig() const { return m_config; }
    const V3& getGravity() const { return m_gravity; }
    X_Crosshair::Kind getCrosshairMode() const { return m_crosshairMode; }
    bool isDeveloper() const { return m_developer; }
    // The skin's health times the difficulty's multiplier: the enemies' for an artificial input, and for a
    // character without input that is not the player (enemies get theirs later); the player's otherwise.
    float getSkinMaximumHealth() const;

    // ---- what a camera follows; the points are the crosshair stage's, in the room's frame
    const M43& getTargetMatrix() const override { return getMatrix(); }
    X_LevelRuntimeRoom* getTargetRoom() const override { return getRoom(); }
    const V3& getCameraPoint() const override { return m_cameraPoint; }
    const V3& getAimOrigin() const override { return m_aimOrigin; }
    const V3& getAimTarget() const override { return m_aimTarget; }
    const V3* getRoomVector() const override { return X_LevelRuntimeCapsuleObjectBase::getRoomVector(); }
    // The active weapon's record narrows the view; a character without arsenal goes by its minimum zoom.
    bool isWeaponZoomed() const override;
    void setCameraPoint(const V3& point) { m_cameraPoint = point; }
    void setAimOrigin(const V3& point) { m_aimOrigin = point; }
    void setAimTarget(const V3& point) { m_aimTarget = point; }

    X_CharacterProperties& getProperties() { return m_properties; }
    const X_CharacterProperties& getProperties() const { return m_properties; }

    // The crosshair stage of a movement sub-step: the camera point, the aim origin and the aim target (the
    // crosshair's cast length along the aim) for the body's stance, swaying while zoomed. Nothing before the
    // capsule is set up.
    void updateCrosshair(const X_TimeUpdate& step);
    // The sway of a zoomed aim for the step: a smooth curve through points drawn at random within the active
    // weapon's shake strengths (its crouching ones as the body crouches), a new point each shake length.
    void updateAimSway(V3& offset, float crouchingRatio, const X_TimeUpdate& step);
    // The held weapon's scope is in use: the crosshair mesh hides and the weapon sets learn whether the aim rests
    // on a character.
    void setZoomed(bool zoomed);
    bool isZoomed() const { return m_zoomed; }
    // The game speed up to 1. In slow motion a person's weapon fires faster by the share of the slow-down its
    // ShootingFrequencyMultiplier gives (updateShootingSpeed).
    void setSlowMotionFactor(float factor);
    float getSlowMotionFactor() const { return m_slowMotionFactor; }
    // The properties' shooting frequency multiplier from the skin's, the active weapon's and the slow motion; the
    // time to a pending shot event is rescaled with it. Nothing for an artificial input or without a weapon.
    void updateShootingSpeed();
    // Where the character hears from, in its own frame: the skeleton's listener point moved by the camera's
    // target offset. The player camera's listener follows it.
    const V3& getListenerPoint() const { return m_listenerPoint; }
    void setListenerPoint(const V3& point) { m_listenerPoint = point; }
    // The target drawing of the debug display for one frame: the guns' aim lines, the crosshair's hit geometry and
    // its hit printing.
    void setDrawTargetFlags()
    {
        requestAimDebugLines();
        m_crosshair.requestHitGeometryDrawing();
        m_crosshair.requestHitPrinting();
    }

    // ---- what dynamic objects ask of the character
    // The switch of C_EnableDOCollisions; on from the start.
    bool collidesWithDynamicObjects() const override { return m_collidesWithDynamicObjects; }
    void setCollidesWithDynamicObjects(bool on) { m_collidesWithDynamicObjects = on; }

    // Shared by every character, set once by the game mode from the settings: the seconds an unseen character
    // stays awake (also how long a dying body is simulated before it settles), and the steepest slope it walks
    // up and the steepest it is pulled down onto (degrees).
    static void setCharacterTimeout(float seconds);
    static float getCharacterTimeout();
    static void setMaximumSteepnessAngle(float degrees);
    static float getMaximumSteepnessAngle();
    static void setMaximumDragDownAngle(float degrees);
    static float getMaximumDragDownAngle();

    // ---- what taking the player's controls away and giving them back switches
    // The input object driving the character, observed; null while none does. Once the character is set up from
    // its skin, a new one is attached to the properties and the arsenal and null lets the bound one go (detach);
    // replacing one by another detaches nothing.
    void setInputObject(X_CharacterInputBase* input);
    X_CharacterInputBase* getInputObject() const { return m_inputObject; }
    void setCrosshairVisible(bool visible) { m_crosshair.setVisible(visible); }
    bool isCrosshairVisible() const { return m_crosshair.isVisible(); }
    // Immortal while a shoot-dodge lasts, but not against a kill request.
    void setDodgeImmortal(bool immortal) { m_dodgeImmortal = immortal; }
    bool isDodgeImmortal() const { return m_dodgeImmortal; }
    void setProjectileCollisions(bool on) { m_projectileCollisions = on; }
    bool hasProjectileCollisions() const { return m_projectileCollisions; }

    // ---- the character in the scene and as a receiver of sounds and particle systems
    // Takes the mesh for the texture set and binds the animator, the texture animation, the items and the aiming
    // bones to it; a failure leaves the character fully detached and passes on.
    void attachToScene();
    // Unbinds what needed the mesh and gives it back, with the character's sounds and particle systems; full also
    // takes the character and its crosshair out of the level. Harmless without a mesh.
    void detachFromScene(bool full);
    // The mesh, placed at the character and turned by its death tilt and its lean; null out of the scene.
    P_BaseObject* getEngineObject(bool lastUse) override;
    // From the capsule's centre, the character's position, to the origin of the mesh and skeleton.
    V3 getCameraTargetOffset() const;
    // Whether the skeleton of the character's mesh has a node of that name (no name: the character itself, always);
    // a character out of the scene asks a mesh it borrows for the question.
    bool hasAttachmentPoint(const char* name) override;
    void getReceiverPlacement(X_LevelRuntimeRoom*& room, M43& transform) override;
    // The bone's transform in the character's frame (getBoneTransform, tilted); the character's own without a mesh.
    M43 getAttachmentTransform(const char* name) override;

    // ---- the skeleton in the world, and the exact hit on the skin
    // The world transform of a bone of the mesh's skeleton, by reference or as the skeleton's object; throws
    // KF_Exception_BoneNotFound for a bone the skeleton lacks and out of the scene, where there is no skeleton.
    void getBoneWorldTransform(const KF2::KF_BoneReference& bone, M43& transform);
    void getObjectWorldTransform(P_BaseObject& object, M43& transform);
    // Whether the segment from start to end crosses a triangle of the skin; the nearest crossing fills each given
    // output (the fraction of the segment, the world point and normal, the name of the skeleton's object hit).
    // Without a crossing, or out of the scene, the outputs are left as they were.
    bool hitTestSkin(const V3& start, const V3& end, float* fraction = nullptr, V3* point = nullptr,
                     V3* normal = nullptr, std::os* objectName = nullptr);

    // ---- what the frame, health and death keep between frames and a save carries; their code comes later
    bool isFalling() const { return m_falling; }
    bool isAirborne() const { return m_airborne; }
    // The play seconds at each of the player's deaths; too many of them soon after another raise the frequent
    // deaths, which the next loaded save game answers with the difficulty's messages.
    const std::vector<float>& getDeathTimes() const { return m_deathTimes; }
    void addDeathTime(float playSeconds) { m_deathTimes.push_back(playSeconds); }
    void setDeathTimes(std::vector<float> times) { m_deathTimes = std::move(times); }
    void setFrequentDeaths(bool on) { m_frequentDeaths = on; }
    float getTimedModeTimePlayed() const { return m_timedModeTimePlayed; }
    void setTimedModeTimePlayed(float seconds) { m_timedModeTimePlayed = seconds; }
    // The aim sway: four x values, four y values, the elapsed time and the segment length.
    static constexpr int kCrosshairStateSize = X_CharacterSavedState::kCrosshairStateSize;
    const float* getCrosshairState() const { return m_crosshairState; }
    void setDeathAngle(float degrees) { m_deathAngle = degrees; }

private:
    friend class X_CharacterMessageHandlers;
    void initFromSkin(int skinIndex, const V3& gravity, bool player, X_CharacterInputBase* input,
                      const std::os& painkillerWeaponName);
    // The checks of the skin, its skeleton and its shooting dodges, in the groups init runs them.
    void checkSkin(bool skinInUse);
    void parseSkinMessages(const std::os& (X_SharedDBSkin::*text)(int) const, int count,
                           std::vector<X_MessagePointer>& list);
    void parseLevelMessages(const std::ov<std::os>& lines, std::vector<X_MessagePointer>& list);
    void giveBackMesh();
    // What one life of the character leaves behind, back to what a new character holds; release calls it.
    void resetLife();
    void hideShadows();
    void requestWeapon(int weaponID);
    bool hasArtificialInput() const;
    void sendDamageFlash(float amount);
    void sendMessages(const std::vector<X_MessagePointer>& messages);
    // Walks the state machines from the top down to the first behaviour: whether one of them bears one of the
    // names.
    bool restsIn(std::initializer_list<const std::os*> names) const;
    void applyKillBonuses();
    void regenerateHealth(const X_TimeUpdate& timeUpdate);
    void updateStatistics(const X_TimeUpdate& timeUpdate);
    void updateActivity(const X_TimeUpdate& timeUpdate);
    void updateFull(const X_TimeUpdate& timeUpdate);
    void moveSubStep(const X_TimeUpdate& step, float remaining);
    void animatorStep();
    void updateUpperBody(const X_TimeUpdate& step, float remaining);
    float chooseNextSubStep(float remaining);
    void resetDeathAngle();
    // Every character and dynamic object among the move's contacts, in list order.
    void dispatchObjectContacts(const std::vector<X_LevelRuntimeContact>& contacts, const M43& start, V3& motion,
                                X_LevelRuntimeCollisionInfo& result);
    void measureDeathAngle();

    // ---- built by the set-up from the skin
    bool m_initialised = false;
    Services m_services;
    X_CharacterConfig m_config;
    V3 m_gravity{0.0f, 0.0f, 0.0f};
    bool m_developer = false;
    X_Crosshair::Kind m_crosshairMode = X_Crosshair::Kind::None;
    int m_skinIndex = -1;
    int m_textureSet = 0;
    const X_SharedDBSkin* m_skin = nullptr;
    const X_SharedDBSkeleton* m_skeleton = nullptr;
    X_MessageNameTable m_localNames;
    std::vector<X_MessagePointer> m_skinInitMessages;
    std::vector<X_MessagePointer> m_deathMessages;
    X_CharacterInput m_input;
    std::unique_ptr<X_WeaponArsenal> m_weaponArsenal;
    std::unique_ptr<X_SkinItemSet> m_skinItems;
    std::unique_ptr<X_AimSetup> m_aimSetup;
    std::unique_ptr<X_CharacterAnimator> m_animator;
    X_CharacterTextureAnimation m_textureAnimation;
    std::unique_ptr<X_CharacterStateMachineStack> m_stateMachineStack;
    std::unique_ptr<X_CharacterShadow> m_shadows[2];
    int m_painkillerWeaponID = -1;

    // ---- end of what dynamic objects ask

    X_ObjectID m_id;
    bool m_player = false;
    std::vector<X_MessagePointer> m_levelInitMessages;
    std::vector<X_MessagePointer> m_activateMessages;
    std::vector<X_MessagePointer> m_specialMessages;
    X_Crosshair m_crosshair;
    bool m_movementTargetSet = false;
    float m_slowMotionBonus = 0.0f;
    float m_secondFraction = 0.0f; // seconds of play not yet a whole second
    // In touch order, not by address: what the pickups send then comes in the same order in every run.
    std::vector<X_LevelItem*> m_touchedItems;

    // ---- health, damage and death
    float m_maximumHealth = 0.0f; // of a character placed without a skin
    bool m_forceUpdate = false;
    bool m_resetAnimations = false;
    X_MessagePointer m_damageFlashMessage; // made at the first flash, then reused

    // ---- what the game mode's frame drives and reads
    int m_updateCount = 0;
    float m_lastUpdateDelta = 0.0f;
    bool m_canTakePainkiller = false;
    bool m_has2DAimTarget = false;
    V3 m_2DAimTarget{0.0f, 0.0f, 0.0f};
    X_LevelRuntimeTrigger* m_lookAtTarget = nullptr;
    X_CharacterProperties m_properties;
    float m_slowMotionFactor = 1.0f;
    bool m_drawAimDebugLines = false;
    V3 m_listenerPoint{0.0f, 0.0f, 0.0f};

    // ---- triggers
    TriggerMap m_currentTriggers;
    float m_useTriggerAngle = 0.0f;

    KF2::KF_VertexAnimationLODs* m_mesh = nullptr;

    // ---- the player's controls
    X_CharacterInputBase* m_inputObject = nullptr;

    // ---- kept between frames and saved with the character (its own values are X_CharacterSavedState's)
    void loadFromVersion(O_MemoryFile& file, X_LevelRuntimeRoomContainer& rooms, unsigned version);
    X_BallisticMotion m_ballisticMotion;
    bool m_frequentDeaths = false;

    // ---- the frame
    bool m_active = false;
    bool m_neededThisFrame = false;
    float m_inactivityAge = 0.0f; // game time since the last reason to be updated ended
    bool m_weaponsNeedUpdate = false;
    bool m_poseRefreshPending = false;
    bool m_teleportPending = false;
    X_LevelRuntimeRoom* m_teleportRoom = nullptr;
    M43 m_teleportTransform;
    bool m_animationDumping = false;
    int m_framesSinceStart = 0;
    float m_idleTime = 0.0f;

    // Class-wide, as their static setters are: the menu's options and the level settings every character reads,
    // written at start, by the menu and by the level's set-up.
    static inline bool sm_autoAimOn = true;
    // The step whose active characters are listed, and the step whose listing was last headed.
    static inline std::int32_t sm_activeListFrame = -1;
    static inline std::int32_t sm_activeListHeaderFrame = -1;
    static inline bool sm_autoWeaponSelect = true;
    static inline float sm_characterTimeout = 0.0f;
    static inline float sm_maximumSteepnessAngle = 67.0f;
    static inline float sm_maximumDragDownAngle = 67.0f;
    // What every character's kills earned, held for the one character with a player's input, which takes it all
    // at its next frame.
    struct PendingKillBonuses
    {
        float health;
        float timedModeSeconds;
        float slowMotion;
    };
    static inline PendingKillBonuses sm_pendingKillBonuses{}; // all zero
};
