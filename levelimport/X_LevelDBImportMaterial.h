#pragma once

// The import forms of the level's pictures and materials. They read exactly as their bases do and add the
// loading-screen phases: one "X_LEVELDB_TI_LOAD" step per texture image, one "X_LEVELDB_MC_LOAD" step per
// material category, and "X_LEVELDB_LC_LOAD" complete after the lightmaps. Main thread only.

#include "levelimport/X_LevelDBImportProgress.h"

#include "leveldb/X_LevelDBImage.h"
#include "leveldb/X_LevelDBMaterial.h"

class X_LevelDBImportMaterial final : public X_LevelDBMaterial
{
};

class X_LevelDBImportTextureImage final : public X_LevelDBTextureImage
{
public:
    void load(O_MemoryFile& f) override;

    // Restarted by the import texture-image container whenever it makes its block.
    static X_LevelDBImportProgressCounter sm_progress;
};

// Its load is the container template's: unlike the plain read, it leaves the shared read buffer for the last
// image record's destructor to free.
class X_LevelDBImportTextureImageContainer final : public X_LevelDBTextureImageContainer
{
public:
    ~X_LevelDBImportTextureImageContainer() override;

protected:
    void* createArray(int count, std::size_t& stride, unsigned char*& base) override;
    void deleteArray(void* array) override;
};

class X_LevelDBImportMaterialCategory final : public X_LevelDBMaterialCategory
{
public:
    ~X_LevelDBImportMaterialCategory() override;

    void load(O_MemoryFile& f) override;

    // Counts categories, not materials; restarted by the import material container's createArray.
    static X_LevelDBImportProgressCounter sm_progress;

protected:
    void* createArray(int count, std::size_t& stride, unsigned char*& base) override;
    void deleteArray(void* array) override;
};

class X_LevelDBImportMaterialContainer final : public X_LevelDBMaterialContainer
{
public:
    // Resets once more so that the texture-image container it keeps is the import form.
    explicit X_LevelDBImportMaterialContainer(X_LevelDBLevel* level);
    ~X_LevelDBImportMaterialContainer() override;

protected:
    X_LevelDBTextureImageContainer* createTextureImageContainer() override;
    void* createArray(int count, std::size_t& stride, unsigned char*& base) override;
    void deleteArray(void* array) override;
};

class X_LevelDBImportLightmap final : public X_LevelDBLightmap
{
};

class X_LevelDBImportLightmapContainer final : public X_LevelDBLightmapContainer
{
public:
    using X_LevelDBLightmapContainer::X_LevelDBLightmapContainer;
    ~X_LevelDBImportLightmapContainer() override;

    // The template's load, which keeps the next free index and the shared read buffer, then the whole of
    // "X_LEVELDB_LC_LOAD", also for a level without lightmaps.
    void load(O_MemoryFile& f) override;

protected:
    void* createArray(int count, std::size_t& stride, unsigned char*& base) override;
    void deleteArray(void* array) override;
};
