#pragma once

// Points a character's upper body and weapon at a target. It keeps the aim pitch the input turns and the aim
// direction that follows from it; for every weapon it holds two aim tables sampled once from the skin's
// animations (how the gun bone's pitch and position change while the plain shoot pose is blended toward the
// shoot-high and toward the shoot-low pose), from which it picks the blend that points the gun at a target; and
// it turns the aiming pivot about its up axis so that the gun also points at the target sideways, ramped in
// over a short time. The tables depend only on the animations, so all characters share them; the last set-up
// released frees them. Main thread only.

#include "M_Matrix3Template.h"
#include "M_Vector3Template.h"

#include <array>
#include <map>
#include <memory>
#include <tuple>
#include <vector>

class O_MemoryFile;
class P_BaseObject;
class X_SharedDBAnimationSet;
class X_TimeUpdate;

namespace KF2 {
class KF_VirtualObject;
} // namespace KF2

// 16 samples of the gun bone while the plain shoot pose blends toward a high or low pose: sample k has the plain
// pose at weight 1 - k/15, so sample 0 is the plain pose and sample 15 the other one.
struct X_AimTable
{
    static constexpr int kSamples = 16;
    std::array<float, kSamples> angles{};                       // pitch of the gun's forward axis, radians
    std::array<M_Vector3Template<float>, kSamples> positions{}; // the gun bone relative to the skin
};

class X_AimSetup
{
public:
    using V3 = M_Vector3Template<float>;
    using M3 = M_Matrix3Template<float>;
    static constexpr int kNone = 2147483647;
    static constexpr float kMaxPitch = 1.553343f; // 89 degrees

    X_AimSetup() { reset(); }
    // reset, then setUp.
    X_AimSetup(KF2::KF_VirtualObject* skin, P_BaseObject* gunBone, const X_SharedDBAnimationSet* animationSet);
    ~X_AimSetup() { release(); }
    X_AimSetup(const X_AimSetup&) = delete;
    X_AimSetup& operator=(const X_AimSetup&) = delete;

    // Samples (or finds in the shared caches) the tables of every weapon of the animation pair table, posing
    // the skin. The skin is a character's mesh of levels over its skeleton, or a skeleton posed by itself; the
    // animation set is the skin's. On an exception (O_MemoryException_Allocation, the keyframe errors) what was
    // built is released and the exception passes on.
    void setUp(KF2::KF_VirtualObject* skin, P_BaseObject* gunBone, const X_SharedDBAnimationSet* animationSet);
    // The last set-up released empties the shared caches. Nothing when not set up.
    void release();
    void reset();
    bool isInitialized() const { return m_initialized; }

    // The bones are the skin's, observed; the skin itself is not kept.
    void setBones(KF2::KF_VirtualObject* skin, P_BaseObject* gunBone, P_BaseObject* oneHandedPivot,
                  P_BaseObject* twoHandedPivot);
    void clearBones();

    // Adds to the pitch, kept within +-kMaxPitch; the aim direction follows.
    void addPitch(float delta);
    float getPitch() const { return m_pitch; }
    const V3& getAimDirection() const { return m_aimDirection; }

    // The target relative to the skin's position, in the frame the tables were sampled in (y up, z forward).
    // Chooses the high or the low animation and the blend weight of the plain shoot animation against it that
    // points the gun at the target; a weapon without own high and low animations, or a WeaponID outside the
    // tables, gets weight 1.
    int computeAim(const V3& target, int weaponID);
    int getAimAnimation() const { return m_aimAnimation; }
    float getBlendWeight() const { return m_blendWeight; }

    // Not aiming: the next correction ramps in from nothing again.
    void resetAim();
    // The target in the frame of the bones' world matrices. Computes the turn of the pivot (the two-handed one
    // for two-handed weapons) that points the gun at the target sideways, scaled by the ramp and the weapon's
    // factor; the caller multiplies the pivot's local transform by it.
    void applyCorrection(const X_TimeUpdate& timeUpdate, const V3& target, bool twoHanded, float weaponFactor);
    const M3& getCorrection() const { return m_correction; }
    P_BaseObject* getCorrectedBone() const { return m_correctedBone; }

    // Chunk 0, version 1: the aim, the pitch, the correction and its ramp; bones and tables come from the skin.
    // load refuses another version and a short chunk (X_CharacterException_Version naming file, byte and
    // version), and a number no running game writes (X_CharacterException_BadVector naming its byte and value),
    // leaving the set-up as it was.
    void save(O_MemoryFile& file) const;
    void load(O_MemoryFile& file);

    // The number of tables the shared caches hold (up and down together).
    static int getCachedTableCount();

private:
    // Class-wide, one copy for the program: the aim tables by skeleton and the two animations' records, shared
    // by every set-up of those animations, and the count of initialised set-ups, the last of which empties them.
    using AimTableKey = std::tuple<const void*, const void*, const void*>;
    using AimTableCache = std::map<AimTableKey, std::unique_ptr<X_AimTable>>;
    static AimTableCache& aimTableCacheUp();
    static AimTableCache& aimTableCacheDown();
    static inline int sm_initializedCount = 0;

    struct Saved
    {
        float blendWeight = 1.0f;
        V3 aimDirection{0.0f, 0.0f, 1.0f};
        float pitch = 0.0f;
        M3 correction;
        bool rampDone = false;
        float rampTime = 0.08f;
        float rampElapsed = 0.0f;
    };

    const X_SharedDBAnimationSet* m_animationSet = nullptr;
    std::vector<const X_AimTable*> m_upTables;   // per WeaponID, shared
    std::vector<const X_AimTable*> m_downTables; // per WeaponID, shared
    int m_aimAnimation = kNone;
    float m_blendWeight = 1.0f;
    V3 m_aimDirection{0.0f, 0.0f, 1.0f};
    float m_pitch = 0.0f;
    P_BaseObject* m_gunBone = nullptr;
    P_BaseObject* m_oneHandedPivot = nullptr;
    P_BaseObject* m_twoHandedPivot = nullptr;
    P_BaseObject* m_correctedBone = nullptr;
    M3 m_correction;
    bool m_rampDone = false;
    float m_rampTime = 0.08f;
    float m_rampElapsed = 0.0f;
    bool m_initialized = false;
};
