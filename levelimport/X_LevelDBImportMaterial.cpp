/*
 * Reads the level's pictures and materials into import records and moves the loading screen along.
 * Each container allocates its block in createArray and frees it in deleteArray as the same record
 * type, and clears in its own destructor because the override can no longer be reached from the
 * base's. The progress counters are static, so createArray has to restart them before the records
 * of the new block load and take their steps.
 */
#include "levelimport/X_LevelDBImportMaterial.h"

#include "messages/X_LoadingScreenInterface.h"

X_LevelDBImportProgressCounter X_LevelDBImportTextureImage::sm_progress;
X_LevelDBImportProgressCounter X_LevelDBImportMaterialCategory::sm_progress;

void X_LevelDBImportTextureImage::load(O_MemoryFile& f)
{
    read(f);
    // Stepped after the read, so an image whose read throws is not counted.
    sm_progress.step("X_LEVELDB_TI_LOAD");
}

X_LevelDBImportTextureImageContainer::~X_LevelDBImportTextureImageContainer()
{
    clear();
}

void* X_LevelDBImportTextureImageContainer::createArray(int count, std::size_t& stride, unsigned char*& base)
{
    void* images = newArray<X_LevelDBImportTextureImage>(count, stride, base);
    X_LevelDBImportTextureImage::sm_progress.restart(count);
    return images;
}

void X_LevelDBImportTextureImageContainer::deleteArray(void* array)
{
    deleteArrayOf<X_LevelDBImportTextureImage>(array);
}

X_LevelDBImportMaterialCategory::~X_LevelDBImportMaterialCategory()
{
    clear();
}

void X_LevelDBImportMaterialCategory::load(O_MemoryFile& f)
{
    X_LevelDBMaterialCategory::load(f);
    sm_progress.step("X_LEVELDB_MC_LOAD");
}

void* X_LevelDBImportMaterialCategory::createArray(int count, std::size_t& stride, unsigned char*& base)
{
    // The plain category links its materials to itself and its container; the same links for import records.
    X_LevelDBImportMaterial* materials = newArray<X_LevelDBImportMaterial>(count, stride, base);
    // The materials take their container from this category, so the category must have been given
    // it before its own load makes this block; the material container's createArray sees to that.
    X_LevelDBMaterialContainer* container = getContainer();
    for (int i = 0; i < count; ++i) {
        materials[i].setOwners(container, this);
    }
    return materials;
}

void X_LevelDBImportMaterialCategory::deleteArray(void* array)
{
    deleteArrayOf<X_LevelDBImportMaterial>(array);
}

X_LevelDBImportMaterialContainer::X_LevelDBImportMaterialContainer(X_LevelDBLevel* level)
    : X_LevelDBMaterialContainer(level)
{
    // While the base constructor runs, a virtual call cannot reach createTextureImageContainer
    // below; from this body it can.
    reset();
}

X_LevelDBImportMaterialContainer::~X_LevelDBImportMaterialContainer()
{
    clear();
}

X_LevelDBTextureImageContainer* X_LevelDBImportMaterialContainer::createTextureImageContainer()
{
    return new X_LevelDBImportTextureImageContainer();
}

void* X_LevelDBImportMaterialContainer::createArray(int count, std::size_t& stride, unsigned char*& base)
{
    X_LevelDBImportMaterialCategory* categories = newArray<X_LevelDBImportMaterialCategory>(count, stride, base);
    for (int i = 0; i < count; ++i) {
        // Needed before the categories load, since each passes this pointer on to its materials.
        categories[i].setContainer(this);
    }
    X_LevelDBImportMaterialCategory::sm_progress.restart(count);
    return categories;
}

void X_LevelDBImportMaterialContainer::deleteArray(void* array)
{
    deleteArrayOf<X_LevelDBImportMaterialCategory>(array);
}

X_LevelDBImportLightmapContainer::~X_LevelDBImportLightmapContainer()
{
    clear();
}

void X_LevelDBImportLightmapContainer::load(O_MemoryFile& f)
{
    // Names the template's load directly and so bypasses the one of the plain lightmap container.
    X_LevelDBIndexedObjectContainer<X_LevelDBLightmap>::load(f);
    stepLoadingScreen("X_LEVELDB_LC_LOAD", 1.0f);
}

void* X_LevelDBImportLightmapContainer::createArray(int count, std::size_t& stride, unsigned char*& base)
{
    return newArray<X_LevelDBImportLightmap>(count, stride, base);
}

void X_LevelDBImportLightmapContainer::deleteArray(void* array)
{
    deleteArrayOf<X_LevelDBImportLightmap>(array);
}
