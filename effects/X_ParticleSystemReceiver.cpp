/*
 * Runs the particle effects attached to an object. Checking a start message also loads the
 * particle's factory; receiving it takes a system from the service, places it and puts it in the
 * list. update makes the listed systems follow their owner, advances those drawn in the last frame
 * and gives spent ones back. The systems are borrowed, so the list has to be emptied through
 * giveBack before the service pointer changes. save writes the list to a chunk, and load replaces
 * the list once the whole chunk has been read.
 */
#include "effects/X_ParticleSystemReceiver.h"

#include "effects/X_ParticleSystem.h"
#include "effects/X_ParticleSystemException.h"
#include "effects/X_ParticleSystemInterface.h"
#include "effects/X_ParticleSystemMessage.h"
#include "messages/X_SavedNumbers.h"
#include "runtime/X_LevelRuntimeRoom.h"

#include "O_ChunkVersions.h"
#include "O_Exception.h"
#include "O_MemoryFile.h"
#include "O_Profile.h"
#include "O_String.h"

#include <cmath>
#include <strings.h>
#include <vector>

namespace {
using M43 = M_Matrix4x3Template<float>;

bool sParticleParentalLock = false;
bool sDrawParticles = false;

bool sameName(const char* a, const char* b)
{
    return strcasecmp(a ? a : "", b ? b : "") == 0;
}
} // namespace

X_ParticleSystemReceiver::X_ParticleSystemReceiver(X_ParticleSystemInterface* service)
{
    setService(service);
}

X_ParticleSystemReceiver::~X_ParticleSystemReceiver()
{
    removeAll();
    // Systems of an unbound part have nobody to go back to; they only leave the list.
    while (X_ParticleSystem* system = m_systems.getFirstChild()) {
        m_systems.remove(system);
    }
}

M43 X_ParticleSystemReceiver::getAttachmentTransform(const char*)
{
    return M43();
}

void X_ParticleSystemReceiver::setService(X_ParticleSystemInterface* service)
{
    // Comes first, because giveBack needs the old service to return its systems to. A null service
    // also counts as bound: start messages then pass the first check and are dropped on receipt.
    removeAll();
    m_service = service;
    m_initialised = true;
}

void X_ParticleSystemReceiver::copyFrom(const X_ParticleSystemReceiver& other)
{
    // Without this test, removeAll would clear m_service before it is read below, and the part
    // would lose its service. Only the binding is copied; the other part keeps its running
    // systems.
    if (&other == this) {
        return;
    }
    removeAll();
    m_service = other.m_service;
    m_initialised = true;
}

void X_ParticleSystemReceiver::removeAll()
{
    if (!m_initialised) {
        return;
    }
    releaseAllSystems();
    m_service = nullptr;
    m_initialised = false;
}

void X_ParticleSystemReceiver::releaseAllSystems()
{
    while (X_ParticleSystem* system = m_systems.getFirstChild()) {
        giveBack(system);
    }
}

void X_ParticleSystemReceiver::forgetSystem(X_ParticleSystem* system)
{
    m_systems.remove(system);
}

void X_ParticleSystemReceiver::giveBack(X_ParticleSystem* system)
{
    // The system is reset, out of the level and off the list before the service gets it. From then
    // on the pool may hand it to another owner, so it must not be touched here again.
    system->restart();
    system->removeFromLevel();
    m_systems.remove(system);
    if (m_service) {
        m_service->releaseParticleSystem(system);
    }
}

void X_ParticleSystemReceiver::follow(X_ParticleSystem& system)
{
    X_LevelRuntimeRoom* room = system.getRoom();
    M43 placement = system.getMatrix();
    getReceiverPlacement(room, placement);
    system.place(room, placement, getAttachmentTransform(system.getParentName()));
}

void X_ParticleSystemReceiver::update(const X_TimeUpdate& timeUpdate, bool active)
{
    if (getCount() == 0) {
        return;
    }
    const O_Profile section("Particle Cont");
    if (active) {
        for (X_ParticleSystem* system = getFirstSystem(); system; system = system->getNextSibling()) {
            follow(*system);
        }
    }
    // A system counts as seen if it was drawn in the frame before this one: in frame 101, its last
    // rendered frame must be 100. With 99, or when the part is not active, it is not updated, and
    // only its time out of sight can end it.
    const int lastFrame = getGameFrameNumber() - 1;
    for (X_ParticleSystem* system = getFirstSystem(); system;) {
        // Read first, since giveBack takes the system off the list.
        X_ParticleSystem* next = system->getNextSibling();
        const O_Profile systemSection("Particle Sys.");
        system->addElapsedTime(timeUpdate);
        // A looping system may leave only once its emission was stopped; others may leave as soon
        // as they are inactive or timed out.
        const bool mayGo = !system->isLooping() || system->isEmissionStopped();
        if (active && system->getLastRenderedFrame() == lastFrame) {
            system->update(timeUpdate);
            if (!system->isActive() && mayGo) {
                giveBack(system);
            }
        } else if (system->isInvisibleTimedOut() && mayGo) {
            giveBack(system);
        }
        system = next;
    }
    if (active) {
        for (X_ParticleSystem* system = getFirstSystem(); system; system = system->getNextSibling()) {
            if (system->getLastRenderedFrame() != lastFrame) {
                continue;
            }
            P_BaseObject& engineObject = *static_cast<PS_ParticleSystem*>(system);
            if (engineObject.getFlags() & P_BaseObject::FLAG_EXPLICIT_SPHERE) {
                const M_Vector3Template<float>& offset = system->getOffsetMatrix().t;
                // The offset's length is added to the bounding radius, so that a sphere around the
                // unshifted position still covers the shifted effect: offset (3, 4, 0) gives a
                // reach of 5, and a bounding radius of 2 becomes 7.
                const float reach = std::sqrt(offset.x * offset.x + offset.y * offset.y + offset.z * offset.z);
                system->setRadius(engineObject.getBoundingRadius() + reach);
            }
            system->updateRooms();
        }
    }
    if (sDrawParticles) {
        for (X_ParticleSystem* system = getFirstSystem(); system; system = system->getNextSibling()) {
            if (X_LevelRuntimeRoom* room = system->getRoom()) {
                P_BaseObject& engineObject = *static_cast<PS_ParticleSystem*>(system);
                room->addDebugSphere(system->getMatrix().transformPoint(system->getOffsetMatrix().t),
                                     engineObject.getBoundingRadius(), kDebugColour);
            }
        }
    }
}

void X_ParticleSystemReceiver::stopAllEmissions()
{
    // The systems stay listed. A stopped looping one now passes the mayGo test, so update gives it
    // back once it is inactive or has been out of sight too long.
    for (X_ParticleSystem* system = getFirstSystem(); system; system = system->getNextSibling()) {
        system->stopEmission(true);
    }
}

bool X_ParticleSystemReceiver::isFinished() const
{
    for (X_ParticleSystem* system = getFirstSystem(); system; system = system->getNextSibling()) {
        // Unlike update, this does not ask whether emission was stopped: a looping system counts
        // as unfinished while it is listed. An empty list is finished.
        if (system->isLooping() || system->isActive()) {
            return false;
        }
    }
    return true;
}

bool X_ParticleSystemReceiver::isIdle() const
{
    const int lastFrame = getGameFrameNumber() - 1;
    for (X_ParticleSystem* system = getFirstSystem(); system; system = system->getNextSibling()) {
        if (system->getLastRenderedFrame() == lastFrame) {
            return false;
        }
    }
    return true;
}

void X_ParticleSystemReceiver::setTransform(const M43& transform)
{
    for (X_ParticleSystem* system = getFirstSystem(); system; system = system->getNextSibling()) {
        // The transform is combined with the present emitter matrix, so calls add up: passing the
        // same one twice applies it twice. The flag set below makes update widen the radius by the
        // offset.
        M43 emitter;
        emitter.multiply(system->getEmitterMatrix(), transform);
        system->setEmitterMatrix(emitter);
        static_cast<PS_ParticleSystem*>(system)->setFlag(P_BaseObject::FLAG_EXPLICIT_SPHERE);
    }
}

bool X_ParticleSystemReceiver::restartMatching(const X_ParticleSystemMessage_PlayAnimation& message)
{
    for (X_ParticleSystem* system = getFirstSystem(); system; system = system->getNextSibling()) {
        if (sameName(system->P_UserData::getName(), message.getSystemName().c_str()) &&
            sameName(system->getMaterialName(), message.getMaterialName())) {
            system->restart();
            return true;
        }
    }
    return false;
}

void X_ParticleSystemReceiver::checkStartEffect(const X_ParticleSystemMessage_PlayAnimation& message)
{
    if (!m_initialised) {
        O_Exception::raise<X_ParticleSystemException>("PS_StartEffect( %s, %s ): the object runs no particle systems",
                                                      o_printable(message.getSystemName()).c_str(),
                                                      o_printable(message.getObjectName()).c_str());
    }
    // A world set up without the service (a level loaded by a tool) shows no effects: only the part is checked.
    if (m_service) {
        // Loads the factory now, since getParticleSystem gives null for a name never loaded. An
        // undefined name throws from here, before the part is looked at.
        m_service->preloadForMessage(message);
    }
    if (!hasAttachmentPoint(message.getObjectName().c_str())) {
        O_Exception::raise<X_ParticleSystemException_ParentObjectNotFound>(
            "Particle system \"%s\" parent object \"%s\" not found.", o_printable(message.getSystemName()).c_str(),
            o_printable(message.getObjectName()).c_str());
    }
}

void X_ParticleSystemReceiver::receiveStartEffect(const X_ParticleSystemMessage_PlayAnimation& message)
{
    if (!m_service) {
        return;
    }
    const char* name = message.getSystemName().c_str();
    // Also false for a name whose factory was never loaded, so such an effect is dropped here
    // without an error.
    if (!m_service->isEnabledAtDetailLevel(name)) {
        return;
    }
    if (sParticleParentalLock && m_service->isAdultContent(name)) {
        return;
    }
    X_ParticleSystem* system = m_service->getParticleSystemForMessage(message);
    if (!system) {
        return;
    }
    // Set before placing, as the attachment is looked up by the name the system keeps; follow
    // reads the same one later.
    system->setParentName(message.getObjectName().c_str());
    X_LevelRuntimeRoom* room = nullptr;
    M43 placement;
    getReceiverPlacement(room, placement);
    system->place(room, placement, getAttachmentTransform(system->getParentName()));
    m_systems.pushFront(this, system);
}

void X_ParticleSystemReceiver::checkStopAllEmissions(const X_ParticleSystemMessage_StopEmission& message)
{
    const O_Profile section("checksynPS_StopEm");
    if (!m_initialised) {
        O_Exception::raise<X_ParticleSystemException>("PS_StopAllEmissions( %s ): the object runs no particle systems",
                                                      o_printable(message.getObjectName()).c_str());
    }
    if (m_service) {
        m_service->checkStopMessage(message);
    }
    if (!hasAttachmentPoint(message.getObjectName().c_str())) {
        O_Exception::raise<X_ParticleSystemException_ParentObjectNotFound>(
            "Particle system parent object \"%s\" not found.", o_printable(message.getObjectName()).c_str());
    }
}

void X_ParticleSystemReceiver::receiveStopAllEmissions(const X_ParticleSystemMessage_StopEmission& message)
{
    for (X_ParticleSystem* system = getFirstSystem(); system; system = system->getNextSibling()) {
        // An empty name stops just the systems started with no part named, not every system.
        if (sameName(system->getParentName(), message.getObjectName().c_str())) {
            system->stopEmission(true);
        }
    }
}

void X_ParticleSystemReceiver::save(O_MemoryFile& file) const
{
    file.createChunk(kChunk, kChunkVersion);
    file << static_cast<int>(getCount());
    for (X_ParticleSystem* system = getFirstSystem(); system; system = system->getNextSibling()) {
        file << std::os(system->P_UserData::getName()) << std::os(system->getMaterialName());
        system->save(file);
    }
    file.closeChunk();
}

// Works in two passes. The first reads every entry, checks names and chunks and loads the
// factories, without touching the running systems; the second makes the new systems aside. Only
// then are the running ones released and the new ones listed, so an earlier failure leaves the
// list as it was. A count of zero ends with an empty list.
void X_ParticleSystemReceiver::load(O_MemoryFile& file, X_LevelRuntimeRoomContainer& rooms)
{
    const unsigned at = file.getPosition();
    const unsigned version = O_ChunkVersions::only(kChunkVersion)
                                 .open<O_MemoryFileException_WrongChunk>(file, kChunk, "particle-system chunk");
    try {
        // Each entry holds at least two string lengths and a chunk header.
        const unsigned count = file.readCount(20, "particle systems");
        const unsigned first = file.getPosition();
        std::os name;
        std::os material;
        X_SavedValues<X_ParticleSystemException_ParticleSystemNotFound> values(file, "particle-system chunk");
        for (unsigned i = 0; i < count; ++i) {
            const unsigned nameAt = file.getPosition();
            file >> name >> material;
            if (!m_service) {
                // A part bound to no service (a check of the chunk) has no content to look the names up in.
                X_ParticleSystem::checkChunk(file, rooms);
                continue;
            }
            bool defined = true;
            // The exception becomes a flag so that the failure can be told with the name's place
            // in the file. Loading the factory here is also what lets getParticleSystem find the
            // particle in the second pass.
            try {
                m_service->loadFactory(name.c_str());
            } catch (X_ParticleSystemException_ParticleSystemNotFound*) {
                defined = false;
            }
            values.checkName(nameAt, name, "particle system", defined, "which the content lacks");
            // A string is stored as a four-byte length and its characters: with the name "smoke"
            // at byte 100, the material starts at 100 + 4 + 5 = 109.
            values.checkName(nameAt + 4 + static_cast<unsigned>(name.size()), material, "material",
                             m_service->isStartedMaterial(material.c_str()), "which no surface has");
            // The system keeps its parent's name cut to its length: a name of that length may stand for a longer
            // part's and cannot be looked up; a longer one was never written.
            X_ParticleSystem::checkChunk(file, rooms, [this](const std::os& parent) {
                return parent.size() == X_ParticleSystem::kParentNameLength ||
                       (parent.size() < X_ParticleSystem::kParentNameLength && hasAttachmentPoint(parent.c_str()));
            });
        }

        file.seek(static_cast<int>(first) - static_cast<int>(file.getPosition()), O_MemoryFile::kSeekCurrent);
        // The loaded systems are made aside: a system the pools cannot hand out or that refuses its chunk leaves the
        // running ones as they were.
        std::vector<X_ParticleSystem*> loaded;
        try {
            for (unsigned i = 0; i < count; ++i) {
                file >> name >> material;
                X_ParticleSystem* system =
                    m_service ? m_service->getParticleSystem(name.c_str(), material.c_str()) : nullptr;
                // The entry's chunk has to be passed over, or the next name would be read from
                // inside it.
                if (!system) {
                    file.peekChunk();
                    file.skipChunk();
                    continue;
                }
                // Recorded before its chunk is read, so that the catch below returns it too if
                // load throws.
                loaded.push_back(system);
                system->load(file, rooms);
            }
            file.skipChunk();
        } catch (...) {
            for (X_ParticleSystem* system : loaded) {
                m_service->releaseParticleSystem(system);
            }
            throw;
        }
        releaseAllSystems();
        for (X_ParticleSystem* system : loaded) {
            m_systems.pushFront(this, system);
        }
    } catch (O_MemoryFileException* e) {
        // Only file failures are wrapped, to add the chunk's position and version; exceptions of
        // other types pass through unchanged.
        O_Exception::raiseWrapping<O_MemoryFileException_WrongChunk>(
            *e, "%s: particle-system chunk at byte %u, version %u, cannot be read: %s", file.getFilename(), at, version,
            e->getErrorMessage());
    }
}

void X_ParticleSystemReceiver::setParentalLock(bool on)
{
    sParticleParentalLock = on;
}

bool X_ParticleSystemReceiver::isParentalLockOn()
{
    return sParticleParentalLock;
}

// Takes effect at the next update of each receiver that has systems listed.
void X_ParticleSystemReceiver::setDrawParticles(bool on)
{
    sDrawParticles = on;
}

bool X_ParticleSystemReceiver::isDrawingParticles()
{
    return sDrawParticles;
}
