// One frame of a scene through the whole drawing path: the engine's scene render, the render-driver plug-in and
// the Direct3D 8 stand-in over OpenGL, headless. The scene has 1,000 small textured meshes and 200 sprites.

#include "P_CPUDriver.h"
#include "P_Camera.h"
#include "P_Device.h"
#include "P_DisplayMode.h"
#include "P_Driver.h"
#include "P_Map.h"
#include "P_Material.h"
#include "P_Primitive.h"
#include "P_Scene.h"
#include "P_Sprite.h"
#include "P_VirtualObject.h"

#include "G_Color.h"
#include "G_Image.h"

#include "d3d8test.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <vector>

namespace {

// Times one drawn frame, from the start of the scene to the buffer swap. The driver is brought up
// first, at the acceleration level found by walking its list for the wanted id, null if there is
// none. A texture, two materials and the scene's objects are then built once, outside the timing,
// and the loop draws the same scene again and again. All of them live in an inner block, so they
// are gone before the device and the window.
const P_Driver::P_HWAccelerationLevel* levelOf(const P_Driver& driver, int id)
{
    for (auto* l = driver.getFirstHWAccelerationLevel(); l; l = driver.getNextHWAccelerationLevel(l)) {
        if (l->getID() == id) {
            return l;
        }
    }
    return nullptr;
}

void BM_SceneFrameThroughThePlugIn(benchmark::State& state)
{
    // The last argument 0 keeps a video driver already set in the environment, while the 1 on the
    // plug-in path replaces whatever was there.
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("DUSKFALL_DRIVER_PATH", DF_D3D8DRIVER_PLUGIN, 1);
    auto device = std::make_unique<P_Device>();
    P_Driver* driver = device->getFirstDriver();
    if (!driver) {
        state.SkipWithError("the plug-in did not load");
        return;
    }
    driver->init(levelOf(*driver, P_Driver::HWACCELERATION_HAL_TNL));
    HWND window = D3D8_Test::createWindow(0, 0, 640, 480);
    driver->setWindowMode(window, 640, 480, nullptr, false, P_DisplayMode::MULTISAMPLE_NONE, true);
    P_CPUDriver::getD3DCPUDriver()->init();
    {
        G_Image image(16, 16);
        for (int i = 0; i < 16 * 16; ++i) {
            // Four bytes a pixel: pixel 17 starts at byte 68 and gets 17 as its first byte, which
            // runs from 0 to 255 once over the 256 pixels.
            unsigned char* p = image.getPixels() + i * 4;
            p[0] = static_cast<unsigned char>(i), p[1] = 128, p[2] = 255, p[3] = 255;
        }
        P_Map texture(image, nullptr);
        P_Material material;
        material.init(1, 1);
        material.addTextureLayer(0, 0, P_MaterialDefinitions::BLEND_OPAQUE, P_MaterialDefinitions::FILTER_POINT_NONE,
                                 P_MaterialDefinitions::ADDRESS_WRAP);
        material.setTexture(0, &texture);
        material.enableLighting(false);
        P_Material spriteMaterial;
        spriteMaterial.addShadingLayer(P_MaterialDefinitions::SHADING_DIFFUSE_COPY, false);

        P_Scene scene;
        P_Camera camera;
        std::vector<std::unique_ptr<P_VirtualObject>> objects;
        for (int i = 0; i < 1000; ++i) {
            auto object = std::make_unique<P_VirtualObject>(1);
            P_TriangleMesh* mesh = object->createTriangleMesh(0, &material, P_VertexFormat(0x10 | 1));
            mesh->allocate(2, 4, false);
            mesh->lock();
            const float s = 0.2f;
            mesh->setPosition(0, {-s, -s, 0}), mesh->setPosition(1, {s, -s, 0});
            mesh->setPosition(2, {s, s, 0}), mesh->setPosition(3, {-s, s, 0});
            mesh->setTextureCoordinate(0, 0, {0, 1}), mesh->setTextureCoordinate(1, 0, {1, 1});
            mesh->setTextureCoordinate(2, 0, {1, 0}), mesh->setTextureCoordinate(3, 0, {0, 0});
            mesh->setTriangle(0, 0, 1, 2);
            mesh->setTriangle(1, 0, 2, 3);
            mesh->unlock();
            // A grid of 40 columns and 25 rows, 0.5 apart, so the 0.4 wide squares do not touch:
            // object 0 sits at (-10, -6), object 999 at (9.5, 6).
            object->setPosition({float(i % 40) * 0.5f - 10.0f, float(i / 40) * 0.5f - 6.0f, 20.0f});
            object->calculateBoundingVolumes();
            object->addTo(&scene);
            objects.push_back(std::move(object));
        }
        for (int i = 0; i < 200; ++i) {
            auto sprite = std::make_unique<P_Sprite>(&spriteMaterial, 16.0f, 16.0f, 2);
            sprite->setPosition(float(i % 20) * 30.0f, float(i / 20) * 30.0f);
            sprite->setColor(255, 255, 255, 255);
            sprite->addTo(&scene);
            objects.push_back(std::move(sprite));
        }
        // The clear's colour alternates: a frame that repeats the frames before it would not be drawn again.
        unsigned char blue = 0;
        for (auto _ : state) {
            driver->beginScene();
            blue ^= 1;
            driver->clearScreen(P_Driver::CLEAR_COLOR_AND_DEPTH, G_Color(0, 0, blue, 255));
            scene.render(&camera);
            driver->endScene();
            driver->swapScreen();
        }
        state.SetItemsProcessed(state.iterations() * 1200);
        // The vector owns the objects, so they are destroyed here, while the scene and materials
        // they were given still exist.
        objects.clear();
    }
    // Released by hand, since the pointer would otherwise hold the device until the function
    // returns, after its window is destroyed.
    device.reset();
    D3D8_Test::destroyWindow(window);
}

// Real time sets the iteration count and the item rate, so time spent waiting on other threads
// counts too.
BENCHMARK(BM_SceneFrameThroughThePlugIn)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
