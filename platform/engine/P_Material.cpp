/*
 * Describes a surface as a list of packed layer words with colours, texture pointers and per-set
 * coordinate settings, and has validate turn that into shaders and device info made by the current
 * driver. The setters that affect the layers, passes or shaders set m_layersChanged, which makes
 * needsValidation answer true; the others only call changed. init must come before the layers are
 * added, since it clears them and sets the texture count that addTextureLayer checks against.
 * Materials are chained on a list so that deleteDeviceDependentAll can strip them of a driver's
 * objects.
 */
#include "P_Material.h"

#include "P_OutputPrimitive.h"

#include "P_Device.h"
#include "P_DeviceDependentShader.h"
#include "P_DeviceMaterialInfo.h"
#include "P_Driver.h"
#include "P_DriverException.h"

#include <algorithm>

namespace {
P_Material* s_firstMaterial = nullptr;
P_Material* s_lastMaterial = nullptr;

// Guards the per-set arrays below. For a set outside them the getters answer 0 or false and the
// setters do nothing, so callers get no error.
bool validSet(int set)
{
    return set >= 0 && set < P_MaterialInfo::kCoordinateSets;
}
} // namespace

int P_MaterialInfo::getTextureCoordinateSource(int set) const
{
    return validSet(set) ? m_coordinateSources[set] : 0;
}

bool P_MaterialInfo::usesTextureTransformation(int set) const
{
    return validSet(set) && m_transformation[set];
}

bool P_MaterialInfo::usesTextureProjection(int set) const
{
    return validSet(set) && m_projection[set];
}

void P_MaterialInfo::setTextureCoordinateSource(int set, int source)
{
    if (validSet(set)) {
        m_coordinateSources[set] = source;
    }
}

void P_MaterialInfo::enableTextureTransformation(int set, bool on)
{
    if (validSet(set)) {
        m_transformation[set] = on;
    }
}

void P_MaterialInfo::enableTextureProjection(int set, bool on)
{
    if (validSet(set)) {
        m_projection[set] = on;
    }
}

P_MaterialDefinitions::FILTER_MODE P_Material::sm_defaultFilter = P_MaterialDefinitions::FILTER_LINEAR_POINT;
int P_Material::sm_defaultFogSource = P_MaterialDefinitions::FOG_NONE;
bool P_Material::sm_defaultFogEnable = false;
bool P_Material::sm_runtimeFogEnable = true;
G_FColor P_Material::sm_defaultFogColor{0.0f, 0.0f, 0.0f, 255.0f};

// The fog defaults are copied here, so changing them later affects only materials constructed
// afterwards.
P_Material::P_Material() : m_fogSource(sm_defaultFogSource), m_fogColor(sm_defaultFogColor)
{
    m_info.m_fog = sm_defaultFogEnable;
    link();
}

// Copies the description but none of the driver's objects, so the copy reports needsValidation
// until it has been validated itself. The texture pointers are shared with the original, and the
// copy gets its own place at the end of the list.
P_Material::P_Material(const P_Material& other)
    : P_MaterialDefinitions(other), m_layers(other.m_layers), m_info(other.m_info),
      m_textureCount(other.m_textureCount), m_coordinateSetCount(other.m_coordinateSetCount),
      m_alphaSource(other.m_alphaSource), m_diffuseSource(other.m_diffuseSource),
      m_vertexNormalSource(other.m_vertexNormalSource), m_lightingColorSource(other.m_lightingColorSource),
      m_lighting(other.m_lighting), m_specular(other.m_specular), m_fogSource(other.m_fogSource),
      m_ambient(other.m_ambient), m_diffuse(other.m_diffuse), m_specularColor(other.m_specularColor),
      m_emissive(other.m_emissive), m_fogColor(other.m_fogColor), m_specularExponent(other.m_specularExponent),
      m_alphaReference(other.m_alphaReference), m_depthBufferMode(other.m_depthBufferMode),
      m_detailOffset(other.m_detailOffset), m_sortPriority(other.m_sortPriority),
      m_backfaceCulling(other.m_backfaceCulling), m_factor(other.m_factor),
      m_vertexShaderSource(other.m_vertexShaderSource), m_vertexShaderFormat(other.m_vertexShaderFormat),
      m_pixelShaderSource(other.m_pixelShaderSource)
{
    std::copy(std::begin(other.m_textures), std::end(other.m_textures), std::begin(m_textures));
    // These belong to the original's validation. validate clears the same two before the device
    // info runs.
    m_info.m_passCount = 0;
    m_info.m_flags = 0;
    link();
}

P_Material::~P_Material()
{
    // The driver would otherwise compare its next material with, and call through, a freed one.
    if (P_OutputPrimitive::m_currentMaterial == this || P_OutputPrimitive::m_currentMaterialInfo == &m_info) {
        P_OutputPrimitive::resetCurrentMaterial();
    }
    // The shaders go before the device info, as in validate and deleteDeviceDependentAll. The
    // device info was created with the address of m_info, so it is destroyed while m_info still
    // exists.
    m_pixelShader.reset();
    m_vertexShader.reset();
    m_deviceInfo.reset();
    (m_previous ? m_previous->m_next : s_firstMaterial) = m_next;
    (m_next ? m_next->m_previous : s_lastMaterial) = m_previous;
}

// Appends at the tail, so walks go in construction order. The first material becomes both ends of
// the list.
void P_Material::link()
{
    m_previous = s_lastMaterial;
    (s_lastMaterial ? s_lastMaterial->m_next : s_firstMaterial) = this;
    s_lastMaterial = this;
}

// True when nothing has been built yet, when it was built by a driver other than the current one,
// or when layers, passes or shaders changed since the last successful validate.
bool P_Material::needsValidation() const
{
    return !m_deviceInfo || m_deviceInfoOwner != P_Driver::m_initializedDriver || m_layersChanged;
}

void P_Material::validate()
{
    P_Driver* driver = P_Driver::m_initializedDriver;
    if (!driver || driver->getState() != P_Driver::STATE_DISPLAY_MODE) {
        O_Exception::raise<P_DriverException_Failed>(
            "P_Material::validate - no render driver with an open display mode to validate for");
    }
    // Shaders and device info came from the earlier driver, so all three are dropped together and
    // made anew below.
    if (m_deviceInfo && m_deviceInfoOwner != driver) {
        m_pixelShader.reset();
        m_vertexShader.reset();
        m_deviceInfo.reset();
    }
    if (!m_deviceInfo) {
        m_deviceInfo.reset(driver->DRV_createDeviceMaterialInfo(&m_info));
        m_deviceInfoOwner = driver;
    }
    // The source setters drop the shader they replace, so a missing shader with a source means it
    // has yet to be created. An empty source leaves the pointer null.
    if (!m_vertexShader && !m_vertexShaderSource.empty()) {
        m_vertexShader.reset(driver->DRV_createVertexShader(m_vertexShaderSource.c_str(), m_vertexShaderFormat));
    }
    if (!m_pixelShader && !m_pixelShaderSource.empty()) {
        m_pixelShader.reset(driver->DRV_createPixelShader(m_pixelShaderSource.c_str()));
    }
    // Recomputed from the words because init clears the layers without clearing this flag.
    m_info.m_fogLayer = false;
    for (int i = 0; i < m_layers.getLayerCount(); ++i) {
        m_info.m_fogLayer = m_info.m_fogLayer || P_LayerArray::isFogLayer(m_layers.getLayer(i));
    }
    m_info.m_passCount = 0;
    m_info.m_flags = 0;
    if (P_Device* device = P_Device::getDevice()) {
        // Counts the filled slots among all of them, not only those below m_textureCount.
        device->materialVerbose("P_Material::validate - %d layers, %d textures\n", m_layers.getLayerCount(),
                                static_cast<int>(std::count_if(std::begin(m_textures), std::end(m_textures),
                                                               [](const P_Map* m) { return m != nullptr; })));
    }
    // If the device info's validate throws, this flag stays set. Without it the material could
    // pass for valid, as the device info now exists and its owner matches.
    m_layersChanged = true;
    m_deviceInfo->validate(&m_layers);
    m_layersChanged = false;
    changed();
}

// Textures already put in slots stay there; only the layers are cleared. Counts outside the range
// are clamped without an error, and from here on getMappingCount returns the given set count.
void P_Material::init(int textureCount, int coordinateSetCount)
{
    m_layers.clear();
    m_textureCount = std::clamp(textureCount, 0, kTextureSlots);
    m_coordinateSetCount = std::clamp(coordinateSetCount, 0, P_MaterialInfo::kCoordinateSets);
    m_layersChanged = true;
    changed();
}

void P_Material::addTextureLayer(int textureIndex, int coordinateSet, BLENDING_MODE blending, FILTER_MODE filter,
                                 TEXTURE_ADDRESS_MODE addressMode)
{
    // Tested against the count given to init, not against all slots: after init with one texture,
    // index 1 is refused although setTexture may accept it.
    if (textureIndex < 0 || textureIndex >= m_textureCount) {
        O_Exception::raise<P_DriverException_Failed>(
            "P_Material::addTextureLayer - texture slot %d outside the %d the material has", textureIndex,
            m_textureCount);
    }
    // A set at or above the count given to init is taken (keyframe materials name the flat-colour set 3 whatever
    // their count); only a set the layer word and the per-set arrays cannot hold is refused.
    if (coordinateSet < 0 || coordinateSet >= P_MaterialInfo::kCoordinateSets) {
        O_Exception::raise<P_DriverException_Failed>(
            "P_Material::addTextureLayer - texture-coordinate set %d outside the %d a material can name", coordinateSet,
            P_MaterialInfo::kCoordinateSets);
    }
    // A filter with no bits under the mask takes the default. The choice is written into the word
    // now, so a later change of sm_defaultFilter does not reach this layer.
    const std::uint32_t filterBits =
        (filter & LAYER_FILTER_MASK) ? (filter & LAYER_FILTER_MASK) : (sm_defaultFilter & LAYER_FILTER_MASK);
    // The index sits unshifted in the low bits and the set is shifted above it. Blending and
    // address mode are masked so that stray bits cannot spill into other fields.
    m_layers.addLayer(static_cast<std::uint32_t>(textureIndex) |
                      static_cast<std::uint32_t>(coordinateSet) << LAYER_COORDINATE_SET_SHIFT | LAYER_TYPE_TEXTURE |
                      (blending & LAYER_BLENDING_MASK) | filterBits | (addressMode & LAYER_CLAMP));
    m_layersChanged = true;
    changed();
}

void P_Material::addShadingLayer(SHADING_MODE mode, bool onLayerBelow)
{
    const std::uint32_t operation = mode & (LAYER_DIFFUSE_MASK | LAYER_SPECULAR_MASK);
    // Widens the operation to the whole diffuse or specular field it touches, so that the test
    // below finds a field already in use even when the two operations have no bit in common.
    const std::uint32_t field = (operation & LAYER_DIFFUSE_MASK ? LAYER_DIFFUSE_MASK : 0u) |
                                (operation & LAYER_SPECULAR_MASK ? LAYER_SPECULAR_MASK : 0u);
    const int below = m_layers.getLayerCount() - 1;
    // Merges only into a layer whose fields are free. A specular operation can join a layer that
    // has just a diffuse one, but a second diffuse operation gets a layer of its own. With no
    // layers below is -1, and a fog layer is left alone because added bits would change its word.
    if (onLayerBelow && below >= 0 && !P_LayerArray::isFogLayer(m_layers.getLayer(below)) &&
        (m_layers.getLayer(below) & field) == 0) {
        m_layers.setLayer(below, m_layers.getLayer(below) | operation);
    } else {
        m_layers.addLayer(operation);
    }
    m_layersChanged = true;
    changed();
}

// The shader is only created in validate, so a bad source shows up there and not here. Null or
// empty text leaves the material without a vertex shader.
void P_Material::setVertexShaderSource(const char* source, P_VertexFormat format)
{
    m_vertexShaderSource = source ? source : "";
    m_vertexShaderFormat = format;
    m_vertexShader.reset();
    m_layersChanged = true;
    changed();
}

void P_Material::setPixelShaderSource(const char* source)
{
    m_pixelShaderSource = source ? source : "";
    m_pixelShader.reset();
    m_layersChanged = true;
    changed();
}

void P_Material::addFogLayer()
{
    // A fog layer is stored as a word with no bits set. The flag is set at once for readers before
    // the next validate, which works it out again.
    m_layers.addLayer(0);
    m_info.m_fogLayer = true;
    m_layersChanged = true;
    changed();
}

void P_Material::setTexture(int slot, P_Map* map)
{
    if (slot < 0 || slot >= kTextureSlots) {
        O_Exception::raise<P_DriverException_Failed>("P_Material::setTexture - texture slot %d outside 0..%d", slot,
                                                     kTextureSlots - 1);
    }
    // Only the pointer is kept and the destructor does not delete it, so the map must live as long
    // as it is set here. Swapping a texture does not mark the layers changed, so no new validation
    // is asked for.
    m_textures[slot] = map;
    changed();
}

P_Map* P_Material::getTexture(int slot) const
{
    return (slot >= 0 && slot < kTextureSlots) ? m_textures[slot] : nullptr;
}

void P_Material::setLightingColorSource(int source)
{
    m_lightingColorSource = source;
    changed();
}

void P_Material::enableLighting(bool on)
{
    m_lighting = on;
    changed();
}

void P_Material::enableSpecular(bool on)
{
    m_specular = on;
    changed();
}

void P_Material::enableFogging(bool on)
{
    m_info.m_fog = on;
    m_layersChanged = true; // the passes depend on it
    changed();
}

void P_Material::setAmbientColor(const G_FColor& c)
{
    m_ambient = c;
    changed();
}

void P_Material::setDiffuseColor(const G_FColor& c)
{
    m_diffuse = c;
    changed();
}

void P_Material::setSpecularColor(const G_FColor& c)
{
    m_specularColor = c;
    changed();
}

void P_Material::setEmissiveColor(const G_FColor& c)
{
    m_emissive = c;
    changed();
}

void P_Material::setSpecularExponent(float exponent)
{
    m_specularExponent = exponent;
    changed();
}

void P_Material::setFogColor(const G_FColor& c)
{
    m_fogColor = c;
    changed();
}

void P_Material::enableAlphaTest(bool on)
{
    m_info.m_alphaTest = on;
    m_layersChanged = true;
    changed();
}

// Unlike enableAlphaTest, this does not ask for a new validation.
void P_Material::setAlphaReference(int reference)
{
    m_alphaReference = reference;
    changed();
}

// One-way: no setter here allows blending again, and copies of the material inherit the ban.
// isOpaque answers true from now on.
void P_Material::forceBlendingOff()
{
    m_info.m_blendingAllowed = false;
    m_layersChanged = true;
    changed();
}

void P_Material::setDepthBufferMode(int mode)
{
    // Out-of-range modes are pulled to the nearest end, so 7 becomes 3 and -1 becomes 0.
    m_depthBufferMode = std::clamp(mode, 0, 3);
    changed();
}

void P_Material::setDetailOffset(float offset)
{
    m_detailOffset = offset;
    changed();
}

void P_Material::setSortPriority(int priority)
{
    m_sortPriority = priority;
    changed();
}

void P_Material::setBackfaceCullingMode(int mode)
{
    m_backfaceCulling = std::clamp(mode, 0, 2);
    changed();
}

// The layers are marked changed even if the set is out of range and m_info ignored the call.
void P_Material::setTextureCoordinateSource(int set, int source)
{
    m_info.setTextureCoordinateSource(set, source);
    m_layersChanged = true;
    changed();
}

void P_Material::enableTextureTransformation(int set, bool on)
{
    m_info.enableTextureTransformation(set, on);
    m_layersChanged = true;
    changed();
}

void P_Material::enableTextureProjection(int set, bool on)
{
    m_info.enableTextureProjection(set, on);
    m_layersChanged = true;
    changed();
}

// A count given to init wins, even if a layer names a higher set. A negative count, which init
// never stores, makes this derive the number from the highest set in use: layers on sets 0 and 3
// give 4, because the sets between them count too.
int P_Material::getMappingCount() const
{
    if (m_coordinateSetCount >= 0) {
        return m_coordinateSetCount;
    }
    int sets = 0;
    for (int i = 0; i < m_layers.getLayerCount(); ++i) {
        const std::uint32_t word = m_layers.getLayer(i);
        // Shading and fog words name no coordinate set, so they must not raise the count.
        if (P_LayerArray::isTextureLayer(word)) {
            sets =
                std::max(sets, static_cast<int>((word & LAYER_COORDINATE_SET_MASK) >> LAYER_COORDINATE_SET_SHIFT) + 1);
        }
    }
    return sets;
}

// Only the first layer's blending decides; later layers are not looked at. A material with no
// layers counts as opaque.
bool P_Material::isOpaque() const
{
    if (!m_info.m_blendingAllowed) {
        return true;
    }
    return m_layers.getLayerCount() == 0 || P_LayerArray::getBlending(m_layers.getLayer(0)) == BLEND_OPAQUE;
}

// Switching fog off hides the source but keeps it, so enableFogging(true) brings the same one
// back.
int P_Material::getFogSource() const
{
    return m_info.m_fog ? m_fogSource : FOG_NONE;
}

// Normals are asked for only when lighting is on. A lit material set up with two coordinate sets
// gives position, normal and two texture sets.
P_VertexFormat P_Material::getPipelineVertexFormat() const
{
    P_VertexFormat format(P_VertexFormat::VF_POSITION | (m_lighting ? P_VertexFormat::VF_NORMAL : 0u));
    format.setTextureSetCount(getMappingCount());
    return format;
}

P_Material* P_Material::getFirstMaterial()
{
    return s_firstMaterial;
}

P_Material* P_Material::getNextMaterial(const P_Material* material)
{
    return material ? material->m_next : nullptr;
}

void P_Material::deleteDeviceDependentAll(P_Driver* driver)
{
    for (P_Material* m = s_firstMaterial; m; m = m->m_next) {
        // Materials built by another driver are left alone. Layers and shader sources survive, so
        // validate can rebuild the stripped ones for the next driver.
        if (m->m_deviceInfoOwner == driver) {
            m->m_pixelShader.reset();
            m->m_vertexShader.reset();
            m->m_deviceInfo.reset();
            m->m_deviceInfoOwner = nullptr;
        }
    }
}
