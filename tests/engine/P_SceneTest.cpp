/*
 * Renders small scenes through a recording driver and checks which calls come out and in what
 * order. A frame runs over the tree: enabled objects are executed, those in the view volume are
 * prepared with their lights and processed, then opaque instances are drawn, sorted ones after
 * them and sprites last. The fixture supplies a scene with a camera, and renderFrame clears the
 * log and statistics so that the checks see one frame alone. Settings such as the LOD multiplier
 * and the light limit are static and are set again after use.
 */
#include "P_Scene.h"
#include "P_BitmapInterface.h"
#include "P_Buffer.h"
#include "P_Camera.h"
#include "P_DriverException.h"
#include "P_LODObject.h"
#include "P_Light.h"
#include "P_Map.h"
#include "P_OutputPrimitive.h"
#include "P_PrimitiveInstance.h"
#include "P_Sprite.h"
#include "P_Statistics.h"
#include "tests/engine/SceneTestSupport.h"
#include "tests/engine/recording_driver/RecordingGeometry.h"

#include <cmath>
#include <memory>

namespace {

class PSceneTest : public EngineTest
{
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        m_engine = std::make_unique<RecordingEngine>();
        m_opaque = makeMaterial(P_MaterialDefinitions::BLEND_OPAQUE);
        m_camera.addTo(&m_scene);
    }
    void TearDown() override
    {
        // The cubes go first because they point to the opaque material, and the engine goes last
        // because they and the material may hold driver parts.
        m_objects.clear();
        m_camera.remove();
        m_opaque.reset();
        m_engine.reset();
        EngineTest::TearDown();
    }

    // Makes a cube, puts it in the scene and keeps it in m_objects. The returned pointer stays
    // good until TearDown, since a growing vector moves the owning pointers and not the cubes.
    // Without a material the shared opaque one is used.
    P_VirtualObject* cube(const char* name, float x, float y, float z, P_Material* material = nullptr)
    {
        m_objects.push_back(makeCube(name, material ? material : m_opaque.get(), x, y, z));
        m_objects.back()->addTo(&m_scene);
        return m_objects.back().get();
    }

    void renderFrame()
    {
        // Counts and call lists in the tests therefore cover just this frame, without what SetUp
        // or an earlier frame recorded.
        log().clear();
        P_Statistics::reset();
        m_engine->driver().beginScene();
        m_scene.render(&m_camera);
        m_engine->driver().endScene();
    }

    std::unique_ptr<RecordingEngine> m_engine;
    std::unique_ptr<P_Material> m_opaque;
    P_Scene m_scene;
    P_Camera m_camera; // at the origin, looking along +z
    std::vector<std::unique_ptr<P_VirtualObject>> m_objects;
};

TEST_F(PSceneTest, visibleObjectsBecomeDriverCallsAndCulledOnesDoNot)
{
    // One object in view and three outside it in different ways: behind the camera, past the left
    // side (100 sideways at a depth of 10) and past the back plane.
    cube("ahead", 0, 0, 10);
    cube("behind", 0, 0, -10);
    cube("far left", -100, 0, 10);
    cube("beyond the back plane", 0, 0, 2000);
    renderFrame();

    EXPECT_EQ(log().last("DRV_setViewport")->text, "0,0,640,480");
    ASSERT_NE(log().last("DRV_setViewMatrix"), nullptr);
    EXPECT_EQ(renderedNames(log()), std::vector<std::string>{"ahead"});
    // The order a frame needs: the camera's matrices first, then the object's set-up, then its
    // vertices, and drawing only when those are ready.
    EXPECT_LT(log().indexOf("DRV_setViewMatrix"), log().indexOf("prepareProcess"));
    EXPECT_LT(log().indexOf("prepareProcess"), log().indexOf("process"));
    EXPECT_LT(log().indexOf("process"), log().indexOf("render"));
    const RecordedCall* render = log().last("render");
    EXPECT_EQ(render->numbers[1], P_OutputPrimitive::KIND_TRIANGLES);
    EXPECT_EQ(render->numbers[2], 12) << "all triangles of an opaque instance";
    EXPECT_EQ(P_Statistics::m_objectsInViewVolume, 1);
    EXPECT_EQ(P_Statistics::m_primitivesInViewVolume, 1);
    EXPECT_EQ(P_Statistics::m_polygonsRendered, 12);
}

TEST_F(PSceneTest, theDrawnLevelOfDetailFollowsTheDistance)
{
    auto nearLevel = makeCube("near level", m_opaque.get(), 0, 0, 0);
    auto farLevel = makeCube("far level", m_opaque.get(), 0, 0, 0);
    P_LODObject lod(2);
    // The number is the greatest distance at which this level is used. Levels are given from near
    // to far, and past the last range nothing is drawn.
    lod.setLODObject(0, nearLevel.get(), 20.0f);
    lod.setLODObject(1, farLevel.get(), 100.0f);
    lod.addTo(&m_scene);

    struct Row
    {
        float distance;
        float multiplier;
        const char* drawn; // null: nothing
    };
    // The multiplier stretches the ranges. With 2 they are 40 and 200, so at 150 the far level is
    // still drawn, though with a multiplier of 1 nothing would be beyond 100.
    const Row rows[] = {{10, 1, "near level"}, {50, 1, "far level"}, {200, 1, nullptr}, {150, 2, "far level"}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.distance);
        P_LODObject::setRangeMultiplier(row.multiplier);
        lod.setPosition(0, 0, row.distance);
        renderFrame();
        if (row.drawn) {
            EXPECT_EQ(renderedNames(log()), std::vector<std::string>{row.drawn});
            EXPECT_STREQ(lod.getUsedLODObject()->getName(), row.drawn);
        } else {
            EXPECT_TRUE(renderedNames(log()).empty());
            // Cleared when no level fits, so a level left over from the row before would be
            // noticed.
            EXPECT_EQ(lod.getUsedLODObject(), nullptr);
        }
    }
    // Static and so shared by all LOD objects; left at 2 it would change later tests.
    P_LODObject::setRangeMultiplier(1.0f);
    lod.remove();
}

TEST_F(PSceneTest, eachObjectGetsAtMostTheSetNumberOfLightsNearestFirst)
{
    P_VirtualObject* lit = cube("lit", 0, 0, 10);
    P_DirectionalLight sun;
    sun.setName("sun");
    P_PointLight lamps[3];
    // Sideways distances from the cube, out of order on purpose, so that the nearest lights are
    // not simply the first in the tree.
    const float distances[3] = {8.0f, 2.0f, 5.0f};
    for (int i = 0; i < 3; ++i) {
        lamps[i].setName(("lamp " + std::to_string(i)).c_str());
        lamps[i].setFalloffRange(50.0f);
        lamps[i].setPosition(distances[i], 0, 10);
        lamps[i].addTo(&m_scene);
    }
    P_PointLight outOfReach;
    // Reaches 1 unit but stands 40 away, so it must not light the cube although it belongs to the
    // scene.
    outOfReach.setFalloffRange(1.0f);
    outOfReach.setPosition(0, 40, 10);
    outOfReach.addTo(&m_scene);
    // Added last, after the four point lights with indices 0 to 3, which gives it index 4.
    sun.addTo(&m_scene);

    // The sun takes one of the three places. The lamps at distances 2 and 5 take the others, and
    // the lamp at 8 is dropped although the cube is within its range.
    P_VirtualLight::setMaximumLightsPerObject(3);
    renderFrame();
    P_VirtualLight::setMaximumLightsPerObject(8);

    const auto prepared = log().all("prepareScenePointLight");
    ASSERT_EQ(prepared.size(), 4u) << "every light of the scene is handed to the CPU driver";
    EXPECT_EQ(prepared[0]->numbers[0], 0);
    EXPECT_EQ(log().last("prepareSceneDirectionalLight")->numbers[0], 4) << "indices in tree order";
    EXPECT_EQ(log().last("prepareProcess")->numbers[0], 3);
    std::vector<std::string> lights;
    for (const RecordedCall& call : log().calls()) {
        // These calls select lights for an object, while the prepareScene calls above hand over
        // the lights of the whole scene. Walking the full log keeps both kinds of light in the
        // order they were chosen.
        if (call.name == "prepareDirectionalLight" || call.name == "preparePointLight") {
            lights.push_back(call.text);
        }
    }
    EXPECT_EQ(lights, (std::vector<std::string>{"sun", "lamp 1", "lamp 2"})) << "directional, then the nearest";
    EXPECT_EQ(lit->getLightCollisionCount(), 3);
    // The lights are locals and the scene is a member, so they have to leave the tree before they
    // are destroyed.
    for (auto& lamp : lamps) {
        lamp.remove();
    }
    outOfReach.remove();
    sun.remove();
}

TEST_F(PSceneTest, transparentInstancesFollowTheOpaqueOnesBackToFrontByPriority)
{
    auto glass = makeMaterial(P_MaterialDefinitions::BLEND_TEXTURE_ALPHA);
    // The second argument is the sort priority. It outranks distance: the overlay is the farthest
    // blended cube, at 50, yet is drawn last.
    auto overlay = makeMaterial(P_MaterialDefinitions::BLEND_ADDITIVE, 5);
    cube("near glass", 0, 0, 10, glass.get());
    cube("overlay", 0, 0, 50, overlay.get());
    cube("wall", 0, 0, 30);
    cube("far glass", 0, 0, 20, glass.get());
    P_VirtualObject* unsorted = cube("unsorted glass", 0, 3, 40, glass.get());
    // Takes the instance out of the sorted group. It is drawn along with the opaque ones in tree
    // order, although its material blends.
    unsorted->getPrimitiveInstance(0)->disableSorting();
    renderFrame();

    EXPECT_EQ(renderedNames(log()),
              (std::vector<std::string>{"wall", "unsorted glass", "far glass", "near glass", "overlay"}))
        << "opaque and unsorted in tree order, then by priority, far to near";
    // Index 2 because the wall and the unsorted glass come before it.
    const RecordedCall* farGlass = log().all("render")[2];
    EXPECT_EQ(farGlass->numbers[2], 12) << "every triangle of the instance in one run";
    EXPECT_EQ(farGlass->numbers.size(), 4u + 12u) << "with its triangle list";
    // The far glass, the near glass and the overlay, at 12 triangles each.
    EXPECT_EQ(P_Statistics::m_polygonsSorted, 36);
}

TEST_F(PSceneTest, spritesAreDrawnAfterThe3DPartScaledFrom640x480ByPriority)
{
    // Sprites are placed on a 640x480 reference screen, so the scale is 800 / 640 = 600 / 480 =
    // 1.25 both ways.
    m_engine->driver().setWindowMode(nullptr, 800, 600, nullptr, false, P_DisplayMode::MULTISAMPLE_NONE, false);
    cube("ahead", 0, 0, 10);
    auto picture = makeMaterial(P_MaterialDefinitions::BLEND_TEXTURE_ALPHA);
    P_Sprite top(picture.get(), 64, 32, P_BitmapInterface::REFERENCE_CENTER);
    top.setName("top sprite");
    top.setPosition(320.0f, 240.0f);
    top.setDrawPriority(5);
    top.setColor(255, 128, 0, 200);
    P_Sprite bottom(picture.get(), 640, 480, P_BitmapInterface::REFERENCE_BOTTOM_LEFT);
    bottom.setName("background");
    bottom.setPosition(0.0f, 480.0f);
    bottom.setDrawPriority(1);
    // Added before the background but drawn after it: draw priority decides between sprites, not
    // tree order.
    top.addTo(&m_scene);
    bottom.addTo(&m_scene);
    renderFrame();

    EXPECT_EQ(renderedNames(log()), (std::vector<std::string>{"ahead", "background", "top sprite"}));
    P_VertexBuffer* corners = top.getTriangleMesh(0)->getVertexBuffer();
    // Corner 0 is the top left and corner 2 the bottom right. With its centre at (320, 240) a
    // 64x32 sprite spans 288 to 352 and 224 to 256, which becomes 360 to 440 and 280 to 320 on the
    // device.
    const M_Vector4Template<float> topLeft = corners->getTransformedPosition(0);
    const M_Vector4Template<float> bottomRight = corners->getTransformedPosition(2);
    EXPECT_FLOAT_EQ(topLeft.x, (320.0f - 32.0f) * 1.25f);
    EXPECT_FLOAT_EQ(topLeft.y, (240.0f - 16.0f) * 1.25f);
    EXPECT_FLOAT_EQ(bottomRight.x, (320.0f + 32.0f) * 1.25f);
    EXPECT_FLOAT_EQ(bottomRight.y, (240.0f + 16.0f) * 1.25f);
    EXPECT_EQ(corners->getDiffuseRGBA(3), G_Color(255, 128, 0, 200));
    EXPECT_EQ(bottom.getTriangleMesh(0)->getVertexBuffer()->getTransformedPosition(0).y, 0.0f)
        << "bottom-left reference point at (0, 480) covers the screen";
    top.remove();
    bottom.remove();
}

TEST_F(PSceneTest, theViewportIsScaledAndASubViewportKeepsTheFullMapping)
{
    m_engine->driver().setWindowMode(nullptr, 1280, 960, nullptr, false, P_DisplayMode::MULTISAMPLE_NONE, false);
    // Viewports are given on the 640x480 reference screen as well. At 1280x960 the factor is 2, so
    // 320x240 reaches the driver as 640x480.
    m_camera.setViewport(0, 0, 320, 240);
    renderFrame();
    EXPECT_EQ(log().last("DRV_setViewport")->text, "0,0,640,480");

    // Where a point lands on the reference screen, through the full view and through a sub-viewport.
    auto screenX = [&](const M_Vector3Template<float>& p, float x0, float width) {
        // Read at the time of the call, so the same lambda gives the result for whichever viewport
        // the camera was last prepared with.
        const M_Matrix4Template<float>& m = m_camera.getProjectionMatrix();
        // The x and w parts of a row vector times the projection matrix. The camera stands at the
        // origin looking along +z, so the point needs no view transform. The m[2][0] term shifts
        // the centre, which a rectangle off the middle of the screen needs.
        const float x = p.x * m[0][0] + p.z * m[2][0], w = p.z * m[2][3];
        return x0 + (x / w + 1.0f) * 0.5f * width;
    };
    const M_Vector3Template<float> point(1.5f, 0.0f, 10.0f);
    m_camera.setViewport(0, 0, 640, 480);
    // Brings the projection matrix up to date without rendering a frame.
    m_camera.prepare();
    const float full = screenX(point, 0.0f, 640.0f);
    // Given as edges, not as a size: 300 to 500 is 200 wide. To keep the picture in place the
    // horizontal scale has to grow by 640 / 200 = 3.2, and the centre has to move by the matching
    // amount.
    m_camera.setSubViewport(300, 100, 500, 300);
    renderFrame();
    EXPECT_EQ(log().last("DRV_setViewport")->text, "600,200,1000,600");
    EXPECT_NEAR(screenX(point, 300.0f, 200.0f), full, 1e-3f) << "the picture does not move or stretch";
    // Left, right and bottom edges lie outside the screen. Cut to 0, 400, 640, 480 and doubled,
    // they give the expected viewport.
    m_camera.setSubViewport(-50, 400, 700, 482);
    renderFrame();
    EXPECT_EQ(log().last("DRV_setViewport")->text, "0,800,1280,960") << "a rectangle past the edges is cut at them";
    // The cube is at the middle of the full view, while the rectangle now covers only the strip
    // from 400 down, so it no longer counts as visible.
    EXPECT_FALSE(cube("above the rectangle", 0, 0, 10)->isInsideViewVolume(&m_camera))
        << "the view volume narrows to the rectangle";
    m_camera.clearSubViewport();
}

// Counts what the engine calls on it every frame.
class Watched final : public P_VirtualObject
{
public:
    bool executeAlways() override
    {
        ++always;
        return false;
    }
    void executeVisible() override { ++visible; }
    // Two counters, because a culled object must still get the first call of a frame but not the
    // second.
    int always = 0;
    int visible = 0;
};

TEST_F(PSceneTest, everyEnabledObjectRunsEachFrameAndOnlyVisibleOnesAreDrawn)
{
    Watched culled, shown, hidden;
    culled.setPosition(0, 0, -50);
    shown.setPosition(0, 0, 50);
    culled.addTo(&m_scene);
    shown.addTo(&m_scene);
    hidden.addTo(&m_scene);
    hidden.enable(false);
    // Its position is relative to its parent: 100 from a parent at -50 puts it at 50, in view
    // although the parent is culled.
    P_VirtualObject* child = cube("child of a culled object", 0, 0, 100); // 50 ahead of the camera
    // The helper had put the cube directly into the scene; this moves it below the other object.
    child->addTo(&culled);
    P_VirtualObject* hiddenChild = cube("child of a disabled object", 0, 0, 10);
    // This child would be in plain view at 10 ahead. It is not drawn, because disabling an object
    // takes its whole subtree out of the frame.
    hiddenChild->addTo(&hidden);

    renderFrame();
    EXPECT_EQ(culled.always, 1);
    EXPECT_EQ(culled.visible, 0);
    EXPECT_EQ(shown.always, 1);
    EXPECT_EQ(shown.visible, 1);
    EXPECT_EQ(hidden.always, 0) << "disabled objects are not processed";
    EXPECT_EQ(renderedNames(log()), std::vector<std::string>{"child of a culled object"})
        << "children are tested on their own bounds";
    // The children belong to m_objects and outlive these local parents, so they are detached
    // first.
    child->remove();
    hiddenChild->remove();
}

TEST_F(PSceneTest, queuedLinesAreDrawnOnceAndDrawingRecordsAreRecycled)
{
    P_VirtualObject* ahead = cube("ahead", 0, 0, 10);
    m_scene.drawLine({0, 0, 5}, {1, 1, 5}, G_FColor(255, 0, 0, 255));
    // Without a colour argument a default is used; the first line's single colour applies to its
    // far end too, as the check on toColor shows.
    m_scene.drawLine({0, 0, 5}, {-1, 1, 5});
    EXPECT_EQ(m_scene.getQueuedLineCount(), 2);
    EXPECT_EQ(m_scene.getQueuedLine(0).toColor, G_FColor(255, 0, 0, 255));
    EXPECT_EQ(m_scene.getQueuedLine(1).to, M_Vector3Template<float>(-1, 1, 5));
    renderFrame();
    EXPECT_EQ(m_scene.getChildCount(), 2) << "the camera and the cube: the scene's own line object leaves once drawn";
    // The queued lines share one render call, whose third number counts lines here and not
    // triangles.
    const RecordedCall* lines = log().last("render");
    EXPECT_EQ(lines->text, "Scene lines");
    EXPECT_EQ(lines->numbers[1], P_OutputPrimitive::KIND_LINES);
    EXPECT_EQ(lines->numbers[2], 2);
    EXPECT_EQ(m_scene.getQueuedLineCount(), 0);

    auto* output = static_cast<RecordingOutputPrimitive*>(ahead->getPrimitiveInstance(0)->getOutputPrimitive());
    ASSERT_NE(output, nullptr);
    // The instance still points to its output primitive after the frame, but nothing is attached
    // to it any more, so it can be used again.
    EXPECT_EQ(output->getAttached(), 0u) << "recycled for the next frame";

    renderFrame();
    EXPECT_EQ(renderedNames(log()), std::vector<std::string>{"ahead"}) << "lines are forgotten after a render";
}

TEST_F(PSceneTest, materialsAndTheirMapsAreValidatedWhenFirstDrawn)
{
    P_Map map(8, 8);
    auto material = makeMaterial(P_MaterialDefinitions::BLEND_OPAQUE);
    // Gives the material a texture slot, which the layer and the map below need.
    material->init(1, 1);
    material->addTextureLayer(0, 0, P_MaterialDefinitions::BLEND_OPAQUE, P_MaterialDefinitions::FILTER_DEFAULT,
                              P_MaterialDefinitions::ADDRESS_WRAP);
    material->setTexture(0, &map);
    cube("textured", 0, 0, 10, material.get());
    renderFrame();
    EXPECT_EQ(map.getState(), P_Map::STATE_ON_DEVICE);
    EXPECT_FALSE(material->needsValidation());
    // The map has to be on the device before the material that uses it is validated.
    EXPECT_LT(log().indexOf("DRV_allocateMap"), log().indexOf("validateMaterial"));
    renderFrame();
    // renderFrame cleared the log, so this counts the second frame alone; the first validation is
    // not included.
    EXPECT_EQ(log().count("validateMaterial"), 0) << "validated once";
}

TEST_F(PSceneTest, renderingNeedsAnOpenDisplayMode)
{
    // Closing the mode leaves the engine and scene intact; rendering must then be refused with an
    // exception before anything is drawn.
    m_engine->driver().restoreDisplayMode();
    messageOf<P_DriverException_Failed>([&] { m_scene.render(&m_camera); });
    messageOf<P_DriverException_Failed>([&] { m_scene.render(nullptr); });
}

} // namespace
