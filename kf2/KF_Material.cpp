/*
 * Turns a material record into an engine material with frame lists for its textured layers, and
 * manages the copies and lifetime of the result. A build checks the record's codes, looks for an
 * equal record in the cache, loads the frame lists, counts layers and coordinate sets, and then
 * lets Builder place the layers in order. A new engine material is validated and a copy of it
 * cached; a copy taken from the cache only gets its own textures, colours and bookkeeping.
 * Assignment either shares the engine material by a count or copies it with its frame lists.
 * Release undoes both, gives back the white map and empties the cache with the last loaded
 * material.
 */
#include "kf2/KF_Material.h"

#include "kf2/KF_Exception.h"
#include "kf2/KF_MaterialData.h"

#include "G_Image.h"
#include "O_String.h"
#include "P_Driver.h"
#include "P_DriverCaps.h"
#include "P_Map.h"
#include "P_Material.h"

#include <cmath>
#include <memory>

namespace KF2 {

namespace {

using D = P_MaterialDefinitions;

struct MaterialState
{
    // Not owned: nothing here deletes it, so the hook has to outlive the builds that call it.
    KF_MaterialCallback* callback = nullptr;
    // Parallel: a record and the engine material built from it, appended together.
    std::ov<KF_MaterialData> cacheData;
    // These are separate copies, not the materials in use, so a KF_Material can delete its own
    // engine material while the cache entry stays.
    std::ov<std::unique_ptr<P_Material>> cacheMaterials;
    // Loaded KF_Material objects, copies included. When release brings it to 0 the cache is
    // emptied.
    int liveCount = 0;
    std::unique_ptr<P_Map> whiteMap;
    int whiteUsers = 0;
};

// The module-wide cache, white map and hook of the header: made on first use, kept for the program.
MaterialState& materialState()
{
    static MaterialState s;
    return s;
}

P_Map* acquireWhiteMap()
{
    MaterialState& s = materialState();
    // Only the first user creates the map. The count goes up before the creation, so the catch
    // below has to set it back.
    if (s.whiteUsers++ == 0) {
        // The size falls back to 8 x 8 when there is no initialized driver or it has no caps;
        // otherwise the driver's smallest texture size is used.
        int width = 8;
        int height = 8;
        if (const P_Driver* driver = P_Driver::m_initializedDriver) {
            if (const P_DriverCaps* caps = driver->getDriverCaps()) {
                width = caps->getMinTextureWidth();
                height = caps->getMinTextureHeight();
            }
        }
        G_Image image(width, height);
        // Alpha too: a flat-colour layer blends by it.
        for (std::size_t i = 0; i < image.getPixelBytes(); ++i) {
            image.getPixels()[i] = 255;
        }
        try {
            s.whiteMap = std::make_unique<P_Map>(image, nullptr);
            s.whiteMap->m_mipLevels = 1;
            s.whiteMap->validate();
        } catch (...) {
            s.whiteMap.reset();
            // Zero is the right count here: this branch runs for the first user alone, and that
            // user did not get its map.
            s.whiteUsers = 0;
            throw;
        }
    }
    // The pointer is borrowed. It stays valid until the last user calls releaseWhiteMap, so each
    // call here needs one release.
    return s.whiteMap.get();
}

void releaseWhiteMap()
{
    MaterialState& s = materialState();
    if (s.whiteUsers > 0 && --s.whiteUsers == 0) {
        s.whiteMap.reset();
    }
}

// Indexes without a range check, so checkCodes must have accepted the code first: 0 is opaque, 1
// additive, 2 multiplicative.
D::BLENDING_MODE blendCode(int code)
{
    static constexpr D::BLENDING_MODE kBlends[] = {D::BLEND_OPAQUE, D::BLEND_ADDITIVE, D::BLEND_MULTIPLICATIVE};
    return kBlends[code];
}

// Kind 2 asks the engine for its current default filter; the other kinds come from the table. With
// mipAdjust, a filter without mip use is raised to its point-mip form unless the map has exactly
// one level: kind 1 with mipLevelCount 4 gives FILTER_LINEAR_POINT, with mipLevelCount 1 it stays
// FILTER_LINEAR_NONE. The adjustment also applies to the default filter.
D::FILTER_MODE filterCode(const KF_MapData& slot, bool mipAdjust)
{
    static constexpr D::FILTER_MODE kFilters[] = {D::FILTER_POINT_NONE, D::FILTER_LINEAR_NONE, D::FILTER_DEFAULT,
                                                  D::FILTER_LINEAR_LINEAR, D::FILTER_ANISOTROPIC_LINEAR};
    D::FILTER_MODE filter = slot.filterKind == 2 ? P_Material::getDefaultFilter() : kFilters[slot.filterKind];
    if (mipAdjust && slot.mipLevelCount != 1) {
        if (filter == D::FILTER_POINT_NONE) {
            filter = D::FILTER_POINT_POINT;
        } else if (filter == D::FILTER_LINEAR_NONE) {
            filter = D::FILTER_LINEAR_POINT;
        }
    }
    return filter;
}

// Codes outside the tables have no engine meaning; file data must not index past them.
void checkCodes(const KF_MaterialData& data, const char* fileName)
{
    const auto refuse = [&](const char* what, int value) {
        O_Exception::raise<KF_Exception_InvalidMaterial>("KF2: Invalid Material: %s: material \"%s\": %s %d",
                                                         o_printable(fileName).c_str(), o_printable(data.name).c_str(),
                                                         what, value);
    };
    if (data.baseBlend < 0 || data.baseBlend > 2) {
        refuse("base blend", data.baseBlend);
    }
    if (data.reflectionBlend < 0 || data.reflectionBlend > 2) {
        refuse("reflection blend", data.reflectionBlend);
    }
    // Only these three roles are checked because only their filter kinds reach filterCode. The
    // base alpha map has no layer and so no filter of its own.
    for (const int map : {KF_MaterialData::kMapBase, KF_MaterialData::kMapReflection, KF_MaterialData::kMapDetail}) {
        if (data.hasMap(map) && (data.getMap(map)->filterKind < 0 || data.getMap(map)->filterKind > 4)) {
            refuse("filter kind", data.getMap(map)->filterKind);
        }
    }
}

G_FColor colourOf(const M_Vector4Template<float>& c)
{
    return G_FColor(c.x, c.y, c.z, c.w);
}

// Maps the range -1..1 to texture coordinates 0..1 with y flipped. For a row vector (x, y, z, 1)
// the result is (0.5x + 0.5, 0.5 - 0.5y, 1, 1), so (-1, 1) goes to (0, 0) and (1, -1) to (1, 1).
// The input z has no influence.
const M_Matrix4Template<float>& projectionMatrix()
{
    static const M_Matrix4Template<float> m = [] {
        M_Matrix4Template<float> p;
        const float rows[4][4] = {{0.5f, 0, 0, 0}, {0, -0.5f, 0, 0}, {0, 0, 0, 0}, {0.5f, 0.5f, 1, 1}};
        for (int r = 0; r < 4; ++r) {
            for (int c = 0; c < 4; ++c) {
                p.m[r][c] = rows[r][c];
            }
        }
        return p;
    }();
    return m;
}

} // namespace

// The layer steps of one build, on the material being built.
struct KF_Material::Builder
{
    KF_Material& m;
    const KF_MaterialData& d;
    // True when the engine material is a copy of a cached one. Its layers and shading already
    // exist, so the steps skip adding them and set only what record equality does not cover.
    bool shared;
    // The map pointers are borrowed from frame 0 of the frame lists that the material holds.
    P_Map* baseMap = nullptr;
    P_Map* reflectionMap = nullptr;
    P_Map* detailMap = nullptr;

    bool hasBase() const { return d.hasMap(KF_MaterialData::kMapBase); }
    bool hasReflection() const { return d.hasMap(KF_MaterialData::kMapReflection); }
    // Colour kind 1 always gets a flat layer, kind 2 only when no base map is there to carry the
    // colour.
    bool hasFlatColour() const { return d.colourKind == 1 || (d.colourKind == 2 && !hasBase()); }

    void base(int layer, int second)
    {
        if (!shared) {
            const bool alpha = d.hasMap(KF_MaterialData::kMapBaseAlpha);
            // The record's base blend counts only without an alpha map and without transparency.
            // For example, base blend 1 with an alpha map on a transparent material ends as
            // BLEND_VERTEX_TEXTURE_ALPHA, not additive.
            D::BLENDING_MODE blend = blendCode(d.baseBlend);
            if (alpha && d.transparent) {
                blend = D::BLEND_VERTEX_TEXTURE_ALPHA;
            } else if (alpha) {
                blend = D::BLEND_TEXTURE_ALPHA;
            } else if (d.transparent) {
                blend = D::BLEND_VERTEX_ALPHA;
            }
            m.m_material->addTextureLayer(layer, second, blend, filterCode(*d.getMap(KF_MaterialData::kMapBase), true),
                                          D::ADDRESS_WRAP);
        }
        // Needed for shared copies too: equal records may name different textures, and the copy
        // still carries those of the cached material.
        m.m_material->setTexture(layer, baseMap);
    }

    void detail(int layer, int second)
    {
        if (!shared) {
            m.m_material->addTextureLayer(layer, second, D::BLEND_MULTIPLICATIVE,
                                          filterCode(*d.getMap(KF_MaterialData::kMapDetail), true), D::ADDRESS_WRAP);
        }
        m.m_material->setTexture(layer, detailMap);
    }

    void reflection(int layer, int second)
    {
        const bool projected = d.projectionKind == 0 || d.projectionKind == 1;
        if (!shared) {
            D::BLENDING_MODE blend = blendCode(d.reflectionBlend);
            // An opaque reflection above another layer would cover it, so it multiplies instead.
            // At layer 0 it stays opaque.
            if (blend == D::BLEND_OPAQUE && layer > 0) {
                blend = D::BLEND_MULTIPLICATIVE;
            }
            m.m_material->addTextureLayer(
                layer, second, blend, filterCode(*d.getMap(KF_MaterialData::kMapReflection), false), D::ADDRESS_WRAP);
        }
        m.m_material->setTexture(layer, reflectionMap);
        if (projected) {
            if (!shared) {
                m.m_material->setTextureCoordinateSource(second, 4);
                m.m_material->enableTextureTransformation(second, true);
                m.m_material->enableTextureProjection(second, true);
            }
            // Done for shared copies as well, since the matrix list belongs to this object and
            // does not come with the engine copy.
            m.registerMatrix(second, projectionMatrix());
        }
    }

    void flatColour(int layer, int second)
    {
        P_Map* white = acquireWhiteMap();
        // Set straight after the acquire, so that release gives the map back if a later step
        // throws.
        m.m_usesWhiteMap = true;
        // Kind 1 puts the colour into the emissive part, kind 2 into the diffuse part. Record
        // equality ignores the colour, so a shared copy needs this as well.
        if (d.colourKind == 1) {
            m.m_material->setEmissiveColor(colourOf(d.colour));
        } else {
            m.m_material->setDiffuseColor(colourOf(d.colour));
        }
        m.m_colour = d.colour;
        if (!shared) {
            // Later choices override earlier ones: the record's blend, then additive over a base
            // map, then vertex alpha for a transparent material. A transparent material with a
            // base map therefore gets vertex alpha.
            D::BLENDING_MODE blend = blendCode(d.baseBlend);
            if (hasBase()) {
                blend = D::BLEND_ADDITIVE;
            }
            if (d.transparent) {
                blend = D::BLEND_VERTEX_ALPHA;
            }
            m.m_material->addTextureLayer(layer, second, blend, D::FILTER_POINT_NONE, D::ADDRESS_WRAP);
        }
        m.m_material->setTexture(layer, white);
    }

    // The layer index is the step's own: a diffuse layer moves on only the specular layer's flag.
    void shading(int layer)
    {
        // The second argument tells whether something lies below. With layer 0, colour kind 2 and
        // specular kind 1, the diffuse layer gets false and the specular layer, now at 1, gets
        // true.
        if (d.colourKind == 2) {
            m.m_material->addShadingLayer(D::SHADING_DIFFUSE_MULTIPLY, layer != 0);
            ++layer;
        }
        if (d.specularKind == 1) {
            m.m_material->addShadingLayer(D::SHADING_SPECULAR_ADD, layer != 0);
            m.m_material->enableSpecular(true);
            m.m_material->setSpecularColor(colourOf(d.specular));
            m.m_material->setSpecularExponent(d.specularExponent);
            m.m_specular = true;
        }
    }

    void withDetail()
    {
        // Texture layers run from the bottom as reflection, detail, base, flat colour, but
        // coordinate sets are numbered separately. With all four present and detailCoordinates 1,
        // the base reads set 0, detail 1, reflection 2 and the flat colour 3. When
        // detailCoordinates is 0 the detail map reads set 0, the same as the base.
        const bool dc = d.detailCoordinates != 0;
        const int detailSecond = hasBase() && dc ? 1 : 0;
        const int reflectionSecond = hasBase() && dc ? 2 : 1;
        const int colourSecond = hasBase() ? 3 : 2;
        int layer = 0;
        if (hasReflection()) {
            reflection(0, reflectionSecond);
            m.m_layers[kLayerReflection].index = 0;
            layer = 1;
        }
        if (!shared && hasReflection() && d.reflectionFirst) {
            shading(layer);
        }
        detail(layer, detailSecond);
        // The stored index is the engine texture slot that showFrame later writes to, so it has to
        // match the layer just added.
        m.m_layers[kLayerDetail].index = layer++;
        if (hasBase()) {
            base(layer, 0);
            m.m_layers[kLayerBase].index = layer++;
        }
        if (hasFlatColour()) {
            flatColour(layer++, colourSecond);
            // This is the coordinate set, not the layer number; the two differ here.
            m.m_colourIndex = colourSecond;
        }
        if (!shared) {
            shading(layer);
        }
    }

    void withoutDetail()
    {
        // Without a detail map, layer number and coordinate set are the same, counted up from 0
        // through base, flat colour and reflection.
        int layer = 0;
        // Becomes true once there is a base map or a diffuse flat colour. An emissive flat layer
        // alone leaves it false.
        bool mark = false;
        if (hasBase()) {
            base(0, 0);
            m.m_layers[kLayerBase].index = 0;
            layer = 1;
            mark = true;
        }
        if (hasFlatColour()) {
            flatColour(layer, layer);
            m.m_colourIndex = layer++;
            mark = mark || d.colourKind == 2;
        }
        // This condition and the one after the reflection exclude each other, so a new material
        // gets its shading once. Base and reflection with reflectionFirst false give base at 0,
        // shading(1), then reflection at 1; with reflectionFirst true the reflection is placed
        // before shading(2).
        if (!shared && mark && !d.reflectionFirst) {
            shading(layer);
        }
        if (hasReflection()) {
            reflection(layer, layer);
            m.m_layers[kLayerReflection].index = layer++;
        }
        if (!shared && (!mark || d.reflectionFirst)) {
            shading(layer);
        }
    }
};

void setMaterialCallback(KF_MaterialCallback* callback)
{
    materialState().callback = callback;
}

KF_MaterialCallback* getMaterialCallback()
{
    return materialState().callback;
}

int getMaterialCacheSize()
{
    return static_cast<int>(materialState().cacheMaterials.size());
}

int getWhiteMapUserCount()
{
    return materialState().whiteUsers;
}

// Null while there are no users. Looking at the map does not count as using it.
P_Map* getWhiteMap()
{
    return materialState().whiteMap.get();
}

// The destructor does not run when a constructor throws, so the cleanup after a failure rests on
// build's own catch.
KF_Material::KF_Material(const KF_MaterialData& data, const char* fileName)
{
    build(data, fileName);
}

// The members start unloaded, so the release at the start of the assignment returns at once.
KF_Material::KF_Material(const KF_Material& other)
{
    *this = other;
}

KF_Material::~KF_Material()
{
    release();
}

void KF_Material::build(const KF_MaterialData& d, const char* fileName)
{
    // Releasing the only loaded material empties the cache, so rebuilding it never finds its own
    // former entry. A code refused in the next step leaves the object released.
    release();
    checkCodes(d, fileName);
    MaterialState& s = materialState();
    m_loaded = true;
    m_shareCount = new int(1);
    m_name = d.name;
    ++s.liveCount;
    // The loaded flag and the live count are already set, so the release in the catch balances
    // them and frees whatever was built up to the failure.
    try {
        bool shared = false;
        // A hook may change the engine material in ways the record does not show, so an equal
        // record is no reason to reuse one while a hook is installed.
        if (!s.callback) {
            for (std::size_t i = 0; i < s.cacheData.size() && !shared; ++i) {
                if (s.cacheData[i] == d) {
                    // A copy, not the cached object itself: the textures and colours set below
                    // must not reach the cache entry.
                    m_material = new P_Material(*s.cacheMaterials[i]);
                    shared = true;
                }
            }
        }
        if (!shared) {
            m_material = new P_Material();
        }
        m_material->setAmbientColor(colourOf(d.ambient));

        Builder b{*this, d, shared};
        int layers = 0;
        int sets = 0;
        if (b.hasBase()) {
            // The base alpha map goes into the base frame list and adds neither a layer nor a
            // coordinate set.
            const KF_MapData* alpha =
                d.hasMap(KF_MaterialData::kMapBaseAlpha) ? d.getMap(KF_MaterialData::kMapBaseAlpha) : nullptr;
            m_layers[kLayerBase].frames = new KF_TextureFrames(*d.getMap(KF_MaterialData::kMapBase), alpha);
            b.baseMap = m_layers[kLayerBase].frames->getFrame(0)->getMap();
            ++layers;
            ++sets;
        }
        if (b.hasReflection()) {
            m_layers[kLayerReflection].frames =
                new KF_TextureFrames(*d.getMap(KF_MaterialData::kMapReflection), nullptr);
            b.reflectionMap = m_layers[kLayerReflection].frames->getFrame(0)->getMap();
            ++layers;
            ++sets;
        }
        const bool hasDetail = d.hasMap(KF_MaterialData::kMapDetail);
        if (hasDetail) {
            m_layers[kLayerDetail].frames = new KF_TextureFrames(*d.getMap(KF_MaterialData::kMapDetail), nullptr);
            b.detailMap = m_layers[kLayerDetail].frames->getFrame(0)->getMap();
            ++layers;
            // A detail map adds a coordinate set only with coordinates of its own. Base,
            // reflection, detail and flat colour make 4 layers and 4 sets here, or 3 sets when
            // detailCoordinates is 0.
            if (d.detailCoordinates == 1) {
                ++sets;
            }
        }
        if (b.hasFlatColour()) {
            ++layers;
            ++sets;
        }
        // The hook has to run before init, which takes the counts it may have changed.
        if (s.callback) {
            s.callback->onLayerCounts(&layers, &sets, &d);
        }
        if (!shared) {
            m_material->init(layers, sets);
        }
        if (hasDetail) {
            b.withDetail();
        } else {
            b.withoutDetail();
        }
        // The specular colour and exponent are no part of material equality: a shared copy takes its own.
        if (shared && d.specularKind == 1) {
            m_material->setSpecularColor(colourOf(d.specular));
            m_material->setSpecularExponent(d.specularExponent);
        }
        m_transparent = d.transparent;
        m_instanceFlag = d.instanceFlag;
        // An opaque material keeps the 0 that release left, whatever opacity the record holds.
        if (m_transparent) {
            m_opacity = d.opacity;
        }
        if (!shared) {
            m_material->enableFogging(d.fogged);
            m_material->setBackfaceCullingMode(d.twoSided ? 0 : 1);
            m_material->enableLighting(true);
            m_material->enableSpecular(m_specular);
        }
        if (s.callback) {
            s.callback->onMaterial(m_material, &d);
        }
        if (!shared) {
            m_material->validate();
            // The copy is made after validation and before either list grows, so a failure while
            // copying leaves both lists at the same length.
            auto cached = std::make_unique<P_Material>(*m_material);
            s.cacheData.push_back(d);
            s.cacheMaterials.push_back(std::move(cached));
        }
    } catch (...) {
        release();
        throw;
    }
}

KF_Material& KF_Material::operator=(const KF_Material& other)
{
    // Without this test release would free the very data that is to be copied.
    if (this == &other) {
        return *this;
    }
    release();
    m_loaded = true;
    ++materialState().liveCount;
    try {
        m_name = other.m_name;
        m_matrixByIndex = other.m_matrixByIndex;
        m_matrixIndices = other.m_matrixIndices;
        m_matrices = other.m_matrices;
        for (int k = 0; k < kLayerKinds; ++k) {
            // Only the index is copied here. If the frame pointers came along now and a later step
            // threw, release would delete lists that still belong to the other material.
            m_layers[k].index = other.m_layers[k].index;
        }
        m_colourIndex = other.m_colourIndex;
        m_specular = other.m_specular;
        // Each copy counts as a white map user of its own, even when it shares the engine
        // material.
        if (other.m_usesWhiteMap) {
            acquireWhiteMap();
            m_usesWhiteMap = true;
        }
        m_colour = other.m_colour;
        m_transparent = other.m_transparent;
        m_instanceFlag = other.m_instanceFlag;
        m_opacity = other.m_opacity;

        // Showing a frame changes a texture of the engine material and would show in all sharers.
        // One list with more than one frame, such as a base of 1 frame and a reflection of 4,
        // therefore forces full copies.
        bool stills = true;
        for (const Layer& layer : other.m_layers) {
            stills = stills && (!layer.frames || layer.frames->getFrameCount() == 1);
        }
        if (other.m_material && stills && other.m_shareCount) {
            m_material = other.m_material;
            for (int k = 0; k < kLayerKinds; ++k) {
                m_layers[k].frames = other.m_layers[k].frames;
            }
            m_shareCount = other.m_shareCount;
            ++*m_shareCount;
        } else {
            // The share count stays null on this path: this object is sole owner, and copies made
            // from it are full copies too.
            for (int k = 0; k < kLayerKinds; ++k) {
                if (other.m_layers[k].frames) {
                    m_layers[k].frames = new KF_TextureFrames(*other.m_layers[k].frames);
                }
            }
            if (other.m_material) {
                m_material = new P_Material(*other.m_material);
            }
        }
    } catch (...) {
        release();
        throw;
    }
    return *this;
}

void KF_Material::release()
{
    // Makes repeated calls harmless and keeps the live count from dropping twice.
    if (!m_loaded) {
        return;
    }
    // A null count means sole ownership. With a count of 2 this object merely steps out and the
    // other keeps the engine material and the lists.
    if (!m_shareCount || --*m_shareCount == 0) {
        delete m_material;
        delete m_shareCount;
        for (Layer& layer : m_layers) {
            delete layer.frames;
        }
    }
    if (m_usesWhiteMap) {
        releaseWhiteMap();
    }
    MaterialState& s = materialState();
    // Records and cached materials are cleared together because build pairs them by position.
    if (--s.liveCount == 0) {
        s.cacheMaterials.clear();
        s.cacheData.clear();
    }
    m_loaded = false;
    m_name.clear();
    m_material = nullptr;
    m_shareCount = nullptr;
    for (Layer& layer : m_layers) {
        // Drops the pointers without deleting: the lists were either freed above or still belong
        // to the remaining sharers.
        layer = Layer();
    }
    m_colourIndex = -1;
    m_matrixByIndex.clear();
    m_matrixIndices.clear();
    m_matrices.clear();
    m_specular = false;
    m_usesWhiteMap = false;
    m_transparent = false;
    m_instanceFlag = false;
    m_opacity = 0.0f;
    m_colour = M_Vector4Template<float>(0.0f, 0.0f, 0.0f, 0.0f);
}

// Keeps one matrix per coordinate set. Registering set 2 again replaces its matrix in the map and
// in the list, and its place in the registration order stays.
void KF_Material::registerMatrix(int coordinateSet, const M_Matrix4Template<float>& matrix)
{
    const auto [it, inserted] = m_matrixByIndex.insert_or_assign(coordinateSet, matrix);
    if (inserted) {
        m_matrixIndices.push_back(coordinateSet);
        m_matrices.push_back(matrix);
    } else {
        for (std::size_t i = 0; i < m_matrixIndices.size(); ++i) {
            if (m_matrixIndices[i] == coordinateSet) {
                m_matrices[i] = it->second;
            }
        }
    }
}

int KF_Material::getLayerFrameCount(int kind) const
{
    return m_layers[kind].frames ? m_layers[kind].frames->getFrameCount() : 0;
}

float KF_Material::getLayerFrameRate(int kind) const
{
    return m_layers[kind].frames ? static_cast<float>(m_layers[kind].frames->getFrameRate()) : 0.0f;
}

// 30 frames at rate 15 last 2 seconds. A rate of 0 returns 0 rather than dividing by it.
float KF_Material::getLayerLength(int kind) const
{
    const KF_TextureFrames* frames = m_layers[kind].frames;
    if (!frames || frames->getFrameRate() == 0) {
        return 0.0f;
    }
    return static_cast<float>(frames->getFrameCount()) / static_cast<float>(frames->getFrameRate());
}

// 12.5 becomes 12 and 13.5 becomes 14. Materials that share the frame list get the new rate as
// well.
void KF_Material::setLayerFrameRate(int kind, float rate)
{
    if (m_layers[kind].frames) {
        m_layers[kind].frames->setFrameRate(static_cast<int>(std::nearbyint(rate)));
    }
}

bool KF_Material::setLayerTime(int kind, float time)
{
    if (!m_layers[kind].frames) {
        return false;
    }
    // The cast cuts the fraction off: rate 15 at time 0.5 gives 7.5 and shows frame 7.
    showFrame(kind, static_cast<int>(static_cast<float>(m_layers[kind].frames->getFrameRate()) * time));
    return true;
}

bool KF_Material::setLayerFrame(int kind, float frame)
{
    if (!m_layers[kind].frames) {
        return false;
    }
    showFrame(kind, static_cast<int>(std::nearbyint(frame)));
    return true;
}

// The caller must have checked that the layer has a frame list. Nothing happens without an engine
// material or a texture slot, yet the callers still return true. The frame number goes to getFrame
// as unsigned, with no range check here.
void KF_Material::showFrame(int kind, int frame)
{
    const Layer& layer = m_layers[kind];
    if (layer.frames->getFrameCount() > 0 && m_material && layer.index >= 0) {
        m_material->setTexture(layer.index, layer.frames->getFrame(static_cast<unsigned>(frame))->getMap());
    }
}

std::os KF_Material::getLayerTextureName(int kind, int frame) const
{
    const KF_TextureFrames* frames = m_layers[kind].frames;
    if (!frames || frames->getFrameCount() == 0) {
        return {};
    }
    return frames->getFrame(static_cast<unsigned>(frame))->getName();
}

int KF_Material::getCoordinateSetCount() const
{
    return m_material ? m_material->getMappingCount() : 0;
}

void KF_Material::addToTextureMemory()
{
    for (Layer& layer : m_layers) {
        if (layer.frames) {
            layer.frames->addToTextureMemory();
        }
    }
}

} // namespace KF2
