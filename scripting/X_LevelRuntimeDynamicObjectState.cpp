// The dynamic object's switches (hide, collisions, continuous update, hitpoints), its engine object and
// collision geometry, and its save chunk.

#include "scripting/X_LevelRuntimeDynamicObject.h"

#include "scripting/X_LevelRuntimeCharacterLink.h"
#include "scripting/X_LevelRuntimeDynamicObjectMessage.h"

#include "levelimport/X_LevelDBImportDynamicMesh.h"
#include "messages/X_Dump.h"
#include "messages/X_SavedNumbers.h"
#include "weapons/X_ProjectileLink.h"

#include "O_ChunkVersions.h"
#include "O_Exception.h"
#include "O_MemoryFile.h"
#include "O_String.h"
#include "P_VirtualObject.h"

#include <vector>

// ---- switches

void X_LevelRuntimeDynamicObject::setContactFlags()
{
    // Sensing follows the blocking of characters, being a hit target follows the blocking of
    // projectiles, and either one makes the object touchable. An object that blocks only
    // projectiles is thus touchable and a hit target but senses no contacts. m_hidden is not
    // looked at here, so callers come here only for a shown object.
    setSensesContacts(m_blocksCharacters);
    setTouchable(m_blocksCharacters || m_blocksProjectiles);
    setHitTarget(m_blocksProjectiles);
}

void X_LevelRuntimeDynamicObject::onHide(const X_LevelRuntimeDynamicObjectMessage_Hide& message)
{
    // Only a real change goes on, so a repeated message neither restarts riders nor resets the
    // contact flags.
    if (message.getHide() == m_hidden) {
        return;
    }
    m_hidden = message.getHide();
    if (m_hidden) {
        // What rode on the object loses its support: projectiles fall from rest, dead bodies fall again.
        const std::vector<X_LevelRuntimeObjectBase*> riders(getMovementListeners().begin(),
                                                            getMovementListeners().end());
        // The loop walks a copy, because a rider that leaves the listener list while it restarts
        // would otherwise invalidate the iteration. m_hidden is already set, so a rider that tries
        // to register again meanwhile is refused by addMovementListener.
        for (X_LevelRuntimeObjectBase* rider : riders) {
            if (auto* projectile = dynamic_cast<X_ProjectileLink*>(rider)) {
                projectile->restartWithVelocity(V3());
            } else if (auto* character = dynamic_cast<X_LevelRuntimeCharacterLink*>(rider)) {
                // A living character is not restarted; it only loses its entry in the listener
                // list.
                if (character->isDead()) {
                    character->restartDying();
                }
            }
        }
        clearMovementListeners();
        setSensesContacts(false);
        setTouchable(false);
        setHitTarget(false);
    } else {
        // The flags come from the blocking members, which onEnableCollisions may have changed
        // while the object was hidden. Former riders are not put back.
        setContactFlags();
    }
    updateDebugColour();
}

void X_LevelRuntimeDynamicObject::onEnableCollisions(const X_LevelRuntimeDynamicObjectMessage_EnableCollisions& message)
{
    // Kept even while hidden, when the contact flags must stay off; the next showing applies it.
    m_blocksCharacters = message.getEnable();
    // A switched-on blocker must also sense the characters it moves into; projectiles keep hitting what they hit.
    if (!m_hidden) {
        setSensesContacts(m_blocksCharacters);
        // With projectile blocking on, switching characters off gives false || true, so the object
        // stays touchable for projectiles.
        setTouchable(m_blocksCharacters || m_blocksProjectiles);
    }
    updateDebugColour();
}

void X_LevelRuntimeDynamicObject::onAttachCamera(const X_CameraMessage_AttachToDO& message)
{
    // Only a warning: the camera is attached either way.
    if (!m_continuousUpdate) {
        X_Dump::printf("Warning: DO \"%s\" doesn't have continuous update on while attaching camera to it\n",
                       o_printable(m_name).c_str());
    }
    attachToDO(message, this);
}

void X_LevelRuntimeDynamicObject::onEnableContinuousUpdate(
    const X_LevelRuntimeDynamicObjectMessage_EnableContinuousUpdate& message)
{
    m_continuousUpdate = message.getEnable();
    updateDebugColour();
}

void X_LevelRuntimeDynamicObject::onSetHitpoints(const X_LevelRuntimeDynamicObjectMessage_SetHitpoints& message)
{
    m_hitpoints = message.getHitpoints();
}

// Both kinds of blocking give red plus blue, projectiles alone red, characters alone blue, and
// anything untouchable, such as a hidden object, green. It reads isTouchable(), so it has to run
// after the contact flags are set.
void X_LevelRuntimeDynamicObject::updateDebugColour()
{
    G_Color colour = getDebugColour();
    colour.b = 0;
    colour.g = 0;
    colour.r = 0;
    if (isTouchable() && m_blocksProjectiles && m_blocksCharacters) {
        colour.b = 255;
        colour.r = 255;
    } else if (isTouchable() && m_blocksProjectiles) {
        colour.r = 255;
    } else if (isTouchable() && m_blocksCharacters) {
        colour.b = 255;
    } else {
        colour.g = 255;
    }
    setDebugColour(colour);
}

// ---- engine object and collision geometry

P_BaseObject* X_LevelRuntimeDynamicObject::getEngineObject(bool)
{
    // Callers get null for a hidden object as well as for one without an engine object;
    // getShownEngineObject ignores the hiding.
    if (m_hidden || !m_engineObject) {
        return nullptr;
    }
    // The sphere stands at the mesh centre; the engine object at the mesh's origin.
    M43 place = getMatrix();
    // The centre offset is in mesh space, so it is turned into the object's orientation before it
    // is taken off. Unrotated, a sphere at (5, 0, 3) with local centre (0, 0, 2) puts the engine
    // object at (5, 0, 1).
    place.t = place.t - place.rotateDirection(getLocalCentre());
    m_engineObject->setLocalTransform(place);
    m_engineObject->invalidateMatrices();
    return m_engineObject;
}

P_BaseObject* X_LevelRuntimeDynamicObject::getShownEngineObject()
{
    return m_engineObject;
}

X_LevelDBImportBSP* X_LevelRuntimeDynamicObject::getCollisionGeometry()
{
    return m_importMesh ? m_importMesh->getCollisionTree() : nullptr;
}

bool X_LevelRuntimeDynamicObject::addMovementListener(X_LevelRuntimeObjectBase* object)
{
    if (m_hidden) {
        return false;
    }
    return X_LevelRuntimeFSM::addMovementListener(object);
}

// ---- save and load

void X_LevelRuntimeDynamicObject::save(O_MemoryFile& file)
{
    file.createChunk(kChunk, kChunkVersion);
    X_LevelRuntimeFSM::save(file);
    // The first two flags are true when there is no such animation. load reads the values in
    // exactly this order, so a change here needs the same change there and a new chunk version.
    file << (m_currentAnimation == nullptr) << (m_stoppedAnimation == nullptr) << m_currentAnimationName << m_time
         << m_stoppedTime << m_pauseRemaining << m_inverted << m_hidden << m_hitpoints << m_committedTime
         << m_continuousUpdate << m_blocksProjectiles << m_blocksCharacters;
    std::os held;
    // Only a pointer to the stopped animation is kept, so its name is found by searching the
    // table; the name stays empty when nothing is stopped.
    for (const auto& entry : m_animations) {
        if (m_stoppedAnimation && entry.second.get() == m_stoppedAnimation) {
            held = entry.first;
        }
    }
    file << held;
    file.closeChunk();
}

void X_LevelRuntimeDynamicObject::load(O_MemoryFile& file, X_LevelRuntimeRoomContainer& rooms)
{
    const std::os subject = O_STR("dynamic object \"%s\"", o_printable(m_name).c_str());
    const unsigned version = O_ChunkVersions::upTo(kChunkVersion)
                                 .open<O_MemoryFileException_WrongChunk>(file, kChunk, subject.c_str(),
                                                                         O_ChunkVersions::Wording::HasAChunkOf);
    // The machine's chunk is stepped over first and read last: its reader leaves the object as it was when it
    // refuses, and every value of this chunk is read and checked before anything changes.
    const unsigned machineAt = file.getPosition();
    const O_MemoryFile::Chunk machine = file.peekChunk();
    if (!machine.isValid() || machine.getID() != X_LevelRuntimeFSM::kChunk) {
        O_Exception::raise<O_MemoryFileException_WrongChunk>("%s: %s has no state-machine chunk at byte %u",
                                                             file.getFilename(), subject.c_str(), machineAt);
    }
    file.skipChunk();
    // The animation times stay within their animations, but a pause and the hitpoints come from the scripts'
    // messages unchecked: only the bounds of any level hold for them.
    X_SavedValues<O_MemoryFileException_WrongChunk> values(file, subject.c_str());
    std::os currentName;
    float time = 0.0f;
    float stoppedTime = 0.0f;
    float pause = 0.0f;
    float hitpoints = 0.0f;
    float committedTime = 0.0f;
    const bool noCurrent = values.readFlag("no-animation flag");
    const bool noStopped = values.readFlag("no-stopped-animation flag");
    // The animations are looked up as they are read: a name the object lacks would play nothing and be saved again.
    const auto isAnimation = [this](const std::os& name) { return name.empty() || lookUp(name) != nullptr; };
    currentName = values.readName("animation", isAnimation, "which the object lacks");
    values.read(time, "animation time", X_SavedNumbers::kNotNegative);
    values.read(stoppedTime, "stopped animation time", X_SavedNumbers::kNotNegative);
    values.read(pause, "pause");
    const bool inverted = values.readFlag("inverted flag");
    const bool hidden = values.readFlag("hidden flag");
    values.read(hitpoints, "hitpoints");
    values.read(committedTime, "committed animation time", X_SavedNumbers::kNotNegative);
    const bool continuous = values.readFlag("continuous-update flag");
    const bool blocksProjectiles = values.readFlag("blocks-projectiles flag");
    const bool blocksCharacters = values.readFlag("blocks-characters flag");
    // Chunks before version 2 hold no name for the stopped animation, so the current name stands
    // in: a version 1 chunk with the name "open" and a false no-stopped flag gives "open" as the
    // stopped animation.
    std::os heldName = noStopped ? std::os() : currentName;
    if (version >= 2) {
        heldName = values.readName("stopped animation", isAnimation, "which the object lacks");
    }
    X_LevelRuntimeDynamicObjectAnimation* current = nullptr;
    X_LevelRuntimeDynamicObjectAnimation* stopped = nullptr;
    // The name can be saved without a running animation, so the flag decides whether it plays; the
    // name itself is restored either way.
    if (!currentName.empty() && !noCurrent) {
        current = lookUp(currentName);
    }
    if (!noStopped && !heldName.empty()) {
        stopped = lookUp(heldName);
    }
    // Both positions become signed before the subtraction, since the step goes backwards: from
    // byte 260 to a machine chunk at 100 it is -160, which unsigned arithmetic would wrap.
    file.seek(static_cast<int>(machineAt) - static_cast<int>(file.getPosition()), O_MemoryFile::kSeekCurrent);
    X_LevelRuntimeFSM::load(file, rooms);
    // The machine's reader ends before this object's own values, which were taken above, so the
    // rest of the chunk is stepped over.
    file.skipChunk();

    m_currentAnimation = current;
    m_stoppedAnimation = stopped;
    m_currentAnimationName = currentName;
    m_time = time;
    m_stoppedTime = stoppedTime;
    m_pauseRemaining = pause;
    m_inverted = inverted;
    m_hidden = hidden;
    m_hitpoints = hitpoints;
    m_committedTime = committedTime;
    m_continuousUpdate = continuous;
    m_blocksProjectiles = blocksProjectiles;
    m_blocksCharacters = blocksCharacters;
    // The flags are set directly rather than through onHide, which would compare with the state
    // just loaded and restart riders.
    if (m_hidden) {
        setSensesContacts(false);
        setTouchable(false);
        setHitTarget(false);
    } else {
        setContactFlags();
    }
    updateDebugColour();
}
