#pragma once

// The decal service of the game world: the marks projectiles leave on rooms and dynamic objects, combined into
// meshes per room. It places no decal yet; what exists is the life of the service as the game-mode base drives
// it, with counts of its constructions and resets, the check of D_CreateDecal lines and a count of the decals
// asked for, and the parental-lock switch set by the mode-switch build from
// the lock's state: with the lock on, the decals marked as adult content are not placed. Main thread only.

#include "effects/X_DecalInterface.h"

class O_MemoryFile;
class X_AudioImplementation;
class X_LevelRuntimeRoomContainer;
class X_ParticleSystemImplementation;
class X_SharedDBDecalContainer;

class X_DecalImplementation : public X_DecalInterface
{
public:
    // Everything is observed and outlives the service: the decals, the game mode's audio and the particle-system
    // service that the decals' messages start effects through. saveCombinationMaps: whether the combined decal
    // maps are also written as pictures.
    X_DecalImplementation(const X_SharedDBDecalContainer* decals, X_AudioImplementation* audio,
                          X_ParticleSystemImplementation* particles, bool saveCombinationMaps);
    ~X_DecalImplementation() override;
    X_DecalImplementation(const X_DecalImplementation&) = delete;
    X_DecalImplementation& operator=(const X_DecalImplementation&) = delete;

    // The decal the line names; throws X_DecalException_MissingDecal naming it.
    const X_SharedDBDecal* checkCreateDecal(const X_DecalMessage_CreateDecal& message) override;
    // Counted; no decal is placed yet.
    void createDecal(const X_DecalMessage_CreateDecal& message, X_LevelRuntimeRoom* room,
                     const M_Matrix4x3Template<float>& transform, const X_SharedDBSurfaceMaterial* material,
                     const M_Vector3Template<float>& offset) override;
    int getCreateCount() const { return m_creates; }

    // The end of a level: every decal and room combination goes.
    void reset();
    // The placed decals in a save game: chunk 0, version 1, empty while no decal is placed. load refuses another
    // version with O_MemoryFileException_WrongChunk naming the file; rooms place what it reads.
    static constexpr unsigned kStateChunk = 0;
    static constexpr unsigned kStateVersion = 1;
    void save(O_MemoryFile& file) const;
    void load(O_MemoryFile& file, X_LevelRuntimeRoomContainer* rooms);
    // "X_DecalInterface dump" with the decals of the rooms, through the debug dump printer.
    virtual void dump();

    const X_SharedDBDecalContainer* getDecals() const { return m_decals; }
    X_AudioImplementation* getAudio() const { return m_audio; }
    X_ParticleSystemImplementation* getParticles() const { return m_particles; }
    bool isSavingCombinationMaps() const { return m_saveCombinationMaps; }
    int getResetCount() const { return m_resets; }

    // Services made since the program started, and those alive now.
    static int getCreatedCount();
    static int getLiveCount();

    static void setParentalLock(bool on);
    static bool isParentalLockOn(); // false until set

    // The triangles the decals of one room and of one dynamic object may hold, and the step their stores grow by;
    // the game mode scales them by the decal detail.
    void setLimits(int trianglesPerRoom, int trianglesPerDynamicObject, int allocationGranularity);
    int getTrianglesPerRoom() const { return m_trianglesPerRoom; }
    int getTrianglesPerDynamicObject() const { return m_trianglesPerDynamicObject; }
    int getAllocationGranularity() const { return m_allocationGranularity; }

private:
    int m_trianglesPerRoom = 0;
    int m_trianglesPerDynamicObject = 0;
    int m_allocationGranularity = 0;
    const X_SharedDBDecalContainer* m_decals;
    X_AudioImplementation* m_audio;
    X_ParticleSystemImplementation* m_particles;
    bool m_saveCombinationMaps;
    int m_resets = 0;
    int m_creates = 0;
};
