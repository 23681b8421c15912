/*
 * Picks the animation number a player-driven character should play, with one small state class for
 * each kind of behaviour. A state's evaluate() writes a number through its reference exactly when
 * it returns true; on false the caller's number is left as it was. isInterruptible() then tells
 * whether the running animation may give way, which for several states means that it has finished.
 * The states read the attached character properties, and some also the player's input, which can
 * be null. attach() must therefore come before evaluate(), since the properties pointer is used
 * without a test.
 */
#include "player/X_PlayerInputEvaluator.h"

#include "characters/X_CharacterProperties.h"
#include "control/X_PlayerInputInterface.h"
#include "messages/X_SavedNumbers.h"

#include "O_MemoryFile.h"

namespace {
constexpr std::int32_t kStandAnimation = 12;
constexpr std::int32_t kCrouchAnimation = 13;
constexpr std::int32_t kFallAnimation = 42;
constexpr std::int32_t kLandAnimation = 43;
constexpr std::int32_t kUseAnimation = 44;
constexpr std::int32_t kHitStandingAnimation = 47;
constexpr std::int32_t kHitCrouchingAnimation = 48;
constexpr unsigned kMovementChunk = 0;
constexpr unsigned kMovementVersion = 1;
} // namespace

void X_PlayerInputStateBase::attach(X_CharacterProperties* properties)
{
    // The old properties are let go before the new ones are set. release() clears the pointer and
    // deletes nothing, so the properties must outlive their attachment.
    release();
    m_properties = properties;
}

void X_PlayerInputStateBase::release()
{
    m_properties = nullptr;
}

// ---- stand/idle

bool X_PlayerInputEvaluator::State_StandIdle::evaluate(std::int32_t& animationState)
{
    X_CharacterProperties* properties = getProperties();
    int idle = properties->getIdleAnimation();
    // A custom idle plays once, then the character stands.
    if (idle > 0 && !properties->isCustomIdle() && isFinished()) {
        // The number is cleared in the properties and in the local copy, so this same call already
        // answers with standing, and later calls do not start the idle again.
        properties->setIdleAnimation(0);
        idle = 0;
    }
    // Idle numbers 1 to 4 become animations 14 to 17, so idle 3 gives 16. Any other number, 0
    // included, gives standing.
    animationState = (idle >= 1 && idle <= 4) ? 13 + idle : kStandAnimation;
    return true;
}

bool X_PlayerInputEvaluator::State_StandIdle::isInterruptible()
{
    return true;
}

// ---- fall/land

bool X_PlayerInputEvaluator::State_FallLand::evaluate(std::int32_t& animationState)
{
    const X_CharacterProperties* properties = getProperties();
    // Both tests below use the value taken here, so one call cannot start a fall and answer with
    // the landing as well. While the fall goes on in the air neither test holds and the answer is
    // false.
    const bool falling = isActive() && getAnimationState() == kFallAnimation;
    bool answer = false;
    if (!falling && properties->isFalling()) {
        animationState = kFallAnimation;
        answer = true;
    }
    if (falling && !properties->isAirborne() && properties->playsLandingAnimation()) {
        animationState = kLandAnimation;
        answer = true;
    }
    return answer;
}

bool X_PlayerInputEvaluator::State_FallLand::isInterruptible()
{
    // A fall gives way once the character is no longer airborne, even if no landing animation is
    // wanted. A landing has to play to its end.
    return (getAnimationState() == kFallAnimation && !getProperties()->isAirborne()) ||
           (getAnimationState() == kLandAnimation && isFinished());
}

// ---- movement

void X_PlayerInputEvaluator::State_Movement::attach(X_CharacterProperties* properties, float turnThreshold)
{
    release();
    X_PlayerInputStateBase::attach(properties);
    // Set last, because release() above puts the threshold back to 0.
    m_turnThreshold = turnThreshold;
}

void X_PlayerInputEvaluator::State_Movement::release()
{
    m_turnThreshold = 0.0f;
    X_PlayerInputStateBase::release();
}

bool X_PlayerInputEvaluator::State_Movement::evaluate(std::int32_t& animationState)
{
    const X_PlayerInputInterface* input = getPlayerInput();
    if (input == nullptr) {
        return false;
    }
    bool wrote = false;
    // Later inputs overwrite earlier ones: turning is the weakest, then crouching, then walking,
    // then strafing. The order of the blocks is thus the priority, and the strafe block also reads
    // what the forward block chose.
    std::int32_t output = 0;
    const auto put = [&](std::int32_t value) {
        output = value;
        wrote = true;
    };
    const float turn = input->getAimLeftRightAxis();
    if (turn >= m_turnThreshold) {
        put(11);
    } else if (turn <= -m_turnThreshold) {
        put(10);
    }
    if (input->isCrouchDown()) {
        put(kCrouchAnimation);
    }
    const float forward = input->getForwardAxis();
    if (forward > 0.5f) {
        put(2);
    } else if (forward > 0.0f) {
        put(1);
    } else if (forward < 0.0f) {
        put(6);
    }
    const float strafe = input->getStrafeAxis();
    if (strafe > 0.0f) {
        // Strafing joins with a fast forward (2) or a backward (6) result into a diagonal. Forward
        // 1.0 with strafe 1.0 gives 9, and backward with the same strafe gives 7. A slow forward
        // of 0.3 has put 1, so strafing replaces it with the plain sideways 8.
        put(output == 2 ? 9 : output == 6 ? 7 : 8);
    } else if (strafe < 0.0f) {
        put(output == 2 ? 3 : output == 6 ? 5 : 4);
    }
    if (wrote) {
        animationState = output;
    }
    return wrote;
}

void X_PlayerInputEvaluator::State_Movement::save(O_MemoryFile& file)
{
    // load() reads in this same order: the base state's data first, then the threshold, all inside
    // one chunk.
    file.createChunk(kMovementChunk, kMovementVersion);
    X_PlayerInputStateBase::save(file);
    file << m_turnThreshold;
    file.closeChunk();
}

void X_PlayerInputEvaluator::State_Movement::load(O_MemoryFile& file)
{
    const unsigned at = openInputStateChunk(file, getClassName(), 0);
    X_PlayerInputStateBase::load(file);
    requireInputStateBytes(file, getClassName(), at, sizeof(float));
    float threshold = 0.0f;
    // The settings' threshold, whatever they hold.
    X_SavedValues<O_MemoryFileException_WrongChunk>(file, "X_PlayerInputEvaluator::State_Movement chunk")
        .read(threshold, "turn threshold");
    file.skipChunk();
    // Assigned only after the read and the skip have succeeded, so a failed read of the threshold
    // leaves the old one in place.
    m_turnThreshold = threshold;
}

// ---- the states that are never chosen

bool X_PlayerInputEvaluator::State_Turn180::evaluate(std::int32_t&)
{
    return false;
}

bool X_PlayerInputEvaluator::State_Turn180::isInterruptible()
{
    return isFinished();
}

bool X_PlayerInputEvaluator::State_Peek::evaluate(std::int32_t&)
{
    return false;
}

bool X_PlayerInputEvaluator::State_Peek::isInterruptible()
{
    return isFinished();
}

// ---- jump

bool X_PlayerInputEvaluator::State_Jump::evaluate(std::int32_t& animationState)
{
    X_PlayerInputInterface* input = getPlayerInput();
    // Enemies jump through the dodge state only.
    if (input == nullptr || getProperties()->isAirborne() || input->isArtificial() || isActive()) {
        return false;
    }
    // The diagonal jumps are asked first, as the plain forward test would catch them too. With
    // left and right both held, left wins and gives 40. A sideways direction without forward
    // counts for nothing here; then only the jump button decides.
    if (input->isJumpForward() && input->isJumpLeft()) {
        animationState = 40;
    } else if (input->isJumpForward() && input->isJumpRight()) {
        animationState = 41;
    } else if (input->isJumpForward()) {
        animationState = 39;
    } else if (input->isJumpPressed()) {
        animationState = 38;
    } else {
        return false;
    }
    return true;
}

bool X_PlayerInputEvaluator::State_Jump::isInterruptible()
{
    return isFinished();
}

// ---- get damage

bool X_PlayerInputEvaluator::State_GetDamage::evaluate(std::int32_t& animationState)
{
    // A hit animation that is already running is not started again by another hit.
    if (isActive() || !getProperties()->triggersDamageAnimation()) {
        return false;
    }
    // Taken from the player the character is hit standing.
    const X_PlayerInputInterface* input = getPlayerInput();
    animationState = input != nullptr && input->isCrouchDown() ? kHitCrouchingAnimation : kHitStandingAnimation;
    return true;
}

bool X_PlayerInputEvaluator::State_GetDamage::isInterruptible()
{
    return isFinished();
}

// ---- use

bool X_PlayerInputEvaluator::State_Use::evaluate(std::int32_t& animationState)
{
    const X_PlayerInputInterface* input = getPlayerInput();
    if (input == nullptr || !input->isUsePressed() || !getProperties()->canUse() || isActive()) {
        return false;
    }
    animationState = kUseAnimation;
    return true;
}

bool X_PlayerInputEvaluator::State_Use::isInterruptible()
{
    return isFinished();
}

// ---- death

bool X_PlayerInputEvaluator::State_Death::evaluate(std::int32_t& animationState)
{
    const X_CharacterProperties* properties = getProperties();
    if (!properties->isDyingOrDead()) {
        return false;
    }
    // The death number of the properties to its animation state; the numbering is not in order.
    static constexpr std::int32_t kDeathAnimations[] = {49, 50, 51, 52, 53, 55, 57, 59, 60, 54, 56, 58};
    const int death = properties->getDeathAnimation();
    // The number is used as an index into the twelve entries above, so anything outside 0 to 11 is
    // refused and no animation is chosen. Inside the range, 4 gives 53, 5 gives 55 and 9 gives 54.
    if (death < 0 || death > 11) {
        return false;
    }
    animationState = kDeathAnimations[death];
    return true;
}

bool X_PlayerInputEvaluator::State_Death::isInterruptible()
{
    // Nothing may follow a death animation, not even once it has finished.
    return false;
}
