// The sample docks drawn the way the game draws a level: loaded as the game loads it, seen by a level camera standing
// on the quay and facing the exit to the warehouse, every room scene of the camera's frame rendered through the engine,
// the render-driver plug-in and the GL stand-in, headless, and the picture read back.

#include "tests/d3d8driver/D3DRenderFixture.h"

#include "cameras/X_LevelRuntimeCamera.h"
#include "level/Duskfall_Level.h"
#include "runtime/X_LevelRuntimeRoom.h"
#include "tests/level/RecordingLevelItems.h"
#include "tests/support/ScratchDir.h"

#include "settings/Duskfall_ParentalLockConfig.h"
#include "shareddb/X_SharedDB.h"
#include "shareddb/X_SharedDBLevel.h"

#include "O_Script.h"

#include <memory>
#include <string>

namespace {

class LevelCamera final : public X_LevelRuntimeCamera
{
public:
    int getClassID() const override { return 9101; }
};

class D3DLevelPictureTest : public D3DRenderTest
{
protected:
    void TearDown() override
    {
        m_camera.release();
        m_level.reset();
        D3DRenderTest::TearDown();
    }

    // The docks as the game loads them, after the driver is open: the level's materials are the driver's.
    void loadDocks()
    {
        const std::string colour = (m_folder.path() / "Replace.tga").string();
        const std::string alpha = (m_folder.path() / "ReplaceAlpha.tga").string();
        G_Image(4, 4).save(colour.c_str());
        G_Image(4, 4).save(alpha.c_str());
        O_Script script("globalconfig.txt", "[parentallock]\n{\n    AdultContentReplaceTexture = \"" + colour +
                                                "\"\n    AdultContentReplaceAlphaTexture = \"" + alpha + "\"\n}\n");
        m_lock = std::make_unique<Duskfall_ParentalLockConfig>(script);
        m_sharedDB = std::make_unique<X_SharedDB>(DF_CONTENT_DIR "/data/SharedDB");
        m_docks = m_sharedDB->getLevels()->find("Docks");
        ASSERT_NE(m_docks, nullptr);
        try {
            m_level.load(m_docks->getDirectory() + "/" + m_docks->getLevelFile(), m_sharedDB.get(), m_docks, nullptr,
                         nullptr, nullptr, &m_items, nullptr, 2.0f, m_lock.get());
        } catch (O_Exception* e) {
            FAIL() << e->getErrorMessage();
        }
    }

    X_LevelRuntimeRoom* room(const char* name) { return m_level.getRoomContainer()->findRoomByName(name); }

    // One frame as the game mode draws one: the scenes deepest first, the first clearing the screen.
    G_Image drawFrame()
    {
        m_driver->beginScene();
        P_Camera* camera = m_camera.getCamera();
        bool first = true;
        for (P_Scene* scene = m_camera.getFirstScene(); scene; scene = m_camera.getNextScene()) {
            m_driver->clearScreen(first ? P_Driver::CLEAR_COLOR_AND_DEPTH : P_Driver::CLEAR_NOTHING,
                                  G_Color(0, 0, 0, 255));
            first = false;
            scene->render(camera);
        }
        m_camera.endScenes();
        m_driver->endScene();
        m_driver->swapScreen();
        G_Image image;
        m_driver->getScreenShot(image);
        return image;
    }

    const ScratchDir m_folder;
    std::unique_ptr<Duskfall_ParentalLockConfig> m_lock;
    std::unique_ptr<X_SharedDB> m_sharedDB;
    X_SharedDBLevel* m_docks = nullptr;
    leveltest::RecordingLevelItems m_items;
    Duskfall_Level m_level;
    LevelCamera m_camera;
};

// How a surface shows: the metal of the warehouse is blue-grey, the concrete of the quay grey with a warm cast.
int blueOverRed(G_Color colour)
{
    return int(colour.b) - int(colour.r);
}

TEST_F(D3DLevelPictureTest, fromTheQuayTheWarehouseShowsThroughItsExitAndEveryRoomIsLit)
{
    open();
    loadDocks();
    X_LevelRuntimeRoom* quay = room("Quay");
    ASSERT_NE(quay, nullptr);
    const M_Vector3Template<float>& ambient = m_docks->getAmbientColor();
    // On the quay, 8 in front of the middle of the 4 × 4 exit in its east wall, facing it.
    M_Matrix3Template<float> east;
    east.row[0] = {0, 0, -1};
    east.row[1] = {0, 1, 0};
    east.row[2] = {1, 0, 0};
    m_camera.init(nullptr, 0.25f, G_FColor(ambient.x, ambient.y, ambient.z, 255), false, G_FColor(), 0.0f, 0.0f, quay,
                  {12, 2, 10}, east);
    m_camera.setFOV(1.3089969f); // 75 degrees
    m_camera.setFrontPlane(0.1f);

    const G_Image image = drawFrame();
    ASSERT_EQ(image.getWidth(), 640);
    ASSERT_EQ(m_camera.getNodes().size(), 2u) << "the quay and the warehouse";
    EXPECT_TRUE(room("Warehouse")->isDrawn());
    EXPECT_FALSE(room("Office")->isDrawn()) << "behind the warehouse's wall";

    // The exit's rectangle on the screen, into which the warehouse's scene drew: a quarter of the distance across.
    const M_Vector2Template<float>* rectangle = &m_camera.getScreenRects()[4];
    EXPECT_NEAR(rectangle[0].x, -0.25f, 1e-4f);
    EXPECT_NEAR(rectangle[2].x, 0.25f, 1e-4f);

    const G_Color throughTheExit = pixel(image, 320, 240);
    const G_Color quayWall = pixel(image, 100, 240);
    EXPECT_GT(blueOverRed(throughTheExit), 10) << "the warehouse's metal, " << int(throughTheExit.r) << ","
                                               << int(throughTheExit.g) << "," << int(throughTheExit.b);
    EXPECT_LE(blueOverRed(quayWall), 0) << "the quay's concrete, " << int(quayWall.r) << "," << int(quayWall.g) << ","
                                        << int(quayWall.b);
    // Not blank, and nothing drawn black: the level's light reaches every room.
    int lit = 0;
    for (int y = 100; y < 380; y += 10) {
        for (int x = 20; x < 620; x += 10) {
            const G_Color c = pixel(image, x, y);
            lit += int(c.r) + int(c.g) + int(c.b) > 90 ? 1 : 0;
        }
    }
    EXPECT_EQ(lit, 28 * 60) << "every sampled pixel shows a lit surface";
}

} // namespace
