// The whole game played once through the duskfall program, headless through the render-driver plug-in, from a
// fresh profile and documents folder, as a player meets it: the start-up clip skipped with a key, the menu, a new
// game on normal, the docks behind the loading screen, the guard and the watchman shot (bullet time once, a
// shoot-dodge), the medical kit taken, the pistol reloaded, the door opened with its switch and the foreman behind
// it shot down, a quick save, a walk off, the menu, the quick load from it, a walk through the open door, and Quit.
// Keys and the mouse go in through the input hook at fixed frames of a fixed length, so the run plays the same on
// any load. What the game did is read from the developer console's lines, which the run dumps to files at set
// points, and from the screenshot hook's pictures.
//
// Each picture is also compared with its golden image under tests/program/golden/ (160 x 120 PNG, the shot scaled
// down). A golden image that is missing is written by the test from the run; with DUSKFALL_REGENERATE_GOLDEN=1 in
// the environment every one is written afresh. Look at each written image before committing it.

#include "tests/program/HudPicture.h"
#include "tests/program/PlayScript.h"
#include "tests/support/ProgramSession.h"

#include "G_Image.h"

#include <gtest/gtest.h>

#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wunused-function"
#endif
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#include <stb/stb_image_write.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr const char* kEnter = "0x0D";
constexpr const char* kEscape = "0x1B";
constexpr const char* kDown = "0x28";
constexpr const char* kF12 = "0x7B";
constexpr const char* kQuickSave = "0x74"; // F5
constexpr const char* kQuickLoad = "0x78"; // F9

// The places GM_Dump lists: "Camera", "Player" and each enemy by name, each as its position and room.
std::map<std::string, std::string> places(const std::string& dump)
{
    std::map<std::string, std::string> found;
    const std::regex place(
        R"((Camera|Player):\n=+\n(?:  Class ID.*\n)?  Position: +([^\n]+)\n  Room name \[index\]: ([^\n]+))");
    for (auto it = std::sregex_iterator(dump.begin(), dump.end(), place); it != std::sregex_iterator(); ++it) {
        found[(*it)[1]] = std::string((*it)[2]) + " in " + std::string((*it)[3]);
    }
    const std::regex enemy(R"(  Name: (\w+)\n  Class ID.*\n  Position: +([^\n]+)\n  Room name \[index\]: ([^\n]+))");
    for (auto it = std::sregex_iterator(dump.begin(), dump.end(), enemy); it != std::sregex_iterator(); ++it) {
        found[(*it)[1]] = std::string((*it)[2]) + " in " + std::string((*it)[3]);
    }
    return found;
}

// Pixels inside [x0, x1) x [y0, y1) that the test counts.
template <class Test> int countPixels(const G_Image& image, int x0, int y0, int x1, int y1, Test test)
{
    int count = 0;
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            count += test(image.getPixel(x, y)) ? 1 : 0; // B, G, R, A
        }
    }
    return count;
}
bool yellow(const unsigned char* c)
{
    return c[2] - c[0] > 40 && c[1] - c[0] > 30;
}
bool white(const unsigned char* c)
{
    return c[0] > 200 && c[1] > 200 && c[2] > 200;
}

// The 640 x 480 shot scaled down to 160 x 120, each pixel the mean of its 4 x 4 block.
G_Image scaledDown(const G_Image& shot)
{
    G_Image small(160, 120);
    for (int y = 0; y < 120; ++y) {
        for (int x = 0; x < 160; ++x) {
            int sum[4] = {};
            for (int dy = 0; dy < 4; ++dy) {
                for (int dx = 0; dx < 4; ++dx) {
                    const unsigned char* c = shot.getPixel(4 * x + dx, 4 * y + dy);
                    for (int i = 0; i < 4; ++i) {
                        sum[i] += c[i];
                    }
                }
            }
            unsigned char* out = small.getPixel(x, y);
            for (int i = 0; i < 4; ++i) {
                out[i] = static_cast<unsigned char>((sum[i] + 8) / 16);
            }
        }
    }
    return small;
}

void writePng(const G_Image& image, const std::filesystem::path& file)
{
    std::vector<unsigned char> rgb;
    for (int y = 0; y < image.getHeight(); ++y) {
        for (int x = 0; x < image.getWidth(); ++x) {
            const unsigned char* c = image.getPixel(x, y);
            rgb.insert(rgb.end(), {c[2], c[1], c[0]});
        }
    }
    std::filesystem::create_directories(file.parent_path());
    ASSERT_NE(
        stbi_write_png(file.string().c_str(), image.getWidth(), image.getHeight(), 3, rgb.data(), image.getWidth() * 3),
        0)
        << file;
}

// Pixels of the two pictures of one size that differ by more than the tolerance in some channel: llvmpipe's
// rounding and the scaling move a channel by a few steps, a changed picture by far more. Only those inside
// [x0, x1) x [y0, y1) when a rectangle is given.
int differingPixels(const G_Image& a, const G_Image& b, int x0 = 0, int y0 = 0, int x1 = -1, int y1 = -1)
{
    constexpr int kTolerance = 24;
    x1 = x1 < 0 ? a.getWidth() : x1;
    y1 = y1 < 0 ? a.getHeight() : y1;
    int count = 0;
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            const unsigned char* p = a.getPixel(x, y);
            const unsigned char* q = b.getPixel(x, y);
            bool differs = false;
            for (int c = 0; c < 3; ++c) {
                differs = differs || std::abs(int(p[c]) - int(q[c])) > kTolerance;
            }
            count += differs ? 1 : 0;
        }
    }
    return count;
}

TEST(ProgramPlayThroughTest, aNewcomerPlaysTheDocksThroughFromTheStartUpClipToQuit)
{
    const ProgramSession session;
    const std::filesystem::path data = session.content() / "data";

    PlayScript play;
    std::vector<std::pair<int, std::string>> shots; // frame, golden name
    // The start-up clip: a key at its player's tenth look ends it (its 2 s would take 40 looks); another at the
    // fourteenth, should the window not have had the input yet.
    play.raw("clip10:press:0x20;clip10:release:0x20;clip14:press:0x20;clip14:release:0x20");
    // The developer's start shows the console: F12 fades it out before the menu is shot.
    play.tap(20, kF12);
    shots.push_back({60, "01_menu"});
    play.tap(80, kEnter); // New game: its page opens on Normal
    shots.push_back({90, "02_new_game"});
    play.tap(100, kEnter); // Normal: the docks start behind the loading screen
    shots.push_back({200, "03_level_intro"});
    play.tap(250, "E"); // the use control skips the level's intro flight
    shots.push_back({290, "04_hud"});

    // From the entry, the guard stands out on the quay; turned onto it, a little down, bullet time on and the pistol
    // fired until it falls.
    play.turn(300, 68, 10);
    play.click(330, 1);
    shots.push_back({336, "05_bullet_time"});
    for (int i = 0; i < 6; ++i) {
        play.click(340 + 12 * i, 0);
    }
    // Half the player's health taken here, so that the medical kit's cure shows.
    int frame = play.console(
        420, {"Duskfall_GameMode->GM_Dump();", "Guard->C_Dump();", "player->C_SetHealth( 0.5 );", "player->C_Dump();"},
        "fight1.txt");

    // Turned toward the warehouse's opening and run across the quay over the medical kit, up to the opening.
    play.turn(frame + 10, 110, 0);
    play.hold(frame + 20, frame + 140, "W");
    frame += 145;
    // Turned onto the watchman at its post deep in the warehouse, its back to the opening and too far to hear the
    // run: a shoot-dodge forward (bullet time with the run key) firing, then aimed shots once up again.
    play.turn(frame, -2, 0);
    play.hold(frame + 10, frame + 25, "W");
    play.click(frame + 12, 1);
    shots.push_back({frame + 20, "06_shoot_dodge"});
    for (int i = 0; i < 6; ++i) {
        play.click(frame + 17 + 10 * i, 0);
    }
    for (int i = 0; i < 3; ++i) {
        play.click(frame + 80 + 12 * i, 0);
    }
    frame = play.console(frame + 130, {"Duskfall_GameMode->GM_Dump();", "Watchman->C_Dump();", "player->C_Dump();"},
                         "fight2.txt");

    // The clip refilled from the pocket on the way; turned onto the switch by the office door and walked up to it,
    // which leaves the player facing it.
    play.tap(frame, "R");
    frame += 10;
    play.turn(frame, -76, 0);
    frame += 10;
    play.hold(frame, frame + 50, "W");
    frame += 65;
    shots.push_back({frame, "07_door_closed"});
    // The medical kit is asked to be active: taken, it is out of the level and only answers with a warning.
    const std::vector<std::string> everything = {
        "Duskfall_GameMode->GM_Dump();", "player->C_Dump();",  "Guard->C_Dump();",
        "Watchman->C_Dump();",           "Foreman->C_Dump();", "QuayMedkit->LI_ActivateLevelItem( 1 );"};
    frame = play.console(frame + 5, {"player->C_Dump();"}, "switch.txt");
    // A wait at the switch while the foreman paces the office: the door opened 80 to 150 frames after the dump, he
    // comes through it into the aim below; sooner or later, elsewhere. Then the use key opens the door and he rushes
    // through it into the warehouse. Turned a little toward the doorway (turns of 0 to 30 bring him down, -10 and 40
    // do not), the pistol fires its clip, reloads by itself once it is empty and fires on.
    frame += 115;
    play.tap(frame, "E");
    play.turn(frame + 30, 15, 0);
    shots.push_back({frame + 60, "08_door_opening"});
    for (int i = 0; i < 14; ++i) {
        play.click(frame + 63 + 10 * i, 0);
    }
    frame = play.console(frame + 220, {"Duskfall_GameMode->GM_Dump();", "Foreman->C_Dump();", "player->C_Dump();"},
                         "fight3.txt");
    // Saved after the fight, every thug down; then walked off, so that the load has the player's place to put back.
    frame = play.console(frame, everything, "saved.txt");
    shots.push_back({frame, "12_saved"});
    frame += 5;
    play.tap(frame, kQuickSave);
    frame += 30;
    play.turn(frame, 120, 0);
    play.hold(frame + 10, frame + 50, "W");
    play.click(frame + 30, 0);
    // Hurt as well, so that the load has health and a round to put back; the HUD shows both.
    frame =
        play.console(frame + 60, {"player->C_SetHealth( 0.2 );", "Duskfall_GameMode->GM_Dump();", "player->C_Dump();"},
                     "walked.txt");
    shots.push_back({frame, "11_walked_off"});
    frame += 5;
    play.tap(frame, kEscape); // the menu over the game
    frame += 40;
    shots.push_back({frame - 5, "09_menu_over_game"});
    play.tap(frame, kQuickLoad); // the last saved game, loaded from the menu
    frame += 120;
    shots.push_back({frame - 5, "10_loaded"});
    frame = play.console(frame, everything, "loaded.txt");
    // Through the doorway into the office, which only the open door lets the player pass.
    play.turn(frame, -5, 0);
    play.hold(frame + 5, frame + 125, "W");
    frame = play.console(frame + 130, {"Duskfall_GameMode->GM_Dump();"}, "through.txt");
    // The menu, and from its root page (on New game) down to Quit: Resume, Save game, Load game, Options,
    // Developer, Quit.
    play.tap(frame, kEscape);
    frame += 40;
    for (int i = 0; i < 6; ++i, frame += 10) {
        play.tap(frame, kDown);
    }
    play.tap(frame, kEnter);
    const int quitChosen = frame;

    std::string shotFrames;
    for (const auto& [at, name] : shots) {
        shotFrames += (shotFrames.empty() ? "" : ",") + std::to_string(at);
    }
    // Only should the Quit line fail: the run then ends well after it, which the frame count below tells apart.
    ProgramRun run(session, {"-nodialog", "-developer"},
                   session.environment("", {session.documentsVariable(), "DUSKFALL_INPUT_EVENTS=" + play.text(),
                                            "DUSKFALL_SCREENSHOT_FRAMES=" + shotFrames, "DUSKFALL_FRAME_SECONDS=0.02",
                                            "DUSKFALL_QUIT_FRAME=" + std::to_string(quitChosen + 300)}));
    ASSERT_TRUE(run.started());

    ASSERT_EQ(run.exitCode(), 0) << run.output();
    const std::string& output = run.output();
    EXPECT_EQ(output.find("DUSKFALL_INPUT_EVENTS: cannot read"), std::string::npos) << output;
    // The start-up clip played before the menu came, and the key at its tenth look ended it: its clock moves on by
    // one look at each look under the fixed frames, so the key comes 30 looks before its end on any load.
    EXPECT_LT(output.find("Media player: \"Video\\Intro.avi\" ended by a key"),
              output.find("Mode switch: first frame drawn in menu"))
        << output;

    // The docks loaded behind the level-start loading screen, every phase of it, after the menu.
    const std::vector<std::string> phases = loadingPhases(output);
    const auto levelStart = std::find(phases.begin(), phases.end(), "DF_GM_LEVEL_INIT1");
    ASSERT_NE(levelStart, phases.end()) << output;
    for (const char* phase : {"X_LEVELDB_RC_LOAD", "DF_GM_ENEMYINIT", "DF_GM_PLAYERINIT", "DF_GM_SENDONINIT"}) {
        EXPECT_NE(std::find(phases.begin(), phases.end(), phase), phases.end()) << phase;
    }
    const std::size_t menuFirst = output.find("Mode switch: first frame drawn in menu");
    const std::size_t gameCurrent = output.find("Mode switch: game is the current mode");
    ASSERT_NE(menuFirst, std::string::npos);
    ASSERT_NE(gameCurrent, std::string::npos);
    EXPECT_LT(menuFirst, gameCurrent);
    // Quit on the menu's line ended the run, not the quit hook.
    std::smatch tornDown;
    ASSERT_TRUE(std::regex_search(output, tornDown, std::regex("Mode switch: tearing down after ([0-9]+) frames")));
    EXPECT_LT(std::stoi(tornDown[1]), quitChosen + 100);

    // The guard fell to the shots from the entry; the player's health was halved for the kit.
    const std::string fight1 = readText(data / "fight1.txt");
    EXPECT_EQ(characterState(lastDump(fight1, "Guard->C_Dump();")).dead, 1) << fight1;
    const CharacterState beforeKit = characterState(lastDump(fight1, "player->C_Dump();"));
    EXPECT_FLOAT_EQ(beforeKit.health, 0.5f) << fight1;
    EXPECT_EQ(beforeKit.pocketAmmo, 96) << "the pocket's 48 rounds on top of the level's own";

    // The watchman fell too, and the player, hit on the way, stands. The kit was taken between the two falls (the
    // watchman's shots take some of its cure again, so the health alone does not show it).
    const std::string fight2 = readText(data / "fight2.txt");
    EXPECT_EQ(characterState(lastDump(fight2, "Watchman->C_Dump();")).dead, 1) << fight2;
    const CharacterState afterFight = characterState(lastDump(fight2, "player->C_Dump();"));
    EXPECT_GT(afterFight.health, 0.0f) << fight2;
    EXPECT_EQ(afterFight.dead, 0);
    EXPECT_LT(afterFight.bulletsInHand, 12) << "shots fired from the clip";
    const std::size_t firstDown = output.find("HUD: Enemy down");
    const std::size_t kit = output.find("HUD: Picked up a medical kit");
    ASSERT_NE(firstDown, std::string::npos) << output;
    EXPECT_LT(firstDown, kit) << output;
    EXPECT_LT(kit, output.find("HUD: Enemy down", firstDown + 1)) << output;

    // At the switch, facing it, the clip the watchman's fight left refilled by R (in the docks the player's pocket
    // stays full, so only the clip shows it).
    const std::string atSwitch = readText(data / "switch.txt");
    EXPECT_TRUE(std::regex_search(lastDump(atSwitch, "player->C_Dump();"), std::regex(R"(Can use:\s*1)")))
        << "the player stands at the switch, facing it\n"
        << atSwitch;
    EXPECT_EQ(characterState(lastDump(atSwitch, "player->C_Dump();")).bulletsInHand, 12) << atSwitch;

    // The door opened, the foreman came through it into the warehouse and fell to the player, who stands.
    const std::string fight3 = readText(data / "fight3.txt");
    const std::map<std::string, std::string> fight3Places = places(lastDump(fight3, "Duskfall_GameMode->GM_Dump();"));
    ASSERT_EQ(fight3Places.count("Foreman"), 1u) << fight3;
    EXPECT_NE(fight3Places.at("Foreman").find("in Warehouse"), std::string::npos) << fight3;
    EXPECT_EQ(characterState(lastDump(fight3, "Foreman->C_Dump();")).dead, 1) << fight3;
    const CharacterState afterForeman = characterState(lastDump(fight3, "player->C_Dump();"));
    EXPECT_EQ(afterForeman.dead, 0) << fight3;
    EXPECT_GT(afterForeman.health, 0.0f) << fight3;
    const std::size_t thirdDown = output.find("HUD: Enemy down", output.find("HUD: Enemy down", firstDown + 1) + 1);
    EXPECT_LT(thirdDown, output.find("HUD: Game saved")) << output;
    EXPECT_EQ(output.find("HUD: You are dead"), std::string::npos) << output;

    // The save: the player in the warehouse, the three thugs dead.
    const std::string saved = readText(data / "saved.txt");
    const std::map<std::string, std::string> savedPlaces = places(lastDump(saved, "Duskfall_GameMode->GM_Dump();"));
    ASSERT_EQ(savedPlaces.size(), 5u) << saved;
    EXPECT_NE(savedPlaces.at("Player").find("in Warehouse"), std::string::npos) << saved;
    const std::filesystem::path quickSave = session.documents() / "Duskfall Savegames" / "savegame001.dfs";
    EXPECT_TRUE(std::filesystem::is_regular_file(quickSave)) << "F5 writes the quick-save slot";
    EXPECT_LT(output.find("HUD: Game saved"), output.find("HUD: Game loaded")) << output;

    // The load from the menu puts back every place (camera, player, the three enemies) after the walk, the health,
    // the rounds in hand and in the pocket, and the dead stay dead.
    const std::string walked = readText(data / "walked.txt");
    const std::map<std::string, std::string> walkedPlaces = places(lastDump(walked, "Duskfall_GameMode->GM_Dump();"));
    ASSERT_EQ(walkedPlaces.count("Player"), 1u) << walked;
    EXPECT_NE(walkedPlaces.at("Player"), savedPlaces.at("Player")) << "walked off before the load\n" << walked;
    const CharacterState savedPlayer = characterState(lastDump(saved, "player->C_Dump();"));
    const CharacterState walkedPlayer = characterState(lastDump(walked, "player->C_Dump();"));
    EXPECT_FLOAT_EQ(walkedPlayer.health, 0.2f) << walked;
    EXPECT_EQ(walkedPlayer.bulletsInHand, savedPlayer.bulletsInHand - 1) << "a round fired on the walk\n" << walked;
    // The foreman's body still settles a little between the dump and the key that saves: in the same room within
    // 10 cm is what the load can be held to for him.
    const std::string loaded = readText(data / "loaded.txt");
    std::map<std::string, std::string> loadedPlaces = places(lastDump(loaded, "Duskfall_GameMode->GM_Dump();"));
    ASSERT_EQ(loadedPlaces.count("Foreman"), 1u) << loaded;
    const auto room = [](const std::string& place) { return place.substr(place.find(" in ")); };
    const auto distance = [](const std::string& a, const std::string& b) {
        float p[3];
        float q[3];
        std::istringstream(a) >> p[0] >> p[1] >> p[2];
        std::istringstream(b) >> q[0] >> q[1] >> q[2];
        return std::hypot(p[0] - q[0], p[1] - q[1], p[2] - q[2]);
    };
    EXPECT_EQ(room(loadedPlaces.at("Foreman")), room(savedPlaces.at("Foreman"))) << loaded;
    EXPECT_LT(distance(loadedPlaces.at("Foreman"), savedPlaces.at("Foreman")), 0.1f) << loaded;
    loadedPlaces.erase("Foreman");
    std::map<std::string, std::string> savedStill = savedPlaces;
    savedStill.erase("Foreman");
    EXPECT_EQ(loadedPlaces, savedStill) << loaded;
    for (const char* who : {"player->C_Dump();", "Guard->C_Dump();", "Watchman->C_Dump();", "Foreman->C_Dump();"}) {
        SCOPED_TRACE(who);
        const CharacterState before = characterState(lastDump(saved, who));
        const CharacterState after = characterState(lastDump(loaded, who));
        EXPECT_FLOAT_EQ(after.health, before.health);
        EXPECT_EQ(after.dead, before.dead);
        EXPECT_EQ(after.bulletsInHand, before.bulletsInHand);
        EXPECT_EQ(after.pocketAmmo, before.pocketAmmo);
    }
    EXPECT_EQ(characterState(lastDump(loaded, "Guard->C_Dump();")).dead, 1);
    EXPECT_EQ(characterState(lastDump(loaded, "Watchman->C_Dump();")).dead, 1);
    EXPECT_EQ(characterState(lastDump(loaded, "Foreman->C_Dump();")).dead, 1);
    // The medical kit taken on the quay stays taken: out of the level, it answers the console's activation with a
    // warning, at the save and after the load.
    for (const std::string* lines : {&saved, &loaded}) {
        EXPECT_NE(lastDump(*lines, "QuayMedkit->LI_ActivateLevelItem( 1 );")
                      .find("Warning: LevelItem \"Health\" already picked up"),
                  std::string::npos)
            << *lines;
    }
    // The door stays open: the player walks through its doorway into the office (shut, it stops him in the
    // warehouse).
    const std::string through = readText(data / "through.txt");
    const std::map<std::string, std::string> throughPlaces = places(lastDump(through, "Duskfall_GameMode->GM_Dump();"));
    ASSERT_EQ(throughPlaces.count("Player"), 1u) << through;
    EXPECT_NE(throughPlaces.at("Player").find("in Office"), std::string::npos) << through;

    // The pictures, in the order taken.
    const std::vector<std::filesystem::path> files = session.screenshots();
    ASSERT_EQ(files.size(), shots.size());
    std::map<std::string, G_Image> shot;
    for (std::size_t i = 0; i < files.size(); ++i) {
        shot.emplace(shots[i].second, G_Image(files[i].string().c_str()));
        ASSERT_EQ(shot.at(shots[i].second).getWidth(), 640);
    }

    // The menu's New game line in white; the bullet-time meter's yellow in the rectangle hud.txt gives it, and the
    // pistol's own picture at the lower right; bullet time on takes the meter's yellow.
    EXPECT_GT(countPixels(shot.at("01_menu"), 160, 162, 480, 184, white), 0) << "New game";
    const G_Image& hud = shot.at("04_hud");
    EXPECT_GT(countPixels(hud, 54, 370, 74, 456, yellow), 20 * 86 * 3 / 4) << "the full bullet-time meter";
    const G_Image pistol((data / "hud" / "Pistol.tga").string().c_str());
    EXPECT_LT(differingFromPicture(hud, 512, 432, 552, 464, pistol), 40 * 32 / 20) << "the pistol's icon";
    EXPECT_LT(countPixels(shot.at("05_bullet_time"), 54, 370, 74, 456, yellow), 20 * 86 / 4) << "the meter in use";
    // After the load the HUD reads the saved health and weapon again, not the walk's: the health bar (at 0.2 after
    // the walk, its fill ends some twenty rows lower) and the weapon's icon and ammunition text at the lower right
    // (the docks' endless pocket reads "--") are drawn as at the save, over the same view.
    EXPECT_LT(differingPixels(shot.at("10_loaded"), shot.at("12_saved"), 20, 364, 44, 460), 24 * 96 / 20)
        << "the health bar";
    EXPECT_LT(differingPixels(shot.at("10_loaded"), shot.at("12_saved"), 512, 428, 640, 468), 128 * 40 / 20)
        << "the weapon and its ammunition";

    // Each picture against its golden image.
    const bool regenerate = std::getenv("DUSKFALL_REGENERATE_GOLDEN") != nullptr;
    const std::filesystem::path goldenFolder = std::filesystem::path(DF_SOURCE_DIR) / "tests/program/golden";
    for (const auto& [at, name] : shots) {
        SCOPED_TRACE(name);
        const G_Image small = scaledDown(shot.at(name));
        const std::filesystem::path golden = goldenFolder / ("playthrough_" + name + ".png");
        if (regenerate || !std::filesystem::exists(golden)) {
            writePng(small, golden);
            continue;
        }
        const G_Image expected(golden.string().c_str());
        ASSERT_EQ(expected.getWidth(), 160);
        ASSERT_EQ(expected.getHeight(), 120);
        const int differing = differingPixels(small, expected);
        if (differing > 160 * 120 / 50) {
            const std::filesystem::path kept =
                std::filesystem::temp_directory_path() / ("playthrough_" + name + ".png");
            writePng(small, kept);
            ADD_FAILURE() << differing << " pixels differ from " << golden << "; this run's picture is " << kept;
        }
    }
}

} // namespace
