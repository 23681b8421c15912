/*
 * Builds particle effects from a script, each holding a default entry and optional entries for
 * single materials. An effect reads its properties, then inserts the default entry, then the
 * material entries, refusing a name that is already taken. The container first loads every effect
 * and only then checks their entries against the surface materials, which may remove some of them.
 * The detail level is one static value shared by all effects.
 */
#include "shareddb/X_SharedDBParticle.h"

#include "shareddb/X_SharedDBSurfaceMaterial.h"
#include "shareddb/X_SharedDBUtility.h"

#include "O_Compat.h"
#include "O_Script.h"
#include "O_String.h"

#include <memory>

// -1 lies below 0, the lowest level an effect may ask for, so isEnabledAtDetailLevel() is false
// for every effect until a level is set.
int X_SharedDBParticle::sm_particleDetailLevel = -1;

namespace {
constexpr int kParticleNameLimit = 31;
constexpr unsigned kParticleStringBuffer = 256;
} // namespace

X_SharedDBParticleEntry::X_SharedDBParticleEntry(O_Script& script)
{
    char name[kParticleStringBuffer] = {};
    char fileName[kParticleStringBuffer] = {};
    const O_Script::Variables table[] = {
        {"Name", name, "default", O_Script::t_string, kParticleStringBuffer},
        {"Filename", fileName, nullptr, O_Script::t_string, kParticleStringBuffer},
        {"ItemsToCache", &m_itemsToCache, nullptr, O_Script::t_int},
        {},
    };
    script.parse(table, true);
    X_SharedDBCheckItemsToCache(script, m_itemsToCache);
    const char* block = script.getBlockName();
    // A default block keeps its block name whatever its "Name" says. A material block without
    // "Name" is called "default" too, and the effect then rejects it as a duplicate.
    m_name = _stricmp(block, "default") == 0 ? block : name;
    // The file is looked up under its lower-case name, relative to the current directory, so the
    // particle directory must be current here.
    m_fileName = X_SharedDBLowerCase(fileName);
    if (!X_SharedDBFileExists(m_fileName.c_str())) {
        O_Exception::raise<X_SharedDBException_ParticleFileDoesNotExist>(
            "X_SharedDB: Particlefile \"%s\" defined in block\n%s\nNot found\n", o_printable(m_fileName).c_str(),
            o_printable(script.staticNesting()).c_str());
    }
}

X_SharedDBParticle::X_SharedDBParticle(O_Script& script, const std::os& directory)
    : m_name(script.getBlockName()), m_directory(&directory)
{
    const O_Script::Blocks blocks[] = {
        {"Properties", 1, 1},
        {"default", 1, 1},
        {"material", 0, O_Script::kAny},
        {},
    };
    script.blockCheck(blocks, false);
    X_SharedDBCheckNameLength("Particle Effect", m_name, kParticleNameLimit);

    unsigned sorting = 0;
    unsigned looping = 0;
    unsigned adultContent = 0;
    unsigned available = 0;
    const O_Script::Variables properties[] = {
        {"Sorting", &sorting, nullptr, O_Script::t_unsigned},
        {"Looping", &looping, nullptr, O_Script::t_unsigned},
        {"InitialUpdateLength", &m_initialUpdateLength, nullptr, O_Script::t_float},
        {"InvisibleTimeout", &m_invisibleTimeout, nullptr, O_Script::t_float},
        {"AdultContent", &adultContent, nullptr, O_Script::t_unsigned},
        {"AvailableInDetailLevels", &available, nullptr, O_Script::t_unsigned},
        {},
    };
    script.parse(properties, "Properties", 0, true);
    m_sorting = sorting != 0;
    m_looping = looping != 0;
    m_adultContent = adultContent != 0;
    m_availableInDetailLevels = static_cast<int>(available);

    {
        // The inner scope releases the "Default" block before the loop below counts and locks the
        // material blocks beside it.
        O_ScriptLock lock(script, "Default");
        m_entries.insert("default", std::make_unique<X_SharedDBParticleEntry>(script));
    }
    for (int i = 0, n = script.count("material"); i < n; ++i) {
        O_ScriptLock lock(script, "material", i);
        auto entry = std::make_unique<X_SharedDBParticleEntry>(script);
        // Tested before inserting because the map's emplace would silently keep the old entry and
        // discard this one. Names compare regardless of case, so "Metal" after "metal" is a
        // duplicate.
        if (m_entries.contains(entry->getName())) {
            O_Exception::raise<X_SharedDBException_DuplicateParticleMaterial>(
                "X_SharedDB: Duplicate particle material \"%s\" in \"%s\"\n", o_printable(entry->getName()).c_str(),
                o_printable(script.staticNesting()).c_str());
        }
        // The name is copied first: it lives inside the entry, and the same call moves the entry
        // away, possibly before getName() would be evaluated.
        const std::os name = entry->getName();
        m_entries.insert(name, std::move(entry));
    }
    // The value was read as unsigned and then cast, so 4294967295 arrives as -1 and fails the
    // lower bound; 3 fails the upper one and 2 passes.
    if (m_availableInDetailLevels < 0 || m_availableInDetailLevels > 2) {
        O_Exception::raise<X_SharedDBException_InvalidDetailLevelInParticle>(
            "X_SharedDB: Particle \"%s\" AvailableInDetailLevels must be 0-2\n", o_printable(m_name).c_str());
    }
}

void X_SharedDBParticle::checkMaterials(const X_SharedDBSurfaceMaterialContainer& materials)
{
    m_entries.checkMaterials(materials, m_name + " in PARTICLES");
}

X_SharedDBParticleContainer::X_SharedDBParticleContainer(const std::os& directory, const std::os& scriptFile,
                                                         const X_SharedDBSurfaceMaterialContainer& materials)
    : m_materials(&materials)
{
    loadFromScript(directory, scriptFile);
    m_resolved = true;
    // Checking removes entries inside an effect, never an effect itself, so getCount() stays the
    // same during the loop.
    for (int i = 0; i < getCount(); ++i) {
        getItem(i)->checkMaterials(materials);
    }
}

void X_SharedDBParticleContainer::unload()
{
    m_resolved = false;
    X_SharedDBTemplate::unload();
}
