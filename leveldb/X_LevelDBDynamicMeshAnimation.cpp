/*
 * Turns a stored start and end transform into the poses between them. read fills the fields and
 * curves and then calls derive, which caches the inverse path length and both rotations as
 * quaternions. evaluate relies on these cached values, so a change to either transform needs
 * derive again. Matrix rows act on row vectors, and toQuaternion and setRotation must keep
 * matching signs for a rotation to survive the round trip.
 */
#include "leveldb/X_LevelDBDynamicMeshAnimation.h"

#include "O_MemoryFile.h"

#include <cmath>

namespace {
float dot(const X_LevelDBQuaternion& a, const X_LevelDBQuaternion& b)
{
    return a.w * b.w + a.x * b.x + a.y * b.y + a.z * b.z;
}

X_LevelDBQuaternion weighted(float wa, const X_LevelDBQuaternion& a, float wb, const X_LevelDBQuaternion& b)
{
    return {wa * a.w + wb * b.w, wa * a.x + wb * b.x, wa * a.y + wb * b.y, wa * a.z + wb * b.z};
}

X_LevelDBQuaternion slerp(const X_LevelDBQuaternion& from, const X_LevelDBQuaternion& to, float r)
{
    // For unit quaternions the dot product is the cosine of the angle between them. Perpendicular
    // ones give c = 0 and an angle of pi/2, so r = 0.5 weights both by about 0.707.
    const float c = dot(from, to);
    if (1.0f + c > 0.00001f) {
        if (1.0f - c > 0.00001f) {
            const float angle = std::acos(c);
            const float s = std::sin(angle);
            return weighted(std::sin((1.0f - r) * angle) / s, from, std::sin(r * angle) / s, to);
        }
        // Nearly equal rotations are blended linearly, since sin(angle) would be close to zero as
        // a divisor. A c rounded to just above 1 also lands here and never reaches acos, which
        // would return NaN.
        return weighted(1.0f - r, from, r, to);
    }
    // Opposite rotations: turn through the perpendicular one.
    const X_LevelDBQuaternion perpendicular{from.z, -from.y, from.x, -from.w};
    // The dot product of from and perpendicular is w*z - x*y + y*x - z*w = 0, so the angle between
    // them is pi/2 and its sine of 1 needs no division.
    const float halfPi = 1.5707964f;
    return weighted(std::sin((1.0f - r) * halfPi), from, std::sin(r * halfPi), perpendicular);
}

void setRotation(M_Matrix3Template<float>& m, const X_LevelDBQuaternion& q)
{
    // Dividing by the squared length gives a pure rotation even when q is not of unit length, as
    // after the linear blend. With w = z = 0.707, s is 2 and the first row becomes (0, 1, 0), a
    // quarter turn about z.
    const float s = 2.0f / (q.w * q.w + q.x * q.x + q.y * q.y + q.z * q.z);
    m[0] = {1.0f - s * (q.y * q.y + q.z * q.z), s * (q.x * q.y + q.w * q.z), s * (q.x * q.z - q.w * q.y)};
    m[1] = {s * (q.x * q.y - q.w * q.z), 1.0f - s * (q.x * q.x + q.z * q.z), s * (q.y * q.z + q.w * q.x)};
    m[2] = {s * (q.x * q.z + q.w * q.y), s * (q.y * q.z - q.w * q.x), 1.0f - s * (q.x * q.x + q.y * q.y)};
}

void readCurve(O_MemoryFile& f, T_Graph& curve, const char* which)
{
    curve.read(f);
    // Evaluation writes one value per channel into a single float.
    if (curve.getChannelCount() != 1) {
        X_LevelDBFileCheck::raise<X_LevelDBException_BadRecord>(
            f, "dynamic-mesh animation: the %s curve has %d channels, 1 expected", which, curve.getChannelCount());
    }
}
} // namespace

void X_LevelDBDynamicMeshAnimation::read(O_MemoryFile& f)
{
    f >> m_duration >> m_start >> m_end >> m_startMessages >> m_backAtStartMessages >> m_endMessages;
    readCurve(f, m_pathCurve, "path");
    readCurve(f, m_rotationCurve, "rotation");
    derive();
}

void X_LevelDBDynamicMeshAnimation::write(O_MemoryFile& f)
{
    f << m_duration << m_start << m_end << m_startMessages << m_backAtStartMessages << m_endMessages;
    m_pathCurve.write(f);
    m_rotationCurve.write(f);
}

X_LevelDBQuaternion X_LevelDBDynamicMeshAnimation::toQuaternion(const M_Matrix3Template<float>& m)
{
    X_LevelDBQuaternion q;
    const float trace = m[0][0] + m[1][1] + m[2][2];
    if (trace > 0.0f) {
        // For a rotation matrix trace + 1 equals 4w², so s is 2w. A quarter turn about z has trace
        // 1, giving s = 1.414 and w = z = 0.707.
        const float s = std::sqrt(trace + 1.0f);
        q.w = 0.5f * s;
        const float h = 0.5f / s;
        q.x = (m[1][2] - m[2][1]) * h;
        q.y = (m[2][0] - m[0][2]) * h;
        q.z = (m[0][1] - m[1][0]) * h;
        return q;
    }
    // Here w may be near zero and a poor divisor, so the largest diagonal element selects which of
    // x, y and z is solved first. A half turn about z has the diagonal (-1, -1, 1): i = 2, s = 2,
    // z = 1 and the rest 0.
    int i = m[0][0] < m[1][1] ? 1 : 0;
    if (m[i][i] < m[2][2]) {
        i = 2;
    }
    const int j = (i + 1) % 3;
    const int k = (j + 1) % 3;
    float v[3] = {};
    float s = std::sqrt(m[i][i] - m[j][j] - m[k][k] + 1.0f);
    v[i] = 0.5f * s;
    if (s != 0.0f) {
        s = 0.5f / s;
    }
    q.w = (m[j][k] - m[k][j]) * s;
    v[j] = (m[i][j] + m[j][i]) * s;
    v[k] = (m[i][k] + m[k][i]) * s;
    q.x = v[0];
    q.y = v[1];
    q.z = v[2];
    return q;
}

void X_LevelDBDynamicMeshAnimation::derive()
{
    const float length = (m_end.t - m_start.t).length();
    // A path of zero length stores 0 instead of dividing by zero, and evaluate then stays at the
    // start position.
    m_inverseDistance = length > 0.0f ? 1.0f / length : 0.0f;
    m_startRotation = toQuaternion(m_start.R);
    m_endRotation = toQuaternion(m_end.R);
    // For unit quaternions with dot product d the squared lengths are 2 + 2d and 2 - 2d, so the
    // test below picks out a negative d: -0.5 gives 1 against 3.
    const X_LevelDBQuaternion sum = weighted(1.0f, m_startRotation, 1.0f, m_endRotation);
    const X_LevelDBQuaternion difference = weighted(1.0f, m_startRotation, -1.0f, m_endRotation);
    // The shorter arc: q and -q are the same rotation.
    if (dot(sum, sum) < dot(difference, difference)) {
        m_endRotation = weighted(-1.0f, m_endRotation, 0.0f, m_endRotation);
    }
}

const M_Matrix4x3Template<float>& X_LevelDBDynamicMeshAnimation::evaluate(float t) const
{
    M_Matrix4x3Template<float>& result = sm_evaluated;
    // Comparisons with NaN are false, so the negated form sends NaN into this branch too.
    if (!(t > 0.0f)) {
        result = m_start;
        return result;
    }
    // With a duration of 0, a positive t returns here, ahead of the division by the duration.
    if (t >= m_duration) {
        result = m_end;
        return result;
    }
    const float f = t / m_duration;
    // The curve yields a distance, which the cached inverse turns into a fraction: 3 units along a
    // path of 12 give p = 0.25. Neither p nor r is clamped, so a curve can overshoot the ends.
    const float p = m_pathCurve.firstValue(f) * m_inverseDistance;
    const float r = m_rotationCurve.firstValue(f);
    setRotation(result.R, slerp(m_startRotation, m_endRotation, r));
    result.t = m_start.t + (m_end.t - m_start.t) * p;
    return result;
}

X_LevelDBDynamicMeshAnimationContainer::X_LevelDBDynamicMeshAnimationContainer()
    : X_LevelDBNamedObjectContainer("X_LevelDBDynamicMeshAnimationContainer")
{}

X_LevelDBDynamicMeshAnimationContainer::~X_LevelDBDynamicMeshAnimationContainer()
{
    // Once a base destructor runs, virtual calls no longer reach this class's deleteArray, so the
    // clearing happens here.
    clear();
}

void* X_LevelDBDynamicMeshAnimationContainer::createArray(int count, std::size_t& stride, unsigned char*& base)
{
    return newArray<X_LevelDBDynamicMeshAnimation>(count, stride, base);
}

void X_LevelDBDynamicMeshAnimationContainer::deleteArray(void* array)
{
    // The element type must be the one createArray used.
    deleteArrayOf<X_LevelDBDynamicMeshAnimation>(array);
}
