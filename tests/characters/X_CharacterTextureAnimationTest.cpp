/*
 * Exercises texture animation on a skin mesh loaded from files that the fixture writes itself. A
 * request passes through argument parsing into either the check, which throws, or the effect,
 * which waits for the next update to reach the mesh. The results are read back from the mesh as
 * the colour of the picture a material shows, so they cover the whole path and not just the
 * animation's own records. The animation works on a mesh the fixture owns, so the mesh is loaded
 * before the textures are added and outlives their use. The exceptions are thrown as pointers,
 * hence the pointer types in the catches.
 */
#include "characters/X_CharacterTextureAnimation.h"

#include "characters/X_CharacterMessage.h"
#include "kf2/KF_MemoryContainer.h"
#include "kf2/KF_ObjectAnimation.h"
#include "kf2/KF_VertexAnimation.h"
#include "kf2/KF_VertexAnimationLODs.h"
#include "messages/X_TimeUpdate.h"
#include "tests/kf2/KFObjectTestSupport.h"
#include "tools/skdwriter/SKDWriter.h"

#include "P_Material.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {
namespace kw = kfwriter;
namespace sw = skdwriter;

// Builds a material whose first map lists its frames as f0.tga, f1.tga and so on; 3 frames end at
// f2.tga. Two materials built this way name the same pictures, so one colour scale serves for
// reading both.
kw::MaterialDesc animated(const char* name, const char* map, int frames)
{
    kw::MaterialDesc m;
    m.name = name;
    // The map must be assigned before the loop, which appends the frame names through it.
    m.maps[0] = kw::MapDesc{.name = map, .frameRate = 10, .loopKind = 0};
    for (int f = 0; f < frames; ++f) {
        m.maps[0]->frameNames.push_back(("f" + std::to_string(f) + ".tga").c_str());
    }
    return m;
}

// A character's mesh of one level whose skin has two animated textures: "eyes" of 3 frames on the material
// paint, "mouth" of 4 frames on the material trim. The skin's blocks give eyes group 5, mouth group 9, mouth
// again as group 5, and an unnamed texture as group 7.
class XCharacterTextureAnimationTest : public kftest::ObjectTest
{
protected:
    void SetUp() override
    {
        ObjectTest::SetUp();
        save("obj/skeleton.kf", [](O_MemoryFile& f) { kw::writeMesh(f, kw::makeNodeMesh("hips", "")); });
        save("obj/skin.kf", [](O_MemoryFile& f) {
            kw::writeMaterialList(f, {.searchPaths = "..\\tex",
                                      .materials = {animated("paint", "eyes", 3), animated("trim", "mouth", 4)}});
            // The body uses paint alone. The material trim is reached by its name in the material
            // list, so it needs no geometry of its own.
            kw::MeshDesc body = kw::makeNodeMesh("body", "", "paint");
            body.header->transform.t = kw::V3(0, 0, 0);
            kw::writeMesh(f, body);
        });
        save("obj/body.skd", [](O_MemoryFile& f) {
            // Three entries, each giving its full weight of 1.0 to index 0, which is hips in the
            // list of bones.
            sw::writeSkinData(f, sw::makeSkinData({{{{0, 1.0f}}, {{0, 1.0f}}, {{0, 1.0f}}}}, {"body"}, {"hips"}));
        });
        m_skeletonScript = std::make_unique<O_Script>(
            "skeleton.txt", "[Skeleton]\n{\n    [geometry]\n    {\n        exportdata = obj\\skeleton.kf\n    }\n}\n");
        m_skeleton = std::make_unique<KF2::KF_ObjectAnimation>();
        m_skeleton->load(m_skeletonScript.get(), "Skeleton");
        m_skinScript = std::make_unique<O_Script>(
            "thug.txt",
            "[Thug]\n{\n    [LOD]\n    {\n        [geometry]\n        {\n"
            "            exportdata = obj\\skin.kf\n            skindata = obj\\body.skd\n        }\n    }\n}\n");
        // The LOD block lies inside [Thug], so the script is locked to that block before the index
        // of LOD is asked for.
        m_skinScript->lock("Thug");
        const int blocks[] = {m_skinScript->getBlockIndex("LOD", 0)};
        m_mesh = std::make_unique<KF2::KF_VertexAnimationLODs>();
        m_mesh->load(m_skeleton.get(), 1, m_skinScript.get(), blocks);
        setUpFromSkin();
    }

    void TearDown() override
    {
        // The animation lets go of the mesh before the mesh is destroyed; then the mesh goes
        // before the script and the skeleton it was loaded with.
        m_animation.deinit();
        m_mesh.reset();
        m_skinScript.reset();
        m_skeleton.reset();
        ObjectTest::TearDown();
    }

    // As the character does when it is initialised from its skin or enters the scene.
    void setUpFromSkin()
    {
        // The mesh has to be set before the textures, because addTexture looks each name up in it.
        // The order of the calls also fixes the indices used by getAppliedFrame: 0 is eyes, 1 and
        // 2 are mouth, 3 is the unnamed texture.
        m_animation.init();
        m_animation.setMesh(m_mesh.get());
        m_animation.addTexture(5, "eyes");
        m_animation.addTexture(9, "mouth");
        m_animation.addTexture(5, "mouth");
        m_animation.addTexture(7, "");
    }

    // The frame a material shows: its pictures f0 to f3 are blue 10 to 13.
    int shown(const char* material) const
    {
        const KF2::KF_MemoryContainer& data = *m_mesh->getLOD(0)->getSkinObject()->getSharedData();
        return kftest::blueOf(data.findMaterial(material)->getMaterial()->getTexture(0)) - 10;
    }

    void update(float dt) { m_animation.update(X_TimeUpdate(dt, 0.0f, 1.0f)); }

    // C_AnimateTexture with the argument text of a line: its check, its effect.
    void check(const char* arguments) const
    {
        X_CharacterMessage_AnimateTexture message;
        message.parseArguments(arguments);
        m_animation.checkAnimateTexture(message);
    }
    void animate(const char* arguments)
    {
        X_CharacterMessage_AnimateTexture message;
        message.parseArguments(arguments);
        m_animation.animateTexture(message);
    }

    // Declared so that what is used comes before its user: destruction runs in reverse and the
    // animation goes first.
    std::unique_ptr<O_Script> m_skeletonScript;
    std::unique_ptr<KF2::KF_ObjectAnimation> m_skeleton;
    std::unique_ptr<O_Script> m_skinScript;
    std::unique_ptr<KF2::KF_VertexAnimationLODs> m_mesh;
    X_CharacterTextureAnimation m_animation;
};

TEST_F(XCharacterTextureAnimationTest, aLineIsCheckedAgainstTheGroupsAndTheirTexturesFrames)
{
    struct CheckCase
    {
        const char* arguments;
        const char* refusal; // null: accepted
    };
    // Group 5 holds eyes (frames 0 to 2) and then mouth (0 to 3), yet frame 3 is refused: the
    // first texture of the group decides. Group 6 lies between used numbers and is still unknown.
    // Group 7 has no texture name, so even frame 99 passes.
    const CheckCase cases[] = {
        {"5,2,0", nullptr},
        {"5,3,0", "Frame 3 out of bounds for object \""},
        {"5,-1,0", "Frame -1 out of bounds"},
        {"9,3,1.5", nullptr},
        {"9,4,0", "frame count 4"},
        {"0,0,0", "Group 0 out of bounds"},
        {"6,0,0", "Group 6 out of bounds"},
        {"7,99,0", nullptr},
        {"5,1,-3", nullptr},
    };
    for (const CheckCase& row : cases) {
        SCOPED_TRACE(row.arguments);
        try {
            check(row.arguments);
            EXPECT_EQ(row.refusal, nullptr) << "accepted";
        } catch (X_CharacterTextureAnimationException* e) {
            // Must be an ASSERT: the lines below build strings from row.refusal, which may not be
            // null there.
            ASSERT_NE(row.refusal, nullptr) << e->getErrorMessage();
            EXPECT_NE(std::string(e->getErrorMessage()).find(row.refusal), std::string::npos) << e->getErrorMessage();
            // rfind with position 0 asks whether the text starts with "Group"; the other refusals
            // must then be of the frame type.
            const bool group = std::string(row.refusal).rfind("Group", 0) == 0;
            EXPECT_EQ(dynamic_cast<X_CharacterTextureAnimationException_GroupOutOfBounds*>(e) != nullptr, group);
            EXPECT_EQ(dynamic_cast<X_CharacterTextureAnimationException_FrameOutOfBounds*>(e) != nullptr, !group);
        }
    }
}

TEST_F(XCharacterTextureAnimationTest, aFrameIsShownAtTheNextUpdateAndATimedOneReturnsToFrame0)
{
    // The argument is the index in order of adding, not the group number.
    EXPECT_EQ(m_animation.getAppliedFrame(0), -1) << "nothing given to the mesh yet";
    update(0.2f);
    EXPECT_EQ(m_animation.getAppliedFrame(1), 0) << "the first update shows frame 0 of every texture";

    animate("5,2,0");
    EXPECT_EQ(shown("paint"), 0) << "not before the update";
    update(0.2f);
    EXPECT_EQ(shown("paint"), 2) << "group 5 is the eyes, the first of its textures";
    EXPECT_EQ(shown("trim"), 0);

    // A duration of 0.5 s with updates of 0.2 s: 0.3 and 0.1 left, then the third update runs it out.
    animate("9,3,0.5");
    // The remaining time goes 0.3, 0.1, -0.1. The third update still shows frame 3 although the
    // time runs out in it, and the fourth puts frame 0 back.
    const int expected[] = {3, 3, 3, 0, 0};
    for (int i = 0; i < 5; ++i) {
        update(0.2f);
        EXPECT_EQ(shown("trim"), expected[i]) << "update " << i + 1;
    }
    EXPECT_EQ(shown("paint"), 2) << "without a duration the frame stays";

    // A negative duration has run out already: back one update after it was shown.
    animate("9,1,-1");
    update(0.2f);
    EXPECT_EQ(shown("trim"), 1);
    update(0.2f);
    EXPECT_EQ(shown("trim"), 0);
}

TEST_F(XCharacterTextureAnimationTest, leavingAndReenteringTheSceneShowsFrame0Again)
{
    animate("5,2,0");
    animate("9,3,0");
    update(0.1f);
    ASSERT_EQ(shown("paint"), 2);

    m_animation.deinit();
    EXPECT_EQ(m_animation.getTextureCount(), 0);
    EXPECT_THROW(check("5,0,0"), X_CharacterTextureAnimationException_GroupOutOfBounds*)
        << "out of the scene every group is refused";
    // A request can pass its check and take effect after the character has left, so an unknown
    // group is ignored here instead of thrown.
    animate("5,1,0"); // checked before the character left: ignored
    update(0.1f);
    EXPECT_EQ(shown("paint"), 2) << "without its mesh nothing is shown";

    // After this set-up no frame counts as applied, so the next update gives frame 0 to the mesh,
    // which still shows 2.
    setUpFromSkin();
    update(0.1f);
    EXPECT_EQ(shown("paint"), 0);
    EXPECT_EQ(shown("trim"), 0);
    for (int i = 0; i < m_animation.getTextureCount(); ++i) {
        EXPECT_EQ(m_animation.getAppliedFrame(i), 0) << i;
    }
}

TEST_F(XCharacterTextureAnimationTest, aTextureNameMustMatchExactlyOrBeEmpty)
{
    EXPECT_NO_THROW(X_CharacterTextureAnimation::checkTexture(m_mesh.get(), "mouth"));
    EXPECT_NO_THROW(X_CharacterTextureAnimation::checkTexture(m_mesh.get(), ""));
    try {
        X_CharacterTextureAnimation::checkTexture(m_mesh.get(), "Mouth");
        // Reached only if nothing was thrown, which would otherwise let the test pass unnoticed.
        ADD_FAILURE() << "letter case counts";
    } catch (X_CharacterTextureAnimationException_TextureNotFound* e) {
        EXPECT_EQ(std::string(e->getErrorMessage()),
                  std::string("Texture \"Mouth\" not defined in object \"") + m_mesh->getName() + "\"");
    }
    EXPECT_THROW(m_animation.addTexture(3, "nose"), X_CharacterTextureAnimationException_TextureNotFound*);
    EXPECT_EQ(m_animation.getTextureCount(), 4) << "a refused texture is not added";
    EXPECT_THROW(check("3,0,0"), X_CharacterTextureAnimationException_GroupOutOfBounds*);
}
} // namespace
