/*
 * Writes materials into a scratch KF file, reads it back through the file reader and checks the
 * container that collects them. The reader calls MaterialListHandler, which adds the materials of
 * a chunk to the container in file order. The tests then follow the animation groups, which join
 * layers of different materials by map name, and check that a copied container animates alone and
 * can take over a node's materials. The search paths and callbacks are global, so they are set for
 * one read and cleared after it.
 */
#include "kf2/KF_MemoryContainer.h"

#include "kf2/KF_Exception.h"
#include "kf2/KF_FileReader.h"
#include "tests/kf2/KFMaterialTestSupport.h"
#include "tests/kf2/KFTestSupport.h"

#include "P_Material.h"
#include "P_PrimitiveInstance.h"
#include "P_VirtualObject.h"

namespace {

using KF2::KF_Material;
using KF2::KF_MaterialData;
using KF2::KF_MemoryContainer;
using kftest::blueOf;
using kftest::errorOf;
using kftest::KFFile;
namespace kw = kfwriter;

// The material-list handler of a loader: the chunk's search paths while its materials are built.
struct MaterialListHandler final : KF2::KF_MaterialListCallback
{
    MaterialListHandler(KF_MemoryContainer& target, const char* file) : container(target), fileName(file) {}
    void onChunk(KF2::KF_MaterialListData& list) override
    {
        // Paths left from an earlier chunk would be searched too, so the list is emptied before
        // this chunk's folders go in, and again once its materials are built.
        KF2::clearTextureSearchPaths();
        KF2::addTextureSearchPaths(list.searchPaths);
        for (const KF_MaterialData& material : list.materials) {
            container.addMaterial(material, fileName);
        }
        KF2::clearTextureSearchPaths();
    }
    // The container and the file name are borrowed, so both must outlive the handler.
    KF_MemoryContainer& container;
    const char* fileName;
};

// With loopKind 0, frame 4 of a four-frame map wraps to frame 0, which the frame test below relies
// on.
kw::MapDesc mapDesc(const char* name, std::ov<std::os> frames, int frameRate = 10)
{
    return {.name = name, .frameNames = std::move(frames), .frameRate = frameRate, .loopKind = 0};
}

class KFMemoryContainerTest : public kftest::MaterialTest
{
protected:
    // The containers are released before the base fixture is torn down, because their materials
    // belong to its engine. Clearing the callbacks also drops a handler that a failed read left
    // registered.
    void TearDown() override
    {
        KF2::closeFile();
        KF2::clearCallbacks();
        m_container.reset();
        m_copy.reset();
        MaterialTest::TearDown();
    }

    // Reads the materials into m_container through the file reader.
    void load(const std::vector<kw::MaterialDesc>& materials)
    {
        KFFile file("materials.kf", [&](O_MemoryFile& f) {
            kw::writeMaterialList(f, {.searchPaths = "tex; alpha", .materials = materials});
        });
        // The scratch file lies outside the picture folder: the search paths are relative to it.
        const std::string path = file.path();
        MaterialListHandler handler(*m_container, path.c_str());
        // The handler is a local object, so it is registered for this one read and removed before
        // the function returns.
        KF2::setMaterialListCallback(&handler);
        KF2::readFile(path.c_str(), true);
        KF2::setMaterialListCallback(nullptr);
    }

    std::unique_ptr<KF_MemoryContainer> m_container = std::make_unique<KF_MemoryContainer>();
    std::unique_ptr<KF_MemoryContainer> m_copy;
};

kw::MaterialDesc materialA()
{
    kw::MaterialDesc a;
    a.name = "A";
    a.maps[0] = mapDesc("W", {"f0.tga", "f1.tga"});
    return a;
}

// Shares the map name W with material A but shows other pictures: frame 0 is blue 12 here and 10
// in A.
kw::MaterialDesc materialB()
{
    kw::MaterialDesc b;
    b.name = "B";
    b.maps[0] = mapDesc("W", {"f2.tga", "f3.tga"});
    b.maps[1] = mapDesc("still", {"f0.tga"});
    b.maps[4] = mapDesc("F", {"f0.tga", "f1.tga", "f2.tga", "f3.tga"});
    return b;
}

TEST_F(KFMemoryContainerTest, animatedLayersGroupByMapNameInTheOrderMaterialsCame)
{
    load({materialA(), materialB()});
    const KF_MemoryContainer& c = *m_container;
    ASSERT_EQ(c.getMaterialCount(), 2);
    EXPECT_EQ(c.getTextureAnimationCount(), 2);
    const auto* w = c.getTextureAnimationGroup("W");
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(w->size(), 2u);
    EXPECT_EQ((*w)[0]->material, c.getMaterial(0));
    EXPECT_EQ((*w)[0]->channel, 0);
    EXPECT_EQ((*w)[1]->material, c.getMaterial(1));
    EXPECT_EQ((*w)[1]->channel, 0);
    const auto* f = c.getTextureAnimationGroup("F");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(f->size(), 1u);
    // The channel is not the map slot: F was written into slot 4 and is reported on channel 2.
    EXPECT_EQ((*f)[0]->channel, 2);
    EXPECT_FALSE(c.hasTextureAnimation("still")) << "one frame is no animation";
    EXPECT_FALSE(c.hasTextureAnimation("w")) << "names are case-sensitive";

    EXPECT_TRUE(c.hasTextureAnimationEntry("W", 1));
    // W has two entries, 0 and 1, so 2 is the first index past the end. An index or name that does
    // not exist gives false or 0, not an exception.
    EXPECT_FALSE(c.hasTextureAnimationEntry("W", 2));
    EXPECT_FALSE(c.hasTextureAnimationEntry("W", -1));
    EXPECT_EQ(c.getTextureAnimationEntryCount("F"), 1);
    EXPECT_EQ(c.getTextureAnimationEntryCount("nothing"), 0);
    EXPECT_EQ(c.getTextureAnimationFrameCount("F", 0), 4);
    EXPECT_EQ(c.getTextureAnimationFrameCount("F", 1), 0);
    EXPECT_FLOAT_EQ(c.getTextureAnimationLength("F", 0), 0.4f);
    EXPECT_EQ(c.getTextureAnimationLength("x", 0), 0.0f);
    EXPECT_EQ(c.getTextureAnimationFrameRate("W", 1), 10.0f);
    EXPECT_FALSE(m_container->setTextureAnimationTime("nothing", 1.0f));
}

TEST_F(KFMemoryContainerTest, timesTruncateFramesRoundToEvenAndRatesRound)
{
    kw::MaterialDesc m;
    m.name = "M";
    m.maps[0] = mapDesc("T", {"f0.tga", "f1.tga", "f2.tga", "f3.tga"}, 10);
    load({m});
    KF_MemoryContainer& c = *m_container;
    const P_Material& engine = *c.getMaterial(0)->getMaterial();
    struct Row
    {
        const char* name;
        bool byTime;
        float value;
        int blue;
    };
    // At 10 fps, 0.35 s is frame 3.5, truncated to 3 and blue 13. Set as a frame number, 3.5
    // rounds to the even 4 instead and wraps to 0, blue 10, while 2.5 rounds to 2, blue 12.
    constexpr Row kRows[] = {
        {"0.35 s at 10 fps", true, 0.35f, 13},
        {"frame 2.5", false, 2.5f, 12},
        {"frame 3.5", false, 3.5f, 10}, // frame 4 wraps to 0
        {"frame 1.4", false, 1.4f, 11},
    };
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.name);
        EXPECT_TRUE(row.byTime ? c.setTextureAnimationTime("T", row.value)
                               : c.setTextureAnimationFrame("T", row.value));
        EXPECT_EQ(blueOf(engine.getTexture(0)), row.blue);
    }
    c.setTextureAnimationFrameRate("T", 0, 12.6f);
    EXPECT_EQ(c.getTextureAnimationFrameRate("T", 0), 13.0f);
    c.setTextureAnimationFrameRate("T", 0, 12.5f);
    EXPECT_EQ(c.getTextureAnimationFrameRate("T", 0), 12.0f) << "halves to the even neighbour";
}

TEST_F(KFMemoryContainerTest, duplicateNamesKeepBothAndTheFirstIsFound)
{
    kw::MaterialDesc first;
    first.name = "dup";
    first.maps[0] = mapDesc("x", {"f0.tga"});
    kw::MaterialDesc second = first;
    second.maps[0] = mapDesc("x", {"f1.tga"});
    load({first, second});
    ASSERT_EQ(m_container->getMaterialCount(), 2);
    // Two materials of one name are told apart by position; a search by name stops at the earlier
    // one.
    EXPECT_EQ(m_container->findMaterial("dup"), m_container->getMaterial(0));
    EXPECT_EQ(m_container->findMaterial("DUP"), nullptr);
}

TEST_F(KFMemoryContainerTest, aCopyAnimatesAlone)
{
    load({materialA(), materialB()});
    m_copy = std::make_unique<KF_MemoryContainer>(*m_container);
    ASSERT_EQ(m_copy->getMaterialCount(), 2);
    EXPECT_EQ(m_copy->getTextureAnimationCount(), 2);
    EXPECT_NE(m_copy->getMaterial(0)->getMaterial(), m_container->getMaterial(0)->getMaterial());
    // Moves the W layers of the copy alone: its material B goes from f2 to f3, blue 13, while the
    // source stays at 12.
    EXPECT_TRUE(m_copy->setTextureAnimationFrame("W", 1.0f));
    const KF_Material& copyB = *m_copy->getMaterial(1);
    const KF_Material& sourceB = *m_container->getMaterial(1);
    const int base = copyB.getLayerIndex(KF_Material::kLayerBase);
    EXPECT_EQ(base, 2) << "after the reflection and the detail";
    EXPECT_EQ(blueOf(copyB.getMaterial()->getTexture(base)), 13);
    EXPECT_EQ(blueOf(sourceB.getMaterial()->getTexture(base)), 12) << "the source shows frame 0";

    m_copy->assign(*m_copy);
    EXPECT_EQ(m_copy->getMaterialCount(), 2) << "assigning itself changes nothing";
    // The arrow matters: this empties the container, which stays usable, whereas m_copy.reset()
    // would delete it.
    m_copy->reset();
    EXPECT_TRUE(m_copy->isValid());
    EXPECT_EQ(m_copy->getMaterialCount(), 0);
    EXPECT_EQ(m_copy->getTextureAnimationCount(), 0);
}

TEST_F(KFMemoryContainerTest, rebindingPointsANodeAtTheCopiesAndLeavesForeignMaterials)
{
    load({materialA(), materialB()});
    m_copy = std::make_unique<KF_MemoryContainer>(*m_container);
    P_Material foreign;
    // Declared after foreign, so the node is destroyed before the material it points to.
    P_VirtualObject node(3);
    node.setName("body");
    // The node uses B, the foreign material and then A. That is not the container's order, so
    // matching by position would fail.
    node.createTriangleMesh(0, m_container->getMaterial(1)->getMaterial(), P_VertexFormat(0x30));
    node.createTriangleMesh(1, &foreign, P_VertexFormat(0x30));
    node.createTriangleMesh(2, m_container->getMaterial(0)->getMaterial(), P_VertexFormat(0x30));

    m_copy->rebindMaterials(&node, m_container.get());
    EXPECT_EQ(node.getPrimitiveInstance(0)->getMaterial(), m_copy->findMaterial("B")->getMaterial());
    EXPECT_EQ(node.getPrimitiveInstance(1)->getMaterial(), &foreign);
    EXPECT_EQ(node.getPrimitiveInstance(2)->getMaterial(), m_copy->findMaterial("A")->getMaterial());

    // A container without B: nothing is rebound.
    KF_MemoryContainer onlyA;
    KF_MaterialData a;
    a.name = "A";
    onlyA.addMaterial(a);
    const std::string text =
        errorOf<KF2::KF_Exception_InvalidGeometry>([&] { onlyA.rebindMaterials(&node, m_copy.get()); });
    EXPECT_NE(text.find("\"B\""), std::string::npos) << text;
    EXPECT_NE(text.find("\"body\""), std::string::npos) << text;
    // A does exist in onlyA, yet its instance must be unchanged: one missing name stops the whole
    // rebinding.
    EXPECT_EQ(node.getPrimitiveInstance(2)->getMaterial(), m_copy->findMaterial("A")->getMaterial());
}

} // namespace
