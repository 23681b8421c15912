#pragma once

// One gun in one hand of a character: the weapon's mesh lent by the weapon factory, the bullets in its clip, its
// animations with the messages bound to their frames, and the place its projectiles leave from. A sphere in its
// owner's room that takes part in no collision; it stands where its owner stands and draws its mesh at the gun
// offset. It receives the WS_ messages (as "RightHandWeapon" or "LeftHandWeapon" of its character), the sounds
// and effects its animations start, and P_CreateProjectile, which it turns into a request to the projectile
// service from its muzzle. Every arsenal owns two. Main thread only.

#include "animationmessages/X_AnimationMessagePlayer.h"

#include "messages/X_MessageNameTable.h"
#include "messages/X_ObjectID.h"
#include "messages/X_TimeUpdate.h"
#include "weapons/X_CarriedObject.h"
#include "weapons/X_ProjectileReceiver.h"

#include <memory>
#include <vector>

class X_AnimationMessages;
class X_AudioImplementation;
class X_ParticleSystemImplementation;
class X_ProjectileInterface;
class X_ProjectileMessage_CreateProjectile;
class X_WeaponFactory;
class X_WeaponSetMessage_Animate;
class X_WeaponSetMessage_AnimateShooting;
class X_WeaponSetMessage_Hide;

namespace KF2 {
class KF_ObjectAnimationLODs;
}

class X_WeaponSet final : public X_CarriedObject, public X_ProjectileReceiver
{
public:
    static constexpr unsigned kChunk = 0;
    static constexpr unsigned kChunkVersion = 3;
    // The current animation when none plays.
    static constexpr int kNoAnimation = 2147483647;
    // The sphere's radius over the gun offset's length while a weapon is held.
    static constexpr float kRadiusMargin = 0.5f;

    X_WeaponSet();
    ~X_WeaponSet() override;
    X_WeaponSet(const X_WeaponSet&) = delete;
    X_WeaponSet& operator=(const X_WeaponSet&) = delete;

    // release, then a sphere of radius 1 outside the rooms with a number of the X_WeaponSet pool and the messages
    // of every weapon parsed with "this" bound to it. The services are observed. ownerNumber: the character's
    // object number, the owner of the projectiles; -1 for none. Throws X_AnimationMessagesException_* naming the
    // weapon's file when a weapon's line does not parse; the set is then released.
    void init(X_WeaponFactory* factory, X_AudioImplementation* audio, X_ParticleSystemImplementation* particleSystems,
              X_ProjectileInterface* projectiles, int ownerNumber);
    void release();
    bool isWeaponSetInitialised() const { return m_initialised; }

    // Takes the mesh of the weapon (its index in the weapon container) from the factory, giving back any held.
    void setWeapon(int weaponIndex);
    // Gives the mesh back: no weapon, no animation, visible again.
    void releaseMesh();
    bool hasMesh() const { return m_mesh != nullptr; }
    KF2::KF_ObjectAnimationLODs* getMesh() const { return m_mesh; }
    int getWeaponIndex() const { return m_weaponIndex; }

    int getBullets() const { return m_bullets; }
    void setBullets(int bullets) { m_bullets = bullets; }
    void fireBullet();
    int getShotsFired() const { return m_shotsFired; }
    int getOwnerNumber() const { return m_ownerNumber; }

    // The gun bone's placement relative to the owner, set every frame by the character.
    void setGunOffset(const M43& offset) { m_gunOffset = offset; }
    const M43& getGunOffset() const { return m_gunOffset; }
    // The game mode's zoom view and the crosshair's flag handed in with it: while zoomed the weapon is not drawn,
    // starts no effect, and its projectiles are aimed through the scope when the crosshair flag is set too.
    void setZoomFlags(bool zoomed, bool crosshairFlag);
    bool isZoomed() const { return m_zoomed; }
    bool getCrosshairFlag() const { return m_crosshairFlag; }

    // The frame: the set stands where the owner stands and in the owner's rooms, keeps the muzzle (room frame)
    // for the projectiles, and plays its animation by the frame's time, or once by the lag of the last WS_
    // message.
    void update(const X_TimeUpdate& timeUpdate, X_LevelRuntimeObjectBase& owner, const V3& muzzlePosition,
                const M3& muzzleRotation);
    const V3& getMuzzlePosition() const { return m_muzzlePosition; }
    const M3& getMuzzleRotation() const { return m_muzzleRotation; }
    int getCurrentAnimation() const { return m_currentAnimation; }
    float getAnimationTime() const { return m_animationTime; }
    float getRadiusMargin() const { return m_radiusMargin; }
    bool isVisible() const { return m_visible; }
    const X_AnimationMessagePlayer& getMessagePlayer() const { return m_player; }
    // The lag of the last WS_ message, valid until the next update takes it.
    const X_TimeUpdate& getMessageLag() const { return m_messageLag; }
    // The lines printed inside the arsenal's dump.
    void dump() const;

    // ---- the runtime object
    // The mesh at the gun offset from the set, or null with no mesh, hidden or zoomed.
    P_BaseObject* getEngineObject(bool lastUse) override;
    int getClassID() const override;
    X_ObjectID* getObjectID() override { return &m_id; }
    std::os describe() const override;
    // Chunk 0, version 3: the runtime object, current animation, animation time, bullets, gun offset, radius
    // margin, visible, shots fired, the message player, the effects, the sounds, zoomed, crosshair flag. load
    // reads versions 1 to 3 (zoomed from 2, the crosshair flag from 3 on; older chunks keep them), the runtime
    // object, effects and sounds only with a room container; the weapon and its mesh come from the arsenal's
    // selection, made before. It throws O_MemoryFileException_* naming the file, the byte and the version, or the
    // byte of a value no game writes (a number beyond any level, a radius margin other than 0 to kRadiusMargin,
    // negative shots fired), and then changes nothing.
    void save(O_MemoryFile& file) override;
    void load(O_MemoryFile& file, X_LevelRuntimeRoomContainer& rooms) override { load(file, &rooms); }
    void load(O_MemoryFile& file, X_LevelRuntimeRoomContainer* rooms);

    // What a chunk holds, read and checked whole; apply takes it, reading the nested runtime-object and player
    // chunks again where read found them. The arsenal checks both of its sets before it changes anything.
    struct Record
    {
        unsigned version = 0;
        unsigned baseAt = 0;
        unsigned playerAt = 0;
        unsigned partsAt = 0;
        int currentAnimation = kNoAnimation;
        float animationTime = 0.0f;
        int bullets = 0;
        M43 gunOffset;
        float radiusMargin = 0.0f;
        bool visible = true;
        int shotsFired = 0;
        bool zoomed = false;
        bool crosshairFlag = false;
    };
    static Record read(O_MemoryFile& file, X_LevelRuntimeRoomContainer* rooms);
    void apply(O_MemoryFile& file, const Record& record, X_LevelRuntimeRoomContainer* rooms);

    // ---- the receiver parts: sounds and effects hang at the gun offset
    M43 getAttachmentTransform(const char* name) override;

    // ---- messages
    void onAnimate(const X_WeaponSetMessage_Animate& message);
    void onAnimateShooting(const X_WeaponSetMessage_AnimateShooting& message);
    void onHide(const X_WeaponSetMessage_Hide& message);
    void checkCreateProjectileMessage(const X_ProjectileMessage_CreateProjectile& message);
    void onCreateProjectile(const X_ProjectileMessage_CreateProjectile& message);

private:
    void reset();
    void animate(const X_TimeUpdate& timeUpdate);
    void play(int animation);
    void stopAnimation();
    X_AnimationMessages* currentMessages() const;

    X_ObjectID m_id;
    int m_ownerNumber = -1;
    X_AnimationMessagePlayer m_player;
    X_WeaponFactory* m_factory = nullptr;
    std::vector<std::unique_ptr<X_AnimationMessages>> m_messages; // one per weapon, in container order
    KF2::KF_ObjectAnimationLODs* m_mesh = nullptr;                // lent by the factory
    int m_weaponIndex = -1;
    int m_currentAnimation = kNoAnimation;
    float m_animationTime = 0.0f;
    int m_bullets = 0;
    M43 m_gunOffset;
    float m_radiusMargin = 0.0f;
    bool m_visible = true;
    bool m_zoomed = false;
    bool m_crosshairFlag = false;
    X_TimeUpdate m_messageLag; // valid (initialised) only between a WS_ message and the next update
    int m_shotsFired = 0;
    bool m_initialised = false;
    X_MessageNameTable m_names;
    V3 m_ownerPosition{};
    V3 m_muzzlePosition{};
    M3 m_muzzleRotation;
};
