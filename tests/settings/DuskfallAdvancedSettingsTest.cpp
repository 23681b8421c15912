/*
 * Checks the static getters through which the settings are read from the profile, without opening
 * the dialog. One table describes all twenty settings and feeds the tests for defaults, valid
 * ranges and values out of range. A second table covers settings that also depend on what the
 * adapter can do. Published capabilities are shared static state, so the fixture offers everything
 * before each test and withdraws it afterwards.
 */
#include "settings/DuskfallAdvancedDialog.h"

#include "tests/support/AppProfileFixture.h"

#include <gtest/gtest.h>

#include <climits>

namespace {
struct Accessor
{
    const char* name; // the profile value
    // An ordinary function pointer is enough because the getters are static and take no arguments.
    int (*get)();
    int defaultValue;
    // The highest valid value, inclusive; each range starts at 0. Antialiasing is the exception,
    // since 1 inside its range is not valid.
    int maximum;
};

// A new setting needs a row here to be covered by the first three tests. The defaults assume an
// empty profile.
const Accessor kAccessors[] = {
    {"Character Variations", &DuskfallAdvancedDialog::getCharacterVariations, 1, 2},
    {"Material Variations", &DuskfallAdvancedDialog::getMaterialVariations, 1, 2},
    {"Sound Variations", &DuskfallAdvancedDialog::getSoundVariations, 1, 2},
    {"Sound Channels", &DuskfallAdvancedDialog::getSoundChannels, 1, 2},
    {"Projectile Limits", &DuskfallAdvancedDialog::getProjectileLimits, 1, 2},
    {"Other Texture Detail", &DuskfallAdvancedDialog::getOtherTextureDetail, 1, 2},
    {"Detail Texture", &DuskfallAdvancedDialog::getDetailTexture, 1, 2},
    {"Level Texture Detail", &DuskfallAdvancedDialog::getLevelTextureDetail, 1, 2},
    {"Tesselation", &DuskfallAdvancedDialog::getTesselation, 1, 2},
    {"Decal Limits", &DuskfallAdvancedDialog::getDecalLimits, 1, 2},
    {"Character Shadows", &DuskfallAdvancedDialog::getCharacterShadows, 1, 2},
    {"Character Detail", &DuskfallAdvancedDialog::getCharacterDetail, 1, 2},
    {"Particle Detail", &DuskfallAdvancedDialog::getParticleDetail, 1, 2},
    {"Filtering Mode", &DuskfallAdvancedDialog::getFilteringMode, 0, 2},
    {"Texture Color Depth", &DuskfallAdvancedDialog::getTextureColorDepth, 0, 1},
    {"Audio", &DuskfallAdvancedDialog::getAudio, 1, 1},
    {"Fogging", &DuskfallAdvancedDialog::getFogging, 1, 1},
    {"Screen Buffers", &DuskfallAdvancedDialog::getScreenBuffers, 1, 1},
    {"Antialiasing", &DuskfallAdvancedDialog::getAntialiasing, 0, 16},
    {"Task Switching", &DuskfallAdvancedDialog::getTaskSwitching, 0, 1},
};

void settingsPublish(std::uint32_t mask, bool trilinear, bool anisotropic, bool depth32)
{
    DuskfallAdvancedDialog::setMultisampleMask(mask);
    DuskfallAdvancedDialog::setTrilinearAvailable(trilinear);
    DuskfallAdvancedDialog::setAnisotropicAvailable(anisotropic);
    DuskfallAdvancedDialog::setTextureDepth32Available(depth32);
    DuskfallAdvancedDialog::setTripleBufferingAvailable(true);
}

class DuskfallAdvancedSettingsTest : public AppProfileFixture
{
protected:
    // With every mask bit and capability on, nothing gets lowered, so the range tests see the
    // effect of the stored value alone.
    void SetUp() override { settingsPublish(0xFFFFFFFFu, true, true, true); }
    void TearDown() override { settingsPublish(0, false, false, false); }

    // A failed assertion leaves only this helper, not the calling test, but the test is still
    // marked as failed.
    void store(const char* name, int value) { ASSERT_TRUE(m_app.WriteProfileInt("Advanced Settings", name, value)); }
};

TEST_F(DuskfallAdvancedSettingsTest, anEmptyProfileReadsTheDefaults)
{
    for (const Accessor& a : kAccessors) {
        SCOPED_TRACE(a.name);
        EXPECT_EQ(a.get(), a.defaultValue);
    }
}

TEST_F(DuskfallAdvancedSettingsTest, everyValueInItsRangeReadsBackAsStored)
{
    for (const Accessor& a : kAccessors) {
        for (int value = 0; value <= a.maximum; ++value) {
            // A single sample is not a valid antialiasing value and would read back as 0. The next
            // test checks that case.
            if (std::string(a.name) == "Antialiasing" && value == 1) {
                continue;
            }
            SCOPED_TRACE(std::string(a.name) + " " + std::to_string(value));
            store(a.name, value);
            EXPECT_EQ(a.get(), value);
        }
    }
}

TEST_F(DuskfallAdvancedSettingsTest, valuesOutsideTheirRangeReadAsTheDefault)
{
    // Readers index three-entry tables with the detail levels and shift masks with the sample count.
    for (const Accessor& a : kAccessors) {
        // Takes the values just outside each range and both int extremes. For antialiasing,
        // maximum + 1 is 17, whose bit is set in the full mask, so only the range check can reject
        // it. 32 matters because shifting a 32-bit mask by its full width is undefined.
        for (const int value : {-1, a.maximum + 1, 32, INT_MIN, INT_MAX}) {
            SCOPED_TRACE(std::string(a.name) + " " + std::to_string(value));
            store(a.name, value);
            EXPECT_EQ(a.get(), a.defaultValue);
        }
    }
    store("Antialiasing", 1);
    EXPECT_EQ(DuskfallAdvancedDialog::getAntialiasing(), 0) << "one sample is not a multisample type";
    // The text "2" is used because it differs from the default 1. If the getter converted text to
    // a number, the result would be 2.
    m_app.WriteProfileString("Advanced Settings", "Tesselation", "2");
    EXPECT_EQ(DuskfallAdvancedDialog::getTesselation(), 1) << "a text is not a number";
}

TEST_F(DuskfallAdvancedSettingsTest, capabilitiesLowerWhatTheAdapterCannotDo)
{
    // One row stores a value, publishes one set of capabilities and names the reading expected
    // from that pair.
    struct Case
    {
        const char* name;
        const char* value;
        int stored;
        std::uint32_t mask;
        bool trilinear, anisotropic, depth32;
        int (*get)();
        int expected;
    };
    // The rows for missing filtering and colour depth turn the other capabilities on, so a getter
    // that consults the wrong one fails. Four samples missing offers 2 and 8 instead and still
    // expects 0: the count is not moved to a neighbour.
    const Case cases[] = {
        {"trilinear offered", "Filtering Mode", 1, 0, true, false, false, &DuskfallAdvancedDialog::getFilteringMode, 1},
        {"trilinear missing", "Filtering Mode", 1, 0, false, true, false, &DuskfallAdvancedDialog::getFilteringMode, 0},
        {"anisotropic offered", "Filtering Mode", 2, 0, false, true, false, &DuskfallAdvancedDialog::getFilteringMode,
         2},
        {"anisotropic missing", "Filtering Mode", 2, 0, true, false, false, &DuskfallAdvancedDialog::getFilteringMode,
         0},
        {"32-bit offered", "Texture Color Depth", 1, 0, false, false, true,
         &DuskfallAdvancedDialog::getTextureColorDepth, 1},
        {"32-bit missing", "Texture Color Depth", 1, 0, true, true, false,
         &DuskfallAdvancedDialog::getTextureColorDepth, 0},
        {"four samples offered", "Antialiasing", 4, 1u << 4, false, false, false,
         &DuskfallAdvancedDialog::getAntialiasing, 4},
        {"four samples missing", "Antialiasing", 4, (1u << 2) | (1u << 8), false, false, false,
         &DuskfallAdvancedDialog::getAntialiasing, 0},
        {"sixteen samples", "Antialiasing", 16, 1u << 16, false, false, false, &DuskfallAdvancedDialog::getAntialiasing,
         16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        settingsPublish(c.mask, c.trilinear, c.anisotropic, c.depth32);
        // Rows share one profile, so each overwrites what an earlier row stored under the same
        // name.
        store(c.value, c.stored);
        EXPECT_EQ(c.get(), c.expected);
    }
}

TEST_F(DuskfallAdvancedSettingsTest, beforeCapabilitiesArePublishedTheLimitedValuesReadLowest)
{
    // Withdraws what SetUp published, which gives the state before any adapter has been examined.
    // The values stored next are valid in themselves, so a reading of 0 comes from the
    // capabilities.
    settingsPublish(0, false, false, false);
    store("Filtering Mode", 2);
    store("Texture Color Depth", 1);
    store("Antialiasing", 4);
    store("Screen Buffers", 1);
    EXPECT_EQ(DuskfallAdvancedDialog::getFilteringMode(), 0);
    EXPECT_EQ(DuskfallAdvancedDialog::getTextureColorDepth(), 0);
    EXPECT_EQ(DuskfallAdvancedDialog::getAntialiasing(), 0);
    EXPECT_EQ(DuskfallAdvancedDialog::getScreenBuffers(), 1) << "triple buffering has no capability rule";
}
} // namespace
