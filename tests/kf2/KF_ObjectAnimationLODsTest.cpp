/*
 * Loads a three-level object from a script and checks which level answers or receives each call.
 * SetUp writes the geometry and animation files, script names them in LOD blocks, and loadLODs
 * hands the block indices to the wrapper. Queries go to the level last chosen by rendering, or to
 * the last level before that; setting an animation reaches the levels that have it, while a pose
 * goes only to the level in use. The files differ in frame count and materials, so an answer
 * reveals the level it came from. The remaining tests cover copying, failed loading and the empty
 * wrapper.
 */
#include "kf2/KF_ObjectAnimationLODs.h"

#include "kf2/KF_Exception.h"
#include "kf2/KF_MemoryContainer.h"
#include "kf2/KF_ObjectAnimation.h"
#include "tests/kf2/KFObjectTestSupport.h"

#include "P_Camera.h"
#include "P_LODObject.h"
#include "P_Material.h"
#include "P_PrimitiveInstance.h"
#include "P_Scene.h"
#include "P_VirtualObject.h"

#include <cfloat>
#include <string>

namespace {

using KF2::KF_ObjectAnimation;
using KF2::KF_ObjectAnimationLODs;
using kftest::errorOf;
namespace kw = kfwriter;

kw::MaterialDesc objectAnimationLODsAnimated(const char* name, const char* map)
{
    kw::MaterialDesc m;
    m.name = name;
    // Two pictures at 10 frames per second: time 0.15 is frame 1.5, which shows the second
    // picture.
    m.maps[0] = kw::MapDesc{.name = map, .frameNames = {"f0.tga", "f1.tga"}, .frameRate = 10, .loopKind = 0};
    return m;
}

// Like a skin item's script: the "LOD" blocks come after a block of other properties. Level k loads
// obj/lod<k>.kf with animation 0 of 10 (k + 1) frames; only level 0 has animation 3.
std::string script(const std::string& level0Keys = "        distance = 10\n", const char* level2File = "lod2")
{
    // The given keys are inserted inside the geometry block, which is how a test can add bounding
    // volumes to level 0 without affecting the others.
    const auto level = [](const std::string& file, const std::string& keys, const std::string& animations) {
        return "    [LOD]\n    {\n        [geometry]\n        {\n            exportdata = obj\\" + file + ".kf\n" +
               keys + "        }\n" + animations + "    }\n";
    };
    const auto animation = [](int index, const std::string& file) {
        return "        [animation]\n        {\n            index = " + std::to_string(index) +
               "\n            filename = obj\\" + file + ".kf\n        }\n";
    };
    // The Properties block comes first, so the position of a block within Knife is not its LOD
    // number. The last level has distance 0.0, which loading turns into an unlimited range.
    return "[Knife]\n{\n    [Properties]\n    {\n        damage = 3\n    }\n" +
           level("lod0", level0Keys, animation(0, "a0") + animation(3, "a0")) +
           level("lod1", "        distance = 25.5\n", animation(0, "a1")) +
           level(level2File, "        distance = 0.0\n", animation(0, "a2")) + "}\n";
}

class KFObjectAnimationLODsTest : public kftest::ObjectTest
{
protected:
    void SetUp() override
    {
        ObjectTest::SetUp();
        for (int k = 0; k < 3; ++k) {
            save("obj/lod" + std::to_string(k) + ".kf", [k](O_MemoryFile& f) {
                // The second material, with its own animated map, exists only in level 2; that
                // level therefore reports two texture animations and the others one.
                kw::MaterialListDesc list{.searchPaths = "..\\tex",
                                          .materials = {objectAnimationLODsAnimated("paint", "flicker")}};
                if (k == 2) {
                    list.materials.push_back(objectAnimationLODsAnimated("trim", "shine"));
                }
                kw::writeMaterialList(f, list);
                kw::writeMesh(f, kw::makeNodeMesh("root", "", "paint"));
                kw::writeMesh(f, kw::makeNodeMesh("blade", "root", k == 2 ? "trim" : "paint"));
            });
            save("obj/a" + std::to_string(k) + ".kf", [k](O_MemoryFile& f) {
                // The frame counts are 10, 20 and 30, so getAnimationFrameCount identifies the
                // answering level.
                kw::writeKeyframe(f, kw::makeTurnKeyframe("root", 30, 10u * unsigned(k + 1), 1.0f));
            });
        }
    }

    void TearDown() override
    {
        // The fixture's members would otherwise live until its destructor, which runs after
        // TearDown; the wrapper has to go before the base class takes down its part.
        m_lods.reset();
        ObjectTest::TearDown();
    }

    // Replaces both the script and the wrapper, so a reference from an earlier call must not be
    // used after a second one.
    KF_ObjectAnimationLODs& loadLODs(const std::string& text = script())
    {
        m_script = std::make_unique<O_Script>("knife.txt", text);
        // The lookups below are made while Knife is locked; the second argument picks the first,
        // second or third LOD block in it.
        O_ScriptLock knife(m_script.get(), "Knife");
        const int indices[] = {m_script->getBlockIndex("LOD", 0), m_script->getBlockIndex("LOD", 1),
                               m_script->getBlockIndex("LOD", 2)};
        // The wrapper is stored in the member before loading starts, so when load throws, a test
        // can still inspect what is left of it.
        m_lods = std::make_unique<KF_ObjectAnimationLODs>();
        m_lods->load(m_script.get(), 3, indices);
        return *m_lods;
    }

    // Draws the wrapper at that distance in front of the camera; the engine chooses the level.
    void renderAt(KF_ObjectAnimationLODs& lods, float distance)
    {
        P_Scene scene;
        P_Camera camera;
        // The camera stays at its default place, so the z position alone sets the distance that is
        // compared with the ranges.
        lods.setPosition(0.0f, 0.0f, distance);
        lods.addTo(&scene);
        m_engine->driver().beginScene();
        scene.render(&camera);
        m_engine->driver().endScene();
        // The scene is a local object, so the wrapper is taken out before the scene ends. The
        // level chosen while rendering stays in use afterwards, and the tests rely on that.
        lods.remove();
    }

    std::unique_ptr<KF_ObjectAnimationLODs> m_lods;
};

TEST_F(KFObjectAnimationLODsTest, loadsTheGivenBlocksWithTheirRangesAndAnswersFromTheLevelOnScreen)
{
    KF_ObjectAnimationLODs& lods = loadLODs();
    EXPECT_STREQ(lods.getObjectType(), "KF_ObjectAnimationLODs");
    EXPECT_STREQ(lods.getName(), "KF_ObjectAnimationLODs [Knife] LOD");
    EXPECT_EQ(lods.getFlags() & P_BaseObject::FLAG_FIXED_SPHERE, 0);
    EXPECT_TRUE(lods.executeAlways());
    ASSERT_EQ(lods.getLODCount(), 3);
    // Distances 10 and 25.5 are taken as written, while 0 becomes FLT_MAX.
    const float ranges[] = {10.0f, 25.5f, FLT_MAX};
    for (int k = 0; k < 3; ++k) {
        ASSERT_NE(lods.getLOD(k), nullptr);
        EXPECT_EQ(lods.getLODObject()->getRange(k), ranges[k]) << k;
        EXPECT_EQ(lods.getLOD(k)->getAnimationFrameCount(0), 10 * (k + 1)) << "level " << k << " read its own block";
    }
    EXPECT_EQ(lods.getLODObject()->getContainer(), &lods);
    EXPECT_EQ(lods.getLOD(3), nullptr);

    EXPECT_EQ(lods.getAnimationFrameCount(0), 30) << "no level in use: the last one";
    EXPECT_EQ(lods.getTextureAnimationCount(), 2);
    // 20 lies between the ranges 10 and 25.5, so level 1 is chosen and answers with its own 20
    // frames and one texture animation.
    renderAt(lods, 20.0f);
    ASSERT_EQ(lods.getLODObject()->getUsedLODObject(), lods.getLOD(1));
    EXPECT_EQ(lods.getAnimationFrameCount(0), 20);
    EXPECT_FLOAT_EQ(lods.getAnimationLength(0), 20.0f / 30.0f);
    EXPECT_EQ(lods.getTextureAnimationCount(), 1);
    EXPECT_EQ(lods.getNode(1), lods.getLOD(1)->getNode(1));
    // Level 1 is in use here and has no animation 3, so the true result can only come from level
    // 0.
    EXPECT_TRUE(lods.hasAnimation(3)) << "always level 0";
    // The node was written as "blade", so the lookup ignores case.
    EXPECT_EQ(lods.getBone("BLADE").getIndex(), 1);
    renderAt(lods, 5.0f);
    EXPECT_EQ(lods.getAnimationFrameCount(0), 10);
    renderAt(lods, 1000.0f);
    EXPECT_EQ(lods.getLODObject()->getUsedLODObject(), lods.getLOD(2)) << "distance 0 means always";
}

TEST_F(KFObjectAnimationLODsTest, everyLevelIsAnimatedAlikeAndPosesGoOnlyToTheLevelInUse)
{
    KF_ObjectAnimationLODs& lods = loadLODs();
    // No level has been rendered yet, and still all three move: animating does not depend on the
    // level in use. This keeps the levels in step when the distance changes.
    EXPECT_TRUE(lods.setAnimationFrame(0, 9.0f, nullptr));
    for (int k = 0; k < 3; ++k) {
        EXPECT_NE(lods.getLOD(k)->getNode(0)->getLocalTransform().t, kw::V3(0, 1, 0)) << "level " << k << " moved";
    }
    // One level that has the animation is enough for true; index 7 exists in none, so that call
    // returns false.
    EXPECT_TRUE(lods.setAnimationFrame(3, 1.0f, nullptr)) << "level 0 alone has it";
    EXPECT_FALSE(lods.setAnimationFrame(7, 1.0f, nullptr));
    // Levels 1 and 2 lack animation 3 and cannot take part in this blend, but level 0 has both
    // animations and makes the result true.
    EXPECT_TRUE(lods.blendTwoAnimationsByFrame(0, 1.0f, 0.5f, 3, 2.0f, nullptr));
    EXPECT_TRUE(lods.setTextureAnimationTime("flicker", 0.15f));
    for (int k = 0; k < 3; ++k) {
        const P_Material* paint = lods.getLOD(k)->getSharedData()->findMaterial("paint")->getMaterial();
        EXPECT_EQ(kftest::blueOf(paint->getTexture(0)), 11) << "level " << k << " shows frame 1";
    }
    EXPECT_FALSE(lods.setTextureAnimationTime("unknown", 0.15f));
    lods.setAnimationFrameRate(0, 60.0f);
    EXPECT_FLOAT_EQ(lods.getLOD(0)->getAnimationFrameRate(0), 60.0f);

    // No level in use: the pose goes nowhere.
    KF2::KF_Pose pose(2);
    // Node 0 is marked as stored while its transform is still the identity, so any level that
    // takes the pose can be recognised by an identity root transform.
    pose.setStored(0, true);
    lods.getPose(pose, nullptr);
    EXPECT_EQ(pose.transform(0), kftest::M43()) << "nothing stored";
    const kftest::M43 before = lods.getLOD(2)->getNode(0)->getLocalTransform();
    lods.setPose(pose);
    for (int k = 0; k < 3; ++k) {
        EXPECT_NE(lods.getLOD(k)->getNode(0)->getLocalTransform(), kftest::M43()) << k;
    }
    EXPECT_EQ(lods.getLOD(2)->getNode(0)->getLocalTransform(), before);

    // Rendering at 20 puts level 1 in use, and the same pose that had no effect before now reaches
    // that level alone.
    renderAt(lods, 20.0f);
    lods.setPose(pose);
    EXPECT_EQ(lods.getLOD(1)->getNode(0)->getLocalTransform(), kftest::M43()) << "the level in use takes it";
    EXPECT_EQ(lods.getLOD(2)->getNode(0)->getLocalTransform(), before);
}

TEST_F(KFObjectAnimationLODsTest, copiesCloneEveryLevelWithItsRange)
{
    KF_ObjectAnimationLODs& lods = loadLODs();
    KF_ObjectAnimationLODs copy(lods);
    EXPECT_STREQ(copy.getName(), "KF_ObjectAnimationLODs [Knife] LOD (clone)");
    ASSERT_EQ(copy.getLODCount(), 3);
    for (int k = 0; k < 3; ++k) {
        // The levels are separate objects, each with its own node transforms, but the key tracks
        // behind them are the same pointers. That is why posing the copy further down leaves the
        // source as it was.
        ASSERT_NE(copy.getLOD(k), lods.getLOD(k));
        EXPECT_EQ(copy.getLODObject()->getRange(k), lods.getLODObject()->getRange(k)) << k;
        EXPECT_EQ(copy.getLOD(k)->getAnimationRecord(0)->tracks[0], lods.getLOD(k)->getAnimationRecord(0)->tracks[0])
            << "tracks are shared";
    }
    EXPECT_TRUE(copy.setAnimationFrame(0, 9.0f, nullptr));
    EXPECT_NE(copy.getLOD(0)->getNode(0)->getLocalTransform(), lods.getLOD(0)->getNode(0)->getLocalTransform());

    KF2::KF_ObjectAnimation* level = copy.getLOD(0);
    // Copying onto itself must leave the levels alone; clearing first would destroy the source,
    // and the unchanged pointer shows that this does not happen.
    copy.copyFrom(copy);
    EXPECT_EQ(copy.getLOD(0), level);
    EXPECT_EQ(copy.getLODCount(), 3);

    lods.setName("");
    // The target already holds three levels. They are replaced, not added to, so the count stays 3
    // instead of growing to 6.
    copy.copyFrom(lods);
    EXPECT_STREQ(copy.getName(), "Clone of KF_ObjectAnimationLODs(no name)");
    EXPECT_EQ(copy.getLODCount(), 3);
}

TEST_F(KFObjectAnimationLODsTest, aFailingLevelLeavesTheWrapperCleared)
{
    KF_ObjectAnimationLODs& lods = loadLODs();
    // SetUp writes no missing.kf, so the last block fails although the first two name files that
    // exist. The exception is thrown as a pointer.
    EXPECT_THROW(loadLODs(script("        distance = 10\n", "missing")), O_Exception*);
    KF_ObjectAnimationLODs& failed = *m_lods;
    // No partly loaded state remains: the count is 0, not 2, and both the LOD object and the child
    // link are gone.
    EXPECT_EQ(failed.getLODCount(), 0);
    EXPECT_EQ(failed.getLODObject(), nullptr);
    EXPECT_EQ(failed.getChildCount(), 0);
    (void)lods;
}

TEST_F(KFObjectAnimationLODsTest, levelZeroWithFixedVolumesAnswersTheBoundingQueries)
{
    KF_ObjectAnimationLODs& lods =
        loadLODs(script("        distance = 10\n        boundingSphereRadius = 3\n"
                        "        boundingBoxMin = (-1,-2,-3)\n        boundingBoxMax = (1,2,3)\n"));
    EXPECT_FLOAT_EQ(lods.getBoundingRadius(), 3.0f);
    EXPECT_EQ(lods.getBoundingBoxMin(), kw::V3(-1, -2, -3));
    EXPECT_EQ(lods.getBoundingBoxMax(), kw::V3(1, 2, 3));
}

TEST_F(KFObjectAnimationLODsTest, anEmptyWrapperAnswersEveryQueryWithoutAFault)
{
    // The first pass tests a wrapper that never loaded anything, the second one that was filled by
    // a copy and then cleared. Clearing twice shows that clear also accepts a wrapper that is
    // already empty.
    for (const bool cleared : {false, true}) {
        KF_ObjectAnimationLODs lods;
        if (cleared) {
            lods.copyFrom(loadLODs());
            lods.clear();
            lods.clear();
        }
        KF2::KF_Pose pose(1);
        lods.addToTextureMemory();
        EXPECT_EQ(lods.getNodeCount(), 0);
        EXPECT_EQ(lods.getNode(0), nullptr);
        EXPECT_EQ(lods.getAnimationCount(), 0);
        EXPECT_EQ(lods.getLastAnimationIndex(), -1);
        EXPECT_FALSE(lods.hasAnimation(0));
        EXPECT_EQ(lods.getAnimationFrameCount(0), 0);
        EXPECT_EQ(lods.getAnimationLength(0), 0.0f);
        EXPECT_EQ(lods.getAnimationFrameRate(0), 0.0f);
        lods.setAnimationFrameRate(0, 10.0f);
        EXPECT_FALSE(lods.setAnimationTime(0, 1.0f, nullptr));
        EXPECT_FALSE(lods.setAnimationFrame(0, 1.0f, nullptr));
        lods.getPose(pose, nullptr);
        lods.setPose(pose);
        // A bone is the exception among these queries: instead of a neutral value, the call
        // throws, and the message quotes the name asked for.
        EXPECT_NE(errorOf<KF2::KF_Exception_BoneNotFound>([&] { lods.getBone("root"); }).find("\"root\""),
                  std::string::npos);
        EXPECT_FALSE(lods.crossFadeTwoAnimationsByTime(pose, 1, 0, 0, 1, 0, 0, 1, nullptr));
        EXPECT_FALSE(lods.crossFadePosesRelative(pose, 1, pose, 0, nullptr));
        EXPECT_FALSE(lods.crossFadePoses(pose, 1, pose, nullptr));
        EXPECT_FALSE(lods.crossFadeAnimationByTime(pose, 1, 0, 0, nullptr));
        EXPECT_FALSE(lods.blendThreeAnimationsByTime(0, 0, 1, 0, 0, 1, 0, 0, nullptr));
        EXPECT_FALSE(lods.blendTwoAnimationsByTime(0, 0, 1, 0, 0, nullptr));
        EXPECT_FALSE(lods.crossFadeTwoAnimationsByFrame(pose, 1, 0, 0, 1, 0, 0, 1, nullptr));
        EXPECT_FALSE(lods.crossFadeAnimationByFrame(pose, 1, 0, 0, nullptr));
        EXPECT_FALSE(lods.blendThreeAnimationsByFrame(0, 0, 1, 0, 0, 1, 0, 0, nullptr));
        EXPECT_FALSE(lods.blendTwoAnimationsByFrame(0, 0, 1, 0, 0, nullptr));
        EXPECT_FALSE(lods.hasTextureAnimation("flicker"));
        EXPECT_FALSE(lods.hasTextureAnimationLayer("flicker", 0));
        EXPECT_EQ(lods.getTextureAnimationCount(), 0);
        EXPECT_EQ(lods.getTextureAnimationLayerCount("flicker"), 0);
        EXPECT_EQ(lods.getTextureAnimationFrameCount("flicker", 0), 0);
        EXPECT_EQ(lods.getTextureAnimationLength("flicker", 0), 0.0f);
        EXPECT_EQ(lods.getTextureAnimationFrameRate("flicker", 0), 0.0f);
        lods.setTextureAnimationFrameRate("flicker", 0, 5.0f);
        EXPECT_FALSE(lods.setTextureAnimationTime("flicker", 1.0f));
        EXPECT_FALSE(lods.setTextureAnimationFrame("flicker", 1.0f));
        EXPECT_EQ(lods.getAnimationLoopStart(0), 0);
        EXPECT_EQ(lods.getAnimationLoopStartTime(0), 0.0f);
        // The qualified calls bypass the overrides, so this compares the wrapper's answer with the
        // plain base class result it falls back to without a level 0.
        EXPECT_EQ(lods.getBoundingRadius(), lods.P_BaseObject::getBoundingRadius());
        EXPECT_EQ(lods.getBoundingBoxMin(), lods.P_BaseObject::getBoundingBoxMin());
        EXPECT_EQ(lods.getBoundingBoxMax(), lods.P_BaseObject::getBoundingBoxMax());
        EXPECT_EQ(lods.getLOD(0), nullptr);
    }
}

} // namespace
