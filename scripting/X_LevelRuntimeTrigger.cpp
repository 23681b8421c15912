/*
 * Ties a sphere in the level to the activate handler of its state machine. setUp checks the
 * record, stands the state machine under the short name and has init take a number from the
 * trigger's own pool; release undoes both. During play, update clears the fired flag and marks the
 * sphere as moved, and onCollision hands the characters it finds to onCharacterContact, which adds
 * or removes their contact. The handler is reached through fire, which respects the enabled
 * switch, or through onActivate, which does not; both share runActivateHandler and the fired flag.
 */
#include "scripting/X_LevelRuntimeTrigger.h"

#include "scripting/X_LevelRuntimeCharacterLink.h"
#include "scripting/X_LevelRuntimeTriggerMessage.h"

#include "runtime/X_LevelRuntimeShapes.h"

#include "audio/X_Receiver3DSoundRegistration.h"
#include "effects/X_ParticleSystemMessage.h"
#include "leveldb/X_LevelDBTrigger.h"
#include "messages/X_Dump.h"
#include "messages/X_MessageReceiver.h"
#include "messages/X_ObjectIDImplementation.h"
#include "messages/X_SavedNumbers.h"
#include "messages/X_TimeUpdate.h"

#include "O_ChunkVersions.h"
#include "O_MemoryFile.h"
#include "O_String.h"

#include <cstring>
#include <vector>

X_REGISTER_MESSAGE_RECEIVER(X_LevelRuntimeTrigger, X_LevelRuntimeTriggerMessage_Enable,
                            &X_LevelRuntimeTrigger::onEnable, nullptr);
X_REGISTER_MESSAGE_RECEIVER(X_LevelRuntimeTrigger, X_LevelRuntimeTriggerMessage_Activate,
                            &X_LevelRuntimeTrigger::onActivate, nullptr);
X_REGISTER_3D_SOUND_MESSAGES(X_LevelRuntimeTrigger);
X_REGISTER_MESSAGE_RECEIVER(X_LevelRuntimeTrigger, X_ParticleSystemMessage_PlayAnimation,
                            &X_ParticleSystemReceiver::receiveStartEffect, &X_ParticleSystemReceiver::checkStartEffect);
X_REGISTER_MESSAGE_RECEIVER(X_LevelRuntimeTrigger, X_ParticleSystemMessage_StopEmission,
                            &X_ParticleSystemReceiver::receiveStopAllEmissions,
                            &X_ParticleSystemReceiver::checkStopAllEmissions);

namespace {
// Only three kinds have a label: "GATE.TRIGGER" of kind 0 is described as "GATE.TRIGGER (Action
// Button)". Kinds 3 and 4, and the -1 of a trigger without a record, fall to the default.
const char* suffixOf(std::int32_t kind)
{
    switch (kind) {
    case X_LevelRuntimeTrigger::kActionButton:
        return "(Action Button)";
    case X_LevelRuntimeTrigger::kPlayerCollision:
        return "(Player Collision)";
    case X_LevelRuntimeTrigger::kProjectileCollision:
        return "(Projectile Collision)";
    default:
        return "";
    }
}

// The length test comes first because size() - length is unsigned and would wrap for a shorter
// name. It is strict, so the bare ending is refused and setUp never cuts a name down to nothing.
// For "DOOR.TRIGGER", 12 > 8 and the 8 characters from position 4 are compared.
bool triggerEndsWithSuffix(const std::os& name)
{
    const std::size_t length = std::strlen(X_LevelRuntimeTrigger::kNameSuffix);
    return name.size() > length && name.compare(name.size() - length, length, X_LevelRuntimeTrigger::kNameSuffix) == 0;
}

X_LevelRuntimeObjectBase::M43 inverseOf(const X_LevelRuntimeObjectBase::M43& m)
{
    X_LevelRuntimeObjectBase::M43 inverse = m;
    inverse.invertRigid();
    return inverse;
}
} // namespace

X_LevelRuntimeTrigger::X_LevelRuntimeTrigger(const O_Clock* clock) : X_LevelRuntimeFSM(clock)
{
    reset();
}

X_LevelRuntimeTrigger::~X_LevelRuntimeTrigger()
{
    // init gave the pool this object's address, so the number has to go back before the object is
    // gone.
    release();
}

int X_LevelRuntimeTrigger::getClassID() const
{
    return X_ObjectIDImplementation<X_LevelRuntimeTrigger>::getClassID();
}

// ---- set-up and tear-down

void X_LevelRuntimeTrigger::setUp(const std::os& recordName, const X_LevelDBTrigger* definition,
                                  X_LevelRuntimeRoom* room, X_AudioImplementation* audio,
                                  X_ParticleSystemImplementation* particles, X_ProjectileInterface* projectiles)
{
    releaseTriggerPart();
    // The state machine answers under the name less the suffix; a name without it would lose real characters
    // and might take another object's name.
    if (!triggerEndsWithSuffix(recordName)) {
        release();
        O_Exception::raise<X_LevelRuntimeTriggerException_InvalidDefinition>(
            "Trigger \"%s\": the name does not end in \"%s\"", o_printable(recordName).c_str(), kNameSuffix);
    }
    if (!definition || !definition->getFSM()) {
        release();
        O_Exception::raise<X_LevelRuntimeTriggerException_InvalidDefinition>("Trigger \"%s\" has no state machine",
                                                                             o_printable(recordName).c_str());
    }
    const std::os shortName = recordName.substr(0, recordName.size() - std::strlen(kNameSuffix));
    // Both parts stand or neither does: if init throws after initialize has succeeded, release
    // takes the state machine down too, and the bare throw passes on the original exception.
    try {
        initialize(shortName, definition->getRadius(), room, definition->getFSM(), audio, particles, projectiles,
                   kPlainFlags);
        init(recordName, definition);
    } catch (...) {
        release();
        throw;
    }
}

void X_LevelRuntimeTrigger::init(const std::os& recordName, const X_LevelDBTrigger* definition)
{
    releaseTriggerPart();
    // Set before the pool is asked for a number, because releaseTriggerPart returns at once while
    // this is false and a throw further down could then not be cleaned up.
    m_triggerInitialised = true;
    m_enabled = true;
    m_fired = false;
    setSensesContacts(false);
    setTouchable(false);
    m_triggerName = recordName;
    m_triggerDefinition = definition;
    m_description = recordName + " " + suffixOf(getActivationType());
    if (getActivationType() == kProjectileCollision) {
        setHitTarget(true);
    }
    auto& pool = X_ObjectIDImplementation<X_LevelRuntimeTrigger>::instance();
    m_triggerID = pool.allocateID(this);
    if (!m_triggerName.empty()) {
        pool.setName(m_triggerID.getObjectNumber(), m_triggerName.c_str());
    }
    setParentKey(definition ? definition->getParentDynamicMesh() : nullptr);
    setEnabledColour();
}

void X_LevelRuntimeTrigger::releaseTriggerPart()
{
    if (!m_triggerInitialised) {
        return;
    }
    // Tested apart from the flag, since an init that failed before allocateID gets here without a
    // number.
    if (m_triggerID.isValid()) {
        X_ObjectIDImplementation<X_LevelRuntimeTrigger>::instance().freeID(m_triggerID);
    }
    reset();
}

void X_LevelRuntimeTrigger::release()
{
    releaseTriggerPart();
    X_LevelRuntimeFSM::release();
}

// Puts the fields into the released state without telling the pool. A trigger that holds a number
// must go through releaseTriggerPart instead, since the ID is forgotten here and the cleared flag
// makes later releases skip it.
void X_LevelRuntimeTrigger::reset()
{
    m_triggerInitialised = false;
    m_triggerID.invalidate();
    m_triggerDefinition = nullptr;
    m_triggerName.clear();
    m_description.clear();
    setDebugColour(G_Color(0, 255, 255, getDebugColour().a));
    m_enabled = false;
    m_fired = false;
    m_missingHandlerReported = false;
}

// ---- firing

std::int32_t X_LevelRuntimeTrigger::getActivationType() const
{
    return m_triggerDefinition ? m_triggerDefinition->getActivationKind() : -1;
}

// Kind 2 is left out although it is a collision too: projectiles come in through onProjectileHit,
// not through character contacts.
bool X_LevelRuntimeTrigger::isCollisionKind() const
{
    const std::int32_t kind = getActivationType();
    return kind == kPlayerCollision || kind == kCharacterCollision || kind == kPlayerTouch;
}

void X_LevelRuntimeTrigger::runActivateHandler(float lag, const X_ObjectID* activator)
{
    // Fired is set before the handler runs: a handler that sends T_Activate to this trigger again must find it
    // fired, or it recurses until the stack runs out.
    m_fired = true;
    // Only the lookup is guarded; an exception thrown while the handler runs goes on to the
    // caller. A missing handler still leaves the trigger fired, so further attempts stop at the
    // fired test until the flag is cleared.
    const X_LevelRuntimeFSMHandler* handler = nullptr;
    try {
        handler = &findHandler(kActivateHandler);
    } catch (X_LevelRuntimeFSMException_HandlerNotFound* e) {
        // Walking into or shooting a trigger without a handler must not end the game.
        if (!m_missingHandlerReported) {
            m_missingHandlerReported = true;
            X_Dump::printf("Warning: %s\n", e->getErrorMessage());
        }
        return;
    }
    executeHandler(*handler, getCurrentState(), lag, activator);
}

void X_LevelRuntimeTrigger::fire(X_LevelRuntimeCharacterLink* activator)
{
    if (!m_enabled || m_fired) {
        return;
    }
    if (activator) {
        // The handler gets the address of this local copy, which is good only until
        // runActivateHandler returns.
        const X_ObjectID id = activator->getActivator();
        runActivateHandler(0.0f, &id);
    } else {
        runActivateHandler(0.0f, nullptr);
    }
}

void X_LevelRuntimeTrigger::onActivate(const X_LevelRuntimeTriggerMessage_Activate& message)
{
    // A script may set a switched-off trigger off on purpose.
    if (!m_fired) {
        runActivateHandler(message.getTimeUpdate().getDelta(), nullptr);
    }
}

void X_LevelRuntimeTrigger::setEnabledColour()
{
    const int level = m_enabled ? 255 : 128;
    setDebugColour(G_Color(0, level, level, getDebugColour().a));
}

void X_LevelRuntimeTrigger::onEnable(const X_LevelRuntimeTriggerMessage_Enable& message)
{
    m_enabled = message.getEnable();
    setSensesContacts(m_enabled);
    setTouchable(m_enabled);
    // Re-arms the trigger whichever way it is switched, even if it has gone off since the last
    // update.
    m_fired = false;
    setEnabledColour();
    if (m_enabled) {
        // Whoever stands in the trigger already looks for its contacts again at its next move.
        markNearbyObjectsMoved();
    }
}

// ---- per frame

void X_LevelRuntimeTrigger::update(const X_TimeUpdate& update)
{
    // Cleared even when no time has passed, whereas the contact switches below wait for a non-zero
    // delta.
    m_fired = false;
    if (update.getDelta() != 0.0f) {
        setSensesContacts(m_enabled);
        setTouchable(m_enabled);
        markMoved();
        setEnabledColour();
    }
    // Runs last, so whatever the state machine does in its update already finds the fired flag
    // cleared.
    X_LevelRuntimeFSM::update(update);
}

void X_LevelRuntimeTrigger::onCollision(const M43& transform, V3& motion, X_LevelRuntimeCollisionInfo& info, int mode)
{
    std::int32_t characterClass = -1;
    if (!X_ObjectIDImplementationBase::getClassID("X_Character", characterClass)) {
        return; // no character was ever made
    }
    // Copied: a handler run by a contact may move objects and gather again.
    const std::vector<X_LevelRuntimeContact> contacts = gatherContacts();
    for (const X_LevelRuntimeContact& contact : contacts) {
        X_LevelRuntimeObjectBase* object = contact.getObject();
        if (object == this || object->getClassID() != characterClass) {
            continue;
        }
        if (auto* character = dynamic_cast<X_LevelRuntimeCharacterLink*>(object)) {
            onCharacterContact(transform, motion, *character, contact.getTransform(), info, mode);
        }
    }
}

// A character that refuses the trigger is left alone: its contact is neither added nor removed.
// Otherwise the result of the sweep is passed on either way, so a character that has stepped out
// loses the contact.
void X_LevelRuntimeTrigger::onCharacterContact(const M43&, V3& motion, X_LevelRuntimeCharacterLink& character,
                                               const M43& contactTransform, X_LevelRuntimeCollisionInfo&, int)
{
    auto* capsule = dynamic_cast<X_LevelRuntimeCapsuleObjectBase*>(&character);
    if (!capsule || !character.canActivateTrigger(*this)) {
        return;
    }
    M43 placed;
    // The capsule's own matrix is applied first and contactTransform second, which brings the
    // capsule into the frame of the trigger's position and motion. The sweep needs both shapes in
    // one frame.
    placed.multiply(capsule->getMatrix(), contactTransform);
    const bool touches = sweepSphereAgainstCapsule(getPosition(), motion, getRadius(), placed, capsule->getRadius(),
                                                   capsule->getHalfAxis(), nullptr, nullptr, nullptr);
    if (touches) {
        character.addTriggerContact(*this, inverseOf(contactTransform));
    } else {
        character.removeTriggerContact(*this);
    }
}

// The details of the hit are ignored. The tests in fire still hold, so a switched-off trigger
// stays quiet and a second hit does nothing while the fired flag is set.
void X_LevelRuntimeTrigger::onProjectileHit(X_ObjectID*, float, const M43&, X_LevelRuntimeRoom*, const V3&,
                                            X_AreaHitDescription)
{
    fire(nullptr);
}

// ---- save and load

void X_LevelRuntimeTrigger::save(O_MemoryFile& file)
{
    file.createChunk(kChunk, kChunkVersion);
    // load steps over this nested chunk to reach the flag, so the flag must stay directly behind
    // it.
    X_LevelRuntimeFSM::save(file);
    file << m_enabled;
    file.closeChunk();
}

void X_LevelRuntimeTrigger::load(O_MemoryFile& file, X_LevelRuntimeRoomContainer& rooms)
{
    const std::os subject = O_STR("trigger \"%s\"", o_printable(m_triggerName).c_str());
    O_ChunkVersions::only(kChunkVersion)
        .open<O_MemoryFileException_WrongChunk>(file, kChunk, subject.c_str(), O_ChunkVersions::Wording::HasAChunkOf);
    // The enabled flag behind the state machine's chunk is read first: the state machine's reader changes nothing
    // when it refuses, so the trigger changes only once everything has been read.
    const unsigned machineAt = file.getPosition();
    const O_MemoryFile::Chunk machine = file.peekChunk();
    if (!machine.isValid() || machine.getID() != X_LevelRuntimeFSM::kChunk) {
        O_Exception::raise<O_MemoryFileException_WrongChunk>("%s: %s has no state-machine chunk at byte %u",
                                                             file.getFilename(), subject.c_str(), machineAt);
    }
    file.skipChunk();
    X_SavedValues<O_MemoryFileException_WrongChunk> values(file, subject.c_str());
    const bool enabled = values.readFlag("enabled flag");
    // Goes back to the start of the state machine's chunk. Both positions are cast before
    // subtracting because the move is negative: from byte 140 back to byte 100 it is -40.
    file.seek(static_cast<int>(machineAt) - static_cast<int>(file.getPosition()), O_MemoryFile::kSeekCurrent);
    X_LevelRuntimeFSM::load(file, rooms);
    file.skipChunk();

    m_enabled = enabled;
    // Contact sensing and touchability are not set here; the next update with a non-zero delta
    // brings them in line with the loaded flag.
    setEnabledColour();
}
