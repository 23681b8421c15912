/*
 * Checks that a skin mesh is drawn deformed by an animated skeleton, both as a single object and
 * as a set of levels of detail. The fixture writes small geometry, keyframe and skin data files,
 * wraps them in script text and loads the objects through the same script blocks the tests vary. A
 * source skeleton is loaded once in the set-up; level 0 clones it, and further levels share that
 * clone. The tests then render, animate, copy, clear or deliberately break these objects, and
 * compare matrices, live object counts, error texts and driver log entries.
 */
#include "kf2/KF_VertexAnimation.h"

#include "kf2/KF_Exception.h"
#include "kf2/KF_MemoryContainer.h"
#include "kf2/KF_ObjectAnimation.h"
#include "kf2/KF_SkinData.h"
#include "kf2/KF_VertexAnimationLODs.h"
#include "tests/kf2/KFObjectTestSupport.h"
#include "tools/skdwriter/SKDWriter.h"

#include "P_Camera.h"
#include "P_DriverException.h"
#include "P_LODObject.h"
#include "P_Material.h"
#include "P_Primitive.h"
#include "P_PrimitiveInstance.h"
#include "P_Scene.h"
#include "P_VertexFormat.h"
#include "P_VirtualObject.h"

#include <cfloat>
#include <functional>
#include <string>

namespace {

using KF2::KF_ObjectAnimation;
using KF2::KF_VertexAnimation;
using KF2::KF_VertexAnimationLODs;
using kftest::errorOf;
using kftest::M43;
namespace kw = kfwriter;
namespace sw = skdwriter;

// A material whose one map steps through two pictures at 10 a second. Its map name is what the
// tests pass to setTextureAnimationTime: at 0.15 s the position is 0.15 x 10 = 1.5, so the second
// picture shows.
kw::MaterialDesc vertexAnimationAnimated(const char* name, const char* map)
{
    kw::MaterialDesc m;
    m.name = name;
    m.maps[0] = kw::MapDesc{.name = map, .frameNames = {"f0.tga", "f1.tga"}, .frameRate = 10, .loopKind = 0};
    return m;
}

// A skin node: a triangle of three vertices with the paint material.
kw::MeshDesc skinNode(const char* name)
{
    kw::MeshDesc mesh = kw::makeNodeMesh(name, "", "paint");
    // With no offset in the node itself, the positions of bones relative to the skin depend on the
    // skeleton alone.
    mesh.header->transform.t = kw::V3(0, 0, 0);
    return mesh;
}

// Vertex 0 follows hips, vertex 1 both bones, vertex 2 the spine.
std::vector<sw::Influences> bodyInfluences()
{
    return {{{0, 1.0f}}, {{0, 0.5f}, {1, 0.5f}}, {{1, 1.0f}}};
}

// The skin script: other blocks first, then LOD blocks whose geometry keys are given.
std::string skinScript(const std::vector<std::string>& levels)
{
    // The Properties block means that a LOD block's index among all blocks differs from its number
    // among the LOD blocks, so callers must look it up with getBlockIndex.
    std::string text = "[Thug]\n{\n    [Properties]\n    {\n        health = 3\n    }\n";
    for (const std::string& keys : levels) {
        // The keys are pasted in as they are, so each string has to end its last line itself, or
        // the closing brace would land on the same line.
        text += "    [LOD]\n    {\n        [geometry]\n        {\n" + keys + "        }\n    }\n";
    }
    return text + "}\n";
}

// Builds the geometry keys of one LOD block. An empty skd or distance leaves that key out
// altogether, which is how the tests tell a missing key from one that is present with the value
// 0.0.
std::string level(const char* skin, const char* skd, const char* distance = "0.0")
{
    std::string keys = std::string("            exportdata = obj\\") + skin + "\n";
    if (skd[0]) {
        keys += std::string("            skindata = obj\\") + skd + "\n";
    }
    if (distance[0]) {
        keys += std::string("            distance = ") + distance + "\n";
    }
    return keys;
}

// Holds the source skeleton and the objects loaded from it. Scripts and objects returned by
// reference belong to the fixture and last only until the helper that made them replaces them or
// the test ends.
class KFVertexAnimationTest : public kftest::ObjectTest
{
protected:
    void SetUp() override
    {
        ObjectTest::SetUp();
        // The skeleton: hips with the spine under it, animation 0 turning the hips.
        save("obj/skeleton.kf", [](O_MemoryFile& f) {
            // The order of writing gives the bone numbers: hips becomes 0 and spine 1. The
            // influences and the bone name lists in the skin data rely on this order.
            kw::writeMesh(f, kw::makeNodeMesh("hips", ""));
            kw::writeMesh(f, kw::makeNodeMesh("spine", "hips"));
        });
        save("obj/walk.kf", [](O_MemoryFile& f) { kw::writeKeyframe(f, kw::makeTurnKeyframe("hips", 30, 30, 1.0f)); });
        // The two skins differ in their materials only: skin.kf has one animated texture and
        // skin2.kf has two. A texture animation count of 1 or 2 therefore tells which skin
        // answered.
        writeSkin("skin.kf", {"body"}, false);
        writeSkin("skin2.kf", {"body"}, true);
        writeSkinData("body.skd", sw::makeSkinData({bodyInfluences()}, {"body"}, {"hips", "spine"}));
        m_skeletonScript = std::make_unique<O_Script>(
            "skeleton.txt", "[Skeleton]\n{\n    [geometry]\n    {\n        exportdata = obj\\skeleton.kf\n    }\n"
                            "    [animation]\n    {\n        index = 0\n        filename = obj\\walk.kf\n    }\n}\n");
        m_skeleton = std::make_unique<KF_ObjectAnimation>();
        m_skeleton->load(m_skeletonScript.get(), "Skeleton");
    }

    void TearDown() override
    {
        // The level objects go before the source skeleton, and all of them before the base fixture
        // takes down what they were loaded with.
        m_lods.reset();
        m_levels.clear();
        m_skeleton.reset();
        ObjectTest::TearDown();
    }

    void writeSkin(const std::string& file, const std::vector<const char*>& nodes, bool secondAnimation)
    {
        save("obj/" + file, [&](O_MemoryFile& f) {
            kw::MaterialListDesc list{.searchPaths = "..\\tex",
                                      .materials = {vertexAnimationAnimated("paint", "flicker")}};
            if (secondAnimation) {
                // The additional material is in the list but no mesh uses it, so it shows up in
                // the texture animation count without changing the geometry.
                list.materials.push_back(vertexAnimationAnimated("trim", "shine"));
            }
            kw::writeMaterialList(f, list);
            for (const char* node : nodes) {
                kw::writeMesh(f, skinNode(node));
            }
        });
    }

    template <class Desc> void writeSkinData(const std::string& file, const Desc& d)
    {
        save("obj/" + file, [&](O_MemoryFile& f) { sw::writeSkinData(f, d); });
    }

    // Replaces the previous script, so a reference from an earlier call is dead after the next
    // one. The script is locked on the Thug section before it is handed out, so that the LOD
    // blocks are looked up there.
    O_Script& script(const std::vector<std::string>& levels)
    {
        m_script = std::make_unique<O_Script>("thug.txt", skinScript(levels));
        m_script->lock("Thug");
        return *m_script;
    }

    // Level n of the script's LOD blocks, loaded on its own (n = 0) or sharing level 0's skeleton.
    KF_VertexAnimation& loadLevel(O_Script& s, int n)
    {
        // The levels are held by pointer, so a reference returned for level 0 stays valid when a
        // later level makes the vector grow.
        m_levels.push_back(std::make_unique<KF_VertexAnimation>());
        if (n == 0) {
            m_levels.back()->load(*m_skeleton, &s, s.getBlockIndex("LOD", 0));
        } else {
            // The front element is taken as level 0, so a test must load level 0 before any
            // further level.
            m_levels.back()->loadSkin(*m_levels.front(), &s, s.getBlockIndex("LOD", n));
        }
        return *m_levels.back();
    }

    KF_VertexAnimationLODs& loadLODs(O_Script& s, int count)
    {
        std::vector<int> indices;
        for (int i = 0; i < count; ++i) {
            indices.push_back(s.getBlockIndex("LOD", i));
        }
        // The object is stored in the member before it loads. When load throws, the test can still
        // look at what the failure left behind. Any object from an earlier call is destroyed here.
        m_lods = std::make_unique<KF_VertexAnimationLODs>();
        m_lods->load(m_skeleton.get(), count, &s, indices.data());
        return *m_lods;
    }

    // Draws one frame with a default camera. The sign of z picks the case: the tests use positive
    // values for in view and negative ones for behind the camera. The scene is local, so the
    // object is taken out of it before returning.
    void render(P_BaseObject& object, float z)
    {
        P_Scene scene;
        P_Camera camera;
        object.setPosition(0.0f, 0.0f, z);
        object.addTo(&scene);
        m_engine->driver().beginScene();
        scene.render(&camera);
        m_engine->driver().endScene();
        object.remove();
    }

    std::unique_ptr<O_Script> m_skeletonScript;
    std::unique_ptr<KF_ObjectAnimation> m_skeleton;
    std::vector<std::unique_ptr<KF_VertexAnimation>> m_levels;
    std::unique_ptr<KF_VertexAnimationLODs> m_lods;
};

TEST_F(KFVertexAnimationTest, loadsASkinDrivenByACloneOfTheSkeletonAndSkinsItWhileInView)
{
    O_Script& s = script({level("skin.kf", "body.skd")});
    KF_VertexAnimation& body = loadLevel(s, 0);

    EXPECT_STREQ(body.getObjectType(), "KF_VertexAnimation");
    EXPECT_STREQ(body.getName(), "KF_VertexAnimation , Skeleton [Thug] LOD");
    KF_ObjectAnimation* skeleton = body.getSkeleton();
    ASSERT_NE(skeleton, nullptr);
    EXPECT_NE(skeleton, m_skeleton.get()) << "a clone of the source";
    EXPECT_FALSE(skeleton->isEnabled());
    EXPECT_FALSE(skeleton->getNode(1)->isEnabled());
    EXPECT_EQ(skeleton->getContainer(), &body);
    // The skin file has a single node, so a count of 2 can only come from the skeleton.
    EXPECT_EQ(body.getNodeCount(), 2) << "nodes are the bones";
    EXPECT_EQ(body.getAnimationFrameCount(0), 30);
    EXPECT_EQ(body.getTextureAnimationCount(), 1) << "textures are the skin's";

    // The skin mesh carries each vertex's bones and weights; two influences at most: f + 2 x 256.
    P_VirtualObject* node = body.getSkinObject()->getNode(0);
    auto* mesh = dynamic_cast<P_SkinMesh*>(node->getPrimitive(0));
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->getFormat(), P_VertexFormat::constructFromOldVertexFormat(0x72 + 0x200));
    mesh->lock();
    // The arguments are the vertex and the influence slot. Vertex 1 was written as half hips and
    // half spine, so its slot 1 holds bone 1 with weight 0.5; vertex 2 follows the spine alone, so
    // bone 1 is in its slot 0.
    EXPECT_EQ(mesh->getMatrixIndex(1, 1), 1);
    EXPECT_FLOAT_EQ(mesh->getWeight(1, 1), 0.5f);
    EXPECT_EQ(mesh->getMatrixIndex(2, 0), 1);
    mesh->unlock();
    ASSERT_EQ(node->getBoneMatrices().size(), 2u);
    // Addresses are compared, not values: the node has to point into the object's own matrix
    // array, so that recomputed matrices reach the mesh without being handed over again.
    EXPECT_EQ(node->getBoneMatrices()[1], &body.getBoneMatrices()[1]);

    // In view: identity at the bind pose, then following the animation.
    render(body, 10.0f);
    EXPECT_TRUE(node->isEnabled());
    for (const M43& bone : body.getBoneMatrices()) {
        kftest::expectNear(bone, M43::identity());
    }
    // The bind transform (bone into the skin's first node) does not depend on where the object stands.
    M43 bind;
    // This has to be taken after the first render and before the frame changes, while the bones
    // still stand in the bind pose. The matrix is bone to world to skin, and inverting it gives
    // skin to bone at rest.
    bind.multiply(skeleton->getNode(0)->getObjectToWorld(), node->getWorldToObject());
    bind.invert();
    ASSERT_TRUE(body.setAnimationFrame(0, 29.0f, nullptr));
    render(body, 10.0f);
    M43 moved;
    // The expected matrix is the inverse bind transform, then the bone's present world transform,
    // then the way back into the skin. For an unmoved bone the three cancel out to the identity,
    // which is what the first render showed.
    moved.multiply(bind, skeleton->getNode(0)->getObjectToWorld());
    M43 expected;
    expected.multiply(moved, node->getWorldToObject());
    kftest::expectNear(body.getBoneMatrices()[0], expected, 1e-4f);
    // Guards against an empty pass: if the animation had not turned the hips, the comparison above
    // would hold with an identity matrix.
    EXPECT_GT(std::abs(body.getBoneMatrices()[0].t.x - 0.0f) + std::abs(body.getBoneMatrices()[0].R.row[0][1]), 0.1f);

    // Behind the camera: the matrices keep their values and the skin is not drawn.
    const M43 kept = body.getBoneMatrices()[0];
    // The pose is changed before the object is drawn out of view. Without a new pose, unchanged
    // matrices would not show that the update was skipped.
    ASSERT_TRUE(body.setAnimationFrame(0, 0.0f, nullptr));
    render(body, -10.0f);
    EXPECT_FALSE(node->isEnabled());
    EXPECT_EQ(body.getBoneMatrices()[0], kept);
}

TEST_F(KFVertexAnimationTest, furtherLevelsShareTheSkeletonWhichGoesWithTheLastOfThem)
{
    O_Script& s = script({level("skin.kf", "body.skd"), level("skin2.kf", "body.skd")});
    // Taken after the set-up, so the source skeleton is already in the number and the differences
    // below count only what this test loads.
    const int before = KF2::KF_VirtualObject::getLiveCount();
    KF_VertexAnimation& first = loadLevel(s, 0);
    KF_VertexAnimation& second = loadLevel(s, 1);
    EXPECT_EQ(second.getSkeleton(), first.getSkeleton());
    EXPECT_STREQ(second.getName(),
                 O_STR("KF_VertexAnimation %s %s", first.getSkeleton()->getName(), second.getSkinObject()->getName()));
    EXPECT_EQ(second.getFlags() & P_BaseObject::FLAG_FIXED_SPHERE, 0);
    EXPECT_EQ(KF2::KF_VirtualObject::getLiveCount(), before + 5) << "two levels, two skins, one skeleton";

    first.clear();
    EXPECT_FALSE(first.isLoaded());
    ASSERT_NE(second.getSkeleton(), nullptr);
    EXPECT_TRUE(second.setAnimationFrame(0, 10.0f, nullptr));
    // Clearing the first level removes its skin alone: of the 5 objects, both level objects, the
    // second skin and the shared skeleton remain. Clearing the second then takes its skin and the
    // skeleton, leaving the 2 empty level objects.
    EXPECT_EQ(KF2::KF_VirtualObject::getLiveCount(), before + 4);
    second.clear();
    EXPECT_EQ(KF2::KF_VirtualObject::getLiveCount(), before + 2) << "the skeleton went with its last level";
}

TEST_F(KFVertexAnimationTest, skinDataThatDoesNotFitIsRefusedAndLeavesTheObjectCleared)
{
    writeSkin("two.kf", {"body", "head"}, false);
    // Each of these files departs from body.skd in one respect, so that a case can fail for its
    // own reason only: an additional bone, a capital letter, another bone name, two vertices for a
    // triangle of three, or five influences on one vertex.
    writeSkinData("bones3.skd", sw::makeSkinData({bodyInfluences()}, {"body"}, {"hips", "spine", "neck"}));
    writeSkinData("case.skd", sw::makeSkinData({bodyInfluences()}, {"Body"}, {"hips", "spine"}));
    writeSkinData("bone.skd", sw::makeSkinData({bodyInfluences()}, {"body"}, {"hips", "chest"}));
    writeSkinData("short.skd", sw::makeSkinData({{{{0, 1.0f}}, {{1, 1.0f}}}}, {"body"}, {"hips", "spine"}));
    // The five weights of 0.2 still add up to 1, and the bones repeat because the skeleton has
    // only two. The number of influences is the one thing wrong.
    writeSkinData("five.skd", sw::makeSkinData(
                                  {{{{0, 0.2f}, {1, 0.2f}, {0, 0.2f}, {1, 0.2f}, {0, 0.2f}}, {{0, 1.0f}}, {{1, 1.0f}}}},
                                  {"body"}, {"hips", "spine"}));
    struct Case
    {
        const char* name;
        std::string keys;
        std::string fragment;
    };
    // A built (version-0) mesh names the file vertex of each of its vertices: those index skin object 0.
    save("obj/built.kf", [](O_MemoryFile& f) {
        kw::writeMaterialList(f,
                              {.searchPaths = "..\\tex", .materials = {vertexAnimationAnimated("paint", "flicker")}});
        kw::MeshDesc mesh = kw::makeTriangleMesh("body", {kw::V3(0, 0, 0), kw::V3(1, 0, 0), kw::V3(0, 1, 0)}, {0, 1, 2},
                                                 {kw::V3(0, 0, 0), kw::V3(1, 0, 0), kw::V3(0, 1, 0)});
        mesh.materials->names = {"paint"};
        kw::writeMesh(f, mesh);
    });
    // Two primitives without a vertex map: the second asks for a skin object the data lacks.
    save("obj/twoparts.kf", [](O_MemoryFile& f) {
        kw::writeMaterialList(
            f, {.searchPaths = "..\\tex",
                .materials = {vertexAnimationAnimated("paint", "flicker"), vertexAnimationAnimated("trim", "shine")}});
        kw::MeshDesc mesh = skinNode("body");
        mesh.materials->names = {"paint", "trim"};
        // All three vertices and the single triangle belong to the first material. The second part
        // is empty, yet it still counts as primitive 1 and needs a skin object.
        mesh.vertices->materialCounts = {3, 0};
        mesh.faces->materialTriangleCounts = {1, 0};
        mesh.texCoordSets[0].materialCounts = {3, 0};
        kw::writeMesh(f, mesh);
    });
    const Case cases[] = {
        {"skin objects", level("two.kf", "body.skd"),
         "KF2: Invalid Geometry: Skin mesh \"[Thug], LOD\" and SKD number of skin objects don't match(skin 2, skd 1)"},
        {"bones", level("skin.kf", "bones3.skd"), "SKD number of skeleton objects don't match(skeleton 2, skd 3)"},
        {"letter case", level("skin.kf", "case.skd"),
         "objects' names and .SKD object names don't match(skin \"body\", skd \"Body\")"},
        {"bone name", level("skin.kf", "bone.skd"), "(skeleton , Skeleton (clone), bone spine, skd chest)"},
        {"no skindata", level("skin.kf", ""), "thug.txt [Thug][LOD]: the \"geometry\" block names no skindata"},
        {"too few skin vertices", level("skin.kf", "short.skd"), "vertex 2 is beyond the 2 vertices of skin object 0"},
        {"map beyond the skin vertices", level("built.kf", "short.skd"),
         "vertex 2 is beyond the 2 vertices of skin object 0"},
        {"primitive beyond the skin objects", level("twoparts.kf", "body.skd"),
         "primitive 1 has no skin object in the skin data (1)"},
    };
    for (const Case& c : cases) {
        O_Script& s = script({c.keys});
        // A new object for each case, destroyed at the end of the turn, so nothing left by one
        // failure can affect the next.
        KF_VertexAnimation object;
        const std::string text = errorOf<KF2::KF_Exception_InvalidGeometry>(
            [&] { object.load(*m_skeleton, &s, s.getBlockIndex("LOD", 0)); });
        EXPECT_NE(text.find(c.fragment), std::string::npos) << c.name << ": " << text;
        EXPECT_FALSE(object.isLoaded()) << c.name;
        EXPECT_EQ(object.getSkeleton(), nullptr) << c.name;
        EXPECT_EQ(object.getChildCount(), 0) << c.name;
    }

    // Tested apart from the table because it raises another exception type and the whole message
    // is compared, not a fragment.
    O_Script& s = script({level("skin.kf", "five.skd")});
    KF_VertexAnimation object;
    EXPECT_EQ(errorOf<P_DriverException_TooManyBonesPerVertex>(
                  [&] { object.load(*m_skeleton, &s, s.getBlockIndex("LOD", 0)); }),
              "DirectX allows only 4 bones per vertex");
    EXPECT_FALSE(object.isLoaded());
}

TEST_F(KFVertexAnimationTest, fixedVolumesOfTheSkinOrElseTheSkeletonAnswerTheBoundingQueries)
{
    O_Script& s =
        script({level("skin.kf", "body.skd") + "            boundingSphereRadius = 2\n", level("skin.kf", "body.skd")});
    KF_VertexAnimation& first = loadLevel(s, 0);
    EXPECT_FLOAT_EQ(first.getBoundingRadius(), 2.0f);
    EXPECT_NE(first.getFlags() & P_BaseObject::FLAG_FIXED_SPHERE, 0) << "the skin's sphere marks the object";
    // The qualified call bypasses the override and gives the plain bounding box, so equality means
    // that the override fell back to it.
    EXPECT_EQ(first.getBoundingBoxMin(), first.P_BaseObject::getBoundingBoxMin()) << "no fixed box anywhere";

    // The skeleton's fixed box answers for a skin without one.
    m_skeletonScript = std::make_unique<O_Script>(
        "skeleton.txt", "[Skeleton]\n{\n    [geometry]\n    {\n        exportdata = obj\\skeleton.kf\n"
                        "        boundingBoxMin = (-1,-2,-3)\n        boundingBoxMax = (1,2,3)\n    }\n}\n");
    m_skeleton->load(m_skeletonScript.get(), "Skeleton");
    KF_VertexAnimation boxed;
    // Block 1 has no fixed volume of its own, and this object clones the skeleton as just
    // reloaded, so the box can only come from there.
    boxed.load(*m_skeleton, &s, s.getBlockIndex("LOD", 1));
    EXPECT_EQ(boxed.getBoundingBoxMin(), kw::V3(-1, -2, -3));
    EXPECT_EQ(boxed.getBoundingBoxMax(), kw::V3(1, 2, 3));
    EXPECT_NE(boxed.getFlags() & P_BaseObject::FLAG_FIXED_BOX, 0);

    // A further level never keeps the fixed-sphere mark, but still answers from its skin.
    KF_VertexAnimation further;
    further.loadSkin(boxed, &s, s.getBlockIndex("LOD", 0));
    EXPECT_EQ(further.getFlags() & P_BaseObject::FLAG_FIXED_SPHERE, 0);
    EXPECT_FLOAT_EQ(further.getBoundingRadius(), 2.0f);
}

TEST_F(KFVertexAnimationTest, fourInfluencesFitWithTheirBoneCountInTheFormat)
{
    writeSkinData("four.skd",
                  sw::makeSkinData({{{{0, 0.25f}, {1, 0.25f}, {0, 0.25f}, {1, 0.25f}}, {{0, 1.0f}}, {{1, 1.0f}}}},
                                   {"body"}, {"hips", "spine"}));
    O_Script& s = script({level("skin.kf", "four.skd")});
    KF_VertexAnimation& body = loadLevel(s, 0);
    const P_TriangleMeshBase* mesh = body.getSkinObject()->getNode(0)->getTriangleMesh(0);
    // The bone count enters the format as a multiple of 256: 4 x 256 = 1024 here, against 2 x 256
    // = 0x200 for the skin with two influences.
    EXPECT_EQ(mesh->getFormat(), P_VertexFormat::constructFromOldVertexFormat(0x72 + 1024));
}

TEST_F(KFVertexAnimationTest, copiesHaveTheirOwnSkeletonAndCombineSharesOne)
{
    O_Script& s = script({level("skin.kf", "body.skd"), level("skin2.kf", "body.skd")});
    KF_VertexAnimation& first = loadLevel(s, 0);
    KF_VertexAnimation& second = loadLevel(s, 1);
    KF_VertexAnimation copy(first);
    EXPECT_STREQ(copy.getName(), O_STR("%s (clone)", first.getName()));
    ASSERT_NE(copy.getSkeleton(), nullptr);
    EXPECT_NE(copy.getSkeleton(), first.getSkeleton());
    EXPECT_NE(copy.getSkinObject(), first.getSkinObject());
    // The copied node must refer to the copy's matrices. If it still pointed at the original's,
    // the copy would be drawn in the original's pose.
    EXPECT_EQ(copy.getSkinObject()->getNode(0)->getBoneMatrices()[0], &copy.getBoneMatrices()[0]);

    KF_VertexAnimation combined;
    // The skeleton comes from the first argument and the skin from the second: skin2.kf is the one
    // with two texture animations.
    combined.combine(copy, second, false);
    EXPECT_EQ(combined.getSkeleton(), copy.getSkeleton());
    EXPECT_EQ(combined.getTextureAnimationCount(), 2) << "the second level's skin";
    // Copying an object onto itself must change nothing. If it cleared itself first, it would lose
    // the skeleton that the combined object shares with it.
    copy.copyFrom(copy, false);
    EXPECT_EQ(combined.getSkeleton(), copy.getSkeleton());
}

TEST_F(KFVertexAnimationTest, levelsOfDetailLoadTheGivenBlocksShareOneSkeletonAndForwardByRow)
{
    O_Script& s = script(
        {level("skin.kf", "body.skd", "10"), level("skin.kf", "body.skd", ""), level("skin2.kf", "body.skd", "0.0")});
    KF_VertexAnimationLODs& lods = loadLODs(s, 3);
    EXPECT_STREQ(lods.getObjectType(), "KF_VertexAnimationLODs");
    EXPECT_STREQ(lods.getName(), "KF_VertexAnimationLODs , Skeleton; [Thug], LOD");
    ASSERT_EQ(lods.getLODCount(), 3);
    EXPECT_EQ(lods.getLODObject()->getRange(0), 10.0f);
    EXPECT_EQ(lods.getLODObject()->getRange(1), FLT_MAX) << "missing";
    EXPECT_EQ(lods.getLODObject()->getRange(2), FLT_MAX) << "0.0";
    for (int i = 1; i < 3; ++i) {
        EXPECT_EQ(lods.getLOD(i)->getSkeleton(), lods.getSkeleton());
    }
    EXPECT_EQ(lods.getSkeleton()->getContainer(), &lods) << "drawn levels all read it";
    EXPECT_EQ(lods.getUsedLOD(), nullptr);

    EXPECT_EQ(lods.getTextureAnimationCount(), 2) << "none drawn: level 2";
    // At distance 5 the object is inside level 0's range of 10, so level 0 is drawn, and from then
    // on it answers the texture question in place of level 2.
    render(lods, 5.0f);
    EXPECT_EQ(lods.getUsedLOD(), lods.getLOD(0));
    EXPECT_EQ(lods.getTextureAnimationCount(), 1);
    EXPECT_TRUE(lods.getLOD(0)->getSkinObject()->getNode(0)->isEnabled()) << "skinned and drawn";

    // One level that knows the name is enough for success. The loop below checks that levels which
    // were not drawn are set too.
    EXPECT_TRUE(lods.setTextureAnimationTime("shine", 0.15f)) << "level 2 alone has it";
    EXPECT_TRUE(lods.setTextureAnimationTime("flicker", 0.15f));
    for (int i = 0; i < 3; ++i) {
        const P_Material* paint =
            lods.getLOD(i)->getSkinObject()->getSharedData()->findMaterial("paint")->getMaterial();
        EXPECT_EQ(kftest::blueOf(paint->getTexture(0)), 11) << i;
    }
    EXPECT_FALSE(lods.setTextureAnimationTime("unknown", 0.1f));

    m_engine->log().clear();
    lods.getLOD(0)->addToTextureMemory();
    const int once = m_engine->log().count("DRV_addToTextureMemory");
    // A count of zero would make the comparison with three times the count pass without proving
    // anything.
    ASSERT_GT(once, 0);
    m_engine->log().clear();
    lods.addToTextureMemory();
    EXPECT_EQ(m_engine->log().count("DRV_addToTextureMemory"), 3 * once);

    // Frames given to the frame cross-fade are read as times by level 0.
    KF2::KF_Pose pose(2);
    const auto blended = [&](const std::function<bool()>& blend) {
        // Each blend starts from the same pose, so differences in the result come from the blend
        // alone. The transform is returned by value and outlives the next blend.
        lods.setAnimationFrame(0, 0.0f, nullptr);
        EXPECT_TRUE(blend());
        return lods.getSkeleton()->getNode(0)->getLocalTransform();
    };
    const M43 byFrame =
        blended([&] { return lods.crossFadeTwoAnimationsByFrame(pose, 0.0f, 0, 0.5f, 0.5f, 0, 0.25f, 0.5f, nullptr); });
    EXPECT_EQ(blended([&] {
                  return lods.getLOD(0)->crossFadeTwoAnimationsByTime(pose, 0.0f, 0, 0.5f, 0.5f, 0, 0.25f, 0.5f,
                                                                      nullptr);
              }),
              byFrame);
    // The same numbers read as frames give another pose, so the equality above really tells the
    // two readings apart.
    EXPECT_NE(blended([&] {
                  return lods.getLOD(0)->crossFadeTwoAnimationsByFrame(pose, 0.0f, 0, 0.5f, 0.5f, 0, 0.25f, 0.5f,
                                                                       nullptr);
              }),
              byFrame);
}

TEST_F(KFVertexAnimationTest, levelsOfDetailCopyClearAndFailWhole)
{
    O_Script& s = script({level("skin.kf", "body.skd", "10"), level("skin2.kf", "body.skd", "25")});
    KF_VertexAnimationLODs& lods = loadLODs(s, 2);
    KF_VertexAnimationLODs copy;
    copy.copyFrom(lods);
    EXPECT_STREQ(copy.getName(), O_STR("%s (clone)", lods.getName()));
    ASSERT_EQ(copy.getLODCount(), 2);
    EXPECT_EQ(copy.getLODObject()->getRange(1), 25.0f);
    EXPECT_EQ(copy.getLOD(1)->getSkeleton(), copy.getSkeleton());
    EXPECT_NE(copy.getSkeleton(), lods.getSkeleton());
    KF2::KF_VertexAnimation* level0 = copy.getLOD(0);
    // The pointer to level 0 was kept from before: copying onto itself must not rebuild the
    // levels.
    copy.copyFrom(copy);
    EXPECT_EQ(copy.getLOD(0), level0);

    // A texture set goes to every level's skin.
    save("obj/grey.kf", [](O_MemoryFile& f) {
        // The material has the same name as the skins' own but takes its pictures from another
        // folder, so the picture found afterwards shows which set is in use.
        kw::writeMaterialList(f,
                              {.searchPaths = "..\\other", .materials = {vertexAnimationAnimated("paint", "flicker")}});
    });
    KF2::KF_MemoryContainer grey;
    KF_ObjectAnimation::loadMaterials(&grey, "obj/grey.kf");
    copy.applyToSkins(&grey);
    for (int i = 0; i < 2; ++i) {
        const P_Material* paint = copy.getLOD(i)->getSkinObject()->getNode(0)->getPrimitiveInstance(0)->getMaterial();
        EXPECT_EQ(kftest::blueOf(paint->getTexture(0)), 50) << i;
    }

    // The first two blocks are sound and only the third names a file that does not exist, so the
    // failure comes when two levels are already loaded and these have to be undone as well.
    O_Script& broken =
        script({level("skin.kf", "body.skd"), level("skin.kf", "body.skd"), level("missing.kf", "body.skd")});
    EXPECT_THROW(loadLODs(broken, 3), O_Exception*);
    EXPECT_EQ(m_lods->getLODCount(), 0);
    EXPECT_EQ(m_lods->getSkeleton(), nullptr);
    EXPECT_EQ(m_lods->getChildCount(), 0);

    KF_VertexAnimationLODs empty;
    // An object that was never loaded has to accept every call below: queries give zero, null or
    // -1, setters report false or do nothing, and the radius is the base class's. Only asking for
    // a bone by name throws.
    empty.clear();
    KF2::KF_Pose pose(1);
    EXPECT_EQ(empty.getNodeCount(), 0);
    EXPECT_EQ(empty.getNode(0), nullptr);
    EXPECT_EQ(empty.getLastAnimationIndex(), -1);
    EXPECT_FALSE(empty.setAnimationFrame(0, 1.0f, nullptr));
    EXPECT_FALSE(empty.crossFadeTwoAnimationsByFrame(pose, 1, 0, 0, 1, 0, 0, 1, nullptr));
    EXPECT_FALSE(empty.setTextureAnimationTime("flicker", 1.0f));
    EXPECT_EQ(empty.getTextureAnimationCount(), 0);
    empty.addToTextureMemory();
    empty.setPose(pose);
    empty.applyToSkins(&grey);
    EXPECT_EQ(empty.getSkeleton(), nullptr);
    EXPECT_EQ(empty.getUsedLOD(), nullptr);
    EXPECT_THROW(empty.getBone("hips"), KF2::KF_Exception_BoneNotFound*);
    EXPECT_EQ(empty.getBoundingRadius(), empty.P_BaseObject::getBoundingRadius());
}

} // namespace
