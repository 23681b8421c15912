#include "SoundFixture.h"

#include "S_Device.h"
#include "S_Sound.h"
#include "S_SoundOmni.h"

#include <cstdlib>

namespace {

class SUpdateThreadTest : public SoundFixture
{
protected:
    void SetUp() override
    {
        setenv("SDL_AUDIODRIVER", "dummy", 0); // headless unless the caller chose a driver
        SoundFixture::SetUp();
    }
    void TearDown() override
    {
        S_Listener::releaseProperties();
        S_Listener::setUpdateMechanism(0);
    }

    static S_Device* nullDevice()
    {
        for (S_Device* device = S_Listener::getFirstDevice(); device; device = S_Listener::getNextDevice())
            if (device->getGUID() == S_Device::getNullDeviceGUID())
                return device;
        return nullptr;
    }
};

TEST_F(SUpdateThreadTest, setUpValuesAreKept)
{
    S_Listener::setUpdateMechanism(0);
    S_Listener::setUpdateInterval(0.033333335f);
    S_Listener::setThreadPriority(2);
    EXPECT_EQ(S_Test::getUpdateMechanism(), 0);
    EXPECT_FLOAT_EQ(S_Test::getUpdateInterval(), 0.033333335f);
    EXPECT_EQ(S_Test::getThreadPriority(), 2);
    S_Listener::setThreadPriority(0);
    EXPECT_EQ(S_Test::getThreadPriority(), 0);
}

TEST_F(SUpdateThreadTest, theThreadRunsFromPropertiesToRelease)
{
    S_Listener::setUpdateInterval(0.005f);
    S_Listener::setProperties(8, 44100, 3, nullptr, nullptr);
    EXPECT_TRUE(S_Test::isUpdateThreadRunning());
    EXPECT_TRUE(S_Test::isOutputOpen()) << "the default output of the dummy driver";
    EXPECT_EQ(S_Listener::getChannelCount(), 8);

    S_Listener listener({0.0f, 0.0f, 0.0f}, M_Matrix3Template<float>(), {0.0f, 0.0f, 0.0f}, 1.0f, 1.0f);
    S_Sound sound;
    sound.construct(constantWav("loop.wav", 100, 0.5f).c_str(), 0, 1.0f, 1.0f, &listener, 0);
    sound.setRepeatCount(S_Sound::kLoopForever);
    sound.play();
    // A pass mixes only when the output wants more; a busy machine can leave the device's queue full for a while.
    for (int pass = 0; pass < 2000 && S_Listener::getSoundOnChannel(0) != &sound; ++pass)
        ASSERT_TRUE(S_Test::waitForUpdates(1));
    EXPECT_EQ(S_Listener::getSoundOnChannel(0), &sound) << "the thread mixed the sound";

    S_Listener::setProperties(8, 44100, 3, nullptr, nullptr); // reopening replaces the thread
    EXPECT_TRUE(S_Test::isUpdateThreadRunning());
    S_Listener::releaseProperties();
    EXPECT_FALSE(S_Test::isUpdateThreadRunning());
    EXPECT_FALSE(S_Test::isOutputOpen());
    EXPECT_FALSE(S_Test::waitForUpdates(1));
    EXPECT_EQ(S_Listener::getChannelCount(), 0);
    EXPECT_TRUE(sound.isSoundPlaying());
}

TEST_F(SUpdateThreadTest, theNullDeviceOutputsNothingButSoundsEnd)
{
    S_Device* device = nullDevice();
    ASSERT_NE(device, nullptr);
    S_Listener::setUpdateInterval(0.002f);
    S_Listener::setProperties(8, kRate, 3, device, nullptr);
    EXPECT_FALSE(S_Test::isOutputOpen());
    EXPECT_TRUE(S_Test::isUpdateThreadRunning());

    S_Sound sound;
    sound.construct(constantWav("blip.wav", 40, 0.5f).c_str(), 0, 1.0f, 1.0f, nullptr, 0);
    sound.play();
    while (sound.isSoundPlaying())
        ASSERT_TRUE(S_Test::waitForUpdates(1));
    EXPECT_EQ(sound.getPlayingPosition(), 0u);
}

// Mechanism 1 keeps the time of the caller's frames: no thread mixes, and a sound ends after its length of
// advances, the fractions of an output frame carried from one call to the next. Under the thread's mechanism the
// call leaves the time to the thread.
TEST_F(SUpdateThreadTest, soundsAdvanceByTheCallersSecondsOnlyUnderTheFrameMechanism)
{
    S_Listener::setUpdateInterval(10.0f); // the thread, where there is one, sleeps through the test
    S_Listener::setProperties(8, kRate, 3, nullDevice(), nullptr);
    S_Sound sound;
    sound.construct(constantWav("blip.wav", 100, 0.5f).c_str(), 0, 1.0f, 1.0f, nullptr, 0);
    sound.play();
    S_Listener::advance(0.005f);
    EXPECT_EQ(sound.getPlayingPosition(), 0u) << "mechanism 0: the thread's time";

    S_Listener::setUpdateMechanism(1);
    S_Listener::setProperties(8, kRate, 3, nullptr, nullptr); // the dummy driver's output, fed by the calls
    EXPECT_FALSE(S_Test::isUpdateThreadRunning());
    EXPECT_TRUE(S_Test::isOutputOpen());
    sound.play();
    for (int i = 0; i < 7; ++i) {
        S_Listener::advance(0.0016f); // 12.8 output frames
    }
    EXPECT_TRUE(sound.isSoundPlaying());
    EXPECT_EQ(sound.getPlayingPosition(), 89u) << "seven times 12.8 frames";
    S_Listener::advance(0.0016f);
    EXPECT_FALSE(sound.isSoundPlaying()) << "102 frames of a 100-frame sound";
}

// Main-thread calls of every kind against a running update thread; run under ThreadSanitizer this shows
// any state the two share without the library's lock.
TEST_F(SUpdateThreadTest, mainThreadCallsDoNotRaceTheUpdateThread)
{
    S_Listener::setUpdateInterval(0.001f);
    S_Listener::setProperties(4, kRate, 3, nullDevice(), nullptr);
    S_Listener listener({0.0f, 0.0f, 0.0f}, M_Matrix3Template<float>(), {0.0f, 0.0f, 0.0f}, 1.0f, 1.0f);
    listener.setActive();
    S_SoundOmni source;
    source.construct(constantWav("noise.wav", 64, 0.5f).c_str(), 0, 1.0f, 1.0f, {1.0f, 0.0f, 2.0f}, 1.0f, 5.0f,
                     {0.0f, 0.0f, 0.0f}, &listener, 1.0f);
    for (int i = 0; i < 200; ++i) {
        S_SoundOmni copy;
        copy.construct(source);
        copy.attach(&listener);
        copy.setRepeatCount(i % 2 ? S_Sound::kLoopForever : 2);
        copy.setVolume(0.5f);
        copy.setFrequency(1.0f + 0.01f * static_cast<float>(i % 7));
        copy.setPriority(static_cast<float>(i % 5));
        copy.play();
        source.play();
        S_Listener copyOfListener(listener);
        copyOfListener.setMusicVolume(0.5f);
        copyOfListener.set3DSoundFrequency(0.9f);
        if (i % 3 == 0)
            copyOfListener.setActive();
        listener.setActive();
        S_Listener::update();
        S_Listener::setGlobalEffectsVolume(i % 2 ? 1.0f : 0.5f);
        (void)S_Listener::getSoundOnChannel(i % 4);
        (void)copy.getPlayingPosition();
        (void)copy.getInternalPriority();
        if (i % 10 == 0) {
            ASSERT_TRUE(S_Test::waitForUpdates(1));
        }
        listener.pause(i % 4 == 0);
        listener.resume();
        copy.stop();
        source.restart();
    }
    S_Listener::releaseProperties();
    EXPECT_FALSE(S_Test::isUpdateThreadRunning());
}

} // namespace
