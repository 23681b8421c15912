/*
 * Plays constant-level sounds through S_Listener groups and checks the left and right samples that
 * come out of the mix. A sound is attached to a listener's group, which supplies volume, pause and
 * mute, while the active listener supplies the ear that positioned sounds are faded and panned
 * from. A sound moved while it plays is heard at its new place after S_Listener::update, not at
 * the next mix. Copies of a listener share one group, which lasts until the last of them goes.
 */
#include "SoundFixture.h"

#include "P_BaseObject.h"
#include "S_Sound.h"
#include "S_SoundOmni.h"

#include <memory>

namespace {

class SListenerTest : public SoundFixture
{
protected:
    static S_Listener makeListener(const M_Matrix3Template<float>& orientation = M_Matrix3Template<float>())
    {
        return S_Listener({0.0f, 0.0f, 0.0f}, orientation, {0.0f, 0.0f, 0.0f}, 1.0f, 1.0f);
    }
};

// The square root of one half: the squares of the two sides add up to 1.
constexpr float kCentre = 0.70710678f; // equal-power pan straight ahead

TEST_F(SListenerTest, positionedSoundsFadeFromHotspotToFalloffAndPanToTheirSide)
{
    struct Row
    {
        const char* name;
        M_Vector3Template<float> at;
        float left;
        float right;
    };
    // Gain is 1 up to the hotspot at 10 and 0 from the falloff at 30. At 20 it is (30 - 20) / (30
    // - 10) = 0.5, so the file's 0.5 becomes 0.25; straight ahead each side gets that times
    // kCentre, and a sound fully to one side puts all of it there.
    const Row rows[] = {
        {"inside the hotspot", {0.0f, 0.0f, 5.0f}, 0.5f * kCentre, 0.5f * kCentre},
        {"halfway to the falloff", {0.0f, 0.0f, 20.0f}, 0.25f * kCentre, 0.25f * kCentre},
        {"at the falloff", {0.0f, 0.0f, 30.0f}, 0.0f, 0.0f},
        {"beyond the falloff", {0.0f, 0.0f, 45.0f}, 0.0f, 0.0f},
        {"to the right", {20.0f, 0.0f, 0.0f}, 0.0f, 0.25f},
        {"to the left", {-20.0f, 0.0f, 0.0f}, 0.25f, 0.0f},
    };
    S_Listener listener = makeListener();
    listener.setActive();
    const std::string file = constantWav("hum.wav", 1000, 0.5f);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        S_SoundOmni sound;
        sound.construct(file.c_str(), 0, 1.0f, 1.0f, row.at, 10.0f, 30.0f, {0.0f, 0.0f, 0.0f}, &listener, 0);
        sound.play();
        const std::vector<float> mix = S_Test::mix(10);
        EXPECT_NEAR(left(mix, 5), row.left, 1e-5f);
        EXPECT_NEAR(right(mix, 5), row.right, 1e-5f);
        // Sounds at zero gain advance as well: the 10 mixed frames count in each row.
        EXPECT_EQ(sound.getPlayingPosition(), 10u);
    }
}

TEST_F(SListenerTest, theActiveListenersOrientationDecidesLeftAndRight)
{
    // Turned half round about the up axis: its right points down the world's -x.
    S_Listener turned = makeListener(M_Matrix3Template<float>(-1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, -1.0f));
    S_Listener straight = makeListener();
    S_SoundOmni sound;
    // Attached to straight, yet later heard through turned: panning follows the active listener,
    // not the one the sound was constructed with.
    sound.construct(constantWav("hum.wav", 1000, 0.5f).c_str(), 0, 1.0f, 1.0f, {5.0f, 0.0f, 0.0f}, 10.0f, 30.0f,
                    {0.0f, 0.0f, 0.0f}, &straight, 0);
    EXPECT_FLOAT_EQ(sound.getFalloff(), 30.0f);
    sound.play();

    straight.setActive();
    std::vector<float> mix = S_Test::mix(10);
    EXPECT_NEAR(left(mix, 0), 0.0f, 1e-5f);
    EXPECT_NEAR(right(mix, 0), 0.5f, 1e-5f);

    turned.setActive();
    EXPECT_FALSE(straight.isActive());
    mix = S_Test::mix(10);
    EXPECT_NEAR(left(mix, 0), 0.5f, 1e-5f) << "heard through the turned listener";
    EXPECT_NEAR(right(mix, 0), 0.0f, 1e-5f);

    // The sound is 5 from the ear, past the new falloff of 3. Lowering the hotspot first keeps it
    // below the falloff at both steps.
    sound.setHotspot(1.0f);
    sound.setFalloff(3.0f);
    EXPECT_EQ(silentFrom(S_Test::mix(10)), 0) << "now beyond the falloff";
}

TEST_F(SListenerTest, copiesShareTheGroupButNotBeingActive)
{
    // Held by pointer so that it can be destroyed while its copies still live.
    auto original = std::make_unique<S_Listener>(makeListener());
    S_Listener copy(*original);
    S_Sound sound;
    sound.construct(constantWav("tone.wav", 1000, 0.5f).c_str(), 0, 1.0f, 1.0f, original.get(), 0);
    sound.setRepeatCount(S_Sound::kLoopForever);
    sound.play();

    copy.setEffectsVolume(0.5f);
    EXPECT_FLOAT_EQ(original->getEffectsVolume(), 0.5f);
    EXPECT_FLOAT_EQ(left(S_Test::mix(10), 0), 0.25f) << "the copy's volume acts on the original's sounds";
    copy.setMusicVolume(0.25f);
    EXPECT_FLOAT_EQ(original->getMusicVolume(), 0.25f);

    original->setActive();
    // Copied from an active listener, to show that the copy does not take that over.
    S_Listener second(*original);
    EXPECT_FALSE(second.isActive());
    EXPECT_TRUE(original->isActive());

    original.reset();
    copy.mute();
    EXPECT_EQ(silentFrom(S_Test::mix(10)), 0) << "the sounds stay with the group while a copy lives";
    copy.unmute();
    second.stop();
    EXPECT_FALSE(sound.isSoundPlaying());
}

TEST_F(SListenerTest, theLastListenerOfAGroupDetachesItsSounds)
{
    S_Sound sound;
    {
        S_Listener listener = makeListener();
        sound.construct(constantWav("tone.wav", 1000, 0.5f).c_str(), 0, 1.0f, 1.0f, &listener, 0);
        listener.setEffectsVolume(0.5f);
        listener.setActive();
        sound.play();
    }
    // With the group's volume still applied this would be 0.5 * 0.5 = 0.25.
    EXPECT_FLOAT_EQ(left(S_Test::mix(10), 0), 0.5f) << "detached: no group volume any more";
    EXPECT_EQ(S_Listener::getSoundOnChannel(0), &sound);

    S_Listener other = makeListener();
    sound.attach(&other);
    other.pause(true);
    EXPECT_EQ(silentFrom(S_Test::mix(10)), 0);
    sound.attach(nullptr);
    EXPECT_FLOAT_EQ(left(S_Test::mix(10), 0), 0.5f) << "detached from the paused listener";
}

TEST_F(SListenerTest, aDestructedSoundLeavesItsChannelAndGroup)
{
    S_Listener listener = makeListener();
    auto sound = std::make_unique<S_Sound>();
    sound->construct(constantWav("tone.wav", 1000, 0.5f).c_str(), 0, 1.0f, 1.0f, &listener, 0);
    sound->play();
    S_Test::mix(10);
    EXPECT_EQ(S_Listener::getSoundOnChannel(0), sound.get());
    // destruct empties the sound but leaves the object alive, so its channel and file name can be
    // checked before reset deletes it.
    sound->destruct();
    EXPECT_EQ(S_Listener::getSoundOnChannel(0), nullptr);
    EXPECT_STREQ(sound->getFileName(), "");
    sound.reset();
    listener.stop(); // would touch the sound if the group still listed it
    EXPECT_EQ(silentFrom(S_Test::mix(10)), 0);
}

TEST_F(SListenerTest, positionsComeFromTheEngineObjectsAtEachUpdate)
{
    S_Listener listener = makeListener();
    listener.setActive();
    S_SoundOmni sound;
    sound.construct(constantWav("hum.wav", 1000, 0.5f).c_str(), 0, 1.0f, 1.0f, {0.0f, 0.0f, 5.0f}, 10.0f, 30.0f,
                    {0.0f, 0.0f, 0.0f}, &listener, 0);
    sound.setRepeatCount(S_Sound::kLoopForever);
    sound.play();
    EXPECT_NEAR(left(S_Test::mix(4), 0), 0.5f * kCentre, 1e-5f);

    sound.setPosition(0.0f, 0.0f, 20.0f);
    sound.invalidateMatrices();
    EXPECT_NEAR(left(S_Test::mix(4), 0), 0.5f * kCentre, 1e-5f) << "sampled on the main thread, at update";
    S_Listener::update();
    EXPECT_NEAR(left(S_Test::mix(4), 0), 0.25f * kCentre, 1e-5f);

    P_BaseObject carrier; // the sound rides on another engine object
    carrier.setPosition(0.0f, 0.0f, 15.0f);
    carrier.invalidateMatrices();
    // The sound's own position now counts from the carrier, which puts it at 15 + 20 = 35 along z.
    sound.addTo(&carrier);
    S_Listener::update();
    EXPECT_EQ(silentFrom(S_Test::mix(4)), 0) << "35 from the ear: beyond the falloff";

    S_SoundOmni copy;
    copy.construct(sound);
    EXPECT_FLOAT_EQ(copy.getPosition().z, 20.0f) << "a copy starts where its original is placed";
    // Taken off while both objects live: the carrier is declared later, so it is destroyed before
    // the sound.
    sound.remove();
}

} // namespace
