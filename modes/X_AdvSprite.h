#pragma once

// An engine sprite made from one image file and an optional alpha image, with an opacity that also takes it
// out of its container at 0 and puts it back above 0. The loading screen's progress bars, the HUD's sprites
// and the graphic-novel pages use it.

#include "modes/SpriteMaterialCache.h"

#include "P_Sprite.h"

#include <memory>

class G_Image;
class P_Map;
class P_Material;
class P_ObjectContainer;

class X_AdvSprite : public P_Sprite
{
public:
    X_AdvSprite();
    // Throws what load throws.
    X_AdvSprite(const char* imageFile, const char* alphaFile, int blendingMode, int filterMode, int addressMode,
                bool shaded);
    ~X_AdvSprite() override;
    X_AdvSprite(const X_AdvSprite&) = delete;
    X_AdvSprite& operator=(const X_AdvSprite&) = delete;

    // Replaces the picture; the alpha file may be null or empty. With an alpha image the blending becomes
    // texture alpha unless it already uses one. Throws the graphics library's exceptions for unreadable files,
    // X_SpriteException_AlphaSize naming both files, and the engine's for the map and the material; the sprite
    // is then released.
    void load(const char* imageFile, const char* alphaFile, int blendingMode, int filterMode, int addressMode,
              bool shaded);
    // The same from pictures already decoded (the alpha may be null), named in errors and in the map by the files
    // they came from: sprites that share one alpha picture decode it once.
    void load(const G_Image& image, const G_Image* alpha, int blendingMode, int filterMode, int addressMode,
              bool shaded);
    void release();

    // Where setOpacity puts the sprite back once it is visible again; observed, may be null.
    void setContainer(P_ObjectContainer* container) { m_container = container; }
    // Clamped to 0..1. With a container set, 0 takes the sprite out of it and anything above puts it back.
    void setOpacity(float opacity);
    float getOpacity() const { return m_opacity; }
    int getBlendingMode() const { return m_blendingMode; }

    // The texture map's size (after the engine's scaling); 0 before a load.
    int getMapWidth() const;
    int getMapHeight() const;

private:
    void build(const G_Image& image, const G_Image* alpha, int filterMode, int addressMode, bool shaded);

    bool m_loaded = false;
    P_ObjectContainer* m_container = nullptr;
    std::unique_ptr<P_Map> m_map;
    std::unique_ptr<P_Material> m_material;
    SpriteMaterialCache::Registration m_registration;
    int m_blendingMode = 0;
    float m_opacity = 0.0f;
};
