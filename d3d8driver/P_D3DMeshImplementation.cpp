/*
 * Prepares mesh instances for drawing: it decides what the device must do for a material on an
 * object, queues sort entries for sorted instances, brings the device copies of vertices and
 * triangles up to date and attaches them to the output primitive. processMesh drives this and
 * calls chooseProcessing first, because the software and tesselation answers become usage flags of
 * the buffers and the blending answer decides where a skin's bones are applied. preloadMesh makes
 * the copies ahead of drawing from the driver's capabilities alone. Results live in the output
 * primitive and the mesh's buffers.
 */
#include "P_D3DMeshImplementation.h"

#include "P_D3D.h"
#include "P_D3DDriverCaps.h"
#include "P_D3DOutputPrimitive.h"
#include "P_D3DTriangleBuffer.h"
#include "P_D3DVertexBuffer.h"
#include "P_D3DVirtualObject.h"

#include "P_Camera.h"
#include "P_Device.h"
#include "P_DriverException.h"
#include "P_Material.h"
#include "P_MaterialInfo.h"
#include "P_Primitive.h"
#include "P_PrimitiveInstance.h"
#include "P_SortBuffer.h"
#include "P_Statistics.h"
#include "P_VirtualObject.h"

#include "O_Exception.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

// Starts from software processing unless the device transforms and lights in hardware; after that
// each feature in use can switch software on but not off again. The answer is written to out
// before the pure-device test, so out is filled in even when the exception is thrown. For a
// material with a vertex shader deviceBlending stays as the caller set it.
void P_D3DMeshImplementation::chooseProcessing(P_Material* material, P_VirtualObject* object, Processing& out,
                                               bool& deviceBlending, int)
{
    auto* driver = static_cast<P_D3D*>(P_Driver::m_initializedDriver);
    const P_D3DDriverCaps* caps = driver ? driver->getD3DDriverCaps() : nullptr;
    // Without a driver this zeroed record is used, so each capability test below reads as not
    // supported.
    const D3DCAPS8 none{};
    const D3DCAPS8& d3dCaps = caps ? caps->m_d3dCaps : none;
    const bool hardwareTnL = caps && caps->m_transformAndLighting;

    out = Processing{};
    out.software = !hardwareTnL;
    out.tesselation = material->getTesselation() > 1.0f && (d3dCaps.DevCaps & D3DDEVCAPS_NPATCHES);

    if (material->getDeviceVertexShader()) {
        // The low word holds the version as major and minor bytes: 0xFFFE0101 gives 0x0101,
        // version 1.1, which passes, while 0 means no vertex shaders in hardware. Lighting,
        // fogging and the texture pipeline stay false in this branch.
        if ((d3dCaps.VertexShaderVersion & 0xFFFF) < 0x100) {
            out.software = true;
        }
    } else {
        out.lighting = material->isLightingEnabled();
        const P_DriverCaps* engineCaps = driver ? driver->getDriverCaps() : nullptr;
        if (engineCaps && engineCaps->m_transformAndLighting) {
            deviceBlending = false;
        }
        const DWORD vertexCaps = d3dCaps.VertexProcessingCaps;
        if (out.lighting) {
            auto* companion = static_cast<P_D3DVirtualObject*>(object->getDeviceDependentVirtualObject());
            const bool directional = companion && companion->hasDirectionalLight();
            const bool positional = companion && companion->hasPointOrSpotLight();
            if ((!(vertexCaps & D3DVTXPCAPS_LOCALVIEWER) && material->isSpecularEnabled()) ||
                (!(vertexCaps & D3DVTXPCAPS_DIRECTIONALLIGHTS) && directional) ||
                (!(vertexCaps & D3DVTXPCAPS_POSITIONALLIGHTS) && positional) ||
                (!(vertexCaps & D3DVTXPCAPS_MATERIALSOURCE7) && material->getLightingColorSource() != 0)) {
                out.software = true;
            }
        }
        const int fogSource = material->getFogSource();
        // These are the three sources setUpPipeline turns into linear, exponential and squared
        // exponential vertex fog.
        out.fogging = fogSource >= 2 && fogSource <= 4;
        if (out.fogging && !(d3dCaps.RasterCaps & D3DPRASTERCAPS_FOGVERTEX)) {
            out.software = true;
        }
        const P_MaterialInfo* info = material->getMaterialInfo();
        // The low bits of the vertex format hold the number of coordinate sets, the same place
        // screenSpaceFormat writes it to.
        const int sets = int(material->getPipelineVertexFormat().getFormat() & P_VertexFormat::VF_TEXTURE_SET_MASK);
        for (int set = 0; set < sets && set < P_MaterialInfo::kCoordinateSets; ++set) {
            const int source = info->getTextureCoordinateSource(set);
            if (source >= 3 && source <= 5) {
                out.texturePipeline = true;
                if (!(vertexCaps & D3DVTXPCAPS_TEXGEN)) {
                    out.software = true;
                }
            }
            if (info->usesTextureTransformation(set)) {
                out.texturePipeline = true;
            }
            if (info->usesTextureProjection(set)) {
                out.texturePipeline = true;
                if (!caps || !caps->m_textureProjection) {
                    out.software = true;
                }
            }
        }
    }

    const std::uint16_t mask = object->getClipPlaneMask();
    out.clipping = mask != 0;
    if (out.clipping) {
        const P_Camera* camera = object->getCamera();
        // Bits 10 to 15 stand for the user planes. A mask of 0x0C00 names two of them, so a device
        // with MaxUserClipPlanes of 1 has to fall back to software.
        const unsigned userPlanes = unsigned(std::popcount(unsigned(mask & 0xFC00u)));
        if (camera && (camera->getFlags() & P_BaseObject::FLAG_USER_CLIP_PLANES) && userPlanes > 0 &&
            userPlanes > d3dCaps.MaxUserClipPlanes) {
            out.software = true;
        }
    }

    // A pure device offers no software vertex processing, so there is nothing to fall back on.
    if (caps && caps->m_pureDevice && out.software) {
        O_Exception::raise<P_DriverException_Failed>("PureDevice: not all required hardware features supported");
    }
}

int P_D3DMeshImplementation::sortDepth(double sum)
{
    constexpr double low = double(std::numeric_limits<int>::min());
    constexpr double high = double(std::numeric_limits<int>::max());
    // Clamping leaves a NaN as it is, and rounding one to an integer gives no defined value.
    if (std::isnan(sum)) {
        return 0;
    }
    // The clamp has to come before the rounding: 3e9 becomes 2147483647 rather than overflowing,
    // and 2.5 rounds to 3.
    return int(std::lround(std::clamp(sum, low, high)));
}

void P_D3DMeshImplementation::addSortEntries(P_D3DVertexBuffer* vertices, P_VirtualObject* object, int instanceIndex,
                                             P_SortBuffer* sortBuffer, const std::uint16_t* indices, int triangleCount,
                                             const M_Vector3Template<float>& viewDirection,
                                             const M_Vector3Template<float>& viewerPosition)
{
    for (int t = 0; t < triangleCount; ++t) {
        // The key is the sum of the three corner depths, not their mean; the order is the same and
        // the division is saved. Corners at depths 10, 11 and 12 give 33.
        double sum = 0.0;
        for (int corner = 0; corner < 3; ++corner) {
            const M_Vector3Template<float> p = vertices->getPosition(indices[3 * t + corner]);
            sum += double((p - viewerPosition).dot(viewDirection));
        }
        sortBuffer->addEntry(sortDepth(sum), object, instanceIndex, t);
    }
}

void P_D3DMeshImplementation::processMesh(P_TriangleMeshBase* mesh, P_VirtualObject* object, int instanceIndex,
                                          P_SortBuffer* sortBuffer, bool skin)
{
    // Counted before the checks below, so a mesh that is skipped as empty or incomplete still
    // counts as processed.
    ++mesh->m_processingCounter;
    P_PrimitiveInstance* instance = object->getPrimitiveInstance(instanceIndex);
    P_Material* material = instance->getMaterial();
    auto* output = static_cast<P_D3DOutputPrimitive*>(instance->getOutputPrimitive());
    auto* vertices = static_cast<P_D3DVertexBuffer*>(mesh->getVertexBuffer());
    auto* triangles = static_cast<P_D3DTriangleBuffer*>(mesh->getTriangleBuffer());
    if (!material || !output || !vertices || !triangles || vertices->getUsedCount() == 0 ||
        triangles->getUsedCount() == 0) {
        return;
    }
    const int triangleCount = int(triangles->getUsedCount());
    P_Statistics::addPolygonsInViewVolume(triangleCount);
    P_Statistics::m_verticesInViewVolume += int(vertices->getUsedCount());
    P_Statistics::m_verticesTransformed += int(vertices->getUsedCount());

    Processing processing;
    bool deviceBlending = skin;
    chooseProcessing(material, object, processing, deviceBlending, int(object->getBoneMatrices().size()));
    const std::uint32_t usage = (processing.software ? P_VertexFormat::VF_SOFTWARE : 0u) |
                                (processing.tesselation ? P_VertexFormat::VF_NPATCHES : 0u);
    // Zero tells setUpPipeline to leave vertex blending off, which is right both for plain meshes
    // and for skins blended on the CPU.
    const unsigned skinning = skin && deviceBlending ? unsigned(mesh->getFormat().getBoneCount()) : 0u;
    output->setD3DProcessing(true, processing.software, processing.lighting, processing.fogging,
                             processing.texturePipeline, processing.clipping, processing.tesselation, skinning);
    output->setCullingMode(material->getBackfaceCullingMode());
    output->setPrimitiveKind(P_OutputPrimitive::KIND_TRIANGLES);

    if (instance->isSorted()) {
        auto* companion = static_cast<P_D3DVirtualObject*>(object->getDeviceDependentVirtualObject());
        if (companion) {
            addSortEntries(vertices, object, instanceIndex, sortBuffer, triangles->getIndices(), triangleCount,
                           companion->getViewDirection(), companion->getCameraPosition());
        }
    }

    const P_VertexFormat all(0xFFFFFFFFu, 0xFFFFFFFFu);
    if (!skin || deviceBlending) {
        // Taken by plain meshes and by skins the device blends itself; m_keepBones tells the two
        // apart and is set ahead of the validation.
        vertices->m_keepBones = skin;
        vertices->validateDeviceDependent(all, usage);
        vertices->getDeviceBuffer().setUsedCount(vertices->getUsedCount());
    } else {
        if (P_Device* device = P_Device::getDevice()) {
            device->runtimeVerbose("P_D3DMeshImplementation - skinning vb fill\n");
        }
        ++P_Statistics::m_databaseVertexBufferUpdates;
        vertices->m_keepBones = false;
        // The bone fields are left out of the requested format because the blending is done right
        // here. The matrices belong to the object, not to the mesh, so the blend is repeated at
        // each call.
        vertices->validateDeviceDependent(P_VertexFormat(~P_VertexFormat::VF_BONE_MASK, 0xFFFFFFFFu), usage);
        vertices->blendInto(object->getBoneMatrices());
    }
    triangles->validateDeviceDependent(skin ? P_VertexFormat::constructFromOldVertexFormat(1) : P_VertexFormat(1, 0),
                                       usage);
    output->setVertices(&vertices->getDeviceBuffer());
    // The triangle buffer counts triangles and the device buffer counts indices: 100 triangles
    // make 300 indices, which drawIndexed divides by 3 again.
    triangles->getDeviceBuffer().setUsedCount(3 * triangles->getUsedCount());
    output->setIndices(&triangles->getDeviceBuffer());
}

void P_D3DMeshImplementation::preloadMesh(P_TriangleMeshBase* mesh)
{
    if (P_Device* device = P_Device::getDevice()) {
        device->runtimeVerbose("mesh preload\n");
    }
    P_Driver* driver = P_Driver::m_initializedDriver;
    const P_DriverCaps* caps = driver ? driver->getDriverCaps() : nullptr;
    // Without a driver no usage flag is set. The choice here looks at the driver's capabilities
    // only, since no material or object is known yet.
    const std::uint32_t usage = caps && !caps->m_transformAndLighting ? P_VertexFormat::VF_SOFTWARE : 0u;
    if (mesh->getTriangleBuffer()) {
        mesh->getTriangleBuffer()->validateDeviceDependent(P_VertexFormat(1, 0), usage);
    }
    // A dynamic mesh gets only its triangles prepared; its vertices wait for processMesh.
    if (mesh->getVertexBuffer() && !mesh->getFormat().isDynamic()) {
        mesh->getVertexBuffer()->validateDeviceDependent(P_VertexFormat(0xFFFFFFFFu, 0xFFFFFFFFu), usage);
    }
}
