// The marks themselves: how a hit's square is projected, clipped, mapped onto its page rectangle and faded into the
// meshes of a room or a dynamic object; how those meshes grow; the service's budgets; marks riding a moving object
// and vanishing when it lets them go; and the saved marks coming back by room and object name.

#include "effects/X_DecalImplementation.h"
#include "effects/X_DecalMeshCombination.h"
#include "effects/X_DecalMessage.h"
#include "effects/X_ParticleSystemImplementation.h"
#include "leveldb/X_LevelDBDynamicMesh.h"
#include "leveldb/X_LevelPolygon.h"
#include "levelimport/X_LevelDBImportLevel.h"
#include "messages/X_Message.h"
#include "messages/X_MessageNameTable.h"
#include "messages/X_MessageQueue.h"
#include "messages/X_TimeUpdate.h"
#include "runtime/X_LevelRuntimeRoom.h"
#include "scripting/X_LevelRuntimeDynamicObject.h"
#include "shareddb/X_SharedDBDecal.h"
#include "tests/effects/ParticleWorldSupport.h"
#include "tests/support/DumpCapture.h"
#include "tests/support/ForgedNumbers.h"
#include "tests/support/ManualClock.h"
#include "tests/support/TestWorld.h"

#include "G_Image.h"
#include "O_MemoryFile.h"
#include "O_Random.h"
#include "P_Primitive.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {
using namespace particletest;
using M43 = M_Matrix4x3Template<float>;
using M3 = M_Matrix3Template<float>;
using V3 = M_Vector3Template<float>;

// The settings a test may vary in the "default" texture of "Hole". The defaults give an upright,
// unmirrored mark that reaches 0.1 metres from its centre.
struct MarkTexture
{
    float radius = 0.1f;
    int flip = 0;
    float rotation = 0.0f;
};

// "Hole": a 32-pixel bitmap for every material but glass, which takes no mark; each hit starts a spark.
std::string markDecal(const MarkTexture& t)
{
    // The radius is written as both minimum and maximum, so a mark's size is not left to chance
    // and tests can name exact edges. The metal texture has its own fixed settings and ignores the
    // argument.
    return "[Hole]\n{\n[Materials]\n{\n[default]\n{\nFilename = hole.tga\nAlphaFilename = hole_a.tga\n"
           "MinimumRadius = " + std::to_string(t.radius) + "\nMaximumRadius = " + std::to_string(t.radius) +
           "\nRotationRandom = " + std::to_string(t.rotation) + "\nBitmapFlipRandom = " + std::to_string(t.flip) +
           "\nDualSided = 0\nAdultContent = 0\n}\n[metal]\n{\nFilename = metal.tga\nAlphaFilename = metal_a.tga\n"
           "MinimumRadius = 0.1\nMaximumRadius = 0.1\nRotationRandom = 0\nBitmapFlipRandom = 0\nDualSided = 1\n"
           "AdultContent = 0\n}\n}\n[NoDecalMaterial]\n{\nName = glass\n}\n[message]\n{\n"
           "String = this->PS_StartEffect( Spark, \"\" );\n}\n}\n";
}

// A hit on a surface whose normal is row 1, at the point given.
M43 hitOn(const V3& point, const V3& normal, const V3& along)
{
    // With kUp and kEast the cross product is (0, 0, 1), so the three rows form the identity. The
    // normal and the direction along the surface must be unit vectors at right angles, as nothing
    // here normalises them.
    const V3 side = along.cross(normal);
    return M43(M3(along.x, along.y, along.z, normal.x, normal.y, normal.z, side.x, side.y, side.z), point);
}

// A box room "A" of 10 metres, its floor "default" and its north wall "metal"; optionally a crate "Crate" of 1 metre
// on the floor that rises 2 metres in 2 seconds ("Rise").
testworld::WorldDesc markWorld(const char* roomName, bool crate)
{
    // Callers count on this being room 0. The crate is given by its centre and half sizes, so it
    // covers y from 0 to 1 and its top lies 1 metre above the floor.
    testworld::WorldDesc world;
    const int room = world.addRoom(roomName);
    world.addBox(room, {0, 0, 0}, {10, 10, 10});
    if (crate) {
        world.addDynamicBox(room, "Crate", {3, 0.5f, 3}, {0.5f, 0.5f, 0.5f});
    }
    return world;
}

// Adds the animation to the written level before it is loaded. It is handed over for each world,
// so it has to accept one without a crate and leave it untouched.
void riseEdit(testworld::WrittenWorld& written)
{
    if (written.level.dynamicMeshes.empty()) {
        return;
    }
    levelwriter::DynamicMeshDesc& crate = written.level.dynamicMeshes.at(0);
    crate.flags.continuousUpdate = true;
    levelwriter::AnimationDesc animation;
    animation.key = "Rise";
    animation.duration = 2.0f;
    // The start is the crate's resting place, so starting the animation causes no jump; the end
    // differs only in y, from 0.5 to 2.5.
    animation.start = levelwriter::M43(levelwriter::M3(), {3, 0.5f, 3});
    animation.end = levelwriter::M43(levelwriter::M3(), {3, 2.5f, 3});
    animation.pathCurve.samples = {{0.0f}, {2.0f}};
    crate.animations = {animation};
}

// Holds a small world and a decal service around it. A test calls build() for the service and
// load() for the world, then marks surfaces either through hit(), which goes through the service,
// or through mark(), which fills a combination directly.
class XDecalMeshCombinationTest : public ParticleWorldTest
{
protected:
    void SetUp() override
    {
        ParticleWorldTest::SetUp();
        // The granularity and the two budgets belong to the classes, not to an object, so a test's
        // changes would leak into later tests. They are remembered here and put back in TearDown.
        m_previousGranularity = X_DecalMeshCombination::getAllocationGranularity();
        m_previousRoomBudget = X_DecalImplementation::getMaximumTrianglesPerRoom();
        m_previousObjectBudget = X_DecalImplementation::getMaximumTrianglesPerDynamicObject();
        // The message in the decal text starts an effect called "Spark", so that effect and its
        // particle file must exist before a hit goes through the service.
        writeParticles(emitterFile(1.0f), "Particles/spark.ps");
        definitions(effectOf("Spark", {}, entryOf("Default", nullptr, "spark.ps", 1)));
        m_particleService = std::make_unique<X_ParticleSystemImplementation>(m_particles.get(), "Combination.rps", false);
        const std::string folder = m_db.path() + "/Decals/";
        std::filesystem::create_directories(folder);
        // The decal text names these four files. The two textures differ in size, 32 and 16
        // pixels, while each alpha bitmap matches its own colour bitmap.
        G_Image(32, 32).save((folder + "hole.tga").c_str());
        G_Image(32, 32).save((folder + "hole_a.tga").c_str());
        G_Image(16, 16).save((folder + "metal.tga").c_str());
        G_Image(16, 16).save((folder + "metal_a.tga").c_str());
    }
    void TearDown() override
    {
        // Users go before what they point to: the crate before its room, the service before the
        // decals and the particle service. It is done by hand because member destructors would run
        // only after the base class's TearDown.
        m_crate.reset();
        m_service.reset();
        m_rooms.reset();
        m_world.reset();
        m_decals.reset();
        m_particleService.reset();
        X_DecalMeshCombination::setAllocationGranularity(m_previousGranularity);
        // The budget setters are called through an object, so a short-lived service without decals
        // or particles is enough to restore the shared values.
        X_DecalImplementation service(nullptr, nullptr, nullptr, false);
        service.setMaximumTrianglesPerRoom(m_previousRoomBudget);
        service.setMaximumTrianglesPerDynamicObject(m_previousObjectBudget);
        ParticleWorldTest::TearDown();
    }

    // Makes a new decal container and service from the given settings. Marks of an earlier service
    // are lost, and references from record() taken before this call must not be used after it.
    X_DecalImplementation& build(const MarkTexture& texture = {})
    {
        // The service keeps a raw pointer to the container, so it has to go first.
        m_service.reset();
        m_decals.reset();
        m_db.write("Decals/Decals.txt", markDecal(texture));
        m_decals = std::make_unique<X_SharedDBDecalContainer>("Decals", "Decals.txt", *m_materials);
        m_service = std::make_unique<X_DecalImplementation>(m_decals.get(), nullptr, m_particleService.get(), false);
        return *m_service;
    }
    // The world loaded and its rooms built; with a crate, its dynamic object in room 0.
    void load(const testworld::WorldDesc& desc)
    {
        // Marks sit in rooms and on the crate, so the service drops them while the old rooms still
        // exist; only then are the rooms and the level under them freed. The service itself
        // survives, which lets a test load a saved chunk into a new world.
        m_crate.reset();
        if (m_service) {
            m_service->reset();
        }
        m_rooms.reset();
        m_world.reset();
        m_world = std::make_unique<testworld::LoadedWorld>(desc, nullptr, riseEdit);
        const char* room = desc.room(0).name.c_str();
        // A mark goes only onto polygons of the material that was hit, so the floor and the north
        // wall get different ones to tell them apart.
        m_world->setMaterial(std::string(room) + ".floor", material("default"));
        m_world->setMaterial(std::string(room) + ".north", material("metal"));
        m_rooms = std::make_unique<X_LevelRuntimeRoomContainer>();
        m_rooms->build(&m_world->level(), {0, 1, 0});
        // The world's description may have no crate. Then m_crate stays null, and tests using the
        // crate must check for that.
        if (m_world->level().getDynamicMeshContainer()->find(std::os("Crate.DO"))) {
            for (const char* face : {"ceiling", "floor", "north", "south", "east", "west"}) {
                // A face name that the box does not have is reported by std::invalid_argument. It
                // is swallowed so that the remaining faces still get their material.
                try {
                    m_world->setMaterial(std::string("Crate.") + face, material("default"));
                } catch (const std::invalid_argument&) {
                }
            }
            m_crate = std::make_unique<X_LevelRuntimeDynamicObject>(&m_clock);
            m_crate->init("Crate.DO", m_world->level().getDynamicMeshContainer()->find(std::os("Crate.DO")),
                          m_rooms->getRoom(0), nullptr, nullptr, nullptr, nullptr, 3.0f);
            m_crate->buildMessageLists(&m_names);
            m_crate->computeRelativeFrames(m_crate.get());
        }
    }
    X_SharedDBSurfaceMaterial* material(const char* name) const { return m_materials->find(name); }
    X_LevelRuntimeRoom* room() const { return m_rooms->getRoom(0); }
    // The record of one texture of the only decal; index 0 is the one used for "default" surfaces.
    // Needs build() first, and the reference must not outlive the service.
    const X_DecalTextureRecord& record(int texture = 0) const
    {
        return m_service->getTextureRecords()[0][static_cast<std::size_t>(texture)];
    }
    // Takes the service's full path: the name is parsed, checked, then used to create the mark, so
    // budgets, refused materials and the spark all apply. A null surface stands for a hit on a
    // character.
    void hit(const M43& where, const char* surface)
    {
        X_DecalMessage_CreateDecal line;
        line.parseArguments("Hole");
        m_service->checkCreateDecal(line);
        m_service->createDecal(line, room(), where, surface ? material(surface) : nullptr, V3());
    }
    // One mark built straight into the combination of the room, the hit frame being the room's own.
    void mark(X_DecalMeshCombination& marks, const M43& where, const char* surface, int texture = 0,
              const V3& offset = V3())
    {
        // This static call leaves the frame and the mirroring in state shared by the whole class.
        // buildDecal is not given the hit's place and takes it from there, so no other
        // prepareDecal may come between the two calls.
        X_DecalMeshCombination::prepareDecal(record(texture), where, offset);
        marks.buildDecal(record(texture), material(surface), M43(), room(), &m_world->tree(room()->getName()->c_str()),
                         room()->getStaticMeshObject(0), V3());
    }
    // Advances one frame of the crate. The clock and the time update move by the same step, so the
    // crate sees one consistent time; activity is updated before the object itself. Needs a world
    // with a crate.
    void frame(float delta)
    {
        m_clock.advance(delta);
        m_time.advance(delta);
        m_crate->updateActivity(m_time);
        m_crate->update(m_time);
    }
    // Parses a line of script and sends it. The message takes effect during the call: a test
    // checks the result of hiding the crate on the very next line, without a frame between.
    static void send(const char* line)
    {
        const X_MessagePointer message(X_Message::parseText(line));
        X_MessageQueue::send(message.get(), X_ObjectID());
    }

    // Declared so that whatever is pointed to comes before its user. Members are destroyed in
    // reverse, so even without TearDown the service would go before the decals, and the crate
    // before the clock it holds.
    std::unique_ptr<X_ParticleSystemImplementation> m_particleService;
    std::unique_ptr<X_SharedDBDecalContainer> m_decals;
    std::unique_ptr<testworld::LoadedWorld> m_world;
    std::unique_ptr<X_LevelRuntimeRoomContainer> m_rooms;
    std::unique_ptr<X_DecalImplementation> m_service;
    ManualClock m_clock;
    X_TimeUpdate m_time;
    X_MessageNameTable m_names;
    std::unique_ptr<X_LevelRuntimeDynamicObject> m_crate;

private:
    // Placeholders only; SetUp overwrites all three before a test can change the shared values.
    int m_previousGranularity = 1100;
    int m_previousRoomBudget = 1100;
    int m_previousObjectBudget = 200;
};

const V3 kUp(0, 1, 0);
const V3 kEast(1, 0, 0);

// Vertex k of the mesh: position, texture coordinates and alpha.
struct MarkVertex
{
    V3 position;
    float u = 0.0f;
    float v = 0.0f;
    int alpha = 0;
};
// Copies one vertex out so that it can be compared after the mesh is unlocked. It locks the mesh
// itself, so callers unlock before they call it.
MarkVertex markVertex(P_TriangleMeshBase& mesh, int k)
{
    mesh.lock();
    MarkVertex out{mesh.getPosition(k), mesh.getTextureCoordinate(k, 0).x, mesh.getTextureCoordinate(k, 0).y,
                   mesh.getDiffuseRGBA(k).a};
    mesh.unlock();
    return out;
}

// The bytes of a saved chunk with one 32-bit value replaced.
void patch(std::vector<unsigned char>& bytes, std::size_t at, std::uint32_t value)
{
    // Copies bytes instead of writing through an integer pointer because the offset need not be
    // aligned. The caller must keep the offset plus 4 within the buffer; it is not checked.
    std::memcpy(bytes.data() + at, &value, 4);
}

TEST_F(XDecalMeshCombinationTest, aMarkIsTheHitsSquareOnTheSurfacesOfItsMaterialFadingWithDepth)
{
    build();
    load(markWorld("A", false));
    struct Row
    {
        const char* what;
        V3 at;
        const char* surface;
        V3 offset;
        int triangles;
        int cornerAlpha;
    };
    const float r = 0.1f;
    // The floor is parallel to the square, so all vertices fade alike. The expected alpha fits 255
    // * (1 - (depth / radius)^3): half the radius gives 255 * 0.875 = 223.125, stored as 223, and
    // the full radius gives 0. At exactly the radius the triangles are still built, though
    // invisible. In the last row (0, 1, 0) + (0, -1, 0) is zero, which leaves no direction to
    // project along.
    const Row rows[] = {
        {"mid-way on the floor", {5, 0, 5}, "default", {}, 4, 255},
        {"another material", {5, 0, 5}, "metal", {}, 0, 0},
        {"the floor half the radius below", {5, r / 2, 5}, "default", {}, 4, 223},
        {"the floor at the radius below", {5, r, 5}, "default", {}, 4, 0},
        {"the floor beyond the radius", {5, 2 * r, 5}, "default", {}, 0, 0},
        {"an offset that cancels the normal", {5, 0, 5}, "default", {0, -1, 0}, 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        X_DecalMeshCombination marks;
        marks.setInitialPosition(room(), V3(), M3());
        mark(marks, hitOn(row.at, kUp, kEast), row.surface, 0, row.offset);
        // The count goes up even if no triangle comes out, so it must not be read as the number of
        // visible marks.
        EXPECT_EQ(marks.getDecalCount(), 1) << "every build counts";
        EXPECT_EQ(marks.getTriangleCount(), row.triangles);
        // The mesh for a material is made only once there is something to put in it, so a mark
        // without triangles leaves a null here.
        P_TriangleMesh* mesh = marks.getMesh(record().material);
        if (row.triangles == 0) {
            EXPECT_EQ(mesh, nullptr);
            EXPECT_EQ(marks.getEngineObject(true), nullptr) << "nothing to draw";
            continue;
        }
        ASSERT_NE(mesh, nullptr);
        ASSERT_EQ(mesh->getVertexCount(), 5) << "four corners and the centre";
        ASSERT_EQ(mesh->getTriangleCount(), 4);
        EXPECT_NE(marks.getEngineObject(true), nullptr);
        const X_DecalTextureRecord& hole = record();
        // The starting values lie outside the 0 to 1 range of a texture page, so the first vertex
        // replaces them all.
        float uMin = 2;
        float uMax = -1;
        float vMin = 2;
        float vMax = -1;
        for (int k = 0; k < 5; ++k) {
            const MarkVertex v = markVertex(*mesh, k);
            EXPECT_NEAR(v.position.y, 0.0f, 1e-5f) << "on the floor";
            // The square reaches the radius along each axis, not along its diagonal: with 0.1 the
            // corners lie at x and z of 4.9 and 5.1.
            EXPECT_LE(std::fabs(v.position.x - 5), r + 1e-5f);
            EXPECT_LE(std::fabs(v.position.z - 5), r + 1e-5f);
            EXPECT_EQ(v.alpha, row.cornerAlpha) << "vertex " << k;
            uMin = std::min(uMin, v.u);
            uMax = std::max(uMax, v.u);
            vMin = std::min(vMin, v.v);
            vMax = std::max(vMax, v.v);
        }
        // The bitmap is one rectangle of a larger page. The corners must reach its edges exactly;
        // beyond them a mark would show its neighbours on the page, short of them it would lose
        // part of its picture.
        EXPECT_NEAR(uMin, hole.originU, 1e-5f);
        EXPECT_NEAR(uMax, hole.originU + hole.sizeU, 1e-5f);
        EXPECT_NEAR(vMin, hole.originV, 1e-5f);
        EXPECT_NEAR(vMax, hole.originV + hole.sizeV, 1e-5f);
        const MarkVertex centre = markVertex(*mesh, 0);
        EXPECT_NEAR(centre.u, hole.originU + hole.sizeU / 2, 1e-5f);
        for (int t = 0; t < 4; ++t) {
            // Indices are read under one short lock, released before markVertex below takes its
            // own.
            mesh->lock();
            const int a = mesh->getTriangleVertex(t, 0);
            const int b = mesh->getTriangleVertex(t, 1);
            const int c = mesh->getTriangleVertex(t, 2);
            mesh->unlock();
            EXPECT_EQ(a, 0) << "a fan round the centre";
            // The cross product of two edges from the centre gives the side the triangle faces. A
            // reversed winding would turn the sign negative, and this texture is not dual-sided.
            const V3 n = (markVertex(*mesh, b).position - markVertex(*mesh, a).position)
                             .cross(markVertex(*mesh, c).position - markVertex(*mesh, a).position);
            EXPECT_GT(n.dot(kUp), 0.0f) << "facing the way the floor faces";
        }
    }
}

TEST_F(XDecalMeshCombinationTest, aMarkCutByAnEdgeKeepsOnlyWhatLiesOnTheSurface)
{
    build();
    load(markWorld("A", false));
    X_DecalMeshCombination marks;
    marks.setInitialPosition(room(), V3(), M3());
    // Half over the floor's west edge, where the wall (another material) rises.
    mark(marks, hitOn({0, 0, 5}, kUp, kEast), "default");
    // The hit is at x = 0, so the square runs from -0.1 to 0.1 and only 0 to 0.1 has floor under
    // it. The number of vertices depends on how the clipping cuts the square, so it is not fixed
    // here.
    P_TriangleMesh* mesh = marks.getMesh(record().material);
    ASSERT_NE(mesh, nullptr);
    for (int k = 0; k < mesh->getVertexCount(); ++k) {
        const MarkVertex v = markVertex(*mesh, k);
        EXPECT_GE(v.position.x, -1e-5f);
        EXPECT_LE(v.position.x, 0.1f + 1e-5f);
        // Clipping must cut the texture coordinates along with the positions. Since x = 0 is the
        // middle of the square, u there is the middle of the rectangle; squeezing the whole bitmap
        // into the remaining half would fail here.
        EXPECT_GE(v.u, record().originU + record().sizeU / 2 - 1e-5f) << "only the eastern half of the bitmap";
    }
}

TEST_F(XDecalMeshCombinationTest, theBitmapIsMirroredAboutHalfTheTimeOnlyWhereTheTextureAsksIt)
{
    // No world is loaded: preparing a decal needs only its texture record and the frame of the
    // hit.
    for (const int flip : {0, 1}) {
        SCOPED_TRACE(flip);
        build({0.1f, flip, 3.0f});
        // A fixed seed makes the run repeatable, so the bounds below cannot fail by chance from
        // one run to the next.
        O_Random::seed(7);
        int mirrored = 0;
        for (int i = 0; i < 400; ++i) {
            X_DecalMeshCombination::prepareDecal(record(), hitOn({5, 0, 5}, kUp, kEast), V3());
            // Mirroring shows as a negative factor on u; the frame itself is not mirrored.
            mirrored += X_DecalMeshCombination::getUFactor() < 0 ? 1 : 0;
            const M43& f = X_DecalMeshCombination::getDecalFrame();
            ASSERT_NEAR(f.R.row[1].dot(kUp), 1.0f, 1e-5f) << "the rotation turns about the normal";
            // Rows 0 and 2 have to stay at right angles after the random turn, or the square would
            // become a slanted parallelogram.
            ASSERT_NEAR(f.R.row[0].dot(f.R.row[2]), 0.0f, 1e-5f);
        }
        if (flip) {
            // With an even chance 400 tries give 200 on average with a standard deviation of 10,
            // so the bounds lie five deviations away on either side.
            EXPECT_GT(mirrored, 150);
            EXPECT_LT(mirrored, 250);
        } else {
            EXPECT_EQ(mirrored, 0);
        }
    }
}

TEST_F(XDecalMeshCombinationTest, aMeshGrowsOnlyWhenAMarkNoLongerFits)
{
    build();
    load(markWorld("A", false));
    struct Row
    {
        const char* what;
        int granularity;
        int marks;
        int triangleCapacity;
        int vertexCapacity;
    };
    // In the third row the spare room for vertices follows the ratio so far, 10 vertices to 8
    // triangles, which gives 10 for 8 spare triangles. An empty mesh has no such ratio, so the
    // last row uses 2G = 4: max(2, 0 + 2 + 4) = 6 triangles and max(4, 0 + 4 + 5) = 9 vertices.
    const Row rows[] = {
        // A fresh mesh holds G triangles and 2G vertices.
        {"one mark in a fresh mesh", 8, 1, 8, 16},
        {"two marks fill the triangles exactly", 8, 2, 8, 16},
        // 12 > 8: max(8, 8 + 8 + 4) triangles, max(16, 10 + 8 * 10 / 8 + 5) vertices.
        {"a third mark grows the mesh", 8, 3, 20, 25},
        // The first mark is larger than the fresh mesh: the margin of an empty mesh is 2G.
        {"a mark larger than the fresh mesh", 2, 1, 6, 9},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Must be set before the first mark, as that mark makes the mesh with the granularity then
        // in force.
        X_DecalMeshCombination::setAllocationGranularity(row.granularity);
        X_DecalMeshCombination marks;
        marks.setInitialPosition(room(), V3(), M3());
        for (int i = 0; i < row.marks; ++i) {
            // The marks lie a metre apart with a radius of 0.1, so each is whole and adds exactly
            // 4 triangles and 5 vertices.
            mark(marks, hitOn({2.0f + i, 0, 5}, kUp, kEast), "default");
        }
        P_TriangleMesh* mesh = marks.getMesh(record().material);
        ASSERT_NE(mesh, nullptr);
        EXPECT_EQ(mesh->getTriangleCount(), 4 * row.marks);
        EXPECT_EQ(mesh->getVertexCount(), 5 * row.marks);
        EXPECT_EQ(mesh->getTriangleCapacity(), row.triangleCapacity);
        EXPECT_EQ(mesh->getVertexCapacity(), row.vertexCapacity);
        mesh->lock();
        // Indices of a new mark must be shifted by the vertices already there. With three marks,
        // triangle 11 starts at vertex 10; without the shift it would name vertex 0, the centre of
        // the first mark.
        EXPECT_EQ(mesh->getTriangleVertex(4 * row.marks - 1, 0), 5 * (row.marks - 1)) << "indices of the last mark";
        mesh->unlock();
    }
}

TEST_F(XDecalMeshCombinationTest, theServiceMarksWithinTheRoomsBudgetAndResetFreesTheRoom)
{
    X_DecalImplementation& service = build();
    load(markWorld("A", false));
    // Exactly one whole mark on the floor fits, so the second would need 8 triangles and is
    // refused.
    service.setMaximumTrianglesPerRoom(4);
    struct Row
    {
        const char* what;
        const char* surface;
        int roomTriangles;
    };
    const Row rows[] = {
        {"a character: no polygon is of its material", nullptr, 0},
        {"glass takes no mark", "glass", 0},
        {"the first hole", "default", 4},
        {"the room is full: no mark, none lost", "default", 4},
    };
    // The rows share one service and build on each other: the last needs the hole made by the
    // third, so their order matters.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        hit(hitOn({5, 0, 5}, kUp, kEast), row.surface);
        X_DecalMeshCombination* marks = service.getRoomMarks(room());
        // The service may have no combination for a room without marks, which counts as zero
        // triangles.
        EXPECT_EQ(marks ? marks->getTriangleCount() : 0, row.roomTriangles);
    }
    service.reset();
    EXPECT_EQ(service.getRoomMarksCount(), 0);
    // The same hit that was refused as too much now fits, which shows that the reset also gave the
    // room's budget back.
    hit(hitOn({5, 0, 5}, kUp, kEast), "default");
    ASSERT_NE(service.getRoomMarks(room()), nullptr);
    EXPECT_EQ(service.getRoomMarks(room())->getTriangleCount(), 4) << "marks again after the reset";
    EXPECT_NE(service.getRoomMarks(room())->getEngineObject(true), nullptr);

    DumpCapture dump;
    service.dump();
    // One room with 4 triangles averages 4. With no marked objects the average is printed as zero,
    // so the division by their number must be avoided.
    EXPECT_EQ(dump.take(), "X_DecalInterface dump\n=====================\nDecals created into 1 rooms\n"
                           "Total decal triangle count in rooms = 4\nMaximum decal triangle count in room = 4\n"
                           "Average decal triangle count per room = 4.000000\n\nDecals created into 0 DOs\n"
                           "Total decal triangle count in DOs = 0\nMaximum decal triangle count in DO = 0\n"
                           "Average decal triangle count per DO = 0.000000\n");
}

TEST_F(XDecalMeshCombinationTest, aMarkOnAMovingObjectRidesItAndVanishesWhenTheObjectLetsItGo)
{
    X_DecalImplementation& service = build();
    load(markWorld("A", true));
    ASSERT_NE(m_crate, nullptr);
    // The crate's top, 1 metre above the floor: the floor lies beyond the mark's depth.
    hit(hitOn({3, 1, 3}, kUp, kEast), "default");
    X_DecalMeshCombination* marks = service.getObjectMarks(m_crate.get());
    ASSERT_NE(marks, nullptr);
    EXPECT_EQ(marks->getTriangleCount(), 4);
    // The combination follows the crate as a listener to its movement; without this registration
    // the mark would stay behind in the air.
    EXPECT_TRUE(m_crate->hasMovementListener(marks));
    ASSERT_NE(marks->getMesh(record().material), nullptr);
    // The crate's origin is its centre at y = 0.5, so its top at y = 1 in the room is 0.5 in its
    // own frame. Vertices stored that way need no rewriting as the crate moves.
    EXPECT_NEAR(markVertex(*marks->getMesh(record().material), 0).position.y, 0.5f, 1e-4f) << "in the crate's frame";
    // Either no combination or an empty one will do; the point is that nothing reached the floor.
    const X_DecalMeshCombination* floor = service.getRoomMarks(room());
    EXPECT_EQ(floor ? floor->getTriangleCount() : 0, 0);

    send("Crate.DO->DO_Animate(Rise);");
    // Four frames of 0.5 seconds cover the 2 seconds of the animation.
    for (int i = 0; i < 4; ++i) {
        frame(0.5f);
        ASSERT_NE(marks->getEngineObject(true), nullptr);
        EXPECT_NEAR(marks->getPosition().y, m_crate->getPosition().y, 1e-4f) << "frame " << i;
        EXPECT_NEAR(marks->getPosition().x, m_crate->getPosition().x, 1e-4f) << "frame " << i;
    }
    EXPECT_NEAR(m_crate->getPosition().y, 2.5f, 1e-3f) << "the crate went the whole way";

    send("Crate.DO->DO_Hide(1);");
    // The pointer stays usable after the crate lets go: the service keeps the combination, emptied
    // and out of the room.
    EXPECT_FALSE(m_crate->hasMovementListener(marks));
    EXPECT_EQ(marks->getTriangleCount(), 0);
    EXPECT_EQ(marks->getDecalCount(), 0);
    EXPECT_FALSE(marks->isInRoom());
    // The mesh remains and only its triangles are gone, so getMesh still returns it here, unlike
    // for a combination that never had a mark.
    EXPECT_EQ(marks->getMesh(record().material)->getTriangleCount(), 0) << "the marks vanish at once";
    hit(hitOn({3, 2, 3}, kUp, kEast), "default");
    EXPECT_EQ(marks->getTriangleCount(), 0) << "a hidden crate takes no mark";
}

TEST_F(XDecalMeshCombinationTest, savedMarksComeBackByRoomAndObjectNameAndOnesTheLevelLacksAreRefused)
{
    X_DecalImplementation& service = build();
    load(markWorld("A", true));
    // One mark on the crate and one on the floor well away from it, so the chunk holds an entry
    // for an object as well as for a room.
    hit(hitOn({3, 1, 3}, kUp, kEast), "default");
    hit(hitOn({7, 0, 7}, kUp, kEast), "default");
    O_MemoryFile saved;
    service.save(saved);
    // Vertex 0 is the centre, so 1 is the first corner. It is copied now because the next load()
    // drops these marks.
    const MarkVertex floorCorner = markVertex(*service.getRoomMarks(room())->getMesh(record().material), 1);

    // A room or object the level lacks: its marks would vanish unnoticed.
    struct Refused
    {
        const char* what;
        const char* room;
        bool crate;
        const char* text;
    };
    const Refused refused[] = {
        {"a level without the crate", "A", false, "decal chunk: marked object at byte "},
        {"a level whose room has another name", "Z", true, "decal chunk: marked room at byte "},
    };
    for (const Refused& row : refused) {
        SCOPED_TRACE(row.what);
        // Loading a world empties the service and creates new rooms, so a match can come only from
        // the names in the chunk, not from old pointers.
        load(markWorld(row.room, row.crate));
        O_MemoryFile in(saved.getData(), saved.getSize());
        try {
            service.load(in, m_rooms.get());
            ADD_FAILURE() << "accepted";
        } catch (X_DecalException_BadMarks* e) {
            // The message contains a byte position, so only the text before and after it is
            // compared.
            const std::string text = e->getErrorMessage();
            EXPECT_NE(text.find(row.text), std::string::npos) << text;
            EXPECT_NE(text.find(", which the level lacks"), std::string::npos) << text;
        }
    }

    struct Row
    {
        const char* what;
        const char* room;
        bool crate;
        int roomTriangles;
        int objectTriangles;
    };
    const Row rows[] = {
        {"the same level", "A", true, 4, 4},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        load(markWorld(row.room, row.crate));
        O_MemoryFile in(saved.getData(), saved.getSize());
        service.load(in, m_rooms.get());
        // The load must stop exactly at the end of its chunk; stopping short or reading past it
        // would upset whatever a caller reads next from the same file.
        EXPECT_EQ(in.getPosition(), saved.getSize());
        X_DecalMeshCombination* roomMarks = service.getRoomMarks(room());
        // A missing combination gives -1, so that it cannot be mistaken for one that exists but is
        // empty.
        EXPECT_EQ(roomMarks ? roomMarks->getTriangleCount() : -1, row.roomTriangles);
        X_DecalMeshCombination* crateMarks = m_crate ? service.getObjectMarks(m_crate.get()) : nullptr;
        EXPECT_EQ(crateMarks ? crateMarks->getTriangleCount() : -1, row.objectTriangles);
        if (roomMarks) {
            const MarkVertex corner = markVertex(*roomMarks->getMesh(record().material), 1);
            EXPECT_NEAR(corner.position.x, floorCorner.position.x, 1e-6f);
            EXPECT_NEAR(corner.u, floorCorner.u, 1e-6f);
            EXPECT_EQ(corner.alpha, floorCorner.alpha);
            EXPECT_TRUE(roomMarks->isInRoom());
        }
        if (crateMarks) {
            // The registration ties two live objects together and cannot come from the file, so
            // loading has to make it anew with the new crate.
            EXPECT_TRUE(m_crate->hasMovementListener(crateMarks)) << "rides the crate again";
            send("Crate.DO->DO_Animate(Rise);");
            // One step of 2 seconds takes the whole animation, so the crate has moved by 2 metres
            // when the positions are compared.
            frame(2.0f);
            EXPECT_NEAR(crateMarks->getPosition().y, m_crate->getPosition().y, 1e-4f);
        }
        O_MemoryFile again;
        service.save(again);
        if (row.crate && row.room[0] == 'A') {
            // A second save of equal size shows that no entry was lost or doubled in the round
            // trip.
            EXPECT_EQ(again.getSize(), saved.getSize()) << "the same entries again";
        }
    }
}

TEST_F(XDecalMeshCombinationTest, brokenSavedMarksAreRefusedNamingTheOwnerAndLeaveTheMarksAsTheyWere)
{
    X_DecalImplementation& service = build();
    load(markWorld("A", false));
    hit(hitOn({5, 0, 5}, kUp, kEast), "default");
    O_MemoryFile saved;
    service.save(saved);
    // The room's one mesh ends the chunk: 4 triangles (12 bytes each) and 5 vertices (48 bytes each) before the end,
    // and its two counts before them.
    const std::size_t vertices = saved.getSize() - 5 * 48;
    // Counting back from the end, the vertices take 240 bytes, the indices 48 and the two counts
    // 8, so the counts start 296 bytes before the end. This holds only while the saved chunk has a
    // single whole mark in a single mesh.
    const std::size_t indices = vertices - 4 * 12;
    const std::size_t counts = indices - 8;
    struct Row
    {
        const char* what;
        std::size_t at;
        std::uint32_t value;
    };
    // Vertices are numbered 0 to 4, so index 5 is the first bad one. Within a vertex the position
    // starts at byte 0, the normal at 12 and the colour at 32. The value 1.0e30 is a finite float,
    // so a test for NaN or infinity alone would let it pass; 256 is the first whole number past a
    // byte's 255.
    const Row rows[] = {
        {"a triangle naming the sixth vertex", indices, 5},
        {"a negative index", indices + 4, 0xffffffffu},
        {"a position that is not a number", vertices, 0x7fc00000u},
        {"more triangles than the chunk holds", counts, 100000},
        {"more vertices than the chunk holds", counts + 4, 3},
        {"a normal beyond any level", vertices + 12, std::bit_cast<std::uint32_t>(1.0e30f)},
        {"a colour channel past a byte", vertices + 32, std::bit_cast<std::uint32_t>(256.0f)},
    };
    // Made after the save on purpose: 8 triangles are now in play against 4 in the chunk, so a
    // load that replaced or added anything would change the count.
    hit(hitOn({2, 0, 2}, kUp, kEast), "default");
    const int objects = room()->getObjectCount(); // the marks and the sparks
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Each row starts from a fresh copy of the good bytes, so it holds just the one defect.
        std::vector<unsigned char> bytes(saved.getData(), saved.getData() + saved.getSize());
        patch(bytes, row.at, row.value);
        O_MemoryFile in(bytes.data(), static_cast<unsigned>(bytes.size()));
        try {
            service.load(in, m_rooms.get());
            ADD_FAILURE() << "accepted";
        } catch (X_DecalException_BadMarks* e) {
            // The quoted name is the room's; the message has to tell whose marks were bad.
            EXPECT_NE(std::string(e->getErrorMessage()).find("\"A\""), std::string::npos) << e->getErrorMessage();
        } catch (O_Exception* e) {
            // Exceptions are thrown as pointers, and the handler for the derived type has to come
            // first. Refusing with another kind of exception counts as a failure too.
            ADD_FAILURE() << e->getErrorMessage();
        }
        ASSERT_NE(service.getRoomMarks(room()), nullptr);
        EXPECT_EQ(service.getRoomMarks(room())->getTriangleCount(), 8) << "the marks in play stay";
        // Loading may add objects to the room before it meets the defect, so the count shows that
        // they were taken out again.
        EXPECT_EQ(room()->getObjectCount(), objects) << "nothing of the refused marks stays in the room";
    }

    // A mesh of a decal or texture the content lacks: the save writes the texture's own name, never a fallback.
    const std::vector<unsigned char> good(saved.getData(), saved.getData() + saved.getSize());
    // The new name has the same length, so sizes and later offsets in the chunk stay right and
    // only the lookup of the name can fail.
    const RenamedSave hole = renamedIn(good, "Hole", "Hule");
    ASSERT_FALSE(hole.bytes.empty());
    // A name is stored as a 4-byte length and its letters. Skipping the length and the four
    // letters of "Hole" leads to the length of the texture's name.
    const unsigned textureAt = hole.at + 4 + 4;
    std::vector<unsigned char> texture = good;
    // Confirms the offset before a byte is changed, so that a different layout is reported here
    // and not as a puzzling message further down.
    ASSERT_EQ(std::string(texture.begin() + textureAt + 4, texture.begin() + textureAt + 11), "default");
    // The seventh letter is at 4 + 6 from the start of the entry, which turns "default" into
    // "defaulx" without changing its length.
    texture[textureAt + 10] = 'x';
    const struct
    {
        const char* what;
        std::vector<unsigned char> bytes;
        std::string text;
    } names[] = {
        {"a decal the content lacks", hole.bytes, namedAt("decal", hole.at, "Hule") + ", which no decal has"},
        {"a texture the decal lacks", texture,
         namedAt("decal texture", textureAt, "defaulx") + ", which the decal lacks"},
    };
    for (const auto& row : names) {
        SCOPED_TRACE(row.what);
        O_MemoryFile in(row.bytes.data(), static_cast<unsigned>(row.bytes.size()));
        try {
            service.load(in, m_rooms.get());
            ADD_FAILURE() << "accepted";
        } catch (X_DecalException_BadMarks* e) {
            EXPECT_NE(std::string(e->getErrorMessage()).find(row.text), std::string::npos) << e->getErrorMessage();
        }
        ASSERT_NE(service.getRoomMarks(room()), nullptr);
        EXPECT_EQ(service.getRoomMarks(room())->getTriangleCount(), 8) << "the marks in play stay";
        EXPECT_EQ(room()->getObjectCount(), objects) << "nothing of the refused marks stays in the room";
    }
}

// A chunk whose effects part or 3D-sound part another game wrote (its version) is refused after the marks were read,
// the sounds' after the effects part took its own: the marks and the two sparks in play, in their order and places,
// stay as they were.
TEST_F(XDecalMeshCombinationTest, aPartRefusingItsChunkLeavesTheMarksAndEffectsInPlayAsTheyWere)
{
    X_DecalImplementation& service = build();
    load(markWorld("A", false));
    hit(hitOn({2, 0, 5}, kUp, kEast), "default");
    hit(hitOn({4, 0, 5}, kUp, kEast), "default");
    ASSERT_EQ(service.getCount(), 2);
    // Serves twice: as the source of the broken chunks and as the picture of the state that must
    // survive them.
    O_MemoryFile before;
    service.save(before);
    // The service's chunk header (identifier, version, size), then the effects part's, then the sounds part's.
    std::uint32_t effectsSize = 0;
    // Each header has three 4-byte fields. The service's takes bytes 0 to 11 and the effects
    // part's 12 to 23, so its version is at 16 and its size at 20.
    std::memcpy(&effectsSize, before.getData() + 20, sizeof effectsSize);
    // The sounds part begins after both headers and the effects part's contents, at 24 +
    // effectsSize, and its version is 4 bytes further on.
    const struct
    {
        const char* part;
        std::size_t versionAt;
    } rows[] = {
        {"effects", 16},
        {"3D sounds", 12 + 12 + effectsSize + 4},
    };
    // Both rows use the same service, so anything the first refusal left behind would also show in
    // the second.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.part);
        std::vector<unsigned char> bytes(before.getData(), before.getData() + before.getSize());
        patch(bytes, row.versionAt, 99);
        O_MemoryFile in(bytes.data(), static_cast<unsigned>(bytes.size()));
        // The exception is caught by its base type because it is the part that refuses, not the
        // marks.
        EXPECT_THROW(service.load(in, m_rooms.get()), O_Exception*);
        EXPECT_EQ(service.getCount(), 2);
        ASSERT_NE(service.getRoomMarks(room()), nullptr);
        EXPECT_EQ(service.getRoomMarks(room())->getTriangleCount(), 8);
        O_MemoryFile after;
        service.save(after);
        // Comparing whole saves also covers what the counts above cannot show, such as the order
        // and places of the sparks.
        EXPECT_EQ(std::string(after.getData(), after.getData() + after.getSize()),
                  std::string(before.getData(), before.getData() + before.getSize()));
    }
}

} // namespace
