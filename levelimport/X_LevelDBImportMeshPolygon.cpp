/*
 * Finds or builds the engine material with which a mesh polygon is drawn. getEngineMaterial builds
 * a set of templates on first need, has chooseTemplate pick one from the polygon's kind, alpha and
 * surface category, and copies it with the polygon's own maps unless the cache already holds a
 * match. Templates, copies and detail maps belong to one process-wide TemplateSet, which also
 * holds the filter and draw-primitives switches. Polygons only borrow their material, and
 * releaseEngineMaterials does not reset their pointers, so polygons that already hold one must not
 * be used for drawing after it.
 */
#include "levelimport/X_LevelDBImportMeshPolygon.h"

#include "levelimport/X_LevelDBImportStaticMesh.h"

#include "leveldb/X_LevelDBException.h"
#include "leveldb/X_LevelDBImage.h"
#include "leveldb/X_LevelDBMaterial.h"

#include "shareddb/X_SharedDBSurfaceMaterial.h"

#include "O_Exception.h"
#include "O_String.h"
#include "O_System.h"
#include "P_DriverException.h"
#include "P_Map.h"
#include "P_Material.h"

#include <map>
#include <memory>
#include <tuple>

namespace {

using Defs = P_MaterialDefinitions;

// The detail templates 1, 8 and 13 fall back to 0, 7 and 12, their forms without detail; every
// other entry names itself.
constexpr int kFallback[X_LevelDBImportMeshPolygon::kTemplateCount] = {0, 0, 2, 3, 4, 5, 6, 7, 7, 9, 10, 11, 12, 12};
// Has to agree with the layers buildTemplate adds: where it is true, getEngineMaterial demands a
// lightmap, puts it in slot 1 and moves a detail map to slot 2.
constexpr bool kUsesLightmap[X_LevelDBImportMeshPolygon::kTemplateCount] = {
    true, true, true, true, true, false, false, false, false, false, false, false, true, true};
constexpr bool kAlphaTested[X_LevelDBImportMeshPolygon::kTemplateCount] = {
    false, false, false, true, true, false, false, false, false, false, true, true, false, false};
// These are the templates that may be dropped when validation fails, so each needs a different
// entry in kFallback.
constexpr bool kUsesDetail[X_LevelDBImportMeshPolygon::kTemplateCount] = {
    false, true, false, false, false, false, false, false, true, false, false, false, false, true};

// A lightmap is always filtered bilinearly, whatever the colour textures use.
constexpr Defs::FILTER_MODE kLightmapFilter = Defs::FILTER_LINEAR_POINT;

using CacheKey = std::tuple<std::uintptr_t, int, int>; // map (XOR the mesh in draw-primitives mode), lightmap, template

struct TemplateSet
{
    // Owned. A null entry 0 is the sign that the set has still to be built; that template has no
    // detail texture and so is not one that can be dropped.
    P_Material* templates[X_LevelDBImportMeshPolygon::kTemplateCount] = {};
    // The flags are written as each template is built; a dropped template keeps the former values.
    bool usesLightmap[X_LevelDBImportMeshPolygon::kTemplateCount] = {};
    bool alphaTested[X_LevelDBImportMeshPolygon::kTemplateCount] = {};
    bool usesDetail[X_LevelDBImportMeshPolygon::kTemplateCount] = {};
    // The detail templates were checked with it and still name it; kept until they go.
    P_Map* probe = nullptr;
    // Owns the materials that the polygons point to.
    std::map<CacheKey, P_Material*> materials;
    std::map<std::os, P_Map*> detailMaps;
    Defs::FILTER_MODE filter = Defs::FILTER_LINEAR_POINT;
    bool drawPrimitives = false;
    float emissive[3] = {};
};

// The process-wide template set of the class: made on first use, built at a level's first request and released
// with the importer.
TemplateSet& state()
{
    static TemplateSet s;
    return s;
}

void textureLayer(P_Material& m, int slot, int set, std::uint32_t blend, Defs::FILTER_MODE filter)
{
    m.addTextureLayer(slot, set, static_cast<Defs::BLENDING_MODE>(blend), filter, Defs::ADDRESS_WRAP);
}

// Binds the probe map to the first slots, so that a detail template is validated with textures in
// place. Must be called before validate.
void probe(P_Material& m, int slots)
{
    for (int i = 0; i < slots; ++i) {
        m.setTexture(i, state().probe);
    }
}

// The calls that make template index, up to and including its validation.
void buildTemplate(P_Material& m, int index)
{
    const Defs::FILTER_MODE f = state().filter;
    // Replaces the layers by a flat colour only in the opaque templates 0, 1, 7, 8, 12 and 13; the
    // blended and alpha-tested ones are built the same in either mode.
    const bool primitives = state().drawPrimitives;
    const auto flatColour = [&m] { m.addShadingLayer(Defs::SHADING_DIFFUSE_COPY, false); };
    switch (index) {
    case 0:
    case 12:
        m.init(2, 2);
        if (primitives) {
            flatColour();
        } else {
            // Slot numbers are not the layer order: the lightmap in slot 1 goes down first as the
            // opaque base, and the colour map in slot 0 is multiplied onto it.
            textureLayer(m, 1, 1, Defs::BLEND_OPAQUE, kLightmapFilter);
            m.addShadingLayer(index == 0 ? Defs::SHADING_DIFFUSE_ADD : Defs::SHADING_DIFFUSE_MULTIPLY, false);
            textureLayer(m, 0, 0, Defs::BLEND_MULTIPLICATIVE, f);
            m.enableLighting(true);
            // The ambient value is the neutral one for the shading: adding 0 or multiplying by
            // full 255 leaves the lightmap as it is where no other light falls.
            const float ambient = index == 0 ? 0.0f : 255.0f;
            m.setAmbientColor(ambient, ambient, ambient, 255.0f);
        }
        m.validate();
        break;
    case 1:
    case 13:
        m.init(3, 3);
        if (primitives) {
            flatColour();
        } else {
            textureLayer(m, 0, 0, Defs::BLEND_OPAQUE, f);
            textureLayer(m, 2, 2, Defs::BLEND_TEXTURE_ALPHA, f);
            textureLayer(m, 1, 1, Defs::BLEND_MULTIPLICATIVE, kLightmapFilter);
            m.addShadingLayer(index == 1 ? Defs::SHADING_DIFFUSE_ADD : Defs::SHADING_DIFFUSE_MULTIPLY, index == 1);
            m.addFogLayer();
            m.enableLighting(true);
            const float ambient = index == 1 ? 0.0f : 255.0f;
            m.setAmbientColor(ambient, ambient, ambient, 255.0f);
        }
        probe(m, 3);
        m.validate();
        break;
    case 2:
    case 3:
    case 4:
        m.init(2, 2);
        textureLayer(m, 0, 0, Defs::BLEND_TEXTURE_ALPHA, f);
        textureLayer(m, 1, 1, Defs::BLEND_MULTIPLICATIVE, kLightmapFilter);
        m.disableLighting();
        if (index != 2) {
            m.enableAlphaTest(true);
            // Templates 3 and 4 both test alpha; 3 also turns blending off, while 4 keeps it for
            // categories with blended alpha test.
            if (index == 3) {
                m.forceBlendingOff();
            }
        }
        m.validate();
        if (index != 2) {
            // Holds for the template only: getEngineMaterial sets the depth mode anew on each
            // copy.
            m.setDepthBufferMode(3);
            m.setAlphaReference(250);
        }
        break;
    case 5:
    case 6:
        m.init(1, 1);
        textureLayer(m, 0, 0, index == 5 ? Defs::BLEND_ADDITIVE : Defs::BLEND_MULTIPLICATIVE, f);
        m.disableLighting();
        m.validate();
        break;
    case 7:
    case 8:
        m.init(index == 7 ? 1 : 2, index == 7 ? 1 : 2);
        if (primitives) {
            flatColour();
            m.setDiffuseColor(0.0f, 0.0f, 0.0f, 255.0f);
        } else {
            textureLayer(m, 0, 0, Defs::BLEND_OPAQUE, f);
            // There is no lightmap here, so the detail layer takes slot 1, where getEngineMaterial
            // puts the detail map for this template.
            if (index == 8) {
                textureLayer(m, 1, 1, Defs::BLEND_TEXTURE_ALPHA, f);
            }
            m.addShadingLayer(Defs::SHADING_DIFFUSE_MULTIPLY, index == 7);
            m.enableLighting(true);
        }
        if (index == 8) {
            probe(m, 2);
        }
        m.validate();
        break;
    default: // 9, 10, 11
        m.init(1, 1);
        textureLayer(m, 0, 0, Defs::BLEND_TEXTURE_ALPHA, f);
        m.addShadingLayer(Defs::SHADING_DIFFUSE_MULTIPLY, true);
        m.enableLighting(true);
        if (index != 9) {
            m.enableAlphaTest(true);
            // The same split as between 3 and 4: template 10 tests alpha without blending, 11 with
            // it, and 9 only blends.
            if (index == 10) {
                m.forceBlendingOff();
            }
            m.setAlphaReference(250);
        }
        m.validate();
        if (index != 9) {
            m.setDepthBufferMode(3);
        }
        break;
    }
}

void buildTemplates()
{
    TemplateSet& s = state();
    auto probeMap = std::make_unique<P_Map>(8, 8);
    probeMap->validate();
    // Stored before the loop because probe reads it from the shared state.
    s.probe = probeMap.release();
    for (int index = 0; index < X_LevelDBImportMeshPolygon::kTemplateCount; ++index) {
        auto material = std::make_unique<P_Material>();
        const bool detail = kUsesDetail[index];
        try {
            buildTemplate(*material, index);
        } catch (P_DriverException_Failed*) {
            // A driver that refuses a detail template only costs the detail: the slot stays null
            // and chooseTemplate goes on with the fallback. For any other template there is no
            // substitute, so the exception passes on.
            if (!detail) {
                throw;
            }
            Sys.verbose("Level material %d validation: exception catched, dropping detail texture\n", index);
            continue;
        }
        s.templates[index] = material.release();
        s.usesLightmap[index] = kUsesLightmap[index];
        s.alphaTested[index] = kAlphaTested[index];
        s.usesDetail[index] = kUsesDetail[index];
    }
}

// What the polygon's category asks of its engine material. Without a surface material (a level loaded without
// the shared database) the polygon gets no detail texture and the plain depth and sorting settings.
struct SurfaceSettings
{
    const X_SharedDBSurfaceMaterial* surface = nullptr;
    bool detail = false;
    bool blendedAlphaTest = false;
};

SurfaceSettings surfaceOf(const X_LevelDBMaterial& material)
{
    SurfaceSettings s;
    s.surface = material.getSharedDBCategory();
    if (s.surface) {
        // Detail needs both the global switch and a category that has detail textures.
        s.detail = X_LevelDBImportStaticMesh::isDetailTexturesEnabled() && s.surface->hasDetailTextures();
        s.blendedAlphaTest = s.surface->isBlendedAlphaTest();
    }
    return s;
}

// One map per pair of detail file names and level, loaded by the engine.
P_Map* detailMapOf(const X_SharedDBSurfaceMaterial& surface)
{
    TemplateSet& s = state();
    const std::os& colourName = surface.getDetailColorTextureName();
    const std::os& alphaName = surface.getDetailAlphaTextureName();
    const std::os key = colourName + alphaName;
    auto it = s.detailMaps.find(key);
    if (it == s.detailMaps.end()) {
        // Held by the unique_ptr until validate has passed, so a map that fails is freed and
        // leaves no entry in the cache.
        auto map = std::make_unique<P_Map>(colourName.c_str(), alphaName.c_str());
        map->validate();
        it = s.detailMaps.emplace(key, map.release()).first;
    }
    return it->second;
}

// The next colour of draw-primitives mode: red steps by 59 and carries into green, green into blue.
const float* nextEmissive()
{
    // The step comes before the return, so the first colour has red 59, not 0. Red then runs 118,
    // 177, and the fourth call makes 236, which wraps to 44 and raises green to 59. The pointer
    // leads into the shared state, and the next call overwrites its values.
    float* c = state().emissive;
    c[0] += 59.0f;
    if (c[0] >= 192.0f) {
        c[0] -= 192.0f;
        c[1] += 59.0f;
        if (c[1] >= 192.0f) {
            c[1] -= 192.0f;
            c[2] += 59.0f;
            if (c[2] >= 192.0f) {
                c[2] -= 192.0f;
            }
        }
    }
    return c;
}

std::os polygonName(const char* meshName, int key)
{
    return meshName ? O_STR("Object '%s', polygon %d", o_printable(meshName).c_str(), key)
                    : O_STR("Level geometry, polygon %d", key);
}

} // namespace

// The template kind selects a row, and alpha and detail select the column in it. For example, kind
// 1 without alpha but with detail gives template 1, or 0 if the driver refused 1; kind 4 with a
// blended alpha test gives 11.
int X_LevelDBImportMeshPolygon::chooseTemplate(const char* meshName) const
{
    const X_LevelDBMaterial* material = getMaterial();
    if (!material) {
        O_Exception::raise<X_LevelDBException>("%s: the polygon has no level material (material index %d)",
                                               polygonName(meshName, m_key).c_str(), getMaterialIndex());
    }
    const SurfaceSettings surface = surfaceOf(*material);
    const bool alpha = material->hasAlphaTexture();
    // Columns: alpha with alpha test, alpha without, no alpha with detail, plain.
    int column;
    // Alpha takes precedence: a material with an alpha texture gets no detail texture, even if its
    // category has one.
    if (alpha) {
        column = material->isAlphaTest() ? 0 : 1;
    } else {
        column = surface.detail ? 2 : 3;
    }
    int index;
    switch (getTemplateKind()) {
    case 1:
    case 5: {
        // Kinds 1 and 5 share the alpha templates and differ only in the opaque pair: 1 and 0 add
        // the diffuse light, 13 and 12 multiply by it.
        const int first = getTemplateKind() == 1 ? 1 : 13;
        const int plain = getTemplateKind() == 1 ? 0 : 12;
        const int table[4] = {surface.blendedAlphaTest ? 4 : 3, 2, first, plain};
        index = table[column];
        break;
    }
    case 2:
        // Kinds 2 and 3 ignore the column: one additive or multiplicative colour layer, whatever
        // the alpha or category.
        index = 5;
        break;
    case 3:
        index = 6;
        break;
    case 4: {
        const int table[4] = {surface.blendedAlphaTest ? 11 : 10, 9, 8, 7};
        index = table[column];
        break;
    }
    default:
        O_Exception::raise<X_LevelDBException>("%s: template kind %u is none of 1 to 5",
                                               polygonName(meshName, m_key).c_str(), getTemplateKind());
    }
    // A template the driver could not draw has left its slot empty in a built set.
    if (state().templates[0] && !state().templates[index]) {
        index = kFallback[index];
    }
    // Before the set is built nothing is known to be dropped, so the table's choice stands; the
    // same polygon may give 1 then and 0 afterwards.
    return index;
}

P_Material* X_LevelDBImportMeshPolygon::getEngineMaterial(std::uintptr_t meshId, const char* meshName)
{
    // Later calls end here, so meshId and meshName count only the first time, and
    // m_materialCreated keeps its value.
    if (m_engineMaterial) {
        return m_engineMaterial;
    }
    TemplateSet& s = state();
    // Built before the choice, so that chooseTemplate can already see which slots stayed empty.
    if (!s.templates[0]) {
        buildTemplates();
    }
    const int t = chooseTemplate(meshName);
    X_LevelDBMaterial& material = *getMaterial();
    X_LevelDBLightmap* lightmap = getLightmap();
    if (s.usesLightmap[t] && !lightmap) {
        O_Exception::raise<X_LevelDBException>("%s: the polygon has no lightmap (lightmap index %d)",
                                               polygonName(meshName, m_key).c_str(), getLightmapIndex());
    }
    P_Map* map = material.getEngineMap();
    std::uintptr_t mapKey = reinterpret_cast<std::uintptr_t>(map);
    if (s.drawPrimitives) {
        // Normally polygons with the same map, lightmap and template share one material across
        // meshes. In draw-primitives mode the mesh joins the key, so two meshes with the same map
        // get separate materials and thus a colour step each.
        mapKey ^= meshId;
    }
    const CacheKey key{mapKey, getLightmapIndex(), t};
    if (const auto it = s.materials.find(key); it != s.materials.end()) {
        // False tells that the material was already in the cache, built for an earlier polygon.
        m_materialCreated = false;
        m_engineMaterial = it->second;
        return m_engineMaterial;
    }

    // A copy, so the textures and settings below leave the template untouched for the next
    // polygon.
    auto created = std::make_unique<P_Material>(*s.templates[t]);
    created->setTexture(0, map);
    if (s.usesLightmap[t]) {
        created->setTexture(1, lightmap->getMap());
    }
    const SurfaceSettings surface = surfaceOf(material);
    if (s.usesDetail[t]) {
        // A detail template is only chosen with a surface material that has detail textures.
        created->setTexture(s.usesLightmap[t] ? 2 : 1, detailMapOf(*surface.surface));
    }
    m_materialCreated = true;
    if (s.drawPrimitives) {
        const float* c = nextEmissive();
        created->setEmissiveColor(c[0], c[1], c[2], 255.0f);
    }
    const X_SharedDBSurfaceMaterial* sm = surface.surface;
    const std::uint32_t detailOffset = sm ? static_cast<std::uint32_t>(sm->getDetailOffset()) : 0u;
    // The category's offset counts in steps of 0.00025, so 40 becomes 0.01; without a category it
    // is 0.
    created->setDetailOffset(static_cast<float>(static_cast<double>(detailOffset) * 0.00025));
    // A category's nonzero priority wins, even for alpha-tested templates; those otherwise get 6,
    // and the rest keep what the template has.
    if (sm && sm->getSortPriority() != 0) {
        created->setSortPriority(sm->getSortPriority());
    } else if (s.alphaTested[t]) {
        created->setSortPriority(6);
    }
    // Replaces the template's depth mode: 1 only for a category that does not write depth, 3 in
    // all other cases, also without a category.
    created->setDepthBufferMode(!sm || sm->writesZBuffer() ? 3 : 1);
    // The polygon takes the plain pointer first, then ownership passes to the cache.
    m_engineMaterial = created.get();
    s.materials.emplace(key, created.release());
    return m_engineMaterial;
}

// This and the next two read flags written by the build: all false before the first one, and kept
// after a release. The index is not checked.
bool X_LevelDBImportMeshPolygon::templateUsesLightmap(int index)
{
    return state().usesLightmap[index];
}

bool X_LevelDBImportMeshPolygon::templateIsAlphaTested(int index)
{
    return state().alphaTested[index];
}

bool X_LevelDBImportMeshPolygon::templateUsesDetail(int index)
{
    return state().usesDetail[index];
}

// Null before the build, after a release and for a dropped detail template.
P_Material* X_LevelDBImportMeshPolygon::getTemplate(int index)
{
    return state().templates[index];
}

// Read only while templates are built, so a change shows after the next releaseEngineMaterials and
// rebuild.
void X_LevelDBImportMeshPolygon::setTextureFilter(P_MaterialDefinitions::FILTER_MODE filter)
{
    state().filter = filter;
}

P_MaterialDefinitions::FILTER_MODE X_LevelDBImportMeshPolygon::getTextureFilter()
{
    return state().filter;
}

// Read both when templates are built and for each new material's key and colour, so switch it
// while no set is built; otherwise the old templates are combined with the new keys.
void X_LevelDBImportMeshPolygon::setDrawPrimitives(bool on)
{
    state().drawPrimitives = on;
}

bool X_LevelDBImportMeshPolygon::isDrawPrimitives()
{
    return state().drawPrimitives;
}

// Frees what refers to maps before the maps themselves: the copies before the detail maps, the
// templates before the probe. The filter and draw-primitives settings survive, and a second call
// finds only empty maps and null pointers.
void X_LevelDBImportMeshPolygon::releaseEngineMaterials()
{
    TemplateSet& s = state();
    for (auto& [key, material] : s.materials) {
        delete material;
    }
    s.materials.clear();
    for (auto& [key, map] : s.detailMaps) {
        delete map;
    }
    s.detailMaps.clear();
    for (P_Material*& t : s.templates) {
        delete t;
        // The null in slot 0 is what makes the next getEngineMaterial build the set again.
        t = nullptr;
    }
    delete s.probe;
    s.probe = nullptr;
    // Each level's draw-primitives colours start from the beginning of the cycle.
    s.emissive[0] = s.emissive[1] = s.emissive[2] = 0.0f;
}

// Counts the cached copies, not the templates.
int X_LevelDBImportMeshPolygon::getEngineMaterialCount()
{
    return static_cast<int>(state().materials.size());
}

int X_LevelDBImportMeshPolygon::getDetailMapCount()
{
    return static_cast<int>(state().detailMaps.size());
}
