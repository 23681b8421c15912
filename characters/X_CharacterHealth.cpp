// Health, damage and death of a character: every change of health goes through setHealthInternal, which
// applies the immortality floors, the wounded state, death and revival in one place.

#include "characters/X_Character.h"

#include "characters/X_CharacterMessage.h"
#include "characters/X_DifficultyLevelInterface.h"
#include "control/X_CharacterInputBase.h"
#include "control/X_CharacterStateMachineStack.h"
#include "weapons/X_WeaponArsenal.h"
#include "weapons/X_WeaponInventoryEntry.h"

#include "shareddb/X_SharedDBSkin.h"

#include "messages/X_MessageQueue.h"
#include "messages/X_ObjectIDImplementation.h"

#include "O_Random.h"
#include "O_String.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <strings.h>

namespace {

// Health never drops below this while a character is immortal.
constexpr float kHealthImmortalFloor = 0.1f;

// One 8-bit component of two packed colours (component 0 in the top byte) blended by t.
std::uint32_t blendFlashComponent(std::uint32_t from, std::uint32_t to, int component, float t)
{
    // Component 0 shifts by 24 and component 3 by 0. The result goes back to the same place, so
    // the caller can combine the four with a bitwise or.
    const int shift = 24 - 8 * component;
    const float a = static_cast<float>((from >> shift) & 0xFFu);
    const float b = static_cast<float>((to >> shift) & 0xFFu);
    // The conversion below cuts off the fraction: halfway between 0 and 255 is 127.5 and becomes
    // 127.
    const float value = std::clamp(a + (b - a) * t, 0.0f, 255.0f);
    return static_cast<std::uint32_t>(value) << shift;
}

} // namespace

bool X_Character::hasArtificialInput() const
{
    // False also for a character without an input object, so a negated call does not prove that a
    // player drives it; applyKillBonuses tests the object itself. When true, m_inputObject is
    // known to be set, and callers use it without another check.
    return m_inputObject && m_inputObject->isArtificial();
}

float X_Character::getMaximumHealth() const
{
    return m_skin ? getSkinMaximumHealth() : m_maximumHealth;
}

// Scales the skin's wounded threshold to the maximum health in force: a skin with 30 of 100 and a
// maximum of 150 gives a limit of 45. The early return avoids a division by zero, and the casts
// keep the division out of integers.
float X_Character::getWoundedLimit() const
{
    if (!m_skin || m_skin->getMaximumHealth() == 0) {
        return 0.0f;
    }
    return getMaximumHealth() * static_cast<float>(m_skin->getWoundedHealth()) /
           static_cast<float>(m_skin->getMaximumHealth());
}

void X_Character::forceUpdate()
{
    // The flag holds until the end of the next update(), which then runs updateFull even for an
    // inactive character.
    m_forceUpdate = true;
    markMoved();
}

void X_Character::sendMessages(const std::vector<X_MessagePointer>& messages)
{
    for (const X_MessagePointer& message : messages) {
        X_MessageQueue::send(message.get(), m_id, &m_localNames);
    }
}

// ---- damage

void X_Character::sendDamageFlash(float amount)
{
    // Both limits come from the configuration. A hit between them gets a colour and times blended
    // by its size: with limits of 10 and 50, a hit of 30 gives t = 0.5, halfway in all of them.
    const X_CharacterConfig::DamageFlash& low = m_config.damageFlashMinimum;
    const X_CharacterConfig::DamageFlash& high = m_config.damageFlashMaximum;
    if (hasArtificialInput() || getHealth() <= 0.0f || m_invulnerable || amount < low.hitPoints ||
        !m_services.hudObjectID || !m_services.hudObjectID->isValid()) {
        return;
    }
    // With equal limits every hit at the limit or above is the strongest flash.
    const float a = std::min(amount, high.hitPoints);
    const float span = high.hitPoints - low.hitPoints;
    const float t =
        span > 0.0f ? std::clamp((a - low.hitPoints) / span, 0.0f, 1.0f) : (amount > low.hitPoints ? 1.0f : 0.0f);
    const float fadeOut = low.fadeOutTime + (high.fadeOutTime - low.fadeOutTime) * t;
    const float stayIn = low.stayInTime + (high.stayInTime - low.stayInTime) * t;
    std::uint32_t color = 0;
    for (int component = 0; component < 4; ++component) {
        color |= blendFlashComponent(low.color, high.color, component, t);
    }

    // The message is built once and kept; later flashes rewrite its arguments and receiver.
    if (!m_damageFlashMessage) {
        m_damageFlashMessage.reset(X_Message::createFromCommand("DFHM_FlashToColor( 0x0, 0, 0, 0 )"));
    }
    char arguments[128];
    // Nine significant digits are enough to bring a float back unchanged from its text.
    std::snprintf(arguments, sizeof arguments, "0x%x, 0, %.9g, %.9g", color, static_cast<double>(stayIn),
                  static_cast<double>(fadeOut));
    m_damageFlashMessage->parseArguments(arguments);
    m_damageFlashMessage->setReceiver(*m_services.hudObjectID);
    X_MessageQueue::send(m_damageFlashMessage.get(), m_id);
}

bool X_Character::takeDamage(float amount, int hitType)
{
    // Sent before the health changes, because sendDamageFlash ignores a character whose health is
    // already 0. This way the killing hit flashes too.
    sendDamageFlash(amount);
    const bool died = setHealthInternal(getHealth() - amount, hitType, false);
    // setHealthInternal reports a death once, at the hit that causes it, so further hits on the
    // body add no second bonus.
    if (died) {
        addKillBonuses(*this);
    }
    return died;
}

void X_Character::takeProjectileHit(float amount, int hitType, X_Character* attacker, const std::os& boneName)
{
    // The first target that lists the bone sets the multiplier, whatever the case of the names: 10
    // damage with a multiplier of 2.5 takes 25. Without a skin or a matching bone the damage stays
    // as it is.
    float multiplier = 1.0f;
    bool found = false;
    for (int i = 0; m_skin && !found && i < m_skin->getTargetCount(); ++i) {
        const X_SharedDBSkinTarget* target = m_skin->getTarget(i);
        for (int b = 0; b < target->getBoneCount(); ++b) {
            if (strcasecmp(target->getBone(b).c_str(), boneName.c_str()) == 0) {
                multiplier = target->getMultiplier();
                found = true;
                break;
            }
        }
    }
    takeDamage(multiplier * amount, hitType);
    // Told after the damage, so the input object may learn of an attacker whose hit has already
    // killed the character.
    if (attacker && m_inputObject) {
        m_inputObject->onHitBy(attacker);
    }
}

// Moves health to a new value and handles each threshold it crosses; returns true if this call
// killed the character. Invulnerability stops the change early, the immortality floors raise the
// value, and reaching 0 leads to die(). A value above 0 on a dying or dead character revives it.
bool X_Character::setHealthInternal(float health, int hitType, bool kill)
{
    // A NaN would pass through the clamp below and end up stored as health.
    if (std::isnan(health)) {
        return false;
    }
    const float old = getHealth();
    const float maximum = getMaximumHealth();
    const float woundedLimit = getWoundedLimit();
    // A kill that asks for exactly 0 gets past the dodge's immortality. It does not get past
    // m_immortal, which is tested on its own below.
    const bool dodgeFloor = m_dodgeImmortal && !(kill && health == 0.0f);
    const bool wasDyingOrDead = isDyingOrDead();
    if (!wasDyingOrDead) {
        // Chosen before it is known whether the hit is fatal, so die() finds an animation that
        // fits the last hit. Once the character is dying, the choice stays fixed.
        chooseDeathAnimation(hitType);
    }
    if (health < old) {
        // Raised ahead of the invulnerability test, so an invulnerable character still registers
        // as being hit.
        m_properties.setGettingDamage(true);
    }
    if (m_invulnerable) {
        forceUpdate();
        return false;
    }

    bool died = false;
    // The inner maximum keeps the upper bound from falling below the lower one, which std::clamp
    // does not allow.
    float x = std::clamp(health, 0.0f, std::max(maximum, 0.0f));
    // An immortal character with 5 health that takes 20 is clamped to 0 and then lifted to 0.1. A
    // body already dying is not lifted, since any health above 0 would revive it further down.
    const bool floored = (m_immortal || dodgeFloor) && x < kHealthImmortalFloor && !wasDyingOrDead;
    if (floored) {
        x = kHealthImmortalFloor;
    }
    if (!floored && x == 0.0f && !wasDyingOrDead) {
        if (hasArtificialInput() && !m_properties.isAIActive()) {
            m_inputObject->becomeAware(nullptr);
        }
        die();
        died = true;
    } else {
        // The state changes when the limit is crossed, and a value equal to the limit counts as
        // wounded. With a limit of 30, going from 40 to 30 sets it, and going from 30 to 35 clears
        // it.
        if (x < old && old > woundedLimit && woundedLimit >= x) {
            m_properties.setWounded(true);
        }
        if (x < old && hasArtificialInput()) {
            m_properties.setTriggersDamageAnimation(true);
        }
        if (x >= old && x > woundedLimit && woundedLimit >= old) {
            m_properties.setWounded(false);
        }
    }
    if (isDyingOrDead() && x > 0.0f) {
        // setDead(false) also resets the input, so the revived character starts from a clean
        // state; the init messages are then sent again as they would be for a fresh one.
        setDead(false);
        resetDeathAngle();
        m_resetAnimations = true;
        sendMessages(m_skinInitMessages);
        sendMessages(m_levelInitMessages);
    }
    m_properties.setHealth(x);
    forceUpdate();
    return died;
}

// Maps the kind of hit to an animation number: plain hits draw 0 to 3, and the others have their
// own numbers. 7 and 8 are not used here because receiveKill sets them for scripted deaths.
void X_Character::chooseDeathAnimation(int hitType)
{
    switch (hitType) {
    case kHitPlain:
        m_properties.setDeathAnimation(O_Random::rand() % 4);
        break;
    case kHitProjectileCause1:
        m_properties.setDeathAnimation(O_Random::rand() % 2 == 0 ? 4 : 9);
        break;
    case kHitBlast:
        m_properties.setDeathAnimation(O_Random::rand() % 2 == 1 ? 10 : 5);
        break;
    case kHitFall:
        m_properties.setDeathAnimation(6);
        break;
    case kHitDirectionalBlast:
        m_properties.setDeathAnimation(11);
        break;
    default:
        break; // a projectile of cause 3 and the unknown kinds keep the animation
    }
}

// ---- death

bool X_Character::restsIn(std::initializer_list<const std::os*> names) const
{
    // Looks down the stack from the top, as far as the first behaviour entry and including it, and
    // tells whether one of the names was among the entries seen. Entries below that behaviour are
    // not considered. Without a stack the answer is false.
    if (!m_stateMachineStack) {
        return false;
    }
    bool seen = false;
    for (int i = 0; i < m_stateMachineStack->getEntryCount(); ++i) {
        const std::os& entry = m_stateMachineStack->entryFromTop(i);
        for (const std::os* name : names) {
            seen = seen || strcasecmp(entry.c_str(), name->c_str()) == 0;
        }
        // Tested after the comparison, so the behaviour that ends the search can itself be a
        // match.
        const int kind = X_CharacterStateMachineStack::classifyName(entry);
        if (kind == X_CharacterStateMachineStack::kKindIdleBehaviour ||
            kind == X_CharacterStateMachineStack::kKindOtherBehaviour) {
            break;
        }
    }
    return seen;
}

// Starts the dying phase: health goes to 0 and the dying flag is raised, but m_dead stays as it is
// until setDead(true). A second call during that phase does nothing, so deaths are counted and
// messages sent once.
void X_Character::die()
{
    if (isDyingOrDead()) {
        return;
    }
    // An enemy killed before its AI became active still sends its activation messages, so whatever
    // depends on them is not left waiting. One resting in the nonreactive behaviour does not.
    if (hasArtificialInput() && !m_properties.isAIActive() &&
        !restsIn({&X_CharacterStateMachineStack::nonreactiveName()})) {
        sendMessages(m_activateMessages);
    }
    m_properties.setHealth(0.0f);
    m_properties.setDyingOrDead(true);
    m_properties.setSelectingWeapon(false);
    m_dyingTime = 0.0f;
    resetDeathAngle();
    ++m_deathCount;
    if (!hasArtificialInput()) {
        m_deathTimes.push_back(m_playSeconds);
        if (m_services.difficultyLevels) {
            // Keeps the deaths of a sliding window of play time. With a window of 300 and a death
            // at 1000, those at 700 or earlier are dropped, and the rest, this one included, are
            // compared with the limit.
            const float since = m_playSeconds - m_services.difficultyLevels->getDeathFrequency();
            std::erase_if(m_deathTimes, [since](float time) { return time <= since; });
            if (static_cast<int>(m_deathTimes.size()) >= m_services.difficultyLevels->getFrequentDeaths()) {
                m_frequentDeaths = true;
            }
        }
    }
    // Keeps the character updating through its death even when nothing else needs it, such as when
    // it is off screen.
    m_forceUpdateTime = getCharacterTimeout();
    // Sent last, when health, flags and counters already describe a dying character.
    sendMessages(m_deathMessages);
}

// Switches between dead and alive: a dead character is no hit target, and a revived one starts
// with a reset input. The health is left alone.
void X_Character::setDead(bool dead)
{
    m_dead = dead;
    m_dyingTime = 0.0f;
    setHitTarget(!dead);
    m_properties.setDyingOrDead(dead);
    if (!dead) {
        m_input.reset();
    }
}

// Takes a dead character back to the dying phase. The dying flag in the properties stays up, and
// the forced time is renewed so that the phase can play out unseen.
void X_Character::restartDying()
{
    m_forceUpdateTime = getCharacterTimeout();
    m_dead = false;
    m_dyingTime = 0.0f;
}

void X_Character::checkKill(const X_CharacterMessage_Kill& message) const
{
    // receiveKill turns any number other than 1 into the second custom death, so a wrong number
    // has to be caught here.
    const int animation = message.getDeathAnimation();
    if (animation != 1 && animation != 2) {
        // The name the script addressed, not the skin's: several characters may share one skin.
        const char* name = X_ObjectIDImplementationBase::getObjectName(m_id);
        O_Exception::raise<X_CharacterException_InvalidDeathAnimation>(
            "Character \"%s\" tried to set invalid death animation (%i)\n\nValid animations are 1=CustomDeath1 and "
            "2=CustomDeath2",
            o_printable(name ? name : "").c_str(), animation);
    }
}

// Kills at once and without a dying phase, since setDead(true) follows die() directly. It does not
// pass through setHealthInternal, so the immortality floors there do not apply.
void X_Character::receiveKill(const X_CharacterMessage_Kill& message)
{
    m_properties.setDeathAnimation(message.getDeathAnimation() == 1 ? 7 : 8);
    die();
    setDead(true);
    forceUpdate();
    // Drops a pending reset, which would otherwise replace the death pose with the idle one in the
    // next update.
    m_resetAnimations = false;
}

// ---- explosions and alerts

void X_Character::onProjectileHit(X_ObjectID* attacker, float factor, const M43& contactTransform,
                                  X_LevelRuntimeRoom* /*room*/, const V3& centre, X_AreaHitDescription description)
{
    // Stays null unless the attacker is a character. The class is compared first because the
    // object number is looked up in the table of characters.
    X_Character* by = nullptr;
    if (attacker && attacker->isValid() &&
        attacker->getClassID() == X_ObjectIDImplementation<X_Character>::getClassID()) {
        by = X_ObjectIDImplementation<X_Character>::instance().getObject(attacker->getObjectNumber());
    }
    if (description.sparesAttacker && by == this) {
        return;
    }
    // Restored however the hit ends, a throwing handler included.
    struct DodgeRestore
    {
        bool& flag;
        bool saved;
        ~DodgeRestore() { flag = saved; }
    } restore{m_dodgeImmortal, m_dodgeImmortal};
    if (description.ignoresDodgeImmortality) {
        m_dodgeImmortal = false;
    }

    static const std::os noBone;
    if (description.explosionDeath) {
        takeProjectileHit(factor, kHitBlast, by, noBone);
    } else if (description.directional) {
        // The centre in this character's room: the inverse of the contact transform.
        M43 inverse = contactTransform;
        // Afterwards the part along the room vector is removed, so the push lies in the plane
        // across it. Dividing by the squared length lets that vector have any length: (3, 4, 0)
        // with (0, 2, 0) gives a factor of 8 / 4 = 2 and leaves (3, 0, 0), stored as (1, 0, 0).
        inverse.invertRigid();
        V3 away = inverse.transformPoint(centre) - getPosition();
        if (const V3* up = getRoom() ? getRoomVector() : nullptr) {
            const float length = up->dot(*up);
            if (length > 0.0f) {
                away = away - *up * (away.dot(*up) / length);
            }
        }
        const float size = std::sqrt(away.dot(away));
        // With the centre straight along the room vector nothing is left to normalize, and the
        // impulse becomes zero instead of a division by zero.
        m_properties.setHitImpulse(size > 0.0f ? away * (1.0f / size) : V3(0.0f, 0.0f, 0.0f));
        takeProjectileHit(factor, kHitDirectionalBlast, by, noBone);
    } else {
        takeProjectileHit(factor, kHitPlain, by, noBone);
    }
}

void X_Character::onAlert()
{
    if (!hasArtificialInput()) {
        return;
    }
    // A character resting in one of these two behaviours ignores alerts.
    if (!restsIn({&X_CharacterStateMachineStack::nonreactiveName(),
                  &X_CharacterStateMachineStack::idleUntilEnemySeenName()})) {
        m_inputObject->onAlerted();
    }
}

// ---- healing

void X_Character::addHealth(float amount)
{
    // Splits the amount into a part given now and a rest that regenerateHealth pays out over time.
    // With a maximum of 100, a share of 0.25 and an amount of 40, 25 arrive now and 15 are
    // pending. A character at 0 health gets nothing now, so this call cannot revive it.
    const float share = m_services.difficultyLevels ? m_services.difficultyLevels->getHealthGainedImmediately() : 1.0f;
    const float cap = getMaximumHealth() * share;
    const float immediate = cap < amount ? cap : amount;
    m_pendingHealth += amount - immediate;
    if (getHealth() > 0.0f) {
        setHealthInternal(getHealth() + immediate, kHitPlain, false);
    }
}

bool X_Character::canUsePainkiller() const
{
    if (!m_weaponArsenal) {
        return false;
    }
    // Health still pending counts as already gained, so a painkiller is refused when earlier ones
    // will fill the character up. The factor absorbs rounding near the maximum.
    const X_WeaponInventoryEntry* entry = m_weaponArsenal->getInventoryEntry(m_painkillerWeaponID);
    return entry && entry->hasWeapon(m_painkillerWeaponID) &&
           getMaximumHealth() > (getHealth() + m_pendingHealth) * 1.0001f && entry->getAmmo() > 0;
}

bool X_Character::usePainkiller()
{
    if (!canUsePainkiller()) {
        return false;
    }
    // canUsePainkiller has just shown that the arsenal and this entry exist and that ammo is left.
    m_weaponArsenal->getInventoryEntry(m_painkillerWeaponID)->useAmmo(1);
    const float share =
        m_services.difficultyLevels ? m_services.difficultyLevels->getHealthGainedFromPainkiller() : 0.0f;
    addHealth(getMaximumHealth() * share);
    return true;
}

void X_Character::renormalizeHealth(float healthFraction, float regenerationFraction)
{
    // Rebuilds health from fractions of the current maximum and folds the pending part into it:
    // 0.5 and 0.2 of 150 give 105. It writes the property directly, so no death, revival or
    // message follows.
    const float maximum = std::max(getMaximumHealth(), 0.0f);
    const float health = (healthFraction + regenerationFraction) * maximum;
    m_properties.setHealth(std::isnan(health) ? 0.0f : std::clamp(health, 0.0f, maximum));
    m_pendingHealth = 0.0f;
    if (getHealth() >= getWoundedLimit()) {
        m_properties.setWounded(false);
    }
}

void X_Character::regenerateHealth(const X_TimeUpdate& timeUpdate)
{
    const float maximum = getMaximumHealth();
    if (m_pendingHealth > 0.0f && getHealth() > 0.0f) {
        // Pays out pending health at a rate relative to the maximum: a maximum of 100, a rate of
        // 0.1 and a step of 0.05 give 0.5, and never more than is pending.
        const float rate =
            m_services.difficultyLevels ? m_services.difficultyLevels->getHealthRegenerateMultiplier() : 0.0f;
        const float amount = std::min(timeUpdate.getDelta() * rate * maximum, m_pendingHealth);
        setHealthInternal(getHealth() + amount, kHitPlain, false);
        m_pendingHealth -= amount;
    }
    if (!(maximum > getHealth() * 1.0001f)) {
        // Once the character is full, within rounding, the rest is forfeited; otherwise it would
        // heal a later wound.
        m_pendingHealth = 0.0f;
    }
}

// ---- kill bonuses

void X_Character::addPendingKillBonuses(float health, float timedModeSeconds, float slowMotion)
{
    // The pool is static and shared by all characters: victims add to it, and the player's next
    // applyKillBonuses empties it.
    PendingKillBonuses& bonuses = sm_pendingKillBonuses;
    bonuses.health += health;
    bonuses.timedModeSeconds += timedModeSeconds;
    bonuses.slowMotion += slowMotion;
}

// Reads the victim alone, because the bonuses go to the shared pool and not to a particular
// killer. A victim without a skin gives nothing.
void X_Character::addKillBonuses(const X_Character& victim) const
{
    if (!victim.m_skin) {
        return;
    }
    const X_DifficultyLevelInterface* difficulty = victim.m_services.difficultyLevels;
    const float timed =
        victim.m_skin->isGiveTimedModeBonusForKiller() && difficulty ? difficulty->getLevelEnemyTimeBonus() : 0.0f;
    addPendingKillBonuses(static_cast<float>(victim.m_skin->getHealthBonusForKiller()), timed,
                          victim.m_skin->getSlowMotionBonusForKiller());
}

void X_Character::applyKillBonuses()
{
    // An enemy takes none; a character without input is driven by no one and takes none either.
    if (!m_inputObject || m_inputObject->isArtificial()) {
        return;
    }
    // Each bonus is set back to zero even when the player is dead or the level has no use for it,
    // so nothing earned earlier turns up after a revival or in another level.
    PendingKillBonuses& bonuses = sm_pendingKillBonuses;
    const bool alive = getHealth() > 0.0f;
    if (bonuses.health > 0.0f) {
        if (alive) {
            addHealth(bonuses.health);
        }
        bonuses.health = 0.0f;
    }
    if (bonuses.timedModeSeconds > 0.0f) {
        if (alive && m_services.difficultyLevels && m_services.difficultyLevels->getCurrentLevelId() == 4) {
            m_timedModeTimeLeft += bonuses.timedModeSeconds;
        }
        bonuses.timedModeSeconds = 0.0f;
    }
    if (bonuses.slowMotion > 0.0f) {
        if (alive) {
            m_slowMotionBonus += bonuses.slowMotion;
        }
        bonuses.slowMotion = 0.0f;
    }
}

float X_Character::takeSlowMotionBonus()
{
    // Reading empties the store, so a bonus is handed out once; bonuses earned between two calls
    // are added up.
    const float bonus = m_slowMotionBonus;
    m_slowMotionBonus = 0.0f;
    return bonus;
}
