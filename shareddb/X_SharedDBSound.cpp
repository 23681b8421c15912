/*
 * Builds sounds from category scripts and throws at the first value that breaks a rule. Control
 * runs downwards: the category container loads the files, a category loads its container of
 * sounds, a sound builds its variants and a variant its sound files. The same script object is
 * handed down, locked on the block to be read, so a constructor depends on the lock its caller
 * took. Material names are checked last, when all categories are in memory. The variation limit is
 * shared by the whole process and read while a variant is built, so changing it does not alter
 * variants that already exist.
 */
#include "shareddb/X_SharedDBSound.h"

#include "shareddb/X_SharedDBSurfaceMaterial.h"
#include "shareddb/X_SharedDBUtility.h"

#include "O_Compat.h"
#include "O_File.h"
#include "O_Script.h"
#include "O_String.h"

#include <algorithm>
#include <cmath>
#include <limits>

int X_SharedDBSoundVariant::sm_soundVariationLimit = std::numeric_limits<int>::max();

namespace {
constexpr int kSoundNameLimit = 31;
constexpr int kCategoryNameLimit = 19;
constexpr unsigned kSoundStringBuffer = 256;

// The keys of one "sound" block.
struct FileValues
{
    char filename[kSoundStringBuffer] = {};
    float volume = 0;
    float falloff = 0;
    float hotspot = 0;
    unsigned pitch = 0;
    float random = 0;
    unsigned streamed = 0;
    unsigned is3D = 0;
    unsigned looping = 0;
    float priority = 0;
    int itemsToCache = 0;
    unsigned frequencyScaling = 0;

    // With a block name this reads the index-th such block inside the current one; with null it
    // reads the block the script is locked on. The variant uses the first form to look at the
    // streaming flags, the sound file the second. Only falloff and hotspot have a default, so a 2D
    // sound may leave them out.
    void parse(O_Script& script, const char* block, int index)
    {
        const O_Script::Variables table[] = {
            {"filename", filename, nullptr, O_Script::t_string, kSoundStringBuffer},
            {"volume", &volume, nullptr, O_Script::t_float},
            {"falloff", &falloff, "0.0", O_Script::t_float},
            {"hotspot", &hotspot, "0.0", O_Script::t_float},
            {"pitch", &pitch, nullptr, O_Script::t_unsigned},
            {"random", &random, nullptr, O_Script::t_float},
            {"streamed", &streamed, nullptr, O_Script::t_unsigned},
            {"3Dsound", &is3D, nullptr, O_Script::t_unsigned},
            {"looping", &looping, nullptr, O_Script::t_unsigned},
            {"priority", &priority, nullptr, O_Script::t_float},
            {"ItemsToCache", &itemsToCache, nullptr, O_Script::t_int},
            {"FrequencyScaling", &frequencyScaling, nullptr, O_Script::t_unsigned},
            {},
        };
        if (block) {
            script.parse(table, block, index, true);
        } else {
            script.parse(table, true);
        }
    }
};

std::os inSounds(O_Script& script)
{
    return o_printable(script.staticNesting()) + " in SOUNDS";
}
} // namespace

X_SharedDBSoundFile::X_SharedDBSoundFile(O_Script& script, int multiplier)
{
    FileValues v;
    v.parse(script, nullptr, 0);
    m_filename = v.filename;
    if (!X_SharedDBFileExists(m_filename.c_str())) {
        O_Exception::raise<X_SharedDBException_SoundFileDoesNotExist>(
            "X_SharedDB: Soundfile \"%s\" defined in block\n%s\nNot found\n", o_printable(m_filename).c_str(),
            inSounds(script).c_str());
    }
    m_volume = v.volume;
    m_falloff = v.falloff;
    m_hotspot = v.hotspot;
    m_pitch = v.pitch;
    m_random = v.random;
    m_streamed = v.streamed != 0;
    m_3dSound = v.is3D != 0;
    m_looping = v.looping != 0;
    m_priority = v.priority;
    // Counted in 64 bits: a variant with many files multiplies the value before it is checked.
    const long long itemsToCache = static_cast<long long>(multiplier) * v.itemsToCache;
    // The sign is tested on the script's own value and the upper bound on the product: with a
    // multiplier of 4, an ItemsToCache of 10 is held against the bound as 40.
    if (v.itemsToCache < 0 || itemsToCache > kSharedDBMostItemsToCache) {
        O_Exception::raise<X_SharedDBException_ItemsToCacheOutOfRange>(
            "X_SharedDB: %s: ItemsToCache %d of soundfile \"%s\" (%lld with the variant's multiplier %d) is outside 0 "
            "to %d, defined in block\n%s\n",
            o_printable(script.getScriptName()).c_str(), v.itemsToCache, o_printable(m_filename).c_str(), itemsToCache,
            multiplier, kSharedDBMostItemsToCache, inSounds(script).c_str());
    }
    m_itemsToCache = static_cast<int>(itemsToCache);
    m_frequencyScaling = v.frequencyScaling != 0;
    // Since both keys default to 0.0, a value of 0 counts as not given. A 3D sound needs both to
    // be nonzero, a 2D sound must have neither.
    if (m_3dSound && (m_falloff == 0 || m_hotspot == 0)) {
        O_Exception::raise<X_SharedDBException_NoFalloffOrHotspotDefinedFor3DSound>(
            "X_SharedDB: 0 or no Falloff or Hotspot defined for 3D sound defined in block\n%s",
            inSounds(script).c_str());
    }
    if (!m_3dSound && (m_falloff != 0 || m_hotspot != 0)) {
        O_Exception::raise<X_SharedDBException_FalloffOrHotspotDefinedFor2DSound>(
            "X_SharedDB: Falloff or Hotspot defined for 2D sound defined in block\n%s", inSounds(script).c_str());
    }
}

X_SharedDBSoundVariant::X_SharedDBSoundVariant(O_Script& script)
{
    const O_Script::Blocks blocks[] = {
        {"sound", 1, O_Script::kAny},
        {"general", 0, 1},
        {},
    };
    script.blockCheck(blocks, false);
    const char* block = script.getBlockName();
    // Only a block that is not called "default" and has a "general" block can take its name from
    // there. A "material" block without "general", or with one that gives no name, is therefore
    // called "default" too, and X_SharedDBSound refuses it as a duplicate, because the real
    // default variant is already in its map.
    if (_stricmp(block, "default") == 0 || script.count("general") == 0) {
        m_name = _stricmp(block, "default") == 0 ? block : "default";
    } else {
        char name[kSoundStringBuffer] = {};
        const O_Script::Variables general[] = {
            {"name", name, "default", O_Script::t_string, kSoundStringBuffer},
            {},
        };
        script.parse(general, "general", 0, true);
        m_name = name;
    }

    const int n = script.count("sound");
    // This first pass reads all "sound" blocks, including those the limit will drop, because the
    // number of streamed ones must be known before the number of files to keep can be worked out.
    int streamed = 0;
    for (int i = 0; i < n; ++i) {
        FileValues v;
        v.parse(script, "sound", i);
        streamed += v.streamed != 0 ? 1 : 0;
    }
    // Past this test streamed is either 0 or n, which the calculation of kept relies on.
    if (streamed >= 1 && streamed != n) {
        O_Exception::raise<X_SharedDBException_StreamingFlagInconsistent>(
            "X_SharedDB: Streaming flag must be consistent in sound variations (\"%s\")\n",
            o_printable(script.staticNesting()).c_str());
    }
    // A streamed variant keeps all its files: streams cost no memory per file.
    const int kept = std::min(std::max(sm_soundVariationLimit, streamed), n);
    // Five files cut to two give a multiplier of 2, so a kept file with ItemsToCache 3 ends up
    // with 6.
    const int multiplier = itemsToCacheMultiplier(n, kept);
    m_files.reserve(static_cast<std::size_t>(kept));
    // The first blocks in script order are kept. The tests in the X_SharedDBSoundFile constructor,
    // such as the one for a missing file, run for these only.
    for (int i = 0; i < kept; ++i) {
        O_ScriptLock lock(script, "sound", i);
        m_files.push_back(std::make_unique<X_SharedDBSoundFile>(script, multiplier));
    }
}

X_SharedDBSoundVariant::~X_SharedDBSoundVariant() = default;

void X_SharedDBSoundVariant::setSoundVariationLimit(int limit)
{
    sm_soundVariationLimit = std::max(limit, 1);
}

int X_SharedDBSoundVariant::itemsToCacheMultiplier(int n, int kept)
{
    // kept must not be 0. Should the float product land just below a whole number, floor gives one
    // too few, but rest is then close to 1 and the step below brings it back up.
    const float ratio = static_cast<float>(n) * (1.0f / static_cast<float>(kept));
    const float below = std::floor(ratio);
    const float rest = ratio - below;
    int rounded = static_cast<int>(below);
    // On an exact half, only an odd floor goes up: 3.5 has floor 3 and becomes 4, while 2.5 has
    // floor 2 and stays there.
    if (rest > 0.5f || (rest == 0.5f && rounded % 2 != 0)) {
        ++rounded;
    }
    return rounded;
}

// Only the address of directory is stored, so the string must outlive the sound.
X_SharedDBSound::X_SharedDBSound(O_Script& script, const std::os& directory)
    : m_name(script.getBlockName()), m_directory(&directory)
{
    const O_Script::Blocks blocks[] = {
        {"properties", 0, 1},
        {"default", 1, 1},
        {"material", 0, O_Script::kAny},
        {},
    };
    script.blockCheck(blocks, false);
    X_SharedDBCheckNameLength("Sound Effect", m_name, kSoundNameLimit);

    unsigned adultContent = 0;
    const O_Script::Variables properties[] = {
        {"id", &m_id, "0", O_Script::t_unsigned},
        {"probability", &m_probability, "1.0", O_Script::t_float},
        {"AdultContent", &adultContent, "0", O_Script::t_unsigned},
        {},
    };
    // Without a "properties" block the members keep their initial values, ID 0 and probability
    // 1.0, which match the defaults in the table. This has to come before the variants are built,
    // since checkLooping() compares against m_id.
    if (script.count("properties") > 0) {
        script.parse(properties, "properties", 0, true);
    }
    m_adultContent = adultContent != 0;

    {
        // The braces release this lock before the "material" blocks are counted, so the count is
        // taken in the sound's own block.
        O_ScriptLock lock(script, "default");
        auto variant = std::make_unique<X_SharedDBSoundVariant>(script);
        checkLooping(*variant);
        m_variants.insert("default", std::move(variant));
    }
    for (int i = 0, n = script.count("material"); i < n; ++i) {
        O_ScriptLock lock(script, "material", i);
        auto variant = std::make_unique<X_SharedDBSoundVariant>(script);
        if (m_variants.contains(variant->getName())) {
            O_Exception::raise<X_SharedDBException_DuplicateSoundMaterial>(
                "X_SharedDB: Duplicate sound material \"%s\" in \"%s\"\n", o_printable(variant->getName()).c_str(),
                o_printable(script.staticNesting()).c_str());
        }
        checkLooping(*variant);
        // The name is copied first because the next call moves the variant away, and the order in
        // which a call's arguments are evaluated is not fixed.
        const std::os name = variant->getName();
        m_variants.insert(name, std::move(variant));
    }
}

// A looping file is accepted only in a sound whose ID is 0. Files dropped by the variation limit
// are no longer in the variant and are not looked at.
void X_SharedDBSound::checkLooping(const X_SharedDBSoundVariant& variant) const
{
    for (int i = 0; i < variant.getFileCount(); ++i) {
        if (variant.getFile(i)->isLooping() && m_id != 0) {
            O_Exception::raise<X_SharedDBException_LoopingSoundIDNonZero>(
                "X_SharedDB: Soundfile \"%s\" is looping but ID is not zero\n",
                o_printable(variant.getFile(i)->getFilename()).c_str());
        }
    }
}

void X_SharedDBSound::checkMaterials(const X_SharedDBSurfaceMaterialContainer& materials)
{
    m_variants.checkMaterials(materials, m_name + " in SOUNDS");
}

X_SharedDBSoundContainer::X_SharedDBSoundContainer(const std::os& directory, const std::os& scriptFile)
{
    loadFromScript(directory, scriptFile);
    m_resolved = true;
}

void X_SharedDBSoundContainer::unload()
{
    m_resolved = false;
    X_SharedDBTemplate::unload();
}

X_SharedDBSoundCategory::X_SharedDBSoundCategory(const std::os& fileName)
    : m_name(X_SharedDBFileItemName(fileName)),
      m_sounds(std::make_unique<X_SharedDBSoundContainer>(File.getCurrentDirectory(), fileName))
{
    X_SharedDBCheckNameLength("Sound Category", m_name, kCategoryNameLimit);
}

X_SharedDBSoundCategory::~X_SharedDBSoundCategory() = default;

X_SharedDBSoundCategoryContainer::X_SharedDBSoundCategoryContainer(const std::os& directory,
                                                                   const X_SharedDBSurfaceMaterialContainer& materials)
    : m_materials(&materials)
{
    loadFromDirectory(directory);
    m_resolved = true;
    // The surface materials must be loaded before this container is built, as the variants' names
    // are compared with them here.
    for (int c = 0; c < getCount(); ++c) {
        X_SharedDBSoundContainer& sounds = *getItem(c)->getSoundContainer();
        for (int s = 0; s < sounds.getCount(); ++s) {
            sounds.getItem(s)->checkMaterials(materials);
        }
    }
}

void X_SharedDBSoundCategoryContainer::unload()
{
    m_resolved = false;
    X_SharedDBTemplate::unload();
}
