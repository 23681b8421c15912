#pragma once

// A particle effect placed in the level: an engine particle system that is also a sphere object of the rooms and
// a member of its owner's list of running effects. Its owner attaches it to a part (the parent) with an offset,
// updates it once per frame and gives it back to its pool once it has died out. It carries the settings of its
// content definition: sorting, looping, how far to run it ahead when it starts, and how long it may run unseen.
// Templates are loaded from files and kept by the pools; instances share a template's description. Main thread
// only.

#include "effects/PS_ParticleSystem.h"

#include "runtime/X_LevelRuntimeShapes.h"
#include "runtime/X_ObjectChild.h"

#include "M_Matrix4x3Template.h"
#include "O_String.h"

#include <functional>

class O_MemoryFile;
class X_LevelRuntimeRoom;
class X_LevelRuntimeRoomContainer;
class X_ParticleSystemPool;
class X_ParticleSystemReceiver;
class X_TimeUpdate;

class X_ParticleSystem : public PS_ParticleSystem,
                         public X_LevelRuntimeSphereObjectBase,
                         public X_ObjectChild<X_ParticleSystemReceiver, X_ParticleSystem>
{
public:
    using M43 = M_Matrix4x3Template<float>;

    static constexpr unsigned kChunk = 0;
    static constexpr unsigned kChunkVersion = 1;
    static constexpr std::size_t kParentNameLength = 11;
    static constexpr std::size_t kMaterialNameLength = 27;
    // Running ahead never simulates more than this, in steps of kInitialStep.
    static constexpr float kInitialUpdateLimit = 5.0f;
    static constexpr float kInitialStep = 0.1f;
    static constexpr float kRadius = 0.5f;
    static constexpr int kFlags = kListedPerRoom | kNoCollisionClasses | kJoinsNeighbourScenes | kKeepsOverlapsOut;

    X_ParticleSystem();
    // Loads the file (as loadDescription); throws what loading throws, with nothing left behind.
    X_ParticleSystem(const char* fileName, bool sorting, bool looping, float initialUpdateLength,
                     float invisibleTimeout);
    ~X_ParticleSystem() override;
    X_ParticleSystem(const X_ParticleSystem&) = delete;
    X_ParticleSystem& operator=(const X_ParticleSystem&) = delete;

    // A template from a particle file. On failure the system is released and the exception passes on.
    void loadDescription(const char* fileName, bool sorting, bool looping, float initialUpdateLength,
                         float invisibleTimeout);
    // An instance sharing the template's description and taking over its settings, parent and offset.
    void makeInstanceOf(X_ParticleSystem& templateSystem);
    void init(X_ParticleSystem* templateSystem, bool sorting, bool looping, float initialUpdateLength,
              float invisibleTimeout);
    // Out of the scene and out of its owner's list, then unloaded.
    void release();
    void resetFields();
    // Before reuse: no particles, no time run, a fresh run-ahead at the next update.
    void restart();

    // At most once per game frame; the first update after a (re)start or load runs the system ahead first.
    void update(const X_TimeUpdate& timeUpdate);
    // Into the room at the placement, offset by the attachment's transform.
    void place(X_LevelRuntimeRoom* room, const M43& placement, const M43& offset);
    void updateRooms();
    // Counted every frame by the owner, drawn or not.
    void addElapsedTime(const X_TimeUpdate& timeUpdate);
    bool isInvisibleTimedOut() const { return m_elapsedTime > m_invisibleTimeout; }

    void setParentName(const char* name);
    const char* getParentName() const { return m_parentName; }
    void setMaterialName(const char* name);
    const char* getMaterialName() const { return m_materialName; }
    void setOffsetMatrix(const M43& offset) { m_offsetMatrix = offset; }
    const M43& getOffsetMatrix() const { return m_offsetMatrix; }
    // The offset followed by the object's place in its room.
    M43 getPlacementMatrix() const;
    bool isLooping() const { return m_looping; }
    bool isSorting() const { return m_sorting; }
    bool isTemplate() const { return m_isTemplate; }
    bool isInScene() const { return m_inScene; }
    X_ParticleSystem* getTemplateSystem() const { return m_templateSystem; }
    float getInitialUpdateLength() const { return m_initialUpdateLength; }
    float getInvisibleTimeout() const { return m_invisibleTimeout; }
    bool needsInitialUpdate() const { return m_needsInitialUpdate; }
    int getLastUpdateFrame() const { return m_lastUpdateFrame; }
    float getRunTime() const { return m_runTime; }
    float getElapsedTime() const { return m_elapsedTime; }
    void setPool(X_ParticleSystemPool* pool) { m_pool = pool; }
    X_ParticleSystemPool* getPool() const { return m_pool; }

    // The steps that run a system ahead by total seconds: steps of kInitialStep counted in a 32-bit float until
    // the count reaches the smaller of total and kInitialUpdateLimit, the last one cut to what is left of total.
    template <class Step> static void forEachInitialStep(float total, Step&& step)
    {
        const float limit = total > kInitialUpdateLimit ? kInitialUpdateLimit : total;
        if (!(limit > 0.0f)) {
            return;
        }
        float done = 0.0f;
        do {
            const float left = total - done;
            step(left < kInitialStep ? left : kInitialStep);
            done += kInitialStep;
        } while (done < limit);
    }

    // ---- the level object's operations
    // Chunk 0, version 1: the level object, the parent name, the run time and whether emission stopped.
    void save(O_MemoryFile& file) override;
    // Refuses another version, a short chunk, or a run time that is negative or beyond any level
    // (O_MemoryFileException_WrongChunk naming the file and the value's byte), before anything changes; the
    // particles start afresh and re-simulate at the next update.
    void load(O_MemoryFile& file, X_LevelRuntimeRoomContainer& rooms) override;
    // A system follows the receiver that started it, which places it again at its next update.
    bool isPlacedByItsOwner() const override { return true; }
    // Answers whether the owner has the part a saved system was started on.
    using ParentKnown = std::function<bool(const std::os&)>;
    // Reads the chunk at the position and checks it as load does, its level object's with the rooms, changing
    // nothing but the position, which ends behind the chunk. A parent the owner lacks (parentKnown, when given,
    // does not answer it) is refused naming its byte.
    static void checkChunk(O_MemoryFile& file, X_LevelRuntimeRoomContainer& rooms,
                           const ParentKnown& parentKnown = nullptr);
    // The engine object at its current placement, enabled or not as the flag says.
    P_BaseObject* getEngineObject(bool lastUse) override;
    int getClassID() const override;

private:
    struct SavedFields
    {
        unsigned levelObjectAt = 0;
        std::os parentName;
        float runTime = 0.0f;
        bool emissionStopped = false;
    };
    // Opens the chunk and reads the fields behind the level-object chunk; the position is left behind them.
    static SavedFields readSavedFields(O_MemoryFile& file, const ParentKnown& parentKnown = nullptr);
    void writePlacement();

    bool m_inScene = false;
    X_ParticleSystem* m_templateSystem = nullptr;
    bool m_isTemplate = false;
    char m_parentName[kParentNameLength + 1] = {};
    char m_materialName[kMaterialNameLength + 1] = {};
    M43 m_offsetMatrix;
    bool m_sorting = false;
    bool m_looping = false;
    float m_initialUpdateLength = 0.0f;
    float m_invisibleTimeout = 0.0f;
    bool m_needsInitialUpdate = true;
    int m_lastUpdateFrame = -1;
    float m_runTime = 0.0f;
    X_ParticleSystemPool* m_pool = nullptr;
    float m_elapsedTime = 0.0f;
};
