// The game mode's fog, field of view and wide screen as its messages and frame drive them, with the shipped
// camera and cinematic settings, reaching the engine camera, scenes and materials a level is drawn with.

#include "gamemode/Duskfall_ViewState.h"

#include "gamemode/Duskfall_GameMode.h"
#include "gamemode/Duskfall_GameModeMessage.h"
#include "settings/Duskfall_CameraConfig.h"
#include "settings/Duskfall_CinematicConfig.h"
#include "settings/Duskfall_GlobalConfig.h"

#include "G_Color.h"
#include "O_Script.h"
#include "P_Camera.h"
#include "P_Material.h"
#include "P_Scene.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>

namespace {

// One frame at 60 per second, used where the test needs a frame to pass but its length does not
// matter.
constexpr float kFrame = 1.0f / 60.0f;

// The view state is tested here without a game mode around it: it gets the two numbers it needs
// from the shipped settings and is pointed at a plain engine camera, two scenes and some
// materials. The tests call its change methods as the messages would and its update methods as the
// frame would, then read the results from those engine objects.
class DuskfallViewStateTest : public ::testing::Test
{
protected:
    DuskfallViewStateTest()
    {
        O_Script settings(DF_SOURCE_DIR "/content/data/globalconfig.txt");
        m_config = std::make_unique<Duskfall_GlobalConfig>(settings);
        m_defaultFOV = m_config->getCamera().getDefaultFOV();
        m_view = std::make_unique<Duskfall_ViewState>(m_defaultFOV, m_config->getCinematic().getWideScreenMultiplier());
        m_view->setCameras(&m_camera, &m_playerScene, &m_flyScene);
    }

    // Only the distances are compared, as they are kept per scene. The fog colour is checked on
    // the materials.
    void expectFog(const P_Scene& scene, float fogStart, float fogEnd)
    {
        EXPECT_FLOAT_EQ(scene.getFogStart(), fogStart);
        EXPECT_FLOAT_EQ(scene.getFogEnd(), fogEnd);
    }

    // The fog colour materials are made with is engine-wide, and every fog a game shows sets it: the materials
    // here are made with the engine's own, and it is the engine's own again afterwards.
    struct EngineFog
    {
        EngineFog() { P_Material::setDefaultFogColor(G_FColor()); }
        ~EngineFog() { P_Material::setDefaultFogColor(G_FColor()); }
    };

    const EngineFog m_engineFog; // first: before the materials
    std::unique_ptr<Duskfall_GlobalConfig> m_config;
    float m_defaultFOV = 0.0f;
    P_Camera m_camera;
    P_Scene m_playerScene;
    P_Scene m_flyScene;
    P_Material m_wall;
    P_Material m_floor;
    // It is declared last and so destroyed first, while the camera and scenes it was given
    // pointers to still exist.
    std::unique_ptr<Duskfall_ViewState> m_view;
};

TEST_F(DuskfallViewStateTest, aScriptedFogReachesBothCamerasAndEveryMaterialAtTheNextFrame)
{
    // Alpha 0 is passed in deliberately, to show that the level's fog comes out with 255 whatever
    // the caller gives.
    m_view->setLevelFog(G_FColor(10.0f, 20.0f, 30.0f, 0.0f), 5.0f, 500.0f);
    m_view->updateFog(kFrame);
    EXPECT_EQ(m_wall.getFogColor(), G_FColor(10.0f, 20.0f, 30.0f, 255.0f)) << "the level's fog is opaque";
    expectFog(m_playerScene, 5.0f, 500.0f);
    expectFog(m_flyScene, 5.0f, 500.0f);

    Duskfall_GameModeMessage_ChangeFog message;
    message.parseArguments("0xff8000, 10, 50, 0");
    // The check is separate from the change, so a test that skips the script parser has to call it
    // itself before changeFog().
    Duskfall_ViewState::checkChangeFog(message.getColour(), message.getFadeTime());
    m_view->changeFog(message);
    EXPECT_EQ(m_floor.getFogColor(), G_FColor(10.0f, 20.0f, 30.0f, 255.0f)) << "nothing before the frame";
    m_view->updateFog(kFrame);
    for (const P_Material* material : {&m_wall, &m_floor}) {
        EXPECT_EQ(material->getFogColor(), G_FColor(255.0f, 128.0f, 0.0f, 0.0f)) << "scripted fog has alpha 0";
    }
    expectFog(m_playerScene, 10.0f, 50.0f);
    expectFog(m_flyScene, 10.0f, 50.0f);
    // This material is made after the update and was never touched by it, so it can only have its
    // colour from the engine-wide default.
    const P_Material later;
    EXPECT_EQ(later.getFogColor(), G_FColor(255.0f, 128.0f, 0.0f, 0.0f)) << "materials made later take it too";

    // A fog at rest is not handed over again, until a loaded game marks it changed.
    m_playerScene.setFogEnd(999.0f);
    m_view->updateFog(kFrame);
    EXPECT_FLOAT_EQ(m_playerScene.getFogEnd(), 999.0f);
    m_view->markFogChanged();
    m_view->updateFog(kFrame);
    EXPECT_FLOAT_EQ(m_playerScene.getFogEnd(), 50.0f);
}

TEST_F(DuskfallViewStateTest, aFieldOfViewChangesAtOnceOrFadesAndTheCameraProjectsWithIt)
{
    m_camera.setFOV(0.5f);
    m_view->changeFieldOfView(1.0f, 0.0f);
    EXPECT_FLOAT_EQ(m_camera.getFOV(), m_defaultFOV) << "GM_ChangeFOV(1, 0) restores DefaultFOV at once";
    EXPECT_FALSE(m_view->updateFieldOfView(kFrame)) << "nothing left to fade";

    m_view->changeFieldOfView(0.5f, 1.0f);
    EXPECT_TRUE(m_view->updateFieldOfView(0.5f));
    EXPECT_FLOAT_EQ(m_camera.getFOV(), 0.75f * m_defaultFOV) << "half way from 1 to 0.5";
    // The matrix is read only after prepare(), which brings it up to date with the new field of
    // view.
    m_camera.prepare();
    // The first matrix entry is 1 / tan of half the field of view. At 0.75 of the default, half is
    // 0.375 of it, in radians as std::tan expects.
    EXPECT_NEAR(m_camera.getProjectionMatrix()[0][0], 1.0f / std::tan(0.375f * m_defaultFOV), 1e-5f);
    EXPECT_TRUE(m_view->updateFieldOfView(0.6f));
    EXPECT_FLOAT_EQ(m_camera.getFOV(), 0.5f * m_defaultFOV);
    EXPECT_FALSE(m_view->updateFieldOfView(kFrame)) << "the zoom may run again";
    EXPECT_FLOAT_EQ(m_view->getFieldOfViewRamp().getTarget(), 0.5f);

    // Half way from 0.5 to 1.5 is 1.0, which is exactly the default. A fade that started from 1.0
    // instead would stand at 1.25.
    m_view->changeFieldOfView(1.5f, 1.0f);
    m_view->updateFieldOfView(0.5f);
    EXPECT_FLOAT_EQ(m_camera.getFOV(), m_defaultFOV) << "the next fade starts from the camera's 0.5";
}

TEST_F(DuskfallViewStateTest, wideScreenGoesToTheCinematicMultiplierAndBack)
{
    m_view->enableWideScreen(true, 0.0f);
    EXPECT_FLOAT_EQ(m_view->getWideScreenValue(), 0.75f) << "the shipped WideScreenMultiplier, at once";
    // Wide screen is fully on, so the way back is the whole distance and takes the full 2 s; after
    // one of them the value is half way, at 0.875.
    m_view->enableWideScreen(false, 2.0f);
    m_view->updateWideScreen(1.0f);
    EXPECT_FLOAT_EQ(m_view->getWideScreenValue(), 0.875f);
    m_view->updateWideScreen(1.0f);
    EXPECT_FLOAT_EQ(m_view->getWideScreenValue(), 1.0f);
}

TEST_F(DuskfallViewStateTest, withoutThePlayerCameraTheViewMessagesAndTheFogChangeNothing)
{
    m_view->setCameras(nullptr, nullptr, nullptr);
    // This is treated differently from the two calls after it: the level's fog is kept until there
    // is a camera to show it, while the field-of-view and wide-screen changes are dropped for
    // good.
    m_view->setLevelFog(G_FColor(10.0f, 20.0f, 30.0f, 255.0f), 5.0f, 500.0f);
    m_view->changeFieldOfView(2.0f, 1.0f);
    m_view->enableWideScreen(true, 0.0f);
    m_view->updateFog(kFrame);
    EXPECT_FALSE(m_view->updateFieldOfView(kFrame));
    m_view->updateWideScreen(kFrame);
    EXPECT_FLOAT_EQ(m_view->getFieldOfViewRamp().getTarget(), 1.0f) << "targets are not stored";
    EXPECT_FLOAT_EQ(m_view->getWideScreenValue(), 1.0f);
    EXPECT_EQ(m_wall.getFogColor(), G_FColor()) << "materials keep their fog";
    EXPECT_FLOAT_EQ(m_view->getFieldOfView(), 0.0f);

    // The player camera and its scene are enough for the fog to be shown; the fly scene may be
    // null.
    m_view->setCameras(&m_camera, &m_playerScene, nullptr);
    m_view->updateFog(kFrame);
    EXPECT_EQ(m_wall.getFogColor(), G_FColor(10.0f, 20.0f, 30.0f, 255.0f)) << "the level's fog waited";
    expectFog(m_playerScene, 5.0f, 500.0f);
}

struct Refusal
{
    const char* name;
    // The view is passed in because the field-of-view check depends on its default, while the fog
    // check is static and ignores it.
    std::function<void(const Duskfall_ViewState&)> check;
    const char* text; // empty: accepted
};

TEST_F(DuskfallViewStateTest, theMessageChecksRefuseWhatCannotBeShownWithTheirTexts)
{
    // Comparisons with NaN are false, so a plain test for less than zero would let it through. It
    // has to be refused along with the negative times, and the row below holds the check to that.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Refusal kCases[] = {
        {"fog colour past 0xFFFFFF", [](const auto&) { Duskfall_ViewState::checkChangeFog(0x1000000, 1.0f); },
         "Invalid fog color 0x1000000 . The value must be between 0x000000 and 0xFFFFFF (in 0xRRGGBB format)"},
        {"fog fading back in time", [](const auto&) { Duskfall_ViewState::checkChangeFog(0xffffff, -1.0f); },
         "Fade time can't be negative (-1.000000)"},
        {"fog fading over no number", [nan](const auto&) { Duskfall_ViewState::checkChangeFog(0, nan); },
         "Fade time can't be negative (nan)"},
        {"the whitest fog at once", [](const auto&) { Duskfall_ViewState::checkChangeFog(0xffffff, 0.0f); }, ""},
        {"field of view fading back in time", [](const auto& v) { v.checkChangeFieldOfView(1.0f, -0.5f); },
         "Fade time can't be negative (-0.500000)"},
        {"field of view past 180 degrees", [](const auto& v) { v.checkChangeFieldOfView(2.5f, 1.0f); },
         "GM_ChangeFOV multiplier ( 2.50) makes fov (187.50) out of range (0-180)"},
        {"no field of view", [](const auto& v) { v.checkChangeFieldOfView(0.0f, 1.0f); },
         "GM_ChangeFOV multiplier ( 0.00) makes fov ( 0.00) out of range (0-180)"},
        {"a wide field of view", [](const auto& v) { v.checkChangeFieldOfView(2.0f, 0.0f); }, ""},
    };
    for (const Refusal& row : kCases) {
        SCOPED_TRACE(row.name);
        // It stays empty when nothing is thrown, which is how an accepted row is compared with its
        // empty expected text.
        std::string text;
        try {
            row.check(*m_view);
        } catch (Duskfall_GameModeException* e) {
            text = e->getErrorMessage();
        }
        EXPECT_EQ(text, row.text);
    }
    // The loop catches by the common base and compares only texts, so the exact exception types
    // are checked separately. They are thrown as pointers, hence the pointer types here.
    EXPECT_THROW(Duskfall_ViewState::checkChangeFog(0x1000000, 1.0f), Duskfall_GameModeException_InvalidFogColor*);
    EXPECT_THROW(m_view->checkChangeFieldOfView(2.5f, 1.0f), Duskfall_GameModeException_FOVOutOfRange*);
    EXPECT_THROW(m_view->checkChangeFieldOfView(1.0f, -1.0f), Duskfall_GameModeException_NegativeFadeTime*);
}

} // namespace
