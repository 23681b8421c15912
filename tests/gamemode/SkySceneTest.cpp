// The sky scene: built from a world sphere of the shared database whose keyframe files are written here, kept
// on the main camera, drawn by the engine on the recording driver, and freed without a trace.

#include "gamemode/SkyScene.h"

#include "kf2/KF_Material.h"
#include "kf2/KF_MemoryContainer.h"
#include "kf2/KF_ObjectAnimation.h"
#include "messages/X_TimeUpdate.h"
#include "shareddb/X_SharedDB.h"
#include "shareddb/X_SharedDBLevel.h"
#include "shareddb/X_SharedDBWorldSphere.h"
#include "tests/engine/recording_driver/RecordingDriver.h"
#include "tests/support/ScratchDir.h"
#include "tools/kfwriter/KFWriter.h"

#include "M_Matrix3Template.h"
#include "O_File.h"
#include "O_MemoryFile.h"
#include "P_Camera.h"
#include "P_Material.h"
#include "P_Scene.h"
#include "P_VirtualObject.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>

namespace {

namespace kw = kfwriter;

// NightSky is the one block with an animation. Its filename keeps a Windows backslash although the
// fixture saves the file under WorldSpheres/Turn, so the build has to resolve the separator. No
// keyframe file is written for Broken, which makes its build fail on purpose.
constexpr const char* kSpheres =
    "# The backgrounds of the test levels.\n"
    "[DuskSky]\n{\n    [geometry]\n    {\n        exportdata = dusksky.kf\n"
    "        enableBoundingBox = 0\n        enableBoundingSphere = 0\n    }\n}\n"
    "[NightSky]\n{\n    [geometry]\n    {\n        exportdata = nightsky.kf\n"
    "        enableBoundingBox = 0\n        enableBoundingSphere = 0\n    }\n"
    "    [animation]\n    {\n        index = 0\n        filename = Turn\\night.kf\n    }\n}\n"
    "[Broken]\n{\n    [geometry]\n    {\n        exportdata = missing.kf\n    }\n}\n";

class SkySceneTest : public ::testing::Test
{
protected:
    SkySceneTest()
    {
        // The reset comes before the engine is made, so settings left behind by an earlier test in
        // the same process do not reach it.
        RecordingConfig::reset();
        m_engine = std::make_unique<RecordingEngine>();
        // A box around the viewer with one flat-colour material; the night sky turns through its animation 0.
        const auto sky = [](const char* material) {
            // The inner lambda keeps only the pointer to the name. That holds because the callers
            // pass string literals, which outlive the call to save().
            return [material](O_MemoryFile& f) {
                kw::MaterialDesc colour;
                colour.name = material;
                colour.colour = kw::V4(20.0f, 30.0f, 90.0f, 255.0f);
                kw::MaterialDesc spare = colour;
                spare.name = "spare";
                // The spare material is in the list but no mesh names it. It gives the file two
                // materials and lets the depth check cover one that nothing draws with.
                kw::writeMaterialList(f, {.materials = {colour, spare}});
                kw::MeshDesc box = kw::makeCubeMesh("sky", {1, 1, 1, 1, 1, 1});
                // The cube must name a material from the list just written, so its own material
                // name is replaced with the caller's.
                box.materials->names = {material};
                kw::writeMesh(f, box);
            };
        };
        save("WorldSpheres/dusksky.kf", sky("dusk"));
        save("WorldSpheres/nightsky.kf", sky("night"));
        // The keyframe is written for "sky", the name the cube mesh was given, so the turn applies
        // to the box.
        save("WorldSpheres/Turn/night.kf",
             [](O_MemoryFile& f) { kw::writeKeyframe(f, kw::makeTurnKeyframe("sky", 30, 31, 3.0f)); });
        m_folder.write("WorldSpheres/WorldSpheres.txt", kSpheres);
        m_spheres = std::make_unique<X_SharedDBWorldSphereContainer>(
            std::os((m_folder.path() / "WorldSpheres").string().c_str()), "WorldSpheres.txt");
    }

    // Writing an empty file first yields the full path; the memory file is then saved over it. The
    // assertion needs a function returning void, and a failure leaves only this function: the
    // constructor carries on with the next file.
    void save(const std::string& relative, const std::function<void(O_MemoryFile&)>& fill)
    {
        O_MemoryFile out;
        fill(out);
        const std::string path = m_folder.write(relative, "").string();
        ASSERT_EQ(out.save(path.c_str()), 1);
    }

    // What the engine draws of the sky seen from its own camera.
    int drawnPrimitives(SkyScene& sky)
    {
        // The log is shared by the whole process, so it is emptied first and the count covers this
        // one frame only.
        RecordingLog::instance().clear();
        m_engine->driver().beginScene();
        sky.getScene()->render(sky.getCamera());
        m_engine->driver().endScene();
        return RecordingLog::instance().count("render");
    }

    // Declared first and so destroyed last: the files stay on disk for as long as the engine and
    // the container exist.
    const ScratchDir m_folder;
    std::unique_ptr<RecordingEngine> m_engine;
    std::unique_ptr<X_SharedDBWorldSphereContainer> m_spheres;
};

TEST_F(SkySceneTest, aLevelWithoutWorldSphereHasNoSkyAndNoError)
{
    SkyScene sky;
    // An empty name is a valid answer, not a failure: isBuilt() turns true while object and scene
    // stay null. Code that wants to draw has to look at the pointers or at the result of
    // updateCamera(), not at isBuilt().
    sky.build("", *m_spheres);
    EXPECT_TRUE(sky.isBuilt());
    EXPECT_EQ(sky.getObject(), nullptr);
    EXPECT_EQ(sky.getScene(), nullptr);
    const P_Camera main;
    EXPECT_FALSE(sky.updateCamera(main, X_TimeUpdate(0.02f, 1.0f, 1.0f)));
    sky.free();
    EXPECT_FALSE(sky.isBuilt());
}

TEST_F(SkySceneTest, theSkyIsBuiltBehindEverythingAndDrawnAroundTheMainCamera)
{
    // The count is taken before the first build and later checks compare against it, so objects
    // alive for other reasons do not matter.
    const int liveBefore = KF2::KF_VirtualObject::getLiveCount();
    const std::os directory = File.getCurrentDirectory();
    SkyScene sky;
    // The block is spelled DuskSky, so this call also shows that the lookup ignores letter case.
    sky.build("dusksky", *m_spheres);
    EXPECT_EQ(File.getCurrentDirectory(), directory) << "the build's directory change is undone";
    ASSERT_NE(sky.getObject(), nullptr);
    ASSERT_NE(sky.getScene(), nullptr);
    ASSERT_NE(sky.getCamera(), nullptr);
    EXPECT_EQ(sky.getObject()->getScene(), sky.getScene());
    EXPECT_EQ(sky.getCamera()->getScene(), sky.getScene());
    const KF2::KF_MemoryContainer* materials = sky.getObject()->getSharedData();
    ASSERT_NE(materials, nullptr);
    // One material used by the box plus the spare one.
    ASSERT_EQ(materials->getMaterialCount(), 2);
    for (int i = 0; i < materials->getMaterialCount(); ++i) {
        EXPECT_EQ(materials->getMaterial(i)->getMaterial()->getDepthBufferMode(), 0)
            << "material " << materials->getMaterial(i)->getName().c_str() << " writes no depth, used or not";
    }
    // The reference belongs to the sky's current build. It shows the effect of updateCamera()
    // without being fetched again, but must not be used after the second build() below, which
    // replaces the sky.
    const P_Camera& camera = *sky.getCamera();
    EXPECT_EQ(camera.getViewportX(), 0);
    EXPECT_EQ(camera.getViewportY(), 0);
    EXPECT_EQ(camera.getViewportWidth(), 640);
    EXPECT_EQ(camera.getViewportHeight(), 480);
    EXPECT_FLOAT_EQ(camera.getBackPlane(), 100000.0f);

    // The main camera far out in the level and turned: the sky camera looks the same way from the same place
    // and the sky stands around it, so the sky is still drawn.
    P_Camera main;
    // A turn about the y axis by an angle other than zero: with an unturned camera, a sky that
    // wrongly copied the camera's rotation would still pass the orientation check.
    const float angle = 0.7f;
    main.setRotation(M_Matrix3Template<float>(std::cos(angle), 0.0f, -std::sin(angle), 0.0f, 1.0f, 0.0f,
                                              std::sin(angle), 0.0f, std::cos(angle)));
    // At x = 250000 the camera is farther from the origin than the back plane of 100000. A sky
    // left at the origin would be out of range, so the draw check passes only if the sky moved
    // along.
    main.setPosition(250000.0f, 12.0f, -40.0f);
    main.setFOV(1.1f);
    ASSERT_TRUE(sky.updateCamera(main, X_TimeUpdate(0.02f, 3.0f, 1.0f)));
    EXPECT_EQ(camera.getLocalTransform(), main.getLocalTransform());
    EXPECT_FLOAT_EQ(camera.getFOV(), 1.1f);
    EXPECT_EQ(sky.getObject()->getPosition(), main.getPosition());
    EXPECT_EQ(sky.getObject()->getRotation(), M_Matrix3Template<float>()) << "the sky keeps its own orientation";
    EXPECT_GT(drawnPrimitives(sky), 0);

    // A second place shows that the sky follows on each update and is not just placed once.
    main.setPosition(-90.0f, 0.0f, 1000.0f);
    ASSERT_TRUE(sky.updateCamera(main, X_TimeUpdate(0.02f, 3.02f, 1.0f)));
    EXPECT_EQ(sky.getObject()->getPosition(), main.getPosition());
    EXPECT_GT(drawnPrimitives(sky), 0);

    sky.build("NightSky", *m_spheres);
    // One more than at the start is the night sky alone; a dusk sky still alive would make it two.
    EXPECT_EQ(KF2::KF_VirtualObject::getLiveCount(), liveBefore + 1) << "a new build frees the former sky";
    sky.free();
    EXPECT_EQ(sky.getObject(), nullptr);
    EXPECT_EQ(sky.getCamera(), nullptr);
    EXPECT_EQ(sky.getScene(), nullptr);
    EXPECT_FALSE(sky.isBuilt());
    EXPECT_EQ(KF2::KF_VirtualObject::getLiveCount(), liveBefore);
}

TEST_F(SkySceneTest, anAnimatedSkyRunsWithTheGameClockAndStandsWithIt)
{
    SkyScene slowed;
    SkyScene reference;
    slowed.build("NightSky", *m_spheres);
    reference.build("NightSky", *m_spheres);
    const P_Camera main;
    // The lambda's plain auto return type gives a copy of the matrix, so a stored result does not
    // change when the node turns on.
    const auto turnOf = [](SkyScene& sky) { return sky.getObject()->getNode(0)->getRotation(); };

    // Game time 0.25 s at half speed is 0.5 s of real time: the sky shows game time.
    ASSERT_TRUE(slowed.updateCamera(main, X_TimeUpdate(0.0f, 0.25f, 0.5f)));
    // Same game time, normal speed. A sky that divided by the speed would stand at 0.25 / 0.5 =
    // 0.5 s in the slowed case and differ from this one at 0.25 s.
    ASSERT_TRUE(reference.updateCamera(main, X_TimeUpdate(0.0f, 0.25f, 1.0f)));
    EXPECT_EQ(turnOf(slowed), turnOf(reference));
    const M_Matrix3Template<float> paused = turnOf(slowed);
    // Guards the comparisons around it: a sky that never turned would pass the equal checks with
    // two identity matrices.
    EXPECT_NE(paused, M_Matrix3Template<float>()) << "0.25 s into the turn";

    // A paused game keeps its clock: the sky stands; once the clock moves, so does the sky.
    ASSERT_TRUE(slowed.updateCamera(main, X_TimeUpdate(0.0f, 0.25f, 0.5f)));
    EXPECT_EQ(turnOf(slowed), paused);
    ASSERT_TRUE(slowed.updateCamera(main, X_TimeUpdate(0.0f, 0.75f, 0.5f)));
    EXPECT_NE(turnOf(slowed), paused);
}

TEST_F(SkySceneTest, aSkyThatCannotBeBuiltLeavesNothingAndNamesWhatFailed)
{
    const int liveBefore = KF2::KF_VirtualObject::getLiveCount();
    const std::os directory = File.getCurrentDirectory();
    SkyScene sky;
    // A working sky is built first, so the failing build has something to clear away.
    sky.build("DuskSky", *m_spheres);
    try {
        sky.build("Broken", *m_spheres);
        ADD_FAILURE() << "the sky was built";
    } catch (O_Exception* e) {
        EXPECT_NE(std::string(e->getErrorMessage()).find("missing.kf"), std::string::npos) << e->getErrorMessage();
    }
    EXPECT_EQ(sky.getObject(), nullptr);
    EXPECT_EQ(sky.getScene(), nullptr);
    EXPECT_EQ(sky.getCamera(), nullptr);
    EXPECT_FALSE(sky.isBuilt());
    EXPECT_EQ(KF2::KF_VirtualObject::getLiveCount(), liveBefore) << "the former sky went too";
    // The directory must be restored on the failing path too, or later relative file names would
    // resolve in the wrong folder.
    EXPECT_EQ(File.getCurrentDirectory(), directory);

    // An unknown name fails at the lookup with its own exception type, unlike Broken, whose block
    // exists but whose geometry file does not.
    EXPECT_THROW(sky.build("NoSuchSky", *m_spheres), X_SharedDBException_UnknownWorldSphere*);
    EXPECT_EQ(sky.getObject(), nullptr);
}

// The levels of the sample content with their world spheres, as the game builds them from the shared database.
TEST(SkySceneSampleTest, everySampleLevelsSkyBuildsBehindEverythingAndIsDrawn)
{
    RecordingConfig::reset();
    RecordingEngine engine;
    // Stays in force until the test ends; "SharedDB" below is relative to this directory.
    const O_FileDirectoryChange data(DF_CONTENT_DIR "/data");
    std::unique_ptr<X_SharedDB> loaded;
    try {
        // Held by pointer so that the database can be made inside the try block and still be used
        // after it.
        loaded = std::make_unique<X_SharedDB>("SharedDB");
    } catch (O_Exception* e) {
        FAIL() << e->getErrorMessage();
    }
    const X_SharedDB& db = *loaded;
    const X_SharedDBLevelContainer& levels = *db.getLevels();
    ASSERT_GT(levels.getCount(), 0);
    bool animated = false;
    // One scene serves all levels, so each build also has to replace the sky of the level before.
    // Being declared after the engine and the database, it is destroyed before them.
    SkyScene sky;
    for (int i = 0; i < levels.getCount(); ++i) {
        const X_SharedDBLevel& level = *levels.getItem(i);
        SCOPED_TRACE(level.getName().c_str());
        sky.build(level.getWorldSphere(), *db.getWorldSpheres());
        if (level.getWorldSphere().empty()) {
            EXPECT_EQ(sky.getObject(), nullptr);
            continue;
        }
        ASSERT_NE(sky.getObject(), nullptr);
        const KF2::KF_MemoryContainer* materials = sky.getObject()->getSharedData();
        ASSERT_NE(materials, nullptr);
        ASSERT_GT(materials->getMaterialCount(), 0);
        for (int m = 0; m < materials->getMaterialCount(); ++m) {
            EXPECT_EQ(materials->getMaterial(m)->getMaterial()->getDepthBufferMode(), 0);
        }
        EXPECT_EQ(sky.getCamera()->getViewportWidth(), 640);
        EXPECT_EQ(sky.getCamera()->getViewportHeight(), 480);
        EXPECT_FLOAT_EQ(sky.getCamera()->getBackPlane(), 100000.0f);
        // Collected over the levels, since a still sky is allowed for any single one. An animation
        // of length zero does not count.
        animated = animated || (sky.getObject()->hasAnimation(0) && sky.getObject()->getAnimationLength(0) > 0.0f);

        P_Camera main;
        main.setPosition(30.0f, 2.0f, -15.0f);
        ASSERT_TRUE(sky.updateCamera(main, X_TimeUpdate(0.02f, 7.5f, 1.0f)));
        // Without clearing, draws of an earlier level would satisfy the check for this one.
        RecordingLog::instance().clear();
        engine.driver().beginScene();
        sky.getScene()->render(sky.getCamera());
        engine.driver().endScene();
        EXPECT_GT(RecordingLog::instance().count("render"), 0);
    }
    EXPECT_TRUE(animated) << "one sample sky turns with the clock";
    sky.free();
}

} // namespace
