/*
 * Turns a weapon number and a target into a blend weight that raises or lowers the gun, and into a
 * sideways turn of a pivot bone. setUp poses the skin to fill two tables per weapon, or takes them
 * from two program-wide caches; computeAim then only reads them. applyCorrection works from the
 * bones given to setBones and from a ramp that resetAim restarts. A count of initialised set-ups
 * governs the caches: the raw table pointers kept per weapon stay valid until it falls to 0.
 * Releasing also forgets the bones, so setBones belongs after setUp.
 */
#include "characters/X_AimSetup.h"

#include "characters/X_AnimationPairTable.h"
#include "characters/X_Character.h"
#include "characters/X_CharacterException.h"
#include "kf2/KF_ObjectAnimation.h"
#include "kf2/KF_VertexAnimationLODs.h"
#include "messages/X_SavedNumbers.h"
#include "messages/X_TimeUpdate.h"
#include "shareddb/X_SharedDBAnimationSet.h"

#include "M_FastInverseSqrt.h"
#include "O_ChunkVersions.h"
#include "O_Exception.h"
#include "O_MemoryFile.h"
#include "O_Profile.h"
#include "P_BaseObject.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <tuple>

namespace {

constexpr unsigned kAimChunk = 0;
// save writes this number and load accepts no other, so a change to the order or type of the saved
// values needs a new one.
constexpr unsigned kAimChunkVersion = 1;
// The blend weight between two neighbouring samples; computeAim multiplies a sample number by it
// to get back to a weight.
constexpr float kAimSampleStep = 0.06666667f; // 1/15
constexpr float kAimDegrees = 57.295776f;
constexpr float kAimRadians = 0.017453292f;

// The skeleton whose animation records name a pair of animations; the shared database keeps both the skeletons
// and their records for as long as any character exists, so their addresses identify the animations for the
// caches' whole life. The skeleton is part of the key so that animations no skeleton holds (null records) are
// never shared between skeletons.
using AimTableKey = std::tuple<const void*, const void*, const void*>;
using AimTableCache = std::map<AimTableKey, std::unique_ptr<X_AimTable>>;

// A mesh is asked for its skeleton; anything else counts only if it is a skeleton itself.
// Otherwise the result is null, for which recordOf answers null too.
KF2::KF_ObjectAnimation* skeletonOf(KF2::KF_VirtualObject* skin)
{
    if (auto* mesh = dynamic_cast<KF2::KF_VertexAnimationLODs*>(skin)) {
        return mesh->getSkeleton();
    }
    return dynamic_cast<KF2::KF_ObjectAnimation*>(skin);
}

const void* recordOf(const KF2::KF_ObjectAnimation* skeleton, int animation)
{
    return skeleton ? skeleton->getAnimationRecord(animation) : nullptr;
}

// Rounding can leave a component of a unit vector slightly above 1, where asin gives NaN; the
// clamp makes that a right angle.
float clampedArcSine(float x)
{
    return std::asin(std::clamp(x, -1.0f, 1.0f));
}

std::unique_ptr<X_AimTable> buildAimTable(KF2::KF_VirtualObject* skin, P_BaseObject* gunBone, int a, int b)
{
    auto table = std::make_unique<X_AimTable>();
    for (int k = 0; k < X_AimTable::kSamples; ++k) {
        // Both animations stand at time 0 and only the weight moves: k = 3 gives the plain
        // animation a 1 - 3/15 = 0.8.
        skin->blendTwoAnimationsByTime(a, 0.0f, 1.0f - static_cast<float>(k) * kAimSampleStep, b, 0.0f, nullptr);
        // The gun bone's world matrix has to follow the new blend before it is read below.
        skin->invalidateMatrices();
        M_Matrix3Template<float> rotation = gunBone->objectToWorld().R;
        // The arcsine takes the y of the forward row for a sine, which holds only when that row
        // has length 1.
        rotation.orthonormalize();
        table->angles[static_cast<std::size_t>(k)] = clampedArcSine(rotation.row[2].y);
        // Only the skin's translation is taken off, not its rotation, so the samples hold for the
        // orientation the skin has while setUp runs.
        table->positions[static_cast<std::size_t>(k)] = gunBone->objectToWorld().t - skin->objectToWorld().t;
    }
    return table;
}

// The cache owns the table and callers keep the raw pointer. Later insertions do not move it,
// because each table is a separate allocation behind its unique_ptr.
const X_AimTable* cachedAimTable(AimTableCache& cache, const AimTableKey& key, KF2::KF_VirtualObject* skin,
                                 P_BaseObject* gunBone, int a, int b)
{
    std::unique_ptr<X_AimTable>& slot = cache[key];
    if (!slot) {
        try {
            slot = buildAimTable(skin, gunBone, a, b);
        } catch (...) {
            // The lookup has already inserted an empty slot. Left behind, it would be counted by
            // getCachedTableCount as a table that was never built.
            cache.erase(key);
            throw;
        }
    }
    return slot.get();
}

// Length in the (z, y) plane through the table inverse square root; a zero length stays 0.
float planeLength(float z, float y)
{
    const float s = z * z + y * y;
    // The squared length times its inverse root is the length: for (3, 4), 25 * 0.2 = 5.
    return s > 0.0f ? s * M_fastInverseSqrt(s) : 0.0f;
}

// In computeAim the divisor is 0 when a gun ray runs parallel to the line it should meet; the 0
// returned then leaves the intersection at the ray's starting point.
float reciprocalOrZero(float x)
{
    return x != 0.0f ? 1.0f / x : 0.0f;
}

} // namespace

X_AimSetup::AimTableCache& X_AimSetup::aimTableCacheUp()
{
    static AimTableCache cache;
    return cache;
}

X_AimSetup::AimTableCache& X_AimSetup::aimTableCacheDown()
{
    static AimTableCache cache;
    return cache;
}

X_AimSetup::X_AimSetup(KF2::KF_VirtualObject* skin, P_BaseObject* gunBone, const X_SharedDBAnimationSet* animationSet)
{
    reset();
    setUp(skin, gunBone, animationSet);
}

void X_AimSetup::setUp(KF2::KF_VirtualObject* skin, P_BaseObject* gunBone, const X_SharedDBAnimationSet* animationSet)
{
    O_Profile profile("X_AimSetup constr.");
    try {
        // Keeps one object from being counted twice. If it was the only initialised set-up, the
        // caches empty here and the tables are sampled anew.
        release();
        // Marked and counted before the first table is built, so that release in the catch block
        // undoes a partial set-up instead of returning early.
        m_initialized = true;
        ++sm_initializedCount;
        m_animationSet = animationSet;
        // A negative count would turn into a huge size in the casts below.
        const int weapons = std::max(0, X_AnimationPairTable::getWeaponCount());
        m_upTables.assign(static_cast<std::size_t>(weapons), nullptr);
        m_downTables.assign(static_cast<std::size_t>(weapons), nullptr);
        const KF2::KF_ObjectAnimation* skeleton = skeletonOf(skin);
        for (int w = 0; w < weapons; ++w) {
            // Each first index begins a run ordered by weapon, so weapon 2 uses first index + 2 in
            // all three runs.
            const int shoot = animationSet->resolveRevert(w + X_AnimationPairTable::getFirstShootIndex());
            const int high = animationSet->resolveRevert(w + X_AnimationPairTable::getFirstShootHighIndex());
            const int low = animationSet->resolveRevert(w + X_AnimationPairTable::getFirstShootLowIndex());
            const void* s = recordOf(skeleton, shoot);
            const std::size_t at = static_cast<std::size_t>(w);
            m_upTables[at] =
                cachedAimTable(aimTableCacheUp(), {skeleton, s, recordOf(skeleton, high)}, skin, gunBone, shoot, high);
            m_downTables[at] =
                cachedAimTable(aimTableCacheDown(), {skeleton, s, recordOf(skeleton, low)}, skin, gunBone, shoot, low);
        }
    } catch (...) {
        release();
        throw;
    }
}

void X_AimSetup::release()
{
    // The destructor, setUp and its failure path all call release; only an initialised set-up may
    // take 1 off the count.
    if (!m_initialized) {
        return;
    }
    if (--sm_initializedCount == 0) {
        aimTableCacheUp().clear();
        aimTableCacheDown().clear();
    }
    m_upTables = {};
    m_downTables = {};
    m_initialized = false;
    reset();
}

// The initialised mark, the count, the pitch and the ramp stay untouched. With the tables gone,
// computeAim answers kNone for every weapon.
void X_AimSetup::reset()
{
    m_animationSet = nullptr;
    m_upTables = {};
    m_downTables = {};
    m_gunBone = nullptr;
    m_oneHandedPivot = nullptr;
    m_twoHandedPivot = nullptr;
    m_correctedBone = nullptr;
    m_aimAnimation = kNone;
}

int X_AimSetup::getCachedTableCount()
{
    return static_cast<int>(aimTableCacheUp().size() + aimTableCacheDown().size());
}

void X_AimSetup::setBones(KF2::KF_VirtualObject*, P_BaseObject* gunBone, P_BaseObject* oneHandedPivot,
                          P_BaseObject* twoHandedPivot)
{
    m_gunBone = gunBone;
    m_oneHandedPivot = oneHandedPivot;
    m_twoHandedPivot = twoHandedPivot;
}

void X_AimSetup::clearBones()
{
    m_gunBone = nullptr;
    m_oneHandedPivot = nullptr;
    m_twoHandedPivot = nullptr;
}

void X_AimSetup::addPitch(float delta)
{
    // Stopping short of a right angle keeps the cosine above 0, so the aim direction always has a
    // forward part.
    m_pitch = std::clamp(m_pitch + delta, -kMaxPitch, kMaxPitch);
    // A positive pitch aims down: 30 degrees gives (0, -0.5, 0.866).
    m_aimDirection = V3(0.0f, -std::sin(m_pitch), std::cos(m_pitch));
}

int X_AimSetup::computeAim(const V3& target, int weaponID)
{
    const int weapons = static_cast<int>(m_downTables.size());
    if (weaponID < 0 || weaponID >= weapons || !m_animationSet) {
        // A weapon the tables do not know keeps its plain shoot pose.
        m_aimAnimation = kNone;
        m_blendWeight = 1.0f;
        return m_aimAnimation;
    }
    const std::size_t w = static_cast<std::size_t>(weaponID);
    const X_AimTable& down = *m_downTables[w];
    // Sample 0 has the whole weight on the plain pose, so the down table can serve to choose the
    // side.
    const float theta0 = down.angles[0];
    const V3 d = target - down.positions[0];
    // Negative when the target lies above the line the plain shoot pose fires along.
    const float c = std::sin(theta0) * d.z - std::cos(theta0) * d.y;
    // With theta0 = 0 and a target 5 ahead and 1 above, c = 0 * 5 - 1 * 1 = -1 and the high pose
    // is chosen. On the line itself c is 0 and the low pose is taken.
    const bool up = c < 0.0f;
    const X_AimTable& table = up ? *m_upTables[w] : down;
    const int first =
        up ? X_AnimationPairTable::getFirstShootHighIndex() : X_AnimationPairTable::getFirstShootLowIndex();
    m_aimAnimation = m_animationSet->resolveRevert(weaponID + first);

    // Narrows samples 0 to 15 to two neighbours, starting at m = 7. The search relies on the
    // angles rising with k in an up table and falling in a down table.
    int lo = 0;
    int hi = X_AimTable::kSamples - 1;
    do {
        const int m = (lo + hi) / 2;
        const V3& at = table.positions[static_cast<std::size_t>(m)];
        V3 v = target - at;
        v.normalize();
        float e = clampedArcSine(v.y);
        const bool ahead = target.z >= at.z;
        if (!ahead) {
            e = (180.0f - e * kAimDegrees) * kAimRadians;
        }
        const float angle = table.angles[static_cast<std::size_t>(m)];
        // A sample whose gun points at the target or past it becomes the upper bound. A target
        // behind the sample's position moves the lower bound instead, which drives the search
        // toward the far pose.
        if (ahead && (up ? angle >= e : angle <= e)) {
            hi = m;
        } else {
            lo = m;
        }
    } while (lo < hi - 1);

    // Works in the (z, y) plane. A line through the target, parallel to the step from p to q, is
    // met by the gun ray of sample lo at (az, ay) and by that of sample hi at (bz, by). How far
    // the target lies from the first point to the second is the part of a step to add to lo.
    const V3& p = table.positions[static_cast<std::size_t>(lo)];
    const V3& q = table.positions[static_cast<std::size_t>(hi)];
    const float aLo = table.angles[static_cast<std::size_t>(lo)];
    const float aHi = table.angles[static_cast<std::size_t>(hi)];
    const float qz = q.z - p.z;
    const float qy = q.y - p.y;
    const float cross = qz * (target.y - p.y) - qy * (target.z - p.z);
    const float tLo = -cross * reciprocalOrZero(std::cos(aLo) * qy - std::sin(aLo) * qz);
    const float tHi = -cross * reciprocalOrZero(std::cos(aHi) * qy - std::sin(aHi) * qz);
    const float az = p.z + tLo * std::cos(aLo);
    const float ay = p.y + tLo * std::sin(aLo);
    const float bz = q.z + tHi * std::cos(aHi);
    const float by = q.y + tHi * std::sin(aHi);
    const float span = planeLength(bz - az, by - ay);
    // Both sample rays meet the line through the target at one point (equal samples, a target on a sample's
    // position): 0/0 would carry a NaN into the pose, so the other animation takes the whole weight.
    float f = 1.0f;
    if (span > 0.0f) {
        const float r = planeLength(target.z - az, target.y - ay) / span;
        // With lo = 7 and the target halfway between the two points, f = 7.5 / 15 = 0.5. The min
        // holds f at 1 for a target beyond the last sample.
        f = std::min((r + static_cast<float>(lo)) * kAimSampleStep, 1.0f);
    }
    m_blendWeight = 1.0f - f;

    // If the high or low animation resolves to the plain one, there is nothing to blend and the
    // plain one takes the whole weight.
    if (m_animationSet->resolveRevert(weaponID + X_AnimationPairTable::getFirstShootIndex()) == m_aimAnimation) {
        m_blendWeight = 1.0f;
    }
    return m_aimAnimation;
}

void X_AimSetup::resetAim()
{
    m_blendWeight = 1.0f;
    m_aimAnimation = kNone;
    m_correction.setIdentity();
    m_correctedBone = nullptr;
    m_rampDone = false;
    m_rampElapsed = 0.0f;
}

void X_AimSetup::applyCorrection(const X_TimeUpdate& timeUpdate, const V3& target, bool twoHanded, float weaponFactor)
{
    float ramp = 1.0f;
    if (!m_rampDone) {
        // The ramp is read before time is added, so the first call after resetAim has strength 0.
        // A ramp time of 0.08 with steps of 0.02 gives about 0, 0.25, 0.5, 0.75 and 1. A ramp time
        // of 0 counts as complete without a division.
        ramp = m_rampTime > 0.0f ? m_rampElapsed / m_rampTime : 1.0f;
        if (ramp >= 1.0f) {
            ramp = 1.0f;
            m_rampElapsed = 0.0f;
            m_rampDone = true;
        } else {
            m_rampElapsed = std::min(m_rampElapsed + timeUpdate.getDelta(), m_rampTime);
        }
    }
    const float strength = ramp * weaponFactor;
    P_BaseObject* pivot = twoHanded ? m_twoHandedPivot : m_oneHandedPivot;
    if (strength == 0.0f || !pivot || !m_gunBone) {
        m_correction.setIdentity();
        m_correctedBone = pivot;
        return;
    }
    const M_Matrix4x3Template<float>& pivotWorld = pivot->objectToWorld();
    const V3 g = m_gunBone->objectToWorld().R.row[2];
    const V3 toTarget = target - pivotWorld.t;
    // After orthonormalising, row 2 points along the way to the target and row 1 is perpendicular
    // to the plane in which the sideways error is measured.
    M3 frame(V3(1.0f, 0.0f, 0.0f), toTarget.cross(V3(1.0f, 0.0f, 0.0f)), toTarget);
    frame.orthonormalize();
    // Dropping the part along row 1 leaves only the sideways error; height is the business of the
    // blend weight from computeAim.
    V3 flat = g - frame.row[1] * g.dot(frame.row[1]);
    flat.normalize();
    // The minus sign turns the gun back: 0.1 radians off toward row 0 at strength 0.5 gives theta
    // = -0.05.
    const float theta = -strength * std::atan2(flat.dot(frame.row[0]), flat.dot(frame.row[2]));

    V3 axis = pivotWorld.R.row[1];
    axis.normalize();
    const float x = axis.x;
    const float y = axis.y;
    const float z = axis.z;
    const float cs = std::cos(theta);
    const float sn = std::sin(theta);
    const float t = 1.0f - cs;
    // Rotation by theta about a unit axis, which is why the axis was normalised. For the axis (0,
    // 1, 0) the nine values become cs, 0, -sn, then 0, 1, 0, then sn, 0, cs.
    m_correction = M3(cs + x * x * t, x * y * t + z * sn, x * z * t - y * sn, x * y * t - z * sn, cs + y * y * t,
                      y * z * t + x * sn, x * z * t + y * sn, y * z * t - x * sn, cs + z * z * t);
    m_correctedBone = pivot;
}

void X_AimSetup::save(O_MemoryFile& file) const
{
    file.createChunk(kAimChunk, kAimChunkVersion);
    // load reads these values back in exactly this order.
    file << static_cast<unsigned>(m_aimAnimation) << m_blendWeight << m_aimDirection << m_pitch << m_correction
         << m_rampDone << m_rampTime << m_rampElapsed;
    file.closeChunk();
}

void X_AimSetup::load(O_MemoryFile& file)
{
    const unsigned at = file.getPosition();
    const unsigned version = O_ChunkVersions::only(kAimChunkVersion)
                                 .rewinding()
                                 .open<X_CharacterException_Version>(file, kAimChunk, "aim set-up chunk");
    // Everything is read into locals and copied to the members only after skipChunk, so a failure
    // partway changes nothing in the set-up.
    Saved saved;
    unsigned aimAnimation = 0;
    try {
        try {
            X_SavedValues<X_CharacterException_BadVector> values(file, "aim set-up chunk");
            // The aim animation stays unchecked: every frame that aims works it out anew before it is played.
            file >> aimAnimation;
            values.read(saved.blendWeight, "blend weight", X_SavedNumbers::kFraction);
            values.read(saved.aimDirection, "aim direction");
            values.read(saved.pitch, "pitch", X_SavedRange{-kMaxPitch, kMaxPitch});
            values.read(saved.correction, "correction");
            saved.rampDone = values.readFlag("ramp done flag");
            values.read(saved.rampTime, "ramp time", X_SavedNumbers::kNotNegative);
            values.read(saved.rampElapsed, "ramp time elapsed", X_SavedNumbers::kNotNegative);
        } catch (O_MemoryFileException* e) {
            O_Exception::raiseWrapping<X_CharacterException_Version>(
                *e, "%s: aim set-up chunk at byte %u, version %u, cannot be read: %s", file.getFilename(), at, version,
                e->getErrorMessage());
        }
    } catch (...) {
        // Whatever was thrown, the file goes back to where the chunk began, not to the value that
        // failed.
        file.seek(static_cast<int>(at), O_MemoryFile::kSeekBegin);
        throw;
    }
    file.skipChunk();
    m_aimAnimation = static_cast<int>(aimAnimation);
    m_blendWeight = saved.blendWeight;
    m_aimDirection = saved.aimDirection;
    m_pitch = saved.pitch;
    m_correction = saved.correction;
    m_rampDone = saved.rampDone;
    m_rampTime = saved.rampTime;
    m_rampElapsed = saved.rampElapsed;
}
