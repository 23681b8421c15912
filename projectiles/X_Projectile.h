#pragma once

// One flying object of the game: a bullet, a grenade, a piece of debris, a blood drop. A point in a level room
// that flies under gravity, ricochets, lands or explodes, and leaves the marks of its description where it hits.
// Projectiles belong to the pool of their description for the whole run: set up once, then launched and released
// again and again. Main thread only.

#include "animationmessages/X_AnimationMessagePlayer.h"
#include "audio/X_Receiver3DSound.h"
#include "camerainterface/X_CameraReceiver.h"
#include "effects/X_DecalReceiver.h"
#include "effects/X_ParticleSystemReceiver.h"
#include "runtime/X_BallisticMotion.h"
#include "runtime/X_LevelRuntimeShapes.h"
#include "weapons/X_LevelItemReceiver.h"
#include "weapons/X_ProjectileLink.h"
#include "weapons/X_ProjectileReceiver.h"

#include "messages/X_MessageNameTable.h"
#include "messages/X_ObjectID.h"

#include "M_Matrix4x3Template.h"

#include <memory>
#include <set>
#include <vector>

class O_MemoryFile;
class X_AnimationMessages;
class X_AudioInterface;
class X_CameraInterface;
class X_Character;
class X_DecalMessage_CreateDecal;
class X_LevelRuntimeRoomContainer;
class X_LevelRuntimeDynamicObject;
class X_LevelRuntimeTrigger;
class X_LevelItemMessage_CreateLevelItem;
class X_Message;
class X_ParticleSystemInterface;
class X_ProjectileMeshFactory;
class X_ProjectileMessage_AlertEnemies;
class X_ProjectileMessage_CreateProjectile;
class X_ProjectileMessage_Explosion;
class X_SharedDBProjectile;
class X_SharedDBSurfaceMaterial;
class X_TimeUpdate;
namespace KF2 {
class KF_ObjectAnimationLODs;
}

// A description the object cannot fly with; the text names the description.
class X_ProjectileException_AnimationNotDefined final : public X_ProjectileException
{
};
class X_ProjectileException_NoGravityInDebrisProjectile final : public X_ProjectileException
{
};
class X_ProjectileException_InvalidTextureName final : public X_ProjectileException
{
};

// The services a projectile hands its sounds, effects, camera attachments, further shots, dropped items and decals
// to; any may be null (that part then does nothing). All are observed and outlive the projectile.
struct X_ProjectileServices
{
    X_AudioInterface* audio = nullptr;
    X_ParticleSystemInterface* particles = nullptr;
    X_CameraInterface* cameras = nullptr;
    X_ProjectileInterface* projectiles = nullptr;
    X_LevelItemInterface* levelItems = nullptr;
    X_DecalInterface* decals = nullptr;
};

class X_Projectile final : public X_Receiver3DSound,
                           public X_ParticleSystemReceiver,
                           public X_CameraReceiver,
                           public X_ProjectileReceiver,
                           public X_LevelItemReceiver,
                           public X_DecalReceiver,
                           public X_LevelRuntimePointObjectBase,
                           public X_ProjectileLink
{
public:
    static constexpr unsigned kChunk = 0;
    static constexpr unsigned kChunkVersion = 2;

    // Animations by index.
    static constexpr int kFlight = 0;
    static constexpr int kBounce = 1;
    static constexpr int kExplosion = 2;
    static constexpr int kRest = 3;

    // Collisions within one move step that remove a projectile stuck between surfaces, and the ricochets after
    // which speed and angle no longer send it off again.
    static constexpr int kMaximumCollisionsPerStep = 5;
    static constexpr int kMaximumRicochets = 8;

    X_Projectile();
    ~X_Projectile() override;
    X_Projectile(const X_Projectile&) = delete;
    X_Projectile& operator=(const X_Projectile&) = delete;

    // ---- set-up, by the pool
    // The first object of a pool: the services, its description and the pool's meshes, which must outlive it.
    // Throws the set-up exceptions above naming the description (and those of its animation messages); the object
    // is then reset.
    void init(const X_ProjectileServices& services, const X_SharedDBProjectile* description,
              X_ProjectileMeshFactory* meshFactory);
    // Every further object of the pool: the same services, description and meshes, without the checks.
    void initLike(const X_Projectile& other);
    void initFromDescription(const X_SharedDBProjectile* description, X_ProjectileMeshFactory* meshFactory, bool check);
    // Back to the state of a new object; the description and services are forgotten.
    void reset();
    bool isInitialised() const { return m_initialised; }
    const X_SharedDBProjectile* getDescription() const { return m_description; }

    // ---- flight
    // Starts a flight of an owner (an object number, or X_ProjectileInterface::kNoOwner): placed in room at
    // validPosition, moved from there towards startPosition (a wall stops it short), then aimed by aim (row vector
    // times matrix, in the level's common axes).
    void launch(int owner, const V3& gravity, X_LevelRuntimeRoom* room, const V3& validPosition,
                const V3& startPosition, const M3& aim);
    // Right after the launch: with sniper lines, sends them in sniper mode and waits until the next world frame;
    // without, flies the rest of the frame in which it was fired (the creating message's lag).
    void firstUpdate(const X_TimeUpdate& lag, bool sniperMode);
    // Once per world frame (a second call in the same frame does nothing): moves in slices of at most 1 s.
    void update(const X_TimeUpdate& update);
    // The animation, its messages and the age run on by the step; the explosion starts when the age reaches the
    // delay. lag: the frame time still to cover at the step's start, the lag of the messages sent in it.
    void advance(const X_TimeUpdate& step, float lag);
    void setAnimation(int index);
    int getAnimation() const { return m_animationIndex; }
    float getAnimationTime() const { return m_animationTime; }
    float getAnimationLength() const { return m_animationLength; }
    // A unit vector drawn uniformly from the unit ball's directions.
    static V3 randomUnitVector();

    bool isFinished() const { return m_finished; }
    // A finished projectile's effects stop emitting and die out.
    void setFinished(bool finished);
    // Finished, and its effects have died out.
    bool canBeReleased() const;
    // Its sounds and effects stopped, out of its room, ready to be launched again.
    void release();
    bool isExploding() const { return m_animationIndex == kExplosion || m_animationIndex == kRest; }
    bool isRestAnimationOver() const { return m_animationIndex == kRest && m_animationTime >= m_animationLength; }
    void restartWithVelocity(const V3& velocity) override;

    int getOwner() const { return m_owner; }
    void setOwner(int owner) { m_owner = owner; }
    float getAge() const { return m_age; }
    int getRicochetCount() const { return m_ricochetCount; }
    bool isVisible() const { return m_visible; }
    bool hasHitCharacter() const { return m_hasHitCharacter; }
    bool isImpactRecorded() const { return m_impactRecorded; }
    const M43& getImpactTransform() const { return m_impactTransform; }
    const V3& getImpactDirection() const { return m_impactDirection; }
    const X_SharedDBSurfaceMaterial* getImpactMaterial() const { return m_impactMaterial; }
    const X_BallisticMotion& getMotion() const { return m_motion; }
    X_BallisticMotion& accessMotion() { return m_motion; }
    int getLastUpdateFrame() const { return m_lastUpdateFrame; }

    // Shared by all projectiles: the steepest slope debris rests on, 67 degrees until set.
    static void setDebrisMaximumSteepness(float degrees);
    static float getDebrisMaximumSteepness();
    // Shared by all projectiles, off until set: each explosion adds a sphere of its outer radius to its room.
    static void setShowExplosionSpheres(bool on);
    static bool isShowingExplosionSpheres();
    static constexpr G_Color kExplosionSphereColour{204, 255, 255, 255};
    const X_AnimationMessagePlayer& getMessagePlayer() const { return m_player; }

    // ---- the sounds' and effects' owner: the projectile itself (the empty name) is their only attachment
    bool hasAttachmentPoint(const char* name) override;
    void getReceiverPlacement(X_LevelRuntimeRoom*& room, M43& transform) override;
    M43 getAttachmentTransform(const char* name) override;
    void transformBy(const M43& transform) override;

    // ---- one slice of flight
    // remaining: the frame time still to cover, reduced as the step consumes time.
    void moveStep(const X_TimeUpdate& step, float* remaining);
    // One ballistic move with collision; true when it collided. moving becomes false when the projectile stops;
    // penetrated tells that it passed through a surface.
    bool collide(X_TimeUpdate& step, bool& moving, bool& penetrated);
    void recordImpact(const X_LevelRuntimeCollisionInfo& record);

    // ---- runtime object
    X_ObjectID* getObjectID() override { return &m_id; }
    int getClassID() const override;
    // The renderer's: a mesh of the pool, posed as the projectile stands now, lent until releaseEngineObject; none
    // when finished or too fast to be seen.
    P_BaseObject* getEngineObject(bool lastUse) override;
    void releaseEngineObject() override;
    void save(O_MemoryFile& file) override;
    // Reads and checks the whole chunk first, its nested chunks into scratch objects, then takes it. Another version,
    // a short chunk or a value no flight makes (a negative age or animation time, an unknown animation, more
    // ricochets than the limit, a number beyond any level) throws O_MemoryFileException_* naming the file and the
    // byte, with the projectile as it was.
    void load(O_MemoryFile& file, X_LevelRuntimeRoomContainer& rooms) override;
    // Reads and checks the chunk at the position as load does, changing nothing; the position ends behind it.
    static void checkChunk(O_MemoryFile& file, X_LevelRuntimeRoomContainer& rooms);
    void onMovementSourceMoved(X_LevelRuntimeObjectBase* source, const V3& delta) override;
    // The move's hit candidates along delta, nearest first: characters whose sphere the path crosses, dynamic
    // objects that stop projectiles and triggers. repeatPass: a second pass of the same move.
    void onCollision(const M43& startTransform, V3& delta, X_LevelRuntimeCollisionInfo& info, int repeatPass) override;
    // A character whose skin the path crosses: the move ends there and the character takes the damage on the bone
    // hit; anything but an explosive is spent.
    virtual void hitCharacter(const M43& startTransform, V3& delta, X_Character& character, const M43& objectTransform,
                              X_LevelRuntimeCollisionInfo& info, bool repeatPass);
    // A dynamic object that stops projectiles: the move ends at its geometry, and it takes the damage.
    virtual void hitDynamicObject(const M43& startTransform, V3& delta, X_LevelRuntimeDynamicObject& object,
                                  const M43& objectTransform, X_LevelRuntimeCollisionInfo& info, bool repeatPass);
    // A projectile-collision trigger fires once, at the first move whose path crosses it.
    virtual void hitTrigger(const M43& startTransform, V3& delta, X_LevelRuntimeTrigger& trigger,
                            const M43& objectTransform, X_LevelRuntimeCollisionInfo& info, bool repeatPass);
    const std::set<X_LevelRuntimeTrigger*>& getTriggersHitLastStep() const { return m_triggersHitLastStep; }

    // ---- messages
    void onCreateProjectile(const X_ProjectileMessage_CreateProjectile& message);
    int checkCreateProjectileHere(const X_ProjectileMessage_CreateProjectile& message) const;
    void onCreateDecal(const X_DecalMessage_CreateDecal& message);
    void checkCreateLevelItemHere(const X_LevelItemMessage_CreateLevelItem& message) const;
    void onCreateLevelItem(const X_LevelItemMessage_CreateLevelItem& message);
    void onExplosion(const X_ProjectileMessage_Explosion& message);
    void onAlertEnemies(const X_ProjectileMessage_AlertEnemies& message);
    // CAM_AnimateParented: a path around the projectile as it stands now.
    void onAnimateParented(const X_CameraMessage_AnimateParented& message);

private:
    void clearFlightState();
    // The cheap test before the skin's: a character the projectile may hit whose sphere the path crosses.
    bool characterIsCandidate(X_Character& character, const M43& characterTransform, const V3& start, const V3& delta);
    void sendAll(const std::vector<X_Message*>& messages);
    void releaseMessages();
    // The animation checks of the set-up: those the description's kind needs must be longer than a frame.
    void checkAnimations() const;
    void faceAlong(const V3& direction);
    float animationLengthOf(int index) const;
    // Every texture animation the description names must be the mesh's.
    void checkTextureNames() const;

    std::set<X_LevelRuntimeTrigger*> m_triggersHitLastStep;
    std::set<X_LevelRuntimeTrigger*> m_triggersHitThisStep;
    int m_lastUpdateFrame = -1;
    X_ObjectID m_id;
    X_AnimationMessagePlayer m_player;
    std::unique_ptr<X_AnimationMessages> m_animationMessages;
    const X_SharedDBProjectile* m_description = nullptr;
    X_ProjectileMeshFactory* m_meshFactory = nullptr;
    // Lent by the factory while the projectile is drawn.
    KF2::KF_ObjectAnimationLODs* m_mesh = nullptr;
    int m_owner = 0x7fffffff;
    // While a move that hit a character runs, the owner is the victim (what the hit lines make belongs to it);
    // the shooter comes back once the move returns.
    int m_ownerBeforeCharacterHit = 0x7fffffff;
    bool m_ownerLentToVictim = false;
    X_BallisticMotion m_motion;
    float m_age = 0.0f;
    bool m_finished = false;
    float m_animationTime = 0.0f;
    float m_animationLength = 0.0f;
    int m_animationIndex = kFlight;
    const X_SharedDBSurfaceMaterial* m_impactMaterial = nullptr;
    M43 m_impactTransform = M43::identity();
    V3 m_impactDirection;
    std::vector<X_Message*> m_decalMessages;
    bool m_impactRecorded = false;
    std::vector<X_Message*> m_sniperMessages;
    std::vector<X_Message*> m_characterHitMessages;
    int m_ricochetCount = 0;
    bool m_visible = true;
    bool m_hasHitCharacter = false;
    bool m_movedThisFrame = false;
    bool m_initialised = false;
    X_MessageNameTable m_localNames;
};
