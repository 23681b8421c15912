#pragma once

// The decal service of the game world. Built with the game mode: every decal bitmap of the shared database is
// packed into combined pages, each page gets two materials (dual-sided and one-sided), each decal texture a record
// of its material and rectangle, and each decal's message lines are parsed once. Where a projectile hits, the decal
// picks its texture by the surface material ("Character" for a character) and its messages are sent with that
// material, from the service itself: the effects and sounds they start stand at the last decal and stay where they
// started. The service is the particle-system and 3D-sound part its messages need. Main thread only.

#include "audio/X_Receiver3DSound.h"
#include "effects/X_DecalInterface.h"
#include "effects/X_DecalMap.h"
#include "effects/X_ParticleSystemReceiver.h"
#include "messages/X_Message.h"
#include "messages/X_MessageNameTable.h"
#include "messages/X_ObjectID.h"
#include "runtime/X_LevelRuntimeRecords.h"

#include <map>
#include <memory>
#include <vector>

class O_MemoryFile;
class P_Map;
class P_Material;
class X_AudioImplementation;
class X_DecalMeshCombination;
class X_LevelRuntimeObjectBase;
class X_LevelRuntimeRoomContainer;
class X_ParticleSystemImplementation;
class X_SharedDBDecalContainer;
class X_SharedDBDecalTexture;

// One decal texture as the marks use it: the page material it is drawn with and its rectangle in the page.
struct X_DecalTextureRecord
{
    const X_SharedDBDecal* decal = nullptr;
    const X_SharedDBDecalTexture* texture = nullptr;
    P_Material* material = nullptr;
    float originU = 0.0f;
    float originV = 0.0f;
    float sizeU = 0.0f;
    float sizeV = 0.0f;
    bool valid = false;
};

class X_DecalImplementation final : public X_DecalInterface,
                                    public X_Receiver3DSound,
                                    public X_ParticleSystemReceiver
{
public:
    static constexpr unsigned kStateChunk = 0;
    static constexpr unsigned kStateVersion = 1;

    // Everything is observed and outlives the service: the decals, the game mode's audio and the particle-system
    // service that the decals' messages start effects through. saveCombinationMaps: the pages are also written as
    // pictures. Throws what packing the bitmaps throws (X_DecalException_*, the graphics library's errors naming
    // the file), X_DecalException_NotMaterialDependentMessageBased for a decal message that takes no material, and
    // what parsing a message line throws; nothing is left behind.
    X_DecalImplementation(const X_SharedDBDecalContainer* decals, X_AudioImplementation* audio,
                          X_ParticleSystemImplementation* particles, bool saveCombinationMaps);
    ~X_DecalImplementation() override;
    X_DecalImplementation(const X_DecalImplementation&) = delete;
    X_DecalImplementation& operator=(const X_DecalImplementation&) = delete;

    // ---- the service
    // Runs the decals' effects (owner active) and moves their sounds, while the last decal's place is held back.
    void update(const X_TimeUpdate& timeUpdate) override;
    // Every mark goes, and every sound and effect the decals started.
    void reset() override;
    // "X_DecalInterface dump" with the marks' counts of rooms and dynamic objects.
    void dump() override;
    // Chunk 0, version 1: the particle part's chunk, the 3D-sound part's chunk, the numbers of room and dynamic-
    // object entries, then per entry the room's or object's name and its marks' chunk.
    void save(O_MemoryFile& file) const override;
    // Refuses another version naming the file and the byte. Every entry is read before anything changes: a
    // refused chunk leaves the marks, effects and sounds as they were. An entry whose room or object the level
    // lacks is passed over; without rooms the service ends empty.
    void load(O_MemoryFile& file, X_LevelRuntimeRoomContainer* rooms) override;
    void setMaximumTrianglesPerRoom(int triangles) override;
    void setMaximumTrianglesPerDynamicObject(int triangles) override;
    void setAllocationGranularity(int triangles) override;
    static int getMaximumTrianglesPerRoom();
    static int getMaximumTrianglesPerDynamicObject();
    static int getAllocationGranularity();

    // The decal the line names (any case); throws X_DecalException_MissingDecal naming it.
    const X_SharedDBDecal* checkCreateDecal(const X_DecalMessage_CreateDecal& message) override;
    // With the parental lock on, an adult-content texture leaves no mark and sends nothing. Otherwise the decal's
    // messages are sent with the material's name, from the last decal's place, which becomes the room and
    // transform given.
    void createDecal(const X_DecalMessage_CreateDecal& message, X_LevelRuntimeRoom* room,
                     const M_Matrix4x3Template<float>& transform, const X_SharedDBSurfaceMaterial* material,
                     const M_Vector3Template<float>& offset) override;
    // Decals asked for since the service was built.
    int getCreateCount() const { return m_creates; }
    // The marks of a room and of a dynamic object (null before their first mark).
    X_DecalMeshCombination* getRoomMarks(X_LevelRuntimeRoom* room) const;
    X_DecalMeshCombination* getObjectMarks(X_LevelRuntimeObjectBase* object) const;
    int getRoomMarksCount() const { return static_cast<int>(m_roomMarks.size()); }
    int getObjectMarksCount() const { return static_cast<int>(m_objectMarks.size()); }

    // The last decal's room and transform; nothing is written while the service runs its own update, so effects
    // and sounds stay where they started.
    virtual void getDecalTransform(X_LevelRuntimeRoom*& room, M_Matrix4x3Template<float>& transform);

    // ---- what the particle and 3D-sound parts ask: only the service itself ("") carries effects and sounds
    bool hasAttachmentPoint(const char* name) override;
    void getReceiverPlacement(X_LevelRuntimeRoom*& room, M_Matrix4x3Template<float>& transform) override;
    M_Matrix4x3Template<float> getAttachmentTransform(const char* name) override;

    const X_SharedDBDecalContainer* getDecals() const { return m_decals; }
    X_AudioImplementation* getAudio() const { return m_audio; }
    X_ParticleSystemImplementation* getParticles() const { return m_particles; }
    bool isSavingCombinationMaps() const { return m_saveCombinationMaps; }
    const X_ObjectID& getObjectID() const { return m_id; }
    int getResetCount() const { return m_resets; }
    // The combined pages, their materials (dual-sided first, then one-sided, page by page), and per decal its
    // texture records and its parsed messages, in the database's order.
    const std::vector<std::unique_ptr<P_Map>>& getPages() const { return m_pages; }
    const std::vector<std::unique_ptr<P_Material>>& getDualSidedMaterials() const { return m_dualSided; }
    const std::vector<std::unique_ptr<P_Material>>& getOneSidedMaterials() const { return m_oneSided; }
    const std::vector<std::vector<X_DecalTextureRecord>>& getTextureRecords() const { return m_records; }
    const std::vector<std::vector<X_MessagePointer>>& getMessages() const { return m_messages; }

    // Services made since the program started, and those alive now.
    static int getCreatedCount();
    static int getLiveCount();

    static void setParentalLock(bool on);
    static bool isParentalLockOn(); // false until set

private:
    void buildPages(X_DecalMapSet& maps);
    void buildRecordsAndMessages(const X_DecalMapSet& maps);
    // The combination a new mark goes into, null when the room or object takes no more marks.
    X_DecalMeshCombination* takeRoomMarks(X_LevelRuntimeRoom* room);
    X_DecalMeshCombination* takeObjectMarks(X_LevelRuntimeObjectBase* object);
    // The chunks of the particle-system part, then the 3D-sound part.
    void saveParts(O_MemoryFile& file) const;
    void loadParts(O_MemoryFile& file, X_LevelRuntimeRoomContainer& rooms);
    // The effects and sounds of the parts' chunks, in their written order (a load reverses them).
    void restoreParts(O_MemoryFile& kept, X_LevelRuntimeRoomContainer& rooms);
    // Out of a room, the marks join the object as its rider when it takes them.
    static void rideObject(X_DecalMeshCombination& marks, X_LevelRuntimeObjectBase* object);
    void makeMarks(const X_DecalTextureRecord& record, X_LevelRuntimeRoom* room, const M_Matrix4x3Template<float>& hit,
                   const X_SharedDBSurfaceMaterial* material, const M_Vector3Template<float>& offset);

    X_ObjectID m_id;
    X_MessageNameTable m_names;
    std::vector<std::vector<X_MessagePointer>> m_messages;
    X_LevelRuntimeRoom* m_lastRoom = nullptr;
    M_Matrix4x3Template<float> m_lastTransform;
    bool m_updating = false;
    const X_SharedDBDecalContainer* m_decals;
    std::vector<std::unique_ptr<P_Map>> m_pages;
    std::vector<std::unique_ptr<P_Material>> m_dualSided;
    std::vector<std::unique_ptr<P_Material>> m_oneSided;
    std::vector<std::vector<X_DecalTextureRecord>> m_records;
    std::map<X_LevelRuntimeRoom*, std::unique_ptr<X_DecalMeshCombination>> m_roomMarks;
    std::map<X_LevelRuntimeObjectBase*, std::unique_ptr<X_DecalMeshCombination>> m_objectMarks;
    X_AudioImplementation* m_audio;
    X_ParticleSystemImplementation* m_particles;
    bool m_saveCombinationMaps;
    int m_resets = 0;
    int m_creates = 0;
    // Kept between decals: gathering allocates only while the list grows to its working size.
    std::vector<X_LevelRuntimeGeometryEntry> m_gathered;
    // Class-wide: the start-up hands the parental lock to the decal service once, before any service is made.
    static inline bool sm_parentalLock = false;
};
