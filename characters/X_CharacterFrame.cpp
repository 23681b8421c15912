// The character's frame: whether it is worth updating, the sub-steps that end at animation events, and the
// once-a-frame stages around them.

#include "characters/X_Character.h"

#include "camerainterface/X_CameraInterface.h"
#include "characters/X_AimSetup.h"
#include "characters/X_CharacterAnimator.h"
#include "characters/X_CharacterMessage.h"
#include "characters/X_DifficultyLevelInterface.h"
#include "characters/X_SkinItemSet.h"
#include "control/X_CharacterInputBase.h"
#include "weapons/X_WeaponArsenal.h"

#include "messages/X_Dump.h"
#include "messages/X_MessageQueue.h"
#include "messages/X_ObjectIDImplementation.h"
#include "messages/X_TimeUpdate.h"
#include "runtime/X_LevelRuntimeRoom.h"

#include "O_Profile.h"
#include "O_String.h"

#include <cfloat>
#include <cmath>

namespace {

// chooseSubStep cuts a longer step to this length, so input, collisions and animation advance in
// short slices even when the frame itself is slow.
constexpr float kCharacterFrameLongestStep = 0.11f;
constexpr float kCharacterFrameFullTurn = 6.2831855f;
constexpr float kCharacterFrameDegree = 0.017453292f;
// Statistics stop counting once the player has stood still this long: an abandoned game earns nothing.
constexpr float kCharacterFrameIdleLimit = 60.0f;
// The timed mode's clock waits for the level's first frames to settle.
constexpr int kCharacterFrameTimedModeDelay = 25;
// applyKillBonuses compares the same level id with a literal 4, so the two must change together.
constexpr int kCharacterFrameTimedModeLevel = 4;
} // namespace

void X_Character::setActiveListFrame(std::int32_t stepCount)
{
    // A new request always gets its header, also at a step number an earlier level's clock already listed.
    sm_activeListFrame = stepCount;
    sm_activeListHeaderFrame = -1;
}

std::int32_t X_Character::getActiveListFrame()
{
    return sm_activeListFrame;
}

// Stores the request without moving anything: the next update() carries it out before the
// character moves. A second request made before then replaces the first.
void X_Character::requestTeleport(X_LevelRuntimeRoom* room, const M43& transform)
{
    m_teleportPending = true;
    m_teleportRoom = room;
    m_teleportTransform = transform;
}

// Finds the earliest of the three events inside the remaining time, or the remaining time itself
// if none falls in it. Events that tie are reported together: with both ends at 0.05, the shot at
// 0.08 and 0.1 remaining, the step is 0.05 and lowerEnded and upperEnded are both set, while the
// shot waits for a later call. An earlier candidate wipes the flags gathered so far.
float X_Character::chooseSubStep(float lowerEnd, float upperEnd, float eventTime, float remaining,
                                 SubStepEvents& events)
{
    float candidates[3] = {lowerEnd, upperEnd, eventTime};
    bool flags[3] = {false, false, false};
    float step = remaining;
    for (int i = 0; i < 3; ++i) {
        float& c = candidates[i];
        // An event now or already past (the shot timer runs below 0) cuts nothing: it would never end the frame.
        if (!(c > 0.0f)) {
            // FLT_MAX takes the candidate out of the comparison below. The negated test above also
            // sends a NaN here.
            c = FLT_MAX;
        }
        // An event a rounding away from the frame's end is reported in this frame.
        if (c * 1.00001f > remaining && c * 0.99999f < remaining) {
            c = remaining;
        }
        if (c <= step) {
            if (c < step) {
                flags[0] = flags[1] = flags[2] = false;
            }
            step = c;
            flags[i] = true;
        }
    }
    events = SubStepEvents();
    // A capped step stops short of the event, so no flag is reported yet. With 0.3 remaining and
    // an end at 0.25 the result is 0.11 with no events; the event is reported by the later call
    // whose step really reaches it.
    if (step > kCharacterFrameLongestStep) {
        return kCharacterFrameLongestStep;
    }
    events.lowerEnded = flags[0];
    events.upperEnded = flags[1];
    events.shotEvent = flags[2];
    return step;
}

float X_Character::chooseNextSubStep(float remaining)
{
    // Without an animator both ends are 0, which chooseSubStep takes as no event.
    const float lowerEnd = m_animator ? m_animator->getLowerTimeToEnd() : 0.0f;
    const float upperEnd = m_animator ? m_animator->getUpperTimeToEnd() : 0.0f;
    SubStepEvents events;
    const float step = chooseSubStep(lowerEnd, upperEnd, m_input.getEventTime(), remaining, events);
    // Told now, the input hears of them at the end of the next sub-step, which ends exactly at the event.
    if (events.upperEnded) {
        m_input.setUpperBodyAnimationEnded(true);
    }
    if (events.lowerEnded) {
        m_input.setLowerBodyAnimationEnded(true);
    }
    if (events.shotEvent) {
        m_input.setShotEventReached(true);
    }
    return step;
}

// The order matters here: teleport and kill bonuses come first, then statistics and activity, and
// only then is it known whether updateFull runs. Statistics and activity are worked out for an
// inactive character too, since updateActivity is what can wake it.
void X_Character::update(const X_TimeUpdate& clock)
{
    ++m_updateCount;
    m_lastUpdateDelta = clock.getDelta();

    if (m_properties.sendsOnActivateMessages()) {
        if (m_inputObject) {
            m_inputObject->becomeAware(nullptr);
        }
        sendMessages(m_activateMessages);
        m_properties.setSendOnActivateMessages(false);
    }
    if (m_teleportPending) {
        // The request is copied and cleared before placeAt, so a new request raised during the
        // placement stays pending instead of being wiped.
        const M43 transform = m_teleportTransform;
        X_LevelRuntimeRoom* room = m_teleportRoom;
        m_teleportPending = false;
        m_teleportTransform = M43();
        m_teleportRoom = nullptr;
        placeAt(room, transform.t, transform);
        // Forces updateFull to run this frame even for an inactive character; its first pass then
        // sees m_resetAnimations and puts the body into its idle pose.
        forceUpdate();
        setDead(false);
        m_resetAnimations = true;
    }
    // Runs before updateStatistics takes this frame off the timed mode's clock, so seconds just
    // earned can still keep the clock above zero.
    applyKillBonuses();
    updateStatistics(clock);
    updateActivity(clock);

    const bool updated = m_active || m_forceUpdate;
    if (updated) {
        const O_Profile section("Character");
        updateFull(clock);
    }
    X_ParticleSystemReceiver::update(clock, updated);
    X_Receiver3DSound::update3DSounds(false, updated);
    // Cleared before the room check below. The forceUpdate() inside receiveKill therefore survives
    // into the next update, where the dead character takes its death pose.
    m_forceUpdate = false;

    // Movement pushed the character out of its room's box: it dies where it is and lies still. A character in no
    // room has no box to leave.
    if (!m_dead && getRoom() && !getRoom()->containsPoint(getPosition())) {
        receiveKill(X_CharacterMessage_Kill(1));
        m_airborne = false;
        m_properties.setAirborne(false);
        m_falling = false;
        m_properties.setFalling(false);
    }
}

// Plays the frame as a chain of sub-steps, each ending at an animation event, at the length cap or
// at the frame's end, then runs the stages that need to happen once. For a frame of 0.1 with the
// lower animation ending at 0.04, the passes last 0, 0.04 and 0.06.
void X_Character::updateFull(const X_TimeUpdate& clock)
{
    if (m_properties.isDyingOrDead()) {
        m_dyingTime += clock.getDelta();
    }
    if (clock.getTime() == 0.0f) {
        markMoved();
    }
    X_TimeUpdate step(0.0f, clock.getTime(), 1.0f);
    m_frameRootMotion = V3(0.0f, 0.0f, 0.0f);
    float remaining = clock.getDelta();
    float time = clock.getTime();
    float length = 0.0f;
    int subSteps = 0;
    // The first pass is a zero-length step: a revived or loaded body takes its pose even in a paused frame.
    do {
        step.set(length, time + length, clock.getScale());
        // Tested ahead of the step length, so a reset requested before the frame is spent in the
        // zero-length pass and costs no movement time.
        if (m_resetAnimations) {
            m_input.snapToIdle();
            m_resetAnimations = false;
            animatorStep();
        } else if (step.getDelta() > 0.0f) {
            moveSubStep(step, remaining);
        } else if (m_forceUpdate && (m_dead || m_poseRefreshPending)) {
            m_input.update(step);
            m_poseRefreshPending = false;
            animatorStep();
        }
        remaining -= step.getDelta();
        time += step.getDelta();
        // Chosen after the pass, because the animator's times to the end have just changed. The
        // count in the loop condition includes the zero-length pass; when it reaches
        // kMostSubSteps, the time still remaining is dropped.
        length = chooseNextSubStep(remaining);
    } while (remaining > 0.0f && ++subSteps < kMostSubSteps);

    updateDeathAngle(clock);
    // Lowered after the sub-steps, so a hit taken between two frames stays visible to them through
    // the properties.
    m_properties.setGettingDamage(false);
    regenerateHealth(clock);
    if (clock.getDelta() > 0.0f) {
        // Turns the frame's motion into a rate per second: 0.2 over a frame of 0.05 becomes 4. A
        // paused frame has no length to divide by.
        m_frameRootMotion *= 1.0f / clock.getDelta();
    }
    m_textureAnimation.update(clock);
    m_weaponsNeedUpdate = true;
    m_has2DAimTarget = false;
    if (m_skinItems) {
        m_skinItems->update(clock);
    }
    m_properties.setCanUse(findUseTrigger() != nullptr);
    updateShadows();
    updateItemPickups(clock);
    updateTriggerContacts();
}

// Advances the character by one sub-step: turn, heading, weapon change, bodies and collisions,
// then input, and last the animator. The input comes late so that it decides from where the
// character has ended up, and the animator follows it because it consumes the requests the input
// has just made.
void X_Character::moveSubStep(const X_TimeUpdate& step, float remaining)
{
    if (m_aimSetup) {
        m_aimSetup->addPitch(m_input.getPitchAngle());
    }
    // This angle was stored by the previous m_input.update(); the call further down prepares the
    // one for the next sub-step.
    const float turn = m_input.getTurnAngle();
    M3 rotation = getMatrix().R;
    if (m_animator) {
        // The animator gives its rotation in degrees while the input's turn is in radians. The
        // root turn is applied first, and the input's turn on top of it.
        const V3& delta = m_animator->getLowerRotationDelta();
        M3 rootTurn;
        rootTurn.setFromEulerAngles(delta.x * kCharacterFrameDegree, delta.y * kCharacterFrameDegree,
                                    delta.z * kCharacterFrameDegree, 0);
        rotation = rootTurn * rotation;
    }
    M3 inputTurn;
    inputTurn.setFromEulerAngles(0.0f, turn, 0.0f, 0);
    rotation = inputTurn * rotation;
    setOrientation(rotation);

    // An enemy thrown by a blast dies facing what hit it.
    const int deathAnimation = m_properties.getDeathAnimation();
    // These numbers are the ones chooseDeathAnimation picks for kHitProjectileCause1 (4 or 9) and
    // kHitDirectionalBlast (11). Change them together.
    if (hasArtificialInput() && getHealth() == 0.0f &&
        (deathAnimation == 4 || deathAnimation == 9 || deathAnimation == 11) && getRoomVector()) {
        setOrientationFromDirection(getPosition() + m_properties.getHitImpulse(), *getRoomVector());
    }

    float heading = m_properties.getHeading() + turn;
    if (heading < 0.0f) {
        heading += kCharacterFrameFullTurn;
    }
    // Keeps the heading below a full turn, which blendDodgeAnimations relies on to find its
    // sector: 6.2 plus a turn of 0.2 gives about 0.117. The test comes second because a tiny
    // negative heading can round to exactly a full turn when one is added above.
    if (!(heading < kCharacterFrameFullTurn)) {
        heading -= kCharacterFrameFullTurn;
    }
    m_properties.setHeading(heading);

    if (m_weaponArsenal) {
        applyWeaponChange();
    }
    updateLowerBodyAndCollisions(step, remaining);
    updateCrosshair(step);
    updateUpperBody(step, remaining);
    if (m_aimSetup) {
        m_properties.setAimPitch(m_aimSetup->getPitch());
    }
    // Stored before m_input.update(), so a transform read from the properties there is the one
    // this sub-step ended with.
    m_properties.setWorldTransform(getMatrix());
    m_input.update(step);
    if (m_animationDumping) {
        X_Dump::printf("\"%s\" LB %u UB %u\n", o_printable(getName()).c_str(),
                       static_cast<unsigned>(m_input.getLowerBodyRequest().getAnimation()),
                       static_cast<unsigned>(m_input.getUpperBodyRequest().getAnimation()));
    }
    animatorStep();
}

// Hands both requests to the animator and then lowers the damage trigger, so one hit does not keep
// asking for its animation in later sub-steps.
void X_Character::animatorStep()
{
    if (m_animator) {
        m_animator->applyRequests(m_input.getUpperBodyRequest(), m_input.getLowerBodyRequest(), m_properties.isAiming(),
                                  m_properties.isShootDodging());
    }
    m_properties.setTriggersDamageAnimation(false);
}

// Blends the dodge animations of the two directions on either side of the heading. A heading of
// 1.0 gives x = 1.27, so sectors 1 and 2 are used with a weight of 0.73.
void X_Character::blendDodgeAnimations(const X_TimeUpdate& timeUpdate, float lag, bool upperBody)
{
    // Eight sectors of 45 degrees.
    const float x = m_properties.getHeading() * 1.2732395f;
    // The clamp covers a heading so close to a full turn that x rounds to 8: the sector stays 7
    // and the weight becomes 0, which matches direction 0, the next one round.
    const int sector = std::clamp(static_cast<int>(x), 0, 7);
    const int next = sector + 1 == 8 ? 0 : sector + 1;
    const float weight = 1.0f - (x - static_cast<float>(sector));
    const int first = m_input.resolveAnimation(static_cast<int>(m_properties.getDodgeDirectionAnimation(sector)));
    const int second = m_input.resolveAnimation(static_cast<int>(m_properties.getDodgeDirectionAnimation(next)));
    if (!m_animator) {
        return;
    }
    if (upperBody) {
        m_animator->advanceUpperBody(timeUpdate, lag, weight, second, first);
    } else {
        m_animator->advanceLowerBody(timeUpdate, lag, weight, second, first);
    }
}

void X_Character::updateStatistics(const X_TimeUpdate& clock)
{
    if (m_input.getPitchAngle() == 0.0f && m_input.getTurnAngle() == 0.0f) {
        m_idleTime += clock.getRealDelta();
    } else {
        m_idleTime = 0.0f;
    }
    X_DifficultyLevelInterface* difficulty = m_services.difficultyLevels;
    if (m_idleTime < kCharacterFrameIdleLimit) {
        m_secondFraction += clock.getRealDelta();
        // Adds one health sample per counted second, so m_healthSecondsTotal over m_playSeconds is
        // an average. Carried painkillers count as the health they would give: 60 health of 100
        // and two painkillers with a share of 0.3 add 120. The loop catches up after a frame
        // longer than a second.
        while (m_secondFraction >= 1.0f) {
            m_healthSecondsTotal += getHealth();
            if (m_weaponArsenal && difficulty) {
                m_healthSecondsTotal += static_cast<float>(getPainkillerCount()) *
                                        difficulty->getHealthGainedFromPainkiller() * getMaximumHealth();
            }
            m_secondFraction -= 1.0f;
            m_playSeconds += 1.0f;
        }
    }
    const X_CameraInterface* cameras = getImplementation();
    const bool scriptedView = cameras && (cameras->isAbsolutePathRunning() || cameras->isParentedPathRunning() ||
                                          cameras->isPlayerParentedPathRunning());
    // The clock runs for a living character without artificial input, and stands still while a
    // scripted camera path is playing.
    if (!hasArtificialInput() && difficulty && difficulty->getCurrentLevelId() == kCharacterFrameTimedModeLevel &&
        !scriptedView && getHealth() > 0.0f && m_framesSinceStart >= kCharacterFrameTimedModeDelay) {
        m_timedModeTimePlayed += clock.getDelta();
        m_timedModeTimeLeft -= clock.getDelta();
        if (m_timedModeTimeLeft < 0.0f) {
            m_timedModeTimeLeft = 0.0f;
            // die() does not choose an animation, so one has to be set before it.
            chooseDeathAnimation(kHitPlain);
            die();
        }
    }
    ++m_framesSinceStart;
}

// Decides whether the character is active. Being needed activates it at once; when the need ends,
// the age restarts at 0 and the character stays active until the age exceeds
// getCharacterTimeout(). A dead character never counts as needed, so it drops out through the same
// timeout.
void X_Character::updateActivity(const X_TimeUpdate& clock)
{
    const bool previous = m_neededThisFrame;
    // In the order the list's columns are tested: a r p s w i n f.
    const bool ai = m_properties.isUpdateRequired();
    // This frame has not been drawn yet, so the latest rendering that can be known is that of the
    // frame before.
    const bool rendered = getLastRenderedFrame() == getGameFrameNumber() - 1;
    const bool particles = !X_ParticleSystemReceiver::isIdle();
    const bool sounds = !X_Receiver3DSound::noSoundSeenLastFrame();
    const bool weapons = m_weaponArsenal && m_weaponArsenal->hasRecentEffects();
    const bool items = m_skinItems && m_skinItems->hasRecentEffects();
    const bool sniper = isWeaponZoomed();
    const bool forced = m_forceUpdateTime > 0.0f;
    m_neededThisFrame = (ai || rendered || particles || sounds || weapons || items || sniper || forced) && !m_dead;

    // The timer ages with the game clock, so a pause or bullet time holds an unseen character as long as it
    // holds everything else.
    m_inactivityAge += clock.getDelta();
    if (previous && !m_neededThisFrame) {
        m_inactivityAge = 0.0f;
    }
    if (!previous && m_neededThisFrame && !m_active) {
        m_active = true;
    }
    if (m_active && !m_neededThisFrame && m_inactivityAge > getCharacterTimeout()) {
        m_active = false;
    }

    if ((m_active || m_forceUpdate) && clock.getStepCount() == sm_activeListFrame) {
        // The marker is shared by all characters: the first one listed prints the header, and the
        // others add just their row.
        if (sm_activeListHeaderFrame != sm_activeListFrame) {
            X_Dump::printf("\n");
            X_Dump::printf("Active characters at frame %i\n", static_cast<int>(sm_activeListFrame));
            X_Dump::printf("Legend: r=render a=ai p=particle s=sound w=weapon i=skinitem\n");
            X_Dump::printf("Legend: t=timer n=sniper f=forceupdate\n");
        }
        const bool timer = m_active && !m_neededThisFrame && !(m_inactivityAge > getCharacterTimeout());
        const auto column = [](bool on, const char* letter) { return on ? letter : " "; };
        const char* name = X_ObjectIDImplementationBase::getObjectName(m_id);
        X_Dump::printf("%s%s%s%s%s%s%s%s%s - %s\n", column(rendered, "r"), column(ai, "a"), column(particles, "p"),
                       column(sounds, "s"), column(weapons, "w"), column(items, "i"), column(timer, "t"),
                       column(sniper, "n"), column(forced || m_forceUpdate, "f"),
                       o_printable(name ? name : "").c_str());
        sm_activeListHeaderFrame = sm_activeListFrame;
    }
    // die() and restartDying() fill this timer, which keeps an unseen dying character updating for
    // a while.
    m_forceUpdateTime = std::max(0.0f, m_forceUpdateTime - clock.getDelta());
    // The request lasts one frame; whoever needs the character updated has to raise it again.
    m_properties.setUpdateRequired(false);
}
