#pragma once

// The duskfall program started headless with a save of the docks, drawing through the render-driver plug-in beside
// it, played by the input hook: the fixture that writes the save, runs the program on it and reads back the
// console's stored lines and the screenshots, and the input hook's items that type statements into the console.

#include "tests/program/ProgramSaveGameFixture.h"

#include "weapons/X_WeaponArsenal.h"

#include "G_Image.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

// One shot of the screenshot hook: the statistics of the frame drawn before it, and the picture.
struct ProgramShot
{
    int polygons = 0;
    int primitives = 0;
    std::string file;
};

class ProgramRunningDocksTest : public ProgramSaveGameFixture
{
protected:
    // Runs the program in the fixture's session on the save with the input hook's list and the quit hook at
    // quitFrame, each of extra replacing a variable of the run's or added, with the developer option unless asked
    // not to; answers its output.
    std::string play(const std::string& saveFile, const std::string& events, int quitFrame,
                     const std::vector<std::string>& extra = {}, bool developer = true)
    {
        std::vector<std::string> environment = m_session.environment(
            "", {"DUSKFALL_INPUT_EVENTS=" + events, "DUSKFALL_QUIT_FRAME=" + std::to_string(quitFrame)});
        setVariables(environment, extra);
        // The start-up clip is skipped: its sound has an output device of its own, which under the disk audio driver
        // writes into the same recording as the game's and can overwrite the sounds a test measures.
        std::vector<std::string> arguments = {"-nodialog", "-skipstartup", saveFile};
        if (developer) {
            arguments.insert(arguments.begin() + 1, "-developer");
        }
        ProgramRun run(m_session, arguments, environment);
        EXPECT_TRUE(run.started());
        EXPECT_EQ(run.exitCode(), 0) << run.output();
        EXPECT_EQ(run.output().find("DUSKFALL_INPUT_EVENTS: cannot read"), std::string::npos) << run.output();
        return run.output();
    }
    // The console's stored lines, oldest first, as the last statement of a run wrote them.
    std::string consoleLines() const { return m_session.consoleLines(); }
    // The quick save F5 writes, kept under that name in this test's folder.
    std::string quickSave(const std::string& name)
    {
        press(0x74); // F5
        for (int i = 0; i < 5; ++i) {
            frame();
        }
        const std::filesystem::path slot =
            modeSwitch().getSaveGames()->getSlotFileName(Duskfall_SaveGameInterface::getQuickSaveSlot()).c_str();
        const std::filesystem::path kept = m_saves.path() / name;
        std::error_code error;
        std::filesystem::copy_file(slot, kept, std::filesystem::copy_options::overwrite_existing, error);
        EXPECT_FALSE(error) << slot << ": " << error.message();
        return kept.string();
    }
    // The docks entered through the program's modes, the guard standing; the player holds the pistol when asked.
    void standInDocks(Duskfall_GameMode*& game, bool pistolInHand)
    {
        ASSERT_NO_FATAL_FAILURE(startDocks(game));
        const X_Character& guard = *game->findCharacterByName("Guard")->character;
        for (int i = 0; i < 50 && guard.isAirborne(); ++i) {
            frame();
        }
        ASSERT_FALSE(guard.isAirborne());
        if (pistolInHand) {
            // Picked-up guns are not yet taken in hand by the player's input: this line puts the pistol there.
            send("player->C_RemoveAllWeapons( Pistol );");
            frame();
            ASSERT_NE(game->getPlayer()->getWeaponArsenal()->getActiveWeapon(), nullptr);
        }
    }
    // The docks' quick save with the pistol in the player's hand; the application has quit again.
    std::string armedSave()
    {
        Duskfall_GameMode* game = nullptr;
        standInDocks(game, true);
        const std::string save = quickSave("armed.dfs");
        EXPECT_EQ(quitAndRun(), 0);
        return save;
    }
    // Every shot of a run's output, in order.
    static std::vector<ProgramShot> shots(const std::string& output)
    {
        std::vector<ProgramShot> found;
        const std::regex statistics("Screenshot frame: ([0-9]+) polygons rendered in ([0-9]+) primitives\n");
        for (auto it = std::sregex_iterator(output.begin(), output.end(), statistics); it != std::sregex_iterator();
             ++it) {
            found.push_back({std::stoi((*it)[1]), std::stoi((*it)[2]), {}});
        }
        const std::regex saved("Screenshot saved as ([^\n]+)\n");
        std::size_t i = 0;
        for (auto it = std::sregex_iterator(output.begin(), output.end(), saved);
             it != std::sregex_iterator() && i < found.size(); ++it) {
            found[i++].file = (*it)[1];
        }
        return found;
    }

    const ScratchDir m_saves;
};

// The output with the device's gaps taken out from frame `from` on: under the fixed-frame hook the sounds are mixed
// a frame's stretch at a time, and whenever the frames came slower than the output plays, the disk driver wrote
// silence of its own between them. Mixed sound is never a few frames exactly zero on both channels while it sounds;
// the silence after the sounds have ended goes too, and the missing end reads as silence.
inline std::vector<float> withoutOutputGaps(const std::vector<float>& samples, std::size_t from, std::size_t frames)
{
    constexpr std::size_t kLongestMixedSilence = 4;
    std::vector<float> kept(samples.begin(),
                            samples.begin() + static_cast<std::ptrdiff_t>(2 * std::min(from, samples.size() / 2)));
    std::size_t run = 0;
    for (std::size_t i = from; i < samples.size() / 2; ++i) {
        run = samples[2 * i] == 0.0f && samples[2 * i + 1] == 0.0f ? run + 1 : 0;
        kept.push_back(samples[2 * i]);
        kept.push_back(samples[2 * i + 1]);
        if (run == kLongestMixedSilence) {
            kept.resize(kept.size() - 2 * run);
        } else if (run > kLongestMixedSilence) {
            kept.resize(kept.size() - 2);
        }
    }
    if (kept.size() < 2 * (from + frames)) {
        kept.resize(2 * (from + frames), 0.0f);
    }
    return kept;
}

// The text with each run of white space as one space.
inline std::string words(const std::string& text)
{
    std::istringstream in(text);
    std::string joined;
    std::string word;
    while (in >> word) {
        joined += (joined.empty() ? "" : " ") + word;
    }
    return joined;
}

// The statements typed at frame, each after the one before, then the console's lines written to the session's
// console file.
inline std::string consoleSession(int frame, const std::vector<std::string>& statements)
{
    // The developer's start shows the console without the input: F12 fades it out, and once it has gone F12 shows
    // it with the input and the command line.
    std::string events;
    for (const int at : {frame, frame + 20}) {
        events += std::to_string(at) + ":press:0x7B;" + std::to_string(at + 1) + ":release:0x7B;";
    }
    frame += 25;
    for (const std::string& statement : statements) {
        frame = typeStatement(events, frame, statement);
    }
    typeStatement(events, frame, consoleDumpStatement());
    return events;
}

// How many times the text stands in the output.
inline std::size_t occurrences(const std::string& output, const std::string& text)
{
    std::size_t n = 0;
    for (std::size_t at = output.find(text); at != std::string::npos; at = output.find(text, at + 1)) {
        ++n;
    }
    return n;
}

// The lit pixels where a refusal runs along the menu's tool tip's row (menu.txt: from x 20 up to the row ending at
// y 468) in its small light letters, past where a line's own tool tip would end; the load page without one is dark
// there.
inline int litAlongTheFoot(const G_Image& shot)
{
    int pixels = 0;
    for (int y = 452; y < 470; ++y) {
        for (int x = 320; x < 640; ++x) {
            const unsigned char* c = shot.getPixel(x, y);
            pixels += c[0] > 100 && c[1] > 100 && c[2] > 100 ? 1 : 0;
        }
    }
    return pixels;
}

// The mean difference of the two 640-pixel-wide shots' channels over the rows [y0, y1).
inline double meanDifference(const G_Image& a, const G_Image& b, int y0, int y1)
{
    double difference = 0.0;
    for (int y = y0; y < y1; ++y) {
        for (int x = 0; x < 640; ++x) {
            const unsigned char* p = a.getPixel(x, y);
            const unsigned char* q = b.getPixel(x, y);
            difference += std::abs(p[0] - q[0]) + std::abs(p[1] - q[1]) + std::abs(p[2] - q[2]);
        }
    }
    return difference / (3.0 * 640 * (y1 - y0));
}
