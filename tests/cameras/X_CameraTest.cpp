/*
 * Checks how a camera owns and steers its sound listener, and that the camera counts as inside
 * view volumes however far off the other camera is. The sound library mixes by hand here, so what
 * the listener hears is read as sample values, left channel first and right second. The camera
 * copies the listener it is given; the copy hears nothing until activateListener, and a new
 * position is heard in the mix taken after S_Listener::update. The effects volume is global, so
 * the fixture saves it and puts it back around each test.
 */
#include "cameras/X_Camera.h"

#include "S_Listener.h"
#include "S_SoundOmni.h"
#include "S_Test.h"

#include "SoundWriter.h"
#include "tests/support/ScratchDir.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

class XCameraTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        S_Test::useManualMixing(2, 8000);
        // The mixes are heard at full volume, whatever fade ran before.
        S_Listener::setGlobalEffectsVolume(1.0f);
    }
    void TearDown() override { S_Listener::setGlobalEffectsVolume(m_effectsVolume); }

    // Read while the fixture is constructed, which comes before SetUp, so it holds the volume from
    // before SetUp sets it to full.
    const float m_effectsVolume = S_Listener::getGlobalEffectsVolume();

    S_Listener m_modeListener{{0.0f, 0.0f, 0.0f}, M_Matrix3Template<float>(), {0.0f, 0.0f, 0.0f}, 1.0f, 1.0f};
};

TEST_F(XCameraTest, aCameraWithoutListenerActivatesNothing)
{
    // With another listener active first, a camera that wrongly switched listeners would show up
    // as this one losing its place.
    m_modeListener.setActive();
    X_Camera camera;
    EXPECT_EQ(camera.getListener(), nullptr);
    camera.activateListener();
    EXPECT_TRUE(m_modeListener.isActive());
}

TEST_F(XCameraTest, itsListenerIsACopyThatFollowsTheCameraOnceActivated)
{
    X_Camera camera(m_modeListener);
    S_Listener* listener = camera.getListener();
    ASSERT_NE(listener, nullptr);
    EXPECT_NE(listener, &m_modeListener);
    EXPECT_EQ(listener->getAttachedObject(), &camera);
    EXPECT_FALSE(listener->isActive()) << "active only through activateListener";
    listener->setMusicVolume(0.25f);
    EXPECT_FLOAT_EQ(m_modeListener.getMusicVolume(), 0.25f) << "the copy shares the mode's group";

    camera.activateListener();
    EXPECT_TRUE(listener->isActive());

    // A sound 5 to the right of the origin; the camera moves 10 to the right of it and hears it on its left.
    ScratchDir dir;
    // Each sample has the same value, 0.5, and the sound loops, so the expected mix doesn't depend
    // on how far playback has got.
    SoundWriter::writeWav(dir.path() / "hum.wav", 8000, 1, 16, std::vector<float>(1000, 0.5f));
    S_SoundOmni sound;
    sound.construct((dir.path() / "hum.wav").c_str(), 0, 1.0f, 1.0f, {5.0f, 0.0f, 0.0f}, 100.0f, 200.0f,
                    {0.0f, 0.0f, 0.0f}, &m_modeListener, 0);
    sound.setRepeatCount(S_Sound::kLoopForever);
    sound.play();
    std::vector<float> mix = S_Test::mix(4);
    EXPECT_NEAR(mix[0], 0.0f, 1e-5f);
    EXPECT_NEAR(mix[1], 0.5f, 1e-5f);

    // The sound at 5 is now 15 - 5 = 10 to the left, and the two channels swap their values.
    camera.setPosition(15.0f, 0.0f, 0.0f);
    S_Listener::update();
    mix = S_Test::mix(4);
    EXPECT_NEAR(mix[0], 0.5f, 1e-5f);
    EXPECT_NEAR(mix[1], 0.0f, 1e-5f);
}

TEST_F(XCameraTest, reinitialisingReplacesTheCopy)
{
    S_Listener other({0.0f, 0.0f, 0.0f}, M_Matrix3Template<float>(), {0.0f, 0.0f, 0.0f}, 1.0f, 1.0f);
    X_Camera camera(m_modeListener);
    camera.activateListener();
    // Initialised again without a deinit between, while the first copy is the active listener; the
    // new copy doesn't inherit that.
    camera.init(other);
    ASSERT_NE(camera.getListener(), nullptr);
    EXPECT_EQ(camera.getListener()->getAttachedObject(), &camera);
    EXPECT_FALSE(camera.getListener()->isActive()) << "the active copy went with the first initialisation";
    other.setEffectsVolume(0.5f);
    EXPECT_FLOAT_EQ(camera.getListener()->getEffectsVolume(), 0.5f) << "a copy of the second listener";

    camera.deinit();
    EXPECT_EQ(camera.getListener(), nullptr);
    // Runs the global update once more after the camera's listener has gone, which must not reach
    // for it.
    S_Listener::update();
}

TEST_F(XCameraTest, theCameraIsInsideEveryViewVolume)
{
    X_Camera camera;
    P_Camera elsewhere;
    elsewhere.setPosition(0.0f, 0.0f, -1.0e6f);
    camera.setPosition(0.0f, 1.0e6f, 0.0f);
    EXPECT_TRUE(camera.isInsideViewVolume(&elsewhere));
    EXPECT_TRUE(camera.isInsideViewVolume(nullptr));
}

} // namespace
