#pragma once

// The render driver's CPU driver "D3D8": the engine creates every mesh, primitive and CPU-side buffer the
// Direct3D 8 driver draws through it, and hands it the scene's lights. The plug-in's entry makes exactly one,
// after the adapters; the engine owns it from then on. The light preparations reuse one Direct3D light record
// per kind, so they are not reentrant (the engine calls them from its render thread only).

#include "P_CPUDriver.h"

class P_D3DCPUDriver final : public P_CPUDriver
{
public:
    // Registers "D3D8" (id 1, API id 1), then checks the processor: throws O_CPUException_NoCaps when it lacks
    // what the engine needs.
    P_D3DCPUDriver();
    ~P_D3DCPUDriver() override;

    bool supportsParticleSystems() override { return true; }
    P_DeviceDependentVirtualObject* createDeviceDependentVirtualObject(P_VirtualObject* object) override;
    void* createDeviceDependentBaseObject(P_BaseObject*) override { return nullptr; }
    P_TriangleMesh* createTriangleMesh(P_VertexFormat format) override;
    P_SkinMesh* createSkinMesh(P_VertexFormat format) override;
    P_ParticlePrimitive* createParticlePrimitive() override;
    P_LinePrimitive* createLinePrimitive() override;
    P_VertexBuffer* createVertexBuffer() override;
    P_TriangleBuffer* createTriangleBuffer() override;
    P_ParticleBuffer* createParticleBuffer() override;
    P_LineBuffer* createLineBuffer() override;
    void prepareSceneDirectionalLight(P_DirectionalLight* light, int lightIndex) override;
    void prepareScenePointLight(P_PointLight* light, int lightIndex) override;
    void prepareSceneSpotLight(P_SpotLight* light, int lightIndex) override;
};
