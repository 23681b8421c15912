#pragma once

// Every mark of one room or of one dynamic object, as one triangle mesh per decal page material. A mark is the
// decal's square projected along the hit: the surfaces of the hit's material inside the box around it are clipped
// to the box, mapped onto the decal's rectangle of its page, faded with depth and fanned into triangles. The
// combination is a small sphere object of its room, so cameras draw it with the room; a dynamic object's
// combination rides the object and loses its marks when the object lets it go. Main thread only: the decal frame
// prepared for a hit is class-wide.

#include "runtime/X_LevelRuntimeShapes.h"

#include "M_Matrix4x3Template.h"
#include "M_Vector3Template.h"
#include "P_VirtualObject.h"

#include <map>
#include <memory>
#include <vector>

class O_MemoryFile;
class P_Material;
class P_TriangleMesh;
class X_LevelDBImportBSP;
class X_LevelRuntimeRoom;
class X_LevelRuntimeRoomContainer;
class X_SharedDBDecalContainer;
class X_SharedDBSurfaceMaterial;
struct X_DecalTextureRecord;

class X_DecalMeshCombination final : public P_VirtualObject, public X_LevelRuntimeSphereObjectBase
{
public:
    using V3 = M_Vector3Template<float>;
    using M43 = M_Matrix4x3Template<float>;
    using Records = std::vector<std::vector<X_DecalTextureRecord>>;

    static constexpr unsigned kChunk = 0;
    static constexpr unsigned kChunkVersion = 1;
    static constexpr float kRadius = 0.1f;

    X_DecalMeshCombination();
    ~X_DecalMeshCombination() override;
    X_DecalMeshCombination(const X_DecalMeshCombination&) = delete;
    X_DecalMeshCombination& operator=(const X_DecalMeshCombination&) = delete;

    // The decal frame, radius and mirroring of the next builds, drawn from the record's texture for the hit
    // transform (row 1 the surface normal) turned toward offset.
    static void prepareDecal(const X_DecalTextureRecord& record, const M43& hit, const V3& offset);
    // What the last prepareDecal drew: the frame (row 1 the projection axis), the radius and the u factor
    // (-0.5 for a mirrored bitmap).
    static const M43& getDecalFrame();
    static float getDecalRadius();
    static float getUFactor();
    // Adds the prepared mark to the surfaces of material found in geometry. toTarget carries the hit's frame
    // into the geometry's; room is the room whose query walks the tree; engineObject holds the meshes the tree's
    // triangles name (null: only collision polygons take marks); reference is taken off those triangles'
    // corners. Counts a decal even when nothing takes the mark.
    void buildDecal(const X_DecalTextureRecord& record, const X_SharedDBSurfaceMaterial* material, const M43& toTarget,
                    X_LevelRuntimeRoom* room, X_LevelDBImportBSP* geometry, P_VirtualObject* engineObject,
                    const V3& reference);

    int getDecalCount() const { return m_decalCount; }
    int getTriangleCount() const { return m_triangleCount; }
    // Counts and maps emptied; the meshes stay with the engine object.
    void reset();

    // Chunk 0, version 1: the level object's chunk, the counts, then per mesh its decal's and texture's names and
    // a chunk of its triangles and vertices.
    void save(O_MemoryFile& file) override;
    // Marks on an object are placed on it by the decal service, which finds the object by its own name: saved in a
    // room the level lacks, they come back out of the level for the service to put on the object. Marks of a room
    // stand in the room their chunk names, which the level must have.
    bool isPlacedByItsOwner() const override { return m_onAnObject; }
    void setOnAnObject(bool onAnObject) { m_onAnObject = onAnObject; }
    // Reads the whole chunk before it changes a mesh; a mesh whose decal or texture the content lacks is refused.
    // Throws X_DecalException_BadMarks naming the file and owner for counts beyond the chunk, an index outside
    // its vertices or a value that is not finite, O_MemoryFileException_* for a short or foreign chunk.
    void load(O_MemoryFile& file, X_LevelRuntimeRoomContainer& rooms, const X_SharedDBDecalContainer* decals,
              const Records& records, const char* owner);

    static void setAllocationGranularity(int triangles);
    static int getAllocationGranularity();

    // The meshes by page material (for the tests and the dump).
    int getMeshCount() const { return static_cast<int>(m_meshes.size()); }
    P_TriangleMesh* getMesh(const P_Material* material) const;
    const std::map<P_Material*, P_TriangleMesh*>& getMeshes() const { return m_meshes; }

    // ---- the level object (its place, not the engine object's)
    using X_LevelRuntimeObjectBase::getPosition;
    P_BaseObject* getEngineObject(bool lastUse) override;
    int getClassID() const override;
    void onMovementSourceDetached(X_LevelRuntimeObjectBase* source) override;
    void onMovementSourceMoved(X_LevelRuntimeObjectBase* source, const V3& delta) override;
    void onMovementSourceRotated(X_LevelRuntimeObjectBase* source) override;

private:
    // The level object's own chunk is read only inside the marks' load.
    using X_LevelRuntimeObjectBase::load;
    // The mesh of the record's material, made on first use.
    P_TriangleMesh* meshFor(const X_DecalTextureRecord& record);
    // Takes the place, orientation and rooms of the object it rides.
    void follow(X_LevelRuntimeObjectBase* source);

    // The frame, radius and u factor prepareDecal writes and the builds that follow it within one decal read:
    // class-wide, since one hit marks every combination its box reaches. Made on first use, kept for the program.
    struct DecalFrame
    {
        M43 frame;
        float radius = 0.0f;
        float uFactor = 0.5f;
    };
    static DecalFrame& decalFrame();
    struct BuildScratch;

    int m_decalCount = 0;
    bool m_onAnObject = true;
    int m_triangleCount = 0;
    std::map<P_Material*, P_TriangleMesh*> m_meshes;
    std::map<P_Material*, const X_DecalTextureRecord*> m_records;
    bool m_initialised = false;
    // The clipping and fanning lists, made at the first build and kept, so that building a mark allocates only
    // while they grow to their working size.
    std::unique_ptr<BuildScratch> m_scratch;
};
