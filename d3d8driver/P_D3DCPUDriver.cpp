#include "P_D3DCPUDriver.h"

#include "P_DriverException.h"
#include "P_VertexFormat.h"

namespace {
[[noreturn]] void notYet(const char* operation)
{
    O_Exception::raise<P_DriverException_Failed>("P_D3DCPUDriver::%s - not supported by this driver yet", operation);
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

P_DeviceDependentVirtualObject* P_D3DCPUDriver::createDeviceDependentVirtualObject(P_VirtualObject*)
{
    notYet("createDeviceDependentVirtualObject");
}

P_TriangleMesh* P_D3DCPUDriver::createTriangleMesh(P_VertexFormat)
{
    notYet("createTriangleMesh");
}

P_SkinMesh* P_D3DCPUDriver::createSkinMesh(P_VertexFormat)
{
    notYet("createSkinMesh");
}

P_ParticlePrimitive* P_D3DCPUDriver::createParticlePrimitive()
{
    notYet("createParticlePrimitive");
}

P_LinePrimitive* P_D3DCPUDriver::createLinePrimitive()
{
    notYet("createLinePrimitive");
}

P_VertexBuffer* P_D3DCPUDriver::createVertexBuffer()
{
    notYet("createVertexBuffer");
}

P_TriangleBuffer* P_D3DCPUDriver::createTriangleBuffer()
{
    notYet("createTriangleBuffer");
}

P_ParticleBuffer* P_D3DCPUDriver::createParticleBuffer()
{
    notYet("createParticleBuffer");
}

P_LineBuffer* P_D3DCPUDriver::createLineBuffer()
{
    notYet("createLineBuffer");
}

// Scene lights only matter once objects are drawn; until then there is nothing to light.
void P_D3DCPUDriver::prepareSceneDirectionalLight(P_DirectionalLight*, int)
{
}

void P_D3DCPUDriver::prepareScenePointLight(P_PointLight*, int)
{
}

void P_D3DCPUDriver::prepareSceneSpotLight(P_SpotLight*, int)
{
}
