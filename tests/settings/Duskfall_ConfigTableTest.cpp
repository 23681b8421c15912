/*
 * Checks how the settings records load from a script: keys reach their own getters, bad blocks and
 * values are refused with an error that names the place, and clear restores initial values.
 * records() pairs block names with functions that construct a record, so tests can loop over them,
 * and failure() runs such a function on altered text and returns the error. Tests either change
 * lines of the shipped text or, for the wiring of keys to getters, generate blocks from tables.
 * The fixture collects the system's verbose output, where unknown keys show up.
 */
#include "settings/Duskfall_ConfigTable.h"

#include "settings/Duskfall_ActivationConfig.h"
#include "settings/Duskfall_CameraConfig.h"
#include "settings/Duskfall_CharacterConfig.h"
#include "settings/Duskfall_CinematicConfig.h"
#include "settings/Duskfall_DecalConfig.h"
#include "settings/Duskfall_GameModeConfig.h"
#include "settings/Duskfall_GlobalConfig.h"
#include "settings/Duskfall_GlobalModeSettingsConfig.h"
#include "settings/Duskfall_LoadingScreenConfig.h"
#include "settings/Duskfall_PainkillerConfig.h"
#include "settings/Duskfall_ParentalLockConfig.h"
#include "settings/Duskfall_ParticleConfig.h"
#include "settings/Duskfall_PathsConfig.h"
#include "settings/Duskfall_ProjectileConfig.h"
#include "settings/Duskfall_SaveGameConfig.h"
#include "settings/Duskfall_SlowMotionConfig.h"
#include "settings/Duskfall_StartupConfig.h"

#include "tests/engine/recording_driver/RecordingDriver.h"
#include "tests/settings/GlobalConfigText.h"

#include "O_Script.h"
#include "O_System.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {
// The file name every in-memory script reports, as the mode switch opens it.
constexpr const char* kConfigTableFile = "globalconfig.txt";

// Nine significant digits are enough to tell any two different floats apart, so comparing these
// texts is as strict as comparing the values.
std::string str(float v)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", v);
    return text;
}
std::string str(int v)
{
    return std::to_string(v);
}
std::string str(unsigned v)
{
    return std::to_string(v);
}
// Without this overload a bool would be promoted to int and come out as "1" or "0", which would
// not match the expected "true" or "false".
std::string str(bool v)
{
    return v ? "true" : "false";
}
std::string str(const std::os& v)
{
    return v;
}
// This is also the way a script writes a vector, so valueOf can use one text both as the input and
// as the expected result.
std::string str(const M_Vector3Template<float>& v)
{
    return "(" + str(v.x) + ", " + str(v.y) + ", " + str(v.z) + ")";
}
// Messages are compared by the text the record keeps, so no parsing and no receiver is needed.
std::string str(const Duskfall_ConfigMessage& v)
{
    return v.getText();
}

// Builds each record from a script and reports what a test needs of it.
struct Record
{
    const char* name;
    const char* block;
    std::function<void(O_Script&)> build; // throws what the record's constructor throws
};

// Gives record types with different classes one common function type. The record lives only for
// the length of the call: a normal return means it was built, and an exception from its
// constructor passes on to the caller.
template <class R> std::function<void(O_Script&)> builder()
{
    return [](O_Script& script) {
        const R record(script);
        EXPECT_TRUE(record.isLoaded());
    };
}

// The order is part of the test data. It has to be the order in which Duskfall_GlobalConfig builds
// its records, because the owner test renames blocks from one position to the end and expects the
// first renamed one in the error.
const std::vector<Record>& records()
{
    static const std::vector<Record> all = {
        {"camera", "camera", builder<Duskfall_CameraConfig>()},
        {"character", "character", builder<Duskfall_CharacterConfig>()},
        {"projectile", "projectile", builder<Duskfall_ProjectileConfig>()},
        {"decal", "Decal", builder<Duskfall_DecalConfig>()},
        {"paths", "paths", builder<Duskfall_PathsConfig>()},
        {"cinematic", "cinematic", builder<Duskfall_CinematicConfig>()},
        {"savegame", "savegame", builder<Duskfall_SaveGameConfig>()},
        {"activation", "activation", builder<Duskfall_ActivationConfig>()},
        {"particle", "particle", builder<Duskfall_ParticleConfig>()},
        {"parental lock", "parentallock", builder<Duskfall_ParentalLockConfig>()},
        {"painkiller", "painkiller", builder<Duskfall_PainkillerConfig>()},
        {"slow motion", "slowmotion", builder<Duskfall_SlowMotionConfig>()},
        {"startup", "startup", builder<Duskfall_StartupConfig>()},
        {"loading screen", "loadingscreen", builder<Duskfall_LoadingScreenConfig>()},
        {"game mode", "GameMode", builder<Duskfall_GameModeConfig>()},
        {"global mode settings", "globalmodesettings", builder<Duskfall_GlobalModeSettingsConfig>()},
    };
    return all;
}

// Looks a record up by its block's exact spelling, capitals included, as in "Decal" and
// "GameMode". The reference stays valid because the table is static. A name not in the table
// throws, so a typing error in a case ends the test instead of checking nothing.
const Record& record(const char* block)
{
    for (const Record& r : records()) {
        if (std::string(r.block) == block) {
            return r;
        }
    }
    throw std::logic_error(block);
}

// Runs build on the text and returns the error text; fails the test unless exception E is thrown.
template <class E> std::string failure(const std::function<void(O_Script&)>& build, const std::string& text)
{
    // The script is parsed inside the try as well, so an error in reading the text counts like one
    // from the record. The handler for E has to come before the one for O_Exception: handlers are
    // tried in order, and the general one would take exceptions derived from it and report them as
    // the wrong kind.
    try {
        O_Script script(kConfigTableFile, text);
        build(script);
        ADD_FAILURE() << "no exception";
    } catch (E* e) {
        return e->getErrorMessage();
    } catch (O_Exception* e) {
        ADD_FAILURE() << "another exception: " << e->getErrorMessage();
    }
    // Reached only after a test failure has been recorded above.
    return {};
}

// Silences the records' verbose warnings (none are expected) and collects them.
class DuskfallConfigTableTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The pointer is set before the callback is installed, because a line may arrive from then
        // on. The callback captures nothing and finds this test's vector through the static
        // pointer.
        s_lines = &m_lines;
        m_previous = Sys.setVerboseCallback([](const char* text) { s_lines->push_back(text); });
    }
    void TearDown() override
    {
        // The reverse of SetUp: the former callback goes back first, so the collecting one is no
        // longer installed when its pointer becomes null.
        Sys.setVerboseCallback(m_previous);
        s_lines = nullptr;
    }

    static inline std::vector<std::string>* s_lines = nullptr;
    std::vector<std::string> m_lines;
    O_System::VerboseCallback m_previous = nullptr;
};

TEST_F(DuskfallConfigTableTest, theShippedFileLoadsIntoAllSixteenRecords)
{
    // One parsed script serves all the records in turn, so reading one record must not use up or
    // change what the next one needs.
    O_Script script(kShippedGlobalConfig);
    for (const Record& r : records()) {
        SCOPED_TRACE(r.name);
        EXPECT_NO_THROW(r.build(script));
    }
    // front() is evaluated only if the check fails, which is when there is a line to show.
    EXPECT_TRUE(m_lines.empty()) << "an unknown key in the shipped file: " << m_lines.front();

    const Duskfall_CameraConfig camera(script);
    // The factor is pi / 180: the file's 75 degrees come back as about 1.309 radians.
    EXPECT_FLOAT_EQ(camera.getDefaultFOV(), 75.0f * 0.017453292f);
    EXPECT_EQ(camera.getDOExitMessages().getCount(), 1);
    const Duskfall_PathsConfig paths(script);
    EXPECT_EQ(paths.getSharedDBPath(), "SharedDB");
    EXPECT_EQ(paths.getDifficultyScriptName(), "Scripts\\Difficulty.txt") << "backslashes are kept for O_File";
    const Duskfall_GameModeConfig gameMode(script);
    EXPECT_EQ(gameMode.getLevelOnInitMessages().getCount(), 3) << "the HUD on, shown, and the level's music";
    EXPECT_EQ(gameMode.getBeepMessage().getText(), "Duskfall_HUDMode->A_PlaySound( \"Interface\", \"TimerBeep\" );");
}

TEST_F(DuskfallConfigTableTest, theOwnerBuildsTheRecordsInTheFilesOrderAndStopsAtTheFirstBrokenOne)
{
    const std::string shipped = shippedGlobalConfigText();
    {
        O_Script script(kShippedGlobalConfig);
        const Duskfall_GlobalConfig config(script);
        EXPECT_EQ(config.getPaths().getSharedDBPath(), "SharedDB");
        EXPECT_EQ(config.getGameMode().getLevelOnInitMessages().getCount(), 3);
    }
    // With the blocks of one record and of every record after it renamed, the error names that record's block:
    // no later record was read before it.
    const std::vector<Record>& all = records();
    // For example, with first = 3 the blocks from "Decal" to the end are renamed. The camera,
    // character and projectile records still load, and the error has to name "Decal" and none of
    // the twelve after it.
    for (std::size_t first = 0; first < all.size(); ++first) {
        SCOPED_TRACE(all[first].name);
        std::string text = shipped;
        for (std::size_t i = first; i < all.size(); ++i) {
            text = withLine(text, std::string("[") + all[i].block + "]", "[renamed]");
        }
        std::string error;
        // The general exception type is caught on purpose: for the last record a missing block is
        // reported with another exception class than for the others, as the test of missing blocks
        // shows.
        try {
            O_Script script(kConfigTableFile, text);
            const Duskfall_GlobalConfig config(script);
            ADD_FAILURE() << "no exception";
        } catch (O_Exception* e) {
            error = e->getErrorMessage();
        }
        EXPECT_NE(error.find(all[first].block), std::string::npos) << error;
        for (std::size_t i = first + 1; i < all.size(); ++i) {
            EXPECT_EQ(error.find(all[i].block), std::string::npos) << error;
        }
    }
}

// One row per key: where the key sits, how it is written, and the getter that must return it.
enum class Kind
{
    Float,
    Degrees, // written in degrees, read back in radians
    Int,
    Unsigned,
    Hex,
    Bool,
    Text,
    Vector,
    Message,
};

// One row of a wiring table for record type R. The getter's result is turned into text, so that
// floats, flags, vectors and messages fit into the same table.
template <class R> struct Key
{
    const char* key;
    Kind kind;
    std::function<std::string(const R&)> get;
    const char* subBlock = nullptr; // null: directly in the record's block
};

// A generic lambda, so the same macro serves tables of different record types. The getter's return
// type picks the matching str overload, which means a getter that changes its type also changes
// how its value is compared.
#define GET(getter) [](const auto& r) { return str(r.getter()); }

// What row i writes, and what its getter must return. Every value differs from every other, so a key wired to
// another key's member shows.
std::pair<std::string, std::string> valueOf(Kind kind, int i)
{
    // Halves are exact in binary: row 3 writes "3.5" and reads back exactly 3.5, so no tolerance
    // is needed.
    const float f = static_cast<float>(i) + 0.5f;
    switch (kind) {
    case Kind::Float:
        return {str(f), str(f)};
    case Kind::Degrees:
        // The field of view is row 14 of the camera table: it writes 14.5 and expects about 0.253.
        // A getter that returned degrees would show at once.
        return {str(f), str(f * 0.017453292f)};
    case Kind::Int:
        // Negative, so that a lost sign shows: row 2 writes -3.
        return {std::to_string(-i - 1), str(-i - 1)};
    case Kind::Unsigned:
        // Starts at 1, so a member left at zero cannot pass for a value that was read.
        return {std::to_string(i + 1), str(static_cast<unsigned>(i + 1))};
    case Kind::Hex: {
        char text[16];
        // The top bit is set, so the number is larger than a signed 32-bit int can hold and a
        // signed reading would show. Row 16, the minimum flash colour, writes 0xA0000010.
        std::snprintf(text, sizeof text, "0x%X", 0xA0000000u + i);
        return {text, str(0xA0000000u + i)};
    }
    case Kind::Bool:
        // Any non-zero number is true.
        return {i % 3 ? "2" : "0", str(i % 3 != 0)};
    case Kind::Text: {
        // The doubled backslash is a single one in the text: row 4 writes "Dir\Name_4.TGA" in
        // quotation marks and expects it back without them, the backslash untouched.
        const std::string text = "Dir\\Name_" + std::to_string(i) + ".TGA";
        return {"\"" + text + "\"", text};
    }
    case Kind::Vector: {
        // The three components differ, so a swapped or repeated one shows: row 8 gives (8.5, -8.5,
        // 8).
        const M_Vector3Template<float> v(f, -f, static_cast<float>(i));
        return {str(v), str(v)};
    }
    case Kind::Message: {
        const std::string text = "Probe->CT_Note( " + std::to_string(i) + " );";
        return {text, text};
    }
    }
    return {};
}

// The record's block holding every row's value, plus the given empty sub-blocks (message lists).
template <class R>
std::string blockText(const char* block, const std::vector<Key<R>>& keys, std::initializer_list<const char*> lists)
{
    // Rows without a sub-block are collected in flat, the rest by sub-block name in the order of
    // first use. For GameMode, rows 0 to 4 end up in "General" and rows 5 to 7 in "TimedMode".
    std::string flat;
    std::vector<std::pair<std::string, std::string>> subBlocks;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        // The value depends on nothing but the kind and the row's index. expectWiring calls
        // valueOf with the same index, so the written and the expected value agree without being
        // stored.
        const std::string line = std::string(keys[i].key) + " = " + valueOf(keys[i].kind, int(i)).first + "\n";
        if (!keys[i].subBlock) {
            flat += line;
            continue;
        }
        auto it =
            std::find_if(subBlocks.begin(), subBlocks.end(), [&](auto& s) { return s.first == keys[i].subBlock; });
        // A sub-block gets one entry however many rows name it. Writing it once per row would
        // produce doubled blocks, which records refuse.
        if (it == subBlocks.end()) {
            it = subBlocks.insert(subBlocks.end(), {keys[i].subBlock, ""});
        }
        it->second += line;
    }
    std::string text = std::string("[") + block + "]\n{\n" + flat;
    for (const auto& [name, lines] : subBlocks) {
        text += "[" + name + "]\n{\n" + lines + "}\n";
    }
    for (const char* list : lists) {
        // The lists have to be present even with no messages in them, since a missing sub-block
        // stops the record from loading.
        text += std::string("[") + list + "]\n{\n}\n";
    }
    return text + "}\n";
}

template <class R>
void expectWiring(const char* block, const std::vector<Key<R>>& keys, std::initializer_list<const char*> lists = {})
{
    SCOPED_TRACE(block);
    O_Script script(kConfigTableFile, blockText(block, keys, lists));
    const R record(script);
    for (std::size_t i = 0; i < keys.size(); ++i) {
        SCOPED_TRACE(keys[i].key);
        EXPECT_EQ(keys[i].get(record), valueOf(keys[i].kind, int(i)).second);
    }
}

TEST_F(DuskfallConfigTableTest, everyGetterReturnsTheValueOfItsOwnKey)
{
    using K = Kind;
    // A row's position decides its value, so adding or moving rows changes the numbers that the
    // rows after it write. They still have to be values the record accepts.
    expectWiring<Duskfall_CharacterConfig>(
        "character",
        {
            {"FallingThresholdVelocity", K::Float, GET(getFallingThresholdVelocity)},
            {"LandingThresholdVelocity", K::Float, GET(getLandingThresholdVelocity)},
            {"TurningThresholdValue", K::Float, GET(getTurningThresholdValue)},
            {"MaximumSteepnessAngle", K::Float, GET(getMaximumSteepnessAngle)},
            {"MaximumDragDownAngle", K::Float, GET(getMaximumDragDownAngle)},
            {"CapsuleTopLimit", K::Float, GET(getCapsuleTopLimit)},
            {"CapsuleBottomLimit", K::Float, GET(getCapsuleBottomLimit)},
            {"CapsuleRadiusLimit", K::Float, GET(getCapsuleRadiusLimit)},
            {"AICapsuleRadius", K::Float, GET(getAICapsuleRadius)},
            {"UseTriggerAngle", K::Float, GET(getUseTriggerAngle)},
            {"DamageFallingThreshold", K::Float, GET(getDamageFallingThreshold)},
            {"RelativeFallingDamage", K::Float, GET(getRelativeFallingDamage)},
            {"DamageFallingSpeedDeduct", K::Float, GET(getDamageFallingSpeedDeduct)},
            {"FallingDamageExponent", K::Float, GET(getFallingDamageExponent)},
            {"MinSpeedCharacterCollidesDynamicObject", K::Float, GET(getMinSpeedCharacterCollidesDynamicObject)},
            {"DamageFlashMinimumHitPoints", K::Float, GET(getDamageFlashMinimumHitPoints)},
            {"DamageFlashMinimumColor", K::Hex, GET(getDamageFlashMinimumColor)},
            {"DamageFlashMinimumFadeOutTime", K::Float, GET(getDamageFlashMinimumFadeOutTime)},
            {"DamageFlashMinimumStayInTime", K::Float, GET(getDamageFlashMinimumStayInTime)},
            {"DamageFlashMaximumHitPoints", K::Float, GET(getDamageFlashMaximumHitPoints)},
            {"DamageFlashMaximumColor", K::Hex, GET(getDamageFlashMaximumColor)},
            {"DamageFlashMaximumFadeOutTime", K::Float, GET(getDamageFlashMaximumFadeOutTime)},
            {"DamageFlashMaximumStayInTime", K::Float, GET(getDamageFlashMaximumStayInTime)},
            {"FootShadowFilename", K::Text, GET(getFootShadowFilename)},
            {"FootShadowAlphaFilename", K::Text, GET(getFootShadowAlphaFilename)},
            {"FootShadowRadius", K::Float, GET(getFootShadowRadius)},
            {"FootShadowCharacterOriented", K::Bool, GET(getFootShadowCharacterOriented)},
            {"SingleShadowFilename", K::Text, GET(getSingleShadowFilename)},
            {"SingleShadowAlphaFilename", K::Text, GET(getSingleShadowAlphaFilename)},
            {"SingleShadowRadius", K::Float, GET(getSingleShadowRadius)},
            {"SingleShadowCharacterOriented", K::Bool, GET(getSingleShadowCharacterOriented)},
        });
    expectWiring<Duskfall_ProjectileConfig>(
        "projectile",
        {
            {"DebrisMaximumSteepness", K::Float, GET(getDebrisMaximumSteepness)},
            {"LowDetailLevelDebrisLimitMultiplier", K::Float, GET(getLowDetailLevelDebrisLimitMultiplier)},
            {"MediumDetailLevelDebrisLimitMultiplier", K::Float, GET(getMediumDetailLevelDebrisLimitMultiplier)},
            {"HighDetailLevelDebrisLimitMultiplier", K::Float, GET(getHighDetailLevelDebrisLimitMultiplier)},
        });
    expectWiring<Duskfall_DecalConfig>(
        "Decal",
        {
            {"MaximumDecalTrianglesPerRoom", K::Unsigned, GET(getMaximumDecalTrianglesPerRoom)},
            {"MaximumDecalTrianglesPerDynamicObject", K::Unsigned, GET(getMaximumDecalTrianglesPerDynamicObject)},
            {"AllocationGranularity", K::Unsigned, GET(getAllocationGranularity)},
            {"LowDetailLevelMultiplier", K::Float, GET(getLowDetailLevelMultiplier)},
            {"MediumDetailLevelMultiplier", K::Float, GET(getMediumDetailLevelMultiplier)},
            {"HighDetailLevelMultiplier", K::Float, GET(getHighDetailLevelMultiplier)},
        });
    expectWiring<Duskfall_PathsConfig>("paths",
                                       {
                                           {"SharedDBPath", K::Text, GET(getSharedDBPath)},
                                           {"WeaponPriorityScriptName", K::Text, GET(getWeaponPriorityScriptName)},
                                           {"DifficultyScriptName", K::Text, GET(getDifficultyScriptName)},
                                       });
    // WideScreenMultiplier is row 3 and therefore gets 3.5. The record refuses the value 1, which
    // no float row can produce, as these values end in .5.
    expectWiring<Duskfall_CinematicConfig>(
        "cinematic", {
                         {"2DSoundMinimumPitchMultiplier", K::Float, GET(get2DSoundMinimumPitchMultiplier)},
                         {"3DSoundMinimumPitchMultiplier", K::Float, GET(get3DSoundMinimumPitchMultiplier)},
                         {"MusicMinimumPitchMultiplier", K::Float, GET(getMusicMinimumPitchMultiplier)},
                         {"WideScreenMultiplier", K::Float, GET(getWideScreenMultiplier)},
                     });
    // The two sizes are rows 8 and 9 and so get 9 and 10. A size of 0 would be refused when the
    // record loads.
    expectWiring<Duskfall_SaveGameConfig>("savegame",
                                          {
                                              {"SaveScreen", K::Text, GET(getSaveScreen)},
                                              {"LoadHUDText", K::Text, GET(getLoadHUDText)},
                                              {"SaveHUDText", K::Text, GET(getSaveHUDText)},
                                              {"SaveLimitedHUDText", K::Text, GET(getSaveLimitedHUDText)},
                                              {"UnableToSaveHUDText", K::Text, GET(getUnableToSaveHUDText)},
                                              {"SaveGameNotFoundHUDText", K::Text, GET(getSaveGameNotFoundHUDText)},
                                              {"CannotSaveHUDText", K::Text, GET(getCannotSaveHUDText)},
                                              {"SavingFailedHUDText", K::Text, GET(getSavingFailedHUDText)},
                                              {"ScreenShotWidth", K::Unsigned, GET(getScreenShotWidth)},
                                              {"ScreenShotHeight", K::Unsigned, GET(getScreenShotHeight)},
                                          });
    expectWiring<Duskfall_ActivationConfig>("activation",
                                            {
                                                {"CharacterTimeout", K::Float, GET(getCharacterTimeout)},
                                                {"DynamicObjectTimeout", K::Float, GET(getDynamicObjectTimeout)},
                                            });
    expectWiring<Duskfall_ParticleConfig>("particle", {{"CombinationRPSName", K::Text, GET(getCombinationRPSName)}});
    expectWiring<Duskfall_ParentalLockConfig>(
        "parentallock", {
                            {"AdultContentReplaceTexture", K::Text, GET(getAdultContentReplaceTexture)},
                            {"AdultContentReplaceAlphaTexture", K::Text, GET(getAdultContentReplaceAlphaTexture)},
                        });
    expectWiring<Duskfall_StartupConfig>("startup", {{"StartupVideoName", K::Text, GET(getStartupVideoName)}});
    expectWiring<Duskfall_LoadingScreenConfig>(
        "loadingscreen", {
                             {"MenuLoadingScreen", K::Text, GET(getMenuLoadingScreen)},
                             {"AINetworkCalculationScreen", K::Text, GET(getAINetworkCalculationScreen)},
                             {"GameExitScreen", K::Text, GET(getGameExitScreen)},
                             {"ProgressBarScreenX", K::Float, GET(getProgressBarScreenX)},
                             {"ProgressBarScreenY", K::Float, GET(getProgressBarScreenY)},
                             {"ProgressBarWidth", K::Float, GET(getProgressBarWidth)},
                             {"ProgressBarHeight", K::Float, GET(getProgressBarHeight)},
                             {"ProgressBar1Filename", K::Text, GET(getProgressBar1Filename)},
                             {"ProgressBar1AlphaFilename", K::Text, GET(getProgressBar1AlphaFilename)},
                             {"ProgressBar2Filename", K::Text, GET(getProgressBar2Filename)},
                             {"ProgressBar2AlphaFilename", K::Text, GET(getProgressBar2AlphaFilename)},
                         });
    // Shared by the tables below whose keys sit one level deeper. A row that leaves the sub-block
    // out is written directly into the record's block instead, where these records do not look for
    // it.
    const char* general = "General";
    expectWiring<Duskfall_CameraConfig>(
        "camera",
        {
            {"FrontPlaneDistance", K::Float, GET(getFrontPlaneDistance), general},
            {"MinimumBackPlaneDistance", K::Float, GET(getMinimumBackPlaneDistance), general},
            {"SphereRadius", K::Float, GET(getSphereRadius), general},
            {"CollisionPredictionSphereRadius", K::Float, GET(getCollisionPredictionSphereRadius), general},
            {"MaximumPredictionIterations", K::Unsigned, GET(getMaximumPredictionIterations), general},
            {"InitialBackwardsSpeed", K::Float, GET(getInitialBackwardsSpeed), general},
            {"BackwardsAcceleration", K::Float, GET(getBackwardsAcceleration), general},
            {"UpFollowDistance", K::Vector, GET(getUpFollowDistance), general},
            {"MiddleFollowDistance", K::Vector, GET(getMiddleFollowDistance), general},
            {"DownFollowDistance", K::Vector, GET(getDownFollowDistance), general},
            {"SniperOffset", K::Vector, GET(getSniperOffset), general},
            {"SniperZoomInSpeed", K::Float, GET(getSniperZoomInSpeed), general},
            {"LookAtMinDistance", K::Float, GET(getLookAtMinDistance), general},
            {"LookAtMaxDistance", K::Float, GET(getLookAtMaxDistance), general},
            {"DefaultFOV", K::Degrees, GET(getDefaultFOV), general},
            {"PauseCameraPathName", K::Text, GET(getPauseCameraPathName), general},
            {"NoPauseCameraPathText", K::Text, GET(getNoPauseCameraPathText), general},
        },
        {"DOExitMessages"});
    expectWiring<Duskfall_PainkillerConfig>(
        "painkiller", {{"PainkillerWeaponName", K::Text, GET(getPainkillerWeaponName), general}}, {"Messages"});
    expectWiring<Duskfall_SlowMotionConfig>(
        "slowmotion",
        {
            {"SlowMotionTime", K::Float, GET(getSlowMotionTime), general},
            {"RegenerationTime", K::Float, GET(getRegenerationTime), general},
            {"Threshold", K::Float, GET(getThreshold), general},
            {"TurnOffPenalty", K::Float, GET(getTurnOffPenalty), general},
            {"ShootDodgePenalty", K::Float, GET(getShootDodgePenalty), general},
            {"ShootDodgeThreshold", K::Float, GET(getShootDodgeThreshold), general},
            {"MusicVolume", K::Float, GET(getMusicVolume), general},
            {"MusicVolumeFadeTime", K::Float, GET(getMusicVolumeFadeTime), general},
            {"HeartbeatSoundMessage", K::Message, GET(getHeartbeatSoundMessage), general},
            {"HeartbeatSoundInterval", K::Float, GET(getHeartbeatSoundInterval), general},
        },
        {"StartMessages", "EndMessages", "CantSwitchOnMessages"});
    const char* timed = "TimedMode";
    // The two fade times are rows 0 and 1 and get 0.5 and 1.5, both above zero as the record
    // demands.
    expectWiring<Duskfall_GameModeConfig>(
        "GameMode",
        {
            {"FadeInTimeFromGraphicNovelMode", K::Float, GET(getFadeInTimeFromGraphicNovelMode), general},
            {"FadeOutTimeToGraphicNovelMode", K::Float, GET(getFadeOutTimeToGraphicNovelMode), general},
            {"ShowShootDodgeTipIfUsedLessThan", K::Int, GET(getShowShootDodgeTipIfUsedLessThan), general},
            {"ShowBulletTimeTipIfUsedLessThan", K::Int, GET(getShowBulletTimeTipIfUsedLessThan), general},
            {"QuickLoadQueryText", K::Text, GET(getQuickLoadQueryText), general},
            {"BeepTime", K::Float, GET(getBeepTime), timed},
            {"BeepInterval", K::Float, GET(getBeepInterval), timed},
            {"BeepMessage", K::Message, GET(getBeepMessage), timed},
        },
        {"LevelOnInitMessages"});
    expectWiring<Duskfall_GlobalModeSettingsConfig>(
        "globalmodesettings",
        {
            {"GameModeKeyPressMessage", K::Message, GET(getGameModeKeyPressMessage)},
            {"MenuModeKeyPressMessage", K::Message, GET(getMenuModeKeyPressMessage)},
            {"GraphicNovelModeKeyPressMessage", K::Message, GET(getGraphicNovelModeKeyPressMessage)},
        });
    // A collected line would mean that a table above writes a key its record does not know.
    EXPECT_TRUE(m_lines.empty());
}

TEST_F(DuskfallConfigTableTest, eachRecordFindsItsBlockByNameWhereverItStands)
{
    // The shipped file's top-level blocks in reverse order, after a block no record reads.
    const std::string shipped = shippedGlobalConfigText();
    // Offsets of the top-level headers. The search wants the bracket directly after a line break,
    // so indented headers of sub-blocks are passed over; the + 1 steps past the break to the
    // bracket itself.
    std::vector<std::size_t> starts;
    for (std::size_t at = shipped.find("\n["); at != std::string::npos; at = shipped.find("\n[", at + 1)) {
        starts.push_back(at + 1);
    }
    // Guards the cutting below: a header that was missed, or a nested one taken for a top-level
    // one, would change the count.
    ASSERT_EQ(starts.size(), records().size());
    // The end of the text serves as a last boundary, so block i always runs from starts[i] to
    // starts[i + 1], the final block included.
    starts.push_back(shipped.size());
    std::string text = "[unrelated]\n{\n}\n";
    // Counts down from the last block to block 0. The test i-- > 0 compares before it subtracts,
    // so the unsigned index stops at 0 and is never used after wrapping round. With 16 blocks and
    // the added boundary, i runs from 15 to 0.
    for (std::size_t i = starts.size() - 1; i-- > 0;) {
        text += shipped.substr(starts[i], starts[i + 1] - starts[i]);
    }
    O_Script reordered(kConfigTableFile, text);
    for (const Record& r : records()) {
        SCOPED_TRACE(r.name);
        EXPECT_NO_THROW(r.build(reordered));
    }
}

TEST_F(DuskfallConfigTableTest, aMissingOrDoubledBlockFailsNamingTheFileAndTheBlock)
{
    const std::string shipped = shippedGlobalConfigText();
    for (const Record& r : records()) {
        SCOPED_TRACE(r.name);
        // The line breaks on both sides let the header be appended as a line of its own. The
        // search text below must go without them: "\n[camera]\n" has 10 characters, and substr(1,
        // 8) leaves "[camera]".
        const std::string header = std::string("\n[") + r.block + "]\n";
        const std::string missing = withLine(shipped, header.substr(1, header.size() - 2), "[renamed]");
        // The second block is empty, so a record that read it instead of the first one would find
        // no keys there.
        const std::string doubled = shipped + header + "{\n}\n";
        if (std::string(r.block) == "globalmodesettings") {
            // This record makes no block check: the first block of the name is read, a missing one is the
            // parser's failure.
            const std::string text = failure<O_ScriptException_BlockNotFound>(r.build, missing);
            EXPECT_NE(text.find(kConfigTableFile), std::string::npos) << text;
            EXPECT_NE(text.find(r.block), std::string::npos) << text;
            // Loading succeeds only because the first of the two blocks is read; the appended one
            // has no keys.
            O_Script twice(kConfigTableFile, doubled);
            EXPECT_NO_THROW(r.build(twice));
            continue;
        }
        // No block and two blocks are the same error, as the record demands exactly one of its
        // name.
        for (const std::string& text : {failure<O_ScriptException_BlockCount>(r.build, missing),
                                        failure<O_ScriptException_BlockCount>(r.build, doubled)}) {
            // rfind from position 0 can match only at the very start, so the message has to begin
            // with the file name.
            EXPECT_EQ(text.rfind(kConfigTableFile, 0), 0u) << text;
            EXPECT_NE(text.find(std::string("[") + r.block + "]"), std::string::npos) << text;
        }
    }
}

TEST_F(DuskfallConfigTableTest, aMissingSubBlockFailsEvenWhenTheRecordNeverSendsIt)
{
    const std::string shipped = shippedGlobalConfigText();
    // Renaming the list leaves its parent block in place, so the count that fails is the
    // sub-block's. It is reported with the same exception as a missing top-level block.
    const std::string text = failure<O_ScriptException_BlockCount>(
        record("camera").build, withLine(shipped, "[DOExitMessages]", "    [Other]"));
    EXPECT_NE(text.find("DOExitMessages"), std::string::npos) << text;
}

TEST_F(DuskfallConfigTableTest, aBadOrMissingValueFailsNamingTheFileAndTheKey)
{
    struct Case
    {
        const char* name;
        const char* block;
        const char* key;
        const char* value; // null: the key's line is removed
    };
    // Some of these would get through a lenient number reader: -128 taken as a 32-bit unsigned
    // would wrap to 4294967168, and 2.5 cut to an int would be 2. They have to be refused, not
    // converted.
    const Case cases[] = {
        {"a word for a float", "character", "CapsuleTopLimit", "high"},
        {"a negative unsigned", "savegame", "ScreenShotWidth", "-128"},
        {"a word for a colour", "character", "DamageFlashMaximumColor", "red"},
        {"a vector of two", "camera", "SniperOffset", "(0.1, 0.2)"},
        {"a fraction for an int", "GameMode", "ShowBulletTimeTipIfUsedLessThan", "2.5"},
        {"a word for a bool", "character", "FootShadowCharacterOriented", "yes"},
        {"no value of a flat record", "Decal", "AllocationGranularity", nullptr},
        {"no value of a sub-block", "GameMode", "BeepInterval", nullptr},
        {"no single message", "globalmodesettings", "MenuModeKeyPressMessage", nullptr},
    };
    const std::string shipped = shippedGlobalConfigText();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The null value selects both the change to the text and the exception expected. In the
        // search for the line, the leading blank keeps out longer keys that end in the same word,
        // and the " =" keeps out those that begin with it.
        const std::string text =
            c.value ? failure<O_ScriptException_BadValue>(record(c.block).build, withValue(shipped, c.key, c.value))
                    : failure<O_ScriptException_MissingKey>(record(c.block).build,
                                                            withLine(shipped, std::string(" ") + c.key + " =", ""));
        EXPECT_EQ(text.rfind(kConfigTableFile, 0), 0u) << text;
        EXPECT_NE(text.find(std::string("\"") + c.key + "\""), std::string::npos) << text;
    }
}

TEST_F(DuskfallConfigTableTest, aTextLongerThanItsBufferIsRefusedAndOneThatFitsIsKeptWhole)
{
    struct Case
    {
        const char* block;
        // Usually the key itself. Message lists use the key "String" for each of their lines, so
        // the row for a list finds its line by a part of the message instead.
        const char* found; // the line whose value is replaced
        const char* key;
        // Size of the buffer with its terminating null: the longest text accepted is one character
        // shorter.
        unsigned capacity;
    };
    const Case cases[] = {
        {"character", " FootShadowFilename =", "FootShadowFilename", 260},
        {"savegame", " SavingFailedHUDText =", "SavingFailedHUDText", 260},
        {"startup", " StartupVideoName =", "StartupVideoName", 256},
        {"loadingscreen", " ProgressBar2AlphaFilename =", "ProgressBar2AlphaFilename", 256},
        {"camera", " PauseCameraPathName =", "PauseCameraPathName", 256},
        {"camera", " NoPauseCameraPathText =", "NoPauseCameraPathText", 32},
        {"painkiller", " PainkillerWeaponName =", "PainkillerWeaponName", 256},
        {"GameMode", " QuickLoadQueryText =", "QuickLoadQueryText", 256},
        {"slowmotion", " HeartbeatSoundMessage =", "HeartbeatSoundMessage", 256},
        {"slowmotion", "\"BulletTimeEnd\"", "String", 256},
        {"globalmodesettings", " GraphicNovelModeKeyPressMessage =", "GraphicNovelModeKeyPressMessage", 256},
    };
    const std::string shipped = shippedGlobalConfigText();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.block) + " " + c.found);
        // Replaces the whole line by the key and a run of x. This works for the message keys too,
        // because loading a record keeps their text without parsing it.
        const auto text = [&](unsigned length) {
            return withLine(shipped, c.found, std::string(c.key) + " = " + std::string(length, 'x'));
        };
        // Both sides of the limit are tried. For a capacity of 260, 259 characters load, 260 are
        // refused, and the error has to say "limit 259".
        O_Script fits(kConfigTableFile, text(c.capacity - 1));
        EXPECT_NO_THROW(record(c.block).build(fits));
        const std::string error = failure<O_ScriptException_ValueTooLong>(record(c.block).build, text(c.capacity));
        EXPECT_EQ(error.rfind(kConfigTableFile, 0), 0u) << error;
        EXPECT_NE(error.find(std::string("\"") + c.key + "\""), std::string::npos) << error;
        EXPECT_NE(error.find("limit " + std::to_string(c.capacity - 1)), std::string::npos) << error;
    }
    // The longest text that fits comes back whole, not cut at an old buffer's end.
    O_Script script(kConfigTableFile, withValue(shipped, "NoPauseCameraPathText", std::string(31, 'p')));
    EXPECT_EQ(Duskfall_CameraConfig(script).getNoPauseCameraPathText(), std::string(31, 'p'));
}

// Values later code divides by, and the size at which the game allocates every save game's thumbnail as it starts:
// at least 1 and no larger than the driver's largest display mode (1024 x 768 on the recording driver).
TEST_F(DuskfallConfigTableTest, valuesTheGameCannotWorkWithAreRefusedWhenLoaded)
{
    struct Case
    {
        const char* block;
        const char* key;
        const char* value;
        bool accepted;
    };
    // The rows stand close to the limits on either side. The field of view has to lie strictly
    // between 0 and 180 degrees, and fade times have to be above 0. For the wide screen multiplier
    // the refused value is 1 itself, written as "1" and as "1.0" to show that the number counts
    // and not its spelling. A width of 65536 would turn into 0 if it were cut to 16 bits.
    const Case cases[] = {
        {"camera", "DefaultFOV", "0", false},
        {"camera", "DefaultFOV", "-30", false},
        {"camera", "DefaultFOV", "180", false},
        {"camera", "DefaultFOV", "179.5", true},
        {"camera", "DefaultFOV", "0.5", true},
        {"cinematic", "WideScreenMultiplier", "1", false},
        {"cinematic", "WideScreenMultiplier", "1.0", false},
        {"cinematic", "WideScreenMultiplier", "0.999", true},
        {"cinematic", "WideScreenMultiplier", "0", true},
        {"GameMode", "FadeInTimeFromGraphicNovelMode", "0", false},
        {"GameMode", "FadeInTimeFromGraphicNovelMode", "-0.5", false},
        {"GameMode", "FadeInTimeFromGraphicNovelMode", "0.01", true},
        {"GameMode", "FadeOutTimeToGraphicNovelMode", "0", false},
        {"GameMode", "FadeOutTimeToGraphicNovelMode", "2", true},
        {"savegame", "ScreenShotWidth", "0", false},
        {"savegame", "ScreenShotHeight", "0", false},
        {"savegame", "ScreenShotWidth", "1", true},
        {"savegame", "ScreenShotWidth", "1024", true},
        {"savegame", "ScreenShotWidth", "1025", false},
        {"savegame", "ScreenShotHeight", "768", true},
        {"savegame", "ScreenShotHeight", "769", false},
        {"savegame", "ScreenShotWidth", "65536", false},
    };
    // Not named again below, but it has to live through the loop: the upper limits for the save
    // game's picture come from the display modes of the driver it provides.
    const RecordingEngine engine;
    const std::string shipped = shippedGlobalConfigText();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " = " + c.value);
        const std::string text = withValue(shipped, c.key, c.value);
        if (c.accepted) {
            // An accepted row needs no more than a clean load. The value itself is not compared
            // here, as the wiring test covers the getters.
            O_Script script(kConfigTableFile, text);
            EXPECT_NO_THROW(record(c.block).build(script));
            continue;
        }
        // The text here is a well-formed number, so the error is the settings' own out-of-range
        // exception and not the script's bad value one. It names the block as well as the key.
        const std::string error = failure<Duskfall_ConfigException_OutOfRange>(record(c.block).build, text);
        EXPECT_EQ(error.rfind(kConfigTableFile, 0), 0u) << error;
        EXPECT_NE(error.find(std::string("\"") + c.key + "\""), std::string::npos) << error;
        EXPECT_NE(error.find(std::string("[") + c.block + "]"), std::string::npos) << error;
    }
}

TEST_F(DuskfallConfigTableTest, theDefaultFieldOfViewIsReadInDegreesAndKeptInRadians)
{
    O_Script script(kConfigTableFile, withValue(shippedGlobalConfigText(), "DefaultFOV", "90"));
    // Half of pi as the nearest float, compared without tolerance: the conversion from 90 degrees
    // must not be even one rounding step off.
    EXPECT_EQ(Duskfall_CameraConfig(script).getDefaultFOV(), 1.5707964f);
}

TEST_F(DuskfallConfigTableTest, detailLevelsOutsideTheRangeCountAsTheNearestLevel)
{
    O_Script script(kShippedGlobalConfig);
    const Duskfall_ProjectileConfig projectile(script);
    const Duskfall_DecalConfig decal(script);
    struct Case
    {
        int level;
        float debris;
        float decal;
    };
    // In the shipped file levels 0, 1 and 2 stand for 0.25, 0.5 and 1.0 in both records. Lower
    // numbers count as 0 and higher ones as 2. The two extreme ints are included because
    // arithmetic on the level before the range check could overflow there.
    const Case cases[] = {
        {INT_MIN, 0.25f, 0.25f}, {-1, 0.25f, 0.25f}, {0, 0.25f, 0.25f},     {1, 0.5f, 0.5f},
        {2, 1.0f, 1.0f},         {3, 1.0f, 1.0f},    {INT_MAX, 1.0f, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        EXPECT_EQ(projectile.getDebrisLimitMultiplier(c.level), c.debris);
        EXPECT_EQ(decal.getDetailLevelMultiplier(c.level), c.decal);
    }
    // Ties level 1 to the medium getter, so the match does not rest on the numbers in the file
    // alone.
    EXPECT_EQ(decal.getDetailLevelMultiplier(1), decal.getMediumDetailLevelMultiplier());
}

TEST_F(DuskfallConfigTableTest, clearReturnsARecordToItsInitialValues)
{
    O_Script script(kShippedGlobalConfig);
    // The records are loaded from the shipped file first, so that clear has values to take back; a
    // record that was never filled would prove nothing.
    Duskfall_DecalConfig decal(script);
    Duskfall_ProjectileConfig projectile(script);
    Duskfall_CharacterConfig character(script);
    Duskfall_CameraConfig camera(script);
    decal.clear();
    projectile.clear();
    character.clear();
    camera.clear();
    EXPECT_FALSE(decal.isLoaded());
    // The initial multipliers differ between the two records: 1 for decals, which leaves a budget
    // unchanged when multiplied, and 0 for debris. Code that uses a cleared projectile record
    // therefore gets a multiplier of zero at each level.
    for (int level = 0; level < 3; ++level) {
        EXPECT_EQ(decal.getDetailLevelMultiplier(level), 1.0f) << "decal budgets stay as they are";
        EXPECT_EQ(projectile.getDebrisLimitMultiplier(level), 0.0f);
    }
    EXPECT_EQ(decal.getAllocationGranularity(), 0u);
    EXPECT_TRUE(character.getFootShadowFilename().empty());
    EXPECT_FALSE(character.getFootShadowCharacterOriented());
    EXPECT_EQ(camera.getDOExitMessages().getCount(), 0);
    // A default-constructed vector is the reference, so the check holds whatever initial
    // components the vector class chooses.
    EXPECT_EQ(camera.getUpFollowDistance(), M_Vector3Template<float>());
    decal.clear();
    EXPECT_FALSE(decal.isLoaded()) << "a second clear does nothing";
}
} // namespace
