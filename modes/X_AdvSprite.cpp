/*
 * Turns a picture, with or without a separate alpha image, into a sprite that owns its texture map
 * and material. Both load paths release the old contents first and meet in build, which makes the
 * map, then the material that refers to it, then sets the sprite to the picture's size. Release
 * undoes this in reverse and leaves the sprite ready for another load. Opacity also decides
 * whether the sprite stays in its container.
 */
#include "modes/X_AdvSprite.h"

#include "modes/X_SpriteException.h"

#include "G_Image.h"
#include "O_File.h"
#include "O_String.h"
#include "P_Map.h"
#include "P_Material.h"
#include "P_ObjectContainer.h"

#include <algorithm>

X_AdvSprite::X_AdvSprite() : P_Sprite(nullptr, 0.0f, 0.0f, REFERENCE_TOP_LEFT)
{}

// Delegating to the default constructor completes the object first, so the destructor still runs
// if load throws.
X_AdvSprite::X_AdvSprite(const char* imageFile, const char* alphaFile, int blendingMode, int filterMode,
                         int addressMode, bool shaded)
    : X_AdvSprite()
{
    load(imageFile, alphaFile, blendingMode, filterMode, addressMode, shaded);
}

X_AdvSprite::~X_AdvSprite()
{
    release();
}

void X_AdvSprite::load(const char* imageFile, const char* alphaFile, int blendingMode, int filterMode, int addressMode,
                       bool shaded)
{
    // The old picture goes before the new files are read, so a file that fails to load leaves the
    // sprite empty.
    release();
    const G_Image image(imageFile);
    if (alphaFile && alphaFile[0]) {
        const G_Image alpha(alphaFile);
        load(image, &alpha, blendingMode, filterMode, addressMode, shaded);
    } else {
        load(image, nullptr, blendingMode, filterMode, addressMode, shaded);
    }
}

void X_AdvSprite::load(const G_Image& image, const G_Image* alpha, int blendingMode, int filterMode, int addressMode,
                       bool shaded)
{
    release();
    // Set before build, because release returns at once while the flag is false and could not
    // clean up a half-built sprite.
    m_loaded = true;
    m_blendingMode = blendingMode;
    m_container = nullptr;
    m_opacity = 1.0f;
    try {
        build(image, alpha, filterMode, addressMode, shaded);
    } catch (O_Exception*) {
        release();
        throw;
    }
}

void X_AdvSprite::build(const G_Image& image, const G_Image* alpha, int filterMode, int addressMode, bool shaded)
{
    const char* imageFile = image.getFileName().c_str();
    const bool withAlpha = alpha != nullptr;
    const std::os fullPath = File.getFullPathName(imageFile);
    if (withAlpha) {
        // Checked before the map is made: a 64x64 picture with a 64x32 alpha image raises the
        // exception.
        if (alpha->getWidth() != image.getWidth() || alpha->getHeight() != image.getHeight()) {
            O_Exception::raise<X_SpriteException_AlphaSize>(
                "%s: alpha image %s is %ix%i, the picture is %ix%i", o_printable(imageFile).c_str(),
                o_printable(alpha->getFileName()).c_str(), alpha->getWidth(), alpha->getHeight(), image.getWidth(),
                image.getHeight());
        }
        m_map = std::make_unique<P_Map>(image, alpha);
        m_map->setName(O_STR("X_AS: %s w/alpha", fullPath.c_str()));
        // An alpha image needs a mode that reads texture alpha, so any other request is replaced
        // here, before the mode selects the material below.
        if (m_blendingMode != P_Material::BLEND_TEXTURE_ALPHA &&
            m_blendingMode != P_Material::BLEND_VERTEX_TEXTURE_ALPHA) {
            m_blendingMode = P_Material::BLEND_TEXTURE_ALPHA;
        }
    } else {
        m_map = std::make_unique<P_Map>(image, nullptr);
        m_map->setName(O_STR("X_AS: %s", fullPath.c_str()));
    }
    m_map->m_alpha = withAlpha;
    m_map->m_mapKind = 3;
    m_map->m_levelLimit = 1;
    m_map->validate();

    // The cached prototypes are built with exactly this filter and address mode and no shading
    // layer; any other combination needs a material of its own. The texture is set on the copy, so
    // the prototype stays without one.
    if (filterMode == SpriteMaterialCache::getFilterMode() && addressMode == SpriteMaterialCache::getAddressMode() &&
        !shaded) {
        m_material = SpriteMaterialCache::getMaterial(m_blendingMode);
        m_material->setTexture(0, m_map.get());
    } else {
        m_material = std::make_unique<P_Material>();
        m_material->init(1, 1);
        m_material->addTextureLayer(0, 0, static_cast<P_Material::BLENDING_MODE>(m_blendingMode),
                                    static_cast<P_Material::FILTER_MODE>(filterMode),
                                    static_cast<P_Material::TEXTURE_ADDRESS_MODE>(addressMode));
        m_material->setTexture(0, m_map.get());
        if (m_blendingMode == P_Material::BLEND_VERTEX_TEXTURE_ALPHA) {
            m_material->setAlphaSource(1);
        }
        if (shaded) {
            m_material->addShadingLayer(P_Material::SHADING_DIFFUSE_MULTIPLY, true);
            m_material->setDiffuseSource(1);
            m_material->enableLighting(false);
            m_material->enableSpecular(false);
        }
        m_material->enableFogging(false);
        m_material->validate();
    }

    setReferencePoint(REFERENCE_TOP_LEFT);
    setPosition(0.0f, 0.0f);
    setSize(static_cast<float>(image.getWidth()), static_cast<float>(image.getHeight()));
    setMaterial(m_material.get());
    // The container pointer is still null during a load, so this sets only the colour and adds the
    // sprite nowhere.
    setOpacity(1.0f);
}

void X_AdvSprite::release()
{
    if (!m_loaded) {
        return;
    }
    if (isInContainer()) {
        remove();
    }
    // The sprite lets go of the material before it is destroyed, and the material goes before the
    // map it uses as texture.
    setMaterial(nullptr);
    m_material.reset();
    m_map.reset();
    m_loaded = false;
    m_container = nullptr;
    m_blendingMode = 0;
    m_opacity = 0.0f;
}

// Clamps first, so 1.5 becomes 1 and gives alpha 255, while 0.5 gives 127.5. At exactly 0 the
// sprite leaves its container; a later value above 0 adds it again if the container pointer is
// still set.
void X_AdvSprite::setOpacity(float opacity)
{
    m_opacity = std::clamp(opacity, 0.0f, 1.0f);
    setColor(255.0f, 255.0f, 255.0f, m_opacity * 255.0f);
    if (!m_container) {
        return;
    }
    if (m_opacity != 0.0f) {
        if (!isInContainer()) {
            addTo(m_container);
        }
    } else if (isInContainer()) {
        remove();
    }
}

int X_AdvSprite::getMapWidth() const
{
    return m_map ? m_map->getWidth() : 0;
}

int X_AdvSprite::getMapHeight() const
{
    return m_map ? m_map->getHeight() : 0;
}
