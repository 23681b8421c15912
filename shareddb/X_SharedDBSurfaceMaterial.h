#pragma once

// Surface materials: the categories of level surface (concrete, metal, glass, ...) with the collision,
// drawing, tessellation and detail-texture properties their polygons share. Read from "Materials.txt" of the
// database directory, one top-level block per material; "default" is required. Level import, the level
// database and the material-dependent definitions (particles, sounds, decals) read them; nothing changes them.

#include "shareddb/X_SharedDBException.h"
#include "shareddb/X_SharedDBTemplate.h"

#include "O_String.h"

#include <cstdint>

class O_Script;

class X_SharedDBException_DetailTextureFileNameMissing final : public X_SharedDBException
{
};
class X_SharedDBException_InvalidCollisionMaterial final : public X_SharedDBException
{
};
class X_SharedDBException_InvalidDetailLevel final : public X_SharedDBException
{
};
class X_SharedDBException_DefaultMaterialNotAlwaysAvailable final : public X_SharedDBException
{
};

class X_SharedDBSurfaceMaterial
{
public:
    // script: locked on the material's block.
    X_SharedDBSurfaceMaterial(O_Script& script, const std::os& directory);

    const std::os& getName() const { return m_name; }
    bool getCharacterCollides() const { return m_characterCollides; }
    bool getBigProjectileCollides() const { return m_bigProjectileCollides; }
    bool getSmallProjectileCollides() const { return m_smallProjectileCollides; }
    bool getCameraCollides() const { return m_cameraCollides; }
    bool getSmallProjectilePenetrates() const { return m_smallProjectilePenetrates; }
    bool getAINodeCollides() const { return m_aiNodeCollides; }
    bool drawsPolygons() const { return m_drawPolygons; }
    int getSortPriority() const { return m_sortPriority; } // 0: none
    int getDetailOffset() const { return m_detailOffset; }
    std::uint8_t getAlphaReference() const { return m_alphaReference; } // the low 8 bits of the value given
    bool isBlendedAlphaTest() const { return m_blendedAlphaTest; }
    float getDefaultMaxEdgeLength() const { return m_defaultMaxEdgeLength; }
    float getDefaultMaxAngle() const { return m_defaultMaxAngle; } // degrees
    bool isSkyBox() const { return m_skyBox; }
    bool writesZBuffer() const { return m_writesZBuffer; }
    int getAvailableInDetailLevels() const { return m_availableInDetailLevels; } // 0 to 2
    bool hasDetailTextures() const { return m_hasDetailTextures; }
    float getDetailTilesPerMeter() const { return m_detailTilesPerMeter; }
    // Lower case; "" without detail textures. Opened through O_File, which resolves the case on disk.
    const std::os& getDetailColorTextureName() const { return m_detailColorTextureName; }
    const std::os& getDetailAlphaTextureName() const { return m_detailAlphaTextureName; }

    // True when the material exists as a material of its own at the current material variation level.
    bool isEnabled() const { return m_availableInDetailLevels <= sm_materialVariationLevel; }

    // Process-wide, 2 until set; the mode switch sets it from "Material Variations" before the database loads.
    static void setMaterialVariationLevel(int level) { sm_materialVariationLevel = level; }
    static int getMaterialVariationLevel() { return sm_materialVariationLevel; }

private:
    static int sm_materialVariationLevel;

    std::os m_name;
    bool m_characterCollides = false;
    bool m_bigProjectileCollides = false;
    bool m_smallProjectileCollides = false;
    bool m_cameraCollides = false;
    bool m_smallProjectilePenetrates = false;
    bool m_aiNodeCollides = false;
    bool m_drawPolygons = false;
    int m_sortPriority = 0;
    int m_detailOffset = 0;
    std::uint8_t m_alphaReference = 0;
    bool m_blendedAlphaTest = false;
    float m_defaultMaxEdgeLength = 0;
    float m_defaultMaxAngle = 0;
    bool m_skyBox = false;
    bool m_writesZBuffer = false;
    int m_availableInDetailLevels = 0;
    bool m_hasDetailTextures = false;
    float m_detailTilesPerMeter = 0;
    std::os m_detailColorTextureName;
    std::os m_detailAlphaTextureName;
};

// The first container of the database; depends on no other. Item 0 is the default material (it is moved to the
// front, the others keep their file order), since the level import falls back to the first item.
class X_SharedDBSurfaceMaterialContainer final : public X_SharedDBTemplate<X_SharedDBSurfaceMaterial>
{
public:
    // Reads directory/scriptFile ("." and "Materials.txt" in the database), then checks the default material.
    X_SharedDBSurfaceMaterialContainer(const std::os& directory, const std::os& scriptFile);

    void unload();
    bool isResolved() const { return m_resolved; }

private:
    void check(const std::os& scriptFile);

    bool m_resolved = false;
};
