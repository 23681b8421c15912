/*
 * Reads decal blocks into records and answers which texture suits a surface material. The
 * container loads the whole script first; each X_SharedDBDecal then holds its textures in a list,
 * a map from material name to list index, and a separate set of no-decal materials. Only after
 * loading are those names checked against the surface materials, so that container must already be
 * filled.
 */
#include "shareddb/X_SharedDBDecal.h"

#include "shareddb/X_SharedDBSurfaceMaterial.h"
#include "shareddb/X_SharedDBUtility.h"

#include "O_Script.h"
#include "O_String.h"

namespace {
constexpr unsigned kDecalStringBuffer = 256;
constexpr float kDecalDegreesToRadians = 0.017453292f;

// Both lists of a decal report through here, so the error has the same form whether a texture or a
// no-decal line names the unknown material.
void raiseUnknownMaterial(const std::os& material, const std::os& decal)
{
    const std::os where = o_printable(decal) + " in DECALS";
    O_Exception::raise<X_SharedDBException_UnknownMaterial>(X_SharedDBText::kUnknownMaterial,
                                                            o_printable(material).c_str(), where.c_str());
}
} // namespace

X_SharedDBDecalTexture::X_SharedDBDecalTexture(O_Script& script) : m_name(script.getBlockName())
{
    char filename[kDecalStringBuffer] = {};
    char alphaFilename[kDecalStringBuffer] = {};
    // The parser writes unsigned values through these pointers, so the flags go through locals and
    // become bool afterwards; any value but 0 counts as true.
    float rotationRandom = 0;
    unsigned bitmapFlipRandom = 0;
    unsigned dualSided = 0;
    unsigned adultContent = 0;
    const O_Script::Variables table[] = {
        {"Filename", filename, nullptr, O_Script::t_string, kDecalStringBuffer},
        {"AlphaFilename", alphaFilename, nullptr, O_Script::t_string, kDecalStringBuffer},
        {"MinimumRadius", &m_minimumRadius, nullptr, O_Script::t_float},
        {"MaximumRadius", &m_maximumRadius, nullptr, O_Script::t_float},
        {"RotationRandom", &rotationRandom, nullptr, O_Script::t_float},
        {"BitmapFlipRandom", &bitmapFlipRandom, nullptr, O_Script::t_unsigned},
        {"DualSided", &dualSided, nullptr, O_Script::t_unsigned},
        {"AdultContent", &adultContent, nullptr, O_Script::t_unsigned},
        {},
    };
    script.parse(table, true);
    m_filename = X_SharedDBLowerCase(filename);
    m_alphaFilename = X_SharedDBLowerCase(alphaFilename);
    // The script gives degrees: 90 is stored as about 1.5708.
    m_rotationRandom = rotationRandom * kDecalDegreesToRadians;
    m_bitmapFlipRandom = bitmapFlipRandom != 0;
    m_dualSided = dualSided != 0;
    m_adultContent = adultContent != 0;
}

X_SharedDBDecal::X_SharedDBDecal(O_Script& script, const std::os& directory)
    : m_directory(&directory), m_name(script.getBlockName())
{
    const O_Script::Blocks blocks[] = {
        {"message", 0, O_Script::kAny},
        {"materials", 0, 1},
        {"nodecalmaterial", 0, O_Script::kAny},
        {},
    };
    script.blockCheck(blocks, false);
    if (script.count("Materials") > 0) {
        // The lock moves the script into "Materials", so count() and the index below refer to its
        // sub-blocks. It must end before the "NoDecalMaterial" and "message" blocks are read,
        // since those belong to the decal's own block.
        O_ScriptLock materials(script, "Materials");
        for (int i = 0, n = script.count(); i < n; ++i) {
            O_ScriptLock lock(script, i);
            m_textures.push_back(std::make_unique<X_SharedDBDecalTexture>(script));
            // The index is taken after the push. Sub-blocks "Default", "Metal", "metal" give three
            // textures, but the map holds Default -> 0 and Metal -> 2; texture 1 stays reachable
            // by index only.
            m_materials[m_textures.back()->getName()] = static_cast<int>(m_textures.size()) - 1;
        }
    }
    char name[kDecalStringBuffer] = {};
    const O_Script::Variables noDecal[] = {
        {"Name", name, nullptr, O_Script::t_string, kDecalStringBuffer},
        {},
    };
    for (int i = 0, n = script.count("NoDecalMaterial"); i < n; ++i) {
        script.parse(noDecal, "NoDecalMaterial", i, true);
        m_noDecal.insert(name);
    }
    // One of the two lists must hold "default", or a material not listed by name would have no
    // defined outcome.
    if (m_materials.count(std::string_view("default")) == 0 && m_noDecal.count(std::string_view("default")) == 0) {
        const std::os where = o_printable(m_name) + " in DECALS";
        O_Exception::raise<X_SharedDBException_NoDefaultMaterial>(X_SharedDBText::kNoDefaultMaterial, where.c_str());
    }
    m_messages = X_SharedDBReadMessageLines(script, "message");
}

X_SharedDBDecal::~X_SharedDBDecal() = default;

// Does not look at m_noDecal: where a default texture exists, a material listed only as
// "NoDecalMaterial" still gets that texture. A caller that wants no mark has to ask
// isNoDecalMaterial as well.
bool X_SharedDBDecal::findTexture(std::string_view material, int& index) const
{
    auto it = m_materials.find(material);
    if (it == m_materials.end()) {
        it = m_materials.find(std::string_view("default"));
    }
    if (it == m_materials.end()) {
        return false;
    }
    index = it->second;
    return true;
}

// Stops at the first unknown name, textures before no-decal names. "default" gets no exemption, so
// it must be a surface material too.
void X_SharedDBDecal::checkMaterials(const X_SharedDBSurfaceMaterialContainer& materials) const
{
    for (const auto& texture : m_textures) {
        if (!materials.find(texture->getName())) {
            raiseUnknownMaterial(texture->getName(), m_name);
        }
    }
    for (const std::os& material : m_noDecal) {
        if (!materials.find(material)) {
            raiseUnknownMaterial(material, m_name);
        }
    }
}

X_SharedDBDecalContainer::X_SharedDBDecalContainer(const std::os& directory, const std::os& scriptFile,
                                                   const X_SharedDBSurfaceMaterialContainer& materials)
{
    loadFromScript(directory, scriptFile);
    m_resolved = true;
    for (int i = 0; i < getCount(); ++i) {
        getItem(i)->checkMaterials(materials);
    }
}

void X_SharedDBDecalContainer::unload()
{
    m_resolved = false;
    // The qualified name is needed: this unload hides the base's, and a plain call would recurse.
    X_SharedDBTemplate::unload();
}
