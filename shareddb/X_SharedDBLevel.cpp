/*
 * Turns level blocks into records and checks what they refer to. Each record reads all its values,
 * builds the path of its level file, makes sure that file exists and derives the up direction from
 * the gravity. Once the whole script is loaded, the container looks up every level's world sphere
 * and player skin, so both of those containers must be filled beforehand. Any failure is raised as
 * an exception, which leaves no container behind.
 */
#include "shareddb/X_SharedDBLevel.h"

#include "shareddb/X_SharedDBSkin.h"
#include "shareddb/X_SharedDBUtility.h"
#include "shareddb/X_SharedDBWorldSphere.h"

#include "O_Script.h"
#include "O_String.h"

#include <cmath>

namespace {
constexpr unsigned kLevelStringBuffer = 256;

// "Directory" is joined with a separator, so "Tutorial" and "\\Tutorial" both name a directory below the
// container's instead of running into its last name.
std::os joinDirectory(const std::os& container, const char* directory)
{
    // Only leading separators are dropped; those inside or at the end stay. With the container
    // "C/Levels", "\Tutorial" gives "C/Levels/Tutorial", while an empty name or a lone "\" gives
    // "C/Levels" itself.
    while (*directory == '/' || *directory == '\\') {
        ++directory;
    }
    return *directory ? container + "/" + directory : container;
}
} // namespace

X_SharedDBLevel::X_SharedDBLevel(O_Script& script, const std::os& directory) : m_name(script.getBlockName())
{
    const O_Script::Blocks blocks[] = {
        {"properties", 1, 1},
        {"difficulty", 1, 1},
        {"timedmode", 1, 1},
        {},
    };
    // Each of the three blocks must occur exactly once, which is why the later parse calls can use
    // index 0 without counting first.
    script.blockCheck(blocks, false);
    readProperties(script, directory);
}

// The members are filled directly, as their types match the table's. The values are stored as
// written: nothing here compares a minimum with its maximum.
void X_SharedDBLevel::readThresholds(O_Script& script)
{
    const O_Script::Variables difficulty[] = {
        {"MaximumHealth", &m_maximumHealth, nullptr, O_Script::t_float},
        {"MinimumHealth", &m_minimumHealth, nullptr, O_Script::t_float},
        {"MinimumDeaths", &m_minimumDeaths, nullptr, O_Script::t_int},
        {"MaximumDeaths", &m_maximumDeaths, nullptr, O_Script::t_int},
        {"MinimumTime", &m_minimumTime, nullptr, O_Script::t_float},
        {"MaximumTime", &m_maximumTime, nullptr, O_Script::t_float},
        {"HardcoreHealth", &m_hardcoreHealth, nullptr, O_Script::t_float},
        {"HardcoreDeaths", &m_hardcoreDeaths, nullptr, O_Script::t_int},
        {"HardcoreTime", &m_hardcoreTime, nullptr, O_Script::t_float},
        {},
    };
    script.parse(difficulty, "Difficulty", 0, true);
    const O_Script::Variables timedMode[] = {
        {"PlayTime", &m_playTime, nullptr, O_Script::t_float},
        {"EnemyTimeBonus", &m_enemyTimeBonus, nullptr, O_Script::t_float},
        {},
    };
    script.parse(timedMode, "Timedmode", 0, true);
}

void X_SharedDBLevel::readProperties(O_Script& script, const std::os& containerDirectory)
{
    // Parse targets for the text keys. They live only until readProperties returns, so each one is
    // copied into a member below.
    struct Strings
    {
        char levelName[kLevelStringBuffer] = {};
        char directory[kLevelStringBuffer] = {};
        char level[kLevelStringBuffer] = {};
        char worldSphere[kLevelStringBuffer] = {};
        char playerSkinName[kLevelStringBuffer] = {};
        char loadingScreen[kLevelStringBuffer] = {};
        char playerStartingPlace[kLevelStringBuffer] = {};
    } s;
    // Parsed as numbers and turned into bool at the end; any value but 0 means true.
    int enableAI = 0;
    int fogging = 0;
    unsigned startupLevel = 0;
    unsigned exitLevel = 0;
    // A t_float3 entry gets only the address of x and fills three floats from there, so x, y and z
    // must lie next to each other in the vector type. "WorldSphere" is the one key with a default,
    // the empty string, which later means that the level has none.
    const O_Script::Variables table[] = {
        {"LevelName", s.levelName, nullptr, O_Script::t_string, kLevelStringBuffer},
        {"Directory", s.directory, nullptr, O_Script::t_string, kLevelStringBuffer},
        {"Level", s.level, nullptr, O_Script::t_string, kLevelStringBuffer},
        {"Gravity", &m_gravity.x, nullptr, O_Script::t_float3},
        {"AmbientColor", &m_ambientColor.x, nullptr, O_Script::t_float3},
        {"WorldSphere", s.worldSphere, "", O_Script::t_string, kLevelStringBuffer},
        {"DebrisProjectileCountInLevel", &m_debrisProjectileCountInLevel, nullptr, O_Script::t_unsigned},
        {"DebrisProjectileCountPerRoom", &m_debrisProjectileCountPerRoom, nullptr, O_Script::t_unsigned},
        {"PlayerSkinName", s.playerSkinName, nullptr, O_Script::t_string, kLevelStringBuffer},
        {"LoadingScreen", s.loadingScreen, nullptr, O_Script::t_string, kLevelStringBuffer},
        {"EnableAI", &enableAI, nullptr, O_Script::t_int},
        {"PlayerStartingPlace", s.playerStartingPlace, nullptr, O_Script::t_string, kLevelStringBuffer},
        {"Fogging", &fogging, nullptr, O_Script::t_int},
        {"FogColor", &m_fogColor.x, nullptr, O_Script::t_float3},
        {"FogStart", &m_fogStart, nullptr, O_Script::t_float},
        {"FogEnd", &m_fogEnd, nullptr, O_Script::t_float},
        {"StartupLevel", &startupLevel, nullptr, O_Script::t_unsigned},
        {"ExitLevel", &exitLevel, nullptr, O_Script::t_unsigned},
        {"AINodeCastHeight", &m_aiNodeCastHeight, nullptr, O_Script::t_float},
        {},
    };
    script.parse(table, "Properties", 0, true);
    // Every block is read before the level file is looked for, so a key missing anywhere is named as missing
    // even when the file is missing too.
    readThresholds(script);

    // The full path is built before the check because the file is looked for in the level's own
    // directory, not in the current one.
    m_directory = joinDirectory(containerDirectory, s.directory);
    m_levelFile = s.level;
    m_levelName = s.levelName;
    const std::os path = m_directory + "/" + m_levelFile;
    if (!X_SharedDBFileExists(path.c_str())) {
        const std::os where = o_printable(script.staticNesting()) + " in LEVELS";
        O_Exception::raise<X_SharedDBException_LevelFileDoesNotExist>(
            "%s: X_SharedDB: Levelfile \"%s\" defined in block\n%s\nNot found\n", script.getScriptName(),
            o_printable(path).c_str(), where.c_str());
    }

    // Written as a negated comparison so that a NaN length is refused along with 0; "length <= 0"
    // would let NaN through to the division below.
    const float length = std::sqrt(m_gravity.x * m_gravity.x + m_gravity.y * m_gravity.y + m_gravity.z * m_gravity.z);
    if (!(length > 0)) {
        O_Exception::raise<X_SharedDBException_ZeroGravity>(
            "%s: X_SharedDB: Level \"%s\" has the gravity (0, 0, 0) and so no up direction\n%s in LEVELS\n",
            script.getScriptName(), o_printable(m_name).c_str(), o_printable(script.staticNesting()).c_str());
    }
    const float factor = static_cast<float>(1.0 / length);
    // Gravity (0, -9.81, 0) has length 9.81 and a factor of about 0.102, giving the up direction
    // (0, 1, 0). The strength of the gravity stays in m_gravity alone.
    m_upDirection = M_Vector3Template<float>(-m_gravity.x * factor, -m_gravity.y * factor, -m_gravity.z * factor);

    m_worldSphere = s.worldSphere;
    m_playerSkinName = s.playerSkinName;
    m_loadingScreen = s.loadingScreen;
    m_enableAI = enableAI != 0;
    m_playerStartingPlace = s.playerStartingPlace;
    m_fogging = fogging != 0;
    m_startupLevel = startupLevel != 0;
    m_exitLevel = exitLevel != 0;
}

X_SharedDBLevelContainer::X_SharedDBLevelContainer(const std::os& directory, const std::os& scriptFile,
                                                   const X_SharedDBWorldSphereContainer& worldSpheres,
                                                   const X_SharedDBSkinContainer& skins)
{
    // Loading comes first because the check walks the finished items. The script's path is passed
    // along for the error texts.
    loadFromScript(directory, scriptFile);
    check(worldSpheres, skins, getDirectory() + "/" + scriptFile);
}

void X_SharedDBLevelContainer::unload()
{
    // Cleared before the items go, so isResolved() does not report true for a container that is
    // being emptied.
    m_resolved = false;
    X_SharedDBTemplate::unload();
}

// The block alone does not say which file to mend, so each text starts with the script's path.
void X_SharedDBLevelContainer::check(const X_SharedDBWorldSphereContainer& worldSpheres,
                                     const X_SharedDBSkinContainer& skins, const std::os& file)
{
    m_resolved = true;
    // A pass of its own: an unknown world sphere in the last level is reported before an unknown
    // skin in the first.
    for (int i = 0; i < getCount(); ++i) {
        const X_SharedDBLevel& level = *getItem(i);
        // An empty name is valid here and skips the lookup.
        if (!level.getWorldSphere().empty() && !worldSpheres.find(level.getWorldSphere())) {
            const std::os where = o_printable(level.getName()) + " in LEVELS";
            O_Exception::raise<X_SharedDBException_UnknownWorldSphere>(
                "%s: X_SharedDB: WorldSphere \"%s\" referenced by block\n%s\nNot found in Database\n", file.c_str(),
                o_printable(level.getWorldSphere()).c_str(), where.c_str());
        }
    }
    for (int i = 0; i < getCount(); ++i) {
        const X_SharedDBLevel& level = *getItem(i);
        // Unlike the world sphere, the skin is mandatory: an empty name raises the same error as
        // an unknown one, and the text then shows Skin "".
        if (level.getPlayerSkinName().empty() || !skins.find(level.getPlayerSkinName())) {
            const std::os where = o_printable(level.getName()) + " in LEVELS";
            O_Exception::raise<X_SharedDBException_UnknownSkin>(
                "%s: X_SharedDB: Skin \"%s\" referenced by block\n%s\nNot found in Database\n", file.c_str(),
                o_printable(level.getPlayerSkinName()).c_str(), where.c_str());
        }
    }
}
