#pragma once

// The particle-system part of an object in the level: the effects it runs, moved with it. It asks its owner
// whether an attachment point exists, where the owner stands and where an attachment point is. No system runs
// yet; the part keeps its place in the owner's save data so that saves written now read again once effects run.
// Also the parental-lock switch, set by the mode-switch build from the lock's state: with the lock on, the
// effects marked as adult content are not started. Main thread only.

#include "M_Matrix4x3Template.h"

class O_MemoryFile;
class X_LevelRuntimeRoom;
class X_LevelRuntimeRoomContainer;
class X_ParticleSystemImplementation;
class X_TimeUpdate;

class X_ParticleSystemReceiver
{
public:
    static constexpr unsigned kChunk = 0;
    static constexpr unsigned kChunkVersion = 1;

    X_ParticleSystemReceiver() = default;
    virtual ~X_ParticleSystemReceiver();
    X_ParticleSystemReceiver(const X_ParticleSystemReceiver&) = delete;
    X_ParticleSystemReceiver& operator=(const X_ParticleSystemReceiver&) = delete;

    // ---- what the part asks its owner
    virtual bool hasAttachmentPoint(const char* name) = 0;
    virtual void getReceiverPlacement(X_LevelRuntimeRoom*& room, M_Matrix4x3Template<float>& transform) = 0;
    virtual M_Matrix4x3Template<float> getAttachmentTransform(const char* name) = 0;

    // The service is observed, never owned.
    void setService(X_ParticleSystemImplementation* service) { m_service = service; }
    X_ParticleSystemImplementation* getService() const { return m_service; }
    // Stops every system and forgets the service.
    void release();
    void removeAll();
    // awake: whether the owner ran its placement update this frame.
    void update(const X_TimeUpdate& update, bool awake);
    // Running systems.
    int getCount() const { return 0; }
    // No running system was drawn in the previous frame.
    bool isIdle() const { return true; }
    // Carries every running system by the transform.
    void setTransform(const M_Matrix4x3Template<float>& transform);

    // Chunk 0, version 1: the system count, then the systems. load throws O_MemoryFileException_* (naming the
    // file) for another version or a count no game wrote.
    void save(O_MemoryFile& file) const;
    void load(O_MemoryFile& file, X_LevelRuntimeRoomContainer& rooms);

    static void setParentalLock(bool on);
    static bool isParentalLockOn(); // false until set

private:
    X_ParticleSystemImplementation* m_service = nullptr;
};
