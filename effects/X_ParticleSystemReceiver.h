#pragma once

// The particle-system part of an object that runs effects (state machines with their dynamic objects and
// triggers, projectiles, weapon sets, skin items, characters): the list of its running systems, started by
// PS_StartEffect at a part of the object (none named: the object itself), let die out by PS_StopAllEmissions,
// moved with the object, given back to the particle-system service once finished, and saved with the object.
// The owner answers which parts it has, where it stands and where a part is. Also the parental lock and the
// debug drawing switch, class-wide. Main thread only.

#include "runtime/X_ObjectChild.h"

#include "G_Color.h"
#include "M_Matrix4x3Template.h"

class O_MemoryFile;
class X_LevelRuntimeRoom;
class X_LevelRuntimeRoomContainer;
class X_ParticleSystem;
class X_ParticleSystemInterface;
class X_ParticleSystemMessage_PlayAnimation;
class X_ParticleSystemMessage_StopEmission;
class X_TimeUpdate;

class X_ParticleSystemReceiver
{
public:
    static constexpr unsigned kChunk = 0;
    static constexpr unsigned kChunkVersion = 1;
    static constexpr G_Color kDebugColour{0, 255, 255, 255};

    X_ParticleSystemReceiver() = default;
    explicit X_ParticleSystemReceiver(X_ParticleSystemInterface* service);
    virtual ~X_ParticleSystemReceiver();
    X_ParticleSystemReceiver(const X_ParticleSystemReceiver&) = delete;
    X_ParticleSystemReceiver& operator=(const X_ParticleSystemReceiver&) = delete;

    // ---- what the part asks its owner
    // Whether an effect can hang on the part of that name ("" the owner itself).
    virtual bool hasAttachmentPoint(const char* name) = 0;
    // The owner's room and transform; an owner that has none leaves them as they are.
    virtual void getReceiverPlacement(X_LevelRuntimeRoom*& room, M_Matrix4x3Template<float>& transform) = 0;
    // The part's transform within the owner; the owner itself by default.
    virtual M_Matrix4x3Template<float> getAttachmentTransform(const char* name);

    // Gives back what runs, then binds to the service (observed, never owned).
    void setService(X_ParticleSystemInterface* service);
    X_ParticleSystemInterface* getService() const { return m_service; }
    bool isBound() const { return m_initialised; }
    // Bound to the other's service, running nothing; nothing when other is this part.
    void copyFrom(const X_ParticleSystemReceiver& other);
    // Every running system given back, and the service forgotten.
    void removeAll();
    // Every running system given back; the binding stays.
    void releaseAllSystems();

    // Once per frame from the owner's update. active: the owner runs this frame, so its systems follow it and
    // those drawn in the last frame are simulated; systems that finished, or ran unseen past their timeout, go.
    void update(const X_TimeUpdate& timeUpdate, bool active);
    // Every system stops emitting; its particles live on.
    void stopAllEmissions();
    // No running system loops or is active.
    bool isFinished() const;
    // No running system was drawn in the previous frame.
    bool isIdle() const;
    int getCount() const { return m_systems.getChildCount(); }
    // The most recently started system first.
    X_ParticleSystem* getFirstSystem() const { return m_systems.getFirstChild(); }
    // Carries every running system's emitters by the transform.
    void setTransform(const M_Matrix4x3Template<float>& transform);
    // Restarts the first system of the message's system and material names (any case); false when none runs.
    bool restartMatching(const X_ParticleSystemMessage_PlayAnimation& message);

    // ---- PS_StartEffect and PS_StopAllEmissions
    // The checks load the effect's factory and throw X_ParticleSystemException_ParticleSystemNotFound for an
    // unknown effect, X_ParticleSystemException_ParentObjectNotFound for a part the owner does not have, and
    // X_ParticleSystemException for a part never bound (bound to a null service, only the part is checked).
    void checkStartEffect(const X_ParticleSystemMessage_PlayAnimation& message);
    // Starts nothing, silently, when unbound, when the effect is off at the detail level, or when it is adult
    // content under the parental lock.
    void receiveStartEffect(const X_ParticleSystemMessage_PlayAnimation& message);
    void checkStopAllEmissions(const X_ParticleSystemMessage_StopEmission& message);
    // The systems hung on the message's part (any case) stop emitting.
    void receiveStopAllEmissions(const X_ParticleSystemMessage_StopEmission& message);

    // Chunk 0, version 1: the count, then per system (first to last) its name, its material and its own chunk.
    void save(O_MemoryFile& file) const;
    // Reads and checks the whole chunk (version, count within the bytes, every name known to the content, every
    // system's chunk) before the running systems are given back; a refusal names the file and leaves them as
    // they were. The systems come back in the reverse of the saved order; an unbound part checks and skips them.
    void load(O_MemoryFile& file, X_LevelRuntimeRoomContainer& rooms);

    static void setParentalLock(bool on);
    static bool isParentalLockOn(); // false until set
    // Each system adds a debug sphere to its room every update.
    static void setDrawParticles(bool on);
    static bool isDrawingParticles();

private:
    friend class X_ParticleSystem;

    // Out of the list without giving it back (the system is going).
    void forgetSystem(X_ParticleSystem* system);
    void giveBack(X_ParticleSystem* system);
    void follow(X_ParticleSystem& system);

    X_ObjectParent<X_ParticleSystemReceiver, X_ParticleSystem> m_systems;
    X_ParticleSystemInterface* m_service = nullptr;
    bool m_initialised = false;
};
