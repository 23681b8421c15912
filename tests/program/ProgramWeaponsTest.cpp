// The duskfall program headless on the sample content, drawing through the render-driver plug-in beside it: the
// training level started from the console, the player given a weapon there, what it holds read from the dumps the
// console stored, and the weapon fired and reloaded by the player's own keys and mouse; in the docks, the shotgun
// and its shells walked over, the shotgun taken in hand with its weapon key, and its scope opened and closed with
// the use key.

#include "tests/program/HudPicture.h"
#include "tests/support/ProgramSession.h"

#include "G_Image.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The text of each of the player's dumps in the console's lines, in order.
std::vector<std::string> playerDumps(const std::string& lines)
{
    std::vector<std::string> dumps;
    const std::string marker = "> player->C_Dump();";
    for (std::size_t at = lines.find(marker); at != std::string::npos;) {
        const std::size_t next = lines.find(marker, at + marker.size());
        dumps.push_back(lines.substr(at, next == std::string::npos ? std::string::npos : next - at));
        at = next;
    }
    return dumps;
}

// What one of the player's dumps says about its hands.
struct Hands
{
    std::string activeWeapon;
    int upperBody = -1;
    std::string rightMesh;
    int currentWeaponID = -1;
};

std::vector<Hands> playerHands(const std::string& lines)
{
    std::vector<Hands> found;
    for (const std::string& text : playerDumps(lines)) {
        Hands hands;
        std::smatch m;
        if (std::regex_search(text, m, std::regex(R"( Active Weapon: +(\w+))"))) {
            hands.activeWeapon = m[1];
        }
        if (std::regex_search(text, m, std::regex(R"( Upper body:\s+(-?[0-9]+))"))) {
            hands.upperBody = std::stoi(m[1]);
        }
        if (std::regex_search(text, m,
                              std::regex(R"(Right Hand Weapon Set\n-+\n[^\n]*\n Weapon Mesh acquired: +(\w+))"))) {
            hands.rightMesh = m[1];
        }
        if (std::regex_search(text, m, std::regex(R"( Current weapon ID:\s+(-?[0-9]+))"))) {
            hands.currentWeaponID = std::stoi(m[1]);
        }
        found.push_back(hands);
    }
    return found;
}

// The docks started from the console on normal, the player invulnerable and the three thugs stood down, so that
// what follows is the player's alone; the console stays shown with its input. Returns the frame after the last
// statement.
int startDocksWithThugsIdle(std::string& events)
{
    events += keyTap(30, "0x7B") + keyTap(50, "0x7B");
    int frame = 55;
    for (const char* line : {"Duskfall_GameMode->GM_SetGameLevel( normal );", "Duskfall_GameMode->GM_Init( Docks );",
                             "X_ModeSwitch->S_ModeSwitch( game );"}) {
        frame = typeStatement(events, frame, line);
    }
    frame = 205;
    for (const char* line : {"player->C_SetInvulnerable( 1 );", "Guard->C_SetStateMachine( Idle );",
                             "Watchman->C_SetStateMachine( Idle );", "Foreman->C_SetStateMachine( Idle );"}) {
        frame = typeStatement(events, frame, line);
    }
    return frame;
}

// The training level gives the player nothing. With the automatic weapon choice on in the settings, a pistol and
// its rounds picked up (as the levels' scripts give them) are taken in hand at once, with no holster first: a few
// frames after, the right hand holds the pistol's mesh; three seconds on the draw has ended, the upper body stands
// again (12) with the pistol still in hand.
TEST(ProgramWeaponsTest, inTheTrainingLevelAPistolPickedUpWithEmptyHandsIsTakenInHandAndTheDrawEnds)
{
    const ProgramSession session;
    session.profile().write("Orrery Entertainment/Duskfall.ini",
                            "[\"Other Settings\"]\n\"Other Settings Version\" = 2\n\"AutoWeaponSelect Toggle\" = 1\n");

    // The developer's start shows the console without the input; F12 fades it out and F12 brings it back with it.
    std::string events = keyTap(30, "0x7B") + keyTap(50, "0x7B");
    int frame = 55;
    for (const char* line : {"Duskfall_GameMode->GM_Init( Tutorial );", "X_ModeSwitch->S_ModeSwitch( game );"}) {
        frame = typeStatement(events, frame, line);
    }
    // The level up, what the player holds before, just after and three seconds after the pick-up.
    frame = typeStatement(events, 205, "player->C_Dump();");
    frame = typeStatement(events, frame, "player->C_PickupWeapon( Pistol );");
    frame = typeStatement(events, frame, "player->C_PickupAmmo( Pistol, 12 );");
    frame = typeStatement(events, frame, "player->C_Dump();");
    frame = typeStatement(events, frame + 150, "player->C_Dump();");
    frame = typeStatement(events, frame, consoleDumpStatement());

    const ConsoleScriptRun run = runConsoleScript(session, events, frame + 10);
    ASSERT_TRUE(run.started);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const std::string& lines = run.lines;
    const std::vector<Hands> dumps = playerHands(lines);
    ASSERT_EQ(dumps.size(), 3u) << lines;

    EXPECT_EQ(dumps[0].activeWeapon, "None") << lines;
    EXPECT_EQ(dumps[0].rightMesh, "no");

    EXPECT_EQ(dumps[1].activeWeapon, "Pistol") << "in hand at once\n" << lines;
    EXPECT_EQ(dumps[1].rightMesh, "yes");
    // The draw (45) plays the stand's animation and may be over by then.
    EXPECT_TRUE(dumps[1].upperBody == 45 || dumps[1].upperBody == 12) << "nothing to holster (46) first\n" << lines;

    EXPECT_EQ(dumps[2].activeWeapon, "Pistol") << lines;
    EXPECT_EQ(dumps[2].rightMesh, "yes");
    EXPECT_EQ(dumps[2].upperBody, 12) << "the draw has ended";
    EXPECT_EQ(dumps[2].currentWeaponID, dumps[1].currentWeaponID);
}

// What one of the player's dumps says about the pistol's rounds: in the clip and left in the pocket.
struct Rounds
{
    int inClip = -1;
    int inPocket = -1;
};

std::vector<Rounds> pistolRounds(const std::string& lines)
{
    std::vector<Rounds> found;
    for (const std::string& text : playerDumps(lines)) {
        Rounds rounds;
        std::smatch m;
        if (std::regex_search(text, m, std::regex(R"(Right Hand Weapon Set\n-+\n.*\n.*\n Bullets left: +([0-9]+))"))) {
            rounds.inClip = std::stoi(m[1]);
        }
        if (std::regex_search(text, m, std::regex(R"( Pistol - Ammo: ([0-9]+))"))) {
            rounds.inPocket = std::stoi(m[1]);
        }
        found.push_back(rounds);
    }
    return found;
}

// The reload key refills the pistol's clip from the pocket through the reload's own animation, and only that: with
// the clip full it does nothing, in particular it fires nothing; after five shots it puts back five rounds, taken
// from the pocket. Each dump is taken with the console shown over the game and hidden again for the keys.
TEST(ProgramWeaponsTest, theReloadKeyRefillsThePistolsClipFromThePocketAndFiresNothing)
{
    const ProgramSession session;
    session.profile().write("Orrery Entertainment/Duskfall.ini",
                            "[\"Other Settings\"]\n\"Other Settings Version\" = 2\n\"AutoWeaponSelect Toggle\" = 1\n");

    std::string events = keyTap(30, "0x7B") + keyTap(50, "0x7B");
    int frame = 55;
    for (const char* line : {"Duskfall_GameMode->GM_Init( Tutorial );", "X_ModeSwitch->S_ModeSwitch( game );"}) {
        frame = typeStatement(events, frame, line);
    }
    frame = typeStatement(events, 205, "player->C_PickupWeapon( Pistol );");
    frame = typeStatement(events, frame, "player->C_PickupAmmo( Pistol, 40 );");
    // The draw ends in the meantime.
    frame = typeStatement(events, frame + 100, "player->C_Dump();");
    // From shown with the input: F12 leaves the console without it, F12 fades it out; shown again with the input
    // by F12 from hidden.
    const auto hideConsole = [&events](int at) {
        events += keyTap(at, "0x7B") + keyTap(at + 6, "0x7B");
        return at + 40;
    };
    const auto dumpPlayer = [&events](int at) {
        events += keyTap(at, "0x7B");
        return typeStatement(events, at + 40, "player->C_Dump();");
    };
    // R with the clip full.
    frame = hideConsole(frame);
    events += keyTap(frame, "R");
    frame = hideConsole(dumpPlayer(frame + 80));
    // Five shots, each well after the last one's animation.
    for (int i = 0; i < 5; ++i) {
        events += std::to_string(frame + 25 * i) + ":button:0,1;" + std::to_string(frame + 25 * i + 2) + ":button:0,0;";
    }
    frame = hideConsole(dumpPlayer(frame + 150));
    events += keyTap(frame, "R");
    frame = dumpPlayer(frame + 100);
    frame = typeStatement(events, frame, consoleDumpStatement());

    const ConsoleScriptRun run = runConsoleScript(session, events, frame + 10);
    ASSERT_TRUE(run.started);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const std::string& lines = run.lines;
    const std::vector<Rounds> dumps = pistolRounds(lines);
    ASSERT_EQ(dumps.size(), 4u) << lines;

    EXPECT_EQ(dumps[0].inClip, 12) << "the clip filled at the pick-up\n" << lines;
    const int pocket = dumps[0].inPocket;
    EXPECT_GT(pocket, 5) << lines;
    EXPECT_EQ(dumps[1].inClip, 12) << "R with a full clip fires nothing\n" << lines;
    EXPECT_EQ(dumps[1].inPocket, pocket) << lines;
    EXPECT_EQ(dumps[2].inClip, 7) << "five shots\n" << lines;
    EXPECT_EQ(dumps[2].inPocket, pocket) << lines;
    EXPECT_EQ(dumps[3].inClip, 12) << "R refills the clip\n" << lines;
    EXPECT_EQ(dumps[3].inPocket, pocket - 5) << "from the pocket\n" << lines;
}

// Pixels inside [x0, x1) x [y0, y1) of the shot that the test counts (pixels in B, G, R, A order).
template <class Test> int countPixels(const G_Image& shot, int x0, int y0, int x1, int y1, Test test)
{
    int count = 0;
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            count += test(shot.getPixel(x, y)) ? 1 : 0;
        }
    }
    return count;
}

// A rectangle of the 640 x 480 shot.
struct Rect
{
    int x0;
    int y0;
    int x1;
    int y1;
};

// Pixels of the rectangle that differ by more than the tolerance in some channel between two shots.
int differingPixels(const G_Image& a, const G_Image& b, const Rect& r, int tolerance = 24)
{
    int count = 0;
    for (int y = r.y0; y < r.y1; ++y) {
        for (int x = r.x0; x < r.x1; ++x) {
            const unsigned char* p = a.getPixel(x, y);
            const unsigned char* q = b.getPixel(x, y);
            bool differs = false;
            for (int c = 0; c < 3; ++c) {
                differs = differs || std::abs(int(p[c]) - int(q[c])) > tolerance;
            }
            count += differs ? 1 : 0;
        }
    }
    return count;
}

// The mean of the three channels over the rectangle.
double meanBrightness(const G_Image& shot, const Rect& r)
{
    double sum = 0.0;
    for (int y = r.y0; y < r.y1; ++y) {
        for (int x = r.x0; x < r.x1; ++x) {
            const unsigned char* c = shot.getPixel(x, y);
            sum += (c[0] + c[1] + c[2]) / 3.0;
        }
    }
    return sum / double((r.x1 - r.x0) * (r.y1 - r.y0));
}

// hud.txt's places: the active weapon's picture (40 x 32) and the pocket's count at the lower right.
constexpr Rect kWeaponCorner{512, 432, 552, 464};
constexpr Rect kPocketCount{556, 436, 600, 460};

// Pixels of the active weapon's corner that differ from the weapon's picture as the HUD draws it there.
int cornerDiffersFrom(const G_Image& shot, const G_Image& picture)
{
    const Rect& r = kWeaponCorner;
    return differingFromPicture(shot, r.x0, r.y0, r.x1, r.y1, picture);
}

// A new game in the docks with the automatic weapon choice off and the thugs stood down: walked from the entry, the
// player runs over the shotgun and a box of its shells and carries both, the pistol still in hand.
// The shotgun's weapon key opens the weapon-selection panel at the bottom of the screen; the fire button takes the
// shotgun in hand, the HUD shows the shotgun's own picture in the pistol's place and counts its rounds in the
// pocket where the pistol's endless pocket reads "--". The picture changes at the frame the count does: the frames
// after the key are each shot, and the first that counts the shotgun's rounds shows its picture.
TEST(ProgramWeaponsTest, inTheDocksTheShotgunAndShellsWalkedOverAreTakenInHandByTheWeaponKeyAndTheirRoundsCounted)
{
    const ProgramSession session;
    session.profile().write("Orrery Entertainment/Duskfall.ini",
                            "[\"Other Settings\"]\n\"Other Settings Version\" = 2\n\"AutoWeaponSelect Toggle\" = 0\n");

    std::string events;
    int frame = startDocksWithThugsIdle(events);
    // From shown with the input: F12 leaves the console without it, F12 fades it out; shown again with the input
    // by F12 from hidden.
    const auto hideConsole = [&events](int at) {
        events += keyTap(at, "0x7B") + keyTap(at + 6, "0x7B");
        return at + 40;
    };
    const auto dumpPlayer = [&events](int at) {
        events += keyTap(at, "0x7B");
        return typeStatement(events, at + 40, "player->C_Dump();");
    };
    frame = hideConsole(frame);
    // The use control skips the level's intro flight; then the player turns a little to the left and walks over both
    // items.
    events += keyTap(frame, "E");
    events += std::to_string(frame + 10) + ":motion:-65,0;";
    events += keyTap(frame + 20, "W", 50);
    frame += 100;
    const int walked = frame;
    frame = hideConsole(dumpPlayer(frame + 5));
    events += keyTap(frame, "3");
    constexpr int kChanging = 8;
    std::string shotFrames = std::to_string(walked);
    for (int i = 1; i <= kChanging; ++i) {
        shotFrames += "," + std::to_string(frame + i);
    }
    const int choosing = frame + 10;
    events += std::to_string(frame + 20) + ":button:0,1;" + std::to_string(frame + 22) + ":button:0,0;";
    // The change (holster and draw) is over well within two seconds.
    const int holding = frame + 120;
    frame = dumpPlayer(holding + 5);
    frame = typeStatement(events, frame, consoleDumpStatement());

    ProgramRun run(
        session, {"-nodialog", "-developer"},
        session.environment("", {"DUSKFALL_INPUT_EVENTS=" + events, "DUSKFALL_QUIT_FRAME=" + std::to_string(frame + 10),
                                 "DUSKFALL_SCREENSHOT_FRAMES=" + shotFrames + "," + std::to_string(choosing) + "," +
                                     std::to_string(holding),
                                 "DUSKFALL_FRAME_SECONDS=0.02"}));
    ASSERT_TRUE(run.started());
    ASSERT_EQ(run.exitCode(), 0) << run.output();
    const std::string output = run.output();
    const std::string lines = session.consoleLines();
    EXPECT_NE(output.find("HUD: Picked up a shotgun"), std::string::npos) << output;
    EXPECT_NE(output.find("HUD: Picked up ammunition"), std::string::npos) << output;

    const std::vector<std::string> dumps = playerDumps(lines);
    const std::vector<Hands> hands = playerHands(lines);
    ASSERT_EQ(dumps.size(), 2u) << lines;
    const std::regex shotgunPocket(R"( Shotgun - Ammo: ([0-9]+))");
    std::smatch m;
    // Walked over: the shotgun with its 6 shells and the box's 12 are carried; the pistol is still in hand.
    EXPECT_EQ(hands[0].activeWeapon, "Pistol") << dumps[0];
    ASSERT_TRUE(std::regex_search(dumps[0], m, shotgunPocket)) << "the shotgun is owned\n" << dumps[0];
    EXPECT_EQ(std::stoi(m[1]), 18) << dumps[0];
    // The weapon key and the fire button: the shotgun in hand, its clip of 6 loaded from the pocket.
    EXPECT_EQ(hands[1].activeWeapon, "Shotgun") << dumps[1];
    ASSERT_TRUE(std::regex_search(dumps[1], m, shotgunPocket)) << dumps[1];
    EXPECT_EQ(std::stoi(m[1]), 12) << dumps[1];
    EXPECT_TRUE(std::regex_search(dumps[1], std::regex(R"(Right Hand Weapon Set\n-+\n.*\n.*\n Bullets left: +6\n)")))
        << dumps[1];

    const std::vector<std::filesystem::path> files = session.screenshots();
    ASSERT_EQ(files.size(), 3u + kChanging);
    const G_Image before(files[0].string().c_str());
    std::vector<G_Image> changing;
    for (int i = 1; i <= kChanging; ++i) {
        changing.emplace_back(files[i].string().c_str());
    }
    const G_Image panel(files[kChanging + 1].string().c_str());
    const G_Image after(files[kChanging + 2].string().c_str());
    ASSERT_EQ(before.getWidth(), 640);
    // The panel's frame (hud.txt: 240 x 120 from (200, 352)) over the view that the shot before it shows bare.
    int changed = 0;
    for (int y = 352; y < 472; ++y) {
        for (int x = 200; x < 440; ++x) {
            const unsigned char* p = before.getPixel(x, y);
            const unsigned char* q = panel.getPixel(x, y);
            bool differs = false;
            for (int c = 0; c < 3; ++c) {
                differs = differs || std::abs(int(p[c]) - int(q[c])) > 12;
            }
            changed += differs ? 1 : 0;
        }
    }
    EXPECT_GT(changed, 240 * 120 / 4) << "the weapon-selection panel";
    // The pocket's count at (560, 440): the pistol's two dashes, the shotgun's two digits.
    const auto lit = [](const unsigned char* c) { return c[0] > 150 && c[1] > 150 && c[2] > 150; };
    const int dashes = countPixels(before, 556, 436, 600, 460, lit);
    const int digits = countPixels(after, 556, 436, 600, 460, lit);
    EXPECT_GT(dashes, 0) << "the pistol's endless pocket";
    EXPECT_GT(digits, 2 * dashes) << "the shotgun's rounds counted";
    // The active weapon's picture: the pistol's own, then the shotgun's, each the HUD's picture of the weapon; the
    // two differ over much of the corner.
    const std::filesystem::path hud = session.content() / "data" / "hud";
    const G_Image pistolPicture((hud / "Pistol.tga").string().c_str());
    const G_Image shotgunPicture((hud / "Shotgun.tga").string().c_str());
    constexpr int kCornerPixels = 40 * 32;
    EXPECT_LT(cornerDiffersFrom(before, pistolPicture), kCornerPixels / 20) << "the pistol's";
    EXPECT_LT(cornerDiffersFrom(after, shotgunPicture), kCornerPixels / 20) << "the shotgun's";
    EXPECT_GT(differingPixels(before, after, kWeaponCorner), kCornerPixels / 10);
    // The first frame that counts the shotgun's rounds shows the shotgun's picture, not the pistol's, nor the two
    // over each other.
    const auto counted = std::find_if(changing.begin(), changing.end(), [&before](const G_Image& shot) {
        return differingPixels(shot, before, kPocketCount) > 0;
    });
    ASSERT_NE(counted, changing.end()) << "the count never changed in the frames after the key";
    EXPECT_LT(cornerDiffersFrom(*counted, shotgunPicture), kCornerPixels / 20)
        << "the corner at the frame the count changed, " << counted - changing.begin() + 1 << " after the key";
}

// The middle of the screen, well inside the scope's glass, and two strips at the screen's sides beyond its rim, clear
// of every HUD display.
constexpr Rect kMiddle{240, 180, 400, 300};
constexpr Rect kSides[] = {{0, 190, 80, 330}, {560, 190, 640, 330}};
constexpr int kMiddlePixels = 160 * 120;

double sidesBrightness(const G_Image& shot)
{
    return (meanBrightness(shot, kSides[0]) + meanBrightness(shot, kSides[1])) / 2.0;
}

// How much larger the narrow view shows what lies in the middle of the wide one: of the scales given, the one under
// which the wide shot, enlarged about the screen's centre and moved by up to 24 pixels either way (the zoomed aim
// sways), matches the narrow shot best over the middle.
double bestScale(const G_Image& wide, const G_Image& narrow, std::initializer_list<double> scales)
{
    double best = 0.0;
    double leastError = 1e30;
    for (const double scale : scales) {
        for (int dy = -24; dy <= 24; dy += 3) {
            for (int dx = -24; dx <= 24; dx += 3) {
                double error = 0.0;
                for (int y = kMiddle.y0; y < kMiddle.y1; y += 2) {
                    for (int x = kMiddle.x0; x < kMiddle.x1; x += 2) {
                        const int wx = static_cast<int>(std::lround(320.0 + (x - 320.0) / scale)) + dx;
                        const int wy = static_cast<int>(std::lround(240.0 + (y - 240.0) / scale)) + dy;
                        const unsigned char* a = wide.getPixel(wx, wy);
                        const unsigned char* b = narrow.getPixel(x, y);
                        error += std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]);
                    }
                }
                if (error < leastError) {
                    leastError = error;
                    best = scale;
                }
            }
        }
    }
    return best;
}

// The docks as above, the thugs stood down, played by one script in two runs: one with the sample HUD, one with a
// copy of it whose scope window lies beyond the screen, which shows the level as it is without the scope. The use
// key with the pistol in hand, which does not zoom, changes nothing. With the shotgun in hand (it zooms), the use
// key opens the scope view: the camera goes to the sniper offset at once and the scope fades in over it; the level
// shows through its middle unveiled, as in the run without the scope, at the zoom's first frame and once the scope
// has faded in (the zoomed aim sways, so the level moves in the scope from frame to frame); beyond the scope's rim
// the screen goes dark. Pressed again, the key gives back the follow view as it was before the zoom. So for a tap of
// the key and for the key held, which narrows the view further.
TEST(ProgramWeaponsTest, inTheDocksTheUseKeyWithTheShotgunOpensAScopeThatShowsTheLevelInItsMiddleAndClosesAgain)
{
    std::string events;
    int frame = startDocksWithThugsIdle(events);
    // F12 leaves the console without the input, F12 fades it out.
    events += keyTap(frame, "0x7B") + keyTap(frame + 6, "0x7B");
    frame += 40;
    // The use key skips the level's intro flight; some time later, with the pistol in hand, it is pressed again.
    events += keyTap(frame, "E");
    std::vector<int> shots;
    const int pistolUse = frame + 40;
    events += keyTap(pistolUse, "E");
    shots.insert(shots.end(), {pistolUse - 1, pistolUse + 30});
    // Turned a little to the left, walked over the shotgun and its shells; its weapon key and the fire button take
    // it in hand.
    frame = pistolUse + 40;
    events += std::to_string(frame) + ":motion:-65,0;";
    events += keyTap(frame + 10, "W", 50);
    events += keyTap(frame + 80, "3");
    events += std::to_string(frame + 100) + ":button:0,1;" + std::to_string(frame + 102) + ":button:0,0;";
    frame += 220;
    // Each zoom: the frame before the key, the five after it (the zoom's first frame among them), one once the scope
    // has faded in while the zoom holds, and one after the key again once the scope has faded out.
    constexpr int kAfterKey = 5;
    struct Zoom
    {
        const char* what;
        int held; // frames the key is down
        int key;
    };
    const Zoom zooms[] = {{"tapped", 1, frame}, {"held", 40, frame + 120}};
    for (const Zoom& zoom : zooms) {
        events += keyTap(zoom.key, "E", zoom.held);
        events += keyTap(zoom.key + 60, "E");
        shots.push_back(zoom.key - 1);
        for (int i = 0; i < kAfterKey; ++i) {
            shots.push_back(zoom.key + i);
        }
        shots.insert(shots.end(), {zoom.key + 30, zoom.key + 100});
    }
    std::string shotFrames;
    for (const int at : shots) {
        shotFrames += (shotFrames.empty() ? "" : ",") + std::to_string(at);
    }

    // The pictures of a run; with the scope moved off the screen in a copy of hud.txt when unscoped.
    const auto play = [&](bool unscoped) {
        std::vector<G_Image> pictures;
        const ProgramSession session;
        session.profile().write(
            "Orrery Entertainment/Duskfall.ini",
            "[\"Other Settings\"]\n\"Other Settings Version\" = 2\n\"AutoWeaponSelect Toggle\" = 0\n");
        if (unscoped) {
            std::string hud = session.read("data/hud/hud.txt");
            const std::string window = "Position = (0, 0, 0)\n            Width = 640";
            const std::size_t at = hud.find(window);
            EXPECT_NE(at, std::string::npos) << "the scope's window in hud.txt";
            if (at == std::string::npos) {
                return pictures;
            }
            session.write("data/hud/hud.txt", hud.replace(at, 20, "Position = (640, 480, 0)"));
        }
        ProgramRun run(
            session, {"-nodialog", "-developer"},
            session.environment("", {"DUSKFALL_INPUT_EVENTS=" + events,
                                     "DUSKFALL_QUIT_FRAME=" + std::to_string(shots.back() + 5),
                                     "DUSKFALL_SCREENSHOT_FRAMES=" + shotFrames, "DUSKFALL_FRAME_SECONDS=0.02"}));
        EXPECT_TRUE(run.started());
        EXPECT_EQ(run.exitCode(), 0) << run.output();
        for (const std::filesystem::path& file : session.screenshots()) {
            pictures.emplace_back(file.string().c_str());
        }
        return pictures;
    };
    const std::vector<G_Image> shot = play(false);
    const std::vector<G_Image> bare = play(true);
    ASSERT_EQ(shot.size(), shots.size());
    ASSERT_EQ(bare.size(), shots.size());

    // The pistol: the view neither moves nor darkens.
    EXPECT_LT(differingPixels(shot[0], shot[1], kMiddle), kMiddlePixels / 50) << "the pistol's use key";
    EXPECT_NEAR(sidesBrightness(shot[1]), sidesBrightness(shot[0]), 4.0) << "the pistol's use key";

    std::size_t at = 2;
    for (const Zoom& zoom : zooms) {
        SCOPED_TRACE(zoom.what);
        const std::size_t before = at;
        const std::size_t fadedIn = at + 1 + kAfterKey;
        const std::size_t back = at + 2 + kAfterKey;
        at += 3 + kAfterKey;
        // The zoom's first frame: the camera has gone to the sniper offset, the view's middle is another.
        std::size_t first = before + 1;
        while (first < fadedIn && differingPixels(shot[first], shot[before], kMiddle) < kMiddlePixels / 20) {
            ++first;
        }
        ASSERT_LT(first, fadedIn) << "no zoom within " << kAfterKey << " frames of the key";
        // The level through the scope's middle as without the scope, from the zoom's first frame on; as bright.
        for (const std::size_t i : {first, fadedIn}) {
            SCOPED_TRACE(i == first ? "the zoom's first frame" : "the scope faded in");
            EXPECT_LT(differingPixels(shot[i], bare[i], kMiddle), kMiddlePixels / 100);
            EXPECT_NEAR(meanBrightness(shot[i], kMiddle), meanBrightness(bare[i], kMiddle), 2.0);
        }
        // The view narrows only while the key is held: to half the field of view at the narrowest, which shows the
        // middle about 2.26 times as large (tan 37.5 degrees over tan 18.75 degrees).
        EXPECT_EQ(bestScale(bare[first], bare[fadedIn], {1.0, 1.15, 1.6, 2.26, 3.0}), zoom.held > 1 ? 2.26 : 1.0)
            << "the level's size in the scope";
        // Faded in, the scope darkens the screen beyond its rim, where the level shows without it.
        EXPECT_LT(sidesBrightness(shot[fadedIn]), 30.0);
        EXPECT_GT(sidesBrightness(bare[fadedIn]), 60.0);
        // The key again: the follow view as before the zoom, the scope gone.
        EXPECT_LT(differingPixels(shot[back], shot[before], kMiddle), kMiddlePixels / 20) << "the follow view again";
        EXPECT_NEAR(sidesBrightness(shot[back]), sidesBrightness(shot[before]), 4.0) << "the follow view again";
    }
}

// The weapon-selection panel's frame (hud.txt: 240 x 120 from (200, 352)): the pixels of its two-pixel rim drawn in
// its light blue-grey, brighter than the scope's glass and bluer than the docks' stone, of 1432 in all.
constexpr int kPanelRimPixels = 2 * (2 * 240 + 2 * 118);
int panelRimPixels(const G_Image& shot)
{
    const auto rim = [](const unsigned char* c) { return c[0] > 140 && c[1] > 120 && c[2] > 120 && c[0] >= c[2] + 8; };
    return countPixels(shot, 200, 352, 440, 354, rim) + countPixels(shot, 200, 470, 440, 472, rim) +
           countPixels(shot, 200, 354, 202, 470, rim) + countPixels(shot, 438, 354, 440, 470, rim);
}

// The docks as above, the thugs stood down, the shotgun walked over and taken in hand: the scope is the living
// player's, and only for the weapon the HUD's corner shows. The pistol's weapon key chooses it on the panel (the
// corner shows it), and the use key opens no scope while it is chosen; the shotgun's key chooses the shotgun again,
// and the use key opens the scope, taking the panel's choice, so that the panel does not stand over the scope. Then
// the player, vulnerable again, is killed in the scope: 40 frames on the view is the follow view's, not the scope's,
// and so after a dead player's use key. With nothing saved the death's lines point to the menu.
TEST(ProgramWeaponsTest, inTheDocksTheScopeIsTheLivingPlayersAndForTheWeaponTheHudShowsOnly)
{
    const ProgramSession session;
    session.profile().write("Orrery Entertainment/Duskfall.ini",
                            "[\"Other Settings\"]\n\"Other Settings Version\" = 2\n\"AutoWeaponSelect Toggle\" = 0\n");
    std::string events;
    int frame = startDocksWithThugsIdle(events);
    // F12 leaves the console without the input, F12 fades it out.
    events += keyTap(frame, "0x7B") + keyTap(frame + 6, "0x7B");
    frame += 40;
    // The use key skips the intro flight; the player turns a little to the left and walks over the shotgun and its
    // shells; its weapon key and the fire button take it in hand.
    events += keyTap(frame, "E");
    events += std::to_string(frame + 10) + ":motion:-65,0;";
    events += keyTap(frame + 20, "W", 50);
    events += keyTap(frame + 100, "3");
    events += std::to_string(frame + 120) + ":button:0,1;" + std::to_string(frame + 122) + ":button:0,0;";
    frame += 240;
    const int inHand = frame;
    // The pistol chosen, the use key pressed while it is.
    events += keyTap(inHand, "2") + keyTap(inHand + 10, "E");
    // The shotgun chosen again, the use key pressed while it is.
    const int again = inHand + 60;
    events += keyTap(again, "3") + keyTap(again + 10, "E");
    // Killed in the scope from the console, which goes again at once.
    frame = again + 80;
    events += keyTap(frame, "0x7B");
    frame = typeStatement(events, frame + 40, "player->C_SetInvulnerable( 0 );");
    const int death = typeStatement(events, frame, "player->C_CauseDamage( 100000 );");
    events += keyTap(death + 2, "0x7B") + keyTap(death + 8, "0x7B");
    const int deadUse = death + 60;
    events += keyTap(deadUse, "E");
    enum Shot
    {
        kInHand,
        kPistolChosen,
        kShotgunChosen,
        kScoped,
        kDead,
        kDeadUse,
        kShotCount
    };
    const std::vector<int> shots = {inHand - 1, inHand + 40, again + 8, again + 50, death + 40, deadUse + 40};
    std::string shotFrames;
    for (const int at : shots) {
        shotFrames += (shotFrames.empty() ? "" : ",") + std::to_string(at);
    }
    ProgramRun run(
        session, {"-nodialog", "-developer"},
        session.environment("", {"DUSKFALL_INPUT_EVENTS=" + events,
                                 "DUSKFALL_QUIT_FRAME=" + std::to_string(shots.back() + 5),
                                 "DUSKFALL_SCREENSHOT_FRAMES=" + shotFrames, "DUSKFALL_FRAME_SECONDS=0.02"}));
    ASSERT_TRUE(run.started());
    ASSERT_EQ(run.exitCode(), 0) << run.output();
    const std::string output = run.output();
    std::vector<G_Image> shot;
    for (const std::filesystem::path& file : session.screenshots()) {
        shot.emplace_back(file.string().c_str());
    }
    ASSERT_EQ(shot.size(), std::size_t(kShotCount)) << output;

    const std::filesystem::path hud = session.content() / "data" / "hud";
    const G_Image pistolPicture((hud / "Pistol.tga").string().c_str());
    const G_Image shotgunPicture((hud / "Shotgun.tga").string().c_str());
    constexpr int kCornerPixels = 40 * 32;
    EXPECT_LT(cornerDiffersFrom(shot[kInHand], shotgunPicture), kCornerPixels / 20) << "the shotgun in hand";
    EXPECT_GT(sidesBrightness(shot[kInHand]), 60.0) << "the follow view";
    // The pistol chosen: the corner shows it, and the use key gave no scope.
    EXPECT_LT(cornerDiffersFrom(shot[kPistolChosen], pistolPicture), kCornerPixels / 20) << "the pistol chosen";
    EXPECT_GT(sidesBrightness(shot[kPistolChosen]), 60.0) << "no scope while the pistol is chosen";
    // The shotgun chosen again, its panel open; the use key opens the scope and the panel goes with its choice taken.
    EXPECT_GT(panelRimPixels(shot[kShotgunChosen]), kPanelRimPixels * 3 / 4) << "the panel, open";
    EXPECT_LT(cornerDiffersFrom(shot[kScoped], shotgunPicture), kCornerPixels / 20) << "the shotgun chosen";
    EXPECT_LT(sidesBrightness(shot[kScoped]), 30.0) << "the scope";
    EXPECT_LT(panelRimPixels(shot[kScoped]), kPanelRimPixels / 50) << "no panel over the scope";
    EXPECT_LT(panelRimPixels(shot[kInHand]), kPanelRimPixels / 50) << "the rim is the panel's alone";
    // Dead in the scope: the follow view, and a dead player's use key gives no scope.
    EXPECT_NE(output.find("HUD: You are dead"), std::string::npos) << output;
    EXPECT_GT(sidesBrightness(shot[kDead]), 60.0) << "40 frames after the death";
    EXPECT_GT(sidesBrightness(shot[kDeadUse]), 60.0) << "after a dead player's use key";
    // Nothing was saved: the lines point to the menu, and F9 is not offered.
    EXPECT_NE(output.find("HUD: Press Esc, then New game or Load game"), std::string::npos) << output;
    EXPECT_EQ(output.find("HUD: Press F9"), std::string::npos) << output;
}

} // namespace
