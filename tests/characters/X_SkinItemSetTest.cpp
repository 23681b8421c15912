// The items a character wears: drawn once by their chances, lent their meshes while the character is in the scene,
// hung from their bones every frame at their blocks' placement, drawn with their own bounds, and saved as exactly
// the items worn.

#include "characters/X_SkinItemSet.h"

#include "characters/X_Character.h"
#include "characters/X_CharacterFactory.h"
#include "characters/X_SkinItem.h"
#include "characters/X_SkinItemFactory.h"
#include "runtime/X_LevelRuntimeRoom.h"
#include "tests/characters/CharacterTestContent.h"
#include "tests/engine/recording_driver/RecordingDriver.h"
#include "tests/support/DumpCapture.h"
#include "tests/support/MemoryFileBytes.h"
#include "tests/support/TestWorld.h"
#include "tests/support/TestWorlds.h"

#include "kf2/KF_ObjectAnimation.h"
#include "kf2/KF_ObjectAnimationLODs.h"
#include "kf2/KF_VertexAnimationLODs.h"
#include "levelimport/X_LevelDBImportLevel.h"
#include "messages/X_TimeUpdate.h"

#include "O_MemoryFile.h"
#include "O_Random.h"
#include "P_VirtualObject.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {
using V3 = M_Vector3Template<float>;
using M3 = M_Matrix3Template<float>;
using M43 = M_Matrix4x3Template<float>;

// Three items worn by chances 1, 0.5 and 0, and a skin whose item hangs from a bone no skeleton has.
void addSkins(const std::filesystem::path& root)
{
    const std::filesystem::path skins = root / "Skins";
    // Both new skins begin as copies of Thug with its folder, so they share its skeleton and
    // textures and differ only in the item blocks added at the end.
    std::filesystem::copy(skins / "Thug.txt", skins / "Guard.txt");
    std::filesystem::copy(skins / "Thug", skins / "Guard", std::filesystem::copy_options::recursive);
    // The order of these blocks gives the attachment indices used by the tests: 0 is the Spine, 1
    // the Chest and 2 the Head.
    std::ofstream(skins / "Guard.txt", std::ios::app)
        << "[item]\n{\nname = Holster\nattachbone = Spine\nprobability = 1.0\noffset = (0, 0.1, 0)\n"
           "rotation = (0, 0, 0)\n}\n"
           "[item]\n{\nname = Holster\nattachbone = Chest\nprobability = 0.5\noffset = (0, 0, 0.2)\n"
           "rotation = (0, 90, 0)\n}\n"
           "[item]\n{\nname = Holster\nattachbone = Head\nprobability = 0\noffset = (0, 0, 0)\n"
           "rotation = (0, 0, 0)\n}\n";
    std::filesystem::copy(skins / "Thug.txt", skins / "Tailed.txt");
    std::filesystem::copy(skins / "Thug", skins / "Tailed", std::filesystem::copy_options::recursive);
    std::ofstream(skins / "Tailed.txt", std::ios::app)
        << "[item]\n{\nname = Holster\nattachbone = Tail\nprobability = 1.0\noffset = (0, 0, 0)\n"
           "rotation = (0, 0, 0)\n}\n";
}

// The three draws a set of Guard makes after seeding.
std::vector<int> drawsAfter(unsigned seed)
{
    O_Random::seed(seed);
    // The values of a braced list are evaluated from left to right, so element 1 is the draw for
    // the second item and element 2 the draw for the third.
    return {O_Random::rand(), O_Random::rand(), O_Random::rand()};
}

class XSkinItemSetTest : public ::testing::Test
{
protected:
    XSkinItemSetTest()
    {
        m_rooms.build(&m_world.level(), {0, 1, 0});
        m_character.init("Wearer", 0.35f, V3(0, 0.55f, 0), m_rooms.findRoomByName("A"), V3(3, 1, 3),
                         M3(0, 0, -1, 0, 1, 0, 1, 0, 0), false);
        // The mesh belongs to the factory and the character only points to it, so the destructor
        // takes it off the character before giving it back.
        m_mesh = m_characters.getMesh(m_content.skinIndex("Guard"), 0);
        m_character.setMesh(m_mesh);
    }
    ~XSkinItemSetTest() override
    {
        m_character.setMesh(nullptr);
        m_characters.releaseMesh(m_content.skinIndex("Guard"), m_mesh);
    }

    // A seed under which Guard wears its second item or not.
    static unsigned seedWearingSecond(bool worn)
    {
        // The loop tests the rule by which the item is worn, draw / 32767 <= chance. With a chance
        // of 0.5, a draw of 16383 gives 0.49998 and is worn, while 16384 gives 0.50002 and is not.
        // The search leaves the generator used, so the caller has to seed again with the result.
        unsigned seed = 1;
        while ((drawsAfter(seed)[1] / 32767.0f <= 0.5f) != worn) {
            ++seed;
        }
        return seed;
    }
    const X_SharedDBSkin* skin(const char* name) const { return m_content.skins()->getItem(m_content.skinIndex(name)); }
    // Lists which of the skin's item blocks each worn item came from. This differs from its place
    // in the set as soon as an earlier block is not worn.
    std::vector<int> attachments(const X_SkinItemSet& set) const
    {
        std::vector<int> indices;
        for (int i = 0; i < set.getItemCount(); ++i) {
            indices.push_back(set.getItem(i).getAttachmentIndex());
        }
        return indices;
    }
    // The saved bytes also serve as a picture of the set's state: the tests compare them before
    // and after a refused load.
    std::vector<unsigned char> saved(X_SkinItemSet& set)
    {
        O_MemoryFile file;
        set.save(file);
        return bytesOf(file);
    }
    void load(X_SkinItemSet& set, const std::vector<unsigned char>& bytes)
    {
        O_MemoryFile in(bytes.data(), static_cast<unsigned>(bytes.size()));
        set.load(in, m_rooms);
    }
    M43 bone(const char* name) const
    {
        M43 transform;
        m_character.getBoneTransform(name, transform, false);
        return transform;
    }

    RecordingEngine m_engine;
    // The factories below are built on this content's databases, so it stands before them and is
    // destroyed after them.
    charactertest::CharacterContent m_content{&addSkins};
    testworld::LoadedWorld m_world{testworld::fourRooms(), testworld::sampleSharedDB()};
    X_LevelRuntimeRoomContainer m_rooms;
    X_SkinItemFactory m_items{m_content.skinItems(), nullptr, nullptr};
    X_CharacterFactory m_characters{m_content.skeletons(), m_content.skins()};
    X_Character m_character;
    KF2::KF_VertexAnimationLODs* m_mesh = nullptr;
    const int m_holster = m_content.skinItemIndex("Holster");
    // One update moves an item's animation on by 0.1, so the tests that update twice expect 0.2.
    X_TimeUpdate m_clock{0.1f, 0.0f, 1.0f};
};

TEST_F(XSkinItemSetTest, eachItemIsWornByItsChanceDrawnOnceAndAChanceOfNoneOnlyOnADrawOfNone)
{
    for (const bool second : {true, false}) {
        SCOPED_TRACE(second ? "the second item drawn" : "the second item not drawn");
        // The draws are made while the set is being built, so the seed has to be set right before
        // it.
        O_Random::seed(seedWearingSecond(second));
        const X_SkinItemSet set(skin("Guard"), &m_items);
        EXPECT_EQ(attachments(set), (second ? std::vector<int>{0, 1} : std::vector<int>{0}));
    }
    unsigned seed = 1;
    // A chance of 0 is met only by a draw of exactly 0, because 0 / 32767 <= 0 holds and any
    // larger draw fails. Such a seed is rare, so the search has a limit.
    while (drawsAfter(seed)[2] != 0 && seed < 1000000) {
        ++seed;
    }
    // The search may also have stopped at its limit, so the seed found is checked before the test
    // relies on it.
    ASSERT_EQ(drawsAfter(seed)[2], 0) << "a seed whose third draw is none";
    O_Random::seed(seed);
    const X_SkinItemSet set(skin("Guard"), &m_items);
    // The last item is looked at because the second may or may not be worn under this seed.
    EXPECT_EQ(attachments(set).back(), 2) << "a draw of none meets a chance of none";
}

TEST_F(XSkinItemSetTest, anItemHangsAtItsOffsetAlongItsTurnedBoneWithinItsRadius)
{
    P_VirtualObject* spine = m_mesh->getSkeleton()->findNodeNoCase("Spine");
    M3 turned;
    // The bone is turned about more than one axis, so an offset applied along the character's axes
    // instead of the bone's would land elsewhere.
    turned.setFromEulerAngles(0.3f, 0.0f, 0.7f, 0);
    spine->setRotation(turned);
    // The rotation is set directly on the node, so the matrices worked out from it before have to
    // be marked stale.
    spine->invalidateMatrices();

    O_Random::seed(seedWearingSecond(true));
    X_SkinItemSet set(skin("Guard"), &m_items);
    set.attach(&m_character);
    set.update(m_clock);
    const X_SkinItem& item = set.getItem(0);
    const M43 at = bone("Spine");
    // The block's offset is (0, 0.1, 0). In the bone's frame that is 0.1 along its second axis,
    // which is row 1 of its rotation.
    const V3 expected = at.t + at.R.row[1] * 0.1f;
    EXPECT_NEAR(item.getItemTransform().t.x, expected.x, 1e-5f);
    EXPECT_NEAR(item.getItemTransform().t.y, expected.y, 1e-5f);
    EXPECT_NEAR(item.getItemTransform().t.z, expected.z, 1e-5f);
    // The item takes the character's position as its own, so its radius must reach from there out
    // to where the mesh hangs, and 1.0 beyond.
    EXPECT_NEAR(item.getRadius(), expected.length() + 1.0f, 1e-4f);
    EXPECT_EQ(item.getRoom(), m_character.getRoom());
    EXPECT_EQ(item.getPosition(), m_character.getPosition());

    // The second item's block turns it a quarter about the bone's up axis.
    const M43& offset = set.getItem(1).getAttachmentOffset();
    // A turn of 90 degrees about y carries the x axis to -z, hence the -1 in the first row. The
    // block's offset itself is not turned by it.
    EXPECT_NEAR(offset.R.row[0].z, -1.0f, 1e-5f);
    EXPECT_EQ(offset.t, V3(0, 0, 0.2f));
}

TEST_F(XSkinItemSetTest, leavingAndEnteringTheSceneGivesBackAndTakesFreeMeshesWithTheirPlacements)
{
    O_Random::seed(seedWearingSecond(true));
    X_SkinItemSet set(skin("Guard"), &m_items);
    set.attach(&m_character);
    set.update(m_clock);
    KF2::KF_ObjectAnimationLODs* first = set.getItem(0).getMesh();
    const M43 offset = set.getItem(1).getAttachmentOffset();
    // Both worn items are Holsters, so they draw on one pool and count together.
    EXPECT_EQ(m_items.getCounts(m_holster).inUse, 2);

    // Detaching gives the meshes back but keeps the items, so the same two are there to be
    // attached again.
    set.detach();
    EXPECT_FALSE(set.isAttached());
    EXPECT_EQ(set.getItem(0).getMesh(), nullptr);
    EXPECT_EQ(m_items.getCounts(m_holster).free, 2);
    set.attach(&m_character);
    EXPECT_EQ(m_items.getCounts(m_holster).inUse, 2);
    EXPECT_EQ(m_items.getCounts(m_holster).free, 0) << "the free meshes came back, none was made";
    // Which of the two free meshes goes to which item is left open, so the old mesh may turn up at
    // either one.
    EXPECT_TRUE(set.getItem(0).getMesh() == first || set.getItem(1).getMesh() == first);
    // The placement belongs to the item and not to the mesh, so it survives the exchange of
    // meshes.
    EXPECT_EQ(set.getItem(1).getAttachmentOffset(), offset);
    // The set is still attached here, so ending it has to give back both meshes as well.
    set.deinit();
    EXPECT_EQ(m_items.getCounts(m_holster).inUse, 0);
}

TEST_F(XSkinItemSetTest, anItemIsDrawnAtItsPlacementWithTheBoundsOfItsFirstNode)
{
    O_Random::seed(seedWearingSecond(false));
    X_SkinItemSet set(skin("Guard"), &m_items);
    EXPECT_EQ(set.getItem(0).getEngineObject(false), nullptr) << "no mesh out of the scene";
    set.attach(&m_character);
    set.update(m_clock);
    X_SkinItem& item = set.getItem(0);
    P_BaseObject* drawn = item.getEngineObject(false);
    ASSERT_EQ(drawn, item.getMesh());
    M43 expected;
    // The item's own transform is combined with the matrix it has in the world, in this order.
    // Swapping the two would turn the item's placement about the wrong origin.
    expected.multiply(item.getItemTransform(), item.getMatrix());
    EXPECT_EQ(drawn->getLocalTransform(), expected);
    P_VirtualObject* node = item.getMesh()->getNode(0);
    // The qualified call reads the bounds kept in the base object itself and passes by any
    // override in the LOD class. They must equal those of the mesh's first node.
    EXPECT_EQ(drawn->P_BaseObject::getBoundingRadius(), node->getBoundingRadius());
    EXPECT_EQ(drawn->P_BaseObject::getBoundingBoxMin(), node->getBoundingBoxMin());
    EXPECT_EQ(drawn->P_BaseObject::getBoundingBoxMax(), node->getBoundingBoxMax());
}

TEST_F(XSkinItemSetTest, aSavedSetBringsBackExactlyTheItemsItWoreAndRefusesABlockTheSkinLacks)
{
    O_Random::seed(seedWearingSecond(true));
    X_SkinItemSet worn(skin("Guard"), &m_items);
    worn.attach(&m_character);
    worn.update(m_clock);
    worn.update(m_clock);
    const std::vector<unsigned char> bytes = saved(worn);

    // The receiving set starts with the first item alone, so the load has to add the second one.
    // As the set is attached, the new item must get its mesh at once.
    O_Random::seed(seedWearingSecond(false));
    X_SkinItemSet set(skin("Guard"), &m_items);
    set.attach(&m_character);
    load(set, bytes);
    EXPECT_EQ(attachments(set), (std::vector<int>{0, 1}));
    EXPECT_TRUE(set.isAttached());
    EXPECT_NE(set.getItem(1).getMesh(), nullptr);
    EXPECT_FLOAT_EQ(set.getItem(0).getAnimationTime(), 0.2f);
    EXPECT_EQ(set.getItem(1).getItemTransform(), worn.getItem(1).getItemTransform());
    // Saving again and comparing every byte also covers the values that are not checked one by one
    // above.
    EXPECT_EQ(saved(set), bytes);

    std::vector<unsigned char> beyond = bytes;
    const int ninth = 9;
    // The skin has blocks 0 to 2, so 9 names none. The count takes 4 bytes and the block numbers
    // follow it, which puts the first of them at byte 16.
    std::memcpy(beyond.data() + 16, &ninth, 4); // the first item's block, after the header and the count
    const std::vector<unsigned char> before = saved(set);
    try {
        load(set, beyond);
        ADD_FAILURE() << "an item of block 9 read";
    } catch (X_SkinItemSetException_UnknownAttachment* e) {
        EXPECT_NE(std::string(e->getErrorMessage()).find("\"Guard\""), std::string::npos) << e->getErrorMessage();
    }
    // The block numbers have to be checked before the set lets go of any item, or a refused load
    // would leave it half replaced.
    EXPECT_EQ(saved(set), before);
}

// Where the first item's own values begin in a saved set: behind the set's header, the count, the blocks, the item's
// header and its runtime object's chunk.
unsigned firstItemValuesAt(const std::vector<unsigned char>& bytes)
{
    O_MemoryFile file(bytes.data(), static_cast<unsigned>(bytes.size()));
    file.openChunk(0);
    int count = 0;
    file >> count;
    // Each worn item has a block number of 4 bytes, so two items mean 8 bytes to pass.
    file.seek(4 * count, O_MemoryFile::kSeekCurrent);
    file.openChunk(0);
    // The runtime object's chunk is stepped over whole, so the position found here does not depend
    // on what that chunk holds.
    file.peekChunk();
    file.skipChunk();
    return file.getPosition();
}

// An item's number no running game writes is refused naming the skin-item chunk and the value's byte, before any
// item of the set changes.
TEST_F(XSkinItemSetTest, anItemsNumberNoRunningGameWritesIsRefusedNamingItsByteChangingNothing)
{
    O_Random::seed(seedWearingSecond(true));
    X_SkinItemSet worn(skin("Guard"), &m_items);
    worn.attach(&m_character);
    worn.update(m_clock);
    const std::vector<unsigned char> bytes = saved(worn);
    // The item's indices (two), its transform and offset (12 floats each), its radius margin, animation and time.
    const unsigned values = firstItemValuesAt(bytes);
    // The refusal is a format string: its %u is filled with the row's own byte position, so the
    // message must name the very value that was spoiled.
    struct Row
    {
        const char* name;
        unsigned at;
        float value;
        const char* refusal;
    };
    // If the values began at byte 200, the transform's tenth float would be at 200 + 8 + 36 = 244,
    // the radius margin at 200 + 8 + 96 = 304 behind both 48-byte transforms, and the time 8 bytes
    // further on at 312.
    const Row rows[] = {
        {"a transform beyond any level", values + 8 + 4 * 9, 1e30f, "item transform at byte %u holds 1e+30"},
        {"a radius margin not a number", values + 8 + 96, std::nanf(""), "radius margin at byte %u holds nan"},
        {"an animation time below zero", values + 8 + 96 + 8, -1.0f,
         "animation time at byte %u holds -1, expected 0 to 1e+06"},
    };

    // The set wears one item and the saved one wore two, so a load that took effect in part would
    // change the bytes compared below.
    O_Random::seed(seedWearingSecond(false));
    X_SkinItemSet set(skin("Guard"), &m_items);
    set.attach(&m_character);
    const std::vector<unsigned char> before = saved(set);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<unsigned char> bad = bytes;
        std::memcpy(&bad[row.at], &row.value, 4);
        try {
            load(set, bad);
            ADD_FAILURE() << "read";
        } catch (O_MemoryFileException_WrongChunk* e) {
            char expected[128];
            std::snprintf(expected, sizeof expected, row.refusal, row.at);
            const std::string text = e->getErrorMessage();
            // Searching backwards from position 0 can match only at the very start, so this checks
            // how the text begins.
            EXPECT_EQ(text.rfind("(memory file): ", 0), 0u) << text;
            EXPECT_NE(text.find(std::string("(memory file): skin-item chunk: ") + expected), std::string::npos) << text;
        }
        // The same set goes through all the rows, so each refusal has to leave it as it was for
        // the next.
        EXPECT_EQ(saved(set), before);
    }
}

TEST_F(XSkinItemSetTest, anItemWhoseBoneIsMissingStaysWhereItWasAndIsToldOnce)
{
    // No seed is needed: a chance of 1 is met by every draw, since draw / 32767 is never above 1.
    X_SkinItemSet set(skin("Tailed"), &m_items);
    ASSERT_EQ(set.getItemCount(), 1);
    set.attach(&m_character);
    DumpCapture dump;
    set.update(m_clock);
    set.update(m_clock);
    const std::string told = dump.take();
    EXPECT_NE(told.find("Bone \"Tail\""), std::string::npos) << told;
    // The first and the last place of the words are the same, so the second update did not repeat
    // the message.
    EXPECT_EQ(told.find("keeps its place"), told.rfind("keeps its place")) << "once";
    EXPECT_EQ(set.getItem(0).getItemTransform(), M43());
    // The missing bone stops only the placement; the animation still moves on by both updates.
    EXPECT_FLOAT_EQ(set.getItem(0).getAnimationTime(), 0.2f) << "and plays on";
}

} // namespace
