/*
 * Turns the control object's wishes into animation requests for the upper and lower body, and
 * publishes the resulting flags through the shared character properties. On each update it reports
 * finished animations and shot events to the control object, lets it think, maps the states it
 * returns to animations, and requests a start where an animation has changed. The shot timer, the
 * lean and the crouch and dodge blends advance in the same pass. It must be attached before it is
 * updated, and all attached inputs share one animation pair table. Saving and loading cover the
 * requests, timers and angles.
 */
#include "characters/X_CharacterInput.h"

#include "characters/X_AnimationPairTable.h"
#include "characters/X_CharacterChunk.h"
#include "characters/X_CharacterException.h"
#include "characters/X_CharacterProperties.h"
#include "control/X_CharacterInputBase.h"
#include "messages/X_Dump.h"
#include "messages/X_SavedNumbers.h"
#include "messages/X_TimeUpdate.h"
#include "shareddb/X_SharedDBAnimationSet.h"
#include "shareddb/X_SharedDBWeapon.h"
#include "weapons/X_WeaponArsenal.h"

#include "O_MemoryFile.h"

#include <algorithm>
#include <cmath>

// Created by the first attach and deleted by the last detach. Code that reads it relies on being
// attached.
X_AnimationPairTable* X_CharacterInput::s_pairTable = nullptr;
int X_CharacterInput::s_pairTableUsers = 0;

namespace {

// Moves a ratio toward its end at the rate of a crossfade; a crossfade of no length (the death entries) completes
// at once instead of dividing by zero.
float rampInputRatio(float value, bool up, float dt, float crossfadeTime)
{
    if (up ? value >= 1.0f : value <= 0.0f) {
        return value;
    }
    if (crossfadeTime <= 0.0f) {
        return up ? 1.0f : 0.0f;
    }
    // A step of 0.05 with a crossfade of 0.2 moves the ratio by 0.25, so a full change takes four
    // such steps; the limits catch any overshoot.
    const float step = dt / crossfadeTime;
    return up ? std::min(1.0f, value + step) : std::max(0.0f, value - step);
}

float inputSign(float x)
{
    // Zero counts as positive, so the result is never 0; updateLeanAngle relies on that when it
    // compares directions.
    return x < 0.0f ? -1.0f : 1.0f;
}

// Seconds between shots of the weapon at this frequency; 0 when the weapon or the rate is missing, which sets no
// event time.
float shotInterval(const X_SharedDBWeapon* weapon, float frequency, float multiplier)
{
    // A frequency of 5 with a multiplier of 2 gives 0.1 seconds.
    const float rate = frequency * multiplier;
    return weapon && rate != 0.0f ? 1.0f / rate : 0.0f;
}

} // namespace

// Staging area for load(): values are read into it first and reach the members when the whole
// chunk has been read.
struct X_CharacterInput::Saved
{
    X_AnimationRequest upper;
    X_AnimationRequest lower;
    int shotPhase = 0;
    float eventTime = 0.0f;
    bool shotEventReached = false;
    bool upperEnded = false;
    bool lowerEnded = false;
    int lowerState = kNone;
    int upperState = kNone;
    int lowerAnimation = kNone;
    int upperAnimation = kNone;
    float turnAngle = 0.0f;
    float pitchAngle = 0.0f;
    float leanAngle = 0.0f;
    V3 movementVector;
    float maxLeanAngle = 0.0f;
    float leanSpeed = 0.0f;
};

X_CharacterInput::X_CharacterInput() : m_movementVector(0.0f, 0.0f, 0.0f)
{
    clear();
}

X_CharacterInput::~X_CharacterInput()
{
    detach();
}

// Connects the input to its character's properties and arsenal, which it does not own. Attaching
// again goes through detach(), which drops the control object and the leaning limits, so these
// must then be set anew.
void X_CharacterInput::attach(X_CharacterProperties* properties, X_WeaponArsenal* arsenal)
{
    detach();
    // Set before the work that can throw, because detach() does nothing without it and the handler
    // below needs it to undo the user count.
    m_attached = true;
    m_properties = properties;
    m_weaponArsenal = arsenal;
    try {
        if (++s_pairTableUsers == 1) {
            s_pairTable = new X_AnimationPairTable();
        }
        m_lowerBodyRequest.init();
        m_upperBodyRequest.init();
        reset();
    } catch (...) {
        detach();
        throw;
    }
}

void X_CharacterInput::detach()
{
    // Makes a second call harmless: the destructor and attach() call this in any state, and an
    // extra decrement would delete the table under the other users.
    if (!m_attached) {
        return;
    }
    if (--s_pairTableUsers == 0) {
        delete s_pairTable;
        s_pairTable = nullptr;
    }
    m_lowerBodyRequest.release();
    m_upperBodyRequest.release();
    clear();
}

void X_CharacterInput::clear()
{
    m_attached = false;
    m_inputObject = nullptr;
    m_properties = nullptr;
    m_weaponArsenal = nullptr;
    m_animationSet = nullptr;
    m_maxLeanAngle = 0.0f;
    m_leanSpeed = 0.0f;
    m_movementFactor = 0.0f;
    m_lowerBodyState = m_upperBodyState = m_lowerBodyAnimation = m_upperBodyAnimation = kNone;
    // Runs after the control object has been dropped, so that object is not reset along with this
    // input.
    reset();
}

void X_CharacterInput::setLeaningLimits(float maxLeanAngle, float leanSpeed)
{
    m_maxLeanAngle = maxLeanAngle;
    m_leanSpeed = leanSpeed;
}

// Returns to a state with no animation while keeping the control object and the leaning limits.
// With the animations at kNone, the next update sees whatever it resolves as a change and starts
// it.
void X_CharacterInput::reset()
{
    m_turnAngle = m_pitchAngle = m_leanAngle = 0.0f;
    m_movementVector = V3(0.0f, 0.0f, 0.0f);
    m_shotPhase = 0;
    m_eventTime = 0.0f;
    m_shotEventReached = false;
    // Raised so that the next update reports both halves as finished to the control object, as if
    // it were free to choose afresh.
    m_upperBodyAnimationEnded = m_lowerBodyAnimationEnded = true;
    m_upperBodyRequest.reset();
    m_lowerBodyRequest.reset();
    if (m_inputObject) {
        m_inputObject->resetStates();
    }
    m_lowerBodyState = m_upperBodyState = m_lowerBodyAnimation = m_upperBodyAnimation = kNone;
}

int X_CharacterInput::resolveAnimation(int state) const
{
    int offset = 0;
    if (m_properties) {
        // The groups lie one after another: plain, wounded, two-handed, and two-handed wounded.
        // State 3 of a wounded character with two-handed animations becomes 3 plus three group
        // sizes.
        offset = (m_properties->useTwoHandedAnimations() ? 2 : 0) * X_AnimationPairTable::kGroupSize +
                 (m_properties->isWounded() ? X_AnimationPairTable::kGroupSize : 0);
    }
    if (X_AnimationPairTable::isWeaponSpecificState(state)) {
        // The WeaponID is -1 while no weapon is drawn: no weapon range holds it.
        const int weaponID = m_properties ? m_properties->getCurrentWeaponID() : -1;
        if (weaponID < 0 || weaponID >= X_AnimationPairTable::getWeaponCount()) {
            return kNone;
        }
        // Replaces the group offset instead of adding to it: weapon-specific states have one
        // animation per weapon, with no wounded or two-handed variant.
        offset = weaponID;
    }
    const int index = state + offset;
    return m_animationSet ? m_animationSet->resolveRevert(index) : index;
}

// Picks how the new animation takes over from the previous one. The table's own mode for the
// animation is the default; a pair made to match in phase gets 3, one matching in time gets 2, and
// phase wins if both apply. synchronizeBlendModes later recognizes pair crossfades by these two
// numbers.
void X_CharacterInput::startAnimation(X_AnimationRequest& request, int newAnimation, int previousAnimation) const
{
    int mode = s_pairTable->getBlendMode(newAnimation);
    if (s_pairTable->isPhaseSyncPair(newAnimation, previousAnimation)) {
        mode = 3;
    } else if (s_pairTable->isTimeSyncPair(newAnimation, previousAnimation)) {
        mode = 2;
    }
    request.requestStart(newAnimation, mode, s_pairTable->getCrossfadeTime(newAnimation));
}

// Runs one step of control. The order carries the logic: events are reported before the control
// object thinks, its states are read afterwards, and the blend modes are settled at the end, once
// it is known which halves start. The flags that chooseNextSubStep raised are used up here.
void X_CharacterInput::update(const X_TimeUpdate& timeUpdate)
{
    if (!m_attached) {
        return;
    }
    const float dt = timeUpdate.getDelta();
    int lower = kIdleState;
    int upper = kIdleState;
    if (m_inputObject) {
        if (m_lowerBodyAnimationEnded) {
            m_inputObject->onLowerBodyAnimationFinished();
        }
        if (m_upperBodyAnimationEnded) {
            m_inputObject->onUpperBodyAnimationFinished();
        }
        if (m_shotEventReached) {
            m_inputObject->onShotEvent(m_shotPhase);
        }
        m_inputObject->update(timeUpdate);
        lower = m_inputObject->getLowerBodyAnimationState();
        upper = m_inputObject->getUpperBodyAnimationState();
    }

    // Takes the state as the control object gave it, before resolveAnimation adds a group or
    // weapon offset; the movement factor below is looked up the same way.
    updateCrouching(dt, lower);
    m_movementFactor = s_pairTable->getMovementFactor(lower);

    // A state that resolves to nothing (a weapon animation without a weapon) keeps the half's animation.
    int lowerAnimation = resolveAnimation(lower);
    int upperAnimation = resolveAnimation(upper);
    if (lowerAnimation == kNone) {
        lowerAnimation = m_lowerBodyAnimation;
    }
    if (upperAnimation == kNone) {
        upperAnimation = m_upperBodyAnimation;
    }

    // A start request lives for one update. Without this the animator would be told to start the
    // same animation again at each sub-step.
    m_lowerBodyRequest.setStartRequested(false);
    m_lowerBodyRequest.setMessageStartRequested(false);
    m_upperBodyRequest.setStartRequested(false);
    m_upperBodyRequest.setMessageStartRequested(false);

    bool upperChanged = false;
    bool lowerChanged = false;
    // Compares resolved animations and not states, so a wound or a change of weapon also starts a
    // new animation while the state stays the same.
    if (upperAnimation != m_upperBodyAnimation) {
        startAnimation(m_upperBodyRequest, upperAnimation, m_upperBodyAnimation);
        // The animator reads root-motion blending from the lower request only; the upper one mirrors it.
        m_upperBodyRequest.setBlendRootMotion(s_pairTable->getBlendRootMotion(lowerAnimation));
        const float shotEventTime = m_inputObject ? m_inputObject->getShotEventTime() : 0.0f;
        if (shotEventTime != 0.0f) {
            // The shot is timed from the start of the crossfade: a crossfade of 0.1 and an event
            // at 0.25 give 0.35. A time other than 0 also shows that the control object exists.
            m_eventTime = s_pairTable->getCrossfadeTime(upperAnimation) + shotEventTime;
            m_shotPhase = m_inputObject->getShotPhase();
        } else {
            m_eventTime = 0.0f;
            m_shotPhase = 0;
        }
        // An event of the animation just replaced must not advance the phase of the new one in
        // updateShotTiming below.
        m_shotEventReached = false;
        m_upperBodyState = upper;
        m_upperBodyAnimation = upperAnimation;
        upperChanged = true;
    }
    if (lowerAnimation != m_lowerBodyAnimation) {
        startAnimation(m_lowerBodyRequest, lowerAnimation, m_lowerBodyAnimation);
        m_lowerBodyRequest.setBlendRootMotion(s_pairTable->getBlendRootMotion(lowerAnimation));
        m_lowerBodyState = lower;
        m_lowerBodyAnimation = lowerAnimation;
        lowerChanged = true;
    }

    if (upperChanged || lowerChanged) {
        // A group is active if either half is in one of its states, so all three are worked out
        // again when one half changes.
        const auto either = [this](bool (*test)(int)) { return test(m_lowerBodyState) || test(m_upperBodyState); };
        m_properties->setActivationGroup1(either(&X_AnimationPairTable::isActivationGroup1State));
        m_properties->setActivationGroup2(either(&X_AnimationPairTable::isActivationGroup2State));
        m_properties->setActivationGroup3(either(&X_AnimationPairTable::isActivationGroup3State));
    }

    // Comes after the groups were worked out above, which would otherwise overwrite the flag set
    // here. The request is then cleared and takes effect once.
    if (m_inputObject && m_properties->isWeaponActivationRequested()) {
        // A WeaponID without a record takes the common group.
        const X_SharedDBWeapon* weapon =
            m_weaponArsenal ? m_weaponArsenal->getWeapon(m_properties->getCurrentWeaponID()) : nullptr;
        if (weapon && weapon->usesLowerActivationGroup()) {
            m_properties->setActivationGroup2(true);
        } else {
            m_properties->setActivationGroup1(true);
        }
        m_properties->setWeaponActivationRequest(false);
    }

    // The control object can set up a new shot without a change of animation; the timer and phase
    // are then taken from it afresh.
    if (m_inputObject && m_inputObject->isShotRestartPending()) {
        m_eventTime = m_inputObject->getShotEventTime();
        m_shotPhase = m_inputObject->getShotPhase();
        m_shotEventReached = false;
        m_inputObject->clearShotRestartPending(0);
    }

    updateShotTiming();

    // When both halves enter a shoot dodge together, the shot waits for the crossfade to finish,
    // whatever time was set above.
    if (upperChanged && lowerChanged && X_AnimationPairTable::isShootDodgeAnimation(m_upperBodyAnimation) &&
        X_AnimationPairTable::isShootDodgeAnimation(m_lowerBodyAnimation)) {
        m_shotPhase = 0;
        m_eventTime = m_upperBodyRequest.getCrossfadeTime();
    }

    updateRepeatedShot(upperAnimation, lowerAnimation);

    // These values are kept for the character, which turns and pitches by them in the following
    // sub-step.
    if (m_inputObject) {
        m_pitchAngle = m_inputObject->getPitchAngle();
        m_turnAngle = m_inputObject->getTurnAngle();
        m_movementVector = m_inputObject->getMovementVector();
    } else {
        m_pitchAngle = m_turnAngle = 0.0f;
        m_movementVector = V3(0.0f, 0.0f, 0.0f);
    }

    updateProperties(dt);
    // The ends have been reported; chooseNextSubStep raises the flags again when another animation
    // runs out.
    m_upperBodyAnimationEnded = m_lowerBodyAnimationEnded = false;

    // Happens after the animations were resolved, so the new weapon's own animations are picked
    // from the next update on. Current, next and selected weapon are set to the same ID so that no
    // further change is left pending.
    if (m_inputObject && m_inputObject->isWeaponChangeReady()) {
        const int weaponID = m_inputObject->getWeaponChangeTarget();
        m_properties->setCurrentWeaponID(weaponID);
        m_properties->setNextWeaponID(weaponID);
        m_properties->setSelectedWeaponID(weaponID);
        m_properties->setWeaponChanged(true);
        m_inputObject->onWeaponChanged(m_properties->getCurrentWeaponID());
    }

    m_properties->setCanLookAt(s_pairTable->allowsLookAt(m_upperBodyAnimation));
    updateBoneGroupFlags(m_upperBodyAnimation, m_lowerBodyAnimation);
    // Needs the final requests of both halves, so it follows everything that can start or restart
    // an animation.
    synchronizeBlendModes();
    updateLeanAngle(dt, m_turnAngle);
}

void X_CharacterInput::updateCrouching(float dt, int lowerState)
{
    // The ratio rises at the crouch's crossfade rate and falls at that of the state taking over,
    // in step with the blend on the body. Without a control object it can only fall.
    const bool crouching = m_inputObject && lowerState == kCrouchState;
    m_properties->setCrouchingRatio(
        rampInputRatio(m_properties->getCrouchingRatio(), crouching, dt,
                       s_pairTable->getCrossfadeTime(crouching ? kCrouchState : lowerState)));
}

void X_CharacterInput::updateShotTiming()
{
    // Moves the shot on when its event is reached. With rates of 5 and 10 shots a second, the
    // event that ends phase 0 starts phase 1 with a wait of 0.2 - 0.1 = 0.1; the next one leads to
    // phase 2, which has no timer. Together with the 0.1 set by updateRepeatedShot this makes up
    // the default interval of 0.2.
    if (m_shotEventReached && m_shotPhase < 3) {
        const X_SharedDBWeapon* weapon =
            m_weaponArsenal && m_weaponArsenal->hasActiveWeapon() ? m_weaponArsenal->getActiveWeapon() : nullptr;
        const float m = m_properties->getShootingFrequencyMultiplier();
        const float normal = weapon ? shotInterval(weapon, weapon->getDefaultShootingFrequency(), m) : 0.0f;
        const float fastest = weapon ? shotInterval(weapon, weapon->getMaximumShootingFrequency(), m) : 0.0f;
        // Without a weapon or its rates the shot has no timing: the phase waits for one.
        if (normal != 0.0f && fastest != 0.0f) {
            ++m_shotPhase;
            if (m_shotPhase == 1) {
                m_eventTime = normal - fastest;
            } else if (m_shotPhase == 2) {
                // A time of 0 is no event for chooseSubStep, so phase 2 lasts until something else
                // starts a shot.
                m_eventTime = 0.0f;
            }
        }
    }
    m_shotEventReached = false;
}

void X_CharacterInput::updateRepeatedShot(int upperAnimation, int lowerAnimation)
{
    // Another shot can follow in phase 1 or 2, which means that the previous shot's event has
    // passed.
    if (!m_inputObject || !m_inputObject->wantsRepeatedShot() || (m_shotPhase != 1 && m_shotPhase != 2)) {
        return;
    }
    if (X_AnimationPairTable::isDodgeAnimation(m_upperBodyAnimation) ||
        X_AnimationPairTable::isDodgeAnimation(m_lowerBodyAnimation)) {
        // The pose keeps the dodge; only the shoot animation's frame-bound messages start again.
        const int shoot = resolveAnimation(m_inputObject->getShootAnimationState());
        m_upperBodyRequest.setMessageStartRequested(true);
        m_upperBodyRequest.setMessageAnimation(shoot);
        m_upperBodyRequest.setMessageStartTime(0.0f);
        // No animation starts here, so the control object is told directly, and the phase is read
        // back after it has reacted.
        m_inputObject->onShotEvent(0);
        m_shotPhase = m_inputObject->getShotPhase();
    } else {
        // Starts the same animation over without a crossfade. If the lower half plays it too, it
        // has to restart as well, or the two would drift apart.
        m_upperBodyRequest.requestStart(upperAnimation, 4, 0.0f);
        if (m_upperBodyAnimation == m_lowerBodyAnimation) {
            m_lowerBodyRequest.requestStart(lowerAnimation, 4, 0.0f);
        }
        m_shotPhase = m_inputObject->getShotPhase();
    }
    const X_SharedDBWeapon* weapon =
        m_weaponArsenal && m_weaponArsenal->hasActiveWeapon() ? m_weaponArsenal->getActiveWeapon() : nullptr;
    const float fastest = weapon ? shotInterval(weapon, weapon->getMaximumShootingFrequency(),
                                                m_properties->getShootingFrequencyMultiplier())
                                 : 0.0f;
    // The next shot's event comes one fastest interval from now: 0.1 seconds at 10 shots a second.
    // Without a weapon or a rate the timer is left as it was.
    if (fastest != 0.0f) {
        m_eventTime = fastest;
    }
}

void X_CharacterInput::updateProperties(float dt)
{
    X_CharacterProperties& p = *m_properties;
    // Either half is enough to count as aiming or shoot dodging, but the dodge blend below follows
    // the lower half alone.
    p.setAiming(X_AnimationPairTable::isShootAnimation(m_upperBodyAnimation) ||
                X_AnimationPairTable::isShootAnimation(m_lowerBodyAnimation));
    const bool lowerDodges = X_AnimationPairTable::isShootDodgeAnimation(m_lowerBodyAnimation);
    p.setShootDodging(X_AnimationPairTable::isShootDodgeAnimation(m_upperBodyAnimation) || lowerDodges);
    p.setShootDodgeBlend(
        rampInputRatio(p.getShootDodgeBlend(), lowerDodges, dt, s_pairTable->getCrossfadeTime(m_lowerBodyAnimation)));
    const bool landing = X_AnimationPairTable::isLandAnimation(m_upperBodyAnimation) ||
                         X_AnimationPairTable::isLandAnimation(m_lowerBodyAnimation);
    // The landing request survives while the lower body is still falling and neither half has
    // begun to land.
    if (!X_AnimationPairTable::isFallAnimation(m_lowerBodyAnimation) || landing) {
        p.setPlayLandingAnimation(false);
    }
}

void X_CharacterInput::updateBoneGroupFlags(int upperAnimation, int lowerAnimation)
{
    // The choice belongs to the start of an animation, so it stays unchanged while one is playing.
    // For the upper half the character's properties can ask for the two-handed groups as well.
    if (m_upperBodyRequest.isStartRequested()) {
        m_upperBodyRequest.setTwoHandedBoneGroups(s_pairTable->usesTwoHandedBoneGroups(upperAnimation) ||
                                                  m_properties->useTwoHandedBoneGroups());
    }
    if (m_lowerBodyRequest.isStartRequested()) {
        m_lowerBodyRequest.setTwoHandedBoneGroups(s_pairTable->usesTwoHandedBoneGroups(lowerAnimation));
    }
}

// Keeps the halves in time when they play the same animation, by giving one of them mode 5, in
// which it follows the other. If the animations differ, or neither half starts, the second part
// changes nothing.
void X_CharacterInput::synchronizeBlendModes()
{
    bool lowerFollows = false;
    bool upperFollows = false;
    const bool sameAnimation = m_lowerBodyAnimation == m_upperBodyAnimation;
    if (m_lowerBodyRequest.isRestarted() && !m_upperBodyRequest.isRestarted() && sameAnimation &&
        s_pairTable->getSyncFlag(m_lowerBodyAnimation)) {
        m_lowerBodyRequest.setBlendMode(5);
        // Remembered so that the second part does not make the upper half a follower too; with
        // both following there would be no time left to follow.
        lowerFollows = true;
    }
    if (m_upperBodyRequest.isRestarted() && !m_lowerBodyRequest.isRestarted() && sameAnimation &&
        !s_pairTable->getSyncFlag(m_upperBodyAnimation)) {
        m_upperBodyRequest.setBlendMode(5);
        upperFollows = true;
    }
    const bool lowerRestarted = m_lowerBodyRequest.isRestarted();
    const bool upperRestarted = m_upperBodyRequest.isRestarted();
    if ((!lowerRestarted && !upperRestarted) ||
        m_lowerBodyRequest.getAnimation() != m_upperBodyRequest.getAnimation()) {
        return;
    }
    const auto synced = [](const X_AnimationRequest& request) {
        return request.getBlendMode() == 2 || request.getBlendMode() == 3;
    };
    // Both are read before either mode is changed, since mode 5 would hide a pair crossfade from
    // the second test. If the lower half starts with mode 3 and the upper with an unpaired mode,
    // the upper gets 5 and the lower keeps 3.
    const bool lowerSynced = synced(m_lowerBodyRequest);
    const bool upperSynced = synced(m_upperBodyRequest);
    // Of two halves starting one animation, the one without a pair crossfade follows the other's time.
    if (!lowerFollows && ((lowerSynced && !upperSynced) || !lowerRestarted)) {
        m_upperBodyRequest.setBlendMode(5);
    }
    if (!upperFollows && ((upperSynced && !lowerSynced) || !upperRestarted)) {
        m_lowerBodyRequest.setBlendMode(5);
    }
}

void X_CharacterInput::updateLeanAngle(float dt, float turn)
{
    float s = m_leanAngle;
    if (X_AnimationPairTable::isRunLeanAnimation(m_lowerBodyAnimation) && turn != 0.0f) {
        // The body leans against the turn.
        if (std::fabs(s) < m_maxLeanAngle || inputSign(s) == inputSign(turn)) {
            // With a limit of 0.3, a speed of 1 and steps of 0.1, a steady positive turn leans the
            // body to -0.1, -0.2 and -0.3 and holds it there. A body at the opposite limit may
            // still move, because its lean has the sign of the turn.
            s -= dt * m_leanSpeed * inputSign(turn);
        }
        s = std::clamp(s, -m_maxLeanAngle, m_maxLeanAngle);
    } else if (s != 0.0f) {
        // Without a turn the lean goes back to upright. A step that would cross zero ends at zero:
        // 0.05 less 0.1 changes the sign and gives 0, so the body does not swing from side to
        // side.
        const float back = s - dt * m_leanSpeed * inputSign(s);
        s = inputSign(back) == inputSign(s) ? back : 0.0f;
    }
    m_leanAngle = s;
}

// Puts both halves into the idle pose at once, with no blend, no motion and no shot under way.
// updateFull uses it for a character that was revived or moved, and hands the requests to the
// animator straight after.
void X_CharacterInput::snapToIdle()
{
    if (!m_attached) {
        return;
    }
    const int idle = m_properties->getIdleAnimation();
    // Idle animations 1 to 4 are the states 14 to 17; any other number falls back to the common
    // idle state.
    const int state = idle >= 1 && idle <= 4 ? 13 + idle : kIdleState;
    const int animation = resolveAnimation(state);
    for (X_AnimationRequest* request : {&m_upperBodyRequest, &m_lowerBodyRequest}) {
        request->requestStart(animation, 4, 0.0f);
        request->setBlendRootMotion(false);
    }
    // The state fields take the animation index, so the next update's states count as a change.
    m_upperBodyAnimation = m_lowerBodyAnimation = m_upperBodyState = m_lowerBodyState = animation;
    m_pitchAngle = m_turnAngle = 0.0f;
    m_movementVector = V3(0.0f, 0.0f, 0.0f);
    m_properties->setAiming(false);
    m_properties->setShootDodging(false);
    m_properties->setPlayLandingAnimation(false);
    // Unlike reset(), this leaves the ended flags down, because an idle animation has just begun
    // and has not finished.
    m_upperBodyAnimationEnded = m_lowerBodyAnimationEnded = m_shotEventReached = false;
    m_eventTime = 0.0f;
    m_shotPhase = 0;
    if (m_inputObject) {
        m_inputObject->resetStates();
    }
    // Works for both halves, as each has just been given a start request.
    updateBoneGroupFlags(m_upperBodyAnimation, m_lowerBodyAnimation);
}

void X_CharacterInput::dump()
{
    X_Dump::printf("X_CharacterInput\n");
    X_Dump::printf("-----------------\n");
    X_Dump::printf(" Upper body animation:     %d\n", m_upperBodyAnimation);
    X_Dump::printf(" Lower body animation:     %d\n", m_lowerBodyAnimation);
    X_Dump::printf(" Has input object:         %d\n", m_inputObject ? 1 : 0);
    if (m_inputObject) {
        X_Dump::printf(" Upper body:\t\t\t\t  %d\n", m_inputObject->getUpperBodyAnimationState());
        X_Dump::printf(" Lower body:\t\t\t\t  %d\n", m_inputObject->getLowerBodyAnimationState());
    }
    X_Dump::printf("\n");
    X_Dump::printf("\n");
    if (m_inputObject) {
        m_inputObject->dump();
    }
}

// The order here is the file format and must match load(). The movement factor is left out because
// each update works it out from the lower body's state.
void X_CharacterInput::save(O_MemoryFile& file) const
{
    file.createChunk(0, 1);
    m_upperBodyRequest.save(file);
    m_lowerBodyRequest.save(file);
    file << m_shotPhase << m_eventTime << m_shotEventReached << m_upperBodyAnimationEnded << m_lowerBodyAnimationEnded
         << m_lowerBodyState << m_upperBodyState << m_lowerBodyAnimation << m_upperBodyAnimation << m_turnAngle
         << m_pitchAngle << m_leanAngle << m_movementVector << m_maxLeanAngle << m_leanSpeed;
    file.closeChunk();
}

// Reads the whole chunk into a Saved before touching a member, so a value rejected by an exception
// leaves the input as it was. The control object, properties and arsenal are not part of the chunk
// and keep their current connections.
void X_CharacterInput::load(O_MemoryFile& file)
{
    Saved s;
    X_CharacterChunk::read(file, "character input", [&] {
        s.upper.load(file);
        s.lower.load(file);
        // The states and animations stay unchecked: the pair table answers any index outside it as none.
        X_SavedValues<X_CharacterException_BadVector> values(file, "character input chunk");
        file >> s.shotPhase;
        values.read(s.eventTime, "event time");
        s.shotEventReached = values.readFlag("shot event reached flag");
        s.upperEnded = values.readFlag("upper ended flag");
        s.lowerEnded = values.readFlag("lower ended flag");
        file >> s.lowerState >> s.upperState >> s.lowerAnimation >> s.upperAnimation;
        values.read(s.turnAngle, "turn angle");
        values.read(s.pitchAngle, "pitch angle");
        values.read(s.leanAngle, "lean angle");
        values.read(s.movementVector, "movement vector");
        values.read(s.maxLeanAngle, "lean limit");
        values.read(s.leanSpeed, "lean speed");
    });
    m_upperBodyRequest = s.upper;
    m_lowerBodyRequest = s.lower;
    m_shotPhase = s.shotPhase;
    m_eventTime = s.eventTime;
    m_shotEventReached = s.shotEventReached;
    m_upperBodyAnimationEnded = s.upperEnded;
    m_lowerBodyAnimationEnded = s.lowerEnded;
    m_lowerBodyState = s.lowerState;
    m_upperBodyState = s.upperState;
    m_lowerBodyAnimation = s.lowerAnimation;
    m_upperBodyAnimation = s.upperAnimation;
    m_turnAngle = s.turnAngle;
    m_pitchAngle = s.pitchAngle;
    m_leanAngle = s.leanAngle;
    m_movementVector = s.movementVector;
    m_maxLeanAngle = s.maxLeanAngle;
    m_leanSpeed = s.leanSpeed;
}
