/*
 * Turns one block of the materials script into a surface material and refuses settings that
 * contradict each other. A material is checked on its own while it is constructed. Once the whole
 * script is loaded, the container makes the checks that need the full list: a material named
 * "default" must exist and must have detail level 0. It is then moved to the front, so loading has
 * to be complete before check() runs.
 */
#include "shareddb/X_SharedDBSurfaceMaterial.h"

#include "shareddb/X_SharedDBUtility.h"

#include "O_Script.h"
#include "O_String.h"

int X_SharedDBSurfaceMaterial::sm_materialVariationLevel = 2;

namespace {
constexpr int kSurfaceMaterialNameLimit = 27;
constexpr int kTextureNameLimit = 255;
// Larger than the limit, so a name that is too long reaches the limit test and its own message.
constexpr unsigned kTextureBuffer = 1024;

// Receives the parsed values before they are converted. The parser writes flags as unsigned
// numbers, while the material keeps them as bool, so the table cannot point at the members
// directly.
struct Values
{
    unsigned characterCollides = 0;
    unsigned bigProjectileCollides = 0;
    unsigned smallProjectileCollides = 0;
    unsigned cameraCollides = 0;
    unsigned smallProjectilePenetrates = 0;
    unsigned aiNodeCollides = 0;
    unsigned drawPolygons = 0;
    unsigned detailOffset = 0;
    unsigned sortPriority = 0;
    unsigned alphaReference = 0;
    float defaultMaxEdgeLength = 0;
    float defaultMaxAngle = 0;
    unsigned skyBox = 0;
    unsigned writesZBuffer = 0;
    unsigned availableInDetailLevels = 0;
    float detailTilesPerMeter = 0;
    char detailColorTextureName[kTextureBuffer] = {};
    char detailAlphaTextureName[kTextureBuffer] = {};
    unsigned blendedAlphaTest = 0;
};
} // namespace

X_SharedDBSurfaceMaterial::X_SharedDBSurfaceMaterial(O_Script& script, const std::os& /*directory*/)
    : m_name(script.getBlockName())
{
    X_SharedDBCheckNameLength("Surface Material", m_name, kSurfaceMaterialNameLimit);

    Values v;
    const O_Script::Variables table[] = {
        {"CharacterCollides", &v.characterCollides, nullptr, O_Script::t_unsigned},
        {"BigProjectileCollides", &v.bigProjectileCollides, nullptr, O_Script::t_unsigned},
        {"SmallProjectileCollides", &v.smallProjectileCollides, nullptr, O_Script::t_unsigned},
        {"CameraCollides", &v.cameraCollides, nullptr, O_Script::t_unsigned},
        {"SmallProjectilePenetrates", &v.smallProjectilePenetrates, nullptr, O_Script::t_unsigned},
        {"AINodeCollides", &v.aiNodeCollides, nullptr, O_Script::t_unsigned},
        {"DrawPolygons", &v.drawPolygons, nullptr, O_Script::t_unsigned},
        {"DetailOffset", &v.detailOffset, nullptr, O_Script::t_unsigned},
        {"SortPriority", &v.sortPriority, nullptr, O_Script::t_unsigned},
        {"AlphaReference", &v.alphaReference, nullptr, O_Script::t_unsigned},
        {"DefaultMaxEdgeLength", &v.defaultMaxEdgeLength, nullptr, O_Script::t_float},
        {"DefaultMaxAngle", &v.defaultMaxAngle, nullptr, O_Script::t_float},
        {"SkyBox", &v.skyBox, nullptr, O_Script::t_unsigned},
        {"WritesZBuffer", &v.writesZBuffer, nullptr, O_Script::t_unsigned},
        {"AvailableInDetailLevels", &v.availableInDetailLevels, nullptr, O_Script::t_unsigned},
        {"DetailTilesPerMeter", &v.detailTilesPerMeter, nullptr, O_Script::t_float},
        {"DetailColorTextureName", v.detailColorTextureName, nullptr, O_Script::t_string, kTextureBuffer},
        {"DetailAlphaTextureName", v.detailAlphaTextureName, nullptr, O_Script::t_string, kTextureBuffer},
        {"BlendedAlphaTest", &v.blendedAlphaTest, nullptr, O_Script::t_unsigned},
        {},
    };
    // No entry in the table has a default, so a material has to give all the keys. One without
    // detail textures still lists both texture names, as empty strings.
    script.parse(table, true);

    m_characterCollides = v.characterCollides != 0;
    m_bigProjectileCollides = v.bigProjectileCollides != 0;
    m_smallProjectileCollides = v.smallProjectileCollides != 0;
    m_cameraCollides = v.cameraCollides != 0;
    m_smallProjectilePenetrates = v.smallProjectilePenetrates != 0;
    m_aiNodeCollides = v.aiNodeCollides != 0;
    m_drawPolygons = v.drawPolygons != 0;
    m_sortPriority = static_cast<int>(v.sortPriority);
    m_detailOffset = static_cast<int>(v.detailOffset);
    // Only the low eight bits are kept: 255 stays 255, 256 becomes 0 and 300 becomes 44.
    m_alphaReference = static_cast<std::uint8_t>(v.alphaReference & 0xffu);
    m_blendedAlphaTest = v.blendedAlphaTest != 0;
    m_defaultMaxEdgeLength = v.defaultMaxEdgeLength;
    m_defaultMaxAngle = v.defaultMaxAngle;
    m_skyBox = v.skyBox != 0;
    m_writesZBuffer = v.writesZBuffer != 0;
    m_detailTilesPerMeter = v.detailTilesPerMeter;

    // After lower-casing, names that differ only in letter case are the same string.
    m_detailColorTextureName = X_SharedDBLowerCase(v.detailColorTextureName);
    m_detailAlphaTextureName = X_SharedDBLowerCase(v.detailAlphaTextureName);
    X_SharedDBCheckNameLength("Surface Material color detail texture", m_detailColorTextureName, kTextureNameLimit);
    X_SharedDBCheckNameLength("Surface Material alpha detail texture", m_detailAlphaTextureName, kTextureNameLimit);
    // The two results differ only when exactly one of the names is empty. Both given or both empty
    // passes.
    if (m_detailColorTextureName.empty() != m_detailAlphaTextureName.empty()) {
        O_Exception::raise<X_SharedDBException_DetailTextureFileNameMissing>(
            "X_SharedDB block \"%s\" in materials.txt: must give either both color and alpha detail texture or "
            "neither of them",
            o_printable(m_name).c_str());
    }
    // Looking at one name is enough here, because the test above has made sure that the other
    // agrees with it.
    m_hasDetailTextures = !m_detailColorTextureName.empty();

    // A script value above 2147483647 turns negative in this conversion, for example 4294967295
    // into -1, and the lower bound of the range test below then refuses it.
    m_availableInDetailLevels = static_cast<int>(v.availableInDetailLevels);
    // Two combinations are refused: a surface that stops the camera but not characters, and one
    // that small projectiles both penetrate and collide with. The reverse cases pass, so a surface
    // may stop characters and let the camera through, or neither stop small projectiles nor be
    // marked as penetrated by them.
    if ((!m_characterCollides && m_cameraCollides) || (m_smallProjectilePenetrates && m_smallProjectileCollides)) {
        O_Exception::raise<X_SharedDBException_InvalidCollisionMaterial>(
            "X_SharedDB: Material \"%s\" collision flags invalid\n", o_printable(m_name).c_str());
    }
    if (m_availableInDetailLevels < 0 || m_availableInDetailLevels > 2) {
        O_Exception::raise<X_SharedDBException_InvalidDetailLevel>(
            "X_SharedDB: Material \"%s\" AvailableInDetailLevels must be 0-2\n", o_printable(m_name).c_str());
    }
}

X_SharedDBSurfaceMaterialContainer::X_SharedDBSurfaceMaterialContainer(const std::os& directory,
                                                                       const std::os& scriptFile)
{
    loadFromScript(directory, scriptFile);
    check(scriptFile);
}

void X_SharedDBSurfaceMaterialContainer::unload()
{
    // Cleared before the base class drops the materials, so the container does not report itself
    // resolved during the unload.
    m_resolved = false;
    X_SharedDBTemplate::unload();
}

void X_SharedDBSurfaceMaterialContainer::check(const std::os& scriptFile)
{
    // Set before the tests. When one of them throws during construction, the container never comes
    // into being, so the early flag is not seen.
    m_resolved = true;
    int index = 0;
    // index is meaningful only if the name was found, so the failure has to be raised before
    // getItem() uses it.
    if (!findIndex("default", index)) {
        O_Exception::raise<X_SharedDBException_NoDefaultMaterial>(X_SharedDBText::kNoDefaultMaterial,
                                                                  scriptFile.c_str());
    }
    // Levels 1 and 2 pass the range test in the material's constructor but are refused here for
    // the default material.
    if (getItem(index)->getAvailableInDetailLevels() != 0) {
        O_Exception::raise<X_SharedDBException_DefaultMaterialNotAlwaysAvailable>(
            "X_SharedDB: AvailableInDetailLevels must be 0 for default material defined in \n%s\n\n",
            scriptFile.c_str());
    }
    // Kept as the last step because it changes positions: with the default at index 3, that index
    // may name another material afterwards.
    moveToFront(index);
}
