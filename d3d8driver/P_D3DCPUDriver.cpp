/*
 * Builds the Direct3D 8 versions of the engine's meshes, primitives and buffers, and turns scene
 * lights into Direct3D light records. Each factory method returns a new object and keeps no
 * pointer to it. Each light method fills a local D3DLIGHT8 in a fixed order: the common part
 * first, which also brings the light's world matrix up to date, then the position or direction
 * read from that matrix, then range and attenuation. The record goes to the device of the global
 * initialised driver; without a device the light is dropped silently.
 */
#include "P_D3DCPUDriver.h"

#include "P_D3D.h"
#include "P_D3DLineBuffer.h"
#include "P_D3DLinePrimitive.h"
#include "P_D3DParticleBuffer.h"
#include "P_D3DParticlePrimitive.h"
#include "P_D3DSkinMesh.h"
#include "P_D3DTriangleBuffer.h"
#include "P_D3DTriangleMesh.h"
#include "P_D3DVertexBuffer.h"
#include "P_D3DVirtualObject.h"

#include "P_DriverException.h"
#include "P_Light.h"
#include "P_VertexFormat.h"

#include <cmath>

namespace {
// Direct3D's largest light range: the square root of the largest float.
constexpr float kInfiniteRange = 1.8446743e19f;

// Scales channels from 0..255 to Direct3D's 0..1, so 127.5 becomes 0.5. Nothing is clamped, and
// alpha is fixed at 1.
D3DCOLORVALUE colorValue(const G_FColor& color)
{
    constexpr float kScale = 1.0f / 255.0f;
    return {color.r * kScale, color.g * kScale, color.b * kScale, 1.0f};
}

D3DVECTOR vector(const M_Vector3Template<float>& v)
{
    return {v.x, v.y, v.z};
}

// The light's shining direction in world space, normalised; a light without a direction keeps none.
D3DVECTOR worldDirection(P_VirtualLight* light)
{
    // Reads the world matrix as it stands, so fillCommon must have run for this light first.
    M_Vector3Template<float> d = light->getObjectToWorld().rotateDirection(P_VirtualLight::getLocalDirection());
    if (const float length = std::sqrt(d.dot(d)); length != 0.0f) {
        d = d * (1.0f / length);
    }
    return vector(d);
}

void fillCommon(D3DLIGHT8& record, D3DLIGHTTYPE type, P_VirtualLight* light)
{
    record.Type = type;
    record.Diffuse = colorValue(light->getDiffuseColor());
    record.Specular = colorValue(light->getSpecularColor());
    record.Ambient = {0.0f, 0.0f, 0.0f, 1.0f};
    // Stale matrices are rebuilt here because the callers read getObjectToWorld() straight
    // afterwards.
    if (!light->isMatricesValid()) {
        light->calculateObjectToWorldMatrix();
    }
}

// The output primitive switches on the lights of each object while it draws it.
void setOnDevice(const D3DLIGHT8& record, int lightIndex)
{
    auto* driver = static_cast<P_D3D*>(P_Driver::m_initializedDriver);
    IDirect3DDevice8* device = driver ? driver->getD3DDevice() : nullptr;
    if (!device) {
        return;
    }
    if (const HRESULT hr = device->SetLight(DWORD(lightIndex), &record); FAILED(hr)) {
        P_D3D::raiseDirectDrawError("P_D3DCPUDriver - SetLight", hr);
    }
    // SetLight does not change whether an index is enabled, so one left on from earlier use is
    // switched off here.
    device->LightEnable(DWORD(lightIndex), FALSE);
}
} // namespace

P_D3DCPUDriver::P_D3DCPUDriver()
{
    linkCPUDriver("D3D8", 1, 1);
    initialize();
}

P_D3DCPUDriver::~P_D3DCPUDriver()
{
    deinitialize();
}

P_DeviceDependentVirtualObject* P_D3DCPUDriver::createDeviceDependentVirtualObject(P_VirtualObject* object)
{
    return new P_D3DVirtualObject(object);
}

P_TriangleMesh* P_D3DCPUDriver::createTriangleMesh(P_VertexFormat format)
{
    return new P_D3DTriangleMesh(this, format);
}

P_SkinMesh* P_D3DCPUDriver::createSkinMesh(P_VertexFormat format)
{
    return new P_D3DSkinMesh(this, format);
}

P_ParticlePrimitive* P_D3DCPUDriver::createParticlePrimitive()
{
    return new P_D3DParticlePrimitive(this);
}

P_LinePrimitive* P_D3DCPUDriver::createLinePrimitive()
{
    return new P_D3DLinePrimitive(this);
}

P_VertexBuffer* P_D3DCPUDriver::createVertexBuffer()
{
    return new P_D3DVertexBuffer(this);
}

P_TriangleBuffer* P_D3DCPUDriver::createTriangleBuffer()
{
    return new P_D3DTriangleBuffer(this);
}

P_ParticleBuffer* P_D3DCPUDriver::createParticleBuffer()
{
    return new P_D3DParticleBuffer(this);
}

P_LineBuffer* P_D3DCPUDriver::createLineBuffer()
{
    return new P_D3DLineBuffer(this);
}

void P_D3DCPUDriver::prepareSceneDirectionalLight(P_DirectionalLight* light, int lightIndex)
{
    D3DLIGHT8 record{};
    fillCommon(record, D3DLIGHT_DIRECTIONAL, light);
    record.Direction = worldDirection(light);
    record.Range = kInfiniteRange;
    // With these factors the attenuation 1 / (1 + 0*d + 0*d*d) is 1 at any distance.
    record.Attenuation0 = 1.0f;
    record.Attenuation1 = 0.0f;
    record.Attenuation2 = 0.0f;
    setOnDevice(record, lightIndex);
}

void P_D3DCPUDriver::prepareScenePointLight(P_PointLight* light, int lightIndex)
{
    D3DLIGHT8 record{};
    fillCommon(record, D3DLIGHT_POINT, light);
    record.Position = vector(light->getObjectToWorld().t);
    record.Range = light->getRange();
    // Direct3D divides the light by x + y*d + z*d*d: with (1, 0, 0.01), a distance of 10 gives 1 /
    // 2, half the brightness.
    record.Attenuation0 = light->getAttenuation().x;
    record.Attenuation1 = light->getAttenuation().y;
    record.Attenuation2 = light->getAttenuation().z;
    setOnDevice(record, lightIndex);
}

void P_D3DCPUDriver::prepareSceneSpotLight(P_SpotLight* light, int lightIndex)
{
    D3DLIGHT8 record{};
    fillCommon(record, D3DLIGHT_SPOT, light);
    record.Position = vector(light->getObjectToWorld().t);
    record.Direction = worldDirection(light);
    record.Range = light->getRange();
    record.Falloff = 1.0f;
    record.Attenuation0 = light->getAttenuation().x;
    record.Attenuation1 = light->getAttenuation().y;
    record.Attenuation2 = light->getAttenuation().z;
    // Both angles are passed on unconverted, so they must already be full cone angles in radians,
    // the inner no larger than the outer.
    record.Theta = light->getInnerAngle();
    record.Phi = light->getOuterAngle();
    setOnDevice(record, lightIndex);
}
