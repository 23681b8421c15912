// Which way the enemy faces against its target, its way and its aim, and which of its eight movement animations
// runs best along a wanted direction, the diagonals by the angles their own movement measures.

#include "ai/navigation/Duskfall_AIMovementTarget.h"

#include "characters/X_AimSetup.h"
#include "characters/X_Character.h"
#include "shareddb/X_SharedDBAnimationSet.h"
#include "shareddb/X_SharedDBSkeleton.h"
#include "shareddb/X_SharedDBSkin.h"

#include "M_FastInverseSqrt.h"
#include "M_Plane3Template.h"

#include <algorithm>
#include <cmath>

namespace {

using OrientationV3 = M_Vector3Template<float>;

// A tenth of a degree: the side tests count a direction this close to the facing as straight ahead.
constexpr float kOrientationSideTolerance = 0.0017453294f;
constexpr float kOrientationOneDegree = 0.017453293f;
constexpr float kOrientationDegrees = 57.295776f;
constexpr float kOrientationRadians = 0.017453292f;

// The horizontal part of v turned by a radians.
OrientationV3 orientationTurned(const OrientationV3& v, float a)
{
    // A quarter turn takes the x axis (1, 0, 0) to (0, 0, 1) and the z axis (0, 0, 1) to (-1, 0,
    // 0).
    const float c = std::cos(a);
    const float s = std::sin(a);
    return OrientationV3(v.x * c - v.z * s, 0.0f, v.z * c + v.x * s);
}

// Height is ignored, so callers may pass vectors they have not flattened.
float orientationFlatDot(const OrientationV3& a, const OrientationV3& b)
{
    return a.x * b.x + a.z * b.z;
}

float orientationAcos(float c)
{
    // Rounding can push the cosine of two unit vectors just past 1, where acos would give NaN.
    return std::acos(std::clamp(c, -1.0f, 1.0f));
}

// Whether the unit horizontal direction u lies within tolerance of the facing f.
bool orientationFacing(const OrientationV3& f, const OrientationV3& u, float tolerance)
{
    // A tilted axis is shorter than a unit once flattened, hence the division by its length below;
    // a vertical one has no heading left.
    const float ff = orientationFlatDot(f, f);
    if (ff == 0.0f) {
        return false;
    }
    const float c = orientationFlatDot(f, u) * M_fastInverseSqrt(ff);
    // A cosine above 0.9999, roughly 0.8 degrees, passes whatever the tolerance, so even a
    // tolerance of 0 leaves a narrow cone that counts as facing.
    return c > 0.9999f || (c > 0.0f && orientationAcos(c) < tolerance);
}

// The animation numbers of the four diagonal movements of the first group; the other groups add these offsets.
constexpr int kOrientationDiagonals[4] = {3, 5, 7, 9};
constexpr int kOrientationGroupOffsets[4] = {0, 140, 70, 210};

} // namespace

// Fills four groups of eight angles in degrees: even slots hold 0, 90, 180 and 270, odd slots the
// diagonals between them. chooseDirection indexes a group by quadrant, so the slot order must
// match its quadrants.
void Duskfall_AIMovementTarget::buildDirectionTable()
{
    const X_SharedDBAnimationSet* set =
        m_character && m_character->getSkin() ? m_character->getSkin()->getAnimationSet() : nullptr;
    for (int g = 0; g < 4; ++g) {
        float* group = m_directionTable + 8 * g;
        for (int k = 0; k < 4; ++k) {
            group[2 * k] = 90.0f * static_cast<float>(k);
            // Without the animation, or without a way it moves, the diagonal keeps its geometric angle.
            group[2 * k + 1] = 45.0f + 90.0f * static_cast<float>(k);
            int position = 0;
            // Group 1 with k = 2 looks up animation 7 + 140 = 147 and fills slot 8 + 5 = 13.
            if (!set || !set->findAnimation(position, kOrientationDiagonals[k] + kOrientationGroupOffsets[g])) {
                continue;
            }
            const X_SharedDBAnimationMovement* movement = set->getAnimation(position)->getMovement();
            if (!movement) {
                continue;
            }
            const OrientationV3& e = movement->getEndPosition();
            const float length = std::sqrt(e.dot(e));
            if (length == 0.0f) {
                continue;
            }
            // The angle from the z axis: an end position of (1, 0, 1) gives a cosine of 0.707 and
            // 45 degrees. The sign of x is lost here, so for k = 2 a measured 140 has to become
            // 360 - 140 = 220.
            const float m = orientationAcos(e.z / length) * kOrientationDegrees;
            // acos gives 0 to 180: the last two diagonals lie in the third and fourth quadrant.
            group[2 * k + 1] = k < 2 ? m : 360.0f - m;
        }
    }
}

void Duskfall_AIMovementTarget::getMovementDirectionInRoom(V3& out) const
{
    const M3* transform = m_character ? m_character->getRoomTransform() : nullptr;
    out = transform ? m_movementDirection * *transform : m_movementDirection;
}

// The sign against the character's turned x axis picks the side; a target exactly behind gives 0
// and is neither left nor right. getVectorToTarget has to come first in the condition because it
// fills v.
bool Duskfall_AIMovementTarget::isTargetOnLeft(float a) const
{
    V3 v;
    return m_character && getVectorToTarget(v) &&
           orientationFlatDot(v, orientationTurned(m_character->getMatrix().R.row[0], a)) < 0.0f &&
           !isFacingTarget(kOrientationSideTolerance, a);
}

bool Duskfall_AIMovementTarget::isTargetOnRight(float a) const
{
    V3 v;
    return m_character && getVectorToTarget(v) &&
           orientationFlatDot(v, orientationTurned(m_character->getMatrix().R.row[0], a)) > 0.0f &&
           !isFacingTarget(kOrientationSideTolerance, a);
}

bool Duskfall_AIMovementTarget::isTargetOnLeftCoarse() const
{
    V3 v;
    // Tolerance 0 leaves only the fixed 0.9999 bound of orientationFacing as straight ahead.
    return m_character && getVectorToTarget(v) && orientationFlatDot(v, m_character->getMatrix().R.row[0]) < 0.0f &&
           !isFacingTarget(0.0f, 0.0f);
}

bool Duskfall_AIMovementTarget::isTargetOnRightCoarse() const
{
    V3 v;
    return m_character && getVectorToTarget(v) && orientationFlatDot(v, m_character->getMatrix().R.row[0]) > 0.0f &&
           !isFacingTarget(0.0f, 0.0f);
}

// Also false when there is no vector to the target, so false alone does not mean the target is in
// front.
bool Duskfall_AIMovementTarget::isTargetBehind(float a) const
{
    V3 v;
    return m_character && getVectorToTarget(v) &&
           orientationFlatDot(v, orientationTurned(m_character->getMatrix().R.row[2], a)) < 0.0f;
}

bool Duskfall_AIMovementTarget::isFacingTarget(float tolerance, float a) const
{
    V3 v;
    if (!m_character || !getVectorToTarget(v) || isTargetBehind(a)) {
        return false;
    }
    V3 u(v.x, 0.0f, v.z);
    if (u.dot(u) == 0.0f) {
        return false; // straight above or below: no horizontal direction to face
    }
    u.normalize();
    return orientationFacing(orientationTurned(m_character->getMatrix().R.row[2], a), u, tolerance);
}

// Compares the elevation of the aim with that of the target point, leaving aside any sideways turn
// still to make. A target behind yields 0, so no pitch is asked for until it is in front.
int Duskfall_AIMovementTarget::pitchSign(float h) const
{
    V3 v;
    if (!m_character || !getVectorToTarget(v) || isTargetBehind(0.0f)) {
        return 0;
    }
    const X_Character& self = *m_character;
    // The vector to a point h above the target's position, less the character's own camera and
    // aiming point offsets; the crouching offset applies only at a ratio of exactly 1.
    V3 w = v + V3(0.0f, h, 0.0f) - self.getCameraTargetOffset();
    if (const X_SharedDBSkeleton* skeleton = self.getSkeleton()) {
        w -= self.getProperties().getCrouchingRatio() != 1.0f ? skeleton->getDefaultAimingPointOffset()
                                                              : skeleton->getCrouchingAimingPointOffset();
    }
    M3 inverse = self.getMatrix().R;
    inverse.invert();
    w = w * inverse;
    w.normalize();
    const V3 side = w.cross(self.getMatrix().R.row[1]);
    // The plane holds w and its sideways axis, so the angle between the aim and its projection q
    // is the pitch still missing. With aim (0, 0, 1) and w 45 degrees up, q is (0, 0.707, 0.707)
    // and k.x is 0.707, giving -1: a higher target needs a negative pitch.
    const M_Plane3Template<float> plane(zeroVector(), w, side);
    const V3 aim = self.getAimSetup() ? self.getAimSetup()->getAimDirection() : V3(0.0f, 0.0f, 1.0f);
    V3 q = plane.project(aim);
    q.normalize();
    const float x = q.dot(aim);
    const V3 k = q.cross(aim);
    // Within one degree neither pitch is wanted, so tiny differences do not flip the answer
    // between -1 and 1.
    if (orientationAcos(x) < kOrientationOneDegree) {
        return 0;
    }
    return k.x > 0.0f ? -1 : (k.x < 0.0f ? 1 : 0);
}

bool Duskfall_AIMovementTarget::needsNegativePitch(float h) const
{
    return pitchSign(h) < 0;
}

bool Duskfall_AIMovementTarget::needsPositivePitch(float h) const
{
    return pitchSign(h) > 0;
}

Duskfall_AIMovementTarget::V3 Duskfall_AIMovementTarget::desiredTravelDirection() const
{
    // While orienting, the z axis of the ordered orientation replaces the way, so the same side
    // tests serve both turns.
    if (m_orienting) {
        return m_targetOrientation.row[2];
    }
    V3 d;
    getMovementDirectionInRoom(d);
    return d;
}

// Needs m_character to be set; both callers test it first. A positive result lies towards the
// turned x axis.
float Duskfall_AIMovementTarget::movementDirectionSide(float a) const
{
    V3 d = desiredTravelDirection();
    d.y = 0.0f;
    d.normalize();
    return orientationFlatDot(d, orientationTurned(m_character->getMatrix().R.row[0], a));
}

bool Duskfall_AIMovementTarget::isMovementDirectionOnLeft(float a) const
{
    // Straight behind counts as on the left: the turn has to go one way.
    return m_movementTargetSet && m_character && movementDirectionSide(a) <= 0.0f &&
           !isFacingMovementDirection(kOrientationSideTolerance, a);
}

bool Duskfall_AIMovementTarget::isMovementDirectionOnRight(float a) const
{
    // Strictly positive here against <= 0 on the left, so the two tests cannot both hold.
    return m_movementTargetSet && m_character && movementDirectionSide(a) > 0.0f &&
           !isFacingMovementDirection(kOrientationSideTolerance, a);
}

bool Duskfall_AIMovementTarget::isMovementDirectionBehind(float a) const
{
    return m_movementTargetSet && m_character &&
           orientationFlatDot(desiredTravelDirection(), orientationTurned(m_character->getMatrix().R.row[2], a)) < 0.0f;
}

bool Duskfall_AIMovementTarget::isFacingMovementDirection(float tolerance, float a) const
{
    if (!m_movementTargetSet || !m_character || isMovementDirectionBehind(a)) {
        return false;
    }
    V3 d = desiredTravelDirection();
    d.y = 0.0f;
    // Checked before normalizing, since a zero or vertical direction has no heading.
    if (d.dot(d) == 0.0f) {
        return false;
    }
    d.normalize();
    return orientationFacing(orientationTurned(m_character->getMatrix().R.row[2], a), d, tolerance);
}

// Returns the code of the candidate direction with the largest cosine to b. Codes step round by
// about 45 degrees: 0 along a, 2 a quarter turn on, 4 against a. first must be the start of a
// group: 0, 8, 16 or 24.
int Duskfall_AIMovementTarget::chooseDirection(const V3& a, const V3& b, int first) const
{
    V3 a2(a.x, 0.0f, a.z);
    V3 b2(b.x, 0.0f, b.z);
    a2.normalize();
    b2.normalize();
    const float c = a2.dot(b2);
    // c and s are the cosine and sine of the angle from a to b, and their signs give the quadrant:
    // a = z with b = x has c = 0 and s = 1, quadrant 0.
    const float s = b2.x * a2.z - b2.z * a2.x;
    int q = 0;
    if (c >= 0.0f) {
        q = s >= 0.0f ? 0 : 3;
    } else {
        q = s >= 0.0f ? 1 : 2;
    }
    // b against the measured diagonal of the quadrant: a turned by the quadrant and the diagonal's own angle.
    const float* table = m_directionTable + first;
    // table[2 * q] is itself 90 * q, so t comes out as the diagonal's stored angle.
    const float t = (90.0f * static_cast<float>(q) + table[2 * q + 1] - table[2 * q]) * kOrientationRadians;
    const V3 diagonal(a2.x * std::cos(t) + a2.z * std::sin(t), 0.0f, a2.z * std::cos(t) - a2.x * std::sin(t));
    float g = b2.dot(diagonal);
    if (q != 0) {
        g = std::fabs(g);
    }
    const float C = std::fabs(c);
    const float S = std::fabs(s);
    // One row per quadrant: along or against a, sideways, diagonal.
    static constexpr int kCodes[4][3] = {{0, 2, 1}, {4, 2, 3}, {4, 6, 5}, {0, 6, 7}};
    // b at 20 degrees has C = 0.940: a diagonal at 45 gives g = 0.906 and code 0, one measured at
    // 30 gives g = 0.985 and code 1. On a tie the diagonal loses.
    if (S <= C && g <= C) {
        return kCodes[q][0];
    }
    if (C <= S && g <= S) {
        return kCodes[q][1];
    }
    return kCodes[q][2];
}
