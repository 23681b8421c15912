// The duskfall program itself, started as a player's desktop would start it, headless, on the staged sample
// content: it builds every mode, reaches the menu, draws frames and ends cleanly; broken content ends the start
// with a report.

#include "effects/PS_ParticleSystem.h"
#include "effects/PS_System.h"
#include "effects/PS_TextureCombiner.h"
#include "tests/engine/recording_driver/RecordingDriver.h"
#include "tests/support/ProgramSession.h"
#include "tests/support/ScratchDir.h"
#include "tools/particlegen/ParticleSamples.h"

#include "G_Image.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <regex>
#include <string>
#include <vector>

namespace {
// The menu waits on the player, and nothing else paces a headless run's frames: they are held to the display's
// refresh rate, as the frame samples count.
TEST(DuskfallProgramTest, buildsEveryModeReachesTheMenuDrawsFramesAndEndsCleanlyOnSigterm)
{
    const ProgramSession session;
    ProgramRun run(session, {"-nodialog", "-developer", "-debugmem"},
                   session.environment(DF_SILENT_PLUGIN, {"DUSKFALL_SAMPLE_FRAMES=30"}));
    ASSERT_TRUE(run.started());
    ASSERT_TRUE(run.waitFor("Mode switch: first frame drawn in menu\n")) << run.output();
    const std::regex sample("Frame sample: frame 60, [^\n]* ([0-9]+) frames held to the display's rate\n");
    std::smatch held;
    ASSERT_TRUE(run.waitUntil([&] { return std::regex_search(run.output(), held, sample); })) << run.output();
    EXPECT_GT(std::stoi(held[1]), 0) << "the menu's frames are held\n" << run.output();
    run.signal(SIGTERM);
    ASSERT_EQ(run.exitCode(), 0) << run.output();

    const std::vector<std::string> expected = {
        "DF_MS_SHAREDDB",
        "DF_MS_CONSOLEMODE",
        "DF_MS_STATISTICSMODE",
        "DF_MS_HUDMODE",
        "DF_GMB_WEAPON",
        "DF_GMB_PARTICLE",
        "DF_GMB_SKINITEM",
        "DF_GMB_CHARACTER",
        "DF_GMB_CAMERA",
        "DF_GMB_LEVELITEM",
        "DF_GMB_DECAL",
        "DF_GMB_PROJECTILE",
        "DF_MS_GRAPHICNOVELMODE",
        "DF_MS_MENUMODE",
        "DF_MS_FLUSH",
        "DONE",
        // The game mode's release takes its level down, whether one ran or not; no characters, no item steps.
        "DF_GM_CLEANUP1",
        "DF_GM_CLEANUP2",
        "DF_GM_CLEANUP4",
        "DF_GM_CLEANUP5",
        "DF_GM_CLEANUP6",
        "DF_MS_MENU_DEINIT",
        "DF_MS_GRAPHICNOVEL_DEINIT",
        "DF_MS_SHAREDDB_DEINIT",
        "DF_MS_GC_DEINIT",
    };
    EXPECT_EQ(loadingPhases(run.output()), expected) << "the start-up phases, then the shutdown screen's";
    EXPECT_NE(run.output().find("Mode switch: menu is the current mode\n"), std::string::npos);

    std::smatch frames;
    ASSERT_TRUE(std::regex_search(run.output(), frames, std::regex("tearing down after ([0-9]+) frames")));
    EXPECT_GT(std::stoll(frames[1]), 0);

    std::smatch memory;
    ASSERT_TRUE(std::regex_search(run.output(), memory,
                                  std::regex("debugmem: ([0-9]+) allocations outstanding at start, ([0-9]+) after "
                                             "teardown")))
        << run.output();
    EXPECT_EQ(memory[1], memory[2]) << "every allocation of the program is released by its end";
}

// No driver named: the program loads the render-driver plug-in from its own folder and draws through it and the
// Direct3D 8 stand-in, headless, then quits by itself at the frame the quit hook names; the settings it keeps name
// the adapter it chose.
TEST(DuskfallProgramTest, drawsThroughTheRenderDriverBesideTheProgramAndQuitsByItself)
{
    const ProgramSession session;
    ProgramRun run(session, {"-nodialog", "-developer", "-debugmem"},
                   session.environment("", {"DUSKFALL_QUIT_FRAME=30"}));
    ASSERT_TRUE(run.started());
    ASSERT_EQ(run.exitCode(), 0) << run.output();
    EXPECT_NE(run.output().find("Mode switch: first frame drawn in menu\n"), std::string::npos) << run.output();
    std::smatch frames;
    ASSERT_TRUE(std::regex_search(run.output(), frames, std::regex("tearing down after ([0-9]+) frames")));
    EXPECT_GE(std::stoll(frames[1]), 30) << "the quit comes at the frame named, not before";
    EXPECT_LE(std::stoll(frames[1]), 32) << "and the frame loop ends right after it";
    std::smatch memory;
    ASSERT_TRUE(std::regex_search(run.output(), memory,
                                  std::regex("debugmem: ([0-9]+) allocations outstanding at start, ([0-9]+) after "
                                             "teardown")))
        << run.output();
    EXPECT_EQ(memory[1], memory[2]) << "the plug-in and the program release everything they allocated";
    // The driver reports a release that leaves references behind; over a start, its loading screens and an exit
    // nothing leaks, so none is reported.
    EXPECT_EQ(run.output().find("ref count"), std::string::npos) << run.output();

    std::string settings;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(session.profile().path())) {
        if (entry.path().filename() == "Duskfall.ini") {
            std::ifstream in(entry.path());
            settings.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
    }
    EXPECT_NE(settings.find("\"Driver\" = \"DX8 Direct3D Onboard\""), std::string::npos) << settings;
}

// A settings file of garbage: the program reports its first unreadable lines and counts the rest in one line,
// rather than a line for each, runs on its default settings and keeps the garbage when it writes the file.
TEST(DuskfallProgramTest, aSettingsFileOfGarbageIsReportedInAFewLinesAndKept)
{
    constexpr int kGarbage = 200000;
    const ProgramSession session;
    std::string garbage;
    for (int i = 0; i < kGarbage; ++i) {
        garbage += "no setting\n";
    }
    session.profile().write("Orrery Entertainment/Duskfall.ini", garbage);
    ProgramRun run(session, {"-nodialog", "-developer"},
                   session.environment(DF_SILENT_PLUGIN, {"DUSKFALL_QUIT_FRAME=30"}));
    ASSERT_TRUE(run.started());
    ASSERT_EQ(run.exitCode(), 0) << run.output().substr(0, 4000);
    EXPECT_NE(run.output().find("Mode switch: first frame drawn in menu\n"), std::string::npos);
    const std::regex lineReport("Duskfall\\.ini:[0-9]+: unreadable profile line kept as it stands\n");
    EXPECT_EQ(std::distance(std::sregex_iterator(run.output().begin(), run.output().end(), lineReport),
                            std::sregex_iterator()),
              5)
        << run.output().substr(0, 4000);
    EXPECT_NE(run.output().find("Duskfall.ini: 199995 more unreadable profile lines kept as they stand\n"),
              std::string::npos)
        << run.output().substr(0, 4000);
    EXPECT_EQ(session.profile().read("Orrery Entertainment/Duskfall.ini").rfind(garbage, 0), 0u)
        << "the garbage stands where it stood, the settings written after it";
}

// A folder standing where the settings file belongs: the program says so once, however often it asks for a setting,
// runs on its default settings and ends cleanly.
TEST(DuskfallProgramTest, aFolderInThePlaceOfTheSettingsFileIsReportedOnceAndTheGameRunsOnDefaults)
{
    const ProgramSession session;
    std::filesystem::create_directories(session.profile().path() / "Orrery Entertainment" / "Duskfall.ini");
    ProgramRun run(session, {"-nodialog", "-developer"},
                   session.environment(DF_SILENT_PLUGIN, {"DUSKFALL_QUIT_FRAME=30"}));
    ASSERT_TRUE(run.started());
    ASSERT_EQ(run.exitCode(), 0) << run.output();
    EXPECT_NE(run.output().find("Mode switch: first frame drawn in menu\n"), std::string::npos) << run.output();
    const std::regex report("Duskfall\\.ini: cannot read the profile: not a regular file\n");
    EXPECT_EQ(
        std::distance(std::sregex_iterator(run.output().begin(), run.output().end(), report), std::sregex_iterator()),
        1)
        << run.output();
}

// The screenshot hook takes the program's own shots (front buffer through the driver, TGA files in the
// screenshots folder): one before the frame loop's first frame is presented, while the loading screen still
// shows, and one of the menu's background a second later. The quit hook ends the run at the second shot's frame:
// the shot is saved before the program quits, and the run ends with code 0 and every allocation released.
TEST(DuskfallProgramTest, theScreenshotHookSavesWhatTheDriverDrew)
{
    const ProgramSession session;
    ProgramRun run(session, {"-nodialog", "-developer", "-debugmem"},
                   session.environment("", {"DUSKFALL_SCREENSHOT_FRAMES=0,60", "DUSKFALL_QUIT_FRAME=60"}));
    ASSERT_TRUE(run.started());
    ASSERT_EQ(run.exitCode(), 0) << run.output();
    std::smatch memory;
    ASSERT_TRUE(std::regex_search(run.output(), memory,
                                  std::regex("debugmem: ([0-9]+) allocations outstanding at start, ([0-9]+) after "
                                             "teardown")))
        << run.output();
    EXPECT_EQ(memory[1], memory[2]) << "the plug-in and the program release everything they allocated";

    std::vector<std::string> shots;
    const std::regex saved("Screenshot saved as ([^\n]+)\n");
    for (auto it = std::sregex_iterator(run.output().begin(), run.output().end(), saved); it != std::sregex_iterator();
         ++it) {
        shots.push_back((*it)[1]);
    }
    ASSERT_EQ(shots.size(), 2u) << run.output();
    // The shots take the first free names in the session's own screenshots folder, and it holds just them.
    const std::vector<std::filesystem::path> files = session.screenshots();
    ASSERT_EQ(files.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(std::filesystem::path(shots[i]).filename(), i == 0 ? "shot0000.tga" : "shot0001.tga") << shots[i];
        EXPECT_TRUE(std::filesystem::equivalent(shots[i], files[i])) << shots[i];
    }
    std::vector<std::unique_ptr<G_Image>> images;
    for (std::size_t i = 0; i < 2; ++i) {
        images.push_back(std::make_unique<G_Image>(shots[i].c_str()));
        EXPECT_EQ(images[i]->getWidth(), 640) << shots[i];
        EXPECT_EQ(images[i]->getHeight(), 480) << shots[i];
    }
    // The statistics snapshot of the menu frame counts what the background drew.
    std::smatch statistics;
    ASSERT_TRUE(std::regex_search(run.output(), statistics,
                                  std::regex("Screenshot frame: ([0-9]+) polygons rendered in ([0-9]+) primitives")))
        << run.output();
    EXPECT_GE(std::stoi(statistics[1]), 2) << "at least the background's two triangles";
    EXPECT_GE(std::stoi(statistics[2]), 1);

    // Neither is blank (no one colour covers the screen), and the menu's differs from the loading screen's.
    for (const auto& image : images) {
        std::map<std::uint32_t, int> counts;
        const int pixels = image->getWidth() * image->getHeight();
        for (int p = 0; p < pixels; ++p) {
            const unsigned char* c = image->getPixels() + 4 * p;
            ++counts[std::uint32_t(c[0]) | std::uint32_t(c[1]) << 8 | std::uint32_t(c[2]) << 16];
        }
        int most = 0;
        for (const auto& [colour, count] : counts) {
            most = std::max(most, count);
        }
        EXPECT_LT(most, pixels * 98 / 100) << "a blank shot";
    }
    const std::size_t bytes = std::size_t(images[0]->getWidth()) * std::size_t(images[0]->getHeight()) * 4;
    EXPECT_NE(std::memcmp(images[0]->getPixels(), images[1]->getPixels(), bytes), 0) << "the menu looks different";
}

// The menu as the player first sees it, in the program's own shot: the headline and the three root lines stand where
// the shipped menu.txt lays them out (text drawn in white within each label's rows, none in the rows between them),
// and the selected first line is drawn in the larger selected font.
TEST(DuskfallProgramTest, theMenusRootPageIsDrawnWhereItsLayoutPutsIt)
{
    // Without the developer option the program says nothing and shows no console: the shot is the one file in the
    // session's screenshots folder.
    const ProgramSession session;
    ProgramRun run(session, {"-nodialog"},
                   session.environment("", {"DUSKFALL_SCREENSHOT_FRAMES=60", "DUSKFALL_QUIT_FRAME=60"}));
    ASSERT_TRUE(run.started());
    ASSERT_EQ(run.exitCode(), 0) << run.output();
    const std::vector<std::filesystem::path> shots = session.screenshots();
    ASSERT_EQ(shots.size(), 1u);
    const G_Image shot(shots[0].string().c_str());
    ASSERT_EQ(shot.getWidth(), 640);
    ASSERT_EQ(shot.getHeight(), 480);

    // The fonts' cells are their line heights; the rest as menu.txt gives it.
    const std::filesystem::path menu = std::filesystem::path(DF_CONTENT_DIR) / "data" / "menu";
    const float normal = float(G_Image((menu / "Normal.tga").string().c_str()).getHeight() / 16);
    const float selected = float(G_Image((menu / "Selected.tga").string().c_str()).getHeight() / 16);
    ASSERT_GT(selected, normal);
    constexpr float kPointsGap = 6.0f;
    constexpr float kHeadlineGap = 15.0f;
    constexpr float kOffsetY = 240.0f;
    const float line = normal + kPointsGap;
    const float base = (kHeadlineGap + kPointsGap) * 0.5f + kOffsetY;
    // New game, Resume, Save game, Load game, Options, Quit; a first start has nothing to resume or save.
    constexpr int kLines = 6;
    const auto greyedOut = [](int k) { return k == 1 || k == 2; };
    const float o = -(float(kLines) * line * 0.5f);
    const float headline = o - line - kHeadlineGap + base;
    // Rows [top, bottom] with white text pixels left of the screen's middle, where the labels' left halves lie and
    // the cursor (its top-left corner at the middle) does not.
    const auto textRows = [&](float top, float bottom) {
        int rows = 0;
        for (int y = std::max(0, int(std::ceil(top))); y <= int(std::floor(bottom)) && y < 480; ++y) {
            for (int x = 160; x < 318; ++x) {
                const unsigned char* p = shot.getPixels() + 4 * (y * 640 + x);
                if (p[0] > 200 && p[1] > 200 && p[2] > 200) {
                    ++rows;
                    break;
                }
            }
        }
        return rows;
    };
    EXPECT_GT(textRows(headline - normal * 0.5f, headline + normal * 0.5f), 0) << "the headline";
    for (int k = 0; k < kLines; ++k) {
        const float centre = float(k) * line + base + o;
        const float half = (k == 0 ? selected : normal) * 0.5f;
        if (greyedOut(k)) {
            EXPECT_EQ(textRows(centre - half, centre + half), 0) << "line " << k << " is grey, not white";
        } else {
            EXPECT_GT(textRows(centre - half, centre + half), 0) << "line " << k;
        }
        // From the bottom of this label's cell to the top of the next one nothing is written.
        const float next = centre + line - normal * 0.5f;
        EXPECT_EQ(textRows(centre + half + 1.0f, next - 1.0f), 0) << "between line " << k << " and the next";
    }
    EXPECT_EQ(textRows(headline + normal * 0.5f + 1.0f, base + o - selected * 0.5f - 1.0f), 0)
        << "between the headline and the first line";
    // The selected line's glyphs reach rows that a line in the normal font does not.
    const float first = base + o;
    const float fourth = first + 3.0f * line;
    EXPECT_GT(textRows(first - selected * 0.5f, first + selected * 0.5f),
              textRows(fourth - normal * 0.5f, fourth + normal * 0.5f));
}

// A run whose test fails while the program is in its menu; the program's process number is left in runningProgram.
void failWhileTheProgramRuns(pid_t& runningProgram)
{
    const ProgramSession session;
    ProgramRun run(session, {"-nodialog", "-developer"}, session.environment(DF_SILENT_PLUGIN));
    ASSERT_TRUE(run.started());
    runningProgram = run.processId();
    ASSERT_TRUE(run.waitFor("Mode switch: first frame drawn in menu\n")) << run.output();
    FAIL() << "a failure in the middle of the run";
}

TEST(DuskfallProgramTest, aTestThatFailsMidRunLeavesNoProgramBehind)
{
    static pid_t program = -1;
    EXPECT_FATAL_FAILURE(failWhileTheProgramRuns(program), "a failure in the middle of the run");
    ASSERT_GT(program, 0);
    errno = 0;
    EXPECT_EQ(kill(program, 0), -1) << "the program is killed and reaped";
    EXPECT_EQ(errno, ESRCH);
    errno = 0;
    EXPECT_EQ(kill(-program, 0), -1) << "and nothing of its process group is left";
    EXPECT_EQ(errno, ESRCH);
}

TEST(DuskfallProgramTest, withoutARenderDriverTheStartFailsWithItsReport)
{
    const ProgramSession session;
    const ScratchDir noDrivers;
    ProgramRun run(session, {"-nodialog"}, session.environment(noDrivers.path().string()));
    ASSERT_TRUE(run.started());
    EXPECT_EQ(run.exitCode(), 1);
    EXPECT_NE(run.output().find("Duskfall requires a DirectX 8 compatible display adapter."), std::string::npos)
        << run.output();
}

// A nodialog start on stored video settings no render driver can take fails the same way every start: the report
// names the settings file and the keys, so that the player knows what to change or delete. A stored name is
// repeated with its unprintable bytes escaped (a control sequence must not reach the player's terminal) and cut
// when long.
TEST(DuskfallProgramTest, storedVideoSettingsNoDriverTakesEndTheStartNamingTheSettingsFileAndKeys)
{
    struct Row
    {
        const char* name;
        std::string driver; // as the profile's text writes it
        const char* width;
        std::string fragment;
    };
    const std::string longName(10000, 'd');
    const Row rows[] = {
        {"an adapter no driver offers", "Nobody's Adapter", "640",
         "Duskfall.ini: \"Driver\" in section \"Video Settings\" is \"Nobody's Adapter\""},
        {"a display mode of 4294967295 pixels", "DX8 Direct3D Onboard", "4294967295",
         "Duskfall.ini: section \"Video Settings\" holds \"Display Width\" = 4294967295"},
        {"a control sequence and invalid UTF-8", "Ad\\x1b[2J\\x07apter\\xff\\xc3", "640",
         "\"Driver\" in section \"Video Settings\" is \"Ad\\x1b[2J\\x07apter\\xff\\xc3\", which no"},
        {"10000 characters", longName, "640",
         "\"Driver\" in section \"Video Settings\" is \"" + longName.substr(0, 256) +
             "... (10000 bytes in all)\", which no"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const ProgramSession session;
        const std::filesystem::path profile = session.profile().path();
        std::filesystem::create_directories(profile / "Orrery Entertainment");
        std::ofstream(profile / "Orrery Entertainment" / "Duskfall.ini")
            << "[\"Video Settings\"]\n\"Driver\" = \"" << row.driver << "\"\n\"Display Width\" = " << row.width
            << "\n\"Display Height\" = 480\n\"Display Bits Per Pixel\" = 32\n\"CPU Driver\" = 1\n"
            << "\"HW Acceleration Level\" = 4\n";
        ProgramRun run(session, {"-nodialog"}, session.environment());
        ASSERT_TRUE(run.started());
        EXPECT_EQ(run.exitCode(), 1) << run.output();
        EXPECT_NE(run.output().find((profile / "Orrery Entertainment").string()), std::string::npos) << run.output();
        EXPECT_NE(run.output().find(row.fragment), std::string::npos) << run.output();
        EXPECT_EQ(run.output().find_first_of("\x1b\x07\xff\xc3"), std::string::npos) << run.output();
        EXPECT_EQ(run.output().find(longName.substr(0, 257)), std::string::npos) << run.output();
    }
}

struct Picture
{
    int width = 0, height = 0;
    std::vector<unsigned char> rgb;
};

// A binary PPM as the dialog presenter's snapshot hook writes it; empty when the file is not one.
Picture readPpm(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::string magic;
    int maximum = 0;
    Picture picture;
    if (!(in >> magic >> picture.width >> picture.height >> maximum) || magic != "P6" || maximum != 255) {
        return {};
    }
    in.get();
    picture.rgb.resize(static_cast<std::size_t>(picture.width) * picture.height * 3);
    if (!in.read(reinterpret_cast<char*>(picture.rgb.data()), static_cast<std::streamsize>(picture.rgb.size()))) {
        return {};
    }
    return picture;
}

// Every pixel of the rectangle, in dialog units of the start-up dialog's template, that is not the face colour.
int pixelsOtherThan(const Picture& picture, const unsigned char face[3], int x, int y, int cx, int cy)
{
    int count = 0;
    for (int py = int(y * 1.875); py < int((y + cy) * 1.875) && py < picture.height; ++py) {
        for (int px = int(x * 1.75); px < int((x + cx) * 1.75) && px < picture.width; ++px) {
            const unsigned char* p = &picture.rgb[(static_cast<std::size_t>(py) * picture.width + px) * 3];
            count += p[0] != face[0] || p[1] != face[1] || p[2] != face[2];
        }
    }
    return count;
}

TEST(DuskfallProgramTest, theStartUpDialogIsDrawnAndAClickOnPlayStartsTheGame)
{
    const ProgramSession session;
    const ScratchDir output;
    const std::filesystem::path snapshot = output.path() / "dialog.ppm";
    ProgramRun run(session, {"-developer"},
                   session.environment(DF_SILENT_PLUGIN, {"DUSKFALL_DIALOGS=interactive",
                                                          "DUSKFALL_DIALOG_TEST_SNAPSHOT=" + snapshot.string(),
                                                          "DUSKFALL_DIALOG_TEST_CLICK=1"}));
    ASSERT_TRUE(run.started());
    ASSERT_TRUE(run.waitFor("Mode switch: first frame drawn in menu\n")) << run.output();
    run.signal(SIGTERM);
    ASSERT_EQ(run.exitCode(), 0) << run.output();

    const Picture picture = readPpm(snapshot);
    ASSERT_EQ(picture.width, 438) << "250 dialog units";
    ASSERT_EQ(picture.height, 433) << "231 dialog units";
    const unsigned char* corner = &picture.rgb[picture.rgb.size() - 3];
    const unsigned char face[3] = {corner[0], corner[1], corner[2]};
    EXPECT_GT(pixelsOtherThan(picture, face, 0, 0, 250, 231), 20000) << "the dialog is drawn, not blank";
    EXPECT_GT(pixelsOtherThan(picture, face, 0, 0, 250, 70), 20000) << "the picture";
    EXPECT_GT(pixelsOtherThan(picture, face, 100, 88, 135, 12), 500) << "the adapter list";
    EXPECT_GT(pixelsOtherThan(picture, face, 7, 210, 55, 14), 500) << "the Play button";

    bool stored = false;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(session.profile().path())) {
        if (!entry.is_regular_file()) {
            continue;
        }
        std::ifstream in(entry.path());
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        stored = stored || text.find("Display Width") != std::string::npos;
    }
    EXPECT_TRUE(stored) << "Play stores the chosen mode";
}

void writeFile(const std::filesystem::path& file, const char* text)
{
    std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
}

void replaceInFile(const std::filesystem::path& file, const std::string& from, const std::string& to)
{
    std::ifstream in(file, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    const std::size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from << " in " << file;
    text.replace(at, from.size(), to);
    writeFile(file, text.c_str());
}

struct BrokenContent
{
    const char* name;
    const char* fragment; // of the report on standard error
    void (*prepare)(const std::filesystem::path& data);
};

constexpr BrokenContent kBrokenContent[] = {
    {"no data directory", "data", [](const std::filesystem::path& data) { std::filesystem::remove_all(data); }},
    {"a settings record that does not parse", "globalconfig.txt",
     [](const std::filesystem::path& data) {
         std::filesystem::remove(data / "globalconfig.txt");
         std::filesystem::copy_file(DF_CONTENT_DIR "/data/dialogtexts.txt", data / "dialogtexts.txt",
                                    std::filesystem::copy_options::overwrite_existing);
         writeFile(data / "globalconfig.txt", "[camera]\n{\n    FrontPlaneDistance = x\n}\n");
     }},
    {"a broken shared database", "Materials.txt",
     [](const std::filesystem::path& data) { writeFile(data / "SharedDB" / "Materials.txt", "[Default\n"); }},
    // 65536 x 65536 would allocate a thumbnail of 16 GiB before the first frame.
    {"a save-game thumbnail larger than any screen", "\"ScreenShotWidth\"",
     [](const std::filesystem::path& data) {
         replaceInFile(data / "globalconfig.txt", "ScreenShotWidth = 128", "ScreenShotWidth = 65536");
         replaceInFile(data / "globalconfig.txt", "ScreenShotHeight = 96", "ScreenShotHeight = 65536");
     }},
    // The product of a pick-up and such a multiplier is no int: the difficulties are refused as they are read.
    {"an ammunition multiplier past any pocket", "Difficulty.txt: value 1e+30 of \"AmmoFoundMultiplier\"",
     [](const std::filesystem::path& data) {
         replaceInFile(data / "Scripts" / "Difficulty.txt", "AmmoFoundMultiplier = 1.3", "AmmoFoundMultiplier = 1e30");
     }},
    {"a combination particle file cut short", "Combination.rps",
     [](const std::filesystem::path& data) {
         const std::filesystem::path file = data / "Particles" / "Combination.rps";
         std::filesystem::resize_file(file, std::filesystem::file_size(file) / 2);
     }},
    // Names from the files are repeated with their unprintable bytes escaped: a control sequence must not reach the
    // player's terminal.
    {"a menu line of no kind, named with control bytes and invalid UTF-8",
     "[Item\\x1b\\x07\\xff]: no kind of menu line",
     [](const std::filesystem::path& data) {
         replaceInFile(data / "menu" / "menu.txt", "        [Item]\n", "        [Item\x1b\x07\xff]\n");
     }},
    {"a console alias given twice, named with control bytes", "Word 'CLS\\x1b\\xff' is already defined",
     [](const std::filesystem::path& data) {
         replaceInFile(data / "console" / "console.txt", "    cls = X_ConsoleMode->CM_Clear();\n",
                       "    cls\x1b\xff = a;\n    CLS\x1b\xff = b;\n");
     }},
};

// A data folder of the session's own, copied from the staged content: should anything write there meanwhile, the
// copy leaves its shots out and passes over a file that vanishes between listing and copying.
void copyStagedData(const std::filesystem::path& to)
{
    namespace fs = std::filesystem;
    const fs::path from = DF_CONTENT_DIR "/data";
    fs::create_directories(to);
    std::error_code walk;
    for (fs::recursive_directory_iterator it(from, walk), end; !walk && it != end; it.increment(walk)) {
        if (it->path().filename() == "screenshots") {
            it.disable_recursion_pending();
            continue;
        }
        const fs::path target = to / fs::relative(it->path(), from);
        std::error_code vanished;
        if (it->is_directory(vanished)) {
            fs::create_directories(target);
        } else if (!vanished) {
            fs::copy_file(it->path(), target, fs::copy_options::overwrite_existing, vanished);
        }
    }
    ASSERT_FALSE(walk) << walk.message();
}

TEST(DuskfallProgramTest, brokenContentEndsTheStartWithAReportNamingTheFileAndNoCrash)
{
    for (const BrokenContent& row : kBrokenContent) {
        SCOPED_TRACE(row.name);
        const ProgramSession session{"data"};
        ASSERT_NO_FATAL_FAILURE(copyStagedData(session.content() / "data"));
        row.prepare(session.content() / "data");
        ProgramRun run(session, {"-nodialog"}, session.environment(DF_SILENT_PLUGIN));
        ASSERT_TRUE(run.started());
        const int code = run.exitCode();
        EXPECT_NE(code, 0) << run.output();
        EXPECT_NE(code, -1) << "the program ends by itself";
        EXPECT_NE(run.output().find("Exception in"), std::string::npos) << run.output();
        EXPECT_NE(run.output().find(row.fragment), std::string::npos) << run.output();
    }
}

// The pages of the combination system as the program saves them with "savecombinationmaps": under the content
// root's CombinationMaps/CombinedPS, the additive sprites' page first, then the blended sprites' page with its
// alpha page; each sprite lies on its page where its entry's rectangle says. Without the option no folder is made.
TEST(DuskfallProgramTest, savingCombinationMapsWritesThePagesOfTheSampleSprites)
{
    namespace fs = std::filesystem;
    for (const bool save : {false, true}) {
        SCOPED_TRACE(save);
        const ProgramSession session{"data"};
        const std::filesystem::path& launch = session.content();
        ASSERT_NO_FATAL_FAILURE(copyStagedData(launch / "data"));
        std::vector<std::string> arguments = {"-nodialog"};
        if (save) {
            arguments.push_back("-savecombinationmaps");
        }
        ProgramRun run(session, arguments, session.environment(DF_SILENT_PLUGIN, {"DUSKFALL_QUIT_FRAME=3"}));
        ASSERT_TRUE(run.started());
        ASSERT_EQ(run.exitCode(), 0) << run.output();
        const fs::path folder = launch / "CombinationMaps" / "CombinedPS";
        if (!save) {
            EXPECT_FALSE(fs::exists(launch / "CombinationMaps"));
            continue;
        }
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder)) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        ASSERT_EQ(names,
                  (std::vector<std::string>{"PSCombination01.tga", "PSCombination02.tga", "PSCombination02Alpha.tga"}));

        // The entries' rectangles, from the same file combined here.
        RecordingConfig::reset();
        RecordingEngine engine;
        const PS_ParticleSystem combination((launch / "data" / "Particles" / "Combination.rps").c_str(),
                                            PS_ParticleSystem::kGravity);
        const PS_System& system = combination.getConfiguration()->system;
        ASSERT_EQ(system.getEmissionCount(), int(particlesamples::sprites().size()));
        for (int e = 0; e < system.getEmissionCount(); ++e) {
            const PS_CombinedTexture& entry = *system.getEmission(e).particle->variants[0].entries[0];
            const particlesamples::Sprite& sprite = particlesamples::sprite(entry.colourName);
            SCOPED_TRACE(sprite.name);
            const bool blended = sprite.colourMode == 0;
            const std::string page = blended ? "PSCombination02" : "PSCombination01";
            const G_Image colour((folder / (page + ".tga")).c_str());
            ASSERT_EQ(colour.getWidth(), entry.page->width);
            ASSERT_EQ(colour.getHeight(), entry.page->height);
            const int left = int(std::lround(entry.left * float(entry.page->width)));
            const int top = int(std::lround(entry.top * float(entry.page->height)));
            std::unique_ptr<G_Image> alpha;
            if (blended) {
                alpha = std::make_unique<G_Image>((folder / (page + "Alpha.tga")).c_str());
            }
            int different = 0;
            for (int y = 0; y < sprite.height; ++y) {
                for (int x = 0; x < sprite.width; ++x) {
                    const std::size_t at = (std::size_t(y) * std::size_t(sprite.width) + std::size_t(x)) * 4;
                    different += std::memcmp(colour.getPixel(left + x, top + y), &sprite.colour[at], 4) != 0;
                    if (alpha) {
                        different += std::memcmp(alpha->getPixel(left + x, top + y), &sprite.alpha[at], 4) != 0;
                    }
                }
            }
            EXPECT_EQ(different, 0) << "pixels of the page that are not the sprite's";
        }
    }
}
} // namespace
