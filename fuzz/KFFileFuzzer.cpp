// Reads arbitrary bytes as a keyframe file through the file reader, with a handler installed for every handled
// kind (meshes are built as they are read). The handlers touch every part the loaders use, so a record handed
// over in a state that reading it would leave out of bounds shows up here.

#include "kf2/KF_FileReader.h"
#include "kf2/KF_KeyframeAnimationData.h"
#include "kf2/KF_MaterialData.h"
#include "kf2/KF_MeshBuilder.h"
#include "kf2/KF_MeshData.h"
#include "kf2/KF_NodeHeaderData.h"

#include "O_Exception.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

namespace {
volatile float g_sink = 0.0f;

struct Handlers final : KF2::KF_CameraCallback,
                        KF2::KF_MaterialListCallback,
                        KF2::KF_MeshCallback,
                        KF2::KF_KeyframeAnimationCallback
{
    void onChunk(KF2::KF_CameraData& camera) override { g_sink = camera.fieldOfView; }
    void onChunk(KF2::KF_MaterialListData& list) override
    {
        for (const KF2::KF_MaterialData& material : list.materials) {
            for (int map = 0; map < KF2::KF_MaterialData::kMapCount; ++map) {
                if (material.hasMap(map)) {
                    g_sink = static_cast<float>(material.getMap(map)->frameNames.size());
                }
            }
            g_sink = material == list.materials.front() ? 1.0f : 0.0f;
        }
    }
    void onChunk(KF2::KF_MeshData& mesh) override
    {
        // What a mesh handler draws: every material's vertices, coordinates and triangles.
        for (int m = 0; m < mesh.getMaterialCount() && mesh.hasFaces(); ++m) {
            for (int k = 0; k < mesh.getVertexCount(m); ++k) {
                g_sink = mesh.getPosition(m, k).x + mesh.getNormal(m, k).y;
                for (int s = 0; s < KF2::kMaxTexCoordSets; ++s) {
                    if (mesh.hasTexCoordSet(s) && mesh.getTexCoordSet(s).renderLayout) {
                        g_sink = mesh.getTexCoord(s, m, k).x;
                    }
                }
            }
            if (m < static_cast<int>(mesh.getFaces().materialTriangleCount.size())) {
                for (int t = 0; t < mesh.getTriangleCount(m); ++t) {
                    g_sink = mesh.getPosition(m, mesh.getIndex(m, t, 2)).z;
                }
            }
        }
    }
    void onChunk(KF2::KF_KeyframeAnimationData& animation) override
    {
        for (const KF2::KF_TransformKey& key : animation.keys) {
            g_sink = key.transform.t.x;
        }
    }
};

std::string scratchPath()
{
    return "/tmp/fuzz_kf_" + std::to_string(getpid()) + ".kf";
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const std::string path = scratchPath();
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (!out) {
        return 0;
    }
    std::fwrite(data, 1, size, out);
    std::fclose(out);

    Handlers handlers;
    KF2::saveCallbacks();
    KF2::clearCallbacks();
    KF2::setCameraCallback(&handlers);
    KF2::setMaterialListCallback(&handlers);
    KF2::setMeshCallback(&handlers);
    KF2::setKeyframeAnimationCallback(&handlers);
    try {
        KF2::readFile(path.c_str(), true);
    } catch (O_Exception*) {
        KF2::closeFile(); // the same name holds other bytes next time
    }
    KF2::restoreCallbacks();
    if (size % 16 == 0) {
        KF2::freeWorkBuffers();
    }
    return 0;
}
