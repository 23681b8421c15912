/*
 * Reads material records from a chunked memory file, and copies and compares them. A list reads
 * its materials and each material its maps, every level opening its own chunk, taking the fields
 * in file order and ending with skipChunk. Maps are created on demand and flagged as present.
 * Equality covers what shapes the engine material's layers and leaves out names and colours, which
 * lets KF_Material reuse a material for records that differ in those.
 */
#include "kf2/KF_MaterialData.h"

#include "kf2/KF_Exception.h"

#include "O_MemoryFile.h"
#include "O_String.h"

namespace KF2 {

namespace {
// Every string takes at least its 4-byte length, every nested chunk its 12-byte header.
constexpr unsigned kMinStringBytes = 4;
constexpr unsigned kMaterialDataMinChunkBytes = 12;

// Indexed by map role in the error text, so the order has to follow the kMap constants.
constexpr const char* kMapRoleNames[KF_MaterialData::kMapCount] = {"base", "reflection", "base alpha", "fourth",
                                                                   "detail"};
} // namespace

void KF_MapData::read(O_MemoryFile& f)
{
    f.openChunk(kChunkMap);
    f >> name >> mipLevelCount >> filterKind;
    const unsigned count = f.readCount(kMinStringBytes, "frame names");
    frameNames.assign(count, std::os());
    for (std::os& frame : frameNames) {
        f >> frame;
    }
    // The animation fields are in the file only for more than one frame name. With a single name
    // the members keep the values they had.
    if (count > 1) {
        f >> flagA >> randomStart >> startFrame >> frameRate >> loopKind;
    }
    f.skipChunk();
}

void KF_MapData::clear()
{
    *this = KF_MapData();
}

KF_MaterialData::KF_MaterialData(const KF_MaterialData& other)
{
    *this = other;
}

KF_MaterialData& KF_MaterialData::operator=(const KF_MaterialData& other)
{
    if (this == &other) {
        return *this;
    }
    name = other.name;
    twoSided = other.twoSided;
    fogged = other.fogged;
    reflectionFirst = other.reflectionFirst;
    instanceFlag = other.instanceFlag;
    transparent = other.transparent;
    sixthFlag = other.sixthFlag;
    colourKind = other.colourKind;
    specularKind = other.specularKind;
    projectionKind = other.projectionKind;
    ambient = other.ambient;
    colour = other.colour;
    specular = other.specular;
    opacity = other.opacity;
    specularExponent = other.specularExponent;
    baseBlend = other.baseBlend;
    reflectionBlend = other.reflectionBlend;
    keptValue = other.keptValue;
    detailCoordinates = other.detailCoordinates;
    for (int i = 0; i < kMapCount; ++i) {
        // Each record owns its maps, so they are copied as new objects; a map the source lacks is
        // dropped here too.
        m_maps[i] = other.m_maps[i] ? std::make_unique<KF_MapData>(*other.m_maps[i]) : nullptr;
    }
    m_present = other.m_present;
    return *this;
}

KF_MaterialData::~KF_MaterialData() = default;

void KF_MaterialData::read(O_MemoryFile& f)
{
    // The order of the reads is the file layout and cannot be changed. Only version 1 and up has
    // the detail map and the two fields after it; for version 0 they keep their former values, so
    // a reused record should be cleared first.
    const unsigned version = f.openChunk(kChunkMaterial);
    f >> name;
    f >> twoSided >> fogged >> reflectionFirst >> instanceFlag >> transparent;
    f >> colourKind >> specularKind >> projectionKind;
    f >> ambient >> colour >> specular;
    f >> opacity >> specularExponent;
    f >> baseBlend >> reflectionBlend;
    f >> keptValue;
    const auto readMap = [&](int map) {
        bool present = false;
        f >> present;
        // An absent map has just this flag in the file, and no map object is created for it.
        if (!present) {
            return;
        }
        KF_MapData& data = accessMap(map);
        data.read(f);
        // Frame lists are taken modulo their length and drawn from at random: an empty one cannot be shown.
        if (data.frameNames.empty()) {
            O_Exception::raise<KF_Exception_InvalidMaterial>(
                "KF2: Invalid Material: %s: material \"%s\": %s map \"%s\" has no texture names",
                o_printable(f.getFilename()).c_str(), o_printable(name).c_str(), kMapRoleNames[map],
                o_printable(data.name).c_str());
        }
    };
    for (int map = kMapBase; map <= kMapKept; ++map) {
        readMap(map);
    }
    if (version >= 1) {
        readMap(kMapDetail);
        f >> detailCoordinates >> sixthFlag;
    }
    f.skipChunk();
}

void KF_MaterialData::clear()
{
    *this = KF_MaterialData();
}

// Names, colours, opacity, specular exponent, keptValue and texture names are not compared. Two
// records with the same settings but different textures are equal, and KF_Material::build sets the
// textures and colours anew on the copy.
bool KF_MaterialData::operator==(const KF_MaterialData& other) const
{
    if (twoSided != other.twoSided || fogged != other.fogged || reflectionFirst != other.reflectionFirst ||
        instanceFlag != other.instanceFlag || transparent != other.transparent || sixthFlag != other.sixthFlag ||
        colourKind != other.colourKind || specularKind != other.specularKind ||
        projectionKind != other.projectionKind || baseBlend != other.baseBlend ||
        reflectionBlend != other.reflectionBlend || detailCoordinates != other.detailCoordinates ||
        m_present != other.m_present) {
        return false;
    }
    for (int i = 0; i < kMapCount; ++i) {
        // The presence flags were found equal above, so a map present here is present in the other
        // record too and both pointers can be followed.
        if (m_present[i] && (m_maps[i]->mipLevelCount != other.m_maps[i]->mipLevelCount ||
                             m_maps[i]->filterKind != other.m_maps[i]->filterKind)) {
            return false;
        }
    }
    return true;
}

// Creates the map on first use and marks it present even if the caller writes nothing. Later calls
// return the same object.
KF_MapData& KF_MaterialData::accessMap(int map)
{
    if (!m_maps[map]) {
        m_maps[map] = std::make_unique<KF_MapData>();
    }
    m_present[map] = true;
    return *m_maps[map];
}

void KF_MaterialListData::read(O_MemoryFile& f)
{
    f.openChunk(kChunkMaterialList);
    f >> searchPaths;
    const unsigned count = f.readCount(kMaterialDataMinChunkBytes, "materials");
    // Replaces the former list, so no material of an earlier read remains.
    materials.assign(count, KF_MaterialData());
    for (KF_MaterialData& material : materials) {
        material.clear();
        material.read(f);
    }
    f.skipChunk();
}

void KF_MaterialListData::clear()
{
    searchPaths.clear();
    materials.clear();
}

} // namespace KF2
