#pragma once

// Level materials: which texture image (and optional alpha texture image) a polygon is painted with, and two
// flags. Materials are grouped into categories named after surface materials of the shared database. The
// material container is the first container of the level file: the texture images, two tables between the
// material index that mesh polygons store and the (category, material) names, then the categories.

#include "leveldb/X_LevelDBImage.h"
#include "leveldb/X_LevelDBObjectContainer.h"

#include "O_String.h"

#include <map>
#include <memory>
#include <utility>
#include <vector>

class G_Image;
class P_Map;
class X_LevelDBMaterialCategory;
class X_LevelDBMaterialContainer;
class X_SharedDBSurfaceMaterial;
class X_SharedDBSurfaceMaterialContainer;

class X_LevelDBMaterial : public X_LevelDBObjectBase
{
public:
    // two names, two flags
    static constexpr unsigned kMinimumFileSize = 4 + 4 + 1 + 1;

    X_LevelDBMaterial() = default;
    ~X_LevelDBMaterial() override;

    // Also builds or shares the engine map of the material's images (buildEngineMap).
    void read(O_MemoryFile& f) override;
    void write(O_MemoryFile& f) override;

    // The map of the two images, shared through a process-wide cache by every material of the same pair of
    // names; while the parental lock's replacement maps are set, adult-content materials take one of them.
    // A texture image that the level lacks is X_LevelDBException_BadRecord; undecodable bytes throw the
    // graphics library's exception.
    void buildEngineMap(const X_LevelDBTextureImage* texture, const X_LevelDBTextureImage* alphaTexture);
    // Validated on first use; null when the material has no map.
    P_Map* getEngineMap() const;
    // The texture and alpha texture names joined by a character no name holds.
    std::os getCacheKey() const;

    // Process-wide settings of the maps that materials build; they apply to maps built afterwards.
    static void setBitsPerTexel(int bits) { sm_bitsPerTexel = bits; }
    static int getBitsPerTexel() { return sm_bitsPerTexel; }
    static void setLevelLimit(int limit) { sm_levelLimit = limit; }
    static int getLevelLimit() { return sm_levelLimit; }
    // Gives a map made here the five settings (alpha flag, bits per texel, level limit, reserved value and
    // the level textures' scaling class).
    static void applyMapSettings(P_Map& map, bool alpha);

    const std::os& getTextureName() const { return m_textureName; }
    const std::os& getAlphaTextureName() const { return m_alphaTextureName; }
    bool hasAlphaTexture() const { return !m_alphaTextureName.empty(); }
    bool isAlphaTest() const { return m_alphaTest; }
    bool isAdultContent() const { return m_adultContent; }
    // The surface material of the material's category; null before the category check.
    X_SharedDBSurfaceMaterial* getSharedDBCategory() const;
    X_LevelDBMaterialCategory* getCategory() const { return m_category; }

    // Set by the category that creates the record.
    void setOwners(X_LevelDBMaterialContainer* container, X_LevelDBMaterialCategory* category);

private:
    X_LevelDBMaterialContainer* m_container = nullptr;
    X_LevelDBMaterialCategory* m_category = nullptr;
    std::os m_textureName;
    std::os m_alphaTextureName;
    bool m_ownsEngineMap = false;
    P_Map* m_engineMap = nullptr; // owned when m_ownsEngineMap, else another material's or a replacement map
    bool m_alphaTest = false;
    bool m_adultContent = false;

    static int sm_bitsPerTexel;
    // Class-wide, since materials of the same two names share one map, whichever container holds them: the
    // material that built a map owns it and takes the entry away when it goes. Made on first use.
    static std::map<std::os, P_Map*>& engineMapCache();
    static int sm_levelLimit;
};

class X_LevelDBMaterialCategory : public X_LevelDBNamedObjectContainer<X_LevelDBMaterial>
{
public:
    // the material count
    static constexpr unsigned kMinimumFileSize = 4;

    X_LevelDBMaterialCategory();
    ~X_LevelDBMaterialCategory() override;

    X_SharedDBSurfaceMaterial* getSurfaceMaterial() const { return m_surfaceMaterial; }
    void setSurfaceMaterial(X_SharedDBSurfaceMaterial* surfaceMaterial) { m_surfaceMaterial = surfaceMaterial; }
    void setContainer(X_LevelDBMaterialContainer* container) { m_container = container; }
    X_LevelDBMaterialContainer* getContainer() const { return m_container; }

protected:
    void* createArray(int count, std::size_t& stride, unsigned char*& base) override;
    void deleteArray(void* array) override;

private:
    X_LevelDBMaterialContainer* m_container = nullptr;
    X_SharedDBSurfaceMaterial* m_surfaceMaterial = nullptr;
};

class X_LevelDBMaterialContainer : public X_LevelDBNamedObjectContainer<X_LevelDBMaterialCategory>,
                                   public X_LevelDBLevelPointerImplementation
{
public:
    using Names = std::pair<std::os, std::os>; // category name, material name

    explicit X_LevelDBMaterialContainer(X_LevelDBLevel* level);
    ~X_LevelDBMaterialContainer() override;

    void read(O_MemoryFile& f) override;
    void write(O_MemoryFile& f) override;
    void load(O_MemoryFile& f) override;
    void save(O_MemoryFile& f) override;

    void create(int count) override;
    void reset() override;
    // Also drops the texture images, the index cache and the surface-material container.
    void clear() override;

    X_LevelDBTextureImageContainer* getTextureImageContainer() const { return m_textureImages.get(); }
    // With it, reading checks that every category names a surface material and links it (regardless of
    // letter case); X_LevelDBException_InvalidCategory for the first that does not. The level hands it in.
    void setSurfaceMaterialContainer(const X_SharedDBSurfaceMaterialContainer* surfaceMaterials)
    {
        m_surfaceMaterials = surfaceMaterials;
    }

    // Null when the index is not in the index table or its names find no material; only found materials
    // are cached.
    X_LevelDBMaterial* getMaterialByIndex(int index);
    X_LevelDBMaterial* findMaterial(const std::os& categoryName, const std::os& materialName) const;

    // Material index to names, ascending; mesh polygons take their material's names from it.
    const std::map<int, Names>& getIndexTable() const { return m_indexTable; }
    // The maps that replace adult-content materials' own while the parental lock is on: the colour image
    // alone, and the colour image with the alpha image. Set before the level is read; setting them again
    // replaces them for the materials read from then on, while the earlier pair lives on for the materials
    // that took it until the container is cleared. The images are not kept.
    void setAdultContentReplaceMaps(const G_Image& colour, const G_Image& alpha);
    bool hasAdultContentReplaceMaps() const { return m_opaqueReplaceMap && m_alphaReplaceMap; }
    P_Map* getOpaqueReplaceMap() const { return m_opaqueReplaceMap.get(); }
    P_Map* getAlphaReplaceMap() const { return m_alphaReplaceMap.get(); }

    // Names to material index; read, kept and written, never looked up.
    const std::map<Names, int>& getNameTable() const { return m_nameTable; }

protected:
    virtual X_LevelDBTextureImageContainer* createTextureImageContainer(); // caller owns the result
    void* createArray(int count, std::size_t& stride, unsigned char*& base) override;
    void deleteArray(void* array) override;

private:
    void readMaterials(O_MemoryFile& f, bool loading);
    void writeMaterials(O_MemoryFile& f, bool saving);
    void checkCategories(const O_MemoryFile& f);

    std::unique_ptr<X_LevelDBTextureImageContainer> m_textureImages;
    std::map<int, Names> m_indexTable;
    std::map<int, X_LevelDBMaterial*> m_indexCache;
    std::map<Names, int> m_nameTable;
    const X_SharedDBSurfaceMaterialContainer* m_surfaceMaterials = nullptr;
    std::unique_ptr<P_Map, void (*)(P_Map*)> m_opaqueReplaceMap{nullptr, deleteMap};
    std::unique_ptr<P_Map, void (*)(P_Map*)> m_alphaReplaceMap{nullptr, deleteMap};
    std::vector<std::unique_ptr<P_Map, void (*)(P_Map*)>> m_replacedMaps; // earlier pairs, still in use

    static void deleteMap(P_Map* map);
};
