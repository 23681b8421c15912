/*
 * Keeps the process-wide count of live import polygons and makes a polygon container hold them.
 * After the base container has read its entries, by either route, each polygon is told the key it
 * is stored under.
 */
#include "levelimport/X_LevelDBImportMeshPolygon.h"

int X_LevelDBImportMeshPolygon::sm_liveCount = 0;

X_LevelDBImportMeshPolygon::X_LevelDBImportMeshPolygon()
{
    ++sm_liveCount;
}

X_LevelDBImportMeshPolygon::~X_LevelDBImportMeshPolygon()
{
    --sm_liveCount;
}

X_LevelDBImportMeshPolygonContainer::~X_LevelDBImportMeshPolygonContainer()
{
    // Needed here: once the base destructor runs, virtual calls no longer reach this deleteArray.
    clear();
}

void X_LevelDBImportMeshPolygonContainer::read(O_MemoryFile& f)
{
    X_LevelDBMeshPolygonContainer::read(f);
    assignKeys();
}

void X_LevelDBImportMeshPolygonContainer::load(O_MemoryFile& f)
{
    X_LevelDBMeshPolygonContainer::load(f);
    assignKeys();
}

void X_LevelDBImportMeshPolygonContainer::assignKeys()
{
    for (const auto& [key, polygon] : getEntries()) {
        // The downcast holds because createArray makes import polygons for this container.
        static_cast<X_LevelDBImportMeshPolygon*>(polygon)->setPolygonKey(key);
    }
}

void* X_LevelDBImportMeshPolygonContainer::createArray(int count, std::size_t& stride, unsigned char*& base)
{
    X_LevelDBImportMeshPolygon* polygons = newArray<X_LevelDBImportMeshPolygon>(count, stride, base);
    for (int i = 0; i < count; ++i) {
        polygons[i].setLevel(getLevel());
        polygons[i].setCornerStore(getCornerStore());
    }
    return polygons;
}

void X_LevelDBImportMeshPolygonContainer::deleteArray(void* array)
{
    deleteArrayOf<X_LevelDBImportMeshPolygon>(array);
}
