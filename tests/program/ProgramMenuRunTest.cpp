// The duskfall program played from its menu as a newcomer plays it, headless, from a fresh profile and documents
// folder: keys go in through the input hook at set frames and the screenshot hook takes the pictures. Every step
// waits well over a fade's length (the menu's and the game's fades take at most half a second) before the next,
// so the schedule holds whatever the frame rate.

#include "tests/program/ProgramSaveHeader.h"
#include "tests/support/ProgramSession.h"

#include "G_Image.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <regex>
#include <string>
#include <vector>

namespace {

constexpr const char* kRunEnter = "0x0D";
constexpr const char* kRunEscape = "0x1B";
constexpr const char* kRunDown = "0x28";
constexpr const char* kRunRight = "0x27";
constexpr const char* kRunUp = "0x26";

// The input hook's list: each key pressed at its frame and let go two frames later.
std::string menuRunEvents(const std::vector<std::pair<int, std::string>>& taps, const std::string& extra)
{
    std::string list = extra;
    for (const auto& [frame, key] : taps) {
        list += ";" + std::to_string(frame) + ":press:" + key + ";" + std::to_string(frame + 2) + ":release:" + key;
    }
    return list;
}

// Mean of the absolute channel differences of two shots inside [x0, x1) x [y0, y1).
double menuRunDifference(const G_Image& a, const G_Image& b, int x0 = 0, int y0 = 0, int x1 = 640, int y1 = 480)
{
    double sum = 0.0;
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            const unsigned char* p = a.getPixel(x, y);
            const unsigned char* q = b.getPixel(x, y);
            sum += std::abs(p[0] - q[0]) + std::abs(p[1] - q[1]) + std::abs(p[2] - q[2]);
        }
    }
    return sum / (3.0 * double(x1 - x0) * double(y1 - y0));
}

// Pixels of the bullet-time bar's yellow (B, G, R, A) inside [x0, x1) x [y0, y1).
int menuRunYellow(const G_Image& image, int x0, int y0, int x1, int y1)
{
    int yellow = 0;
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            const unsigned char* c = image.getPixel(x, y);
            yellow += c[2] - c[0] > 40 && c[1] - c[0] > 30 ? 1 : 0;
        }
    }
    return yellow;
}

// Pixels of white text inside [x0, x1) x [y0, y1).
int menuRunWhite(const G_Image& image, int x0, int y0, int x1, int y1)
{
    int white = 0;
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            const unsigned char* c = image.getPixel(x, y);
            white += c[0] > 200 && c[1] > 200 && c[2] > 200 ? 1 : 0;
        }
    }
    return white;
}

// New game at normal difficulty from the root page, the intro skipped, the docks saved to slot 3 from the menu, the
// player walked forward, the save loaded from the menu, the music turned up, and Quit.
TEST(ProgramMenuRunTest, aNewcomerStartsTheDocksSavesWalksLoadsTurnsTheMusicUpAndQuitsFromTheMenu)
{
    const ProgramSession session;

    // Root page lines: New game, Resume, Save game, Load game, Options, Quit; the selection stays where it was left.
    const std::vector<std::pair<int, std::string>> taps = {
        {80, kRunEnter},    // New game: its page opens on Normal
        {100, kRunEnter},   // Normal: the docks start
        {250, "E"},         // the use control skips the level's intro flight
        {420, kRunEscape},  // the menu over the docks, on New game
        {460, kRunDown},    // Resume
        {470, kRunDown},    // Save game
        {480, kRunEnter},   // its page, on slot 3
        {520, kRunEnter},   // saved; back in the game
        {840, kRunEscape},  // the menu, on Save game
        {880, kRunDown},    // Load game
        {890, kRunEnter},   // its page, on slot 3
        {940, kRunEnter},   // loaded; back in the game
        {1120, kRunEscape}, // the menu, on Load game
        {1160, kRunDown},   // Options
        {1170, kRunEnter},  // its page, on Controls
        {1180, kRunDown},   // Audio
        {1190, kRunEnter},  // its page, on the music slider
        {1200, kRunRight},  // two of its 20 ticks up
        {1210, kRunRight},
        {1220, kRunEscape}, // Options
        {1230, kRunEscape}, // the root page, on Options
        {1240, kRunDown},   // Developer (the developer's start adds its page)
        {1245, kRunDown},   // Quit
        {1255, kRunEnter},
    };
    // The developer's start shows the console: F12 at frame 20 fades it out. Once the intro is skipped, F12 brings it
    // back with the input and the docks' armed thugs are stood down, so that the walk and the pictures before and
    // after the load are the player's alone; F12 twice more sends it away before the menu at 420.
    std::string extra = "20:press:0x7B;21:release:0x7B;300:press:0x7B;301:release:0x7B;";
    int frame = 330;
    for (const char* thug : {"Guard", "Watchman", "Foreman"}) {
        frame = typeStatement(extra, frame, std::string(thug) + "->C_SetStateMachine( Idle );");
    }
    extra += std::to_string(frame + 5) + ":press:0x7B;" + std::to_string(frame + 6) + ":release:0x7B;" +
             std::to_string(frame + 11) + ":press:0x7B;" + std::to_string(frame + 12) + ":release:0x7B;";
    // W held from frame 620 to 800 walks the player forward.
    const std::string events = menuRunEvents(taps, extra + "620:press:W;800:release:W");
    enum Shot
    {
        kMenu,
        kHud,
        kSavePage,
        kSaved,
        kWalked,
        kLoadPage,
        kLoaded,
        kAudioPage,
        kShotCount
    };
    // The steps are counted in frames: each one a fixed stretch of game time, so a loaded machine plays the same.
    // No quit hook: the Quit line ends the run (a run that does not end fails after two quiet minutes).
    ProgramRun run(session, {"-nodialog", "-developer"},
                   session.environment("", {session.documentsVariable(), "DUSKFALL_INPUT_EVENTS=" + events,
                                            "DUSKFALL_SCREENSHOT_FRAMES=60,400,500,600,820,920,1100,1196",
                                            "DUSKFALL_FRAME_SECONDS=0.02"}));
    ASSERT_TRUE(run.started());
    ASSERT_EQ(run.exitCode(), 0) << run.output();

    const std::vector<std::filesystem::path> files = session.screenshots();
    ASSERT_EQ(files.size(), std::size_t(kShotCount));
    std::vector<std::unique_ptr<G_Image>> shots;
    for (const auto& file : files) {
        shots.push_back(std::make_unique<G_Image>(file.string().c_str()));
        ASSERT_EQ(shots.back()->getWidth(), 640);
        ASSERT_EQ(shots.back()->getHeight(), 480);
    }

    // The main menu, New game enabled: white text in its row (menu.txt's layout, as the root page test reads it).
    EXPECT_GT(menuRunWhite(*shots[kMenu], 160, 162, 318, 184), 0) << "New game";
    EXPECT_GT(menuRunWhite(*shots[kMenu], 160, 128, 318, 146), 0) << "the headline";

    // The HUD over the docks: the bullet-time bar's yellow in the rectangle hud.txt gives it.
    EXPECT_GT(menuRunYellow(*shots[kHud], 54, 444, 74, 458), 20 * 14 * 3 / 4) << "the bullet-time bar";

    // Slot 3 written as a save game into the documents folder.
    const std::filesystem::path save = session.documents() / "Duskfall Savegames" / "savegame003.dfs";
    ASSERT_TRUE(std::filesystem::is_regular_file(save));
    EXPECT_GT(std::filesystem::file_size(save), 1000u);

    // Walking changes the picture; loading gives back the picture after the save (the HUD's printed lines, the
    // smoke and the idle animation aside).
    const double walked = menuRunDifference(*shots[kSaved], *shots[kWalked]);
    const double loaded = menuRunDifference(*shots[kSaved], *shots[kLoaded]);
    EXPECT_GT(walked, 5.0) << "W held moves the player and the camera behind it";
    EXPECT_LT(loaded, 1.5) << "the load restores the saved place";
    EXPECT_LT(loaded * 4.0, walked);

    // The load page over the save page: slot 3 shows its time stamp in place of its label (text left of where "Slot
    // 1" ends; the load page's longer list starts higher) and, selected, the thumbnail of the frame the menu was
    // opened over in the ScreenShot rectangle (menu.txt: 128 x 96 at (40, 342)), its bullet-time bar at a fifth of
    // the screen's scale.
    EXPECT_EQ(menuRunWhite(*shots[kSavePage], 200, 164, 280, 184), 0) << "\"Slot 1\"";
    EXPECT_GT(menuRunWhite(*shots[kLoadPage], 200, 142, 280, 162), 0) << "the time stamp";
    EXPECT_GT(menuRunDifference(*shots[kSavePage], *shots[kLoadPage], 40, 342, 168, 438), 20.0) << "the thumbnail";
    EXPECT_GT(menuRunYellow(*shots[kLoadPage], 51, 431, 55, 434), 4 * 3 / 2) << "the thumbnail's bar";
    EXPECT_EQ(menuRunYellow(*shots[kSavePage], 40, 342, 168, 438), 0);

    // The Audio page on the music slider, its label in the larger selected font: the label's letters end clear of
    // the bar, which starts at the line's split (menu.txt: x 320 plus half the slider gap of 20).
    int labelRight = 0;
    for (int y = 196; y < 218; ++y) {
        for (int x = 240; x < 330; ++x) {
            const unsigned char* c = shots[kAudioPage]->getPixel(x, y);
            labelRight = c[0] > 200 && c[1] > 200 && c[2] > 200 ? std::max(labelRight, x) : labelRight;
        }
    }
    EXPECT_GT(labelRight, 300) << "the music slider's label";
    EXPECT_LT(labelRight, 330 - 3) << "the label's last letter and the bar";

    // The profile after the end: the game options' version and the music two ticks above its default half.
    std::ifstream stream(session.profile().path() / "Orrery Entertainment" / "Duskfall.ini");
    const std::string text((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("\"Other Settings Version\" = 2\n"), std::string::npos) << text;
    std::smatch music;
    ASSERT_TRUE(std::regex_search(text, music, std::regex("\"Music Volume\" = ([0-9]+)\n"))) << text;
    EXPECT_EQ(std::stoi(music[1]), std::lround((0.5f + 2.0f / 19.0f) * 10000.0f));
}

// Keys held as a player holds them, with the auto-repeat key-downs the platform delivers while a key stays down: Right
// held on the music slider goes on turning the music up with each repeat, and F12 held over the menu opens the
// console with the input once: its repeats neither close it nor take the input away, so what is typed next shows
// on its command line.
TEST(ProgramMenuRunTest, heldRightTurnsTheMusicUpStepByStepAndHeldF12OpensTheConsoleOnce)
{
    const ProgramSession session;
    constexpr const char* kRunUp = "0x26";
    // From New game, up and round to Options, then its Audio page, on the music slider; back to the root page.
    const std::vector<std::pair<int, std::string>> taps = {
        {60, kRunUp},     {70, kRunUp},       {80, kRunUp},       {90, kRunEnter},
        {100, kRunDown},  {110, kRunEnter},   {170, kRunEscape},  {180, kRunEscape},
    };
    // A key held for some frames: the press, the first repeat a quarter of a second on, then one every two frames
    // (the console takes no toggle while it fades, half a second), and the release.
    const auto held = [](int from, int frames, const char* key) {
        std::string list = std::to_string(from) + ":press:" + key + ";";
        for (int repeat = from + 13; repeat < from + frames; repeat += 2) {
            list += std::to_string(repeat) + ":repeat:" + key + ";";
        }
        return list + std::to_string(from + frames) + ":release:" + key + ";";
    };
    // The developer's start shows the console: F12 at frame 20 sends it away.
    const std::string events = menuRunEvents(taps, "20:press:0x7B;21:release:0x7B;" + held(130, 20, kRunRight) +
                                                       held(200, 50, "0x7B") + "270:type:X_ConsoleMode->CM_Help()");
    ProgramRun run(session, {"-nodialog", "-developer"},
                   session.environment("", {"DUSKFALL_INPUT_EVENTS=" + events, "DUSKFALL_SCREENSHOT_FRAMES=190,300",
                                            "DUSKFALL_QUIT_FRAME=300", "DUSKFALL_FRAME_SECONDS=0.02"}));
    ASSERT_TRUE(run.started());
    ASSERT_EQ(run.exitCode(), 0) << run.output();
    EXPECT_EQ(run.output().find("DUSKFALL_INPUT_EVENTS: cannot read"), std::string::npos) << run.output();

    // The press and its four repeats: five of the slider's 20 ticks above the default half.
    std::ifstream stream(session.profile().path() / "Orrery Entertainment" / "Duskfall.ini");
    const std::string text((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
    std::smatch music;
    ASSERT_TRUE(std::regex_search(text, music, std::regex("\"Music Volume\" = ([0-9]+)\n"))) << text;
    EXPECT_EQ(std::stoi(music[1]), std::lround((0.5f + 5.0f / 19.0f) * 10000.0f));

    // The typed statement on the command line's row (console.txt: at 242), left of the menu's labels: lit well
    // above the menu of the shot before, far more than the prompt alone.
    const std::vector<std::filesystem::path> files = session.screenshots();
    ASSERT_EQ(files.size(), 2u);
    const G_Image before(files[0].string().c_str());
    const G_Image after(files[1].string().c_str());
    int lit = 0;
    for (int y = 242; y < 256; ++y) {
        for (int x = 0; x < 240; ++x) {
            const unsigned char* was = before.getPixel(x, y);
            const unsigned char* now = after.getPixel(x, y);
            lit += (now[1] + now[2]) - (was[1] + was[2]) > 60 ? 1 : 0;
        }
    }
    EXPECT_GT(lit, 150) << "the statement typed on the console's command line";
}

// A content file's text field narrower than the three characters the cursor keeps before its right end: the
// developer's page with its Note ("Temp!" until the player changes it) given InputLength 2. Chosen, the field starts
// its scroll past the text's end and shows nothing, the cursor at its left edge; Home scrolls it to "em"; taken back
// with Enter, it shows the text's first two characters. The program runs on to its quit.
TEST(ProgramMenuRunTest, aTextFieldNarrowerThanTheCursorsMarginIsEditedAndShownAsItsScrollLeavesIt)
{
    const ProgramSession session;
    std::string menu = session.read("data/menu/menu.txt");
    const std::string sampleLength = "InputLength = 12";
    const std::size_t at = menu.find(sampleLength);
    ASSERT_NE(at, std::string::npos);
    session.write("data/menu/menu.txt", menu.replace(at, sampleLength.size(), "InputLength = 2"));

    // From New game up and round to Developer, its page on Training room; down to Note, chosen, Home, taken back.
    const std::vector<std::pair<int, std::string>> taps = {
        {60, kRunUp}, {70, kRunUp}, {80, kRunEnter}, {100, kRunDown}, {110, kRunEnter}, {160, "0x24"}, {190, kRunEnter},
    };
    // The developer's start shows the console: F12 at frame 20 sends it away.
    const std::string events = menuRunEvents(taps, "20:press:0x7B;21:release:0x7B");
    ProgramRun run(session, {"-nodialog", "-developer"},
                   session.environment("", {"DUSKFALL_INPUT_EVENTS=" + events, "DUSKFALL_SCREENSHOT_FRAMES=120,180,210",
                                            "DUSKFALL_QUIT_FRAME=220", "DUSKFALL_FRAME_SECONDS=0.02"}));
    ASSERT_TRUE(run.started());
    ASSERT_EQ(run.exitCode(), 0) << run.output();
    const std::vector<std::filesystem::path> files = session.screenshots();
    ASSERT_EQ(files.size(), 3u);
    const G_Image atEnd(files[0].string().c_str());
    const G_Image fromStart(files[1].string().c_str());
    const G_Image takenBack(files[2].string().c_str());

    // Text in the field's box (menu.txt's layout: the value text starts at x 343 on the Note's row, the cursor's
    // stroke over its first columns), right of the cursor.
    const auto text = [](const G_Image& shot) { return menuRunWhite(shot, 346, 228, 530, 252); };
    EXPECT_EQ(text(atEnd), 0) << "the scroll starts past the text's end";
    EXPECT_GT(text(fromStart), 5) << "\"em\"";
    EXPECT_GT(text(takenBack), 5) << "\"Te\"";
    // "em" in the selected font and "Te" in the normal one.
    EXPECT_GT(menuRunDifference(fromStart, takenBack, 346, 228, 530, 252), 1.0);
}

// Pixels of the one colour (B, G, R) inside [x0, x1) x [y0, y1), each channel within 40 of it.
int menuRunColour(const G_Image& image, const unsigned char (&bgr)[3], int x0, int y0, int x1, int y1)
{
    int found = 0;
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            const unsigned char* c = image.getPixel(x, y);
            found += std::abs(c[0] - bgr[0]) < 40 && std::abs(c[1] - bgr[1]) < 40 && std::abs(c[2] - bgr[2]) < 40;
        }
    }
    return found;
}

// The load page lists the quick save and the previous one after the menu's six slots: with a red quick save in slot
// 1 and a green previous one in slot 2 whose description is as long as a save's may be, Up from the first slot goes
// round to Back and on to each quick save, which shows its thumbnail in the ScreenShot rectangle (menu.txt: 128 x 96
// at (40, 342)); the long description runs across the screen up to its margins and no further, and an empty slot
// shows no thumbnail.
TEST(ProgramMenuRunTest, theLoadPageListsTheQuickSavesWithTheirThumbnailsAndALongDescriptionStaysOnTheScreen)
{
    const ProgramSession session;
    const std::filesystem::path saves = session.documents() / "Duskfall Savegames";
    const unsigned char red[3] = {0, 0, 250};
    const unsigned char green[3] = {0, 250, 0};
    writeProgramSaveHeader(saves / "savegame001.dfs", "Quick save - Mon Jan 01 12:00 - Docks", red);
    writeProgramSaveHeader(saves / "savegame002.dfs", std::string(65536, 'W'), green);
    // Root page lines: New game, Resume and Save game greyed, Load game, Options, Quit.
    const std::string events = menuRunEvents(
        {{60, kRunDown}, {70, kRunEnter}, {130, kRunUp}, {140, kRunUp}, {200, kRunUp}}, "");
    ProgramRun run(session, {"-nodialog"},
                   session.environment("", {session.documentsVariable(), "DUSKFALL_INPUT_EVENTS=" + events,
                                            "DUSKFALL_SCREENSHOT_FRAMES=120,190,250", "DUSKFALL_QUIT_FRAME=260",
                                            "DUSKFALL_FRAME_SECONDS=0.02"}));
    ASSERT_TRUE(run.started());
    ASSERT_EQ(run.exitCode(), 0) << run.output();
    const std::vector<std::filesystem::path> files = session.screenshots();
    ASSERT_EQ(files.size(), 3u);
    const G_Image emptySlot(files[0].string().c_str());
    const G_Image previous(files[1].string().c_str());
    const G_Image quick(files[2].string().c_str());

    const int thumbnail = 128 * 96;
    EXPECT_EQ(menuRunColour(emptySlot, red, 40, 342, 168, 438) + menuRunColour(emptySlot, green, 40, 342, 168, 438), 0)
        << "slot 1 is empty";
    EXPECT_GT(menuRunColour(previous, green, 40, 342, 168, 438), thumbnail * 9 / 10) << "the previous quick save";
    EXPECT_GT(menuRunColour(quick, red, 40, 342, 168, 438), thumbnail * 9 / 10) << "the quick save";

    // The previous quick save's row (the page's eighth line, y 296 to 316 in the larger font): selected, its
    // description is lit near both margins; selected or not, nothing is lit inside them.
    EXPECT_GT(menuRunWhite(previous, 8, 296, 40, 316), 0) << "the description's start";
    EXPECT_GT(menuRunWhite(previous, 600, 296, 632, 316), 0) << "its cut end";
    for (const G_Image* shot : {&emptySlot, &previous}) {
        EXPECT_EQ(menuRunWhite(*shot, 0, 290, 8, 320) + menuRunWhite(*shot, 632, 290, 640, 320), 0) << "the margins";
    }
    // The quick save's row (the seventh line) holds its description, wider than its "Quick save (empty)" label.
    EXPECT_GT(menuRunWhite(quick, 120, 274, 200, 294), 0);
}

// With -developer, F12 over the menu: the console's first press hides the window it starts with, the second shows it
// with the input focus and its command line. Tab completes the first word the console knows, a message name with
// its argument list, and Enter runs it: the statement is echoed in the window's last rows with the error its empty
// arguments give, and the prompt waits on the command line below. The help statement typed on the command line
// and run with Enter lists the messages up the whole window.
TEST(ProgramMenuRunTest, withTheDeveloperOptionF12OverTheMenuOpensTheConsoleThatRunsWhatIsTyped)
{
    const ProgramSession session;
    const std::string events =
        menuRunEvents({{60, "0x7B"}, {100, "0x7B"}, {140, "0x09"}, {150, kRunEnter}, {250, kRunEnter}},
                      "210:type:X_ConsoleMode->CM_Help()\\;");
    ProgramRun run(session, {"-nodialog", "-developer"},
                   session.environment("", {"DUSKFALL_INPUT_EVENTS=" + events, "DUSKFALL_SCREENSHOT_FRAMES=40,200,290",
                                            "DUSKFALL_QUIT_FRAME=290", "DUSKFALL_FRAME_SECONDS=0.02"}));
    ASSERT_TRUE(run.started());
    ASSERT_EQ(run.exitCode(), 0) << run.output();
    const std::vector<std::filesystem::path> files = session.screenshots();
    ASSERT_EQ(files.size(), 3u);
    const G_Image before(files[0].string().c_str());
    const G_Image console(files[1].string().c_str());
    const G_Image help(files[2].string().c_str());

    // Text left of the menu's labels, where the shot before F12 has the page's background: pixels lit well above
    // it in the window's last two rows (console.txt: the window 240 high, the command line at 242) and on the
    // prompt row, nowhere higher up.
    const auto lit = [&](const G_Image& shot, int y0, int y1) {
        int pixels = 0;
        for (int y = y0; y < y1; ++y) {
            for (int x = 0; x < 240; ++x) {
                const unsigned char* was = before.getPixel(x, y);
                const unsigned char* now = shot.getPixel(x, y);
                pixels += (now[1] + now[2]) - (was[1] + was[2]) > 60 ? 1 : 0;
            }
        }
        return pixels;
    };
    EXPECT_GT(lit(console, 212, 227), 20) << "the echoed statement";
    EXPECT_GT(lit(console, 228, 240), 20) << "its error";
    EXPECT_GT(lit(console, 242, 256), 3) << "the prompt";
    EXPECT_EQ(lit(console, 0, 200), 0) << "nothing else in the window";

    // The listing fills the window's rows from the top; every band of rows has its text.
    for (int band = 0; band < 200; band += 40) {
        EXPECT_GT(lit(help, band, band + 40), 60) << "the message list in rows " << band << " to " << band + 40;
    }
}

} // namespace
