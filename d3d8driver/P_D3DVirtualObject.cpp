/*
 * Works out, for one engine object, where the camera stands in the object's own space and how
 * strongly each touching light affects it. prepareProcess resets the light state, derives the
 * camera values, then hands this object to each colliding light; the prepare methods for the light
 * types append a key and a device light index to m_lights. The list is sorted only after the last
 * light, so its order holds from the end of prepareProcess until the next call.
 */
#include "P_D3DVirtualObject.h"

#include "P_Camera.h"
#include "P_Light.h"
#include "P_Statistics.h"
#include "P_VirtualObject.h"

#include "G_Color.h"
#include "M_FastInverseSqrt.h"
#include "O_Memory.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <utility>

namespace {
constexpr const char* kScope = "Kiln Library";

// Inverse of constant, linear and quadratic terms: terms (1, 0.1, 0) at distance 10 give 1 / 2 =
// 0.5. The result is not capped, so (0, 1, 0) at distance 0.5 gives 2.
float attenuation(const M_Vector3Template<float>& terms, float distance)
{
    return 1.0f / (terms.x + terms.y * distance + terms.z * distance * distance);
}

float length(const M_Vector3Template<float>& v)
{
    return std::sqrt(v.dot(v));
}
} // namespace

P_D3DVirtualObject::P_D3DVirtualObject(P_VirtualObject* object)
    : P_DeviceDependentVirtualObject(object), m_viewDirection(0.0f, 0.0f, 0.0f), m_cameraPosition(0.0f, 0.0f, 0.0f)
{
    O_MemoryScope scope(kScope);
}

P_D3DVirtualObject::~P_D3DVirtualObject()
{
    O_MemoryScope scope(kScope);
    // Frees the array while the memory scope is still open; the member's own destructor would run
    // only after the scope has closed.
    std::exchange(m_lights, {});
}

void P_D3DVirtualObject::duplicate(const P_DeviceDependentVirtualObject& source)
{
    P_DeviceDependentVirtualObject::duplicate(source);
}

void P_D3DVirtualObject::duplicate(const P_D3DVirtualObject& source)
{
    P_DeviceDependentVirtualObject::duplicate(source);
    copyContents(source);
}

// Everything kept here is rebuilt every frame: nothing to take over.
void P_D3DVirtualObject::copyContents(const P_D3DVirtualObject&)
{}

// Computes a square root as c2 times the inverse root of c2. The table index joins the lowest
// exponent bit with the top seven mantissa bits, because the root's mantissa depends on whether
// the exponent is odd or even. Pure red of 255 has c2 = 65025 and length 255, so it yields about
// 1.
float P_D3DVirtualObject::colorStrength(const G_FColor& color)
{
    const float c2 = color.r * color.r + color.g * color.g + color.b * color.b;
    if (c2 == 0.0f) {
        return 0.0f;
    }
    const std::uint32_t b = std::bit_cast<std::uint32_t>(c2);
    const std::uint32_t bits =
        (((0xBE7FFFFFu - b) >> 1) & 0xFF800000u) | (std::uint32_t(M_LUTInverseSqrt[(b >> 16) & 0xFF]) << 15);
    const float y = std::bit_cast<float>(bits);
    const float refined = y * (1.5f - 0.5f * c2 * (y * y));
    return c2 * refined * (1.0f / 255.0f);
}

void P_D3DVirtualObject::prepareProcess()
{
    O_MemoryScope scope(kScope);
    P_VirtualObject* object = getVirtualObject();
    m_hasDirectionalLight = m_hasPointOrSpotLight = false;
    m_lights.clear();
    // Without an object or camera the light list ends up empty, while the view direction and
    // camera position keep their earlier values.
    P_Camera* camera = object ? object->getCamera() : nullptr;
    if (!camera) {
        return;
    }
    if (!camera->isMatricesValid()) {
        camera->calculateObjectToWorldMatrix();
    }
    if (!object->isMatricesValid()) {
        object->calculateObjectToWorldMatrix();
    }
    M_Matrix4x3Template<float> cameraToObject;
    cameraToObject.multiply(camera->getObjectToWorld(), object->getWorldToObject());
    m_cameraPosition = cameraToObject.t;
    const M_Vector3Template<float>& axis = cameraToObject.R[2];
    const float axisLength = length(axis);
    const float depthRange = camera->getDepthRange();
    // A zero axis or depth range gives a zero direction instead of a division by zero. With a
    // depth range of 1000, one object-space unit along the axis adds about 715821 to a dot product
    // with m_viewDirection.
    const float scale = (axisLength != 0.0f ? 1.0f / axisLength : 0.0f) *
                        (depthRange != 0.0f ? 1.0f / depthRange : 0.0f) * kViewDirectionScale;
    m_viewDirection = axis * scale;

    P_Statistics::m_clippedPlanesObject += camera->getClippedPlaneCount();

    for (P_VirtualLight* light = object->getFirstLightCollision(); light; light = object->getNextLightCollision()) {
        light->prepare(this);
    }
    std::sort(m_lights.begin(), m_lights.end(), [](const LightEntry& a, const LightEntry& b) { return a.key > b.key; });
}

void P_D3DVirtualObject::append(float key, int lightIndex)
{
    // A light with no attenuation terms gives an infinite attenuation, which a black light or a closed cone
    // turns into NaN; NaN has no place in an ordering, so such a light counts as no light.
    m_lights.push_back({std::isnan(key) ? 0.0f : key, std::int32_t(lightIndex)});
}

// Neither distance nor cone applies here, so the key is the colour strength alone.
void P_D3DVirtualObject::prepareDirectionalLight(P_DirectionalLight* light)
{
    O_MemoryScope scope(kScope);
    append(colorStrength(light->getDiffuseColor()), light->getDeviceLightIndex());
    m_hasDirectionalLight = true;
}

void P_D3DVirtualObject::preparePointLight(P_PointLight* light)
{
    O_MemoryScope scope(kScope);
    P_VirtualObject* object = getVirtualObject();
    const M_Vector3Template<float> d = light->objectToWorld().t - object->objectToWorld().t;
    const float s = object->getDistanceScale() * length(d);
    append(colorStrength(light->getDiffuseColor()) * attenuation(light->getAttenuation(), s),
           light->getDeviceLightIndex());
    m_hasPointOrSpotLight = true;
}

void P_D3DVirtualObject::prepareSpotLight(P_SpotLight* light)
{
    O_MemoryScope scope(kScope);
    P_VirtualObject* object = getVirtualObject();
    const M_Matrix4x3Template<float>& lightToWorld = light->objectToWorld();
    const M_Vector3Template<float> d = object->objectToWorld().t - lightToWorld.t;
    const float distance = length(d);
    const float s = object->getDistanceScale() * distance;
    // The direction runs from the light to the object, to be compared with the light's axis. When
    // both origins coincide it stays zero, so c is 0 and an outer angle below 180 degrees yields
    // no light.
    const M_Vector3Template<float> u = distance != 0.0f ? d * (1.0f / distance) : M_Vector3Template<float>(0, 0, 0);
    M_Vector3Template<float> axis = lightToWorld.rotateDirection(P_VirtualLight::getLocalDirection());
    if (const float axisLength = length(axis); axisLength != 0.0f) {
        axis = axis * (1.0f / axisLength);
    }
    const float c = u.dot(axis);
    const float cosOuter = std::cos(light->getOuterAngle() * 0.5f);
    const float cosInner = std::cos(light->getInnerAngle() * 0.5f);
    float cone;
    // The angles are full cone angles, hence the halving above. The last branch needs cosOuter < c
    // <= cosInner, so its divisor is above zero even when both angles are equal. With 90 and 60
    // degrees the cosines are 0.707 and 0.866, and c = 0.8 gives a cone of about 0.58.
    if (c <= cosOuter) {
        cone = 0.0f;
    } else if (c > cosInner) {
        cone = 1.0f;
    } else {
        cone = (c - cosOuter) / (cosInner - cosOuter);
    }
    append(colorStrength(light->getDiffuseColor()) * attenuation(light->getAttenuation(), s) * cone,
           light->getDeviceLightIndex());
    m_hasPointOrSpotLight = true;
}
