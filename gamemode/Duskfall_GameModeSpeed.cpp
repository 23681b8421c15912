// The game mode's speed ramps and the script side of bullet time: the speed messages, switching bullet time,
// blocking the player's requests, setting the meter and clearing the use counters.

#include "gamemode/Duskfall_GameMode.h"

#include "messages/X_MessageReceiver.h"
#include "modes/Duskfall_GameOptions.h"
#include "settings/Duskfall_GlobalConfig.h"
#include "settings/Duskfall_SlowMotionConfig.h"

#include <algorithm>
#include <cfloat>

namespace {
// One text for all three ramps; a not-a-number fails the test as a negative does.
template <class Ramp> void checkGameSpeed(Duskfall_GameMode&, const Ramp& message)
{
    // Zero is allowed for both values; a speed of 0.5 with a time of -1 raises.
    if (!(message.getSpeed() >= 0.0f && message.getTime() >= 0.0f)) {
        O_Exception::raise<Duskfall_GameModeException_InvalidGameSpeedMessage>(
            "GM_ChangeGameSpeed parametes can't be negative (%f, %f)", static_cast<double>(message.getSpeed()),
            static_cast<double>(message.getTime()));
    }
}

void checkSlowMotionValue(Duskfall_GameMode&, const Duskfall_GameModeMessage_SetPlayerControlledSlowMotion& message)
{
    // Both ends are allowed, so 0 and 1 pass and 1.01 raises. The test is negated so that a
    // not-a-number is refused too.
    if (!(message.getValue() >= 0.0f && message.getValue() <= 1.0f)) {
        O_Exception::raise<Duskfall_GameModeException_InvalidSlowMotionValue>(
            "Invalid slow motion value '%f'. The value must be between 0 and 1",
            static_cast<double>(message.getValue()));
    }
}
} // namespace

// Each ramp message is registered with its own instance of the check, and the handlers below do
// not test speed or time again.
X_REGISTER_MESSAGE_RECEIVER(Duskfall_GameMode, Duskfall_GameModeMessage_ChangeGameSpeed,
                            &Duskfall_GameMode::onChangeGameSpeed,
                            &checkGameSpeed<Duskfall_GameModeMessage_ChangeGameSpeed>);
X_REGISTER_MESSAGE_RECEIVER(Duskfall_GameMode, Duskfall_GameModeMessage_ChangeControlledGameSpeed,
                            &Duskfall_GameMode::onChangeControlledGameSpeed,
                            &checkGameSpeed<Duskfall_GameModeMessage_ChangeControlledGameSpeed>);
X_REGISTER_MESSAGE_RECEIVER(Duskfall_GameMode, Duskfall_GameModeMessage_ChangeGlobalGameSpeed,
                            &Duskfall_GameMode::onChangeGlobalGameSpeed,
                            &checkGameSpeed<Duskfall_GameModeMessage_ChangeGlobalGameSpeed>);
// A flag has no range to test, so this message and the block message are registered without a
// check.
X_REGISTER_MESSAGE_RECEIVER(Duskfall_GameMode, Duskfall_GameModeMessage_EnableBulletTime,
                            &Duskfall_GameMode::onEnableBulletTime, nullptr);
X_REGISTER_MESSAGE_RECEIVER(Duskfall_GameMode, Duskfall_GameModeMessage_EnableBulletTimeBlock,
                            &Duskfall_GameMode::onEnableBulletTimeBlock, nullptr);
X_REGISTER_MESSAGE_RECEIVER(Duskfall_GameMode, Duskfall_GameModeMessage_SetPlayerControlledSlowMotion,
                            &Duskfall_GameMode::onSetPlayerControlledSlowMotion, &checkSlowMotionValue);
X_REGISTER_MESSAGE_RECEIVER(Duskfall_GameMode, Duskfall_GameModeMessage_ResetShootDodgeBulletTimeCounters,
                            &Duskfall_GameMode::onResetShootDodgeBulletTimeCounters, nullptr);

// The message's values are copied into the ramp before it begins from the speed in force now, not
// from a fixed normal speed. A message that arrives while the speed is 0.6 therefore hands 0.6 to
// begin.
void Duskfall_GameMode::onChangeGameSpeed(const Duskfall_GameModeMessage_ChangeGameSpeed& message)
{
    m_gameSpeedRamp.copy(message);
    m_gameSpeedRamp.begin(getGameSpeed());
}

// This ramp is held apart from m_gameSpeedRamp, so starting one does not overwrite the values of
// the other.
void Duskfall_GameMode::onChangeControlledGameSpeed(const Duskfall_GameModeMessage_ChangeControlledGameSpeed& message)
{
    m_controlledGameSpeedRamp.copy(message);
    m_controlledGameSpeedRamp.begin(getGameSpeed());
}

void Duskfall_GameMode::onChangeGlobalGameSpeed(const Duskfall_GameModeMessage_ChangeGlobalGameSpeed& message)
{
    m_globalGameSpeedRamp.copy(message);
    m_globalGameSpeedRamp.beginWith(getGameSpeed(), FLT_MAX, FLT_MAX);
}

// toggleBulletTime only flips the state, so the flag is compared with m_bulletTime first: asking
// for bullet time while it is on does nothing instead of switching it off. When gameModeGlobalFlag
// is false the request is dropped, not kept for later.
void Duskfall_GameMode::onEnableBulletTime(const Duskfall_GameModeMessage_EnableBulletTime& message)
{
    if (gameModeGlobalFlag() && message.getFlag() != m_bulletTime) {
        toggleBulletTime();
    }
}

void Duskfall_GameMode::onEnableBulletTimeBlock(const Duskfall_GameModeMessage_EnableBulletTimeBlock& message)
{
    // Only the block is stored: m_bulletTime is not changed here, so setting the block does not
    // itself end bullet time that is already on.
    m_bulletTimeBlocked = message.getFlag();
}

void Duskfall_GameMode::onSetPlayerControlledSlowMotion(
    const Duskfall_GameModeMessage_SetPlayerControlledSlowMotion& message)
{
    // Stored without clamping, so the range rests on checkSlowMotionValue. The value matters
    // beyond this message, because the meter is written to save games and read back there as a
    // fraction.
    m_bulletTimeMeter = message.getValue();
}

void Duskfall_GameMode::onResetShootDodgeBulletTimeCounters(
    const Duskfall_GameModeMessage_ResetShootDodgeBulletTimeCounters&)
{
    // Both counts are cleared together, while the meter, the block and bullet time itself keep
    // their values.
    m_bulletTimeUses = 0;
    m_shootDodges = 0;
}
