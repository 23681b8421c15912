// The HUD's displays as the sample hud.txt lays them out, read over the staged sample pictures and fonts, and the
// faults of a hud.txt refused naming the file with nothing left in the scene.

#include "audio/X_AudioMessage.h"
#include "hud/Duskfall_HUDDisplays.h"
#include "hud/Duskfall_HUDModeException.h"
#include "messages/X_TimeUpdate.h"
#include "modes/X_AdvSprite.h"
#include "shareddb/X_SharedDB.h"
#include "shareddb/X_SharedDBWeapon.h"

#include "tests/engine/recording_driver/RecordingDriver.h"

#include "O_Exception.h"
#include "O_File.h"
#include "O_Script.h"
#include "P_Scene.h"
#include "P_Sprite.h"
#include "P_Text.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

namespace {

class HudDisplaysTest : public ::testing::Test
{
protected:
    HudDisplaysTest() { RecordingConfig::reset(); }
    ~HudDisplaysTest() override { RecordingConfig::reset(); }

    // The sample hud.txt with one piece of text replaced.
    static std::string sampleHud(const std::string& from = "", const std::string& to = "")
    {
        std::ifstream in(DF_CONTENT_DIR "/data/hud/hud.txt");
        std::stringstream text;
        text << in.rdbuf();
        std::string hud = text.str();
        if (!from.empty()) {
            const std::size_t at = hud.find(from);
            EXPECT_NE(at, std::string::npos) << from;
            if (at != std::string::npos) {
                hud.replace(at, from.size(), to);
            }
        }
        return hud;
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
    EXPECT_EQ(hud.tip.lines[0]->getY(), 360.0f);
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
    EXPECT_EQ(hud.lowHealth, 1.0f);
    EXPECT_FALSE(hud.showInverseHealth);

    ASSERT_EQ(hud.activeWeapons.size(), 3u);
    for (int i = 0; i < m_db.getWeapons()->getCount(); ++i) {
        EXPECT_EQ(hud.activeWeapons.count(m_db.getWeapons()->getItem(i)->getWeaponID()), 1u);
    }
    EXPECT_EQ(hud.activeWeapons.at(0).lowAmmunition, 4u);
    EXPECT_EQ(std::string(hud.activeWeapons.at(1).unlimitedAmmoText.c_str()), "--");
    ASSERT_EQ(hud.slots.size(), 3u);
    EXPECT_EQ(hud.slots[1].weapons.size(), 1u);
    EXPECT_EQ(hud.slots[1].weapons[0].weaponID, 1);
    EXPECT_EQ(hud.slots[1].weapons[0].state, Duskfall_HUDDisplays::SlotWeapon::kOutOfAmmo);
    EXPECT_EQ(hud.frames.size(), 1u);
    EXPECT_EQ(hud.overlay.size(), 1u);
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
    O_Script script("hud.txt",
                    sampleHud("[LookAt]",
                              "[ConstantSprite]\n{\nFilename = LookAt.tga\n"
                              "DefaultVertexAlpha = 255\nReferencePoint = 1\nPosition = (600, 8, 0)\n}\n[LookAt]"));
    const Duskfall_HUDDisplays hud(&m_scene, &m_db, script);
    ASSERT_NE(hud.constantSprite, nullptr);
    EXPECT_EQ(hud.constantSprite->getX(), 600.0f);
}

TEST_F(HudDisplaysTest, aBrokenHudTxtIsRefusedNamingTheFileAndLeavesNothingInTheScene)
{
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
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        std::string error;
        try {
            O_Script script("hud.txt", sampleHud(row.from, row.to));
            const Duskfall_HUDDisplays hud(&m_scene, &m_db, script);
        } catch (O_Exception* e) {
            error = e->getErrorMessage();
        }
        EXPECT_NE(error.find(row.expected), std::string::npos) << error;
        EXPECT_EQ(m_scene.getFirstChild(), nullptr) << "nothing was left in the scene";
    }
}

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
        EXPECT_NEAR(bar.getHeight(), 96.0f * row.barPart, 1e-3f);
        EXPECT_NEAR(bar.getTextureCoordinate(P_Sprite::CORNER_TOP_LEFT).y, 1.0f - row.barPart, 1e-5f);
        EXPECT_NEAR(bar.getTextureCoordinate(P_Sprite::CORNER_TOP_RIGHT).y, 1.0f - row.barPart, 1e-5f);
        EXPECT_EQ(bar.getTextureCoordinate(P_Sprite::CORNER_BOTTOM_LEFT).y, 1.0f);
        const X_AdvSprite& band = hud.regeneration->getSprite();
        EXPECT_EQ(band.isEnabled(), row.bandPart > 0.0f);
        if (row.bandPart > 0.0f) {
            EXPECT_NEAR(band.getY(), 460.0f - 96.0f * row.barPart, 1e-3f) << "on top of the bar";
            EXPECT_NEAR(band.getHeight(), 96.0f * row.bandPart, 1e-3f);
            EXPECT_NEAR(band.getTextureCoordinate(P_Sprite::CORNER_TOP_LEFT).y, 1.0f - (row.bandPart + row.barPart),
                        1e-5f);
            EXPECT_NEAR(band.getTextureCoordinate(P_Sprite::CORNER_BOTTOM_RIGHT).y, 1.0f - row.barPart, 1e-5f);
        }
    }
}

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
        EXPECT_NEAR(bar.getColor().a, 255.0f * 0.5f, 1e-3f) << "drawn at the weight";
    }
}

} // namespace
