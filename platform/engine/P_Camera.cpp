#include "P_Camera.h"

#include <algorithm>
#include <cmath>
#include <numbers>

P_Camera::P_Camera() : m_fov(std::numbers::pi_v<float> / 2.0f)
{
    buildProjection();
}

P_Camera::~P_Camera() = default;

void P_Camera::setFOV(float radians)
{
    m_fov = radians;
}

void P_Camera::setFrontPlane(float distance)
{
    m_front = distance;
}

void P_Camera::setBackPlane(float distance)
{
    m_back = distance;
}

void P_Camera::setViewport(int x, int y, int width, int height)
{
    m_viewportX = x;
    m_viewportY = y;
    m_viewportWidth = width;
    m_viewportHeight = height;
}

void P_Camera::setSubViewport(int x0, int y0, int x1, int y1)
{
    // Within the viewport: a rectangle reaching outside it would draw outside the camera's picture.
    const auto clampX = [this](int x) { return std::clamp(x, m_viewportX, m_viewportX + m_viewportWidth); };
    const auto clampY = [this](int y) { return std::clamp(y, m_viewportY, m_viewportY + m_viewportHeight); };
    m_subX0 = clampX(std::min(x0, x1));
    m_subX1 = clampX(std::max(x0, x1));
    m_subY0 = clampY(std::min(y0, y1));
    m_subY1 = clampY(std::max(y0, y1));
    m_hasSubViewport = true;
}

void P_Camera::setUserPlane(int slot, const M_Plane3Template<float>& plane)
{
    if (slot < kFirstUserPlane || slot >= kMaxPlanes) {
        return;
    }
    m_planes[slot] = plane;
    m_planeSet[slot] = true;
    setFlag(FLAG_USER_CLIP_PLANES);
}

void P_Camera::clearUserPlanes()
{
    for (int i = kFirstUserPlane; i < kMaxPlanes; ++i) {
        m_planeSet[i] = false;
    }
    clearFlag(FLAG_USER_CLIP_PLANES);
}

void P_Camera::buildProjection()
{
    // Direct3D convention: camera space looks along +z, row vectors, depth 0 at the front plane, 1 at the
    // back plane. The field of view is horizontal; the aspect is the full viewport's on the reference screen.
    const float xScale = 1.0f / std::tan(m_fov * 0.5f);
    const float aspect = m_viewportHeight > 0 ? float(m_viewportWidth) / float(m_viewportHeight) : 1.0f;
    const float yScale = xScale * aspect;
    const float q = m_back != m_front ? m_back / (m_back - m_front) : 1.0f;

    // The sub-viewport keeps the full view's mapping: the projection is narrowed to the part of the picture
    // inside it, which the device viewport then fills.
    float x0 = -1.0f, x1 = 1.0f, y0 = -1.0f, y1 = 1.0f; // normalised device range drawn (y up)
    if (m_hasSubViewport && m_viewportWidth > 0 && m_viewportHeight > 0) {
        x0 = 2.0f * float(m_subX0 - m_viewportX) / float(m_viewportWidth) - 1.0f;
        x1 = 2.0f * float(m_subX1 - m_viewportX) / float(m_viewportWidth) - 1.0f;
        y1 = 1.0f - 2.0f * float(m_subY0 - m_viewportY) / float(m_viewportHeight);
        y0 = 1.0f - 2.0f * float(m_subY1 - m_viewportY) / float(m_viewportHeight);
    }
    const float sx = x1 > x0 ? 2.0f / (x1 - x0) : 1.0f, sy = y1 > y0 ? 2.0f / (y1 - y0) : 1.0f;

    m_projection = M_Matrix4Template<float>();
    m_projection[0][0] = xScale * sx;
    m_projection[1][1] = yScale * sy;
    m_projection[2][0] = -sx * (x0 + x1) * 0.5f;
    m_projection[2][1] = -sy * (y0 + y1) * 0.5f;
    m_projection[2][2] = q;
    m_projection[2][3] = 1.0f;
    m_projection[3][2] = -q * m_front;
    m_projection[3][3] = 0.0f;

    // View-volume planes in camera space, normals pointing inside; the side planes pass through the eye.
    m_frustumTangents[0] = x0 / xScale;
    m_frustumTangents[1] = x1 / xScale;
    m_frustumTangents[2] = y0 / yScale;
    m_frustumTangents[3] = y1 / yScale;
}

void P_Camera::prepare()
{
    buildProjection();
    const M_Matrix4x3Template<float>& world = objectToWorld();
    const M_Vector3Template<float>& eye = world.t;
    auto toWorld = [&](const M_Vector3Template<float>& n) { return world.rotateDirection(n); };
    const float left = m_frustumTangents[0], right = m_frustumTangents[1];
    const float bottom = m_frustumTangents[2], top = m_frustumTangents[3];
    const M_Vector3Template<float> forward = toWorld({0.0f, 0.0f, 1.0f});

    m_planes[0] = M_Plane3Template<float>(forward, eye + forward * m_front);
    m_planes[1] = M_Plane3Template<float>(forward * -1.0f, eye + forward * m_back);
    m_planes[2] = M_Plane3Template<float>(toWorld({1.0f, 0.0f, -left}), eye);
    m_planes[3] = M_Plane3Template<float>(toWorld({-1.0f, 0.0f, right}), eye);
    m_planes[4] = M_Plane3Template<float>(toWorld({0.0f, 1.0f, -bottom}), eye);
    m_planes[5] = M_Plane3Template<float>(toWorld({0.0f, -1.0f, top}), eye);
    for (int i = 0; i < 6; ++i) {
        m_planeSet[i] = true;
    }
    m_planeCount = 6;
    m_clippedPlaneCount = 0;
    for (int i = kFirstUserPlane; i < kMaxPlanes; ++i) {
        if (m_planeSet[i]) {
            m_planeCount = i + 1;
            ++m_clippedPlaneCount;
        }
    }
}

bool P_Camera::isSphereInside(const M_Vector3Template<float>& center, float radius) const
{
    for (int i = 0; i < m_planeCount; ++i) {
        if (m_planeSet[i] && m_planes[i].distance(center) < -radius) {
            return false;
        }
    }
    return true;
}

const char* P_Camera::getObjectType() const
{
    return "P_Camera";
}
