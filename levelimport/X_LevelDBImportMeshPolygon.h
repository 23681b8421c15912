#pragma once

// The import form of a level's mesh polygon: what the static-mesh builder keeps per polygon (the engine
// primitive that holds its triangles, its engine material), the count of live import polygons, and the
// texture filter of the level material templates' colour layers, which the application shell sets from the
// "Filtering Mode" detail setting. Main thread only.

#include "leveldb/X_LevelDBMeshPolygon.h"

#include "P_MaterialDefinitions.h"

#include <cstdint>

class P_Material;

class X_LevelDBImportMeshPolygon final : public X_LevelDBMeshPolygon
{
public:
    X_LevelDBImportMeshPolygon();
    ~X_LevelDBImportMeshPolygon() override;
    X_LevelDBImportMeshPolygon(const X_LevelDBImportMeshPolygon&) = delete;
    X_LevelDBImportMeshPolygon& operator=(const X_LevelDBImportMeshPolygon&) = delete;

    // The engine primitive of the polygon's triangles; set by the static-mesh builder, no value before.
    std::uint16_t getPrimitiveIndex() const { return m_primitiveIndex; }
    void setPrimitiveIndex(std::uint16_t index) { m_primitiveIndex = index; }
    bool isMaterialCreated() const { return m_materialCreated; }

    // The import polygons alive in the process.
    static int getLiveCount() { return sm_liveCount; }

    // 0x5000000 at start; the shell passes 0x5000000, 0x6000000 or 0x7000000. Lightmap layers keep 0x5000000.
    static void setTextureFilter(P_MaterialDefinitions::FILTER_MODE filter);
    static P_MaterialDefinitions::FILTER_MODE getTextureFilter();

private:
    bool m_materialCreated = false;
    std::uint16_t m_primitiveIndex = 0;
    P_Material* m_engineMaterial = nullptr; // the engine-material cache owns it

    static int sm_liveCount;
};

class X_LevelDBImportMeshPolygonContainer final : public X_LevelDBMeshPolygonContainer
{
public:
    using X_LevelDBMeshPolygonContainer::X_LevelDBMeshPolygonContainer;
    ~X_LevelDBImportMeshPolygonContainer() override;

protected:
    void* createArray(int count, std::size_t& stride, unsigned char*& base) override;
    void deleteArray(void* array) override;
};
