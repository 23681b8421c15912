// The scenes of a frame: what each holds while it is out, what is taken back after it, the engine objects asked for
// and given back, the sub-viewports, the overdraw and outline views' second run, the end of the frame, and a frame
// that allocates nothing once the first has grown the camera's lists.

#include "cameras/X_LevelRuntimeCamera.h"

#include "tests/cameras/CameraTestSupport.h"
#include "tests/support/DumpCapture.h"
#include "tests/support/TestWorlds.h"

#include "levelimport/X_LevelDBImportMeshPolygon.h"

#include "O_Memory.h"
#include "P_Camera.h"
#include "P_Material.h"
#include "P_Scene.h"
#include "P_VirtualObject.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace cameratest;

// The developers' views the test turns on, off again afterwards.
class ScopedViews
{
public:
    // The switches are static and shared by all cameras, so they have to be off again before the
    // next test, or the next row of a table, begins.
    ScopedViews(bool overdraw, bool outlines, bool primitives = false)
    {
        X_LevelRuntimeCamera::setDrawOverdraw(overdraw);
        X_LevelRuntimeCamera::setDrawOutlines(outlines);
        X_LevelDBImportMeshPolygon::setDrawPrimitives(primitives);
    }
    ~ScopedViews()
    {
        X_LevelRuntimeCamera::setDrawOverdraw(false);
        X_LevelRuntimeCamera::setDrawOutlines(false);
        X_LevelDBImportMeshPolygon::setDrawPrimitives(false);
        // The constructor doesn't set this one. A test that turns the dump on makes a ScopedViews
        // with its views off, to have the dump ended with the scope.
        X_LevelRuntimeCamera::setDumpRenderedObjects(false);
    }
    ScopedViews(const ScopedViews&) = delete;
    ScopedViews& operator=(const ScopedViews&) = delete;
};

bool inScene(const P_Scene& scene, const P_BaseObject* object)
{
    // Looks at the scene's direct children and no deeper, so geometry hung under the room frame is
    // checked through its container instead.
    for (const P_BaseObject* child = scene.getFirstChild(); child; child = scene.getNextChild(child)) {
        if (child == object) {
            return true;
        }
    }
    return false;
}

class XLevelRuntimeCameraScenesTest : public ::testing::Test
{
protected:
    // Down the corridor from R0: R2's scene, R1's, then R0's.
    void lookDownTheCorridor() { setUp(m_camera, m_world.room("R0"), {3, 5, 5}, {1, 0, 0}); }

    CameraWorld m_world{testworld::corridor(3, 4.0f, false)};
    // Destroyed before the world, being declared after it. The objects the tests make are locals
    // and go earlier still.
    TestCamera m_camera;
};

TEST_F(XLevelRuntimeCameraScenesTest, eachSceneHoldsItsNodesCameraRoomAndObjectsUntilTheNextIsAskedFor)
{
    TestObject inR1(m_world.room("R1"), {5, 5, 5});
    TestObject inR0(m_world.room("R0"), {6, 5, 5});
    lookDownTheCorridor();
    P_Camera* engineCamera = m_camera.getCamera();
    P_Scene* scene = m_camera.getFirstScene();
    ASSERT_NE(scene, nullptr);
    EXPECT_EQ(scene, m_camera.getScene()) << "one scene for every node";
    const char* rooms[] = {"R2", "R1", "R0"};
    // Farthest room first, so index 0 is R2, 1 is R1 and 2 is R0. Each round checks a scene while
    // it is out, then asks for the next one and checks that the finished room's geometry has been
    // taken back.
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(rooms[i]);
        ASSERT_NE(scene, nullptr);
        const X_LevelRuntimeRoom* room = m_world.room(rooms[i]);
        EXPECT_TRUE(inScene(*scene, engineCamera));
        EXPECT_TRUE(inScene(*scene, m_camera.getRoomFrame()));
        EXPECT_EQ(room->getStaticMeshObject(0)->getContainer(), m_camera.getRoomFrame()) << "the room's geometry";
        EXPECT_TRUE(room->isDrawn());
        EXPECT_EQ(inScene(*scene, &inR1.engineObject), i == 1);
        EXPECT_EQ(inScene(*scene, &inR0.engineObject), i == 2);
        EXPECT_TRUE(P_Material::getRuntimeFogEnable()) << "the level's fog while its scenes draw";
        scene = m_camera.getNextScene();
        EXPECT_EQ(room->getStaticMeshObject(0)->getContainer(), nullptr) << "taken back out";
    }
    EXPECT_EQ(scene, nullptr);
    // The scene object itself outlasts the frame and is emptied for reuse; a null from
    // getNextScene says just that no node is left.
    EXPECT_EQ(m_camera.getScene()->getChildCount(), 0) << "empty after the last node";
    EXPECT_EQ(m_camera.getSceneToRender(), nullptr) << "and nothing more until the next frame";
    EXPECT_TRUE(inR1.engineObject.getLocalTransform() == M43()) << "given back at the identity";

    // Fog is still on after the last scene, and endScenes is what turns it off.
    m_camera.endScenes();
    EXPECT_FALSE(P_Material::getRuntimeFogEnable());
    EXPECT_EQ(engineCamera->getPosition(), V3(3, 5, 5)) << "the listener's camera back at the camera's place";
}

TEST_F(XLevelRuntimeCameraScenesTest, anObjectsEngineObjectStandsInTheCameraRoomsFrameThroughItsNodesTransform)
{
    TestObject inR1(m_world.room("R1"), {5, 5, 5});
    lookDownTheCorridor();
    m_camera.getCamera();
    m_camera.getFirstScene();
    P_Scene* scene = m_camera.getNextScene(); // R1's
    ASSERT_TRUE(inScene(*scene, &inR1.engineObject));
    // R1's frame has its origin at (10, 0, 0) of R0's, which is the engine's world while R0's camera draws.
    EXPECT_EQ(inR1.engineObject.getLocalTransform().t, V3(15, 5, 5));
    EXPECT_EQ(m_camera.getRoomFrame()->getLocalTransform().t, V3(10, 0, 0));
    // Runs the frame out, so that the engine object is given back before inR1 is destroyed.
    while (m_camera.getNextScene()) {
    }
}

TEST_F(XLevelRuntimeCameraScenesTest, theScenesSubViewportIsTheNodesScreenRectangle)
{
    // R1's portal, 4 wide, seen square-on from 4 away, fills half of the picture's width with the engine's quarter
    // turn of view.
    setUp(m_camera, m_world.room("R0"), {6, 5, 5}, {1, 0, 0});
    // A quarter turn shows 4 to each side at a distance of 4, and the portal reaches 2, half of
    // that. This puts its edges at 160 and 480 of 640 pixels. Upwards the picture shows 4 × 0.75 =
    // 3, so the portal covers two thirds of the height, from 80 to 400 of 480.
    m_camera.setFOV(1.5707964f);
    P_Camera* engineCamera = m_camera.getCamera();
    m_camera.getFirstScene(); // R2
    int x0, y0, x1, y1;
    m_camera.getNextScene(); // R1
    engineCamera->getSubViewport(x0, y0, x1, y1);
    const float ty = 0.75f; // the reference screen's height over its width
    EXPECT_NEAR(x0, 0.25f * 640.0f, 1.0f);
    EXPECT_NEAR(y0, (0.5f - 0.5f / ty * 0.5f) * 480.0f, 1.0f);
    EXPECT_NEAR(x1, 0.75f * 640.0f + 2.0f, 1.0f) << "widened by 2";
    EXPECT_NEAR(y1, (0.5f + 0.5f / ty * 0.5f) * 480.0f + 2.0f, 1.0f);
    m_camera.getNextScene(); // R0: the whole picture, held to the screen
    engineCamera->getSubViewport(x0, y0, x1, y1);
    // Exact, unlike R1's: the rectangle is held to the screen, so the widening by 2 can't carry it
    // to 642 by 482.
    EXPECT_EQ(x0, 0);
    EXPECT_EQ(y0, 0);
    EXPECT_EQ(x1, 640);
    EXPECT_EQ(y1, 480);
    EXPECT_EQ(m_camera.getNextScene(), nullptr);
}

TEST_F(XLevelRuntimeCameraScenesTest, anObjectSeenInTwoNodesIsAskedInBothAndOnlyTheLastInRenderOrderIsItsLastUse)
{
    // Straddling R1's portal, listed per room: in R0's node and in R1's, not in R2's.
    TestObject doorway(m_world.room("R0"), {10, 5, 5}, 0.5f, X_LevelRuntimeObjectBase::kListedPerRoom);
    lookDownTheCorridor();
    walkFrame(m_camera);
    EXPECT_EQ(doorway.lastUses, (std::vector<bool>{false, true})) << "R1's node first, then R0's";
    // Each of the two answers is given back once, the one that wasn't the last use as well.
    EXPECT_EQ(doorway.releases, 2);
}

TEST_F(XLevelRuntimeCameraScenesTest, aRenderedObjectIsStampedWithTheFrameAndACulledOneGivenBackAtOnceUnstamped)
{
    // An unusual number, so a stamp of 42 can only come from this frame. It is global and is set
    // back at the end of the test.
    setGameFrameNumber(42);
    TestObject seen(m_world.room("R0"), {6, 5, 5});
    TestObject culled(m_world.room("R0"), {6, 5, 6});
    TestObject without(m_world.room("R0"), {6, 5, 4});
    // This engine object reports itself out of view, while the next object has no engine object to
    // offer. Both go undrawn, but only the first was handed out and so has to be given back.
    culled.engineObject.inView = false;
    without.hasEngineObject = false;
    lookDownTheCorridor();
    m_camera.getCamera();
    m_camera.getFirstScene(); // R2
    m_camera.getNextScene();  // R1
    P_Scene* scene = m_camera.getNextScene();
    ASSERT_NE(scene, nullptr);
    EXPECT_TRUE(inScene(*scene, &seen.engineObject));
    EXPECT_FALSE(inScene(*scene, &culled.engineObject)) << "culled objects leave before the scene is drawn";
    EXPECT_TRUE(culled.engineObject.getLocalTransform() == M43());
    EXPECT_EQ(culled.releases, 1) << "given back at once";
    EXPECT_EQ(seen.releases, 0) << "kept till its scene is released";
    EXPECT_EQ(m_camera.getRenderedObjects(), 1);
    EXPECT_EQ(m_camera.getNextScene(), nullptr);
    // The object drawn is given back by the call that ends its scene, not earlier, because the
    // renderer may still be using it.
    EXPECT_EQ(seen.releases, 1);
    EXPECT_EQ(seen.getLastRenderedFrame(), 42);
    // The stamp stays at -1, its value for an object not yet rendered, although the object was
    // asked for its engine object.
    EXPECT_EQ(culled.getLastRenderedFrame(), -1) << "not seen";
    EXPECT_EQ(without.getLastRenderedFrame(), -1);
    EXPECT_EQ(without.releases, 0);
    setGameFrameNumber(1);
}

TEST_F(XLevelRuntimeCameraScenesTest, anEngineObjectLeftInTheSceneIsReportedWithItsAddressAndTakenOut)
{
    DumpCapture dump;
    lookDownTheCorridor();
    TestEngineObject stray;
    // Put into the scene before the frame starts. getFirstScene must find it, report it and take
    // it out before filling the scene.
    stray.addTo(m_camera.getScene());
    m_camera.getCamera();
    m_camera.getFirstScene();
    EXPECT_FALSE(inScene(*m_camera.getScene(), &stray));
    char address[32];
    // The address differs from run to run, so the expected text is built with the same format and
    // searched for within the dump instead of compared whole.
    std::snprintf(address, sizeof address, "%p", static_cast<void*>(&stray));
    EXPECT_NE(dump.text().find(std::string("WARNING: Engine object ") + address +
                               " of TestEngineObject was in m_pScene at getSceneToRender\n"),
              std::string::npos)
        << dump.text();
    while (m_camera.getNextScene()) {
    }
}

TEST_F(XLevelRuntimeCameraScenesTest, theRenderedObjectsDumpNamesEachSceneAndEachObjectRenderedOrCulled)
{
    const ScopedViews views(false, false);
    X_LevelRuntimeCamera::setDumpRenderedObjects(true);
    DumpCapture dump;
    TestObject seen(m_world.room("R0"), {6, 5, 5});
    seen.setName("Crate");
    TestObject culled(m_world.room("R0"), {6, 5, 6});
    culled.engineObject.inView = false;
    TestObject without(m_world.room("R0"), {6, 5, 4});
    without.hasEngineObject = false;
    setUp(m_camera, m_world.room("R0"), {3, 5, 5}, {-1, 0, 0}); // R0 alone
    walkFrame(m_camera);
    // The culled object comes first though it was made second. It has no name, hence the two
    // spaces after Object. The closing line with index 1 comes from the call that finds no second
    // scene.
    EXPECT_EQ(dump.text(), "getSceneToRender: 0 -----------------------------------------------------\n"
                           "    Object  of cameratest::TestObject culled\n"
                           "    Object Crate of cameratest::TestObject rendered\n"
                           "getSceneToRender: 1\n")
        << "each object's text and its answer on one line; nothing for one without an engine object";
}

TEST_F(XLevelRuntimeCameraScenesTest, theOverdrawAndOutlineViewsRunTheListTwiceAndPutEverythingBackAfterwards)
{
    struct Row
    {
        const char* name;
        bool overdraw;
        bool outlines;
        bool primitives;
        bool whiteAmbient;
        bool whiteEmissive;
    };
    // Outlines alone turn both colours white in the second run. With overdraw or the primitives
    // view on as well, the emissive colour stays black, and overdraw alone changes neither.
    const Row rows[] = {
        {"overdraw", true, false, false, false, false},
        {"outlines", false, true, false, true, true},
        {"both", true, true, false, true, false},
        {"outlines over the primitives view", false, true, true, true, false},
    };
    // Not handed to the camera: the emissive colour it reports changes through state all materials
    // share, so any material can serve to watch it.
    P_Material material;
    const G_FColor black(0, 0, 0, 255);
    const G_FColor white(255, 255, 255, 255);
    const G_FColor ambient(40, 40, 40, 255);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Made anew for each row, so its switches are off again before the next row sets its own.
        const ScopedViews views(row.overdraw, row.outlines, row.primitives);
        lookDownTheCorridor();
        m_camera.getCamera();
        std::vector<bool> secondPass;
        for (P_Scene* scene = m_camera.getFirstScene(); scene; scene = m_camera.getNextScene()) {
            secondPass.push_back(scene->isSecondPass());
            EXPECT_EQ(scene->getAmbientColor(), scene->isSecondPass() && row.whiteAmbient ? white : ambient);
            EXPECT_EQ(material.getEmissiveColor(), scene->isSecondPass() && row.whiteEmissive ? white : black);
        }
        m_camera.endScenes();
        // The whole list runs once and then again, rather than each node twice in a row.
        EXPECT_EQ(secondPass, (std::vector<bool>{false, false, false, true, true, true}));
        EXPECT_FALSE(m_camera.getScene()->isSecondPass());
        EXPECT_EQ(m_camera.getScene()->getAmbientColor(), ambient);
        EXPECT_EQ(material.getEmissiveColor(), black);
    }
}

TEST_F(XLevelRuntimeCameraScenesTest, aFrameStoppedInTheOutlinesSecondRunIsPutBackByTheNextFrame)
{
    const ScopedViews views(false, true);
    P_Material material;
    lookDownTheCorridor();
    m_camera.getCamera();
    P_Scene* scene = m_camera.getFirstScene();
    // Passes the three scenes of the first run and stops with the first of the second one out,
    // without getNextScene or endScenes being called to wind the frame up.
    while (scene && !scene->isSecondPass()) {
        scene = m_camera.getNextScene();
    }
    ASSERT_NE(scene, nullptr);
    ASSERT_EQ(material.getEmissiveColor(), G_FColor(255, 255, 255, 255));
    // The renderer failed here; the game goes on with its next frame.
    X_LevelRuntimeCamera::setDrawOutlines(false);
    m_camera.getCamera();
    scene = m_camera.getFirstScene();
    // With the outline view off, the new frame has no second run whose end could restore the
    // colours, so its start must undo what the stopped frame left behind.
    EXPECT_EQ(material.getEmissiveColor(), G_FColor(0, 0, 0, 255));
    EXPECT_FALSE(scene->isSecondPass());
    EXPECT_EQ(scene->getAmbientColor(), G_FColor(40, 40, 40, 255));
    while (m_camera.getNextScene()) {
    }
}

TEST_F(XLevelRuntimeCameraScenesTest, theEndOfTheFrameEmptiesEveryRoomsQueuesAndTheRoomsSeenStayDrawn)
{
    lookDownTheCorridor();
    // A room takes debug primitives once it has been drawn, so a frame has to run before anything
    // can be queued.
    walkFrame(m_camera);
    for (const char* name : {"R0", "R1", "R2"}) {
        ASSERT_TRUE(m_world.room(name)->isDrawn()) << name;
        m_world.room(name)->addDebugSphere({5, 5, 5}, 1.0f, G_Color(255, 0, 0, 255));
        m_world.room(name)->addDebugLine({5, 5, 5}, {6, 5, 5}, G_Color(255, 0, 0, 255));
    }
    // No scene is drawn between the queueing and this call, so endScenes itself must empty the
    // queues, even of things not yet shown.
    m_camera.endScenes();
    for (const char* name : {"R0", "R1", "R2"}) {
        EXPECT_EQ(m_world.room(name)->getDebugSphereCount(), 0) << name;
        EXPECT_EQ(m_world.room(name)->getDebugLineCount(), 0) << name;
    }
    // Looking the other way the frame holds R0 alone, yet R2, seen in the frame before, still
    // counts as drawn.
    setUp(m_camera, m_world.room("R0"), {3, 5, 5}, {-1, 0, 0});
    walkFrame(m_camera);
    EXPECT_TRUE(m_world.room("R2")->isDrawn()) << "until the room is built again";
}

TEST_F(XLevelRuntimeCameraScenesTest, aSecondFrameAllocatesNothing)
{
    if (!allocationsAreCounted()) {
        GTEST_SKIP() << "allocation functions replaced by a sanitizer runtime";
    }
    TestObject inR1(m_world.room("R1"), {5, 5, 5});
    TestObject inR0(m_world.room("R0"), {6, 5, 5});
    lookDownTheCorridor();
    // This frame may allocate while the camera's lists grow. The next is the same view with the
    // same objects, so the lists are already large enough and the count must not move.
    walkFrame(m_camera);
    const std::int64_t before = O_Memory::getNewCount();
    walkFrame(m_camera);
    EXPECT_EQ(O_Memory::getNewCount(), before);
}

} // namespace
