/*
 * Checks what a copied KF_ObjectAnimation shares with its source and what it owns. Keyframe tracks
 * are shared and counted by holder, while nodes, meshes, the material container and texture
 * animation state belong to each copy. Most tests load the same four-node object and copy it, then
 * compare nodes by index and materials by name. Others swap the material set, add animations by
 * script or load a material file alone, and check that a failure leaves the state the caller can
 * rely on.
 */
#include "kf2/KF_Exception.h"
#include "kf2/KF_Material.h"
#include "kf2/KF_MemoryContainer.h"
#include "kf2/KF_NodeKeyframes.h"
#include "kf2/KF_ObjectAnimation.h"
#include "tests/kf2/KFObjectTestSupport.h"

#include "O_File.h"
#include "P_Material.h"
#include "P_PrimitiveInstance.h"
#include "P_VirtualObject.h"

#include <memory>
#include <string>

namespace {

using KF2::KF_MemoryContainer;
using KF2::KF_ObjectAnimation;
using kftest::errorOf;
using kftest::ObjectFiles;
namespace kw = kfwriter;

// The map is named after the material, so \"skin\" gives \"skin map\", the name by which
// setTextureAnimationFrame finds it later. Frames and rate are parameters because only skin is to
// be animated.
kw::MaterialDesc material(const char* name, std::vector<std::os> frames, int frameRate = 0)
{
    kw::MaterialDesc m;
    m.name = name;
    m.maps[0] = kw::MapDesc{
        .name = O_STR("%s map", name), .frameNames = std::move(frames), .frameRate = frameRate, .loopKind = 0};
    return m;
}

// root (skin) > arm (glass) > hand (skin), and a second top-level node; animation 0 turns root and hand.
ObjectFiles arm()
{
    ObjectFiles files;
    // Skin has two frames and can change its picture; glass has one. The container order skin,
    // glass matters to the test that passes a set in the opposite order.
    files.materials = {.searchPaths = "..\\tex",
                       .materials = {material("skin", {"f0.tga", "f1.tga"}, 10), material("glass", {"f2.tga"})}};
    files.meshes = {kw::makeNodeMesh("root", "", "skin"), kw::makeNodeMesh("arm", "root", "glass"),
                    kw::makeNodeMesh("hand", "arm", "skin"), kw::makeNodeMesh("other", "", "glass")};
    // One inner list for each animation file. The first has tracks for root and hand only, so a
    // load of it makes two tracks and not four. The second turns arm over 20 frames instead of 30,
    // which tells the two apart.
    files.animations = {{kw::makeTurnKeyframe("root", 30, 30, 0.5f), kw::makeTurnKeyframe("hand", 30, 30, 1.0f)},
                        {kw::makeTurnKeyframe("arm", 30, 20, 0.25f)}};
    return files;
}

// Adds the loading of the four-node object and a check of its material bindings to the common
// object fixture.
class KFCloneTest : public kftest::ObjectTest
{
protected:
    KF_ObjectAnimation& loadArm()
    {
        // Both animation files are written but only animation 0 is described, so the second file
        // stays on disk until a test adds it.
        write(arm());
        return load(description("", {{0, 0}}));
    }

    // A material file of its own: the given materials from other/.
    void writeMaterials(const std::string& relative, std::vector<kw::MaterialDesc> materials)
    {
        // The search path leads to other/, where f0.tga is a different picture from the one of the
        // same name in tex/. The blue value 50 marks it in the tests.
        save(relative, [&](O_MemoryFile& f) {
            kw::writeMaterialList(f, {.searchPaths = "..\\other", .materials = std::move(materials)});
        });
    }

    // Every mesh instance of the object uses a material of its own container, of the same name as the
    // source node's.
    static void expectBoundToOwnMaterials(KF_ObjectAnimation& clone, KF_ObjectAnimation& source)
    {
        // In a helper, ASSERT returns from the helper only and the calling test goes on. The
        // counts are compared first because the loop indexes both objects with the source's count.
        ASSERT_EQ(clone.getNodeCount(), source.getNodeCount());
        for (int i = 0; i < source.getNodeCount(); ++i) {
            const P_Material* original = source.getNode(i)->getPrimitiveInstance(0)->getMaterial();
            const P_Material* copy = clone.getNode(i)->getPrimitiveInstance(0)->getMaterial();
            std::os name;
            for (int m = 0; m < source.getSharedData()->getMaterialCount(); ++m) {
                // Turns the material a source node is bound to into its name, by finding that
                // pointer in the source's container.
                if (source.getSharedData()->getMaterial(m)->getMaterial() == original) {
                    name = source.getSharedData()->getMaterial(m)->getName();
                }
            }
            ASSERT_FALSE(name.empty()) << i;
            // The name is looked up in the clone's container, and the clone's node must be bound
            // to exactly that material. An instance still bound to the source's material has
            // another pointer and fails. This tells nothing if both objects share one container,
            // so that is checked separately.
            const KF2::KF_Material* expected = clone.getSharedData()->findMaterial(name);
            ASSERT_NE(expected, nullptr) << name;
            EXPECT_EQ(copy, expected->getMaterial()) << source.getNode(i)->getName();
        }
    }
};

TEST_F(KFCloneTest, clonesOfClonesShareTheTracksWhichGoWithTheirLastHolder)
{
    // The live count is global, so the test measures differences from this value and does not
    // assume that it starts at zero.
    const int tracksBefore = KF2::KF_NodeKeyframes::getLiveCount();
    KF_ObjectAnimation& source = loadArm();
    EXPECT_EQ(KF2::KF_NodeKeyframes::getLiveCount(), tracksBefore + 2);
    // Tracks are indexed by node, and root is node 0.
    KF2::KF_NodeKeyframes* rootTrack = source.getAnimationRecord(0)->tracks[0];
    ASSERT_NE(rootTrack, nullptr);
    EXPECT_EQ(rootTrack->getHolderCount(), 1);

    // The second clone is taken from the first and not from the source, so that a chain of copies
    // is covered: one holder becomes three while the live count stays at two tracks.
    auto first = std::make_unique<KF_ObjectAnimation>(source);
    auto second = std::make_unique<KF_ObjectAnimation>(*first);
    EXPECT_EQ(second->getAnimationRecord(0)->tracks[0], rootTrack);
    EXPECT_EQ(rootTrack->getHolderCount(), 3);
    EXPECT_EQ(KF2::KF_NodeKeyframes::getLiveCount(), tracksBefore + 2) << "no track was copied";
    EXPECT_EQ(second->getAnimationFrameCount(0), 30);
    EXPECT_EQ(second->getLastAnimationIndex(), 0);

    // Frame 29 is the last of 30. The transform is stored by value because the source is destroyed
    // next.
    source.setAnimationFrame(0, 29.0f, nullptr);
    const kftest::M43 expected = source.getNode(0)->getLocalTransform();
    // Destroys the loaded object, so the reference named source must not be used from here on. The
    // tracks live on with the two clones, which must still reach the same pose.
    m_object.reset();
    EXPECT_EQ(KF2::KF_NodeKeyframes::getLiveCount(), tracksBefore + 2);
    ASSERT_TRUE(second->setAnimationFrame(0, 29.0f, nullptr));
    kftest::expectNear(second->getNode(0)->getLocalTransform(), expected);
    ASSERT_TRUE(first->setAnimationFrame(0, 29.0f, nullptr));
    kftest::expectNear(first->getNode(0)->getLocalTransform(), expected);

    // One holder is left after this, so both tracks stay; they go when the second clone does, and
    // the count returns to its starting value.
    first.reset();
    EXPECT_EQ(KF2::KF_NodeKeyframes::getLiveCount(), tracksBefore + 2);
    second.reset();
    EXPECT_EQ(KF2::KF_NodeKeyframes::getLiveCount(), tracksBefore);
}

TEST_F(KFCloneTest, bothNodeCopyModesRebuildTheHierarchyByParentNameWithOwnMeshesAndMaterials)
{
    KF_ObjectAnimation& source = loadArm();
    for (const bool duplicate : {false, true}) {
        // Made inside the loop, so each copy mode starts from an empty object.
        KF_ObjectAnimation clone;
        clone.copyFrom(source, duplicate);
        ASSERT_EQ(clone.getNodeCount(), 4) << duplicate;
        for (int i = 0; i < source.getNodeCount(); ++i) {
            P_VirtualObject* original = source.getNode(i);
            // Found by name and then compared with the node of the same index, which shows that
            // the copy keeps the source's node order. This works because the four names are
            // unique.
            P_VirtualObject* copy = clone.findNode(original->getName());
            ASSERT_NE(copy, nullptr) << original->getName();
            EXPECT_NE(copy, original);
            EXPECT_EQ(copy, clone.getNode(i));
            EXPECT_NE(copy->getPrimitive(0), original->getPrimitive(0)) << "meshes are the clone's own";
            EXPECT_EQ(copy->getLocalTransform().t, original->getLocalTransform().t);
            // A top-level node has the object itself as its container, any other node its parent
            // node. Root and other must hang on the clone, and arm and hand on the clone's node
            // with the parent's name; a pointer copied over would still lead into the source.
            if (original->getContainer() == &source) {
                EXPECT_EQ(copy->getContainer(), &clone) << original->getName();
            } else {
                EXPECT_EQ(copy->getContainer(), clone.findNode(original->getContainer()->getName()))
                    << original->getName();
            }
        }
        EXPECT_EQ(clone.findNode("hand")->getContainer(), clone.findNode("arm"));
        // Needed before the helper below, whose check would also pass if the clone used the
        // source's container.
        ASSERT_NE(clone.getSharedData(), source.getSharedData());
        expectBoundToOwnMaterials(clone, source);

        // Texture animations are each instance's own.
        ASSERT_TRUE(clone.setTextureAnimationFrame("skin map", 1.0f));
        // Only the clone was moved to frame 1, f1.tga, while the source still shows its first
        // picture. Equal textures would mean that the two share their animation state.
        const P_Material* cloneSkin = clone.getSharedData()->findMaterial("skin")->getMaterial();
        const P_Material* sourceSkin = source.getSharedData()->findMaterial("skin")->getMaterial();
        EXPECT_NE(cloneSkin->getTexture(0), sourceSkin->getTexture(0)) << duplicate;
    }
}

TEST_F(KFCloneTest, namesFlagsVolumesAndSelfCopy)
{
    // The comma expression writes the files before load runs and still lets the reference be
    // initialised in one statement.
    KF_ObjectAnimation& source = (write(arm()), load(description("        boundingSphereRadius = 4\n", {{0, 0}})));
    KF_ObjectAnimation named(source);
    EXPECT_STREQ(named.getName(), ", Thing (clone)");
    EXPECT_EQ(named.getFlags(), source.getFlags());
    EXPECT_TRUE(named.hasExplicitSphere());
    EXPECT_FLOAT_EQ(named.getBoundingRadius(), 4.0f);
    EXPECT_EQ(named.getCrossMode(), source.getCrossMode());

    // Changed after the first clone was made, so that clone keeps its name. An empty name still
    // gets the suffix.
    source.setName("");
    KF_ObjectAnimation unnamed(source);
    EXPECT_STREQ(unnamed.getName(), " (clone)");

    P_VirtualObject* firstNode = named.getNode(0);
    KF2::KF_MemoryContainer* materials = named.getSharedData();
    // Copying an object onto itself must change nothing. Clearing the target first would destroy
    // the source as well, and running the copy would add a second \" (clone)\" to the name; the
    // same node and container pointers show that nothing was rebuilt.
    named.copyFrom(named, true);
    EXPECT_STREQ(named.getName(), ", Thing (clone)");
    EXPECT_EQ(named.getNode(0), firstNode);
    EXPECT_EQ(named.getSharedData(), materials);
    EXPECT_TRUE(named.hasAnimation(0));
}

TEST_F(KFCloneTest, anExplicitMaterialSetRebindsEveryInstanceByNameOrFailsCleared)
{
    KF_ObjectAnimation& source = loadArm();
    // The set lists glass before skin, the reverse of the source, so binding by index instead of
    // by name would give each node the wrong material.
    writeMaterials("obj/set.kf", {material("glass", {"f0.tga"}), material("skin", {"f0.tga"})});
    writeMaterials("obj/partial.kf", {material("skin", {"f0.tga"})});

    KF_MemoryContainer set;
    KF_ObjectAnimation::loadMaterials(&set, "obj/set.kf");
    ASSERT_EQ(set.getMaterialCount(), 2);
    KF_ObjectAnimation clone;
    // With a set passed in, the clone's container is made from that set and not from the source's
    // materials, though the nodes still look up the names the source uses.
    clone.copyFrom(source, false, &set);
    ASSERT_EQ(clone.getSharedData()->getMaterialCount(), 2);
    EXPECT_EQ(clone.getSharedData()->getMaterial(0)->getName(), "glass") << "the set's order, not the source's";
    expectBoundToOwnMaterials(clone, source);
    EXPECT_EQ(kftest::blueOf(clone.getSharedData()->findMaterial("glass")->getMaterial()->getTexture(0)), 50)
        << "the set's pictures";

    KF_MemoryContainer partial;
    KF_ObjectAnimation::loadMaterials(&partial, "obj/partial.kf");
    // The clone is already filled from the copy above. The partial set lacks glass, which arm and
    // other need, so this copy throws and must leave neither the earlier nodes nor half of the new
    // ones.
    const std::string text =
        errorOf<KF2::KF_Exception_InvalidGeometry>([&] { clone.copyFrom(source, true, &partial); });
    EXPECT_NE(text.find("\"glass\""), std::string::npos) << text;
    EXPECT_EQ(clone.getNodeCount(), 0) << "a failed clone is cleared";
    EXPECT_EQ(clone.getSharedData(), nullptr);
}

TEST_F(KFCloneTest, replaceSharedDataSwapsTheWholeSetOrNothing)
{
    KF_ObjectAnimation& object = loadArm();
    writeMaterials("obj/set.kf", {material("skin", {"f0.tga"}), material("glass", {"f0.tga"})});
    writeMaterials("obj/partial.kf", {material("skin", {"f0.tga"})});
    KF_MemoryContainer set;
    KF_ObjectAnimation::loadMaterials(&set, "obj/set.kf");
    KF_MemoryContainer partial;
    KF_ObjectAnimation::loadMaterials(&partial, "obj/partial.kf");

    // The container and each node's material are remembered to prove that the failed swap below
    // changes nothing.
    KF_MemoryContainer* before = object.getSharedData();
    std::vector<const P_Material*> bound;
    for (int i = 0; i < object.getNodeCount(); ++i) {
        bound.push_back(object.getNode(i)->getPrimitiveInstance(0)->getMaterial());
    }
    // root, the first node, uses skin which the partial set has: only a check of every node first keeps it.
    const std::string text = errorOf<KF2::KF_Exception_InvalidGeometry>([&] { object.replaceSharedData(&partial); });
    // Unlike a failed copyFrom, which clears the object, a failed replacement keeps the object as
    // it was.
    EXPECT_NE(text.find("glass"), std::string::npos) << text;
    EXPECT_EQ(object.getSharedData(), before);
    for (int i = 0; i < object.getNodeCount(); ++i) {
        EXPECT_EQ(object.getNode(i)->getPrimitiveInstance(0)->getMaterial(), bound[static_cast<std::size_t>(i)])
            << object.getNode(i)->getName();
    }

    object.replaceSharedData(&set);
    ASSERT_NE(object.getSharedData(), before);
    // The set is a local of this test. The object takes a copy, down to the single materials, and
    // so does not depend on how long the set lives.
    ASSERT_NE(object.getSharedData(), &set);
    EXPECT_NE(object.getSharedData()->getMaterial(0), set.getMaterial(0)) << "the object holds a copy of the set";
    for (int i = 0; i < object.getNodeCount(); ++i) {
        const P_Material* now = object.getNode(i)->getPrimitiveInstance(0)->getMaterial();
        // Both materials of the set use f0.tga from other/, so each node must show blue 50,
        // whichever material it has.
        EXPECT_EQ(kftest::blueOf(now->getTexture(0)), 50) << object.getNode(i)->getName();
    }
}

TEST_F(KFCloneTest, readScriptParametersAddsAnimationBlocksToAClone)
{
    KF_ObjectAnimation& source = loadArm();
    KF_ObjectAnimation clone(source);
    // The index 5 leaves a gap after animation 0, and the file is the one that turns arm over 20
    // frames.
    O_Script extra("extra.txt", "[Extra]\n{\n    [animation]\n    {\n        index = 5\n"
                                "        filename = obj\\anim1.kf\n    }\n}\n");
    clone.readScriptParameters(&extra, "Extra");
    EXPECT_TRUE(clone.hasAnimation(0));
    ASSERT_TRUE(clone.hasAnimation(5));
    // The clone shares tracks with its source but not the list of animations, so an addition stays
    // with the clone.
    EXPECT_FALSE(source.hasAnimation(5));
    EXPECT_EQ(clone.getAnimationFrameCount(5), 20);
    EXPECT_TRUE(clone.setAnimationFrame(5, 10.0f, nullptr));

    // An absent block adds nothing; a broken one is the script's own error and keeps what was read before.
    clone.readScriptParameters(&extra, "Missing");
    // Index 5 adds one to the count, not five: the gap is not counted.
    EXPECT_EQ(clone.getAnimationCount(), source.getAnimationCount() + 1);
    O_Script broken("broken.txt", "[Extra]\n{\n    [animation]\n    {\n        index = 6\n"
                                  "        filename = obj\\missing.kf\n    }\n}\n");
    // The exceptions are thrown as pointers, so the expected type is O_Exception*, which also
    // matches pointers to derived classes.
    EXPECT_THROW(clone.readScriptParameters(&broken, "Extra"), O_Exception*);
    EXPECT_TRUE(clone.hasAnimation(5));
}

TEST_F(KFCloneTest, loadMaterialsRefusesAFileWithoutMaterialsAndKeepsTheDirectory)
{
    write(arm());
    // A readable file with a mesh but no material list, to tell the missing materials apart from a
    // file that cannot be opened.
    save("obj/bare.kf", [](O_MemoryFile& f) { kw::writeMesh(f, kw::makeNodeMesh("root", "")); });
    // Kept as a string to compare after one success and two different failures; loading must put
    // the current directory back on each of these paths.
    const std::os directory = File.getCurrentDirectory();

    KF_MemoryContainer set;
    KF_ObjectAnimation::loadMaterials(&set, "obj/thing.kf");
    EXPECT_EQ(set.getMaterialCount(), 2);
    EXPECT_EQ(File.getCurrentDirectory(), directory);

    KF_MemoryContainer empty;
    EXPECT_EQ(
        errorOf<KF2::KF_Exception_MaterialNotFound>([&] { KF_ObjectAnimation::loadMaterials(&empty, "obj/bare.kf"); }),
        "KF2: File \"obj/bare.kf\" didn't contain any materials");
    EXPECT_EQ(File.getCurrentDirectory(), directory);
    // No such file exists, so the failure comes from the open and not from the check for
    // materials.
    EXPECT_THROW(KF_ObjectAnimation::loadMaterials(&empty, "obj/missing.kf"), O_Exception*);
    EXPECT_EQ(File.getCurrentDirectory(), directory);
}

} // namespace
