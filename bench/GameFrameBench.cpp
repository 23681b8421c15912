// The game's own frames through the render-driver plug-in and the Direct3D 8 stand-in, headless on the built
// sample content: the menu's frame (its background picture, as the menu mode draws it) and a frame of the sample
// docks level (every room's engine mesh in one scene, seen from above its near side, all of it in view). Both
// frames are bracketed as the renderer front end brackets them; the figure is the CPU time per frame.

#include "runtime/X_LevelRuntimeRoom.h"

#include "bench/PlugInDevice.h"
#include "levelimport/X_LevelDBImportLevel.h"
#include "modes/X_PictureViewer.h"
#include "shareddb/X_SharedDB.h"

#include "P_CPUDriver.h"
#include "P_Camera.h"
#include "P_Device.h"
#include "P_DisplayMode.h"
#include "P_Driver.h"
#include "P_Scene.h"
#include "P_Statistics.h"
#include "P_VirtualObject.h"

#include "G_Color.h"
#include "M_Matrix3Template.h"
#include "M_Vector3Template.h"
#include "O_Exception.h"
#include "O_File.h"
#include "O_MemoryFile.h"
#include "O_System.h"

#include "d3d8test.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>

namespace {
using V3 = M_Vector3Template<float>;

// One frame as the renderer front end draws it: statistics reset, scene begun, the mode's drawing, scene ended,
// presented. Answers the polygons the frame drew.
template <class Draw> int frame(P_Driver& driver, Draw draw)
{
    P_Statistics::reset();
    driver.beginScene();
    draw();
    driver.endScene();
    driver.swapScreen();
    return P_Statistics::m_polygonsRendered;
}

// The menu draws its background picture with no clear of its own, in the picture viewer's scene.
void BM_MenuFrame(benchmark::State& state)
{
    Sys.ceaseVerbose(1);
    PlugInDevice device;
    if (!device.driver()) {
        state.SkipWithError("the plug-in did not load");
        return;
    }
    O_FileDirectoryChange data(DF_CONTENT_DIR "/data");
    try {
        X_PictureViewer background("Pictures\\MenuBackground.tga", "", 4, 0);
        int polygons = 0;
        for (auto _ : state) {
            polygons = frame(*device.driver(), [&] { background.render(); });
        }
        state.counters["polygons"] = polygons;
        if (polygons == 0) {
            state.SkipWithError("the menu frame drew nothing");
        }
    } catch (O_Exception* e) {
        state.SkipWithError(e->getErrorMessage());
    }
}

// A view from above the level's near side, down over its middle, that takes in every room.
void aimAtLevel(P_Camera& camera, const X_LevelRuntimeRoomContainer& rooms)
{
    V3 lo = rooms.getRoom(0)->getBoxMin();
    V3 hi = rooms.getRoom(0)->getBoxMax();
    for (int i = 1; i < rooms.getRoomCount(); ++i) {
        const V3& a = rooms.getRoom(i)->getBoxMin();
        const V3& b = rooms.getRoom(i)->getBoxMax();
        lo = V3(std::min(lo.x, a.x), std::min(lo.y, a.y), std::min(lo.z, a.z));
        hi = V3(std::max(hi.x, b.x), std::max(hi.y, b.y), std::max(hi.z, b.z));
    }
    const V3 centre = (lo + hi) * 0.5f;
    const V3 size = hi - lo;
    const float reach = std::max({size.x, size.y, size.z});
    const V3 eye(centre.x, hi.y + reach * 0.5f, lo.z - reach * 0.5f);
    // Rows are the camera's right, up and forward axes (left-handed, forward into the screen).
    V3 forward = centre - eye;
    forward = forward * (1.0f / std::sqrt(forward.x * forward.x + forward.y * forward.y + forward.z * forward.z));
    V3 right(forward.z, 0.0f, -forward.x);
    right = right * (1.0f / std::sqrt(right.x * right.x + right.z * right.z));
    const V3 up(forward.y * right.z - forward.z * right.y, forward.z * right.x - forward.x * right.z,
                forward.x * right.y - forward.y * right.x);
    camera.setRotation(
        M_Matrix3Template<float>(right.x, right.y, right.z, up.x, up.y, up.z, forward.x, forward.y, forward.z));
    camera.setPosition(eye);
    camera.setFrontPlane(0.1f);
    camera.setBackPlane(reach * 4.0f);
}

// The sample docks level, imported from its built file and built into rooms as the game's level load does; every
// engine mesh of the rooms in one scene.
void BM_SampleLevelFrame(benchmark::State& state)
{
    Sys.ceaseVerbose(1);
    PlugInDevice device;
    if (!device.driver()) {
        state.SkipWithError("the plug-in did not load");
        return;
    }
    O_FileDirectoryChange data(DF_CONTENT_DIR "/data");
    try {
        X_SharedDB sharedDB("SharedDB");
        O_MemoryFile file("SharedDB/Levels/Docks/docks.lvl");
        X_LevelDBImportLevel level(&sharedDB);
        level.load(file);
        X_LevelRuntimeRoomContainer rooms;
        rooms.build(&level, V3(0, 1, 0));
        {
            P_Scene scene;
            for (int i = 0; i < rooms.getEngineMeshCount(); ++i) {
                if (P_VirtualObject* mesh = rooms.getEngineMesh(i)) {
                    mesh->addTo(&scene);
                }
            }
            P_Camera camera;
            aimAtLevel(camera, rooms);
            int polygons = 0;
            for (auto _ : state) {
                polygons = frame(*device.driver(), [&] {
                    device.driver()->clearScreen(P_Driver::CLEAR_COLOR_AND_DEPTH, G_Color(0, 0, 0, 255));
                    scene.render(&camera);
                });
            }
            state.counters["polygons"] = polygons;
            state.counters["meshes"] = rooms.getEngineMeshCount();
            if (polygons == 0) {
                state.SkipWithError("the level frame drew nothing");
            }
            for (int i = 0; i < rooms.getEngineMeshCount(); ++i) {
                if (P_VirtualObject* mesh = rooms.getEngineMesh(i)) {
                    mesh->remove();
                }
            }
        }
    } catch (O_Exception* e) {
        state.SkipWithError(e->getErrorMessage());
    }
}

// The CPU column of the plain runs is the game thread's: the engine, the plug-in and the stand-in up to the GL
// calls. The process-time runs add llvmpipe's rasterising threads, which stand in for the graphics card.
BENCHMARK(BM_MenuFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MenuFrame)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK(BM_SampleLevelFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SampleLevelFrame)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

} // namespace
