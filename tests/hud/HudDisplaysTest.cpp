// The HUD's displays as the sample hud.txt lays them out, read over the staged sample pictures and fonts, and the
// faults of a hud.txt refused naming the file with nothing left in the scene and the current folder as it was.

#include "audio/X_AudioMessage.h"
#include "hud/Duskfall_HUDDisplays.h"
#include "hud/Duskfall_HUDMode.h"
#include "hud/Duskfall_HUDModeException.h"
#include "messages/X_TimeUpdate.h"
#include "modes/X_AdvSprite.h"
#include "shareddb/X_SharedDB.h"
#include "shareddb/X_SharedDBWeapon.h"

#include "tests/engine/recording_driver/RecordingDriver.h"
#include "tests/modes/RecordingRenderer.h"
#include "tests/support/ScratchDir.h"

#include "O_Exception.h"
#include "O_File.h"
#include "O_Script.h"
#include "P_Scene.h"
#include "P_Sprite.h"
#include "P_Text.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

namespace {

// 300 characters: longer than any name or text hud.txt may hold.
#define HUD_TEST_LONG_TEXT                                                                                             \
    "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"             \
    "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"             \
    "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"

// The sample hud.txt with one piece of text replaced.
std::string sampleHudText(const std::string& from = "", const std::string& to = "")
{
    std::ifstream in(DF_CONTENT_DIR "/data/hud/hud.txt");
    std::stringstream text;
    text << in.rdbuf();
    std::string hud = text.str();
    // An empty from leaves the sample as it is. Otherwise the first place found is replaced and no
    // other, so a text that occurs more than once has to be given with enough around it to pick
    // the right one.
    if (!from.empty()) {
        const std::size_t at = hud.find(from);
        // A text that is no longer in the sample fails the test without stopping it, and the
        // sample comes back unchanged. Otherwise a row could quietly run on a hud.txt without its
        // fault.
        EXPECT_NE(at, std::string::npos) << from;
        if (at != std::string::npos) {
            hud.replace(at, from.size(), to);
        }
    }
    return hud;
}

// The order of the members matters. The engine is there before the scene, and the folder is
// changed before a test builds a display, because hud.txt names its pictures and fonts without a
// path. They go in reverse order, so the scene is gone before the folder is changed back and the
// engine ends. The recording settings are reset on both sides so that no test hands its own to the
// next.
class HudDisplaysTest : public ::testing::Test
{
protected:
    HudDisplaysTest() { RecordingConfig::reset(); }
    ~HudDisplaysTest() override { RecordingConfig::reset(); }

    static std::string sampleHud(const std::string& from = "", const std::string& to = "")
    {
        return sampleHudText(from, to);
    }

    const X_SharedDB m_db{DF_CONTENT_DIR "/data/SharedDB"};
    RecordingEngine m_engine;
    O_FileDirectoryChange m_inHudFolder{DF_CONTENT_DIR "/data/hud"};
    P_Scene m_scene;
};

TEST_F(HudDisplaysTest, theSampleHudBuildsEveryDisplayWithAnActiveWeaponForEachWeaponOfTheDatabase)
{
    O_Script script("hud.txt", sampleHud());
    const Duskfall_HUDDisplays hud(&m_scene, &m_db, script);

    EXPECT_EQ(hud.print.lines.size(), 4u);
    EXPECT_EQ(hud.print.ySpacing, 16.0f);
    EXPECT_EQ(hud.tip.lines.size(), 2u);
    EXPECT_EQ(hud.tip.lines[0]->getY(), 336.0f);
    EXPECT_EQ(hud.tip.lines[0]->getEngineText().getFont(), hud.font.get());
    EXPECT_EQ(hud.objectives[2]->getEngineText().getFont(), hud.inventoryFont.get());
    const G_FColor unavailable = hud.slowMotionUnavailable;
    EXPECT_EQ(unavailable.r, 128.0f);
    EXPECT_EQ(unavailable.g, 96.0f);
    EXPECT_EQ(unavailable.b, 64.0f);
    EXPECT_EQ(unavailable.a, 255.0f);
    EXPECT_EQ(hud.inventoryOutOfAmmo.a, 128.0f);
    EXPECT_EQ(std::string(hud.soundPrintTip->getCategoryName()), "HUD");
    EXPECT_EQ(std::string(hud.soundSelectionAborted->getEffectName()), "SelectionAborted");
    // The health bar shows while the health is at or below this mark, so with 1.0 it shows at
    // every health from 0 to 1.
    EXPECT_EQ(hud.lowHealth, 1.0f);
    EXPECT_FALSE(hud.showInverseHealth);

    ASSERT_EQ(hud.activeWeapons.size(), 3u);
    // The displays are keyed by weapon ID, not by place in the database. Each weapon there needs
    // one, or the constructor refuses the hud.txt.
    for (int i = 0; i < m_db.getWeapons()->getCount(); ++i) {
        EXPECT_EQ(hud.activeWeapons.count(m_db.getWeapons()->getItem(i)->getWeaponID()), 1u);
    }
    EXPECT_EQ(hud.activeWeapons.at(0).lowAmmunition, 4u);
    EXPECT_EQ(std::string(hud.activeWeapons.at(1).unlimitedAmmoText.c_str()), "--");
    ASSERT_EQ(hud.slots.size(), 3u);
    EXPECT_EQ(hud.slots[1].weapons.size(), 1u);
    EXPECT_EQ(hud.slots[1].weapons[0].weaponID, 1);
    // Until showWeaponInventory() is called, this slot weapon counts as out of ammunition.
    EXPECT_EQ(hud.slots[1].weapons[0].state, Duskfall_HUDDisplays::SlotWeapon::kOutOfAmmo);
    EXPECT_EQ(hud.frames.size(), 1u);
    EXPECT_EQ(hud.overlay.size(), 1u);
    // The step from the first to the second weapon in a slot: below a shotgun at y 376 the pistol
    // stands at 376 + 36 = 412, as the weapon selection test expects.
    EXPECT_EQ(hud.offsetInsideSlot[1], 36.0f);
    EXPECT_EQ(std::string(hud.timeLeftFormat.c_str()), "%d:%02d.%02d");
    EXPECT_EQ(hud.constantSprite, nullptr) << "the sample has no constant sprite";

    // Bars in front of their backgrounds, the band of health coming back in front of the bar, the overlay behind
    // everything.
    EXPECT_EQ(hud.health->getSprite().getDrawPriority(), 4);
    EXPECT_EQ(hud.healthBackground->getSprite().getDrawPriority(), 3);
    EXPECT_EQ(hud.regeneration->getSprite().getDrawPriority(), 5);
    EXPECT_EQ(hud.slowMotionBackground->getSprite().getDrawPriority(), 3);
    EXPECT_EQ(hud.overlay[0]->getSprite().getDrawPriority(), 1);
    EXPECT_EQ(hud.lookAt->getSprite().getDrawPriority(), 2);
    EXPECT_EQ(hud.print.lines[0]->getEngineText().getDrawPriority(), 10);
    EXPECT_FALSE(hud.health->getSprite().isEnabled()) << "hidden until the game state shows it";
}

TEST_F(HudDisplaysTest, aConstantSpriteBlockAddsTheConstantSprite)
{
    // The replacement ends with the text it replaces, so the new block goes in front of [LookAt]
    // and that block stays. Without it the hud.txt would be refused.
    O_Script script("hud.txt",
                    sampleHud("[LookAt]",
                              "[ConstantSprite]\n{\nFilename = LookAt.tga\n"
                              "DefaultVertexAlpha = 255\nReferencePoint = 1\nPosition = (600, 8, 0)\n}\n[LookAt]"));
    Duskfall_HUDDisplays hud(&m_scene, &m_db, script);
    ASSERT_NE(hud.constantSprite, nullptr);
    EXPECT_EQ(hud.constantSprite->getX(), 600.0f);
    // Bands fully in weigh the displays 0 and the game fade is half: the constant sprite heeds neither.
    hud.constantSprite->show();
    hud.drawDisplays(X_TimeUpdate(0.5f, 0.0f, 1.0f), 0.0f, 0.5f);
    ASSERT_TRUE(hud.constantSprite->getTimer().isActive());
    // Had either weight been applied, the alpha would be 0 or half of this. The timer's own level
    // is the one factor left.
    EXPECT_NEAR(hud.constantSprite->getSprite().getColor().a, 255.0f * hud.constantSprite->getTimer().getAlpha(),
                1e-2f);
    EXPECT_GT(hud.constantSprite->getSprite().getColor().a, 0.0f);
}

TEST_F(HudDisplaysTest, aBrokenHudTxtIsRefusedNamingTheFileAndLeavesNothingInTheScene)
{
    // The clock prints three whole numbers, so its format needs exactly three conversions. In
    // "%d%%:%d" the "%%" prints a percent sign and takes no argument, which leaves two, and "%s"
    // would read a number as the address of a text. The weapon row takes in the LowAmmunition line
    // because IDs also stand in the [SlotWeapon] blocks, where that key does not follow, and only
    // the first match is replaced.
    const struct
    {
        const char* what;
        const char* from;
        const char* to;
        const char* expected; // part of the error text
    } rows[] = {
        {"a block missing", "[LookAt]", "[LookOut]", "hud.txt"},
        {"a font that does not load", "Font = Font.tga", "Font = NoFont.tga", "hud.txt: key \"Font\" in block"},
        {"a picture that does not load", "Filename = Shotgun.tga", "Filename = NoShotgun.tga",
         "hud.txt: key \"Filename\" in block"},
        {"an overlay picture that does not load", "Filename = Overlay.tga", "Filename = NoOverlay.tga",
         "hud.txt: key \"Filename\" in block"},
        {"a colour that is no number", "Color = 0xf0f0f0ff", "Color = white", "hud.txt"},
        {"fades longer than the duration", "Duration = 0.5", "Duration = 0.2", "hud.txt"},
        {"a weapon without its display", "ID = 2\n            LowAmmunition", "ID = 7\n            LowAmmunition",
         "Duskfall_HUDMode: No [ActiveWeapon] for weaponID 2 defined in HUD"},
        {"a clock format printing a string", "\"%d:%02d.%02d\"", "\"%s\"",
         "hud.txt: key \"TimeLeftFormatString\" in block"},
        {"a clock format with four conversions", "\"%d:%02d.%02d\"", "\"%d:%d:%d:%d\"",
         "hud.txt: key \"TimeLeftFormatString\" in block"},
        {"a clock format with two conversions", "\"%d:%02d.%02d\"", "\"%d%%:%d\"",
         "hud.txt: key \"TimeLeftFormatString\" in block"},
        {"a clock format that is too long", "\"%d:%02d.%02d\"", "\"%d:%02d.%02d" HUD_TEST_LONG_TEXT "\"", "hud.txt"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        // Stays empty when nothing is thrown, and then the search for the expected text fails, so
        // a fault that gets accepted is caught as well.
        std::string error;
        try {
            O_Script script("hud.txt", sampleHud(row.from, row.to));
            const Duskfall_HUDDisplays hud(&m_scene, &m_db, script);
        } catch (O_Exception* e) {
            error = e->getErrorMessage();
        }
        EXPECT_NE(error.find(row.expected), std::string::npos) << error;
        // A constructor that throws never has its own destructor run, so the members built up to
        // then have to take themselves out of the scene. The scene outlives the rows, so anything
        // left behind is found here.
        EXPECT_EQ(m_scene.getFirstChild(), nullptr) << "nothing was left in the scene";
    }
}

// The mode reads hud/hud.txt below the current folder and changes into it to do so; a refusal must leave the
// process where it was, or every relative name read afterwards resolves in the wrong place.
TEST(HudModeFolderTest, aRefusedHudTxtLeavesTheCurrentFolderWhereTheModeFoundIt)
{
    // No fixture here: HudDisplaysTest changes into the hud folder itself, while this test has to
    // start in the folder above it and let the mode make that change.
    const std::unique_ptr<X_RendererImplementation> renderer = makeRecordingRenderer();
    X_SharedDB db{DF_CONTENT_DIR "/data/SharedDB"};
    const ScratchDir data;
    std::filesystem::create_directories(data.path() / "hud");
    // Pictures and fonts go along, so that each row is refused for its own fault and not for a
    // missing file, and the sound hud.txt at the end can load. Each row writes its own hud.txt, so
    // that one is left out.
    for (const auto& entry : std::filesystem::directory_iterator(DF_CONTENT_DIR "/data/hud")) {
        if (entry.is_regular_file() && entry.path().filename() != "hud.txt") {
            std::filesystem::copy_file(entry.path(), data.path() / "hud" / entry.path().filename());
        }
    }
    // The faults show at different stages, from a line that cannot be parsed to a weapon of the
    // database left without a display. The folder has to be changed back after each of them.
    const struct
    {
        const char* what;
        const char* from;
        const char* to;
        const char* expected; // part of the error text
    } rows[] = {
        {"a broken line", "Font = Font.tga", "Font Font.tga", "hud.txt: line"},
        {"a word where a colour is due", "Color = 0xf0f0f0ff", "Color = white", "hud.txt"},
        {"a block missing", "[LookAt]", "[LookOut]", "hud.txt"},
        {"a picture late in the file that does not load", "Filename = Overlay.tga", "Filename = NoOverlay.tga",
         "hud.txt: key \"Filename\" in block"},
        {"a weapon without its display", "ID = 2\n            LowAmmunition", "ID = 7\n            LowAmmunition",
         "Duskfall_HUDMode: No [ActiveWeapon] for weaponID 2 defined in HUD"},
    };
    // Declared after the scratch folder, so it is destroyed first and the process has left that
    // folder before the ScratchDir goes.
    const O_FileDirectoryChange inData(data.path().string().c_str());
    const std::string before = File.getCurrentDirectory();
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        data.write("hud/hud.txt", sampleHudText(row.from, row.to));
        std::string error;
        try {
            const Duskfall_HUDMode hud(renderer.get(), nullptr, nullptr, nullptr, nullptr, &db);
            ADD_FAILURE() << "the mode was built";
        } catch (O_Exception* e) {
            error = e->getErrorMessage();
        }
        EXPECT_NE(error.find(row.expected), std::string::npos) << error;
        EXPECT_EQ(File.getCurrentDirectory(), before);
    }
    // The same folder with a sound hud.txt builds the mode and is left as it was, too.
    data.write("hud/hud.txt", sampleHudText());
    {
        const Duskfall_HUDMode hud(renderer.get(), nullptr, nullptr, nullptr, nullptr, &db);
        EXPECT_NE(hud.getDisplays(), nullptr);
    }
    EXPECT_EQ(File.getCurrentDirectory(), before);
    RecordingConfig::reset();
}

// Bar and band share one scale from 0 to 1. With 0.9 health and 0.3 coming back, the band is cut
// to 1 - 0.9 = 0.1. In the inverse display the bar shows what will still be missing afterwards, 1
// - 0.5 - 0.2 = 0.3, and the band of 0.2 sits on top of it, so that together they make up the
// missing 0.5.
TEST_F(HudDisplaysTest, theHealthBarShowsTheHealthWithTheBandComingBackAboveIt)
{
    // The sample bar stands 96 high on its bottom edge at y 460.
    const struct
    {
        const char* what;
        float health;
        float regeneration;
        bool inverse;
        float barPart;
        float bandPart; // 0: no band
    } rows[] = {
        {"half health, a fifth coming back", 0.5f, 0.2f, false, 0.5f, 0.2f},
        {"the band stops at full health", 0.9f, 0.3f, false, 0.9f, 0.1f},
        {"nothing coming back", 0.25f, 0.0f, false, 0.25f, 0.0f},
        {"inverse: the part that is missing", 0.5f, 0.2f, true, 0.3f, 0.2f},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        O_Script script("hud.txt", sampleHud("ShowInverseHealth = 0",
                                             row.inverse ? "ShowInverseHealth = 1" : "ShowInverseHealth = 0"));
        Duskfall_HUDDisplays hud(&m_scene, &m_db, script);
        hud.showHealth(row.health, row.regeneration);
        hud.drawBars(X_TimeUpdate(0.5f, 0.0f, 1.0f), 1.0f);
        const X_AdvSprite& bar = hud.health->getSprite();
        EXPECT_TRUE(bar.isEnabled());
        EXPECT_TRUE(hud.healthBackground->getSprite().isEnabled());
        // Half health gives a height of 96 * 0.5 = 48, and the top texture coordinate moves to 1 -
        // 0.5 = 0.5 with it. Both have to change by the same part, or the picture would be
        // squeezed instead of cut off at the top.
        EXPECT_NEAR(bar.getHeight(), 96.0f * row.barPart, 1e-3f);
        EXPECT_NEAR(bar.getTextureCoordinate(P_Sprite::CORNER_TOP_LEFT).y, 1.0f - row.barPart, 1e-5f);
        EXPECT_NEAR(bar.getTextureCoordinate(P_Sprite::CORNER_TOP_RIGHT).y, 1.0f - row.barPart, 1e-5f);
        EXPECT_EQ(bar.getTextureCoordinate(P_Sprite::CORNER_BOTTOM_LEFT).y, 1.0f);
        const X_AdvSprite& band = hud.regeneration->getSprite();
        EXPECT_EQ(band.isEnabled(), row.bandPart > 0.0f);
        if (row.bandPart > 0.0f) {
            // The band's bottom edge lies where the bar ends: 460 - 48 = 412 for half health. Its
            // texture goes on from there too, from 0.5 at the bottom to 1 - (0.2 + 0.5) = 0.3 at
            // the top.
            EXPECT_NEAR(band.getY(), 460.0f - 96.0f * row.barPart, 1e-3f) << "on top of the bar";
            EXPECT_NEAR(band.getHeight(), 96.0f * row.bandPart, 1e-3f);
            EXPECT_NEAR(band.getTextureCoordinate(P_Sprite::CORNER_TOP_LEFT).y, 1.0f - (row.bandPart + row.barPart),
                        1e-5f);
            EXPECT_NEAR(band.getTextureCoordinate(P_Sprite::CORNER_BOTTOM_RIGHT).y, 1.0f - row.barPart, 1e-5f);
        }
    }
}

// The mark is lowered from the sample's 1.0, at which no health up to full would hide the bar.
// With it at 0.3, a health of 0.6 lies above and 0.3 is the mark itself, which counts as low.
TEST_F(HudDisplaysTest, healthAboveTheLowMarkLeavesTheBarHidden)
{
    O_Script script("hud.txt", sampleHud("LowHealth = 1.0", "LowHealth = 0.3"));
    Duskfall_HUDDisplays hud(&m_scene, &m_db, script);
    hud.showHealth(0.6f, 0.0f);
    hud.drawBars(X_TimeUpdate(0.5f, 0.0f, 1.0f), 1.0f);
    EXPECT_FALSE(hud.health->getSprite().isEnabled());
    hud.showHealth(0.3f, 0.0f);
    hud.drawBars(X_TimeUpdate(0.6f, 0.0f, 1.0f), 1.0f);
    EXPECT_TRUE(hud.health->getSprite().isEnabled()) << "at the mark it shows";
}

// An amount equal to the threshold is not enough to start: 0.2 against 0.2 gives the unavailable
// colour, 0.75 the available one. While bullet time runs, the bar has a third colour. The
// background takes the same colour as the bar in each case.
TEST_F(HudDisplaysTest, theBulletTimeBarShowsWhatIsLeftInTheColourOfItsState)
{
    const struct
    {
        const char* what;
        float amount;
        bool active;
        float threshold;
        G_FColor colour;
    } rows[] = {
        {"could start", 0.75f, false, 0.2f, G_FColor(224.0f, 192.0f, 64.0f, 255.0f)},
        {"running", 0.5f, true, 0.2f, G_FColor(255.0f, 255.0f, 255.0f, 255.0f)},
        {"at the threshold", 0.2f, false, 0.2f, G_FColor(128.0f, 96.0f, 64.0f, 255.0f)},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        O_Script script("hud.txt", sampleHud());
        Duskfall_HUDDisplays hud(&m_scene, &m_db, script);
        hud.showSlowMotion(row.amount, row.active, row.threshold);
        hud.drawBars(X_TimeUpdate(0.5f, 0.0f, 1.0f), 0.5f);
        const X_AdvSprite& bar = hud.slowMotion->getSprite();
        EXPECT_NEAR(bar.getHeight(), 96.0f * row.amount, 1e-3f);
        EXPECT_NEAR(bar.getTextureCoordinate(P_Sprite::CORNER_TOP_LEFT).y, 1.0f - row.amount, 1e-5f);
        for (const Duskfall_HUDSprite* sprite : {hud.slowMotion.get(), hud.slowMotionBackground.get()}) {
            EXPECT_EQ(sprite->getColour().r, row.colour.r);
            EXPECT_EQ(sprite->getColour().g, row.colour.g);
            EXPECT_EQ(sprite->getColour().b, row.colour.b);
        }
        // The step of 0.5 s is past the fade-in, so the weight alone lowers the alpha: 255 * 0.5 =
        // 127.5.
        EXPECT_NEAR(bar.getColor().a, 255.0f * 0.5f, 1e-3f) << "drawn at the weight";
    }
}

// The player of the weapon tests: owns and has ammunition for the weapons listed.
struct HudTestArsenal
{
    std::set<int> owned{0, 1, 2};
    std::set<int> empty;
    std::set<int> infinite;

    // The three functions keep a pointer to this arsenal, so the state must not be used after it
    // is gone, and later changes to the sets are seen through it. The counts 30, 6, 12 and 2 all
    // differ, so a text on the HUD tells which of them it came from. Whether a weapon is being
    // selected, confirmed or aborted is left for the test to set.
    Duskfall_HUDDisplays::WeaponState state(int current, int selected) const
    {
        Duskfall_HUDDisplays::WeaponState weapons;
        weapons.currentWeaponID = current;
        weapons.selectedWeaponID = selected;
        weapons.ammoInPocket = 30;
        weapons.ammoInClips = 6;
        weapons.selectedWeaponAmmo = 12;
        weapons.painkillers = 2;
        weapons.ownsWeapon = [this](int id) { return owned.count(id) > 0; };
        weapons.hasAmmo = [this](int id) { return empty.count(id) == 0; };
        weapons.hasInfiniteAmmo = [this](int id) { return infinite.count(id) > 0; };
        return weapons;
    }
};

bool sameHudColour(const G_FColor& a, const G_FColor& b)
{
    // Exact equality, alpha included: it suits colours handed on unchanged, not mixed or faded
    // ones.
    return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a;
}

// The sample's first slot holds the shotgun's window above the pistol's: weapons the player lacks take no room.
std::string hudWithTwoWeaponsInTheFirstSlot()
{
    // The text starts at the block's own heading, so the insertion lands before the whole
    // [SlotWeapon] block and not inside it. Coming first in the slot is what puts the shotgun
    // above the pistol.
    const std::string pistol = "        [SlotWeapon]\n        {\n            [WeaponSpecific]\n            {\n"
                               "                ID = 0";
    const std::string shotgun =
        "        [SlotWeapon]\n        {\n            [WeaponSpecific]\n            {\n"
        "                ID = 1\n            }\n            [SpriteWindow]\n            {\n"
        "                ReferencePoint = 1\n                Position = (212, 376, 0)\n"
        "                Width = 64\n                Height = 32\n"
        "                UVUpperLeft = (0.5, 0, 0)\n                UVLowerRight = (0.75, 0.125, 0)\n"
        "            }\n        }\n";
    std::string hud = sampleHudText();
    const std::size_t at = hud.find(pistol);
    EXPECT_NE(at, std::string::npos);
    if (at != std::string::npos) {
        hud.insert(at, shotgun);
    }
    return hud;
}

// With the shotgun owned, the pistol moves down from 376 to 412. The slot's number is coloured by
// both weapons: as selected when one of them is, as out of ammunition when both are empty, as in
// the third row, and otherwise as normal. The pistol is in hand in every row, and the last one
// shows that this gives it no colour of its own: being selected does.
TEST_F(HudDisplaysTest, theWeaponSelectionLaysOutTheOwnedWeaponsColouredByTheirState)
{
    const struct
    {
        const char* what;
        std::set<int> owned;
        std::set<int> empty;
        int selected;
        // The first slot: shotgun then pistol.
        bool shotgunShown;
        float pistolY;
        int pistolState;
        // Pointers to members, because the colours are read from hud.txt and the table is built
        // before any hud exists. The expression hud.*row.pistolColour then looks the colour up in
        // the hud of that row.
        const G_FColor Duskfall_HUDDisplays::*pistolColour;
        const G_FColor Duskfall_HUDDisplays::*slotColour;
    } rows[] = {
        {"no shotgun: the pistol takes its place",
         {0, 2},
         {},
         0,
         false,
         376.0f,
         Duskfall_HUDDisplays::SlotWeapon::kSelected,
         &Duskfall_HUDDisplays::inventorySelected,
         &Duskfall_HUDDisplays::inventorySelected},
        {"both: the pistol below the shotgun",
         {0, 1, 2},
         {},
         2,
         true,
         412.0f,
         Duskfall_HUDDisplays::SlotWeapon::kNormal,
         &Duskfall_HUDDisplays::inventoryNormal,
         &Duskfall_HUDDisplays::inventoryNormal},
        {"an empty pistol",
         {0, 1, 2},
         {0, 1},
         2,
         true,
         412.0f,
         Duskfall_HUDDisplays::SlotWeapon::kOutOfAmmo,
         &Duskfall_HUDDisplays::inventoryOutOfAmmo,
         &Duskfall_HUDDisplays::inventoryOutOfAmmo},
        {"the selected shotgun colours the slot",
         {0, 1, 2},
         {},
         1,
         true,
         412.0f,
         Duskfall_HUDDisplays::SlotWeapon::kNormal,
         &Duskfall_HUDDisplays::inventoryNormal,
         &Duskfall_HUDDisplays::inventorySelected},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        O_Script script("hud.txt", hudWithTwoWeaponsInTheFirstSlot());
        Duskfall_HUDDisplays hud(&m_scene, &m_db, script);
        HudTestArsenal arsenal;
        arsenal.owned = row.owned;
        arsenal.empty = row.empty;
        Duskfall_HUDDisplays::WeaponState weapons = arsenal.state(0, row.selected);
        weapons.selecting = true;
        hud.showWeaponInventory(weapons);
        hud.drawDisplays(X_TimeUpdate(0.5f, 0.0f, 1.0f), 1.0f, 1.0f);

        const Duskfall_HUDDisplays::Slot& slot = hud.slots[0];
        // This has to stop the test, because entry 1 is read below and would lie past the end if
        // the slot held fewer weapons.
        ASSERT_EQ(slot.weapons.size(), 2u);
        EXPECT_EQ(slot.weapons[0].window->getSprite().isEnabled(), row.shotgunShown);
        const Duskfall_HUDDisplays::SlotWeapon& pistol = slot.weapons[1];
        EXPECT_EQ(pistol.state, row.pistolState);
        EXPECT_EQ(pistol.window->getSprite().getY(), row.pistolY);
        EXPECT_TRUE(sameHudColour(pistol.window->getColour(), hud.*row.pistolColour));
        EXPECT_TRUE(slot.number->getSprite().isEnabled());
        EXPECT_TRUE(sameHudColour(slot.number->getColour(), hud.*row.slotColour));
        EXPECT_TRUE(hud.frames[0]->getSprite().isEnabled());
    }
}

TEST_F(HudDisplaysTest, theSelectionSoundsOnceForANewChoiceAndTheInventoryFadesWhenTheChoiceIsMade)
{
    O_Script script("hud.txt", sampleHud());
    Duskfall_HUDDisplays hud(&m_scene, &m_db, script);
    HudTestArsenal arsenal;
    Duskfall_HUDDisplays::WeaponState weapons = arsenal.state(0, 1);
    weapons.selecting = true;
    // The return value is the sound to play, or null for none, and points to a sound the hud owns.
    // The hud remembers the last choice between calls, which is why the same state gives a sound
    // once and then none.
    EXPECT_EQ(hud.showWeaponInventory(weapons), hud.soundSelectionChanges.get()) << "the shotgun became selected";
    EXPECT_EQ(hud.showWeaponInventory(weapons), nullptr) << "still the same choice";
    weapons.selectedWeaponID = 2;
    EXPECT_EQ(hud.showWeaponInventory(weapons), hud.soundSelectionChanges.get());
    weapons.selecting = false;
    EXPECT_EQ(hud.showWeaponInventory(weapons), nullptr) << "nothing happens between choices";

    const struct
    {
        const char* what;
        bool confirmed;
        X_AudioMessage_PlaySound* sound;
    } rows[] = {
        {"confirmed", true, hud.soundSelectionConfirmed.get()},
        {"aborted", false, hud.soundSelectionAborted.get()},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        weapons.selecting = true;
        // Opens the inventory again, since the row before has left it fading out. The sound
        // returned here does not matter.
        hud.showWeaponInventory(weapons);
        weapons.selecting = false;
        weapons.confirmed = row.confirmed;
        weapons.aborted = !row.confirmed;
        EXPECT_EQ(hud.showWeaponInventory(weapons), row.sound);
        EXPECT_TRUE(hud.frames[0]->getTimer().isFadingOut());
        EXPECT_TRUE(hud.slots[2].number->getTimer().isFadingOut());
        EXPECT_TRUE(hud.slots[2].weapons[0].window->getTimer().isFadingOut());
        EXPECT_TRUE(hud.slots[2].weapons[0].window->getTimer().isActive()) << "fading, not gone at once";
    }
}

// The selected weapon is 2 in every row, so the flags alone decide whether it is shown. While
// choosing, or with a change pending, its 12 rounds stand in the pocket text and the clips text is
// empty. Unlimited ammunition shows the weapon's own text and no clips. Weapon 9 has no display,
// so the one already shown stays, but the counts are still printed.
TEST_F(HudDisplaysTest, theActiveWeaponShowsTheWeaponInHandOrTheOneBeingChosenWithItsAmmunition)
{
    const struct
    {
        const char* what;
        bool selecting;
        bool pending;
        bool infinite;
        int current;
        int shown; // the active-weapon display
        const char* pocket;
        const char* clips;
    } rows[] = {
        {"in hand", false, false, false, 1, 1, "30", "6"},
        {"choosing", true, false, false, 1, 2, "12", ""},
        {"a change pending", false, true, false, 1, 2, "12", ""},
        {"unlimited ammunition", false, false, true, 1, 1, "--", ""},
        {"a weapon without a display", false, false, false, 9, 0, "30", "6"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        O_Script script("hud.txt", sampleHud());
        Duskfall_HUDDisplays hud(&m_scene, &m_db, script);
        // The first display is shown until another is asked for; here halfway through its fade-in.
        Duskfall_HUDSprite& first = *hud.activeWeapons.at(0).sprite;
        first.show();
        first.draw(X_TimeUpdate(0.1f, 0.0f, 1.0f), 1.0f);
        // Kept for the change of weapon: the next display has to start from this time, or its
        // picture would fade in again from nothing.
        const float firstShownFor = first.getTimer().getTime();
        ASSERT_GT(firstShownFor, 0.0f);
        HudTestArsenal arsenal;
        if (row.infinite) {
            arsenal.infinite = {row.current};
        }
        Duskfall_HUDDisplays::WeaponState weapons = arsenal.state(row.current, 2);
        weapons.selecting = row.selecting;
        weapons.changePending = row.pending;
        hud.showActiveWeapon(weapons);

        const Duskfall_HUDSprite& shown = *hud.activeWeapons.at(row.shown).sprite;
        // The hud points at the entry in activeWeapons and holds no copy, so that entry has to
        // stay in place as long as it is shown.
        EXPECT_EQ(hud.shownWeapon, &hud.activeWeapons.at(row.shown));
        EXPECT_TRUE(shown.getTimer().isActive());
        EXPECT_FALSE(shown.getTimer().isFadingOut());
        EXPECT_TRUE(shown.getSprite().isEnabled());
        // The picture changes with the count in the same frame: the new one goes on from where the one before
        // was, which is gone at once rather than fading out over it.
        EXPECT_FLOAT_EQ(shown.getTimer().getTime(), firstShownFor);
        if (row.shown != 0) {
            EXPECT_FALSE(first.getTimer().isActive()) << "the one before is gone";
            EXPECT_FALSE(first.getSprite().isEnabled());
        }
        EXPECT_EQ(std::string(hud.ammoInPocket->getText().c_str()), row.pocket);
        EXPECT_EQ(std::string(hud.ammoInClips->getText().c_str()), row.clips);
    }
}

TEST_F(HudDisplaysTest, painkillersShowTheirCountAndFadeOutAtNone)
{
    const struct
    {
        int count;
        bool shown;
    } rows[] = {{2, true}, {0, false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.count);
        O_Script script("hud.txt", sampleHud());
        Duskfall_HUDDisplays hud(&m_scene, &m_db, script);
        // Both are shown beforehand, with a count of 5 that neither row uses. The text therefore
        // has to be replaced, and the fade-out has something to fade. With none left, the text
        // reads "0" while it goes.
        hud.painkiller->show();
        hud.painkillerAmount->print("5");
        HudTestArsenal arsenal;
        Duskfall_HUDDisplays::WeaponState weapons = arsenal.state(0, 0);
        weapons.painkillers = row.count;
        hud.showActiveWeapon(weapons);
        EXPECT_EQ(std::string(hud.painkillerAmount->getText().c_str()), std::to_string(row.count));
        EXPECT_EQ(hud.painkiller->getTimer().isFadingOut(), !row.shown);
        EXPECT_EQ(hud.painkillerAmount->getTimer().isFadingOut(), !row.shown);
    }
}

TEST_F(HudDisplaysTest, theTimedClockPrintsMinutesSecondsAndHundredthsAndRunsOutOnce)
{
    O_Script script("hud.txt", sampleHud("\"%d:%02d.%02d\"", "\"%02d:%02d:%02d\""));
    Duskfall_HUDDisplays hud(&m_scene, &m_db, script);
    // 83.456 s is 1 minute and 23.456 s, and the hundredths are cut to 45, not rounded to 46.
    EXPECT_FALSE(hud.showTimeLeft(true, 83.456f));
    EXPECT_EQ(std::string(hud.timeLeft->getText().c_str()), "01:23:45");
    EXPECT_TRUE(hud.timeLeft->getTimer().isActive());
    // True marks the one call in which the time reaches zero, so that a caller can act on it once.
    // The hud has to remember this, or the next call with 0 would report it again.
    EXPECT_TRUE(hud.showTimeLeft(true, 0.0f)) << "the frame the time runs out";
    EXPECT_EQ(std::string(hud.timeLeft->getText().c_str()), "00:00:00");
    EXPECT_FALSE(hud.showTimeLeft(true, 0.0f)) << "once only";
    // The first argument tells whether the mode is timed. Without it the 30 s left are ignored and
    // the text is emptied.
    EXPECT_FALSE(hud.showTimeLeft(false, 30.0f));
    EXPECT_EQ(std::string(hud.timeLeft->getText().c_str()), "") << "no clock outside timed mode";
}

// Five texts meet four lines, so the fifth takes over the top line, which holds the oldest text
// and stands at 120 - 3 * 16 = 72. The others each move up by 16, which makes "two" the new top
// line.
TEST_F(HudDisplaysTest, aNewLineTakesAFreeLineOrTheTopOneAndPushesTheOthersUp)
{
    O_Script script("hud.txt", sampleHud());
    Duskfall_HUDDisplays hud(&m_scene, &m_db, script);
    const auto& lines = hud.print.lines; // four lines at y 120, 16 apart
    const char* const texts[] = {"one", "two", "three", "four", "five"};
    for (const char* text : texts) {
        hud.printLine(text, false);
    }
    // The newest at the configured place, each older one 16 higher; "one" gave its line to "five".
    const struct
    {
        const char* text;
        float y;
    } expected[] = {{"five", 120.0f}, {"four", 104.0f}, {"three", 88.0f}, {"two", 72.0f}};
    for (const auto& row : expected) {
        SCOPED_TRACE(row.text);
        // Searched by text, because reuse decides which line object holds it. Finding each exactly
        // once means that no text was lost or printed twice.
        int found = 0;
        for (const auto& line : lines) {
            if (std::string(line->getText().c_str()) == row.text) {
                ++found;
                EXPECT_EQ(line->getCurrentY(), row.y);
                EXPECT_TRUE(line->getTimer().isActive());
            }
        }
        EXPECT_EQ(found, 1);
    }
    for (const auto& line : hud.tip.lines) {
        EXPECT_FALSE(line->getTimer().isActive()) << "the tip area is apart";
    }
}

} // namespace
