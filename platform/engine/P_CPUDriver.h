#pragma once

// The render driver's factory of geometry: meshes, primitives, their CPU-side buffers and the device
// companions of virtual objects, and the hand-over of a scene's lights. The plug-in derives one and registers
// it from its constructor (linkCPUDriver); the engine owns it from then on. The game picks one by identifier
// and initialises it; engine objects built afterwards are made through the initialised one.

#include "O_String.h"

class P_DeviceDependentVirtualObject;
class P_DirectionalLight;
class P_LineBuffer;
class P_LinePrimitive;
class P_ParticleBuffer;
class P_ParticlePrimitive;
class P_PointLight;
class P_SkinMesh;
class P_SpotLight;
class P_TriangleBuffer;
class P_TriangleMesh;
class P_VertexBuffer;
class P_VertexFormat;
class P_VirtualObject;
class P_BaseObject;

class P_CPUDriver
{
public:
    P_CPUDriver();
    virtual ~P_CPUDriver();
    P_CPUDriver(const P_CPUDriver&) = delete;
    P_CPUDriver& operator=(const P_CPUDriver&) = delete;

    // Registration, called by the plug-in's constructor. apiId names the driver family it serves (compared
    // with P_Driver::getAPI_ID; 0 = any).
    void linkCPUDriver(const char* name, int id, int apiId);
    // Checks that the processor has what the engine needs; throws O_CPUException_NoCaps when it has not.
    void initialize();
    void deinitialize();

    // The game's selection: engine objects built from now on are made through this driver.
    void init();
    void deinit();

    const char* getName() const { return m_name.c_str(); }
    int getID() const { return m_id; }
    int getAPI_ID() const { return m_apiId; }
    bool isLinked() const { return m_linked; }

    // The initialised CPU driver, or null.
    static P_CPUDriver* getInitializedCPUDriver();
    // The registered CPU driver of the Direct3D family (API identifier 1), or null; device buffers are built
    // on it.
    static P_CPUDriver* getD3DCPUDriver();

    virtual bool supportsParticleSystems() = 0;
    // Each factory returns a new object the caller owns.
    virtual P_DeviceDependentVirtualObject* createDeviceDependentVirtualObject(P_VirtualObject* object) = 0;
    virtual void* createDeviceDependentBaseObject(P_BaseObject* object) = 0;
    virtual P_TriangleMesh* createTriangleMesh(P_VertexFormat format) = 0;
    virtual P_SkinMesh* createSkinMesh(P_VertexFormat format) = 0;
    virtual P_ParticlePrimitive* createParticlePrimitive() = 0;
    virtual P_LinePrimitive* createLinePrimitive() = 0;
    virtual P_VertexBuffer* createVertexBuffer() = 0;
    virtual P_TriangleBuffer* createTriangleBuffer() = 0;
    virtual P_ParticleBuffer* createParticleBuffer() = 0;
    virtual P_LineBuffer* createLineBuffer() = 0;
    // Called once per light per scene render with the device light index of this render.
    virtual void prepareSceneDirectionalLight(P_DirectionalLight* light, int lightIndex) = 0;
    virtual void prepareScenePointLight(P_PointLight* light, int lightIndex) = 0;
    virtual void prepareSceneSpotLight(P_SpotLight* light, int lightIndex) = 0;

private:
    std::os m_name;
    int m_id = 0;
    int m_apiId = 0;
    bool m_linked = false;
    bool m_initialized = false;
};
