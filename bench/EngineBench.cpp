// One frame of a scene of 1,000 objects on the recording render driver: what the engine itself costs per
// frame (traversal, culling, lights per object, instance processing, sorting, 2D, recycling), the driver
// recording nothing.
#include "P_Camera.h"
#include "P_Light.h"
#include "P_Material.h"
#include "P_Primitive.h"
#include "P_PrimitiveInstance.h"
#include "P_Scene.h"
#include "P_Sprite.h"
#include "P_VirtualObject.h"
#include "tests/engine/recording_driver/RecordingDriver.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

// Builds one cube with a single mesh of eight shared vertices and hands ownership to the caller.
// The material is passed as a raw pointer, so it has to stay alive for as long as the cube is
// drawn.
std::unique_ptr<P_VirtualObject> makeCube(P_Material* material, float x, float y, float z)
{
    auto cube = std::make_unique<P_VirtualObject>(1);
    P_TriangleMesh* mesh = cube->createTriangleMesh(0, material, P_VertexFormat(0x31));
    mesh->allocate(12, 8, false);
    mesh->lock();
    for (int i = 0; i < 8; ++i) {
        // The bits of i pick the corner: bit 0 the sign of x, bit 1 of y, bit 2 of z, so i = 5
        // gives (1, -1, 1).
        mesh->setPosition(i, {(i & 1) ? 1.0f : -1.0f, (i & 2) ? 1.0f : -1.0f, (i & 4) ? 1.0f : -1.0f});
    }
    for (int t = 0; t < 12; ++t) {
        // The modulo keeps every index within the eight vertices: t = 7 gives 7, 0, 2.
        mesh->setTriangle(t, t % 8, (t + 1) % 8, (t + 3) % 8);
    }
    mesh->unlock();
    cube->setPosition(x, y, z);
    // Comes after the vertices are filled, since the volumes have to enclose them.
    cube->calculateBoundingVolumes();
    return cube;
}

// 1,000 cubes on a 10 x 10 x 10 grid in front of the camera (a tenth of them transparent and sorted), eight
// point lights and a sun, and a few sprites.
void BM_RenderSceneOf1000Objects(benchmark::State& state)
{
    RecordingConfig::reset();
    // The log is one shared instance, so it is switched back on after the block for whatever runs
    // next.
    RecordingLog::instance().setEnabled(false);
    {
        // Declared first in the block and so destroyed last, after the materials, the scene and
        // everything added to it.
        RecordingEngine engine;
        P_Material opaque, glass;
        opaque.addShadingLayer(P_MaterialDefinitions::SHADING_DIFFUSE_COPY, false);
        opaque.enableLighting(true);
        glass.init(1, 1);
        glass.addTextureLayer(0, 0, P_MaterialDefinitions::BLEND_TEXTURE_ALPHA, P_MaterialDefinitions::FILTER_DEFAULT,
                              P_MaterialDefinitions::ADDRESS_WRAP);
        P_Scene scene;
        P_Camera camera;
        camera.addTo(&scene);
        std::vector<std::unique_ptr<P_VirtualObject>> objects;
        for (int i = 0; i < 1000; ++i) {
            // For example, i = 123 lands at x = -9, y = -15, z = 16; the last cube, i = 999, at
            // 27, 27, 64.
            const float x = float(i % 10) * 6.0f - 27.0f, y = float((i / 10) % 10) * 6.0f - 27.0f;
            const float z = float(i / 100) * 6.0f + 10.0f;
            // i % 10 also picks the column, so the 100 glass cubes are exactly those at x = -27.
            objects.push_back(makeCube(i % 10 == 0 ? &glass : &opaque, x, y, z));
            objects.back()->addTo(&scene);
        }
        std::vector<std::unique_ptr<P_PointLight>> lamps;
        for (int i = 0; i < 8; ++i) {
            lamps.push_back(std::make_unique<P_PointLight>());
            lamps.back()->setFalloffRange(15.0f);
            // Two rows of four: i = 5 stands at x = -7, z = 45.
            lamps.back()->setPosition(float(i % 4) * 15.0f - 22.0f, 0.0f, float(i / 4) * 30.0f + 15.0f);
            lamps.back()->addTo(&scene);
        }
        P_DirectionalLight sun;
        sun.addTo(&scene);
        std::vector<std::unique_ptr<P_Sprite>> sprites;
        for (int i = 0; i < 8; ++i) {
            sprites.push_back(std::make_unique<P_Sprite>(&glass, 32.0f, 32.0f, P_BitmapInterface::REFERENCE_TOP_LEFT));
            sprites.back()->setPosition(float(i) * 40.0f, 10.0f);
            sprites.back()->addTo(&scene);
        }

        // Only this loop is timed. Nothing moves between iterations, so each one renders the same
        // scene.
        for (auto _ : state) {
            engine.driver().beginScene();
            scene.render(&camera);
            engine.driver().endScene();
        }
        // A fixed figure that has to follow the cube loop's count; lamps and sprites are not in
        // it.
        state.counters["objects"] = 1000;
        for (auto& object : objects) {
            object->remove();
        }
    }
    RecordingLog::instance().setEnabled(true);
}
BENCHMARK(BM_RenderSceneOf1000Objects)->Unit(benchmark::kMicrosecond);

} // namespace
