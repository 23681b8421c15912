/*
 * Implements the range test and a double dispatch: the virtual prepare and prepareScene select the
 * light's kind, then call the matching method on the object or driver with the concrete light
 * type. The per-object limit is one setting for all lights; touches does not apply it.
 */
#include "P_Light.h"

#include "P_CPUDriver.h"
#include "P_DeviceDependentVirtualObject.h"

#include <algorithm>
#include <cmath>

namespace {
int s_maximumLightsPerObject = 8;
}

P_VirtualLight::P_VirtualLight() = default;
P_VirtualLight::~P_VirtualLight() = default;

void P_VirtualLight::setColor(float r, float g, float b, float a)
{
    m_diffuse = m_specular = G_FColor(r, g, b, a);
}

const M_Vector3Template<float>& P_VirtualLight::getLocalDirection()
{
    static const M_Vector3Template<float> direction(0.0f, 0.0f, 1.0f);
    return direction;
}

bool P_VirtualLight::touches(P_BaseObject* object)
{
    const M_Vector3Template<float> center = object->getWorldBoundingCenter();
    const M_Vector3Template<float> d = center - objectToWorld().t;
    const float reach = m_range + object->getBoundingRadius();
    // Comparing squares avoids a square root. With range 10 and radius 2, a centre 11 away touches
    // (121 <= 144) and one 13 away does not (169 > 144). Spot lights use this test too, so their
    // cone plays no part.
    return d.dot(d) <= reach * reach;
}

void P_VirtualLight::setMaximumLightsPerObject(int count)
{
    // A negative count is stored as 0.
    s_maximumLightsPerObject = std::max(count, 0);
}

int P_VirtualLight::getMaximumLightsPerObject()
{
    return s_maximumLightsPerObject;
}

const char* P_VirtualLight::getObjectType() const
{
    return "P_VirtualLight";
}

void P_DirectionalLight::prepare(P_DeviceDependentVirtualObject* object)
{
    object->prepareDirectionalLight(this);
}

void P_DirectionalLight::prepareScene(P_CPUDriver* driver, int lightIndex)
{
    driver->prepareSceneDirectionalLight(this, lightIndex);
}

bool P_DirectionalLight::touches(P_BaseObject*)
{
    // Position and m_range play no part here.
    return true;
}

void P_PointLight::prepare(P_DeviceDependentVirtualObject* object)
{
    object->preparePointLight(this);
}

void P_PointLight::prepareScene(P_CPUDriver* driver, int lightIndex)
{
    driver->prepareScenePointLight(this, lightIndex);
}

void P_SpotLight::setFalloffAngle(float angle, float)
{
    m_outerAngle = angle;
}

void P_SpotLight::prepare(P_DeviceDependentVirtualObject* object)
{
    object->prepareSpotLight(this);
}

void P_SpotLight::prepareScene(P_CPUDriver* driver, int lightIndex)
{
    driver->prepareSceneSpotLight(this, lightIndex);
}
