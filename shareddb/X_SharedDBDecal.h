#pragma once

// Decal definitions: how one kind of mark (a bullet hole, a blood splash) looks on each surface material, with
// a "default" entry for every other material, the materials that get no mark, and the message lines that go
// with the mark. The top-level blocks of "Decals.txt" in "Decals"; the decal service picks the texture for the
// material a projectile hits.

#include "shareddb/X_SharedDBException.h"
#include "shareddb/X_SharedDBTemplate.h"

#include "O_String.h"

#include <map>
#include <memory>
#include <set>
#include <string_view>

class O_Script;
class X_SharedDBSurfaceMaterialContainer;

class X_SharedDBDecalTexture
{
public:
    // script: locked on a sub-block of "Materials", named after its surface material.
    explicit X_SharedDBDecalTexture(O_Script& script);

    const std::os& getName() const { return m_name; } // the material, as written
    // Lower case; opened through O_File, which maps '\' and resolves the case on disk.
    const std::os& getFilename() const { return m_filename; }
    const std::os& getAlphaFilename() const { return m_alphaFilename; }
    float getMinimumRadius() const { return m_minimumRadius; }
    float getMaximumRadius() const { return m_maximumRadius; }
    float getRotationRandom() const { return m_rotationRandom; } // radians
    bool isBitmapFlipRandom() const { return m_bitmapFlipRandom; }
    bool isDualSided() const { return m_dualSided; }
    bool isAdultContent() const { return m_adultContent; }

private:
    std::os m_name;
    std::os m_filename;
    std::os m_alphaFilename;
    float m_minimumRadius = 0;
    float m_maximumRadius = 0;
    float m_rotationRandom = 0;
    bool m_bitmapFlipRandom = false;
    bool m_dualSided = false;
    bool m_adultContent = false;
};

class X_SharedDBDecal
{
public:
    // script: locked on the decal's block. Throws X_SharedDBException_NoDefaultMaterial when "default" is neither
    // a texture nor a no-decal material.
    X_SharedDBDecal(O_Script& script, const std::os& directory);
    ~X_SharedDBDecal();

    const std::os& getName() const { return m_name; }
    const std::os& getDirectory() const { return *m_directory; }
    int getTextureCount() const { return static_cast<int>(m_textures.size()); }
    // In the order of the "Materials" sub-blocks; 0 <= index < getTextureCount().
    const X_SharedDBDecalTexture* getTexture(int index) const
    {
        return m_textures[static_cast<std::size_t>(index)].get();
    }
    // The material's texture, else the "default" one: true and its index; false (index untouched) when the
    // default is only a no-decal material.
    bool findTexture(std::string_view material, int& index) const;
    // Only the names listed as "NoDecalMaterial", in any letter case; no fallback to "default".
    bool isNoDecalMaterial(std::string_view material) const { return m_noDecal.count(material) != 0; }
    // Script message lines, kept as text.
    int getMessageCount() const { return static_cast<int>(m_messages.size()); }
    const std::os& getMessage(int index) const { return m_messages[static_cast<std::size_t>(index)]; }

    // Every texture and no-decal name must be a surface material, else X_SharedDBException_UnknownMaterial.
    void checkMaterials(const X_SharedDBSurfaceMaterialContainer& materials) const;

private:
    const std::os* m_directory;
    std::os m_name;
    std::ov<std::os> m_messages;
    std::ov<std::unique_ptr<X_SharedDBDecalTexture>> m_textures;
    std::map<std::os, int, o_stril> m_materials; // material -> texture index; a repeated name keeps the later
    std::set<std::os, o_stril> m_noDecal;
};

class X_SharedDBDecalContainer final : public X_SharedDBTemplate<X_SharedDBDecal>
{
public:
    // Reads directory/scriptFile ("Decals", "Decals.txt"), then checks every material a decal names. No entry
    // is dropped at any material variation level.
    X_SharedDBDecalContainer(const std::os& directory, const std::os& scriptFile,
                             const X_SharedDBSurfaceMaterialContainer& materials);

    void unload();
    bool isResolved() const { return m_resolved; }

private:
    bool m_resolved = false;
};
