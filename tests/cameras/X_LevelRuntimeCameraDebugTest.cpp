// The developers' views drawn into the scenes: the markers of queued spheres and capsules, queued lines, the colour
// bytes, the collision polygons with their normals, the collision trees' quadtrees, the portals and the origin.

#include "cameras/X_LevelRuntimeCamera.h"

#include "tests/cameras/CameraTestSupport.h"
#include "tests/support/TestWorlds.h"

#include "P_Scene.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace cameratest;
using Line = P_Scene::Line;

// The room "Tiles": four floor tiles of 4 × 4, two apart, in a square of 10 × 10, nothing else. Its collision tree
// is one node, whose quadtree splits once into the four tiles.
testworld::WorldDesc tiles()
{
    testworld::WorldDesc world;
    const int room = world.addRoom("Tiles");
    // The remainder picks the column and the quotient the row: tile 3 starts at (6, 6) and ends at
    // (10, 10), tile 1 at (6, 0).
    for (int i = 0; i < 4; ++i) {
        const float x = 6.0f * static_cast<float>(i % 2);
        const float z = 6.0f * static_cast<float>(i / 2);
        world.addPolygon(room, "Tile" + std::to_string(i),
                         testworld::facing({{x, 0, z}, {x + 4, 0, z}, {x + 4, 0, z + 4}, {x, 0, z + 4}}, {0, 1, 0}));
    }
    return world;
}

// The lines queued in the scene, from the first one given on. No scene is rendered here, so a scene keeps the lines
// of earlier frames too.
std::vector<Line> linesOf(const P_Scene& scene, int first = 0)
{
    // A test that has already run a frame passes that frame's line count as the start, so it sees
    // just the lines added since.
    std::vector<Line> lines;
    for (int i = first; i < scene.getQueuedLineCount(); ++i) {
        lines.push_back(scene.getQueuedLine(i));
    }
    return lines;
}

bool same(const V3& a, const V3& b, float tolerance = 1e-4f)
{
    const V3 d = a - b;
    return std::fabs(d.x) <= tolerance && std::fabs(d.y) <= tolerance && std::fabs(d.z) <= tolerance;
}

// Turns one of the camera's static view switches on for the life of a scope. The switches outlive
// the camera and the test, so one left on would add lines to the scenes of later tests.
class ScopedView
{
public:
    explicit ScopedView(void (*set)(bool)) : m_set(set) { m_set(true); }
    ~ScopedView() { m_set(false); }
    ScopedView(const ScopedView&) = delete;
    ScopedView& operator=(const ScopedView&) = delete;

private:
    void (*m_set)(bool);
};

class XLevelRuntimeCameraDebugTest : public ::testing::Test
{
protected:
    // One level at a time: the tiles unless the test loads another.
    CameraWorld& load(
        const testworld::WorldDesc& desc,
        const std::function<void(testworld::WrittenWorld&)>& edit = [](testworld::WrittenWorld&) {})
    {
        // The camera lets go of the old world's rooms before that world is destroyed, and the
        // reset comes before the new world is built: a plain assignment would construct the second
        // level while the first still stood.
        m_camera.release();
        m_world.reset();
        m_world = std::make_unique<CameraWorld>(desc, edit);
        // Tests that load a corridor look up its rooms by name and don't use m_room.
        m_room = m_world->room("Tiles");
        return *m_world;
    }
    // The tiles seen from above their middle: the camera's own room alone, whose scene is the first and the last.
    P_Scene& firstScene() { return firstScene(m_room, {5, 2, 5}, {1, 0, 0}); }
    P_Scene& firstScene(X_LevelRuntimeRoom* room, const V3& position, const V3& forward)
    {
        setUp(m_camera, room, position, forward);
        // The order of a frame: the camera is placed, getCamera begins the frame, and
        // getFirstScene then hands out its first scene.
        m_camera.getCamera();
        P_Scene* scene = m_camera.getFirstScene();
        // An EXPECT and not an ASSERT, because gtest's fatal assertions return without a value and
        // so don't compile in a function that returns a reference.
        EXPECT_NE(scene, nullptr);
        return *scene;
    }
    void TearDown() override
    {
        // Most tests stop at a scene in the middle of a frame; asking on until there is none lets
        // the camera take back what it put in, before endScenes closes the frame.
        while (m_camera.getNextScene()) {
        }
        m_camera.endScenes();
    }

    std::unique_ptr<CameraWorld> m_world = std::make_unique<CameraWorld>(tiles());
    X_LevelRuntimeRoom* m_room = m_world->room("Tiles");
    // Declared after the world, so it is destroyed before the rooms it looks at.
    TestCamera m_camera;
};

TEST_F(XLevelRuntimeCameraDebugTest, colourBytesTurnIntoColoursAndAZeroWeightGivesBlack)
{
    // Four different values, so that a swapped channel shows.
    G_Color bytes;
    bytes.b = 10;
    bytes.g = 20;
    bytes.r = 30;
    bytes.a = 40;
    EXPECT_EQ(X_LevelRuntimeCamera::colourFromBytes(bytes), G_FColor(30, 20, 10, 40));
    // The weight divides: 30 / 4 = 7.5, 20 / 4 = 5, 10 / 4 = 2.5 and 40 / 4 = 10. A weight of zero
    // gives zero in all four channels, alpha included, instead of a division by zero.
    EXPECT_EQ(X_LevelRuntimeCamera::scaleColourBytes(bytes, 4.0f), G_FColor(7.5f, 5, 2.5f, 10));
    EXPECT_EQ(X_LevelRuntimeCamera::scaleColourBytes(bytes, 0.0f), G_FColor(0, 0, 0, 0));
}

TEST_F(XLevelRuntimeCameraDebugTest, aQueuedSphereOrCapsuleIsDrawnAsThe31LinesOfItsMarkerAndTakenOffItsQueue)
{
    // Drawn, the room takes debug primitives.
    P_Scene& scene = firstScene();
    while (m_camera.getNextScene()) {
    }
    // Queued between two frames, after the first has marked the room as drawn; the getCamera and
    // getFirstScene below draw them.
    m_room->addDebugSphere({2, 1, 2}, 0.5f, G_Color(200, 100, 50, 255));
    m_room->addDebugCapsule({6, 1, 6}, 0.5f, {6, 3, 6}, G_Color(100, 50, 20, 255));
    m_camera.getCamera();
    ASSERT_EQ(m_camera.getFirstScene(), &scene);
    // The queues are already empty while the scene is still out: drawing a marker takes it off,
    // and the end of the frame isn't needed for it.
    EXPECT_EQ(m_room->getDebugSphereCount(), 0);
    EXPECT_EQ(m_room->getDebugCapsuleCount(), 0);
    const std::vector<Line> lines = linesOf(scene);
    // Two markers of 31 lines. The scene keeps the lines of earlier frames, so this also shows
    // that the first frame queued none.
    ASSERT_EQ(lines.size(), 62u);

    struct Row
    {
        const char* name;
        int first;
        V3 f;
        V3 t;
        G_FColor full;
        G_FColor half;
    };
    const Row rows[] = {
        {"sphere", 0, {2, 1, 2}, {2, 1, 2}, {200, 100, 50, 255}, {100, 50, 25, 127}},
        {"capsule", 31, {6, 1, 6}, {6, 3, 6}, {100, 50, 20, 255}, {50, 25, 10, 127}},
    };
    const V3 x(0.5f, 0, 0);
    const V3 y(0, 0.5f, 0);
    const V3 z(0, 0, 0.5f);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const Line* marker = &lines[static_cast<std::size_t>(row.first)];
        for (int i = 0; i < 31; ++i) {
            EXPECT_EQ(marker[i].fromColor, i < 17 ? row.full : row.half) << "line " << i + 1;
        }
        EXPECT_TRUE(same(marker[0].from, row.f) && same(marker[0].to, row.t)) << "the axis";
        EXPECT_TRUE(same(marker[1].from, row.f + x) && same(marker[1].to, row.f + z)) << "the square around F";
        EXPECT_TRUE(same(marker[5].from, row.f + x) && same(marker[5].to, row.f - y)) << "down from F";
        EXPECT_TRUE(same(marker[13].from, row.t + x) && same(marker[13].to, row.t + y)) << "up from T";
        EXPECT_TRUE(same(marker[19].from, row.f) && same(marker[19].to, row.f - y)) << "F's third half-colour axis";
        EXPECT_TRUE(same(marker[24].from, row.t) && same(marker[24].to, row.t + y)) << "T's third half-colour axis";
        EXPECT_TRUE(same(marker[28].from, row.f - x) && same(marker[28].to, row.t - x)) << "F's side to T's";
    }
    for (const int zeroLength : {0, 27, 28, 29, 30}) {
        EXPECT_TRUE(same(lines[zeroLength].from, lines[zeroLength].to)) << "a sphere's line " << zeroLength + 1;
    }
}

TEST_F(XLevelRuntimeCameraDebugTest, queuedLinesAreDrawnInTheirColoursAndDrawOnceLinesLeaveTheQueueOneAfterAnother)
{
    firstScene();
    while (m_camera.getNextScene()) {
    }
    // Two draw-once lines next to each other in one queue: taking the first off while the queue is
    // walked must not make the walk skip the second.
    m_room->addDebugLine({1, 1, 1}, {2, 1, 1}, G_Color(255, 0, 0, 255));
    m_room->addDebugGradientLine({1, 2, 1}, {2, 2, 1}, G_Color(0, 255, 0, 255), G_Color(0, 0, 255, 255));
    m_camera.getCamera();
    P_Scene& scene = *m_camera.getFirstScene();
    EXPECT_EQ(m_room->getDebugLineCount(), 0) << "both drawn once and gone";
    const std::vector<Line> lines = linesOf(scene);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].fromColor, G_FColor(255, 0, 0, 255));
    EXPECT_EQ(lines[0].toColor, G_FColor(255, 0, 0, 255));
    EXPECT_EQ(lines[1].fromColor, G_FColor(0, 255, 0, 255));
    EXPECT_EQ(lines[1].toColor, G_FColor(0, 0, 255, 255)) << "a gradient from one colour to the other";
}

TEST_F(XLevelRuntimeCameraDebugTest, theCollisionPolygonsAreOutlinedAndTheirNormalsStartNearTheirCentres)
{
    // Switched on before firstScene, since the lines are queued while the frame hands out its
    // scene.
    const ScopedView view(&X_LevelRuntimeCamera::setDrawBSP);
    const std::vector<Line> lines = linesOf(firstScene());
    ASSERT_EQ(lines.size(), 4u * 5u) << "four edges and a normal per tile";
    for (int tile = 0; tile < 4; ++tile) {
        SCOPED_TRACE(tile);
        const Line* outline = &lines[static_cast<std::size_t>(tile * 5)];
        V3 centre;
        for (int edge = 0; edge < 4; ++edge) {
            EXPECT_EQ(outline[edge].fromColor, G_FColor(196, 196, 196, 255));
            EXPECT_TRUE(same(outline[edge].to, outline[(edge + 1) % 4].from)) << "edge after edge";
            // The edges join end to end, so their four end points are the tile's four corners, and
            // a quarter of each adds up to the centre.
            centre += outline[edge].to * 0.25f;
        }
        const Line& normal = outline[4];
        EXPECT_EQ(normal.fromColor, G_FColor(0, 128, 255, 255));
        EXPECT_TRUE(same(normal.to - normal.from, V3(0, 1, 0)));
        const V3 offset = normal.from - centre;
        // The normal may start off the centre, but by no more than one unit; the small excess
        // allows for rounding.
        EXPECT_LE(std::sqrt(offset.dot(offset)), 1.0001f) << "at most a unit from the centre";
    }
}

TEST_F(XLevelRuntimeCameraDebugTest, polygonsWithoutCornersAreLeftOut)
{
    // The polygon stays in the written level and just loses its corners, so the drawing still
    // comes across it and must skip both its outline and its normal: 3 tiles of 5 lines are left.
    load(tiles(), [](testworld::WrittenWorld& written) {
        written.geometry.polygons[static_cast<std::size_t>(written.polygonIndex.at("Tile3"))].vertexCount = 0;
    });
    const ScopedView view(&X_LevelRuntimeCamera::setDrawBSP);
    EXPECT_EQ(firstScene().getQueuedLineCount(), 3 * 5);
}

TEST_F(XLevelRuntimeCameraDebugTest, theQuadtreeIsDrawnLevelByLevelInAlternatingColoursEachLevelALittleHigher)
{
    const ScopedView view(&X_LevelRuntimeCamera::setDrawQuadtree);
    const std::vector<Line> lines = linesOf(firstScene());
    // The root cell, then each of its four cells with its tile: 4 + 4 × (4 + 4) lines.
    ASSERT_EQ(lines.size(), 36u);
    const G_FColor even(96, 96, 96, 255);
    const G_FColor odd(96, 159, 159, 255);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(lines[i].fromColor, even) << "the root";
        EXPECT_NEAR(lines[i].from.y, 0.0f, 1e-5f);
    }
    for (int cell = 0; cell < 4; ++cell) {
        SCOPED_TRACE(cell);
        const Line* drawn = &lines[static_cast<std::size_t>(4 + cell * 8)];
        for (int i = 0; i < 8; ++i) {
            EXPECT_EQ(drawn[i].fromColor, odd);
            // The cell raised by 0.05 along the plane's normal; the tile in it where it lies.
            EXPECT_NEAR(drawn[i].from.y, i < 4 ? 0.05f : 0.0f, 1e-5f) << "line " << i;
        }
    }
}

TEST_F(XLevelRuntimeCameraDebugTest, theExitsViewDrawsEachNodesPortalInTheCameraRoomsFrame)
{
    CameraWorld& world = load(testworld::corridor(2, 4.0f, false));
    const ScopedView view(&X_LevelRuntimeCamera::setDrawExits);
    const std::vector<Line> lines = linesOf(firstScene(world.room("R0"), {3, 5, 5}, {1, 0, 0})); // R1's
    ASSERT_EQ(lines.size(), 4u) << "R1's portal";
    for (const Line& line : lines) {
        EXPECT_EQ(line.fromColor, G_FColor(255, 255, 255, 255));
        EXPECT_NEAR(line.from.x, 10.0f, 1e-4f) << "in R0's wall";
        // The opening is 4 wide around the middle of the wall at (5, 5), so its corners lie at 3
        // and 7, 2 from the middle on both axes.
        EXPECT_NEAR(std::fabs(line.from.y - 5.0f), 2.0f, 1e-4f);
        EXPECT_NEAR(std::fabs(line.from.z - 5.0f), 2.0f, 1e-4f);
    }
}

TEST_F(XLevelRuntimeCameraDebugTest, theOriginLinesStandAtTheRoomsOriginOncePerNodeInTheCameraRoomsScene)
{
    CameraWorld& world = load(testworld::corridor(3, 4.0f, false));
    const ScopedView view(&X_LevelRuntimeCamera::setDrawOrigin);
    TestCamera& camera = m_camera;
    // From R1 looking towards R2 the frame has two nodes, R2's scene first and R1's last. In the
    // first frame three lines are drawn; in the second, with R1 taking lines from the start, each
    // of the two nodes queues three, which makes six.
    setUp(camera, world.room("R1"), {3, 5, 5}, {1, 0, 0});
    walkFrame(camera); // R1 comes to take debug lines: queued and drawn in its own scene only
    const int earlier = camera.getScene()->getQueuedLineCount();
    EXPECT_EQ(earlier, 3);
    camera.getCamera();
    P_Scene* scene = camera.getFirstScene();
    ASSERT_EQ(scene->getQueuedLineCount(), earlier) << "none in R2's scene";
    scene = camera.getNextScene();
    ASSERT_NE(scene, nullptr);
    const std::vector<Line> lines = linesOf(*scene, earlier);
    ASSERT_EQ(lines.size(), 6u) << "queued for R2's node and for R1's, drawn in R1's";
    const G_FColor colours[] = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}};
    const V3 ends[] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(lines[i].fromColor, colours[i % 3]);
        // The x line runs from the origin outwards, while the y and z lines run from their far end
        // back to the origin, so the far end is found on a different side of the line.
        EXPECT_TRUE(same(i % 3 == 0 ? lines[i].to : lines[i].from, ends[i % 3])) << "at R1's origin, not the camera";
    }
    EXPECT_EQ(camera.getNextScene(), nullptr);
}

} // namespace
