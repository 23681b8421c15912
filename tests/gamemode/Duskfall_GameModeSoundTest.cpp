// The docks' door heard where it is: the game mode on the sample content, its switch opening the door, and the
// sound library's mixer run by hand at 44.1 kHz for the ear the test places.

#include "tests/gamemode/SampleGame.h"

#include "audio/X_SoundFactory.h"
#include "cameras/Duskfall_FlyCamera.h"
#include "messages/X_Message.h"
#include "messages/X_MessageQueue.h"
#include "scripting/X_LevelRuntimeDynamicObject.h"
#include "shareddb/X_SharedDBSound.h"

#include "O_MemoryFile.h"
#include "S_Listener.h"
#include "S_Test.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

namespace {

using V3f = M_Vector3Template<float>;

constexpr int kRate = 44100;
constexpr int kFrameOfOutput = kRate / 30;

// Each channel's sum of squares over the frames mixed.
struct ChannelPower
{
    double left = 0.0;
    double right = 0.0;
};

ChannelPower mixPower(int frames)
{
    ChannelPower power;
    const std::vector<float> out = S_Test::mix(frames);
    for (std::size_t i = 0; i + 1 < out.size(); i += 2) {
        power.left += static_cast<double>(out[i]) * out[i];
        power.right += static_cast<double>(out[i + 1]) * out[i + 1];
    }
    return power;
}

// An ear standing at the position with the level's axes: x to its right, z ahead.
std::unique_ptr<S_Listener> earAt(const V3f& position)
{
    auto ear = std::make_unique<S_Listener>(position, M_Matrix3Template<float>::identity(), V3f(), 1.0f, 1.0f);
    ear->setActive();
    return ear;
}

void sendLine(const char* line)
{
    X_Message* message = X_Message::parseText(line);
    X_MessageQueue::send(message, X_ObjectID());
    X_Message::release(message);
}

class DuskfallGameModeSoundTest : public ::testing::Test
{
protected:
    DuskfallGameModeSoundTest()
    {
        S_Test::useManualMixing(2, kRate);
        // As the mode switch does when the game mode becomes the current mode.
        m_sample.audio().resume();
        m_sample.audio().unmute();
    }

    X_LevelRuntimeDynamicObject& door() { return *m_sample.game().getLevel().findDynamicObject("Door"); }
    X_SoundOmni& doorSound()
    {
        EXPECT_EQ(door().getSoundCount(), 1);
        return *door().getSounds().getFirstChild();
    }

    SampleGame m_sample{"Docks"};
};

TEST_F(DuskfallGameModeSoundTest, theSwitchOpensTheDoorAndItIsHeardFromWhereItStands)
{
    ASSERT_EQ(door().getSoundCount(), 0);
    sendLine("DoorSwitch.TRIGGER->T_Activate();");
    X_SoundOmni& sound = doorSound();
    ASSERT_TRUE(sound.isSoundPlaying());
    EXPECT_STREQ(sound.getFactory()->getSharedDBSound()->getName().c_str(), "DoorOpen");
    const V3f at = sound.getLocalTransform().t;
    EXPECT_EQ(at, door().getPosition());

    // 3 m ahead and 4 m to the right: 5 m away, a pan of 0.8.
    auto ear = earAt(at - V3f(4, 0, 3));
    const ChannelPower heard = mixPower(kFrameOfOutput);

    // The same start of the file heard from inside the hotspot, straight ahead: both channels at cos(pi / 4).
    ASSERT_TRUE(sound.restart());
    ear = earAt(at);
    const ChannelPower near = mixPower(kFrameOfOutput);
    ASSERT_GT(near.right, 0.0);
    EXPECT_NEAR(near.left, near.right, near.right * 1e-4);

    const double distance = (25.0 - 5.0) / (25.0 - 3.0);
    const double angle = 0.45 * std::numbers::pi;
    const double centre = std::cos(std::numbers::pi / 4.0);
    const double right = distance * std::sin(angle) / centre;
    const double left = distance * std::cos(angle) / centre;
    // Powers: the amplitude ratios squared; 2 % on the amplitude.
    EXPECT_NEAR(std::sqrt(heard.right / near.right), right, right * 0.02);
    EXPECT_NEAR(std::sqrt(heard.left / near.left), left, left * 0.02);

    // Beyond the falloff nothing is heard.
    ASSERT_TRUE(sound.restart());
    ear = earAt(at - V3f(0, 0, 30));
    const ChannelPower far = mixPower(kFrameOfOutput);
    EXPECT_EQ(far.left, 0.0);
    EXPECT_EQ(far.right, 0.0);
}

TEST_F(DuskfallGameModeSoundTest, aSaveDuringTheSoundBringsItBackAtItsPlaceAndPosition)
{
    sendLine("DoorSwitch.TRIGGER->T_Activate();");
    auto ear = earAt(doorSound().getLocalTransform().t);
    S_Test::mix(kFrameOfOutput * 3);
    const unsigned position = doorSound().getPlayingPosition();
    const V3f at = doorSound().X_LevelRuntimeObjectBase::getPosition();
    ASSERT_GT(position, 0u);
    O_MemoryFile saved;
    m_sample.game().saveGameState(saved, true);

    S_Test::mix(kFrameOfOutput);
    O_MemoryFile in(saved.getData(), saved.getSize());
    m_sample.game().loadGameState(in);
    X_SoundOmni& sound = doorSound();
    EXPECT_TRUE(sound.isSoundPlaying());
    EXPECT_EQ(sound.getPlayingPosition(), position);
    EXPECT_EQ(sound.X_LevelRuntimeObjectBase::getPosition(), at);
    EXPECT_EQ(sound.getRoom(), door().getRoom());
}

TEST_F(DuskfallGameModeSoundTest, theFlyCameraHearsFromWhereItFliesWhileItIsCurrent)
{
    sendLine("DoorSwitch.TRIGGER->T_Activate();");
    X_SoundOmni& sound = doorSound();
    const V3f at = sound.getLocalTransform().t;
    Duskfall_GameMode& game = m_sample.game();
    Duskfall_FlyCamera& fly = game.getFlyCamera();
    game.toggleCamera();
    ASSERT_EQ(game.getCamera(), &fly);
    ASSERT_NE(fly.getListener(), nullptr);
    EXPECT_TRUE(fly.getListener()->isActive());
    EXPECT_FALSE(game.getPlayerCamera().getListener()->isActive());

    // Where the fly camera stands, its engine camera placed, then the library's update as the next frame begins;
    // heard as an ear standing there on its own hears it.
    struct Row
    {
        V3f fromDoor;
        bool heard;
    };
    const Row rows[] = {{V3f(-4, 0, -3), true}, {V3f(0, 0, -30), false}, {V3f(3, 0, -4), true}};
    for (const Row& row : rows) {
        ASSERT_TRUE(sound.restart());
        fly.place(door().getRoom(), at + row.fromDoor, M_Matrix3Template<float>::identity());
        fly.getCamera(); // as a drawn frame asks for it
        S_Listener::update();
        const ChannelPower flown = mixPower(kFrameOfOutput);

        ASSERT_TRUE(sound.restart());
        const auto ear = earAt(at + row.fromDoor);
        const ChannelPower stood = mixPower(kFrameOfOutput);
        fly.getListener()->setActive();

        EXPECT_EQ(flown.right > 0.0, row.heard) << row.fromDoor.x << ", " << row.fromDoor.z;
        EXPECT_NEAR(flown.left, stood.left, stood.left * 1e-3 + 1e-9) << row.fromDoor.x << ", " << row.fromDoor.z;
        EXPECT_NEAR(flown.right, stood.right, stood.right * 1e-3 + 1e-9) << row.fromDoor.x << ", " << row.fromDoor.z;
    }
}

} // namespace
