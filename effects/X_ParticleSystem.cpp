/*
 * Runs a particle effect from its description to its release: init() completes what loading or
 * copying a template brought in, place() sets the room object at its part, and update() steps the
 * simulation there. Placement and offset are kept apart and joined only when the engine transform
 * is written. Particles are not saved; load() restores the run time and sets m_needsInitialUpdate,
 * from which the next update() simulates them again.
 */
#include "effects/X_ParticleSystem.h"

#include "effects/X_ParticleSystemReceiver.h"

#include "messages/X_ObjectIDImplementation.h"
#include "messages/X_SavedNumbers.h"
#include "messages/X_TimeUpdate.h"

#include "O_ChunkVersions.h"
#include "O_Exception.h"
#include "O_MemoryFile.h"
#include "P_PrimitiveInstance.h"

#include <cstring>

namespace {
// The target needs length + 1 bytes, since strncpy writes no terminator when the source fills the
// length. With 11, a 14-character name keeps its first 11; null gives an empty name.
void copyCut(char* target, std::size_t length, const char* source)
{
    std::strncpy(target, source ? source : "", length);
    target[length] = '\0';
}
} // namespace

X_ParticleSystem::X_ParticleSystem()
{
    clearMembership();
    resetFields();
    // m_inScene is already false here, so this resets the base classes without notifying an owner.
    release();
}

X_ParticleSystem::X_ParticleSystem(const char* fileName, bool sorting, bool looping, float initialUpdateLength,
                                   float invisibleTimeout)
    : PS_ParticleSystem(fileName, kGravity), X_LevelRuntimeSphereObjectBase(kRadius, kFlags)
{
    clearMembership();
    resetFields();
    init(nullptr, sorting, looping, initialUpdateLength, invisibleTimeout);
}

X_ParticleSystem::~X_ParticleSystem()
{
    release();
}

void X_ParticleSystem::loadDescription(const char* fileName, bool sorting, bool looping, float initialUpdateLength,
                                       float invisibleTimeout)
{
    release();
    try {
        PS_ParticleSystem::loadFromFile(fileName, kGravity);
        X_LevelRuntimeSphereObjectBase::reinitialise(kRadius, kFlags);
        clearMembership();
        init(nullptr, sorting, looping, initialUpdateLength, invisibleTimeout);
    } catch (...) {
        release();
        throw;
    }
}

void X_ParticleSystem::makeInstanceOf(X_ParticleSystem& templateSystem)
{
    // The template must be another object, because this clears the target before the copy reads
    // its source. A target already initialised also loses its pool, so setPool() has to follow.
    release();
    try {
        PS_ParticleSystem::copyFrom(templateSystem);
        X_LevelRuntimeSphereObjectBase::operator=(templateSystem);
        clearMembership();
        init(&templateSystem, templateSystem.m_sorting, templateSystem.m_looping, templateSystem.m_initialUpdateLength,
             templateSystem.m_invisibleTimeout);
    } catch (...) {
        release();
        throw;
    }
}

// Needs the description in place, because sorting is switched on the primitive instances that
// exist now. With a template, its settings win over the arguments.
void X_ParticleSystem::init(X_ParticleSystem* templateSystem, bool sorting, bool looping, float initialUpdateLength,
                            float invisibleTimeout)
{
    m_inScene = true;
    setSensesContacts(false);
    setTouchable(false);
    m_sorting = sorting;
    m_looping = looping;
    m_initialUpdateLength = initialUpdateLength;
    m_invisibleTimeout = invisibleTimeout;
    m_templateSystem = templateSystem;
    m_needsInitialUpdate = true;
    m_runTime = 0.0f;
    if (templateSystem) {
        templateSystem->m_isTemplate = true;
        std::memcpy(m_parentName, templateSystem->m_parentName, sizeof m_parentName);
        std::memcpy(m_materialName, templateSystem->m_materialName, sizeof m_materialName);
        m_offsetMatrix = templateSystem->m_offsetMatrix;
        m_sorting = templateSystem->m_sorting;
        m_looping = templateSystem->m_looping;
        m_initialUpdateLength = templateSystem->m_initialUpdateLength;
        m_invisibleTimeout = templateSystem->m_invisibleTimeout;
    }
    // The owner steps the system, so that a system nobody sees costs nothing.
    setExternallyUpdated(true);
    for (int i = 0; i < getPrimitiveCount(); ++i) {
        if (P_PrimitiveInstance* instance = getPrimitiveInstance(i)) {
            if (m_sorting) {
                instance->enableSorting();
            } else {
                instance->disableSorting();
            }
        }
    }
}

void X_ParticleSystem::release()
{
    // Set by init(), not by place(), so a template that was never placed comes through here too,
    // while a second release() skips it. The owner is told before the membership is cleared.
    if (m_inScene) {
        P_BaseObject::remove();
        if (X_ParticleSystemReceiver* owner = getListOwner()) {
            owner->forgetSystem(this);
        }
        resetFields();
    }
    clearMembership();
    PS_ParticleSystem::release();
    X_LevelRuntimeSphereObjectBase::release();
}

void X_ParticleSystem::resetFields()
{
    m_inScene = false;
    m_templateSystem = nullptr;
    m_isTemplate = false;
    m_parentName[0] = '\0';
    m_materialName[0] = '\0';
    m_offsetMatrix = M43();
    m_sorting = false;
    m_looping = false;
    m_needsInitialUpdate = true;
    m_lastUpdateFrame = -1;
    m_runTime = 0.0f;
    m_pool = nullptr;
    m_initialUpdateLength = 0.0f;
    m_invisibleTimeout = 0.0f;
    m_elapsedTime = 0.0f;
}

// Settings, names, offset, template and pool stay, so the system can run again without loading.
// Only the simulation and its clocks go back.
void X_ParticleSystem::restart()
{
    PS_ParticleSystem::restart();
    m_elapsedTime = 0.0f;
    m_runTime = 0.0f;
    m_lastUpdateFrame = -1;
    m_needsInitialUpdate = true;
}

X_ParticleSystem::M43 X_ParticleSystem::getPlacementMatrix() const
{
    M43 placement;
    placement.multiply(m_offsetMatrix, getMatrix());
    return placement;
}

void X_ParticleSystem::writePlacement()
{
    accessLocalTransform() = getPlacementMatrix();
    invalidateMatrices();
}

void X_ParticleSystem::update(const X_TimeUpdate& timeUpdate)
{
    const int frame = getGameFrameNumber();
    if (m_lastUpdateFrame == frame) {
        return;
    }
    // The engine object's own transform is the camera's business between updates; the simulation places the
    // particles at the effect's placement.
    const M43 kept = getLocalTransform();
    writePlacement();
    if (m_needsInitialUpdate) {
        // m_runTime is above 0 here only after a load: 0.2 loaded and a length of 0.05 give steps
        // of 0.1, 0.1 and 0.05. The run-ahead is not added to m_runTime, or a later save and load
        // would count it twice.
        forEachInitialStep(m_runTime + m_initialUpdateLength, [this](float step) { PS_ParticleSystem::update(step); });
        m_needsInitialUpdate = false;
    }
    const float delta = timeUpdate.getDelta();
    PS_ParticleSystem::update(delta);
    m_runTime += delta;
    accessLocalTransform() = kept;
    invalidateMatrices();

    // Every emitter ended inside this step: a looping effect starts over with the time left.
    if (m_looping && !isEmissionStopped() && delta > getEmissionTime()) {
        // With a delta of 0.05 and an emission time of 0.02, the new round gets 0.03. The
        // placement must be written again because the kept transform was just put back, and
        // m_runTime then counts the current round only.
        const float left = delta - getEmissionTime();
        restartEmitters();
        writePlacement();
        m_runTime = left;
        PS_ParticleSystem::update(left);
        accessLocalTransform() = kept;
        invalidateMatrices();
    }
    // A light reaches into the neighbouring rooms, so the effect must be listed and drawn there too.
    const bool lit = isLightOn();
    // kFlags starts a system with both settings on; the first update turns them off for an unlit
    // one, and later updates follow the light.
    setListedPerRoom(lit);
    setJoinsNeighbourScenes(lit);
    m_lastUpdateFrame = frame;
}

void X_ParticleSystem::place(X_LevelRuntimeRoom* room, const M43& placement, const M43& offset)
{
    // The room object stands at the placement without the offset, which enters only through
    // getPlacementMatrix() when the engine transform is written.
    X_LevelRuntimeObjectBase::place(room, placement.t, placement.R);
    m_offsetMatrix = offset;
}

void X_ParticleSystem::updateRooms()
{
    updateRoomMemberships();
}

void X_ParticleSystem::addElapsedTime(const X_TimeUpdate& timeUpdate)
{
    // Only restart() and resetFields() set this back to 0. The timeout test is strict: with a
    // timeout of 2, exactly 2 seconds is not yet out.
    m_elapsedTime += timeUpdate.getDelta();
}

void X_ParticleSystem::setParentName(const char* name)
{
    copyCut(m_parentName, kParentNameLength, name);
}

void X_ParticleSystem::setMaterialName(const char* name)
{
    copyCut(m_materialName, kMaterialNameLength, name);
}

P_BaseObject* X_ParticleSystem::getEngineObject(bool lastUse)
{
    writePlacement();
    enable(lastUse);
    return static_cast<PS_ParticleSystem*>(this);
}

int X_ParticleSystem::getClassID() const
{
    return X_ObjectIDImplementation<X_ParticleSystem>::getClassID();
}

void X_ParticleSystem::save(O_MemoryFile& file)
{
    file.createChunk(kChunk, kChunkVersion);
    X_LevelRuntimeObjectBase::save(file);
    // readSavedFields() reads these in the same order. Offset, looping, sorting and timeouts are
    // not written, so the loading object must already have them.
    file << std::os(m_parentName) << m_runTime << isEmissionStopped();
    file.closeChunk();
}

X_ParticleSystem::SavedFields X_ParticleSystem::readSavedFields(O_MemoryFile& file, const ParentKnown& parentKnown)
{
    const unsigned at = file.getPosition();
    const unsigned version = O_ChunkVersions::only(kChunkVersion)
                                 .open<O_MemoryFileException_WrongChunk>(file, kChunk, "particle system chunk");
    try {
        SavedFields fields;
        fields.levelObjectAt = file.getPosition();
        const O_MemoryFile::Chunk base = file.peekChunk();
        if (!base.isValid() || base.getID() != X_LevelRuntimeObjectBase::kChunk) {
            O_Exception::raise<O_MemoryFileException_WrongChunk>(
                "%s: particle system chunk at byte %u has no level-object chunk", file.getFilename(), at);
        }
        // Stepped over for now, because reading it would change an object; callers return to
        // levelObjectAt once the other fields have passed.
        file.skipChunk();
        X_SavedValues<O_MemoryFileException_WrongChunk> values(file, "particle system chunk");
        // A system starts only on a part its owner has.
        fields.parentName = values.readName(
            "parent object", [&parentKnown](const std::os& name) { return !parentKnown || parentKnown(name); },
            "which the object lacks");
        // Counted up from 0 by the frames' times.
        values.read(fields.runTime, "run time", X_SavedNumbers::kNotNegative);
        fields.emissionStopped = values.readFlag("emission-stopped flag");
        return fields;
    } catch (O_MemoryFileException* e) {
        // Failures inside the chunk leave as one exception type with file, byte and version; those
        // from opening it pass through as raised.
        O_Exception::raiseWrapping<O_MemoryFileException_WrongChunk>(
            *e, "%s: particle system chunk at byte %u, version %u, cannot be read: %s", file.getFilename(), at, version,
            e->getErrorMessage());
    }
}

void X_ParticleSystem::checkChunk(O_MemoryFile& file, X_LevelRuntimeRoomContainer& rooms,
                                  const ParentKnown& parentKnown)
{
    const unsigned levelObjectAt = readSavedFields(file, parentKnown).levelObjectAt;
    // The target lies behind the position, hence the signed casts: from byte 100 back to 40 is
    // -60, which unsigned subtraction would wrap.
    file.seek(static_cast<int>(levelObjectAt) - static_cast<int>(file.getPosition()), O_MemoryFile::kSeekCurrent);
    // The level object's own reader checks its placement; a system of no description takes it for the check.
    X_ParticleSystem scratch;
    // The qualified call reads the inner chunk alone; a plain load() would run this class's reader
    // and expect the outer chunk.
    scratch.X_LevelRuntimeObjectBase::load(file, rooms);
    file.skipChunk();
}

void X_ParticleSystem::load(O_MemoryFile& file, X_LevelRuntimeRoomContainer& rooms)
{
    // The fields behind the level object's chunk are read and checked first; that chunk's own reader leaves the
    // object as it was when it refuses, so nothing changes unless everything reads.
    const SavedFields fields = readSavedFields(file);
    file.seek(static_cast<int>(fields.levelObjectAt) - static_cast<int>(file.getPosition()),
              O_MemoryFile::kSeekCurrent);
    X_LevelRuntimeObjectBase::load(file, rooms);
    file.skipChunk();

    setLastRenderedFrame(-1);
    setParentName(fields.parentName.c_str());
    m_runTime = fields.runTime;
    // Only a saved true is acted on; with false, emission keeps the state it had before the load.
    if (fields.emissionStopped) {
        stopEmission(true);
    }
    m_needsInitialUpdate = true;
    m_lastUpdateFrame = -1;
}
