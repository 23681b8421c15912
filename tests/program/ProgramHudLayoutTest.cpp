// The sample content's HUD laid out as the mode switch builds it from hud.txt and statistics.txt, on the 640 x 480
// screen: the print and tip lines full of the sample's texts, the quick-load question in the pause slot, the
// statistics overlay's lines that show by themselves (the frame rate and the game's lines, at their longest), the
// health and bullet-time bars, the weapon-selection panel, the inventory and objective lines, the active weapon
// with its counts and the painkillers, the timed-mode clock and the look-at marker. Any of them may show together
// (a pickup prints a line while the panel is open), so each is taken as the rectangle the engine lays it out in;
// none may reach past the screen's edge, and no two may overlap. The quick-load question also stands clear of the
// crosshair at its largest.

#include "tests/program/ProgramModeSwitchTest.h"

#include "app/X_RendererImplementation.h"
#include "gamemode/Duskfall_GameMode.h"
#include "hud/Duskfall_HUDMode.h"
#include "kf2/KF_ObjectAnimation.h"
#include "menus/Duskfall_StatisticsMode.h"
#include "modes/Duskfall_HUDModeMessage.h"
#include "modes/Duskfall_ModeSwitch.h"
#include "modes/X_AdvSprite.h"
#include "program/Duskfall_ProgramModeServices.h"
#include "settings/DuskfallCommandLine.h"
#include "settings/Duskfall_CameraConfig.h"
#include "settings/Duskfall_GlobalConfig.h"
#include "shareddb/X_SharedDB.h"
#include "shareddb/X_SharedDBStringTable.h"
#include "shareddb/X_SharedDBWeapon.h"
#include "tests/engine/recording_driver/RecordingDriver.h"
#include "weapons/X_WeaponFactory.h"

#include "messages/X_Message.h"
#include "messages/X_MessageQueue.h"

#include "M_Matrix4Template.h"
#include "M_Matrix4x3Template.h"
#include "M_Vector3Template.h"
#include "O_File.h"
#include "O_Script.h"
#include "P_BitmapInterface.h"
#include "P_Camera.h"
#include "P_Driver.h"
#include "P_Sprite.h"
#include "P_Text.h"
#include "P_VirtualObject.h"
#include "S_Test.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

struct Placed
{
    std::string what;
    float left = 0.0f;
    float top = 0.0f;
    float right = 0.0f;
    float bottom = 0.0f;
};

Placed placed(std::string what, const P_BitmapInterface& object)
{
    return {std::move(what), object.getLeft(), object.getTop(), object.getLeft() + object.getWidth(),
            object.getTop() + object.getHeight()};
}

// One rectangle around pictures drawn over each other on purpose: a bar and its background, the weapon-selection
// panel's frame with its slot numbers and weapons.
Placed around(std::string what, const std::vector<const P_BitmapInterface*>& objects)
{
    Placed all = placed(what, *objects.front());
    for (const P_BitmapInterface* object : objects) {
        const Placed one = placed(what, *object);
        all = {std::move(all.what), std::min(all.left, one.left), std::min(all.top, one.top),
               std::max(all.right, one.right), std::max(all.bottom, one.bottom)};
    }
    return all;
}

Placed placedBar(std::string what, const Duskfall_HUDSprite& bar, const Duskfall_HUDSprite& background)
{
    return around(std::move(what), {&bar.getSprite(), &background.getSprite()});
}

bool apart(const Placed& p, const Placed& q)
{
    return p.right <= q.left || q.right <= p.left || p.bottom <= q.top || q.bottom <= p.top;
}

// How far a crosshair mesh reaches from its origin along each of its axes, over the corners of its nodes' boxes.
M_Vector3Template<float> crosshairReach(KF2::KF_ObjectAnimation& mesh)
{
    using V3 = M_Vector3Template<float>;
    M_Matrix4x3Template<float> toMesh = mesh.objectToWorld();
    toMesh.invert();
    V3 reach;
    for (int i = 0; i < mesh.getNodeCount(); ++i) {
        P_VirtualObject& node = *mesh.getNode(i);
        node.calculateBoundingVolumes();
        const V3 low = node.getBoundingBoxMin();
        const V3 high = node.getBoundingBoxMax();
        for (int corner = 0; corner < 8; ++corner) {
            const V3 inNode(corner & 1 ? high.x : low.x, corner & 2 ? high.y : low.y, corner & 4 ? high.z : low.z);
            const V3 p = toMesh.transformPoint(node.objectToWorld().transformPoint(inNode));
            reach = V3(std::max(reach.x, std::abs(p.x)), std::max(reach.y, std::abs(p.y)),
                       std::max(reach.z, std::abs(p.z)));
        }
    }
    return reach;
}

// Where the crosshairs of the sample's weapons reach on the screen at their largest. Nearer than its weapon's
// ScreenSizeFrontLimit a crosshair keeps the size on the screen it has at that distance; it lies straight ahead of
// the follow camera (its cast runs along the camera's forward axis), facing it, seen with the camera's default
// field of view. Either side of each axis is taken, however the mesh is turned to face the camera.
Placed largestCrosshair(X_WeaponFactory& factory, float fieldOfView)
{
    P_Camera camera;
    camera.setFOV(fieldOfView);
    camera.prepare();
    const M_Matrix4Template<float>& projection = camera.getProjectionMatrix();
    const float halfWidth = 0.5f * float(P_BitmapInterface::kScreenWidth);
    const float halfHeight = 0.5f * float(P_BitmapInterface::kScreenHeight);
    Placed largest{"the crosshair at its largest", halfWidth, halfHeight, halfWidth, halfHeight};
    const X_SharedDBWeaponContainer& weapons = *factory.getWeapons();
    for (int i = 0; i < weapons.getCount(); ++i) {
        KF2::KF_ObjectAnimation* mesh = factory.getCrosshairMesh(i);
        const M_Vector3Template<float> reach = crosshairReach(*mesh);
        factory.releaseCrosshairMesh(i, mesh);
        const float nearest = weapons.getItem(i)->getScreenSizeMinimum() - reach.z;
        const float across = halfWidth * projection[0][0] * reach.x / nearest;
        const float up = halfHeight * projection[1][1] * reach.y / nearest;
        largest.left = std::min(largest.left, halfWidth - across);
        largest.right = std::max(largest.right, halfWidth + across);
        largest.top = std::min(largest.top, halfHeight - up);
        largest.bottom = std::max(largest.bottom, halfHeight + up);
    }
    return largest;
}

class ProgramHudLayoutTest : public ProgramModeSwitchTest
{
protected:
    ProgramHudLayoutTest() { buildModeSwitch(); }
    static void send(const std::string& line)
    {
        const X_MessagePointer message(X_Message::parseText(line.c_str()));
        X_MessageQueue::send(message.get(), X_ObjectID());
    }

};

TEST_F(ProgramHudLayoutTest, theSampleHudsTextsAndBarsStayOnTheScreenAndClearOfEachOther)
{
    auto* hud = dynamic_cast<Duskfall_HUDMode*>(modeSwitch().findMode("HUD"));
    auto* statistics = dynamic_cast<Duskfall_StatisticsMode*>(modeSwitch().findMode("statistics"));
    ASSERT_NE(hud, nullptr);
    ASSERT_NE(statistics, nullptr);
    const Duskfall_HUDDisplays& displays = *hud->getDisplays();
    const X_SharedDBStringTable& strings = *modeSwitch().getSharedDB()->getStringTable();
    std::vector<Placed> shown;

    // The print and tip areas full of the longest line the sample prints (a dead player's three lines, which stay,
    // are shorter); then a refused save's reason, as the game prints it over a running level, wider than the screen:
    // it goes on over two of the print lines.
    const std::string refusal = "savegame003.dfs cannot be loaded: Duskfall_AIMovementTarget chunk: target character "
                                "at byte 55394 names 'Xlayer', which the level lacks";
    for (const auto* area : {&displays.print, &displays.tip}) {
        ASSERT_FALSE(area->lines.empty());
        for (std::size_t i = 0; i < area->lines.size(); ++i) {
            send(area == &displays.print ? "Duskfall_HUDMode->DFHM_Print( \"TutorialMove\" );"
                                         : "Duskfall_HUDMode->DFHM_PrintTipAlways( \"TutorialMove\" );");
        }
        if (area == &displays.print) {
            send("Duskfall_HUDMode->DFHM_PrintDirect( \"" + refusal + "\" );");
        }
        int refusalLines = 0;
        for (std::size_t i = 0; i < area->lines.size(); ++i) {
            const Duskfall_HUDText& line = *area->lines[i];
            const std::string text = line.getText().c_str();
            ASSERT_TRUE(line.getTimer().isActive()) << "every line of the area holds a text";
            if (text != strings.getString("TutorialMove")) {
                ASSERT_EQ(area, &displays.print) << text;
                ASSERT_NE(refusal.find(text.substr(0, text.find("..."))), std::string::npos) << text;
                ++refusalLines;
            }
            shown.push_back(placed((area == &displays.print ? "print line " : "tip line ") + std::to_string(i) +
                                       " (" + text + ")",
                                   line.getEngineText()));
        }
        EXPECT_EQ(refusalLines, area == &displays.print ? 2 : 0);
    }

    // The quick-load question, sent as the game mode sends it.
    Duskfall_HUDModeMessage_PrintInventory question;
    question.set("QuickLoadQuery", Duskfall_HUDModeMessage_PrintInventory::kPauseSlot);
    question.setReceiver(*hud->getObjectID());
    X_MessageQueue::send(&question, X_ObjectID());
    const Duskfall_HUDText& pause = *displays.inventory[Duskfall_HUDModeMessage_PrintInventory::kPauseSlot];
    ASSERT_EQ(std::string(pause.getText().c_str()), strings.getString("QuickLoadQuery"));
    shown.push_back(placed("the quick-load question", pause.getEngineText()));

    // The overlay's own lines at their longest: a high frame rate and a player moving fast in every direction.
    P_Text& rate = *statistics->getLine(X_StatisticsMode::Line::Fps);
    rate.print("FPS: 1000.00");
    shown.push_back(placed("statistics FPS", rate));
    const char* const gameLines[Duskfall_StatisticsMode::kGameTexts] = {
        "Time 10.00x",
        "Player \"Player\"",
        "Health 100.00",
        "Skin 10",
        "vel(-10.00,-10.00,-10.00)=17.32",
        "Grav.vel(-10.00,-10.00,-10.00)=17.32",
        "Anim.vel(-10.00,-10.00,-10.00)=17.32",
    };
    for (int i = 0; i < Duskfall_StatisticsMode::kGameTexts; ++i) {
        P_Text& text = *statistics->getGameText(Duskfall_StatisticsMode::GameText(i));
        text.print(gameLines[i]);
        shown.push_back(placed(std::string("statistics ") + gameLines[i], text));
    }

    shown.push_back(placedBar("the health bar", *displays.health, *displays.healthBackground));
    shown.push_back(placedBar("the health bar", *displays.regeneration, *displays.healthBackground));
    shown.push_back(placedBar("the bullet-time bar", *displays.slowMotion, *displays.slowMotionBackground));

    // The weapon-selection panel with every slot holding its weapon, as the player opens it.
    std::vector<const P_BitmapInterface*> panel;
    for (const auto& frame : displays.frames) {
        panel.push_back(&frame->getSprite());
    }
    for (const auto& slot : displays.slots) {
        panel.push_back(&slot.number->getSprite());
        for (const auto& weapon : slot.weapons) {
            panel.push_back(&weapon.window->getSprite());
        }
    }
    ASSERT_FALSE(panel.empty());
    shown.push_back(around("the weapon-selection panel", panel));

    // The sample gives the inventory and objective lines no text of its own: each is held to the longest line it
    // prints about what the player carries and the longest instruction it gives, which a level's own texts for
    // these lines should stay within.
    for (int slot = 0; slot < Duskfall_HUDModeMessage_PrintObjective::kSlotCount; ++slot) {
        send("Duskfall_HUDMode->DFHM_PrintInventory( \"AmmoFull\", " + std::to_string(slot) + " );");
        send("Duskfall_HUDMode->DFHM_PrintObjective( \"TutorialDodge\", " + std::to_string(slot) + " );");
    }
    send("Duskfall_HUDMode->DFHM_ShowObjectives();");
    for (int slot = 0; slot < Duskfall_HUDModeMessage_PrintObjective::kSlotCount; ++slot) {
        const Duskfall_HUDText& item = *displays.inventory[static_cast<std::size_t>(slot)];
        const Duskfall_HUDText& objective = *displays.objectives[static_cast<std::size_t>(slot)];
        ASSERT_EQ(std::string(item.getText().c_str()), strings.getString("AmmoFull"));
        ASSERT_EQ(std::string(objective.getText().c_str()), strings.getString("TutorialDodge"));
        shown.push_back(placed("inventory line " + std::to_string(slot), item.getEngineText()));
        shown.push_back(placed("objective " + std::to_string(slot), objective.getEngineText()));
    }

    // Every picture of the active weapon (they share one place), its counts at their widest (the pistol's full
    // pocket and clip together while choosing, a full clip) and the painkillers, the most the player carries.
    std::vector<const P_BitmapInterface*> weapon;
    for (const auto& [id, entry] : displays.activeWeapons) {
        weapon.push_back(&entry.sprite->getSprite());
    }
    ASSERT_FALSE(weapon.empty());
    shown.push_back(around("the active weapon", weapon));
    displays.ammoInPocket->print("108");
    displays.ammoInClips->print("12");
    displays.painkillerAmount->print("10");
    shown.push_back(placed("the ammunition in the pocket", displays.ammoInPocket->getEngineText()));
    shown.push_back(placed("the ammunition in the clip", displays.ammoInClips->getEngineText()));
    shown.push_back(placed("the painkillers' count", displays.painkillerAmount->getEngineText()));
    shown.push_back(placed("the painkiller", displays.painkiller->getSprite()));

    // The clock of a long timed game, and the marker over what the player aims at.
    char clock[64];
    std::snprintf(clock, sizeof(clock), displays.timeLeftFormat.c_str(), 99, 59, 99);
    displays.timeLeft->print(clock);
    shown.push_back(placed("the timed-mode clock", displays.timeLeft->getEngineText()));
    shown.push_back(placed("the look-at marker", displays.lookAt->getSprite()));

    for (const Placed& p : shown) {
        EXPECT_GT(p.right, p.left) << p.what << " has a width";
        EXPECT_TRUE(p.left >= 0.0f && p.top >= 0.0f && p.right <= P_BitmapInterface::kScreenWidth &&
                    p.bottom <= P_BitmapInterface::kScreenHeight)
            << p.what << " reaches past the screen's edge: (" << p.left << ", " << p.top << ") to (" << p.right
            << ", " << p.bottom << ")";
    }
    for (std::size_t a = 0; a < shown.size(); ++a) {
        for (std::size_t b = a + 1; b < shown.size(); ++b) {
            const Placed& p = shown[a];
            const Placed& q = shown[b];
            if (p.what == q.what) {
                continue; // the health bar's two bands
            }
            EXPECT_TRUE(apart(p, q)) << p.what << " (" << p.left << ", " << p.top << ")-(" << p.right << ", "
                                     << p.bottom << ") overlaps " << q.what << " (" << q.left << ", " << q.top << ")-("
                                     << q.right << ", " << q.bottom << ")";
        }
    }

    // The quick-load question is asked while the player aims: the crosshair, grown as it nears a wall, leaves it
    // to be read. (The look-at marker stands in the middle of the crosshair on purpose.)
    auto* game = dynamic_cast<Duskfall_GameMode*>(modeSwitch().findMode("game"));
    ASSERT_NE(game, nullptr);
    O_Script script(DF_CONTENT_DIR "/data/globalconfig.txt");
    const Duskfall_GlobalConfig settings(script);
    const Placed crosshair = largestCrosshair(*game->getWeaponFactory(), settings.getCamera().getDefaultFOV());
    EXPECT_GT(crosshair.bottom - crosshair.top, 100.0f) << "a third of the screen's height or so";
    const Placed asked = placed("the quick-load question", pause.getEngineText());
    EXPECT_TRUE(apart(asked, crosshair)) << "the quick-load question (" << asked.left << ", " << asked.top << ")-("
                                         << asked.right << ", " << asked.bottom
                                         << ") under the crosshair at its largest (" << crosshair.left << ", "
                                         << crosshair.top << ")-(" << crosshair.right << ", " << crosshair.bottom
                                         << ")";
}

} // namespace
