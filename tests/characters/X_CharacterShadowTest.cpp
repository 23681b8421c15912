// The character shadows: the class's picture and material, the mesh laid on the geometry under a shadow (fade
// with height, faces turned away, surfaces not drawn, the box's cut, the texture's place, shown and hidden
// objects, the mesh's growth), and the character's shadow stage (how many, where, which way they turn, hidden
// while dead).

#include "characters/X_CharacterShadow.h"

#include "characters/X_Character.h"
#include "characters/X_CharacterException.h"
#include "kf2/KF_ObjectAnimation.h"
#include "kf2/KF_VertexAnimationLODs.h"
#include "leveldb/X_LevelDBDynamicMesh.h"
#include "levelimport/X_LevelDBImportLevel.h"
#include "levelimport/X_LevelDBImportRoom.h"
#include "messages/X_Message.h"
#include "runtime/X_LevelRuntimeRoom.h"
#include "scripting/X_LevelRuntimeDynamicObject.h"
#include "scripting/X_LevelRuntimeDynamicObjectMessage.h"
#include "shareddb/X_SharedDBSkeleton.h"
#include "tests/characters/ThugSetUp.h"
#include "tests/engine/recording_driver/RecordingDriver.h"
#include "tests/support/TestWorld.h"
#include "tests/support/TestWorlds.h"

#include "O_Exception.h"
#include "P_Map.h"
#include "P_Material.h"
#include "P_Primitive.h"
#include "P_PrimitiveInstance.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <string>
#include <vector>

namespace {

using V3 = X_CharacterShadow::V3;
using M3 = X_CharacterShadow::M3;
using M43 = X_CharacterShadow::M43;

// Adjacent string literals are joined at compile time, so DF_CONTENT_DIR has to be a string
// literal for both paths.
const std::os kShadowPicture = DF_CONTENT_DIR "/data/Textures/Shadows/SingleShadow.tga";
const std::os kShadowAlpha = DF_CONTENT_DIR "/data/Textures/Shadows/SingleShadowAlpha.tga";

// The shadow class set up for a test and taken down after it.
class ShadowClassScope
{
public:
    // The class's picture, material, radius and orientation are static state shared by all its
    // shadows, so a scope has to exist before a shadow is made that is meant to draw.
    explicit ShadowClassScope(float radius, bool oriented = false)
    {
        X_CharacterShadow::initClass(kShadowPicture, kShadowAlpha, radius, oriented);
    }
    // Running in the destructor, the clean-up also happens when a failed ASSERT leaves a test
    // early, so the static state does not leak into the next test.
    ~ShadowClassScope() { X_CharacterShadow::deinitClass(); }
    ShadowClassScope(const ShadowClassScope&) = delete;
    ShadowClassScope& operator=(const ShadowClassScope&) = delete;
};

// One vertex of a built shadow mesh, in the shadow's frame.
struct ShadowPoint
{
    V3 position;
    float u = 0.0f;
    float v = 0.0f;
    int alpha = 0;
};

// Copies the vertices out under the mesh's lock, so the result stays usable after the next build
// refills the mesh. The shadow must still have its mesh: the pointer is dereferenced unchecked,
// and it is null once the class has been freed.
std::vector<ShadowPoint> shadowPoints(X_CharacterShadow& shadow)
{
    std::vector<ShadowPoint> points;
    P_TriangleMesh& mesh = *shadow.getShadowMesh();
    mesh.lock();
    for (int i = 0; i < mesh.getVertexCount(); ++i) {
        const M_Vector2Template<float> uv = mesh.getTextureCoordinate(i, 0);
        points.push_back({mesh.getPosition(i), uv.x, uv.y, mesh.getDiffuseRGBA(i).a});
    }
    mesh.unlock();
    return points;
}

// The angle goes in as the middle of the three Euler angles, the turn about y; 0 gives the
// unturned frame.
M3 turnedAboutUp(float radians)
{
    M3 turn;
    turn.setFromEulerAngles(0.0f, radians, 0.0f, 0);
    return turn;
}

// Calls initClass and deinitClass directly instead of through ShadowClassScope, because the class
// has to be freed in the middle of the test, while a shadow is still alive.
TEST(XCharacterShadowClassTest, theClassLoadsThePictureAsTheShadowMapAndBuildsOneMaterialForEveryShadow)
{
    const RecordingEngine engine;
    X_CharacterShadow::initClass(kShadowPicture, kShadowAlpha, 0.6f, true);
    ASSERT_TRUE(X_CharacterShadow::isInitialised());
    EXPECT_TRUE(X_CharacterShadow::isCharacterOriented());
    EXPECT_EQ(X_CharacterShadow::getSettings().radius, 0.6f);
    ASSERT_NE(X_CharacterShadow::getMap(), nullptr);
    EXPECT_STREQ(X_CharacterShadow::getMap()->getName(), "character shadow");
    EXPECT_EQ(X_CharacterShadow::getMap()->m_mapKind, 2);
    ASSERT_NE(X_CharacterShadow::getMaterial(), nullptr);
    EXPECT_EQ(X_CharacterShadow::getMaterial()->getTexture(0), X_CharacterShadow::getMap());

    {
        X_CharacterShadow shadow;
        EXPECT_EQ(X_CharacterShadow::getLiveCount(), 1);
        EXPECT_EQ(shadow.getRadius(), 0.6f);
        EXPECT_FALSE(shadow.sensesContacts());
        EXPECT_FALSE(shadow.isTouchable());
        ASSERT_NE(shadow.getShadowMesh(), nullptr);
        // The room for 50 triangles and 100 vertices exists before the first build, while the
        // counts start at 0. The growth test further down builds on these two figures.
        EXPECT_EQ(shadow.getShadowMesh()->getTriangleCapacity(), 50);
        EXPECT_EQ(shadow.getShadowMesh()->getVertexCapacity(), 100);
        EXPECT_EQ(shadow.getShadowMesh()->getVertexCount(), 0);
        EXPECT_EQ(shadow.getPrimitiveInstance(0)->getMaterial(), X_CharacterShadow::getMaterial());
        EXPECT_FALSE(shadow.getPrimitiveInstance(0)->receivesProjections()) << "no shadow lands on a shadow";
        EXPECT_EQ(shadow.getClassID(), X_ObjectIDImplementation<X_CharacterShadow>::getClassID());

        // Freeing the class while a shadow lives leaves that shadow nothing to draw with.
        X_CharacterShadow::deinitClass();
        EXPECT_FALSE(X_CharacterShadow::isInitialised());
        EXPECT_EQ(X_CharacterShadow::getMaterial(), nullptr);
        EXPECT_EQ(shadow.getPrimitiveCount(), 0);
        EXPECT_EQ(shadow.getShadowMesh(), nullptr);
        EXPECT_EQ(shadow.getEngineObject(true), nullptr);
        // With the mesh gone and no room given, build has to return without touching either. There
        // is nothing to compare afterwards; getting past the call is the check.
        shadow.build(nullptr, M43());
    }
    // The count follows the shadow objects, not the class: it drops when the shadow is destroyed
    // at the end of the block, although the class was freed before that.
    EXPECT_EQ(X_CharacterShadow::getLiveCount(), 0);
    X_CharacterShadow::deinitClass(); // harmless a second time
}

// Each row first sets the class up properly and then tries a bad set-up over it, which shows that
// a refusal also wipes the earlier state instead of leaving the old picture and radius in force.
TEST(XCharacterShadowClassTest, aRadiusNotAbove0OrAPictureThatDoesNotLoadLeavesTheClassUnset)
{
    const RecordingEngine engine;
    struct Row
    {
        const char* what;
        std::os picture;
        float radius;
        const char* text; // the start of the refusal's text; null: the graphics library's own error
    };
    const Row rows[] = {
        {"radius 0", kShadowPicture, 0.0f, "FootShadowRadius = 0: "},
        {"negative radius", kShadowPicture, -0.25f, "FootShadowRadius = -0.25: "},
        {"not a number", kShadowPicture, std::nanf(""), "FootShadowRadius = nan: "},
        {"no such picture", DF_CONTENT_DIR "/data/Textures/Shadows/Missing.tga", 0.25f, nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Gives the refusal something to clear: without this good set-up, the checks for an unset
        // class would pass even if initClass left its state alone on failure.
        X_CharacterShadow::initClass(kShadowPicture, kShadowAlpha, 0.6f, false);
        try {
            // The last argument is the setting's name, which the refusal puts at the front of its
            // text, as in "FootShadowRadius = -0.25: ".
            X_CharacterShadow::initClass(row.picture, kShadowAlpha, row.radius, true, "FootShadowRadius");
            ADD_FAILURE() << "accepted";
        } catch (X_CharacterException_ShadowRadius* e) {
            ASSERT_NE(row.text, nullptr) << e->getErrorMessage();
            // rfind with start position 0 can match at the very beginning or not at all, so a
            // result of 0 means the message starts with the text; what follows the colon is left
            // open.
            EXPECT_EQ(std::string(e->getErrorMessage()).rfind(row.text, 0), 0u) << e->getErrorMessage();
        } catch (O_Exception* e) {
            EXPECT_EQ(row.text, nullptr) << e->getErrorMessage();
        }
        EXPECT_FALSE(X_CharacterShadow::isInitialised());
        EXPECT_EQ(X_CharacterShadow::getMap(), nullptr);
        // Back to 0, neither the 0.6 of the good set-up nor the refused value.
        EXPECT_EQ(X_CharacterShadow::getSettings().radius, 0.0f);
    }
}

// ---- the mesh on the geometry

// Shadows of radius 0.5 in the crate room (the box 0..10 with the crate x 4..6, y 0..2, z 4..6).
class XCharacterShadowBuildTest : public ::testing::Test
{
protected:
    // An empty edit is replaced by one that does nothing, so the world can be given a callable in
    // either case. Derived fixtures pass their own room and edit through here.
    explicit XCharacterShadowBuildTest(testworld::WorldDesc desc = testworld::dynamicBox(),
                                       const std::function<void(testworld::WrittenWorld&)>& edit = {})
        : m_world(desc, testworld::sampleSharedDB(), edit ? edit : [](testworld::WrittenWorld&) {})
    {
        m_rooms.build(&m_world.level(), {0, 1, 0});
    }
    // Drops the shadow while the room, the world and the shadow class are still there, whatever
    // order the members are declared in.
    ~XCharacterShadowBuildTest() override { m_shadow.reset(); }

    X_LevelRuntimeRoom* roomA() { return m_rooms.getRoom(0); }
    // Builds from the room's geometry in a frame with the given turn and origin. The default M3 is
    // the unturned frame, so the shadow's axes then run along the room's.
    void buildAt(const V3& origin, const M3& rotation = M3()) { m_shadow->build(roomA(), M43(rotation, origin)); }

    // Members are constructed in this order and it matters: the engine comes before the class that
    // loads a picture through it, and the class before the shadow, which takes its radius, mesh
    // and material from it.
    RecordingEngine m_engine;
    ShadowClassScope m_class{0.5f};
    testworld::LoadedWorld m_world;
    X_LevelRuntimeRoomContainer m_rooms;
    std::unique_ptr<X_CharacterShadow> m_shadow = std::make_unique<X_CharacterShadow>();
};

// With r = 0.5 the rows mark out the box's height: surfaces are gathered from 2r = 1 below the
// origin to r = 0.5 above it. Within that, alpha is 255 * (1 - depth / r), stopping at 0, and a
// face turned away gets 0 at any height.
TEST_F(XCharacterShadowBuildTest, theShadowFadesWithTheHeightOfWhatItLiesOnAndFacesTurnedAwayTakeNone)
{
    struct Row
    {
        const char* what;
        V3 origin;
        int alpha; // of every vertex; -1: no vertex at all
    };
    // The floor is at y = 0 and the ceiling at y = 10. Origin 0.25 gives 255 * (1 - 0.25 / 0.5) =
    // 127.5, rounded to 128. Origin 0.75 is past r but not past 2r, so vertices exist with alpha
    // 0; 1.1 is past 2r and gives none. From 9.4 the ceiling is 0.6 away, more than r.
    const Row rows[] = {
        {"floor at the shadow's height", {2.0f, 0.0f, 2.0f}, 255},
        {"floor r/2 below: 127.5 rounds to the even 128", {2.0f, 0.25f, 2.0f}, 128},
        {"floor between r and 2r below", {2.0f, 0.75f, 2.0f}, 0},
        {"floor more than 2r below", {2.0f, 1.1f, 2.0f}, -1},
        {"ceiling r/2 above, facing away", {2.0f, 9.75f, 2.0f}, 0},
        {"ceiling more than r above", {2.0f, 9.4f, 2.0f}, -1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        buildAt(row.origin);
        // Holds for the rows without vertices too: a build that finds nothing still puts the
        // shadow in the room.
        EXPECT_TRUE(m_shadow->isInRoom());
        const std::vector<ShadowPoint> points = shadowPoints(*m_shadow);
        // No vertices and vertices of alpha 0 are different results, so -1 asks for an empty mesh
        // and skips the alpha check.
        if (row.alpha < 0) {
            EXPECT_TRUE(points.empty());
            EXPECT_EQ(m_shadow->getShadowMesh()->getTriangleCount(), 0);
            continue;
        }
        ASSERT_FALSE(points.empty());
        for (const ShadowPoint& p : points) {
            EXPECT_EQ(p.alpha, row.alpha);
        }
    }
}

// Positions are in the shadow's own frame, so the same numbers must come out for both headings:
// the box turns with the shadow, and the floor's edges are cut along the turned sides. With r =
// 0.5 the formulas shorten to u = 0.5 + x and v = 0.5 - z, so x from -0.5 to 0.5 spans u from 0 to
// 1.
TEST_F(XCharacterShadowBuildTest, theFloorIsCutToTheBoxAndTheTextureCentredOnTheShadowAlongItsXAndAgainstItsZ)
{
    for (const float heading : {0.0f, 0.6f}) {
        SCOPED_TRACE(heading);
        buildAt({2.0f, 0.0f, 2.0f}, turnedAboutUp(heading));
        const std::vector<ShadowPoint> points = shadowPoints(*m_shadow);
        ASSERT_FALSE(points.empty());
        // Start values far outside the box, so that the first vertex replaces them.
        float low[2] = {1e9f, 1e9f};
        float high[2] = {-1e9f, -1e9f};
        for (const ShadowPoint& p : points) {
            EXPECT_NEAR(p.position.y, 0.0f, 1e-5f);
            EXPECT_NEAR(p.u, 0.5f + p.position.x, 1e-5f) << "u = 0.5 + 0.5 x / r";
            EXPECT_NEAR(p.v, 0.5f - p.position.z, 1e-5f) << "v = 0.5 - 0.5 z / r";
            low[0] = std::min(low[0], p.position.x);
            low[1] = std::min(low[1], p.position.z);
            high[0] = std::max(high[0], p.position.x);
            high[1] = std::max(high[1], p.position.z);
        }
        for (int k = 0; k < 2; ++k) {
            // The floor is larger than the box, so the vertices must reach its sides exactly:
            // falling short would leave part of the picture out, going past would take u or v
            // outside 0..1.
            EXPECT_NEAR(low[k], -0.5f, 1e-5f) << k;
            EXPECT_NEAR(high[k], 0.5f, 1e-5f) << k;
        }
        // Every triangle a fan about its polygon's centre, inside the square.
        P_TriangleMesh& mesh = *m_shadow->getShadowMesh();
        mesh.lock();
        for (int t = 0; t < mesh.getTriangleCount(); ++t) {
            for (int k = 0; k < 3; ++k) {
                // An index at or past the vertex count would draw from vertices that this build
                // did not write.
                EXPECT_LT(mesh.getTriangleVertex(t, k), mesh.getVertexCount());
            }
        }
        mesh.unlock();
    }
    // Placed where it was built, the engine object at the sphere.
    P_BaseObject* drawn = m_shadow->getEngineObject(true);
    // The shadow is its own engine object: the returned pointer must be the P_VirtualObject part
    // of the shadow itself, not a separate node.
    ASSERT_EQ(drawn, static_cast<P_VirtualObject*>(m_shadow.get()));
    EXPECT_EQ(drawn->getLocalTransform(), m_shadow->getMatrix());
}

// The wall stands at world x = 0, so a shadow at x = 0.25 meets it at x = -0.25 in its own frame,
// inside the box side at -0.5. The wall's vertices should run from y = 0 at the floor to y = 0.5,
// where the box cuts it.
TEST_F(XCharacterShadowBuildTest, aWallBesideTheShadowIsCutAtTheBoxAndFadesUpItsFace)
{
    // 0.25 from the west wall: the wall is met at x = -0.25 of the shadow, from the floor to r above.
    buildAt({0.25f, 0.0f, 2.0f});
    int onWall = 0;
    for (const ShadowPoint& p : shadowPoints(*m_shadow)) {
        // Skips vertices away from the wall's plane. Floor vertices along the foot of the wall
        // pass this filter as well, which does no harm: at y = 0 they have the alpha of 255 that
        // the formula below gives.
        if (std::fabs(p.position.x + 0.25f) > 1e-4f) {
            continue;
        }
        ++onWall;
        EXPECT_GE(p.position.y, -1e-5f);
        EXPECT_LE(p.position.y, 0.5f + 1e-5f);
        // The fade upwards uses the same rule as the fade downwards: y = 0 gives 255, y = 0.25
        // gives about 128, y = 0.5 gives 0. One step of tolerance absorbs rounding at the cut
        // heights.
        EXPECT_NEAR(p.alpha, std::nearbyint(255.0f * (1.0f - p.position.y / 0.5f)), 1.0f) << p.position.y;
    }
    EXPECT_GT(onWall, 0);
}

// The crate's top is at y = 2 and the floor 2 below it, beyond the reach of 2r = 1. Whatever the
// mesh holds therefore comes from the crate, and hiding the crate must leave it empty.
TEST_F(XCharacterShadowBuildTest, aShownDynamicObjectTakesTheShadowAndAHiddenOneNot)
{
    X_LevelRuntimeDynamicObject crate;
    crate.init("Crate.DO", m_world.level().getDynamicMeshContainer()->find(std::os("Crate.DO")), roomA(), nullptr,
               nullptr, nullptr, nullptr, 3.0f);
    // On the crate's top; the floor lies 4r below.
    buildAt({5.0f, 2.0f, 5.0f});
    std::vector<ShadowPoint> points = shadowPoints(*m_shadow);
    ASSERT_FALSE(points.empty());
    for (const ShadowPoint& p : points) {
        EXPECT_EQ(p.alpha, 255);
        EXPECT_NEAR(p.position.y, 0.0f, 1e-5f);
    }

    X_MessagePointer hide(X_Message::createFromCommand("DO_Hide( 1 )"));
    // The cast is unchecked, so the command text above has to be the one that creates a hide
    // message.
    crate.onHide(static_cast<const X_LevelRuntimeDynamicObjectMessage_Hide&>(*hide));
    ASSERT_FALSE(crate.isShown());
    // The mesh changes only on a build, so the shadow is laid again in the same place to see the
    // effect of hiding.
    buildAt({5.0f, 2.0f, 5.0f});
    EXPECT_TRUE(shadowPoints(*m_shadow).empty());
    crate.release();
}

// A floorless room with one strip of floor, x 2..3 and z 1.75..2.25, drawn by render triangles: the shadow reads
// its triangles from the room's mesh with the mesh's own vertex normals.
testworld::WorldDesc stripRoom()
{
    testworld::WorldDesc desc;
    const int room = desc.addRoom("A");
    desc.addBox(room, {0.0f, 0.0f, 0.0f}, {10.0f, 10.0f, 10.0f}, {{levelwriter::Face::Floor}, {}});
    desc.addPolygon(room, "Strip",
                    levelwriter::facing({{2, 0, 1.75f}, {3, 0, 1.75f}, {3, 0, 2.25f}, {2, 0, 2.25f}}, {2.5f, 1, 2}));
    return desc;
}

class XCharacterShadowMeshFloorTest : public XCharacterShadowBuildTest
{
protected:
    XCharacterShadowMeshFloorTest()
        : XCharacterShadowBuildTest(stripRoom(), [](testworld::WrittenWorld& world) {
              // Marks the polygons of the first static mesh as curved, which is what makes the
              // shadow use the mesh's vertex normals. The test then overwrites those normals to
              // steer the alpha.
              for (levelwriter::PolygonDesc& polygon : world.level.staticMeshes[0].polygons) {
                  polygon.curved = 1;
              }
          })
    {
    }
};

// The normal's y goes from 1 at x = 2 to -1 at x = 3. The shadow at 1.75 cuts at 2.25, where it is
// 1 - 2 * 0.25 = 0.5, still up, alpha 255. The shadow at 2.25 cuts at 2.75, where it is 1 - 2 *
// 0.75 = -0.5, down, alpha 0. Taking either end's normal unchanged would fail one of the rows.
TEST_F(XCharacterShadowMeshFloorTest, aCutEdgeTakesTheNormalAndTextureCoordinatesInterpolatedAlongIt)
{
    // The strip's near end (x = 2) faces up, its far end (x = 3) down; the box's side x = +r cuts the strip a
    // quarter or three quarters of the way along, where the interpolated normal still faces up or already down.
    P_TriangleMeshBase& floor = *roomA()->getStaticMeshObject(0)->getTriangleMesh(0);
    // The vertex format must carry normals, or the loop below would have nothing to set.
    ASSERT_NE(floor.getFormat().getFormat() & P_VertexFormat::VF_NORMAL, 0u);
    floor.lock();
    for (int i = 0; i < floor.getVertexCount(); ++i) {
        floor.setVertexNormal(i, floor.getPosition(i).x < 2.5f ? V3(0.0f, 1.0f, 0.0f) : V3(0.0f, -1.0f, 0.0f));
    }
    floor.unlock();

    struct Row
    {
        const char* what;
        float x;      // of the shadow; its box reaches x + 0.5
        int cutAlpha; // at the cut
    };
    const Row rows[] = {
        {"cut a quarter along: facing up", 1.75f, 255},
        {"cut three quarters along: facing down", 2.25f, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        buildAt({row.x, 0.0f, 2.0f});
        int cut = 0;
        int nearEnd = 0;
        for (const ShadowPoint& p : shadowPoints(*m_shadow)) {
            // The texture coordinates of a cut vertex are interpolated too, and must agree with
            // what the formula gives for its position.
            EXPECT_NEAR(p.u, 0.5f + p.position.x, 1e-5f);
            EXPECT_NEAR(p.v, 0.5f - p.position.z, 1e-5f);
            if (std::fabs(p.position.x - 0.5f) < 1e-5f) {
                ++cut;
                EXPECT_EQ(p.alpha, row.cutAlpha) << p.position.z;
                // On the strip's long edges or on the diagonal between its two triangles, cut at the same share.
                const float z = std::fabs(p.position.z);
                // In the shadow's frame the long edges are at z = -0.25 and 0.25. The diagonal
                // crosses those 0.5 in z over the strip's length, so a quarter or three quarters
                // along it is 0.125 away from the middle line.
                EXPECT_TRUE(std::fabs(z - 0.25f) < 1e-5f || std::fabs(z - 0.125f) < 1e-5f) << p.position.z;
            } else if (std::fabs(p.position.x - (2.0f - row.x)) < 1e-5f) {
                ++nearEnd;
                EXPECT_EQ(p.alpha, 255);
            }
        }
        // Both long edges contribute a vertex at the cut and at the near end, so fewer than two
        // would mean that part of the strip was lost.
        EXPECT_GE(cut, 2);
        EXPECT_GE(nearEnd, 2);
    }
}

// hide keeps the mesh object but sets its counts to 0, so a later build can fill it again.
TEST_F(XCharacterShadowBuildTest, hideEmptiesTheMeshAndTakesTheShadowOutOfTheRooms)
{
    buildAt({2.0f, 0.0f, 2.0f});
    ASSERT_GT(m_shadow->getShadowMesh()->getTriangleCount(), 0);
    m_shadow->hide();
    EXPECT_FALSE(m_shadow->isInRoom());
    EXPECT_EQ(m_shadow->getShadowMesh()->getTriangleCount(), 0);
    EXPECT_EQ(m_shadow->getShadowMesh()->getVertexCount(), 0);
}

// The crate room whose floor draws nothing (the sky's surface).
class XCharacterShadowUndrawnFloorTest : public XCharacterShadowBuildTest
{
protected:
    XCharacterShadowUndrawnFloorTest()
        : XCharacterShadowBuildTest(testworld::dynamicBox(), [](testworld::WrittenWorld& written) {
              levelwriter::giveMaterial(written, "A.floor", "sky", "Dusk");
          })
    {}
};

// At (2, 2) the walls are farther away than the radius, so the undrawn floor is the one surface in
// reach and the mesh must be empty. Moving next to the west wall shows that the skipping goes by
// surface and not by room.
TEST_F(XCharacterShadowUndrawnFloorTest, aSurfaceThatDrawsNoPolygonsCastsNothing)
{
    buildAt({2.0f, 0.0f, 2.0f});
    EXPECT_TRUE(shadowPoints(*m_shadow).empty());
    // The wall beside it still takes one.
    buildAt({0.25f, 0.0f, 2.0f});
    EXPECT_FALSE(shadowPoints(*m_shadow).empty());
}

// A room whose floor is tiled in unit squares, so that a wide shadow gathers many polygons.
testworld::WorldDesc tiledRoom()
{
    testworld::WorldDesc desc;
    const int room = desc.addRoom("A");
    desc.addBox(room, {0.0f, 0.0f, 0.0f}, {10.0f, 10.0f, 10.0f}, {{levelwriter::Face::Floor}, {}});
    for (int x = 0; x < 10; ++x) {
        for (int z = 0; z < 10; ++z) {
            const float x0 = static_cast<float>(x);
            const float z0 = static_cast<float>(z);
            desc.addPolygon(room, "Tile" + std::to_string(x) + "_" + std::to_string(z),
                            levelwriter::facing({{x0, 0, z0}, {x0 + 1, 0, z0}, {x0 + 1, 0, z0 + 1}, {x0, 0, z0 + 1}},
                                                {x0 + 0.5f, 1.0f, z0 + 0.5f}));
        }
    }
    return desc;
}

// Has its own set-up because the radius must be 2: the shadow then spans 4 by 4 units, enough to
// outgrow the capacity it starts with.
class XCharacterShadowGrowthTest : public ::testing::Test
{
protected:
    XCharacterShadowGrowthTest() { m_rooms.build(&m_world.level(), {0, 1, 0}); }
    ~XCharacterShadowGrowthTest() override { m_shadow.reset(); }

    RecordingEngine m_engine;
    ShadowClassScope m_class{2.0f};
    testworld::LoadedWorld m_world{tiledRoom(), testworld::sampleSharedDB()};
    X_LevelRuntimeRoomContainer m_rooms;
    std::unique_ptr<X_CharacterShadow> m_shadow = std::make_unique<X_CharacterShadow>();
};

// Takes the mesh through four steps: growth from empty, an empty build, a refill that fits, and an
// addition that does not fit. The expected capacities are worked out from the measured counts, so
// the test does not depend on how many triangles the cutting yields.
TEST_F(XCharacterShadowGrowthTest, theMeshGrowsWithHeadroomFromEmptyAndNeverShrinks)
{
    P_TriangleMesh& mesh = *m_shadow->getShadowMesh();
    // Sixteen whole tiles under the shadow: more than the first 50 triangles.
    m_shadow->build(m_rooms.getRoom(0), M43(M3(), V3(5.0f, 0.0f, 5.0f)));
    const int triangles = mesh.getTriangleCount();
    const int vertices = mesh.getVertexCount();
    // More than 50 is needed twice: to force the first growth, and so that the doubled count later
    // exceeds the capacity of triangles + 50.
    ASSERT_GT(triangles, 50);
    EXPECT_EQ(mesh.getTriangleCapacity(), triangles + 50);
    // An empty mesh has no ratio of vertices to triangles to scale by, so the vertex capacity
    // stays at 100 or rises to just what was added.
    EXPECT_EQ(mesh.getVertexCapacity(), std::max(100, vertices)) << "from no triangles: at least what was added";

    // Nothing under it: the counts go, the room stays.
    m_shadow->build(m_rooms.getRoom(0), M43(M3(), V3(5.0f, 5.0f, 5.0f)));
    EXPECT_EQ(mesh.getTriangleCount(), 0);
    EXPECT_EQ(mesh.getTriangleCapacity(), triangles + 50);
    EXPECT_EQ(mesh.getVertexCapacity(), std::max(100, vertices));

    // The same again fits without growing.
    m_shadow->build(m_rooms.getRoom(0), M43(M3(), V3(5.0f, 0.0f, 5.0f)));
    EXPECT_EQ(mesh.getTriangleCount(), triangles);
    EXPECT_EQ(mesh.getTriangleCapacity(), triangles + 50);

    // A second geometry in the same frame that does not fit: 50 more triangles of headroom, and vertices in the
    // proportion the mesh holds them; what was laid first stays.
    std::vector<ShadowPoint> first = shadowPoints(*m_shadow);
    X_LevelRuntimeRoom& room = *m_rooms.getRoom(0);
    // Unlike build, addGeometry appends to what the mesh holds. Laying the same room again in the
    // same frame must therefore double both counts exactly.
    m_shadow->addGeometry(M43(M3(), V3(5.0f, 0.0f, 5.0f)),
                          static_cast<X_LevelDBImportRoom*>(room.getLevelDBRoom())->getCollisionTree(),
                          room.getStaticMeshObject(0), V3(0.0f, 0.0f, 0.0f));
    EXPECT_EQ(mesh.getTriangleCount(), 2 * triangles);
    EXPECT_EQ(mesh.getVertexCount(), 2 * vertices);
    EXPECT_EQ(mesh.getTriangleCapacity(), 2 * triangles + 50);
    // Integer arithmetic that multiplies before it divides: with, say, 80 vertices for 64
    // triangles, 50 * 80 / 64 gives 62 extra vertices. Dividing first would round the ratio down
    // to 1 and give 50.
    EXPECT_EQ(mesh.getVertexCapacity(), 2 * vertices + 50 * vertices / triangles);
    const std::vector<ShadowPoint> both = shadowPoints(*m_shadow);
    ASSERT_EQ(both.size(), 2 * first.size());
    // The first half must survive the growth in its old order, and the second half must repeat it
    // vertex for vertex.
    for (std::size_t i = 0; i < first.size(); ++i) {
        EXPECT_EQ(both[i].position, first[i].position) << i;
        EXPECT_EQ(both[i + first.size()].position, first[i].position) << i;
        EXPECT_EQ(both[i].alpha, first[i].alpha) << i;
    }
}

// ---- the character's shadows

// The thug in the crate room at (2, 2), facing along z, with the shadows of the detail set up.
class XCharacterShadowStageTest : public ::testing::Test, protected charactertest::ThugSetUp
{
protected:
    // Leaves the shadow class unset: each test sets it with the radius and orientation it needs,
    // and one row needs it missing. The edit changes the content files for derived fixtures.
    explicit XCharacterShadowStageTest(const charactertest::CharacterContent::Edit& edit = {}) : ThugSetUp(edit)
    {
        m_rooms.build(&m_world.level(), {0, 1, 0});
    }
    // Releases the character while the rooms and the world it stands in still exist.
    ~XCharacterShadowStageTest() override { m_thug.release(); }

    X_LevelRuntimeRoom* roomA() { return m_rooms.getRoom(0); }
    // The shadows are created in here according to the detail, so the shadow class must be set
    // before the call; they are not laid on the floor until updateShadows. The transform carries
    // the heading alone, the place being a separate argument.
    void placeThug(int detail, float heading = 0.0f)
    {
        X_CharacterConfig config = charactertest::thugConfig();
        config.shadowDetail = detail;
        initThug(m_thug, false, config);
        M43 transform(turnedAboutUp(heading), V3());
        m_thug.placeAt(roomA(), V3(2.0f, 0.0f, 2.0f), transform);
        m_thug.attachToScene();
    }
    int shadowCount() const { return (m_thug.getShadow(0) ? 1 : 0) + (m_thug.getShadow(1) ? 1 : 0); }

    testworld::LoadedWorld m_world{testworld::dynamicBox(), testworld::sampleSharedDB()};
    X_LevelRuntimeRoomContainer m_rooms;
    X_Character m_thug;
};

// The count is checked before the first update, which shows that it is settled when the character
// is set up. The last row asks for two shadows without the class and must get none.
TEST_F(XCharacterShadowStageTest, theDetailGivesNoneOneOrTwoShadowsAndOnlyOnceTheClassIsSet)
{
    struct Row
    {
        int detail;
        bool classSet;
        int shadows;
    };
    const Row rows[] = {{0, true, 0}, {1, true, 1}, {2, true, 2}, {2, false, 0}};
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "detail " << row.detail << ", class set " << row.classSet);
        if (row.classSet) {
            X_CharacterShadow::initClass(kShadowPicture, kShadowAlpha, 0.5f, false);
        }
        placeThug(row.detail);
        EXPECT_EQ(shadowCount(), row.shadows);
        m_thug.updateShadows();
        for (int i = 0; i < row.shadows; ++i) {
            EXPECT_TRUE(m_thug.getShadow(i)->isInRoom()) << i;
            EXPECT_GT(m_thug.getShadow(i)->getShadowMesh()->getTriangleCount(), 0) << i;
        }
        // The character goes before the class does, so the live count shows that release itself
        // destroyed the shadows.
        m_thug.release();
        EXPECT_EQ(X_CharacterShadow::getLiveCount(), 0) << "the shadows go with the character";
        // Also needed for the last row, which relies on the class being unset by the round before
        // it.
        X_CharacterShadow::deinitClass();
    }
}

// The two unoriented rows must give the same unturned frame for both headings, while the oriented
// ones must follow the character's rotation. The heading of 1.2 is what tells the cases apart.
TEST_F(XCharacterShadowStageTest, oneShadowLiesUnderTheWholeCharacterOnTheFloorTurningWithItOnlyWhenOriented)
{
    struct Row
    {
        bool oriented;
        float heading;
    };
    const Row rows[] = {{false, 0.0f}, {false, 1.2f}, {true, 0.0f}, {true, 1.2f}};
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "oriented " << row.oriented << ", heading " << row.heading);
        const ShadowClassScope shadows(0.5f, row.oriented);
        placeThug(1, row.heading);
        m_thug.updateShadows();
        const X_CharacterShadow& shadow = *m_thug.getShadow(0);
        // The cast names the base whose getMatrix is meant, the level object's placement in the
        // room.
        const M43& placed = static_cast<const X_LevelRuntimeObjectBase&>(shadow).getMatrix();
        const V3 feet = m_thug.getPosition() + m_thug.getCameraTargetOffset();
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(placed.t[k], feet[k], 1e-5f) << k;
        }
        EXPECT_NEAR(placed.t.y, 0.0f, 0.02f) << "on the floor the thug stands on, its capsule a hair above it";
        const M3 expected = row.oriented ? m_thug.getMatrix().R : M3();
        for (int r = 0; r < 3; ++r) {
            for (int k = 0; k < 3; ++k) {
                EXPECT_NEAR(placed.R.row[r][k], expected.row[r][k], 1e-5f) << r << " " << k;
            }
        }
        EXPECT_GT(m_thug.getShadow(0)->getShadowMesh()->getTriangleCount(), 0);
        // Ends the character inside the round, before the scope above frees the class and the next
        // row sets it up with another orientation.
        m_thug.release();
    }
}

TEST_F(XCharacterShadowStageTest, footShadowsLieUnderTheLeftThenTheRightShadowBone)
{
    // This local scope ends before the fixture's destructor releases the character, so the two
    // shadows briefly outlive their class, a case the first test covers.
    const ShadowClassScope shadows(0.25f, true);
    placeThug(2, 0.7f);
    m_thug.updateShadows();
    const X_SharedDBSkeleton& skeleton = *m_thug.getSkeleton();
    KF2::KF_ObjectAnimation& bones = *m_thug.getMesh()->getSkeleton();
    const std::os* names[2] = {&skeleton.getLeftShadowBoneName(), &skeleton.getRightShadowBoneName()};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        // The skeleton's bone names are looked up without regard to case. The result is
        // dereferenced unchecked, so a skeleton lacking either bone would crash the test.
        P_VirtualObject& bone = *bones.findNodeNoCase(names[i]->c_str());
        // Brings the bone's matrix up to date before its position is read on the next line.
        bone.calculateObjectToWorldMatrix();
        const V3 expected =
            m_thug.getMatrix().transformPoint(bone.objectToWorld().t + m_thug.getCameraTargetOffset());
        const M43& placed = static_cast<const X_LevelRuntimeObjectBase&>(*m_thug.getShadow(i)).getMatrix();
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(placed.t[k], expected[k], 1e-4f) << k;
        }
        EXPECT_EQ(placed.R, m_thug.getMatrix().R) << "oriented foot shadows turn with the character";
    }
}

// setDead alone is not expected to change the shadows; the next updateShadows takes both out in
// one call, without a fade. The shadow objects stay, which is why reviving can lay them again.
TEST_F(XCharacterShadowStageTest, aDeadCharactersShadowsGoAtOnceAndComeBackWhenItIsRevived)
{
    const ShadowClassScope shadows(0.25f, false);
    placeThug(2);
    m_thug.updateShadows();
    ASSERT_TRUE(m_thug.getShadow(0)->isInRoom());
    m_thug.setDead(true);
    m_thug.updateShadows();
    for (int i = 0; i < 2; ++i) {
        EXPECT_FALSE(m_thug.getShadow(i)->isInRoom()) << i;
        EXPECT_EQ(m_thug.getShadow(i)->getShadowMesh()->getTriangleCount(), 0) << i;
    }
    m_thug.setDead(false);
    m_thug.updateShadows();
    for (int i = 0; i < 2; ++i) {
        EXPECT_TRUE(m_thug.getShadow(i)->isInRoom()) << i;
        EXPECT_GT(m_thug.getShadow(i)->getShadowMesh()->getTriangleCount(), 0) << i;
    }
    // Taken out of the level, the character takes its shadows with it.
    m_thug.removeFromLevel();
    EXPECT_FALSE(m_thug.getShadow(0)->isInRoom());
    EXPECT_FALSE(m_thug.getShadow(1)->isInRoom());
}

// The thug's skin without shadows.
class XCharacterShadowlessSkinTest : public XCharacterShadowStageTest
{
protected:
    XCharacterShadowlessSkinTest()
        : XCharacterShadowStageTest([](const std::filesystem::path& root) {
              const std::filesystem::path skin = root / "Skins" / "Thug.txt";
              std::ifstream in(skin);
              std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
              const std::string key = "ShadowsEnabled = 1";
              // If the key is missing, find returns npos and replace throws, so a changed skin
              // file stops the test instead of letting it run with shadows enabled.
              text.replace(text.find(key), key.size(), "ShadowsEnabled = 0");
              // The text has been read in full by now, so the file can be overwritten. The
              // temporary stream flushes and closes at the end of the statement, before the
              // content is loaded.
              std::ofstream(skin) << text;
          })
    {}
};

// The detail asks for two shadows and the class is set, so the skin's switch is the one thing that
// can bring the count to 0. updateShadows must also cope with having no shadows to place.
TEST_F(XCharacterShadowlessSkinTest, aSkinWithoutShadowsCastsNone)
{
    const ShadowClassScope shadows(0.25f, false);
    placeThug(2);
    EXPECT_EQ(shadowCount(), 0);
    m_thug.updateShadows();
    EXPECT_EQ(X_CharacterShadow::getLiveCount(), 0);
}

} // namespace
