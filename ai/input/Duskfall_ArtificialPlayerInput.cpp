/*
 * Keeps the state of one enemy's input: its orders, its named behaviour and what it is after.
 * Orders store a clamped speed and hand the place or the player to the movement target.
 * setStateMachine swaps the behaviour and, through applyStateMachine, drops what the old one left
 * behind; the character's behaviour stack then decides whether the enemy counts as passive.
 * becomeAware passes an alert from enemy to enemy within a room. Characters are held as raw
 * pointers, here and in the movement target, so one that goes away must first be given to
 * forgetCharacter. save and load go through the same fields in the same order.
 */
#include "ai/input/Duskfall_ArtificialPlayerInput.h"

#include "aiengine/Duskfall_AIStateMachine.h"
#include "aiengine/Duskfall_AIStateMachineRegistry.h"
#include "characters/X_Character.h"
#include "characters/X_CharacterProperties.h"
#include "control/X_CharacterInputBase.h"
#include "control/X_CharacterStateMachineStack.h"
#include "messages/X_Dump.h"
#include "messages/X_ObjectIDImplementation.h"
#include "messages/X_SavedNumbers.h"
#include "runtime/X_LevelRuntimeRecords.h"
#include "runtime/X_LevelRuntimeRoom.h"
#include "shareddb/X_SharedDBSkin.h"
#include "weapons/X_WeaponArsenal.h"

#include "O_ChunkVersions.h"
#include "O_Exception.h"
#include "O_LoadRollback.h"
#include "O_Memory.h"
#include "O_MemoryFile.h"
#include "O_Random.h"
#include "O_String.h"

#include <algorithm>
#include <cctype>
#include <limits>
#include <utility>
#include <vector>

namespace {
int sLiveInputs = 0;

// The phase of a new AI's clock: enemies made together run their periodic leaves out of step.
constexpr float kAIClockPhasePerDraw = 3.767693f;

// Compares without regard to case, so "goto" equals "Goto". The sizes are compared first because
// std::equal would otherwise read past a shorter b, and the casts are needed because std::tolower
// is undefined for negative char values.
bool aiInputSameName(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// Orders and single actions lie on top of the behaviour the enemy returns to, so the walks down
// the stack pass over these two kinds and stop at the first other one.
bool aiInputOrderOrSingle(int kind)
{
    return kind == X_CharacterStateMachineStack::kKindOrder || kind == X_CharacterStateMachineStack::kKindSingleAction;
}

// Keeps a speed within 0 to 1: 1.5 becomes 1, -0.2 becomes 0 and 0.4 stays. load checks the saved
// speeds as fractions, so a speed stored without this could make a saved game that is refused.
float aiInputClampedSpeed(float speed)
{
    return speed < 0.0f ? 0.0f : (speed > 1.0f ? 1.0f : speed);
}

} // namespace

Duskfall_ArtificialPlayerInput::Duskfall_ArtificialPlayerInput(X_GlobalAIObject* globalAI)
{
    const O_MemoryScope scope("Duskfall AI");
    m_movementTarget.setGlobalAIObject(globalAI);
    resetMembers();
    m_stateMachineName = "Idle";
    // "Idle" has no message to bind: the character is not known yet.
    m_stateMachine = Duskfall_AIStateMachineRegistry::createByName(m_stateMachineName);
    // resetMembers does not touch this flag, so it is set here to match the "Idle" behaviour just
    // installed.
    m_passive = true;
    ++sLiveInputs;
}

Duskfall_ArtificialPlayerInput::~Duskfall_ArtificialPlayerInput()
{
    // Released by hand so that the behaviour goes while the other members of the input are still
    // alive.
    m_stateMachine.reset();
    --sLiveInputs;
}

// Resets orders, timers and controls, but not everything: the behaviour and its name, m_passive,
// the movement target, the character and the attached properties and arsenal stay as they are. The
// constructor sets up the first three itself.
void Duskfall_ArtificialPlayerInput::resetMembers()
{
    m_orderedTargetFlag = false;
    m_orderedTarget = nullptr;
    m_changePending = false;
    m_pendingName.clear();
    m_nonreactive = false;
    m_idleUntilEnemySeen = false;
    m_loading = false;
    resetAngles();
    m_waypointReached = false;
    m_goToPlayerOrder = false;
    m_keepOrientationToPlayer = false;
    m_speed = 0.0f;
    m_orderSpeed = 0.0f;
    m_turningInPlace = false;
    m_pathProgressStamp = 0;
    m_reEvaluatePathTime = 0.0f;
    m_pathToEnemyCalculated = false;
    m_wasFalling = false;
    m_enemyLastSeenTime = 3.0f;
    m_randomizedShootingTime = 0.0f;
    m_randomizedShootingTimeElapsed = false;
    m_idling = false;
    m_reactionTime = 0.0f;
    m_burstCounter = 0;
    m_burstWeaponID = 0;
    m_shotsSum = 0;
    m_randomCounter = 0;
    m_randomCountdown = 0.0f;
    m_aiClock = static_cast<float>(O_Random::rand()) * kAIClockPhasePerDraw;
    resetDodgeCaches();
    m_pathBlockedTime = 0.0f;
    m_probe.blocked = false;
}

void Duskfall_ArtificialPlayerInput::resetDodgeCaches()
{
    for (DodgeCache& cache : m_dodgeCaches) {
        cache = DodgeCache();
    }
}

void Duskfall_ArtificialPlayerInput::attachCharacter(X_Character* character)
{
    m_character = character;
    m_movementTarget.setCharacter(character);
    // The probe can take its size only from a character whose shape is set; otherwise it keeps the
    // size it had. The two lines after this block run in either case, and for null too, so the
    // probe does not go on ignoring a former character.
    if (character && character->isShapeSet()) {
        m_probe.reinitialise(character->getRadius(), character->getHalfAxis(), 0);
        m_probe.setSensesContacts(true);
        m_probe.setTouchable(false);
    }
    m_probe.ignored = character;
    m_probe.blocked = false;
}

// One character can fill several roles here: ordered target, current target, the one the probe
// ignores and the one driven. Each role is therefore tested by itself and not in an else chain.
// Only addresses are compared, and null is turned away first because it would match each empty
// role.
void Duskfall_ArtificialPlayerInput::forgetCharacter(const X_Character* character)
{
    if (!character) {
        return;
    }
    if (m_orderedTarget == character) {
        m_orderedTarget = nullptr;
        m_orderedTargetFlag = false;
    }
    if (m_movementTarget.getTargetCharacter() == character) {
        m_movementTarget.setTargetCharacter(nullptr);
        m_movementTarget.clearPerception();
    }
    if (m_probe.ignored == character) {
        m_probe.ignored = nullptr;
    }
    if (m_character == character) {
        // The probe leaves the level and the movement target is cleared while the character is
        // still set; only then are the pointers dropped. Without m_arsenal the weapon queries
        // answer as they do after detach.
        m_probe.removeFromLevel();
        m_movementTarget.clearMovementTarget();
        m_character = nullptr;
        m_movementTarget.setCharacter(nullptr);
        m_properties = nullptr;
        m_arsenal = nullptr;
    }
}

// ---- player input slots

bool Duskfall_ArtificialPlayerInput::getWeaponToSelect(int& weaponID)
{
    if (!m_arsenal) {
        return false;
    }
    // With no active weapon the bound is -1, so the loop below goes down to ID 0. With a maximum
    // of 5 and weapon 2 active it tries 5, 4 and 3, so only a higher ID than the active one is
    // ever offered.
    const int active = m_arsenal->hasActiveWeapon() ? m_arsenal->getActiveWeaponID() : -1;
    for (int id = m_arsenal->getMaximumWeaponID(); id > active; --id) {
        if (m_arsenal->getInventoryEntry(id) && m_arsenal->canSelectWeapon(id)) {
            weaponID = id;
            return true;
        }
    }
    return false;
}

int Duskfall_ArtificialPlayerInput::getPreferredWeapon() const
{
    if (!m_arsenal) {
        return 0;
    }
    // Stops at 1 because 0 is the answer for "none". The active weapon plays no part, so unlike
    // getWeaponToSelect this can name the weapon already in hand.
    for (int id = m_arsenal->getMaximumWeaponID(); id >= 1; --id) {
        if (m_arsenal->getInventoryEntry(id) && m_arsenal->canSelectWeapon(id)) {
            return id;
        }
    }
    return 0;
}

void Duskfall_ArtificialPlayerInput::attach(X_CharacterProperties* properties, X_WeaponArsenal* arsenal)
{
    m_properties = properties;
    m_arsenal = arsenal;
}

void Duskfall_ArtificialPlayerInput::detach()
{
    m_properties = nullptr;
    m_arsenal = nullptr;
}

// Clears the buttons and the movement vector as well as the angles. m_goToWaypoint goes too, and
// with it the pass that lets an alerted fighter obey moveTo, while m_goToPlayerOrder and the
// stored speeds survive.
void Duskfall_ArtificialPlayerInput::resetAngles()
{
    m_forward = 0.0f;
    m_strafe = 0.0f;
    m_turn = 0.0f;
    m_pitch = 0.0f;
    m_fire = false;
    m_reload = false;
    m_crouch = false;
    m_jump = false;
    m_jumpLeft = false;
    m_jumpRight = false;
    m_jumpForward = false;
    m_jumpBackward = false;
    m_dodgeLeft = false;
    m_dodgeRight = false;
    m_dodgeForward = false;
    m_dodgeBackward = false;
    m_goToPlayer = false;
    m_goToWaypoint = false;
    m_yawStep = 0.0f;
    m_pitchStep = 0.0f;
    m_movementVector = V3(0.0f, 0.0f, 0.0f);
}

// ---- orders

void Duskfall_ArtificialPlayerInput::clampAndStoreSpeed(float speed)
{
    // Every order comes through here, so m_speed and m_orderSpeed start out equal and in range.
    // The reaction time counts down to zero, so setting it to zero ends a wait still running.
    m_speed = aiInputClampedSpeed(speed);
    m_orderSpeed = m_speed;
    m_reactionTime = 0.0f;
}

void Duskfall_ArtificialPlayerInput::patrol(X_LevelRuntimeRoom* room1, const Vector& position1,
                                            X_LevelRuntimeRoom* room2, const Vector& position2,
                                            X_LevelRuntimeRoom* room3, const Vector& position3, float speed)
{
    clampAndStoreSpeed(speed);
    m_goToWaypoint = true;
    m_waypointReached = false;
    m_goToPlayerOrder = false;
    // Passes m_speed and not the argument: the movement target gets the clamped value, so the
    // speed has to be stored first.
    m_movementTarget.setPatrol(room1, position1, room2, position2, room3, position3, m_speed);
}

void Duskfall_ArtificialPlayerInput::goTo(X_LevelRuntimeRoom* room, const Vector& position,
                                          const Orientation& orientation, float speed)
{
    clampAndStoreSpeed(speed);
    // Must be set before moveTo is called, since moveTo turns an alerted fighter away unless this
    // flag is up. It stays up until resetAngles clears it.
    m_goToWaypoint = true;
    m_waypointReached = false;
    moveTo(room, position, orientation, speed);
}

void Duskfall_ArtificialPlayerInput::moveTo(X_LevelRuntimeRoom* room, const Vector& position,
                                            const Orientation& orientation, float speed)
{
    // An alerted fighter does not walk off on a mere place to go; a waypoint order it obeys.
    if (!m_passive && alerted() && !m_goToWaypoint) {
        // Leaves before the speed and the movement target are touched, so a refused move does not
        // disturb the order being carried out.
        return;
    }
    clampAndStoreSpeed(speed);
    m_goToPlayerOrder = false;
    m_movementTarget.setMovementTarget(room, position, orientation, m_speed);
}

void Duskfall_ArtificialPlayerInput::goToPlayer(float speed)
{
    clampAndStoreSpeed(speed);
    m_goToPlayerOrder = true;
    m_movementTarget.setMovementTargetCharacter(0.0f);
}

void Duskfall_ArtificialPlayerInput::onTeleported()
{
    m_movementTarget.clearMovementTarget();
    m_goToPlayerOrder = false;
}

void Duskfall_ArtificialPlayerInput::onHitBy(X_Character* attacker)
{
    // Only notes the attacker; the movement target keeps the target it has. forgetCharacter clears
    // both fields again if the attacker goes away.
    m_orderedTargetFlag = true;
    m_orderedTarget = attacker;
}

void Duskfall_ArtificialPlayerInput::setTargetCharacter(X_Character* target)
{
    // The target changes first and the perception is cleared after it, so nothing perceived of the
    // old target is taken for knowledge of the new one.
    m_movementTarget.setTargetCharacter(target);
    m_movementTarget.clearPerception();
    m_movementTarget.resetActivationTimeout(false);
}

void Duskfall_ArtificialPlayerInput::onAlerted()
{
    m_movementTarget.updateInterest(true, 0.0f);
}

void Duskfall_ArtificialPlayerInput::requestStateMachineChange(const std::os& name)
{
    // Only notes the change; the current behaviour stays in place. There is room for one name, so
    // a later request replaces an earlier one that is still waiting.
    m_changePending = true;
    m_pendingName = name;
    m_pendingKeepAlert = true;
}

// ---- behaviours

bool Duskfall_ArtificialPlayerInput::setStateMachine(std::string_view name, const X_MessageNameTable& names,
                                                     bool keepAlert)
{
    // Asked before anything else, so an unknown name is refused at once even while a behaviour
    // runs, and the clone made below can be used without a null check.
    if (!Duskfall_AIStateMachineRegistry::exists(name)) {
        return false;
    }
    if (m_executing) {
        // The running behaviour must not be deleted under its own execute: the change waits for it to return.
        m_changePending = true;
        m_pendingName = std::os(name);
        m_pendingKeepAlert = keepAlert;
        // True means accepted, not done: until the waiting change is made, m_stateMachine and
        // m_stateMachineName are still the old ones.
        return true;
    }
    const O_MemoryScope scope("Duskfall AI");
    std::unique_ptr<Duskfall_AIStateMachine> machine = Duskfall_AIStateMachineRegistry::createByName(name);
    // Parsed before the old behaviour goes: a list that does not parse leaves the enemy as it was.
    machine->bindMessagesAndSender(names);
    m_stateMachine = std::move(machine);
    // Stored before applyStateMachine, because restartStateMachine compares m_stateMachineName
    // when it works out m_passive.
    m_stateMachineName = std::os(name);
    applyStateMachine(name, keepAlert);
    return true;
}

void Duskfall_ArtificialPlayerInput::setStateMachine(const std::os& name, const X_MessageNameTable* names,
                                                     int keepAlert)
{
    if (names != nullptr) {
        setStateMachine(std::string_view(name), *names, keepAlert != 0);
    }
}

void Duskfall_ArtificialPlayerInput::applyStateMachine(std::string_view name, bool keepAlert)
{
    m_probe.blocked = false;
    m_pathBlockedTime = 0.0f;
    // During a load the state comes from the chunk and the resets below would spoil it. The two
    // fields above are not in the chunk, so they are cleared in either case.
    if (m_loading) {
        return;
    }
    setKeepOrientationToPlayer(false);
    restartStateMachine(keepAlert ? 1 : 0);
    m_burstCounter = 0;
    const int kind = X_CharacterStateMachineStack::classifyName(std::os(name));
    // The name for going to the player is tested first because it drops the old place whatever its
    // kind. Other orders and single actions keep the place, which may be the one they are to walk
    // to. Any remaining behaviour drops it, unless the movement target is still orienting the
    // character.
    if (aiInputSameName(name, X_CharacterStateMachineStack::goToPlayerName())) {
        onTeleported();
    } else if (!aiInputOrderOrSingle(kind) && !m_movementTarget.isOrientingCharacter()) {
        onTeleported();
    }
    // An order starts with the enemy forgotten. This has to come before alerted() is asked below,
    // so that the answer reflects it.
    if (kind == X_CharacterStateMachineStack::kKindOrder) {
        m_movementTarget.clearVisualScanTime();
        m_movementTarget.forgetEnemy();
    }
    m_reEvaluatePathTime = 0.0f;
    if (alerted() && m_character) {
        m_character->getProperties().setUpdateRequired(true);
    }
}

void Duskfall_ArtificialPlayerInput::restartStateMachine(int keepAlert)
{
    m_nonreactive = false;
    m_idleUntilEnemySeen = false;
    bool idle = false;
    X_CharacterStateMachineStack* stack = m_character ? m_character->getStateMachineStack() : nullptr;
    // Walks from the top of the stack down to the first entry that is neither an order nor a
    // single action. With an order on an idle behaviour on a third entry, the first two are read
    // and the third is not. The break stands after the name tests so that the entry which ends the
    // walk is read as well. Without a character or a stack the flags stay false.
    for (int n = 0; stack && n < stack->getEntryCount(); ++n) {
        const std::os& name = stack->entryFromTop(n);
        if (aiInputSameName(name, X_CharacterStateMachineStack::nonreactiveName())) {
            m_nonreactive = true;
        } else if (aiInputSameName(name, X_CharacterStateMachineStack::idleUntilEnemySeenName())) {
            m_idleUntilEnemySeen = true;
        } else if (aiInputSameName(name, X_CharacterStateMachineStack::idleName())) {
            idle = true;
        }
        if (!aiInputOrderOrSingle(X_CharacterStateMachineStack::classifyName(name))) {
            break;
        }
    }
    m_passive = m_nonreactive || m_idleUntilEnemySeen || idle ||
                aiInputSameName(m_stateMachineName, X_CharacterStateMachineStack::idleUntilHitName());
    // Only a passive enemy loses what it has perceived, and only when the caller did not ask to
    // keep the alert. One that is not passive keeps its perception either way.
    if (keepAlert == 0 && m_passive) {
        m_movementTarget.clearPerception();
        m_movementTarget.resetActivationTimeout(false);
    }
}

// Tells whether an alerted enemy has a fight to go back to. The first entry below the orders and
// single actions decides alone: an idle kind or the idle-until-hit name gives false, any other
// gives true. An empty stack, or one with nothing but orders, gives false.
bool Duskfall_ArtificialPlayerInput::combatBehaviourBelowOrders() const
{
    if (!alerted() || !m_character) {
        return false;
    }
    X_CharacterStateMachineStack* stack = m_character->getStateMachineStack();
    for (int n = 0; stack && n < stack->getEntryCount(); ++n) {
        const std::os& name = stack->entryFromTop(n);
        const int kind = X_CharacterStateMachineStack::classifyName(name);
        if (!aiInputOrderOrSingle(kind)) {
            return kind != X_CharacterStateMachineStack::kKindIdleBehaviour &&
                   !aiInputSameName(name, X_CharacterStateMachineStack::idleUntilHitName());
        }
    }
    return false;
}

// ---- the chain of activation

void Duskfall_ArtificialPlayerInput::becomeAware(X_Character* alerter)
{
    X_Character* target = m_movementTarget.getTargetCharacter();
    // The argument is the target that the waking enemy is after, as activateOthers passes it on.
    // An enemy with a different target ignores the call, while null is let through.
    if ((alerter && alerter != target) || m_nonreactive || !m_character || !m_character->getSkin()) {
        return;
    }
    const float radius = m_character->getSkin()->getActivateOtherCharactersRadius();
    // Written as a negated comparison so that a radius that is not a number also ends here, along
    // with zero and negative ones.
    if (!(radius > 0.0f)) {
        return;
    }
    m_movementTarget.updateInterest(true, 0.0f);
    // Set before the others are asked: each enemy of the chain is woken once.
    m_character->getProperties().setAIActive(true);
    m_character->getProperties().setUpdateRequired(true);
    activateOthers(radius);
}

// Wakes the characters near this one that are linked to its own room; neighbouring rooms are not
// searched. m_character must be set, which becomeAware has checked. The calls recurse through
// becomeAware, and the active flag set there ends the chain: if A wakes B, B finds A already
// active and passes over it.
void Duskfall_ArtificialPlayerInput::activateOthers(float radius)
{
    X_LevelRuntimeRoom* room = m_character->getRoom();
    if (!room) {
        return;
    }
    X_Character* target = m_movementTarget.getTargetCharacter();
    const V3 centre = m_character->getPosition();
    const int characterClass = X_ObjectIDImplementation<X_Character>::getClassID();
    // Gathered first: waking one moves nothing, but its own chain walks the same room list.
    std::vector<X_Character*> found;
    for (X_LevelRuntimeRoomMembership* link = room->getFirstObjectLink(); link; link = link->getNext()) {
        X_LevelRuntimeObjectBase* object = link->getObject();
        // The class ID test is what makes the static_cast to X_Character below valid.
        if (!object || object == m_character || object->getClassID() != characterClass) {
            continue;
        }
        // The object's position goes through the link's transform first, so that both points are
        // in the same space before they are subtracted.
        const V3 between = link->getTransform().transformPoint(object->getPosition()) - centre;
        const float reach = object->getBoundingRadius();
        // Works on squares, without a root. The reach is also taken as a square: with a radius of
        // 5 and a reach of 1 the squared distance must be below 26, so the limit is about 5.1 and
        // not 6.
        if (between.dot(between) - reach * reach < radius * radius) {
            found.push_back(static_cast<X_Character*>(object));
        }
    }
    for (X_Character* other : found) {
        // Tested here and not while gathering, because waking an earlier entry can already have
        // woken a later one through its own chain. The dead and the target itself are passed over.
        if (other == target || other->getProperties().isAIActive() || !(other->getProperties().getHealth() > 0.0f)) {
            continue;
        }
        if (X_CharacterInputBase* input = other->getInputObject()) {
            input->becomeAware(target);
        }
    }
}

// ---- chunk

void Duskfall_ArtificialPlayerInput::save(O_MemoryFile& file)
{
    // load reads these values back one by one in this order and with these types. A value added,
    // removed or moved here needs the same change there, and a new chunk version, or older saved
    // games would be read out of step.
    file.createChunk(kChunk, kChunkVersion);
    m_movementTarget.save(file);
    const bool hasOrdered = m_orderedTarget != nullptr;
    file << hasOrdered;
    if (hasOrdered) {
        // The target is written by its object name, since a pointer means nothing in a later run.
        // The flag goes before the name, as load expects.
        const char* name = X_ObjectIDImplementationBase::getObjectName(*m_orderedTarget->getObjectID());
        file << m_orderedTargetFlag << std::os(name ? name : "");
    }
    file << m_randomCountdown << m_randomCounter << m_aiClock;
    file << m_passive << m_nonreactive << m_idleUntilEnemySeen << m_changePending;
    file << m_pendingName;
    file << m_wasFalling;
    // load reads this into a local and drops it. It has to stay, or every value after it would
    // shift.
    file << 0.0f;
    file << m_keepOrientationToPlayer << m_randomizedShootingTimeElapsed;
    file << m_randomizedShootingTime;
    file << m_stateMachineName;
    m_stateMachine->save(file);
    file << m_pathProgressStamp << m_reEvaluatePathTime << m_turningInPlace;
    file << m_speed << m_orderSpeed << m_yawStep << m_pitchStep;
    file << m_movementVector.x << m_movementVector.y << m_movementVector.z;
    file << m_forward << m_turn << m_pitch;
    file << m_fire << m_reload << m_crouch;
    file << m_strafe;
    file << m_jumpLeft << m_jumpRight << m_jumpForward << m_jumpBackward << m_dodgeLeft << m_dodgeRight
         << m_dodgeForward << m_dodgeBackward << m_jump << m_goToPlayer << m_goToWaypoint;
    file << m_goToPlayerOrder << m_enemyLastSeenTime << m_pathToEnemyCalculated;
    file << m_burstCounter << m_burstWeaponID << m_shotsSum;
    file << m_idling << m_reactionTime << m_waypointReached;
    file.closeChunk();
}

void Duskfall_ArtificialPlayerInput::load(O_MemoryFile& file, X_LevelRuntimeRoomContainer* rooms)
{
    // Remembered before the chunk is opened, so that the error text can give the byte where it
    // starts.
    const unsigned at = file.getPosition();
    const unsigned version =
        O_ChunkVersions::only(kChunkVersion)
            .open<O_MemoryFileException_WrongChunk>(file, kChunk, "Duskfall_ArtificialPlayerInput chunk");
    // The movement target reads first and changes at once: a refusal later in the chunk puts it back as it was.
    O_LoadRollback rollback([this](O_MemoryFile& f) { m_movementTarget.save(f); },
                            [this, rooms](O_MemoryFile& f) { m_movementTarget.load(f, rooms); });
    // Raised for the whole read. The catch blocks lower it themselves, because their throw skips
    // the line at the end of the method.
    m_loading = true;
    try {
        m_movementTarget.load(file, rooms);

        // The whole record first, as the chunk holds it; the input changes only once all of it was read.
        Duskfall_ArtificialPlayerInputSavedState loaded;
        X_SavedValues<O_MemoryFileException_WrongChunk> values(file, "Duskfall_ArtificialPlayerInput chunk");
        const bool hasOrdered = values.readFlag("has-ordered-target flag");
        if (hasOrdered) {
            const bool orderedFlag = values.readFlag("ordered-target flag");
            loaded.m_orderedTarget = readChunkCharacter(file, "Duskfall_ArtificialPlayerInput chunk", "ordered target");
            // The flag counts only together with a target, so a target that comes back as null
            // also drops a flag saved as true.
            loaded.m_orderedTargetFlag = loaded.m_orderedTarget != nullptr && orderedFlag;
        }
        constexpr int kMostInt = std::numeric_limits<int>::max();
        // The pick's countdown starts again whenever it reaches zero; the clock only grows from a draw's phase.
        values.read(loaded.m_randomCountdown, "random pick countdown", X_SavedNumbers::kNotNegative);
        values.read(loaded.m_randomCounter, "random pick counter", 0, kMostInt);
        values.read(loaded.m_aiClock, "AI clock", X_SavedNumbers::kNotNegative);
        loaded.m_passive = values.readFlag("passive flag");
        loaded.m_nonreactive = values.readFlag("nonreactive flag");
        loaded.m_idleUntilEnemySeen = values.readFlag("idle until enemy seen flag");
        loaded.m_changePending = values.readFlag("change pending flag");
        // A change waits for a behaviour the registry has; none waits once it was made.
        loaded.m_pendingName = values.readName(
            "pending behaviour",
            [](const std::os& name) { return name.empty() || Duskfall_AIStateMachineRegistry::exists(name); },
            "which no behaviour has");
        loaded.m_wasFalling = values.readFlag("was falling flag");
        float reserved = 0.0f;
        values.read(reserved, "reserved value");
        loaded.m_keepOrientationToPlayer = values.readFlag("keep orientation to player flag");
        loaded.m_randomizedShootingTimeElapsed = values.readFlag("randomized shooting time elapsed flag");
        // Drawn between the weapon's two shooting intervals, which its data and the character's multiplier make.
        values.read(loaded.m_randomizedShootingTime, "randomized shooting time");
        loaded.m_stateMachineName = values.readName(
            "behaviour", [](const std::os& name) { return Duskfall_AIStateMachineRegistry::exists(name); },
            "which no behaviour has");
        const std::os& machineName = loaded.m_stateMachineName;
        std::unique_ptr<Duskfall_AIStateMachine> machine = Duskfall_AIStateMachineRegistry::createByName(machineName);
        // The name table comes from the character, so without one the behaviour is loaded with its
        // messages unbound. A caller that needs them bound must attach the character before
        // loading.
        if (m_character) {
            machine->bindMessagesAndSender(m_character->getLocalNames());
        }
        // Reads into the fresh clone and not into the running behaviour, which is therefore
        // untouched if the rest of the chunk is refused.
        machine->load(file);
        values.read(loaded.m_pathProgressStamp, "path progress stamp", 0, kMostInt);
        values.read(loaded.m_reEvaluatePathTime, "path re-evaluation time", X_SavedNumbers::kNotNegative);
        loaded.m_turningInPlace = values.readFlag("turning in place flag");
        values.read(loaded.m_speed, "speed", X_SavedNumbers::kFraction);
        values.read(loaded.m_orderSpeed, "order speed", X_SavedNumbers::kFraction);
        values.read(loaded.m_yawStep, "yaw step");
        values.read(loaded.m_pitchStep, "pitch step");
        values.read(loaded.m_movementVector, "movement vector");
        values.read(loaded.m_forward, "forward axis");
        values.read(loaded.m_turn, "turn axis");
        values.read(loaded.m_pitch, "pitch axis");
        loaded.m_fire = values.readFlag("fire flag");
        loaded.m_reload = values.readFlag("reload flag");
        loaded.m_crouch = values.readFlag("crouch flag");
        values.read(loaded.m_strafe, "strafe axis");
        loaded.m_jumpLeft = values.readFlag("jump left flag");
        loaded.m_jumpRight = values.readFlag("jump right flag");
        loaded.m_jumpForward = values.readFlag("jump forward flag");
        loaded.m_jumpBackward = values.readFlag("jump backward flag");
        loaded.m_dodgeLeft = values.readFlag("dodge left flag");
        loaded.m_dodgeRight = values.readFlag("dodge right flag");
        loaded.m_dodgeForward = values.readFlag("dodge forward flag");
        loaded.m_dodgeBackward = values.readFlag("dodge backward flag");
        loaded.m_jump = values.readFlag("jump flag");
        loaded.m_goToPlayer = values.readFlag("go to player flag");
        loaded.m_goToWaypoint = values.readFlag("go to waypoint flag");
        loaded.m_goToPlayerOrder = values.readFlag("go to player order flag");
        values.read(loaded.m_enemyLastSeenTime, "enemy last seen time", X_SavedNumbers::kNotNegative);
        loaded.m_pathToEnemyCalculated = values.readFlag("path to enemy calculated flag");
        values.read(loaded.m_burstCounter, "burst counter", 0, kMostInt);
        // A weapon ID, -1 for none: one no weapon has is looked up as none.
        file >> loaded.m_burstWeaponID;
        values.read(loaded.m_shotsSum, "shots fired", 0, kMostInt);
        loaded.m_idling = values.readFlag("idling flag");
        // Counted down to zero from whatever the skin's data gives.
        values.read(loaded.m_reactionTime, "reaction time");
        loaded.m_waypointReached = values.readFlag("waypoint reached flag");
        // The last use of the file comes before the first change to the input, so a failure here
        // still finds the old state in place.
        file.skipChunk();

        // Moves only from here on: nothing below can fail half-way.
        static_cast<Duskfall_ArtificialPlayerInputSavedState&>(*this) = std::move(loaded);
        m_stateMachine = std::move(machine);
        // Not part of the chunk; true is the value requestStateMachineChange gives a waiting
        // change.
        m_pendingKeepAlert = true;
        // The blocked flag, the blocked time and the dodge caches are not saved either. They
        // describe the surroundings before the load, so they start afresh.
        m_probe.blocked = false;
        m_pathBlockedTime = 0.0f;
        resetDodgeCaches();
        // Until this call the movement target can still be put back as it was; from here on the
        // loaded one stays.
        rollback.commit();
    } catch (O_MemoryFileException* e) {
        // Copied: the exception's one instance may be about to carry the new text.
        const std::os text = e->getErrorMessage();
        // Lowered before the restore, so that the movement target is put back outside the loading
        // state and the flag is down whatever is thrown next.
        m_loading = false;
        rollback.restore();
        O_Exception::raiseWrapping<O_MemoryFileException_WrongChunk>(
            *e, "%s: Duskfall_ArtificialPlayerInput chunk at byte %u, version %u, cannot be read: %s",
            file.getFilename(), at, version, text.c_str());
    } catch (O_Exception*) {
        // Exceptions that are not about the file go on unchanged; only file errors are wrapped
        // with the chunk's place and version.
        m_loading = false;
        rollback.restore();
        throw;
    }
    m_loading = false;
}

void Duskfall_ArtificialPlayerInput::dump()
{
    // Without attached properties the total is shown as 0, so a 0 in the dump can also mean that
    // nothing is attached.
    const float total = m_properties ? m_properties->getAIActivationReactionTime() : 0.0f;
    X_Dump::printf("Artificial player input\n");
    X_Dump::printf("===================\n");
    X_Dump::printf("Re-evaluate path time: %.4f\n", static_cast<double>(m_reEvaluatePathTime));
    X_Dump::printf("Path to the enemy calculated: %d\n", m_pathToEnemyCalculated ? 1 : 0);
    X_Dump::printf("Idling: %d\n", m_idling ? 1 : 0);
    X_Dump::printf("Keep orientation to player: %d\n", m_keepOrientationToPlayer ? 1 : 0);
    X_Dump::printf("Randomized shooting time elapsed: %d\n", m_randomizedShootingTimeElapsed ? 1 : 0);
    X_Dump::printf("Randomized shooting time: %.4f\n", static_cast<double>(m_randomizedShootingTime));
    X_Dump::printf("Go to player: %d\n", m_goToPlayer ? 1 : 0);
    X_Dump::printf("Go to waypoint: %d\n", m_goToWaypoint ? 1 : 0);
    X_Dump::printf("Enemy last seen time: %.4f\n", static_cast<double>(m_enemyLastSeenTime));
    X_Dump::printf("Total reaction time: %.4f\n", static_cast<double>(total));
    X_Dump::printf("Current reaction time: %.4f\n", static_cast<double>(m_reactionTime));
    X_Dump::printf("Path blocked time: %.4f\n", static_cast<double>(m_pathBlockedTime));
    X_Dump::printf("\n");
    if (m_stateMachine) {
        m_stateMachine->dump("");
    } else {
        X_Dump::printf("State machine not set\n");
    }
    X_Dump::printf("\n");
    m_movementTarget.dump();
}

int Duskfall_ArtificialPlayerInput::getLiveCount()
{
    return sLiveInputs;
}
