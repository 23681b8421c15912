#pragma once

// The import form of a level's mesh polygon: the engine material it is drawn with, the engine primitive that
// holds its triangles, and the process-wide set of fourteen template materials (one per layer set-up) with the
// caches that share engine materials and detail maps between polygons. The templates are built, validated
// against the initialised render driver, on the first request of a level and released with the importer;
// polygons with the same template, texture map and lightmap share one engine material. The texture filter of
// the templates' colour layers and the draw-primitives flag are read when the templates are built, so a
// change takes effect at the next level. Main thread only.

#include "leveldb/X_LevelDBMeshPolygon.h"

#include "P_MaterialDefinitions.h"

#include <cstdint>

class P_Material;

class X_LevelDBImportMeshPolygon final : public X_LevelDBMeshPolygon
{
public:
    static constexpr int kTemplateCount = 14;

    X_LevelDBImportMeshPolygon();
    ~X_LevelDBImportMeshPolygon() override;
    X_LevelDBImportMeshPolygon(const X_LevelDBImportMeshPolygon&) = delete;
    X_LevelDBImportMeshPolygon& operator=(const X_LevelDBImportMeshPolygon&) = delete;

    // The polygon's engine material, built on the first call and the same pointer afterwards; the cache owns
    // it. meshId identifies the mesh being built: in draw-primitives mode meshes never share materials. The
    // first request of a level builds the templates (a driver that cannot draw a detail template gets its
    // fallback; any other failure throws). A polygon without a level material, without a lightmap where its
    // template needs one, or of a kind other than 1 to 5 is X_LevelDBException naming meshName (null: level
    // geometry) and the polygon.
    P_Material* getEngineMaterial(std::uintptr_t meshId, const char* meshName = nullptr);
    // The template index (0 to 13) by the template kind, the material's alpha flags, its surface material and
    // the detail-texture setting; once the level's templates are built, a dropped template gives its
    // fallback. X_LevelDBException as above.
    int chooseTemplate(const char* meshName = nullptr) const;

    static bool templateUsesLightmap(int index);
    static bool templateIsAlphaTested(int index);
    static bool templateUsesDetail(int index);
    // The template of that index; null before the first request of a level and for a dropped template.
    static P_Material* getTemplate(int index);

    static constexpr std::uint16_t kNoPrimitive = 0xffff;
    // The engine primitive of the polygon's triangles; set by the static-mesh builder, kNoPrimitive before
    // and for polygons that are not drawn.
    std::uint16_t getPrimitiveIndex() const { return m_primitiveIndex; }
    void setPrimitiveIndex(std::uint16_t index) { m_primitiveIndex = index; }
    bool isMaterialCreated() const { return m_materialCreated; }
    // The polygon's key in its container, which names it in error texts; -1 before it is read.
    int getPolygonKey() const { return m_key; }
    void setPolygonKey(int key) { m_key = key; }

    // The import polygons alive in the process.
    static int getLiveCount() { return sm_liveCount; }

    // 0x5000000 at start; the shell passes 0x5000000, 0x6000000 or 0x7000000. Only the templates' colour layers
    // take it; lightmap layers keep 0x5000000 and the level materials' maps are not touched.
    static void setTextureFilter(P_MaterialDefinitions::FILTER_MODE filter);
    static P_MaterialDefinitions::FILTER_MODE getTextureFilter();
    // Draw-primitives mode paints every engine material of a mesh in a colour of its own; off at start.
    static void setDrawPrimitives(bool on);
    static bool isDrawPrimitives();

    // Deletes every engine material, detail map and template (and the map the detail templates were checked
    // with); the next level builds a fresh set. The importer calls it when it goes.
    static void releaseEngineMaterials();
    // Engine materials and detail maps in the caches.
    static int getEngineMaterialCount();
    static int getDetailMapCount();

private:
    bool m_materialCreated = false;
    int m_key = -1;
    std::uint16_t m_primitiveIndex = kNoPrimitive;
    P_Material* m_engineMaterial = nullptr; // the engine-material cache owns it

    static int sm_liveCount;
};

class X_LevelDBImportMeshPolygonContainer final : public X_LevelDBMeshPolygonContainer
{
public:
    using X_LevelDBMeshPolygonContainer::X_LevelDBMeshPolygonContainer;
    ~X_LevelDBImportMeshPolygonContainer() override;

    // The plain reads, then every polygon learns its key.
    void read(O_MemoryFile& f) override;
    void load(O_MemoryFile& f) override;

protected:
    void* createArray(int count, std::size_t& stride, unsigned char*& base) override;
    void deleteArray(void* array) override;

private:
    void assignKeys();
};
