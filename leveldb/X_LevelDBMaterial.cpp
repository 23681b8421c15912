/*
 * Turns the level's texture images into engine maps for its materials, and reads and writes the
 * block that holds both. A container read takes the texture images first, then the two name
 * tables, then the categories, whose materials look up their images while being read. Maps are
 * shared through one process-wide cache keyed by the pair of image names: the material that built
 * a map owns it and the others borrow the pointer. Replacement maps have to be set before reading,
 * because a material picks its map at that moment. Polygons reach a material by index, through the
 * index table and a pointer cache.
 */
#include "leveldb/X_LevelDBMaterial.h"

#include "shareddb/X_SharedDBSurfaceMaterial.h"

#include "G_Image.h"
#include "O_MemoryFile.h"
#include "O_String.h"
#include "P_Map.h"

#include <map>

std::map<std::os, P_Map*>& X_LevelDBMaterial::engineMapCache()
{
    static std::map<std::os, P_Map*> cache;
    return cache;
}

int X_LevelDBMaterial::sm_bitsPerTexel = 1;
int X_LevelDBMaterial::sm_levelLimit = 16;

void X_LevelDBMaterial::setOwners(X_LevelDBMaterialContainer* container, X_LevelDBMaterialCategory* category)
{
    m_container = container;
    m_category = category;
}

X_LevelDBMaterial::~X_LevelDBMaterial()
{
    // Borrowed maps and replacement maps are left alone here. The owner takes its entry out of the
    // cache before deleting, so that no later material picks up a dead pointer; the pointer
    // comparison spares an entry of the same key that holds a different map.
    if (m_engineMap && m_ownsEngineMap) {
        std::map<std::os, P_Map*>& cache = engineMapCache();
        const auto entry = cache.find(getCacheKey());
        if (entry != cache.end() && entry->second == m_engineMap) {
            cache.erase(entry);
        }
        delete m_engineMap;
    }
    m_engineMap = nullptr;
    m_ownsEngineMap = false;
}

void X_LevelDBMaterial::read(O_MemoryFile& f)
{
    f >> m_textureName >> m_alphaTextureName >> m_alphaTest >> m_adultContent;
    // The container leads to the images. A material read on its own keeps its names and flags but
    // gets no map.
    const X_LevelDBTextureImageContainer* images = m_container ? m_container->getTextureImageContainer() : nullptr;
    if (!images) {
        return;
    }
    // An alpha name that finds no image arrives as null, and a newly built map is then made
    // without alpha.
    buildEngineMap(images->find(m_textureName), images->find(m_alphaTextureName));
}

std::os X_LevelDBMaterial::getCacheKey() const
{
    // "wall" + "" and "wal" + "l" must not meet in one key; a line break is in no image name.
    return m_textureName + '\n' + m_alphaTextureName;
}

void X_LevelDBMaterial::applyMapSettings(P_Map& map, bool alpha)
{
    // Level textures and both replacement maps pass through here, so a replacement follows the
    // same settings as the map it stands in for. The two class-wide values are sampled now;
    // changing them later leaves this map as it is.
    map.m_alpha = alpha;
    map.m_bitsPerTexel = static_cast<P_Map::BitsPerTexel>(sm_bitsPerTexel);
    map.m_levelLimit = sm_levelLimit;
    map.m_reserved = 0;
    map.m_mapKind = 2; // level textures follow the texture-detail setting
}

void X_LevelDBMaterial::buildEngineMap(const X_LevelDBTextureImage* texture, const X_LevelDBTextureImage* alphaTexture)
{
    if (m_adultContent && m_container && m_container->hasAdultContentReplaceMaps()) {
        // The test is on the name: the alpha image need not be in the level.
        m_engineMap = hasAlphaTexture() ? m_container->getAlphaReplaceMap() : m_container->getOpaqueReplaceMap();
        m_ownsEngineMap = false;
        return;
    }
    std::map<std::os, P_Map*>& cache = engineMapCache();
    const std::os key = getCacheKey();
    // A hit needs neither image. The map is borrowed, and deleting it stays with the material that
    // built it.
    if (const auto cached = cache.find(key); cached != cache.end()) {
        m_engineMap = cached->second;
        m_ownsEngineMap = false;
        return;
    }
    if (!texture) {
        O_Exception::raise<X_LevelDBException_BadRecord>("material: texture image '%s' is not in the level",
                                                         o_printable(m_textureName).c_str());
    }
    const std::unique_ptr<G_Image> colour(texture->createImage());
    const std::unique_ptr<G_Image> alpha(alphaTexture ? alphaTexture->createImage() : nullptr);
    auto map = std::make_unique<P_Map>(*colour, alpha.get());
    applyMapSettings(*map, alpha != nullptr);
    map->setName(O_STR("LDB: %s", m_textureName.c_str()));
    m_engineMap = map.release();
    // Ownership is recorded before the cache insertion, so if emplace throws, the destructor still
    // frees the map.
    m_ownsEngineMap = true;
    cache.emplace(key, m_engineMap);
}

P_Map* X_LevelDBMaterial::getEngineMap() const
{
    if (m_engineMap && m_engineMap->getState() == P_Map::STATE_NOT_VALIDATED) {
        m_engineMap->validate();
    }
    return m_engineMap;
}

void X_LevelDBMaterial::write(O_MemoryFile& f)
{
    f << m_textureName << m_alphaTextureName << m_alphaTest << m_adultContent;
}

X_SharedDBSurfaceMaterial* X_LevelDBMaterial::getSharedDBCategory() const
{
    return m_category ? m_category->getSurfaceMaterial() : nullptr;
}

X_LevelDBMaterialCategory::X_LevelDBMaterialCategory() : X_LevelDBNamedObjectContainer("X_LevelDBMaterialCategory")
{}

X_LevelDBMaterialCategory::~X_LevelDBMaterialCategory()
{
    // Clearing has to happen in this destructor: once the base destructor runs, virtual calls no
    // longer reach this class's deleteArray.
    clear();
}

void* X_LevelDBMaterialCategory::createArray(int count, std::size_t& stride, unsigned char*& base)
{
    X_LevelDBMaterial* materials = newArray<X_LevelDBMaterial>(count, stride, base);
    // Owners are set before the records are read, since read finds the images and the replacement
    // maps through the container.
    for (int i = 0; i < count; ++i) {
        materials[i].setOwners(m_container, this);
    }
    return materials;
}

void X_LevelDBMaterialCategory::deleteArray(void* array)
{
    deleteArrayOf<X_LevelDBMaterial>(array);
}

X_LevelDBMaterialContainer::X_LevelDBMaterialContainer(X_LevelDBLevel* level)
    : X_LevelDBNamedObjectContainer("X_LevelDBMaterialContainer"), X_LevelDBLevelPointerImplementation(level)
{
    // Inside the constructor, virtual calls resolve to this class, so a derived
    // createTextureImageContainer is not used for this first container, only for those made after
    // construction.
    reset();
}

X_LevelDBMaterialContainer::~X_LevelDBMaterialContainer()
{
    clear();
}

X_LevelDBTextureImageContainer* X_LevelDBMaterialContainer::createTextureImageContainer()
{
    return new X_LevelDBTextureImageContainer();
}

void X_LevelDBMaterialContainer::create(int count)
{
    X_LevelDBNamedObjectContainer::create(count);
    m_textureImages.reset(createTextureImageContainer());
}

void X_LevelDBMaterialContainer::reset()
{
    clear();
    m_textureImages.reset(createTextureImageContainer());
}

void X_LevelDBMaterialContainer::deleteMap(P_Map* map)
{
    // The deletion is done here because P_Map is a complete type in this file, while the header
    // only declares it forward.
    delete map;
}

void X_LevelDBMaterialContainer::setAdultContentReplaceMaps(const G_Image& colour, const G_Image& alpha)
{
    // Both new maps are finished before any member changes, so an exception while building either
    // one leaves the current pair in force.
    auto opaque = std::make_unique<P_Map>(colour, nullptr);
    X_LevelDBMaterial::applyMapSettings(*opaque, false);
    auto withAlpha = std::make_unique<P_Map>(colour, &alpha);
    X_LevelDBMaterial::applyMapSettings(*withAlpha, true);
    // Materials read since the last call point at the current pair without owning it.
    if (getCount() > 0) {
        // With the room reserved, neither push_back can reallocate and throw halfway through
        // moving the pair.
        m_replacedMaps.reserve(m_replacedMaps.size() + 2);
        if (m_opaqueReplaceMap) {
            m_replacedMaps.push_back(std::move(m_opaqueReplaceMap));
        }
        if (m_alphaReplaceMap) {
            m_replacedMaps.push_back(std::move(m_alphaReplaceMap));
        }
    }
    // If there are no materials, nothing points at the old pair and these resets delete it;
    // otherwise the moves above have already emptied both pointers. The maps are passed on with
    // release because the two kinds of unique_ptr have different deleters.
    m_opaqueReplaceMap.reset(opaque.release());
    m_alphaReplaceMap.reset(withAlpha.release());
}

void X_LevelDBMaterialContainer::clear()
{
    // The replacement maps and the surface-material container go as well, so both must be handed
    // in again after a clear or reset if the next read is to use them.
    m_textureImages.reset();
    m_opaqueReplaceMap.reset();
    m_alphaReplaceMap.reset();
    m_replacedMaps.clear();
    // The cache points into the category blocks that the template's clear deletes.
    m_indexCache.clear();
    m_surfaceMaterials = nullptr;
    X_LevelDBNamedObjectContainer::clear();
}

void X_LevelDBMaterialContainer::read(O_MemoryFile& f)
{
    readMaterials(f, false);
}

void X_LevelDBMaterialContainer::load(O_MemoryFile& f)
{
    readMaterials(f, true);
}

void X_LevelDBMaterialContainer::write(O_MemoryFile& f)
{
    writeMaterials(f, false);
}

void X_LevelDBMaterialContainer::save(O_MemoryFile& f)
{
    writeMaterials(f, true);
}

void X_LevelDBMaterialContainer::readMaterials(O_MemoryFile& f, bool loading)
{
    // A cleared container has no texture-image container until it reads again.
    if (!m_textureImages) {
        m_textureImages.reset(createTextureImageContainer());
    }
    // Reading replaces the materials, so pointers cached from the earlier ones must not survive.
    m_indexCache.clear();
    // The images have to be in place before the categories are read further down, because each
    // material resolves its image names during its own read.
    if (loading) {
        m_textureImages->load(f);
    } else {
        m_textureImages->read(f);
    }

    f.readTag(O_MemoryFile::kTagTable);
    // index, tag, two names
    int count = X_LevelDBFileCheck::readCount(f, 4 + 4 + 8, getContainerName(), "index-table entry");
    m_indexTable.clear();
    for (int i = 0; i < count; ++i) {
        int index = 0;
        Names names;
        f >> index;
        f.readTag(O_MemoryFile::kTagSecondTable);
        f >> names.first >> names.second;
        // When an index is repeated, emplace keeps the names that came first. The name table below
        // treats a repeated pair of names the same way.
        m_indexTable.emplace(index, std::move(names));
    }

    f.readTag(O_MemoryFile::kTagTable);
    // The smallest entry is a tag (4), two names of at least 4 bytes each (8) and the index (4),
    // 16 bytes in all: the fields of the first table in another order.
    count = X_LevelDBFileCheck::readCount(f, 4 + 8 + 4, getContainerName(), "name-table entry");
    m_nameTable.clear();
    for (int i = 0; i < count; ++i) {
        Names names;
        int index = 0;
        f.readTag(O_MemoryFile::kTagSecondTable);
        f >> names.first >> names.second >> index;
        m_nameTable.emplace(std::move(names), index);
    }

    if (loading) {
        X_LevelDBNamedObjectContainer::load(f);
    } else {
        X_LevelDBNamedObjectContainer::read(f);
    }
    // The check needs the finished entries, so it comes last.
    checkCategories(f);
}

void X_LevelDBMaterialContainer::checkCategories(const O_MemoryFile& f)
{
    if (!m_surfaceMaterials) {
        return;
    }
    for (const Entry& e : getEntries()) {
        int index = 0;
        // The search gives the position in index, which then links the category, so that its
        // materials can answer getSharedDBCategory. Categories ahead of a failing one are already
        // linked when the exception leaves.
        if (!m_surfaceMaterials->findIndex(e.first, index)) {
            X_LevelDBFileCheck::raise<X_LevelDBException_InvalidCategory>(
                f, "X_LevelDBMaterialContainer: Material category '%s' not found in X_SharedDB!",
                o_printable(e.first).c_str());
        }
        e.second->setSurfaceMaterial(m_surfaceMaterials->getItem(index));
    }
}

void X_LevelDBMaterialContainer::writeMaterials(O_MemoryFile& f, bool saving)
{
    if (m_textureImages) {
        if (saving) {
            m_textureImages->save(f);
        } else {
            m_textureImages->write(f);
        }
    } else {
        // A cleared container has no texture images, so a single zero is written where they would
        // go.
        f << 0;
    }
    f.writeTag(O_MemoryFile::kTagTable);
    // The count is the map's size, so duplicates dropped while reading are not counted, and
    // entries go out in ascending key order.
    f << static_cast<int>(m_indexTable.size());
    for (const auto& [index, names] : m_indexTable) {
        f << index;
        f.writeTag(O_MemoryFile::kTagSecondTable);
        f << names.first << names.second;
    }
    f.writeTag(O_MemoryFile::kTagTable);
    f << static_cast<int>(m_nameTable.size());
    for (const auto& [names, index] : m_nameTable) {
        f.writeTag(O_MemoryFile::kTagSecondTable);
        f << names.first << names.second << index;
    }
    if (saving) {
        X_LevelDBNamedObjectContainer::save(f);
    } else {
        X_LevelDBNamedObjectContainer::write(f);
    }
}

X_LevelDBMaterial* X_LevelDBMaterialContainer::getMaterialByIndex(int index)
{
    if (const auto cached = m_indexCache.find(index); cached != m_indexCache.end()) {
        return cached->second;
    }
    const auto entry = m_indexTable.find(index);
    if (entry == m_indexTable.end()) {
        return nullptr;
    }
    // Takes two steps from index to material: if the table maps 7 to ("stone", "wall"), category
    // "stone" is searched for material "wall". The result is cached under 7, and the next call for
    // 7 returns before reaching the table.
    X_LevelDBMaterial* material = findMaterial(entry->second.first, entry->second.second);
    if (material) {
        m_indexCache.emplace(index, material);
    }
    return material;
}

X_LevelDBMaterial* X_LevelDBMaterialContainer::findMaterial(const std::os& categoryName,
                                                            const std::os& materialName) const
{
    const X_LevelDBMaterialCategory* category = find(categoryName);
    return category ? category->find(materialName) : nullptr;
}

void* X_LevelDBMaterialContainer::createArray(int count, std::size_t& stride, unsigned char*& base)
{
    X_LevelDBMaterialCategory* categories = newArray<X_LevelDBMaterialCategory>(count, stride, base);
    // Each category passes this pointer on to its materials in its own createArray, so it must be
    // set before the category creates any.
    for (int i = 0; i < count; ++i) {
        categories[i].setContainer(this);
    }
    return categories;
}

void X_LevelDBMaterialContainer::deleteArray(void* array)
{
    deleteArrayOf<X_LevelDBMaterialCategory>(array);
}
