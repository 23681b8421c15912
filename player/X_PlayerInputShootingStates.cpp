/*
 * Implements the two input states that can fire, one for shooting, reloading and changing weapons,
 * the other for dodges, jumps and shoot dodges. Both ask a common shooting test, which reads the
 * shoot and reload controls and keeps the pending reload in the fire control they share, so a
 * reload marked by one state can be served by the other. Evaluation proposes an animation state,
 * and the enter, resume, leave and finished callbacks then advance shot setup and weapon changes.
 * A change runs from putting the old weapon away, through a ready target, to a draw. Both states
 * must be attached before they are evaluated with an input.
 */
#include "player/X_PlayerInputEvaluator.h"

#include "characters/X_AnimationPairTable.h"
#include "characters/X_CharacterProperties.h"
#include "control/X_PlayerInputInterface.h"
#include "messages/X_SavedNumbers.h"
#include "weapons/X_WeaponArsenal.h"

#include "O_MemoryFile.h"

#include <string>

namespace {
constexpr std::int32_t kDrawAnimation = 45;
constexpr std::int32_t kHolsterAnimation = 46;
constexpr std::int32_t kFirstShootDodge = 26;
constexpr std::int32_t kLastShootDodge = 33;
// Each shoot dodge starts with this one index, whatever its direction; the direction travels
// separately as the heading in the properties.
constexpr std::int32_t kShootDodgeStart = 28;
constexpr unsigned kWeaponStateChunk = 0;
constexpr unsigned kWeaponStateVersion = 1;
// targetWeaponID, drawPending, changeReady.
constexpr unsigned kWeaponStateBytes = 4 + 1 + 1;

// The dodge headings as the properties keep them (radians, the floats of pi / 4 steps).
constexpr float kQuarterPi = 0.7853982f;
constexpr float kThreeQuarterPi = 2.3561945f;
constexpr float kFiveQuarterPi = 3.926991f;
constexpr float kSevenQuarterPi = 5.4977875f;

// True while the old weapon is being put away or its mode switched. The draw is left out on
// purpose: callers test it separately, because a draw can be turned back by a new request while a
// discard cannot.
bool isWeaponChangeAnimation(std::int32_t animationState)
{
    return animationState == kHolsterAnimation || animationState == X_AnimationPairTable::getFirstModeSwitchIndex() ||
           animationState == X_AnimationPairTable::getFirstDiscardIndex();
}
} // namespace

// ---- the shooting test

void X_PlayerInputEvaluator::State_ShootingBase::attach(X_CharacterProperties* properties, FireControl* fireControl,
                                                        X_WeaponArsenal* arsenal)
{
    // Clears the previous bindings first. The player input is not bound here; it comes through
    // setPlayerInput and may be null at any time.
    release();
    X_PlayerInputStateBase::attach(properties);
    m_fireControl = fireControl;
    m_arsenal = arsenal;
}

void X_PlayerInputEvaluator::State_ShootingBase::release()
{
    m_fireControl = nullptr;
    m_arsenal = nullptr;
    X_PlayerInputStateBase::release();
}

// The result says whether to fire, while reloadWanted is set to true or left untouched, so the
// caller must start it at false. The arsenal and fire control are dereferenced unchecked, which
// needs a prior attach once an input is set.
bool X_PlayerInputEvaluator::State_ShootingBase::evaluateShooting(bool& reloadWanted, std::int32_t& animationState)
{
    const X_PlayerInputInterface* input = getPlayerInput();
    // Unarmed there is nothing to fire and no clip to fill.
    if (input == nullptr || !m_arsenal->hasActiveWeapon()) {
        return false;
    }
    FireControl& fire = *m_fireControl;
    const bool empty = m_arsenal->areWeaponsEmpty();
    bool answer = false;
    // A trigger kept down fires again only while held fire is allowed; a fresh press passes
    // without that. The general fire permission and a weapon with bullets are needed in both
    // cases.
    if (fire.isFireAllowed() && input->isShootDown() && !empty &&
        (fire.isHeldFireAllowed() || input->isShootPressed())) {
        animationState = X_AnimationPairTable::getFirstShootIndex();
        // A shot cancels an earlier reload, but a reload control held in the same call marks it
        // again just below. The test can therefore answer yes and want a reload at once.
        fire.setReloadPending(false);
        answer = true;
    }
    // A weapon change under way is not interrupted by a reload.
    if ((empty || input->isReloadDown()) && !fire.isReloadPending() && !isWeaponChangeAnimation(getAnimationState())) {
        fire.setReloadPending(true);
    }
    // Runs after the marking, so holding reload with full clips leaves nothing pending.
    if (fire.isReloadPending() && m_arsenal->areClipsFull()) {
        fire.setReloadPending(false);
    }
    if (fire.isReloadPending()) {
        reloadWanted = true;
    }
    return answer;
}

// ---- weapon specific

void X_PlayerInputEvaluator::State_WeaponSpecific::release()
{
    m_targetWeaponID = -1;
    m_drawPending = false;
    m_changeReady = false;
    State_ShootingBase::release();
}

// Later blocks override earlier ones through animationState: a reload replaces a shot, a weapon
// request replaces both, and a pending draw comes last. Reordering the blocks changes these
// priorities.
bool X_PlayerInputEvaluator::State_WeaponSpecific::evaluate(std::int32_t& animationState)
{
    X_PlayerInputInterface* input = getPlayerInput();
    if (input == nullptr) {
        return false;
    }
    X_CharacterProperties* properties = getProperties();
    X_WeaponArsenal* arsenal = getArsenal();
    FireControl& fire = *getFireControl();
    const std::int32_t running = getAnimationState();
    const bool busy = isActive() && !isFinished();
    bool answer = false;

    if (!properties->isSelectingWeapon()) {
        bool reloadWanted = false;
        // During a weapon change or draw the shooting test is skipped, so neither a shot nor a new
        // reload mark can arise here.
        if (!isWeaponChangeAnimation(running) && running != kDrawAnimation) {
            answer = evaluateShooting(reloadWanted, animationState);
        }
        // A reload may start from rest, or cut into a running animation once held fire is allowed
        // again. An active state that has finished must be left first.
        if ((!isActive() || (fire.isHeldFireAllowed() && !isFinished())) && reloadWanted && !arsenal->areClipsFull()) {
            if (!arsenal->isPocketEmpty()) {
                animationState = X_AnimationPairTable::getFirstReloadIndex();
                answer = true;
            } else if (const int preferred = input->getPreferredWeapon();
                       arsenal->areWeaponsEmpty() && preferred != properties->getCurrentWeaponID()) {
                // Nothing left to load: the empty weapon is thrown away for the one the input prefers.
                fire.setReloadPending(false);
                animationState = X_AnimationPairTable::getFirstDiscardIndex();
                m_targetWeaponID = preferred;
                answer = true;
            }
        }
    }

    int requested = -1;
    // Unlike shooting and reloading, a request is read even while the character is selecting a
    // weapon.
    if (input->getWeaponToSelect(requested)) {
        const int current = properties->getCurrentWeaponID();
        const std::int32_t modeSwitch = X_AnimationPairTable::getFirstModeSwitchIndex();
        bool acted = true;
        if (!arsenal->hasActiveWeapon() && (!isActive() || running == kDrawAnimation || isFinished())) {
            // Empty hands have nothing to put away: the change is ready at once and the weapon is drawn.
            m_targetWeaponID = requested;
            m_changeReady = true;
            m_drawPending = true;
        } else if (!isActive() ||
            (busy && (running == kDrawAnimation || running == X_AnimationPairTable::getFirstShootIndex() ||
                      running == X_AnimationPairTable::getFirstReloadIndex()))) {
            // From rest, or out of a draw, shot or reload, the current weapon is put away at once.
            // Other unfinished animations are handled by the branches below.
            m_targetWeaponID = requested;
            animationState = arsenal->isModeSwitch(current, requested) ? modeSwitch : kHolsterAnimation;
            // Tested last so that it overrides the mode switch or holster: a current weapon that
            // can't be selected again is discarded, and the target becomes the input's preferred
            // weapon instead of the requested one.
            if (!arsenal->canSelectWeapon(current)) {
                animationState = X_AnimationPairTable::getFirstDiscardIndex();
                m_targetWeaponID = input->getPreferredWeapon();
            }
        } else if (busy && running == kHolsterAnimation) {
            // The holster is already running, so only the target changes. Answering with the same
            // index resumes it, and resume reports the new target to the input.
            m_targetWeaponID = requested;
            animationState = kHolsterAnimation;
        } else if (busy && running == modeSwitch) {
            m_targetWeaponID = requested;
            animationState = arsenal->isModeSwitch(requested, requested) ? modeSwitch : kHolsterAnimation;
        } else {
            // A discard under way finishes first.
            acted = false;
        }
        if (acted) {
            fire.setReloadPending(false);
            answer = true;
        }
    }

    // Excluding a running draw keeps it from being chosen over and over, and an active state that
    // has finished gets its draw only after it has been left. With empty hands and the state at
    // rest, a request sets the flag above and index 45 goes out in the same call.
    if (m_drawPending && (!isActive() || (running != kDrawAnimation && !isFinished()))) {
        animationState = kDrawAnimation;
        fire.setReloadPending(false);
        answer = true;
    }
    return answer;
}

// Tells the input which weapon counts as selected: the target during a change, otherwise the one
// in hand. Both enter and resume call it, so a target altered mid-change is reported too.
void X_PlayerInputEvaluator::State_WeaponSpecific::reportSelectedWeapon(std::int32_t animationState)
{
    // Taken from the player, nobody is told.
    X_PlayerInputInterface* input = getPlayerInput();
    if (input == nullptr) {
        return;
    }
    // A change that is ready names its weapon before the character has taken it in hand.
    input->setSelectedWeapon(isWeaponChangeAnimation(animationState) || (m_changeReady && m_targetWeaponID != -1)
                                 ? m_targetWeaponID
                                 : getProperties()->getCurrentWeaponID());
}

void X_PlayerInputEvaluator::State_WeaponSpecific::enter(std::int32_t animationState)
{
    StateBase::enter(animationState);
    reportSelectedWeapon(animationState);
    if (animationState == X_AnimationPairTable::getFirstShootIndex()) {
        // A new burst starts at phase 0 without rapid fire, undoing what a shoot dodge may have
        // left in the shared fire control. Resume leaves both alone so that a burst keeps its
        // progress.
        getFireControl()->setShotPhase(0);
        getFireControl()->setRapidFire(false);
        getProperties()->setWeaponActivationRequest(true);
    }
}

void X_PlayerInputEvaluator::State_WeaponSpecific::resume(std::int32_t animationState)
{
    reportSelectedWeapon(animationState);
    if (animationState == X_AnimationPairTable::getFirstShootIndex()) {
        getProperties()->setWeaponActivationRequest(true);
    }
    StateBase::resume(animationState);
}

void X_PlayerInputEvaluator::State_WeaponSpecific::leave(std::int32_t animationState)
{
    StateBase::leave(animationState);
    // The pending draw ends when the draw animation is left, finished or not. Leaving a holster or
    // discard keeps it, since the draw is still to come.
    if (animationState == kDrawAnimation) {
        m_drawPending = false;
    }
}

void X_PlayerInputEvaluator::State_WeaponSpecific::onAnimationFinished(std::int32_t animationState)
{
    StateBase::onAnimationFinished(animationState);
    // Without a target there is nothing for the character to take, so the change never becomes
    // ready.
    if (isWeaponChangeAnimation(animationState) && m_targetWeaponID != -1) {
        m_changeReady = true;
    }
    // A mode switch is absent here: it makes the change ready but asks for no draw.
    if (animationState == kHolsterAnimation || animationState == X_AnimationPairTable::getFirstDiscardIndex()) {
        m_drawPending = true;
    }
}

bool X_PlayerInputEvaluator::State_WeaponSpecific::isShootingAnimation(std::int32_t animationState)
{
    return animationState == X_AnimationPairTable::getFirstShootIndex();
}

void X_PlayerInputEvaluator::State_WeaponSpecific::clearWeaponChange()
{
    // The pending draw stays set, because the new weapon may still have to be drawn after the
    // character has taken it.
    m_changeReady = false;
    m_targetWeaponID = -1;
}

void X_PlayerInputEvaluator::State_WeaponSpecific::save(O_MemoryFile& file)
{
    file.createChunk(kWeaponStateChunk, kWeaponStateVersion);
    // The base state's chunk is nested ahead of the three own fields; load must read them in this
    // same order.
    State_ShootingBase::save(file);
    file << m_targetWeaponID << m_drawPending << m_changeReady;
    file.closeChunk();
}

void X_PlayerInputEvaluator::State_WeaponSpecific::load(O_MemoryFile& file)
{
    const unsigned at = openInputStateChunk(file, getClassName(), 0);
    State_ShootingBase::load(file);
    requireInputStateBytes(file, getClassName(), at, kWeaponStateBytes);
    const std::string subject = std::string(getClassName()) + " chunk";
    X_SavedValues<O_MemoryFileException_WrongChunk> values(file, subject.c_str());
    // The own values go into locals first, so a refused flag leaves the weapon change as it was.
    int target = -1;
    file >> target;
    const bool drawPending = values.readFlag("draw-pending flag");
    const bool changeReady = values.readFlag("change-ready flag");
    file.skipChunk();
    m_targetWeaponID = target;
    m_drawPending = drawPending;
    m_changeReady = changeReady;
}

// ---- dodge specific

bool X_PlayerInputEvaluator::State_DodgeSpecific::isShootDodgeAnimation(std::int32_t animationState)
{
    return animationState >= kFirstShootDodge && animationState <= kLastShootDodge;
}

bool X_PlayerInputEvaluator::State_DodgeSpecific::hasDodgeOrMoveInput() const
{
    const X_PlayerInputInterface* input = getPlayerInput();
    return input != nullptr &&
           (input->isDodgeRight() || input->isDodgeLeft() || input->isDodgeForward() || input->isDodgeBackward() ||
            input->isDodgeModifierDown() || input->getStrafeAxis() != 0.0f || input->getForwardAxis() != 0.0f);
}

// Jump and dodge controls are gathered apart. With a shoot dodge available the dodge controls
// start it; otherwise they are merged into the jumps, so a dodge to the right becomes 19.
bool X_PlayerInputEvaluator::State_DodgeSpecific::evaluateStart(std::int32_t& animationState)
{
    const X_PlayerInputInterface* input = getPlayerInput();
    X_CharacterProperties* properties = getProperties();
    bool jf = input->isJumpForward();
    bool jl = input->isJumpLeft();
    bool jr = input->isJumpRight();
    bool jb = input->isJumpBackward();
    bool jfl = jf && jl;
    bool jfr = jf && jr;
    bool jbl = jb && jl;
    bool jbr = jb && jr;
    const bool df = input->isDodgeForward();
    const bool dl = input->isDodgeLeft();
    const bool dr = input->isDodgeRight();
    const bool db = input->isDodgeBackward();
    const bool dfl = df && dl;
    const bool dfr = df && dr;
    const bool dbl = db && dl;
    const bool dbr = db && dr;
    if (!input->isArtificial()) {
        // The human's forward jump belongs to the jump state.
        if (jfl) {
            // The side flag goes too, or a human's forward-left jump would come out as a plain
            // jump to the left.
            jl = false;
        }
        if (jfr) {
            jr = false;
        }
        jf = jfl = jfr = false;
    }
    bool shootDodge = false;
    if (!isShootDodgeAnimation(getAnimationState())) {
        if (properties->isShootDodgeAllowed() && properties->isSlowMotionAvailable()) {
            shootDodge = true;
        } else {
            jf = jf || df;
            jl = jl || dl;
            jr = jr || dr;
            jb = jb || db;
            jfl = jfl || dfl;
            jfr = jfr || dfr;
            jbl = jbl || dbl;
            jbr = jbr || dbr;
            if (df || dl || dr || db || dfl || dfr || dbl || dbr) {
                properties->setSlowMotionRequest(true);
            }
        }
    }
    bool answer = false;
    // Diagonals come first because a diagonal also sets both of its single flags: back and left
    // together must give 24, not 18 for left alone.
    const std::pair<bool, std::int32_t> dodges[] = {{jfl, 22}, {jfr, 23}, {jbl, 24}, {jbr, 25},
                                                    {jl, 18},  {jr, 19},  {jf, 20},  {jb, 21}};
    for (const auto& [wanted, dodge] : dodges) {
        if (wanted) {
            animationState = dodge;
            answer = true;
            break;
        }
    }
    if (shootDodge) {
        static constexpr std::uint32_t kSectorAnimations[8] = {28, 30, 26, 32, 29, 33, 27, 31};
        for (int sector = 0; sector < 8; ++sector) {
            properties->setDodgeDirectionAnimation(sector, kSectorAnimations[sector]);
        }
        // Headings grow from forward at 0 through left and back to right, diagonals first as
        // above. A match here overrides a jump chosen before it.
        const std::pair<bool, float> headings[] = {{dfl, kQuarterPi},
                                                   {dbl, kThreeQuarterPi},
                                                   {dbr, kFiveQuarterPi},
                                                   {dfr, kSevenQuarterPi},
                                                   {dr, 4.712389f},
                                                   {dl, 1.5707964f},
                                                   {df, 0.0f},
                                                   {db, 3.1415927f}};
        for (const auto& [wanted, heading] : headings) {
            if (wanted) {
                animationState = kShootDodgeStart;
                properties->setHeading(heading);
                answer = true;
                break;
            }
        }
    }
    return answer;
}

bool X_PlayerInputEvaluator::State_DodgeSpecific::evaluate(std::int32_t& animationState)
{
    if (getPlayerInput() == nullptr) {
        return false;
    }
    X_CharacterProperties* properties = getProperties();
    bool answer = false;
    if (!properties->isAirborne() && !isActive()) {
        answer = evaluateStart(animationState);
    }
    if (!isActive() || !isShootDodgeAnimation(getAnimationState())) {
        return answer;
    }
    // Held movement or dodge input keeps the shoot dodge going until its animation finishes;
    // without input it ends as soon as the properties allow.
    if (properties->canEndShootDodge() && (isFinished() || !hasDodgeOrMoveInput())) {
        const float heading = properties->getHeading();
        // Each range excludes its lower edge and includes its upper one, which settles the
        // diagonals: forward-right, at seven quarters of pi, gives 35 like right, while
        // forward-left, at one quarter, fails every test and gives 36 like forward.
        if (heading > kFiveQuarterPi && heading <= kSevenQuarterPi) {
            animationState = 35;
        } else if (heading > kQuarterPi && heading <= kThreeQuarterPi) {
            animationState = 34;
        } else if (heading > kThreeQuarterPi && heading <= kFiveQuarterPi) {
            animationState = 37;
        } else {
            animationState = 36;
        }
        return true;
    }
    if (!properties->isSelectingWeapon()) {
        // Re-choosing the running shoot dodge makes the machines resume it, which fires again.
        bool reloadWanted = false;
        // The shooting test writes the ordinary shoot index here, and it is dropped so that the
        // dodge animation keeps running. The wanted reload is ignored too, but its mark stays in
        // the fire control.
        std::int32_t shot = 0;
        if (evaluateShooting(reloadWanted, shot)) {
            animationState = getAnimationState();
            answer = true;
        }
    }
    return answer;
}

void X_PlayerInputEvaluator::State_DodgeSpecific::enter(std::int32_t animationState)
{
    StateBase::enter(animationState);
    if (isShootDodgeAnimation(animationState)) {
        getFireControl()->setShotPhase(0);
        // Shoot dodges fire rapidly, unlike the ordinary shot, and flag a shot restart that stays
        // set until it is cleared from outside. The weapon activation request is left to resume.
        getFireControl()->setRapidFire(true);
        getFireControl()->setShotRestartPending(true);
        getProperties()->setSlowMotionDrain(true);
    }
}

void X_PlayerInputEvaluator::State_DodgeSpecific::resume(std::int32_t animationState)
{
    if (isShootDodgeAnimation(getAnimationState())) {
        getProperties()->setWeaponActivationRequest(true);
    }
    StateBase::resume(animationState);
}
