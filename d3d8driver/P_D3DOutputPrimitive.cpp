/*
 * Draws a primitive instance through Direct3D 8 from buffers that are taken from the driver's
 * pools or borrowed from a mesh. Buffers and processing flags are recorded first; render then sets
 * the object's states, through setUpPipeline for vertices the device transforms or setUpFixed for
 * screen-space ones, and picks a draw method that calls setUpPass before each pass. Clipper
 * triangles have a second vertex buffer with its own format. The driver pointer and live count are
 * shared by all instances, and the last instance to go empties the pools.
 */
#include "P_D3DOutputPrimitive.h"

#include "P_D3D.h"
#include "P_D3DDDIndexBuffer.h"
#include "P_D3DDDVertexBuffer.h"
#include "P_D3DDriverCaps.h"
#include "P_D3DIndexBufferManager.h"
#include "P_D3DMap.h"
#include "P_D3DMaterialInfo.h"
#include "P_D3DShader.h"
#include "P_D3DVertexBufferManager.h"
#include "P_D3DVirtualObject.h"

#include "P_Camera.h"
#include "P_Device.h"
#include "P_Light.h"
#include "P_Map.h"
#include "P_Material.h"
#include "P_MaterialInfo.h"
#include "P_PrimitiveInstance.h"
#include "P_Scene.h"
#include "P_Statistics.h"
#include "P_VirtualObject.h"

#include "d3dx8.h"

#include "O_Memory.h"

#include <algorithm>
#include <cstring>

// Each constructor call overwrites this, so the device given last serves all instances.
P_D3D* P_D3DOutputPrimitive::sm_driver = nullptr;
int P_D3DOutputPrimitive::sm_liveCount = 0;

namespace {
// Direct3D multiplies row vectors from the left, so the rotation rows go in as rows and the
// translation fills the fourth row. The last column of 0, 0, 0, 1 keeps w unchanged.
void toD3D(D3DMATRIX& destination, const M_Matrix4x3Template<float>& source)
{
    for (int row = 0; row < 3; ++row) {
        destination.m[row][0] = source.R[row].x;
        destination.m[row][1] = source.R[row].y;
        destination.m[row][2] = source.R[row].z;
        destination.m[row][3] = 0.0f;
    }
    destination.m[3][0] = source.t.x;
    destination.m[3][1] = source.t.y;
    destination.m[3][2] = source.t.z;
    destination.m[3][3] = 1.0f;
}

void toD3D(D3DMATRIX& destination, const M_Matrix4Template<float>& source)
{
    std::memcpy(&destination.m[0][0], &source.m[0][0], sizeof(float) * 16);
}

// Render states take floats as their bit pattern in a DWORD: 1.0f must arrive as 0x3F800000, where
// a plain cast would pass 1.
DWORD asDword(float value)
{
    DWORD bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

DWORD cullMode(int culling)
{
    switch (culling) {
    case 1:
        return D3DCULL_CCW;
    case 2:
        return D3DCULL_CW;
    default:
        return D3DCULL_NONE;
    }
}

// Scales channels from the 0 to 255 range to the 0 to 1 range of Direct3D, so 51 becomes 0.2.
D3DCOLORVALUE colourValue(const G_FColor& colour)
{
    constexpr float k = 1.0f / 255.0f;
    return {colour.r * k, colour.g * k, colour.b * k, colour.a * k};
}

bool hasVertexData(const P_D3DDDVertexBuffer* buffer)
{
    return buffer && buffer->getUsedCount() > 0;
}

P_Scene* sceneOf(P_VirtualObject* object)
{
    return object ? object->getScene() : nullptr;
}

// The camera's projection, its depth pulled in by the material's detail offset.
void projectionFor(D3DMATRIX& projection, const P_Camera* camera, const P_Material* material)
{
    toD3D(projection, camera ? camera->getProjectionMatrix() : M_Matrix4Template<float>());
    // With row vectors this element is the constant added to clip-space z. An offset of 0.01
    // lowers z by 0.01 before the division by w, which brings the surface forward against others
    // at the same depth.
    projection.m[3][2] -= material->getDetailOffset();
}
} // namespace

P_D3DOutputPrimitive::P_D3DOutputPrimitive(P_D3D* device)
{
    sm_driver = device;
    ++sm_liveCount;
}

// Own buffers go back first, while the managers can still take them. When the count reaches zero
// the managers dump their state, and only then are the pools deleted, so the dump still shows
// their contents.
P_D3DOutputPrimitive::~P_D3DOutputPrimitive()
{
    recycleIndices();
    recycleVertices();
    recycleClipperVertices();
    if (--sm_liveCount == 0 && sm_driver) {
        if (sm_driver->getVBManager()) {
            sm_driver->getVBManager()->dump();
        }
        if (sm_driver->getIBManager()) {
            sm_driver->getIBManager()->dump();
        }
        deleteVertexBuffers();
        deleteIndexBuffers();
    }
}

bool P_D3DOutputPrimitive::containsData()
{
    // Vertices without an index buffer count as data, since they can be drawn as lines or
    // unindexed triangles. An index buffer that is attached but empty means the mesh part has
    // nothing to draw, and then the clipper vertices decide.
    if (hasVertexData(m_vertexBuffer) && (!m_indexBuffer || m_indexBuffer->getUsedCount() > 0)) {
        return true;
    }
    return hasVertexData(m_clipperVertexBuffer);
}

P_DDIndexBuffer* P_D3DOutputPrimitive::getIndexBuffer()
{
    return m_indexBuffer;
}

P_DDVertexBuffer* P_D3DOutputPrimitive::getVertexBuffer()
{
    return m_vertexBuffer;
}

P_DDVertexBuffer* P_D3DOutputPrimitive::getClipperVertexBuffer()
{
    return m_clipperVertexBuffer;
}

// Replaces the whole record: flags of an earlier call do not survive. kProcessed is stored in
// either case, while kPipeline decides whether render uses setUpPipeline or setUpFixed.
void P_D3DOutputPrimitive::setD3DProcessing(bool pipeline, bool software, bool lighting, bool fogging,
                                            bool texturePipeline, bool clipping, bool tesselation,
                                            unsigned skinningMatrices)
{
    m_processing = pipeline ? kProcessed | kPipeline : kProcessed;
    m_processing |= software ? kSoftware : 0;
    m_processing |= lighting ? kLighting : 0;
    m_processing |= fogging ? kFogging : 0;
    m_processing |= texturePipeline ? kTexturePipeline : 0;
    m_processing |= clipping ? kClipping : 0;
    m_processing |= tesselation ? kTesselation : 0;
    m_skinningMatrices = skinningMatrices;
}

// Builds the layout of vertices that are already transformed, from what the material reads:
// position, the optional two colours and up to eight coordinate sets. The same material and access
// give the same format, which is what lets the request methods recognise a buffer they can reuse.
P_VertexFormat P_D3DOutputPrimitive::screenSpaceFormat(P_Material* material, bool readAccess)
{
    std::uint32_t format = P_VertexFormat::VF_TRANSFORMED | P_VertexFormat::VF_POSITION;
    std::uint32_t usage = P_VertexFormat::VF_DYNAMIC | (readAccess ? P_VertexFormat::VF_READ_ACCESS : 0u);
    const P_D3DDriverCaps* caps = sm_driver ? sm_driver->getD3DDriverCaps() : nullptr;
    if (caps && !caps->m_transformedVertexBuffersInVideoMemory) {
        // The device cannot keep transformed vertices in video memory, so the buffer is asked for
        // in system memory.
        usage |= P_VertexFormat::VF_SYSTEM_MEMORY;
    }
    const P_MaterialInfo* info = material->getMaterialInfo();
    if (info->m_flags & 0x5000u) {
        format |= P_VertexFormat::VF_DIFFUSE;
    }
    if (info->m_flags & 0xA000u) {
        format |= P_VertexFormat::VF_SPECULAR;
    }
    const int sets = std::clamp(material->getPipelineTextureCoordinateCount(), 0, 8);
    format |= std::uint32_t(sets);
    for (int set = 0; set < sets; ++set) {
        // Each set has a two-bit dimension code, so set 2 uses the bits 4 and 5 places above the
        // shift. A source outside 1 to 5 leaves its code as it is.
        const int shift = P_VertexFormat::VF_DIMENSION_SHIFT + 2 * set;
        const int source = info->getTextureCoordinateSource(set);
        std::uint32_t code = (format >> shift) & 3u;
        if (source == 1) {
            code = 0; // 2D
        } else if (source >= 2 && source <= 5) {
            code = info->usesTextureProjection(set) ? 0u : 1u; // 2D, else 3D
        }
        format = (format & ~(3u << shift)) | (code << shift);
    }
    return P_VertexFormat(format, usage);
}

// Keeps the present buffer when it is the primitive's own, large enough and of the same format:
// with a capacity of 300, a request for 200 returns it, while one for 400 recycles it and asks the
// pool. A borrowed buffer is neither reused nor recycled, because it belongs to a mesh; its
// pointer is just replaced. The usage statistic grows only when the pool is asked.
P_DDVertexBuffer* P_D3DOutputPrimitive::requestVertices(unsigned count, const P_VertexFormat& format)
{
    if (m_vertexBuffer && !m_verticesBorrowed) {
        if (m_vertexBuffer->getCapacity() >= count && m_vertexBuffer->getFormat() == format) {
            return m_vertexBuffer;
        }
        if (P_Device* device = P_Device::getDevice()) {
            device->runtimeVerbose("current vb not good: ");
        }
        recycleVertices();
    }
    m_vertexBuffer = sm_driver->getVBManager()->request(count, format);
    m_verticesBorrowed = false;
    ++P_Statistics::m_usedOutputVertexBuffers;
    return m_vertexBuffer;
}

P_DDVertexBuffer* P_D3DOutputPrimitive::requestVertices(unsigned count, P_Material* material, bool readAccess)
{
    return requestVertices(count, screenSpaceFormat(material, readAccess));
}

// Follows the same reuse rule as requestVertices, but needs no borrowed test: the clipper buffer
// comes from the pool in each case. Read access is always part of the format.
P_DDVertexBuffer* P_D3DOutputPrimitive::requestClipperVertices(unsigned count, P_Material* material)
{
    const P_VertexFormat format = screenSpaceFormat(material, true);
    if (m_clipperVertexBuffer) {
        if (m_clipperVertexBuffer->getCapacity() >= count && m_clipperVertexBuffer->getFormat() == format) {
            return m_clipperVertexBuffer;
        }
        if (P_Device* device = P_Device::getDevice()) {
            device->runtimeVerbose("current vb not good: ");
        }
        recycleClipperVertices();
    }
    m_clipperVertexBuffer = sm_driver->getVBManager()->request(count, format);
    ++P_Statistics::m_usedOutputVertexBuffers;
    return m_clipperVertexBuffer;
}

// The access and software flags are part of the format compared below, so a change in either gives
// up the present buffer even when it is large enough.
P_DDIndexBuffer* P_D3DOutputPrimitive::requestIndices(unsigned count, bool readAccess, bool software)
{
    std::uint32_t usage = readAccess ? P_VertexFormat::VF_READ_ACCESS : 0u;
    if (software) {
        usage |= P_VertexFormat::VF_SYSTEM_MEMORY | P_VertexFormat::VF_SOFTWARE;
    }
    const P_VertexFormat format(0x8000001, usage);
    if (m_indexBuffer && !m_indicesBorrowed) {
        if (m_indexBuffer->getCapacity() >= count && m_indexBuffer->getFormat() == format) {
            return m_indexBuffer;
        }
        if (P_Device* device = P_Device::getDevice()) {
            device->runtimeVerbose("current ib not good: ");
        }
        recycleIndices();
    }
    m_indexBuffer = sm_driver->getIBManager()->request(count, format);
    m_indicesBorrowed = false;
    ++P_Statistics::m_usedOutputTriangleBuffers;
    return m_indexBuffer;
}

// Detaches the vertices; a pool buffer goes back to its manager, a borrowed one is only forgotten,
// as its mesh still owns it. The processing flags and the skinning count are cleared together with
// an attached buffer. When nothing is attached the call changes nothing, so it may be repeated.
void P_D3DOutputPrimitive::recycleVertices()
{
    if (m_vertexBuffer) {
        if (!m_verticesBorrowed && sm_driver && sm_driver->getVBManager()) {
            sm_driver->getVBManager()->recycle(m_vertexBuffer);
        }
        m_vertexBuffer = nullptr;
        m_verticesBorrowed = false;
        m_processing = 0;
        m_skinningMatrices = 0;
    }
}

void P_D3DOutputPrimitive::recycleClipperVertices()
{
    if (m_clipperVertexBuffer) {
        if (sm_driver && sm_driver->getVBManager()) {
            sm_driver->getVBManager()->recycle(m_clipperVertexBuffer);
        }
        m_clipperVertexBuffer = nullptr;
    }
}

void P_D3DOutputPrimitive::recycleIndices()
{
    if (m_indexBuffer) {
        if (!m_indicesBorrowed && sm_driver && sm_driver->getIBManager()) {
            sm_driver->getIBManager()->recycle(m_indexBuffer);
        }
        m_indexBuffer = nullptr;
        m_indicesBorrowed = false;
    }
}

// Borrows a mesh's buffer. The recycling must come before the assignment, because it reads the
// borrowed flag of the old buffer to decide whether that one goes back to the pool. Clipper
// vertices are dropped too, since they belonged to the previous geometry.
void P_D3DOutputPrimitive::setVertices(P_D3DDDVertexBuffer* buffer)
{
    recycleVertices();
    recycleClipperVertices();
    m_vertexBuffer = buffer;
    m_verticesBorrowed = true;
}

void P_D3DOutputPrimitive::setIndices(P_D3DDDIndexBuffer* buffer)
{
    recycleIndices();
    m_indexBuffer = buffer;
    m_indicesBorrowed = true;
}

// Detaches the buffers of every primitive of this driver before the pool is emptied; otherwise a
// primitive would keep a pointer to a deleted buffer. The cast skips primitives of other kinds in
// the shared list.
void P_D3DOutputPrimitive::deleteVertexBuffers()
{
    for (P_OutputPrimitive* p = getFirstOutputPrimitive(); p; p = getNextOutputPrimitive(p)) {
        if (auto* mine = dynamic_cast<P_D3DOutputPrimitive*>(p)) {
            mine->recycleVertices();
            mine->recycleClipperVertices();
        }
    }
    if (sm_driver && sm_driver->getVBManager()) {
        sm_driver->getVBManager()->deleteAll();
    }
}

// Same order as deleteVertexBuffers: first the primitives let go of their index buffers, then the
// pool is emptied.
void P_D3DOutputPrimitive::deleteIndexBuffers()
{
    for (P_OutputPrimitive* p = getFirstOutputPrimitive(); p; p = getNextOutputPrimitive(p)) {
        if (auto* mine = dynamic_cast<P_D3DOutputPrimitive*>(p)) {
            mine->recycleIndices();
        }
    }
    if (sm_driver && sm_driver->getIBManager()) {
        sm_driver->getIBManager()->deleteAll();
    }
}

// Screen-space vertices arrive transformed, lit and clipped, so the device's own clipping,
// lighting, vertex fog and blending are switched off. Without this, states left by an earlier mesh
// in the pipeline would still apply.
void P_D3DOutputPrimitive::setUpFixed()
{
    P_D3D* d = sm_driver;
    d->setRenderState(D3DRS_CULLMODE, cullMode(getCullingMode()));
    d->setRenderState(D3DRS_CLIPPING, 0);
    d->setRenderState(D3DRS_LIGHTING, 0);
    d->setRenderState(D3DRS_FOGVERTEXMODE, 0);
    d->setRenderState(D3DRS_INDEXEDVERTEXBLENDENABLE, 0);
    d->setRenderState(D3DRS_VERTEXBLEND, 0);
    d->setRenderState(D3DRS_PATCHSEGMENTS, asDword(1.0f));
}

// Sets what depends on the object rather than on the pass. Culling, tesselation, software
// processing and clip planes are set for every mesh; after that a usable vertex shader ends the
// method early, and the rest is transforms, bones, lights and fog for the fixed pipeline. The
// primitive must have a virtual object and an instance.
void P_D3DOutputPrimitive::setUpPipeline(P_Material* material)
{
    P_D3D* d = sm_driver;
    IDirect3DDevice8* device = d->getD3DDevice();
    P_VirtualObject* object = getVirtualObject();
    P_PrimitiveInstance* instance = getPrimitiveInstance();
    P_Camera* camera = object->getCamera();
    const P_D3DDriverCaps* caps = d->getD3DDriverCaps();

    d->setRenderState(D3DRS_CULLMODE, cullMode(getCullingMode()));
    d->setRenderState(D3DRS_PATCHSEGMENTS, asDword(usesD3DTesselation() ? material->getTesselation() : 1.0f));
    d->setRenderState(D3DRS_SOFTWAREVERTEXPROCESSING, usesD3DSoftwareProcessing() ? 1 : 0);

    if (usesD3DClipping()) {
        d->setRenderState(D3DRS_CLIPPING, 1);
        const std::uint16_t mask = object->getClipPlaneMask();
        DWORD enabled = 0;
        if (camera && (mask & 0xFC00u)) {
            // Only the camera planes the mask names become device planes, packed from plane 0 on.
            int j = 0;
            for (int i = P_Camera::kFirstUserPlane; i < P_Camera::kMaxPlanes && i < camera->getPlaneCount(); ++i) {
                if (!(mask & (1u << i))) {
                    continue;
                }
                const M_Plane3Template<float>& plane = camera->getPlane(i);
                const M_Vector3Template<float>& n = plane.getNormal();
                // Our camera's plane normals point into the kept space, as the engine's culling reads them.
                const float equation[4] = {n.x, n.y, n.z, -n.dot(plane.getPoint())};
                // Direct3D keeps points where the equation gives zero or more. A normal of (0, 1,
                // 0) through (0, 5, 0) becomes (0, 1, 0, -5), so a point at y = 7 gives 2 and
                // stays. If the mask names camera planes 11 and 13, they become device planes 0
                // and 1 and enabled ends as 3.
                device->SetClipPlane(DWORD(j), equation);
                enabled |= 1u << j;
                ++j;
            }
        }
        d->setRenderState(D3DRS_CLIPPLANEENABLE, enabled);
    } else {
        d->setRenderState(D3DRS_CLIPPING, 0);
        d->setRenderState(D3DRS_CLIPPLANEENABLE, 0);
    }

    if (material->getDeviceVertexShader()) {
        auto* shader = static_cast<P_D3DVertexShader*>(material->getDeviceVertexShader());
        // The matrix below takes the first four constant registers, four floats each, so the
        // instance needs room for at least that many. Whatever it held in those four is
        // overwritten at each draw; a shader's other constants have to start at register 4.
        if (instance->getVertexShaderConstantCount() < 4) {
            instance->setVertexShaderConstantCount(4);
        }
        D3DXMATRIX world, view, projection, product;
        toD3D(world, object->getObjectToWorld());
        toD3D(view, camera ? camera->getWorldToCamera() : M_Matrix4x3Template<float>());
        projectionFor(projection, camera, material);
        D3DXMatrixMultiply(&product, &world, &view);
        D3DXMatrixMultiply(&product, &product, &projection);
        // Transposed, each register holds one column of the matrix, so a shader gets each clip
        // coordinate from a single four-component dot product with the position.
        D3DXMatrixTranspose(&product, &product);
        std::memcpy(instance->accessVertexShaderConstants(), &product.m[0][0], sizeof(float) * 16);
        device->SetVertexShaderConstant(0, instance->getVertexShaderConstants(),
                                        DWORD(instance->getVertexShaderConstantCount()));
        const DWORD handle = usesD3DSoftwareProcessing() ? shader->m_softwareHandle : shader->m_hardwareHandle;
        if (handle) {
            // Remembered so that selectVertexFormat does not replace the shader by a vertex format
            // during drawing.
            m_shaderSet = true;
            d->setVertexShader(handle);
            return;
        }
        // Without the handle this processing needs, the mesh is drawn by its vertex format, and that pipeline
        // needs its transforms and the rest of the object's states as much as any other mesh.
    }

    // render has checked that at least one of the two buffers holds vertices, so the choice cannot
    // end up null.
    const P_D3DDDVertexBuffer* stream = hasVertexData(m_vertexBuffer) ? m_vertexBuffer : m_clipperVertexBuffer;
    d->setVertexShader(stream->getFVF());
    D3DMATRIX matrix;
    toD3D(matrix, object->getObjectToWorld());
    // Only the world and projection transforms are set here; the fixed pipeline also uses the view
    // transform the device holds at this point.
    d->setTransform(D3DTS_WORLD, &matrix.m[0][0]);
    projectionFor(matrix, camera, material);
    d->setTransform(D3DTS_PROJECTION, &matrix.m[0][0]);

    if (m_skinningMatrices != 0) {
        d->setRenderState(D3DRS_INDEXEDVERTEXBLENDENABLE, 1);
        static const DWORD kBlend[] = {D3DVBF_0WEIGHTS, D3DVBF_1WEIGHTS, D3DVBF_2WEIGHTS, D3DVBF_3WEIGHTS};
        if (m_skinningMatrices <= 4) {
            // The last weight is implied as one minus the others, so the state names one weight
            // fewer than there are matrices: 3 matrices select D3DVBF_2WEIGHTS, and a single one
            // selects D3DVBF_0WEIGHTS.
            d->setRenderState(D3DRS_VERTEXBLEND, kBlend[m_skinningMatrices - 1]);
        }
        const auto& bones = object->getBoneMatrices();
        // Blended vertices go straight to world space, so each bone matrix is joined with the
        // object's world matrix. Index 0 is the same slot as D3DTS_WORLD, so the first bone
        // replaces the transform set above. Direct3D has 256 such slots, hence the limit.
        for (std::size_t i = 0; i < bones.size() && i < 256; ++i) {
            M_Matrix4x3Template<float> boneToWorld;
            boneToWorld.multiply(*bones[i], object->getObjectToWorld());
            toD3D(matrix, boneToWorld);
            d->setTransform(D3DTS_WORLDMATRIX(i), &matrix.m[0][0]);
        }
    } else {
        d->setRenderState(D3DRS_INDEXEDVERTEXBLENDENABLE, 0);
        d->setRenderState(D3DRS_VERTEXBLEND, 0);
    }

    // Counts the lights enabled for this draw, so that switchOffLights can disable the same ones
    // afterwards.
    m_lightsOn = 0;
    if (usesD3DLighting()) {
        d->setRenderState(D3DRS_LIGHTING, 1);
        P_Scene* scene = sceneOf(object);
        G_Color ambient;
        ambient = scene ? scene->getAmbientColor() : G_FColor(0.0f, 0.0f, 0.0f, 0.0f);
        // Ambient light carries no alpha of its own, so it adds nothing to the vertex alpha.
        ambient.a = 0;
        d->setRenderState(D3DRS_AMBIENT, ambient.toARGB());
        if (auto* companion = static_cast<P_D3DVirtualObject*>(object->getDeviceDependentVirtualObject())) {
            const auto& lights = companion->getLights();
            // The smallest limit wins: 10 lights with an engine limit of 8 and a device limit of 4
            // enable the first 4. A device limit of 0 is read as no limit given.
            int n = std::min(int(lights.size()), P_VirtualLight::getMaximumLightsPerObject());
            if (caps && caps->m_d3dCaps.MaxActiveLights != 0) {
                n = std::min(n, int(caps->m_d3dCaps.MaxActiveLights));
            }
            for (int k = 0; k < n; ++k) {
                device->LightEnable(DWORD(lights[std::size_t(k)].lightIndex), TRUE);
            }
            m_lightsOn = n;
        }
    } else {
        d->setRenderState(D3DRS_LIGHTING, 0);
    }

    if (usesD3DFogging()) {
        P_Scene* scene = sceneOf(object);
        switch (material->getFogSource()) {
        case 0:
        case 1:
            d->setRenderState(D3DRS_FOGVERTEXMODE, D3DFOG_NONE);
            break;
        case 2:
            d->setRenderState(D3DRS_FOGVERTEXMODE, D3DFOG_LINEAR);
            // Distances and densities are floats, so they are passed as bit patterns. Without a
            // scene linear fog runs from 0 to 1, and the exponential kinds get a density of 0,
            // which means no fog.
            d->setRenderState(D3DRS_FOGSTART, asDword(scene ? scene->getFogStart() : 0.0f));
            d->setRenderState(D3DRS_FOGEND, asDword(scene ? scene->getFogEnd() : 1.0f));
            break;
        case 3:
            d->setRenderState(D3DRS_FOGVERTEXMODE, D3DFOG_EXP);
            d->setRenderState(D3DRS_FOGDENSITY, asDword(scene ? scene->getFogDensity() : 0.0f));
            break;
        case 4:
            d->setRenderState(D3DRS_FOGVERTEXMODE, D3DFOG_EXP2);
            d->setRenderState(D3DRS_FOGDENSITY, asDword(scene ? scene->getFogDensity() : 0.0f));
            break;
        default:
            break;
        }
    } else {
        d->setRenderState(D3DRS_FOGVERTEXMODE, D3DFOG_NONE);
    }
}

// Light enables are device state that outlasts the draw, so without this the next lit object would
// receive these lights as well. The companion is not tested for null because m_lightsOn is above
// zero only after setUpPipeline has found one.
void P_D3DOutputPrimitive::switchOffLights()
{
    if (m_lightsOn == 0) {
        return;
    }
    auto* companion = static_cast<P_D3DVirtualObject*>(getVirtualObject()->getDeviceDependentVirtualObject());
    const auto& lights = companion->getLights();
    for (int k = 0; k < m_lightsOn && k < int(lights.size()); ++k) {
        sm_driver->getD3DDevice()->LightEnable(DWORD(lights[std::size_t(k)].lightIndex), FALSE);
    }
    m_lightsOn = 0;
}

// Prepares one pass, skipping what the remembered material, material info and pass show to be set
// already. There are three levels: the compiled stages when the info or pass changes, the
// material's colours when the material changes, and depth, textures and fog colour when either
// does. The pass and material are remembered only in the last block, so the tests before it still
// compare with the previous call.
void P_D3DOutputPrimitive::setUpPass(P_Material* material, int pass)
{
    P_D3D* d = sm_driver;
    IDirect3DDevice8* device = d->getD3DDevice();
    const P_D3DDriverCaps* caps = d->getD3DDriverCaps();
    if (m_currentMaterial) {
        // This ends the previous pass: the hook runs at the start of the next setUpPass, even when
        // the material stays the same and only the pass moves on.
        if (P_MaterialSwitchObject* after = m_currentMaterial->getMaterialSwitchObjectAfter()) {
            after->switchMaterial(m_currentMaterial);
        }
    }
    auto* deviceMaterial = static_cast<P_D3DMaterialInfo*>(material->getDeviceMaterialInfo());
    if (!deviceMaterial) {
        return;
    }
    P_MaterialInfo* info = material->getMaterialInfo();
    bool passChanged = false;
    if (info != m_currentMaterialInfo || pass != m_currentPass) {
        m_currentMaterialInfo = info;
        // Materials that share an info share its compiled passes, so switching between two of them
        // on the same pass skips this call.
        deviceMaterial->applyPass(pass, usesD3DTexturePipeline());
        ++P_Statistics::m_materialChanges;
        passChanged = true;
    }
    if (material != m_currentMaterial || material->isChanged()) {
        d->setRenderState(D3DRS_TEXTUREFACTOR, material->getFactor());
        d->setRenderState(D3DRS_ALPHAREF, DWORD(material->getAlphaReference()));
        if (usesD3DLighting()) {
            const int source = material->getLightingColorSource();
            // With a source of 0 all colours come from the material record, so vertex colours are
            // switched off as a whole.
            d->setRenderState(D3DRS_COLORVERTEX, source != 0 ? 1 : 0);
            if (source != 0) {
                static const DWORD kStates[] = {D3DRS_AMBIENTMATERIALSOURCE, D3DRS_DIFFUSEMATERIALSOURCE,
                                                D3DRS_SPECULARMATERIALSOURCE, D3DRS_EMISSIVEMATERIALSOURCE};
                for (int k = 0; k < 4; ++k) {
                    // Two bits per colour, lowest first: ambient, diffuse, specular, emissive. A
                    // source of 4 gives 0, 1, 0, 0, so only the diffuse colour is read from the
                    // first vertex colour. A field of 3 leaves its state alone.
                    const int value = (source >> (2 * k)) & 3;
                    if (value != 3) {
                        d->setRenderState(kStates[k], DWORD(value)); // material, colour 1, colour 2
                    }
                }
            }
            D3DMATERIAL8 record{};
            record.Diffuse = colourValue(material->getDiffuseColor());
            record.Ambient = colourValue(material->getAmbientColor());
            record.Specular = colourValue(material->getSpecularColor());
            record.Emissive = colourValue(material->getEmissiveColor());
            record.Power = material->getSpecularExponent();
            device->SetMaterial(&record);
        }
    }
    if (passChanged || material != m_currentMaterial || pass != m_currentPass || material->isChanged()) {
        ++P_Statistics::m_textureChanges;
        // Without capabilities less-or-equal is used. Later passes redraw the same depths, so a
        // compare that rejects equal values would make them disappear.
        const DWORD deviceCompare = caps ? DWORD(caps->m_depthCompareFunction) : DWORD(D3DCMP_LESSEQUAL);
        // The mode works as two bits, the lower for testing and the upper for writing: 1 tests
        // only, 2 writes only, 3 does both.
        switch (material->getDepthBufferMode()) {
        case 0:
            d->setRenderState(D3DRS_ZFUNC, D3DCMP_ALWAYS);
            d->setRenderState(D3DRS_ZWRITEENABLE, 0);
            break;
        case 1:
            d->setRenderState(D3DRS_ZFUNC, deviceCompare);
            d->setRenderState(D3DRS_ZWRITEENABLE, 0);
            break;
        case 2:
            d->setRenderState(D3DRS_ZFUNC, D3DCMP_ALWAYS);
            d->setRenderState(D3DRS_ZWRITEENABLE, 1);
            break;
        case 3:
            d->setRenderState(D3DRS_ZFUNC, deviceCompare);
            // The first pass has already stored the depths, and the later ones cover the same
            // pixels, so they only test.
            d->setRenderState(D3DRS_ZWRITEENABLE, pass == 0 ? 1 : 0);
            break;
        default:
            break;
        }
        // Must come after the tests above: both the colour block and this one rely on the changed
        // mark.
        material->clearChanged();
        m_currentMaterial = material;
        m_currentPass = pass;
        P_PrimitiveInstance* instance = getPrimitiveInstance();
        const bool lodBias = caps && (caps->m_d3dCaps.RasterCaps & D3DPRASTERCAPS_MIPMAPLODBIAS);
        for (int stage = 0; stage < deviceMaterial->getStageCount(pass); ++stage) {
            const int index = deviceMaterial->getStageTexture(pass, stage);
            P_Map* map = index >= 0 ? material->getTexture(index) : nullptr;
            auto* driverMap = map ? static_cast<P_D3DMap*>(map->getDriverMap()) : nullptr;
            if (!driverMap) {
                // The stage is cleared explicitly, because a texture bound by an earlier material
                // would otherwise stay in use there.
                device->SetTexture(DWORD(stage), nullptr);
                continue;
            }
            ++map->m_useCounter;
            if (lodBias) {
                d->setTextureStageState(unsigned(stage), D3DTSS_MIPMAPLODBIAS, asDword(map->m_lodBias));
            }
            device->SetTexture(DWORD(stage), driverMap->m_texture);
            // The matrix is chosen by the layer's texture index but set for the stage. The two
            // differ once layers are spread over passes: texture 2 may well sit in stage 0 of the
            // second pass.
            if (usesD3DTexturePipeline() && info->usesTextureTransformation(index)) {
                D3DMATRIX matrix;
                toD3D(matrix, instance->getTextureMatrix(index));
                d->setTransform(D3DTS_TEXTURE0 + unsigned(stage), &matrix.m[0][0]);
            }
        }
        if (deviceMaterial->usesFog(pass) && P_Material::getRuntimeFogEnable()) {
            DWORD colour;
            // Black is neutral for a pass that is added to the frame buffer and white for one that
            // is multiplied with it, so fogged pixels of such a pass leave what is already there
            // unchanged. Other passes fade to the material's own colour.
            if (deviceMaterial->usesBlackFog(pass)) {
                colour = 0;
            } else if (deviceMaterial->usesWhiteFog(pass)) {
                colour = 0xFFFFFFFFu;
            } else {
                G_Color fog;
                fog = material->getFogColor();
                fog.a = 255;
                colour = fog.toARGB();
            }
            d->setRenderState(D3DRS_FOGCOLOR, colour);
        }
    }
    d->applyD3DStateInfo();
    // Runs after the pass's states are in place and right before the draw call, so what the hook
    // sets on the device applies to this draw.
    if (m_currentMaterial) {
        if (P_MaterialSwitchObject* before = m_currentMaterial->getMaterialSwitchObjectBefore()) {
            before->switchMaterial(m_currentMaterial);
        }
    }
}

// Sets up the object once, then draws all passes of its material. The list chooses which triangles
// are drawn and in what order; null draws everything attached. A missing material, device or
// vertex data makes the call do nothing, and the draw methods rely on these checks instead of
// repeating them.
void P_D3DOutputPrimitive::render(std::ov<int>* triangles)
{
    m_shaderSet = false;
    P_PrimitiveInstance* instance = getPrimitiveInstance();
    P_Material* material = instance ? instance->getMaterial() : nullptr;
    // Without vertex data the clipper triangles alone are drawn; with neither there is nothing to read.
    if (!material || !sm_driver || !sm_driver->getD3DDevice() ||
        (!hasVertexData(m_vertexBuffer) && !hasVertexData(m_clipperVertexBuffer))) {
        return;
    }
    // Drawing runs the system's graphics driver, whose shader compiler keeps some of what it compiles until the
    // process ends.
    const O_MemoryForeignScope foreign;
    if (usesD3DPipeline()) {
        setUpPipeline(material);
    } else {
        setUpFixed();
        const P_D3DDDVertexBuffer* stream = hasVertexData(m_vertexBuffer) ? m_vertexBuffer : m_clipperVertexBuffer;
        // In Direct3D 8 a vertex format is selected through the same call as a shader handle.
        sm_driver->setVertexShader(stream->getFVF());
    }
    if (material->getDevicePixelShader()) {
        auto* shader = static_cast<P_D3DPixelShader*>(material->getDevicePixelShader());
        sm_driver->setPixelShader(shader->m_handle);
        if (instance->getPixelShaderConstantCount() > 0) {
            sm_driver->getD3DDevice()->SetPixelShaderConstant(0, instance->getPixelShaderConstants(),
                                                              DWORD(instance->getPixelShaderConstantCount()));
        }
    } else {
        sm_driver->setPixelShader(0);
    }

    const int passes = material->getMaterialInfo()->m_passCount;
    // Without an index buffer the list decides what the vertices mean: with a list they are read
    // as triples forming triangles, without one as pairs forming lines. When the mesh has no
    // vertices the indexed methods are taken, as these are the ones that also draw clipper
    // triangles.
    if (triangles) {
        if (m_indexBuffer || !hasVertexData(m_vertexBuffer)) {
            drawListed(material, passes, *triangles);
        } else {
            drawListedUnindexed(material, passes, *triangles);
        }
    } else if (m_indexBuffer || !hasVertexData(m_vertexBuffer)) {
        drawIndexed(material, passes);
    } else {
        drawLines(material, passes);
    }
    switchOffLights();
}

// Clipper triangles are screen-space vertices of another layout than the mesh's: each buffer is drawn with its
// own format. A vertex shader of the material stays as it is.
void P_D3DOutputPrimitive::selectVertexFormat(const P_D3DDDVertexBuffer* buffer)
{
    if (!m_shaderSet) {
        sm_driver->setVertexShader(buffer->getFVF());
    }
}

// Draws the whole mesh and then the clipper triangles in each pass. Either part may be missing,
// and the statistics count triangles once per pass.
void P_D3DOutputPrimitive::drawIndexed(P_Material* material, int passes)
{
    IDirect3DDevice8* device = sm_driver->getD3DDevice();
    const bool mesh = hasVertexData(m_vertexBuffer) && m_indexBuffer && m_indexBuffer->getUsedCount() > 0;
    const bool clipper = hasVertexData(m_clipperVertexBuffer);
    for (int pass = 0; pass < passes; ++pass) {
        setUpPass(material, pass);
        ++P_Statistics::m_primitivesRendered;
        if (mesh) {
            const UINT count = m_indexBuffer->getUsedCount() / 3;
            // Format, indices and stream are set again in each pass, because the clipper part
            // below may have replaced them in the pass before.
            selectVertexFormat(m_vertexBuffer);
            device->SetIndices(m_indexBuffer->getD3DIndexBuffer(), 0);
            device->SetStreamSource(0, m_vertexBuffer->getD3DVertexBuffer(), m_vertexBuffer->getVertexSize());
            device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, m_vertexBuffer->getUsedCount(), 0, count);
            P_Statistics::addPolygonsRendered(int(count));
        }
        if (clipper) {
            const UINT count = m_clipperVertexBuffer->getUsedCount() / 3;
            selectVertexFormat(m_clipperVertexBuffer);
            // Clipper vertices are stored as consecutive triples, so they need no indices: 12
            // vertices are 4 triangles.
            device->SetStreamSource(0, m_clipperVertexBuffer->getD3DVertexBuffer(),
                                    m_clipperVertexBuffer->getVertexSize());
            device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, count);
            P_Statistics::addPolygonsRendered(int(count));
        }
    }
}

// Draws the triangles named by the list, in its order. An entry with the top bit set means a
// clipper triangle, any other a mesh triangle. The entries are split into two index buffers
// borrowed from the pool, so the order holds within each kind, while each pass draws the mesh part
// before the clipper part.
void P_D3DOutputPrimitive::drawListed(P_Material* material, int passes, const std::ov<int>& triangles)
{
    if (triangles.empty()) {
        return; // a request for 0 indices would only grow the pool
    }
    IDirect3DDevice8* device = sm_driver->getD3DDevice();
    P_D3DIndexBufferManager* pool = sm_driver->getIBManager();
    const bool mesh = hasVertexData(m_vertexBuffer) && m_indexBuffer;
    const bool clipper = hasVertexData(m_clipperVertexBuffer);
    const P_VertexFormat format =
        m_indexBuffer ? m_indexBuffer->getFormat() : P_VertexFormat::constructFromOldVertexFormat(1);
    // How the entries divide is not known before they are read, so each buffer is requested for
    // the case that the whole list falls to it.
    const unsigned length = unsigned(triangles.size()) * 3;
    P_D3DDDIndexBuffer* meshIndices = mesh ? pool->request(length, format) : nullptr;
    P_D3DDDIndexBuffer* clipperIndices = clipper ? pool->request(length, format) : nullptr;
    unsigned meshCount = 0, clipperCount = 0;
    if (mesh) {
        m_indexBuffer->lock();
        meshIndices->lock();
    }
    if (clipper) {
        clipperIndices->lock();
    }
    for (int entry : triangles) {
        const std::uint32_t value = std::uint32_t(entry);
        if (value & 0x80000000u) {
            // Clearing the top bit leaves the triangle number: 0x80000002 is clipper triangle 2,
            // made of vertices 6, 7 and 8. Entries beyond the used vertices are skipped.
            const unsigned t = value & 0x7FFFFFFFu;
            if (!clipper || 3 * t + 2 >= m_clipperVertexBuffer->getUsedCount()) {
                continue;
            }
            std::uint16_t* out = clipperIndices->getIndexAddress() + 3 * clipperCount++;
            out[0] = std::uint16_t(3 * t);
            out[1] = std::uint16_t(3 * t + 1);
            out[2] = std::uint16_t(3 * t + 2);
        } else {
            const unsigned t = value;
            if (!mesh || 3 * t + 2 >= m_indexBuffer->getCapacity()) {
                continue;
            }
            // Triangle t takes the three indices from 3 * t on, so entry 5 copies indices 15, 16
            // and 17. The output moves forward only for accepted entries, which leaves no gaps
            // behind skipped ones.
            const std::uint16_t* in = m_indexBuffer->getIndexAddress() + 3 * t;
            std::copy_n(in, 3, meshIndices->getIndexAddress() + 3 * meshCount++);
        }
    }
    // The buffers have to be unlocked before the draw calls below can use them.
    if (clipper) {
        clipperIndices->unlock();
    }
    if (mesh) {
        meshIndices->unlock();
        m_indexBuffer->unlock();
    }
    for (int pass = 0; pass < passes; ++pass) {
        setUpPass(material, pass);
        ++P_Statistics::m_primitivesRendered;
        if (meshCount > 0) {
            selectVertexFormat(m_vertexBuffer);
            device->SetStreamSource(0, m_vertexBuffer->getD3DVertexBuffer(), m_vertexBuffer->getVertexSize());
            device->SetIndices(meshIndices->getD3DIndexBuffer(), 0);
            device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, m_vertexBuffer->getUsedCount(), 0, meshCount);
            P_Statistics::addPolygonsRendered(int(meshCount));
        }
        if (clipperCount > 0) {
            selectVertexFormat(m_clipperVertexBuffer);
            device->SetStreamSource(0, m_clipperVertexBuffer->getD3DVertexBuffer(),
                                    m_clipperVertexBuffer->getVertexSize());
            device->SetIndices(clipperIndices->getD3DIndexBuffer(), 0);
            device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, m_clipperVertexBuffer->getUsedCount(), 0, clipperCount);
            P_Statistics::addPolygonsRendered(int(clipperCount));
        }
    }
    // Returned only after the last pass, since each pass draws from the same two buffers; going
    // back to the pool earlier would let another request overwrite them.
    if (meshIndices) {
        pool->recycle(meshIndices);
    }
    if (clipperIndices) {
        pool->recycle(clipperIndices);
    }
}

// For triangles stored as plain vertex triples: builds indices from the list so that the triangles
// are drawn in its order without moving any vertices. render calls it only when the mesh vertices
// hold data.
void P_D3DOutputPrimitive::drawListedUnindexed(P_Material* material, int passes, const std::ov<int>& triangles)
{
    if (triangles.empty()) {
        return;
    }
    IDirect3DDevice8* device = sm_driver->getD3DDevice();
    P_D3DIndexBufferManager* pool = sm_driver->getIBManager();
    const unsigned count = unsigned(triangles.size());
    P_D3DDDIndexBuffer* indices = pool->request(3 * count, P_VertexFormat::constructFromOldVertexFormat(1));
    indices->lock();
    std::uint16_t* out = indices->getIndexAddress();
    for (int entry : triangles) {
        // The top bit is dropped and the number expands to a triple: entry 2 gives 6, 7 and 8.
        // Indices have 16 bits, so the triangle numbers must stay at or below 21844, whose last
        // vertex is 65534.
        const unsigned t = std::uint32_t(entry) & 0x7FFFFFFFu;
        *out++ = std::uint16_t(3 * t);
        *out++ = std::uint16_t(3 * t + 1);
        *out++ = std::uint16_t(3 * t + 2);
    }
    indices->unlock();
    // Set once before the passes, as no clipper part is drawn here that would replace the stream
    // or the indices. The vertex format was already chosen by the set-up in render.
    device->SetStreamSource(0, m_vertexBuffer->getD3DVertexBuffer(), m_vertexBuffer->getVertexSize());
    device->SetIndices(indices->getD3DIndexBuffer(), 0);
    for (int pass = 0; pass < passes; ++pass) {
        setUpPass(material, pass);
        ++P_Statistics::m_primitivesRendered;
        device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, m_vertexBuffer->getUsedCount(), 0, count);
        P_Statistics::addPolygonsRendered(int(count));
    }
    pool->recycle(indices);
}

// Reads the vertices as pairs, each pair one separate line; a last odd vertex is left out, so 7
// vertices draw 3 lines. The lines are counted in the polygon statistic.
void P_D3DOutputPrimitive::drawLines(P_Material* material, int passes)
{
    IDirect3DDevice8* device = sm_driver->getD3DDevice();
    const UINT count = m_vertexBuffer->getUsedCount() / 2;
    device->SetStreamSource(0, m_vertexBuffer->getD3DVertexBuffer(), m_vertexBuffer->getVertexSize());
    for (int pass = 0; pass < passes; ++pass) {
        setUpPass(material, pass);
        ++P_Statistics::m_primitivesRendered;
        device->DrawPrimitive(D3DPT_LINELIST, 0, count);
        P_Statistics::addPolygonsRendered(int(count));
    }
}
