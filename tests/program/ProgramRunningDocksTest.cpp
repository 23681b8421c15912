// The duskfall program started headless with a save of the docks, drawing through the render-driver plug-in beside
// it, played by the input hook: statements typed into the developer console, the player walked and the pistol
// fired; what the level did is read from the console's stored lines, the screenshots with their statistics lines
// and the sound the program played into a file.

#include "tests/program/ProgramRunningDocks.h"

#include "tests/hud/HudShownText.h"

#include "cameras/Duskfall_PlayerCamera.h"
#include "hud/Duskfall_HUDFadeLayer.h"
#include "hud/Duskfall_HUDMode.h"
#include "level/Duskfall_Level.h"
#include "menus/Duskfall_MenuMode.h"
#include "messages/X_MaterialDependentMessageBase.h"
#include "modes/Duskfall_HUDModeMessage.h"
#include "scripting/X_LevelRuntimeDynamicObject.h"
#include "scripting/X_LevelRuntimeFSM.h"
#include "scripting/X_LevelRuntimeTrigger.h"
#include "weapons/X_WeaponArsenal.h"

#include "P_Text.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>

namespace {

// From the save, in the running docks: the guard's behaviour set by name passes its check and its dump names it;
// a behaviour no enemy knows is refused with its text, the guard keeping the one it has. A game speed past the
// fastest (which would make a frame's step endless) and a save slot the menu does not show are refused with their
// texts, and the game goes on to its quit frame; a pick-up of every round an int holds fills the guard's pocket.
TEST_F(ProgramRunningDocksTest, theConsoleSetsTheGuardsBehaviourAndRefusesUnknownOnesGamesTooFastAndSlotsNotShown)
{
    std::string saveFile;
    ASSERT_NO_FATAL_FAILURE(writeDocksQuickSave(saveFile));
    const std::string output = play(saveFile,
                                    consoleSession(100, {"Guard->C_SetStateMachine( Crouch );", "Guard->C_Dump();",
                                                         "Guard->C_SetStateMachine( NoSuchBehaviour );", "Guard->C_Dump();",
                                                         "Duskfall_GameMode->GM_ChangeGlobalGameSpeed( 1e30, 0 );",
                                                         "X_ModeSwitch->S_SaveGame( 999999 );",
                                                         "Guard->C_PickupAmmo( Pistol, 2147483647 );"}),
                                    260);
    const std::string lines = consoleLines();
    EXPECT_NE(words(lines).find("Error: GM_ChangeGameSpeed speed can't be above 10 (1e+30, 0)"), std::string::npos)
        << lines;
    EXPECT_NE(words(lines).find("Error: Invalid save slot: 999999. The slots are 0, 1, 2, 3, 4, 5, 6, 7, 8."),
              std::string::npos)
        << lines;
    const std::size_t pickUp = lines.find("Guard->C_PickupAmmo( Pistol, 2147483647 );");
    ASSERT_NE(pickUp, std::string::npos) << lines;
    EXPECT_EQ(lines.find("Error", pickUp), std::string::npos) << lines;
    EXPECT_FALSE(std::filesystem::exists(m_session.profile().path() / "Duskfall Savegames" / "savegame999999.dfs"));
    ASSERT_FALSE(lines.empty()) << output;
    const std::size_t set = lines.find("Guard->C_SetStateMachine( Crouch );");
    const std::size_t firstDump = lines.find("\nState machine: ", set);
    const std::size_t refused = lines.find("Guard->C_SetStateMachine( NoSuchBehaviour );", set);
    ASSERT_NE(set, std::string::npos) << lines;
    ASSERT_NE(firstDump, std::string::npos) << lines;
    ASSERT_NE(refused, std::string::npos) << lines;
    EXPECT_EQ(lines.find("Error", set), lines.find("Error", refused)) << "the first passes its check\n" << lines;
    const std::string crouching = "\nState machine: Crouch\n  Current state:";
    EXPECT_EQ(lines.substr(firstDump, crouching.size()), crouching) << lines;
    // The console wraps the error at its window's width.
    EXPECT_NE(words(lines.substr(refused)).find("Error: State machine \"NoSuchBehaviour\" not defined. See AI state machine "
                                                "documentation for a list of valid state machines."),
              std::string::npos)
        << lines;
    EXPECT_NE(lines.find(crouching, refused), std::string::npos) << "kept\n" << lines;
}

// From the save, in the running docks: C_Kill with a death animation the characters lack is refused naming the
// object each line addressed, the Foreman and the Guard (the one skin, Thug) and the player; each lives on.
TEST_F(ProgramRunningDocksTest, aKillWithADeathAnimationTheCharacterLacksIsRefusedNamingTheCharacterAddressed)
{
    std::string saveFile;
    ASSERT_NO_FATAL_FAILURE(writeDocksQuickSave(saveFile));
    const struct
    {
        const char* line;
        const char* name;
        int animation;
    } rows[] = {
        {"Foreman->C_Kill( 3 );", "Foreman", 3},
        {"Guard->C_Kill( 0 );", "Guard", 0},
        {"player->C_Kill( 3 );", "player", 3},
    };
    std::vector<std::string> statements;
    for (const auto& row : rows) {
        statements.push_back(row.line);
    }
    for (const char* dumped : {"Foreman->C_Dump();", "Guard->C_Dump();", "player->C_Dump();"}) {
        statements.push_back(dumped);
    }
    play(saveFile, consoleSession(100, statements), 280);
    const std::string lines = consoleLines();
    for (const auto& row : rows) {
        SCOPED_TRACE(row.line);
        const std::size_t at = lines.find(std::string("> ") + row.line);
        ASSERT_NE(at, std::string::npos) << lines;
        // What the console answered before the next statement's echo, wrapped at its window's width.
        const std::string answer = words(lines.substr(at, lines.find("\n> ", at) - at));
        EXPECT_EQ(answer, words(std::string("> ") + row.line) + " Error: Character \"" + row.name +
                              "\" tried to set invalid death animation (" + std::to_string(row.animation) +
                              ") Valid animations are 1=CustomDeath1 and 2=CustomDeath2")
            << lines;
    }
    // The dumps' health: nobody died of a refused line.
    const std::regex health(R"(\n Normalized health: +([0-9.]+))");
    int alive = 0;
    for (auto it = std::sregex_iterator(lines.begin(), lines.end(), health); it != std::sregex_iterator(); ++it) {
        alive += std::stof((*it)[1]) > 0.0f ? 1 : 0;
    }
    EXPECT_EQ(alive, 3) << lines;
}

} // namespace

namespace {

// Where a chunk the reading entered begins, for each chunk entered: a forged value of another length grows them all.
using ChunkHeaders = std::vector<unsigned>;

void enterChunk(O_MemoryFile& file, unsigned id, ChunkHeaders* headers)
{
    if (headers) {
        headers->push_back(file.getPosition());
    }
    file.openChunk(id);
}

// Past the save's header chunk into the game mode's, behind its level name and input flag: where its nested chunks
// begin.
void openGameState(O_MemoryFile& file, ChunkHeaders* headers = nullptr)
{
    file.openChunk(1);
    file.skipChunk();
    enterChunk(file, Duskfall_GameMode::kStateChunk, headers);
    std::os level;
    bool unbound = false;
    file >> level >> unbound;
}

// Into the named character's runtime-object chunk, at its placement.
void openCharacterPlacement(O_MemoryFile& file, const std::string& character, ChunkHeaders* headers = nullptr)
{
    openGameState(file, headers);
    enterChunk(file, 0x11, headers); // the characters
    for (;;) {
        file.openChunk(0x12);
        std::os name;
        file >> name;
        file.skipChunk();
        if (name == character.c_str()) {
            break;
        }
        for (int part = 0; part < 3; ++part) { // the character's, its local input's and its input object's saves
            file.peekChunk();
            file.skipChunk();
        }
    }
    enterChunk(file, X_Character::kChunk, headers);
    enterChunk(file, X_LevelRuntimeObjectBase::kChunk, headers);
}

// The save with the named character's saved x put at not-a-number, written as the copy: what the audit's forged
// saves held, with which the enemies fell at once.
void writeWithCharacterAtNotANumber(const std::string& save, const std::string& character, const std::string& copy)
{
    O_MemoryFile file(save.c_str());
    openCharacterPlacement(file, character);
    // The placement's rotation rows, then its translation.
    const unsigned x = file.getPosition() + 9 * 4;
    std::string bytes(reinterpret_cast<const char*>(file.getData()), file.getSize());
    const float nan = std::nanf("");
    std::memcpy(&bytes[x], &nan, sizeof nan);
    std::ofstream(copy, std::ios::binary) << bytes;
}

// The save with the room the player stands in renamed to one the docks lack (its first letter turned), written as
// the copy: such a save loaded, and the first frame ended the program in the player camera.
void writeWithPlayerInAnUnknownRoom(const std::string& save, const std::string& copy)
{
    O_MemoryFile file(save.c_str());
    openCharacterPlacement(file, "player");
    // Behind the placement's rotation rows and translation, the room's name after its 4-byte length.
    const unsigned room = file.getPosition() + 12 * 4 + 4;
    std::string bytes(reinterpret_cast<const char*>(file.getData()), file.getSize());
    ASSERT_NE(bytes[room], 'X');
    bytes[room] = 'X';
    std::ofstream(copy, std::ios::binary) << bytes;
}

// The save with the room the player stands in renamed to 300 letters the docks lack, written as the copy: the name's
// length and the sizes of the chunks around it grow with it, so that only the name is wrong.
void writeWithPlayerInARoomOfALongName(const std::string& save, const std::string& copy)
{
    O_MemoryFile file(save.c_str());
    ChunkHeaders headers;
    openCharacterPlacement(file, "player", &headers);
    const unsigned room = file.getPosition() + 12 * 4;
    std::string bytes(reinterpret_cast<const char*>(file.getData()), file.getSize());
    const auto le32 = [&bytes](std::size_t at) {
        std::uint32_t value = 0;
        std::memcpy(&value, &bytes[at], sizeof value);
        return value;
    };
    const auto putLe32 = [&bytes](std::size_t at, std::uint32_t value) {
        std::memcpy(&bytes[at], &value, sizeof value);
    };
    const std::string name(300, 'R');
    const std::uint32_t length = le32(room);
    ASSERT_LT(length, name.size());
    bytes.replace(room + 4, length, name);
    putLe32(room, static_cast<std::uint32_t>(name.size()));
    for (const unsigned header : headers) {
        putLe32(header + 8, le32(header + 8) + static_cast<std::uint32_t>(name.size() - length));
    }
    std::ofstream(copy, std::ios::binary) << bytes;
}

// The save with the first point of the player camera's follow spline put at not-a-number, written as the copy: with
// such a save the whole scene was drawn black and the next quick save carried the point on.
void writeWithCameraAtNotANumber(const std::string& save, const std::string& copy)
{
    O_MemoryFile file(save.c_str());
    openGameState(file);
    // The characters, the level's state, the projectiles, the decals and the audio come before the camera.
    for (int part = 0; part < 5; ++part) {
        file.peekChunk();
        file.skipChunk();
    }
    file.openChunk(Duskfall_PlayerCamera::kChunk);
    const unsigned x = file.getPosition();
    std::string bytes(reinterpret_cast<const char*>(file.getData()), file.getSize());
    const float nan = std::nanf("");
    std::memcpy(&bytes[x], &nan, sizeof nan);
    std::ofstream(copy, std::ios::binary) << bytes;
}

// The save with the game mode's input-unbound flag, the first flag of the save, put at 2, written as the copy: a byte
// no game writes for a flag, which used to read as set.
void writeWithFlagAtTwo(const std::string& save, const std::string& copy)
{
    O_MemoryFile file(save.c_str());
    openGameState(file); // up to and with the flag
    std::string bytes(reinterpret_cast<const char*>(file.getData()), file.getSize());
    bytes[file.getPosition() - 1] = 2;
    std::ofstream(copy, std::ios::binary) << bytes;
}

// The save with the player's name in the characters chunk turned ("Xlayer"), written as the copy: such a save loaded
// the docks' player at the level's start under the saved world, dead at once, and no quick save could be made.
void writeWithPlayerRenamed(const std::string& save, const std::string& copy)
{
    O_MemoryFile file(save.c_str());
    openGameState(file);
    file.openChunk(0x11); // the characters
    for (;;) {
        file.openChunk(0x12);
        const unsigned at = file.getPosition();
        std::os name;
        file >> name;
        file.skipChunk();
        if (name == "player") {
            std::string bytes(reinterpret_cast<const char*>(file.getData()), file.getSize());
            bytes[at + 4] = 'X';
            std::ofstream(copy, std::ios::binary) << bytes;
            return;
        }
        for (int part = 0; part < 3; ++part) {
            file.peekChunk();
            file.skipChunk();
        }
    }
}

// The save with every saved name "player" turned ("Xlayer"), written as the copy: the guard's input names the player
// it fights too, and the refusal is found two chunks deep in it.
void writeWithPlayerRenamedEverywhere(const std::string& save, const std::string& copy)
{
    std::ifstream in(save, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string name("\x06\0\0\0player", 10); // a saved name: its length, then its characters
    for (std::size_t at = bytes.find(name); at != std::string::npos; at = bytes.find(name, at + 1)) {
        bytes[at + 4] = 'X';
    }
    std::ofstream(copy, std::ios::binary) << bytes;
}

// A save forged where an audit found forged values loading, what its refusal starts with on standard error and how
// it ends there, what the player reads of it after "savegame003.dfs cannot be loaded: " (the HUD's quotes single)
// and, where given, how the HUD's text ends.
struct ForgedSave
{
    const char* name;
    void (*write)(const std::string& save, const std::string& copy);
    const char* why;
    const char* whyEnd;
    const char* shown;
    const char* hudEnd = nullptr;
};

const ForgedSave kForgedSaves[] = {
    {"PlayerAtNotANumber",
     [](const std::string& save, const std::string& copy) { writeWithCharacterAtNotANumber(save, "player", copy); },
     "savegame003.dfs: runtime-object chunk at byte ", " holds nan, expected -1e+06 to 1e+06",
     "runtime-object chunk at byte "},
    {"CameraAtNotANumber", &writeWithCameraAtNotANumber,
     "savegame003.dfs: player camera chunk: follow-spline point at byte ", " holds nan, expected -1e+06 to 1e+06",
     "player camera chunk: follow-spline point"},
    {"FlagAtTwo", &writeWithFlagAtTwo, "savegame003.dfs: game-mode chunk: input-unbound flag at byte ",
     " holds 2, expected 0 to 1", "game-mode chunk: input-unbound flag at byte "},
    {"PlayerInAnUnknownRoom", &writeWithPlayerInAnUnknownRoom, "savegame003.dfs: runtime-object chunk at byte ",
     " names \"Xuay\", which the level lacks", "runtime-object chunk at byte "},
    {"PlayerInARoomOfALongName", &writeWithPlayerInARoomOfALongName, "savegame003.dfs: runtime-object chunk at byte ",
     "RRRR... (300 bytes in all)\", which the level lacks", "runtime-object chunk at byte ",
     "RRRRRRRRRRRRRRRR...', which the level lacks"},
    {"PlayerRenamed", &writeWithPlayerRenamed, "savegame003.dfs: characters chunk at byte ",
     " names no character \"player\", the level's player", "characters chunk at byte "},
    {"PlayerRenamedEverywhere", &writeWithPlayerRenamedEverywhere,
     "savegame003.dfs: Duskfall_ArtificialPlayerInput chunk at byte ", " names \"Xlayer\", which the level lacks",
     "Duskfall_AIMovementTarget chunk: target character at byte "},
};

void PrintTo(const ForgedSave& save, std::ostream* out)
{
    *out << save.name;
}

class ProgramForgedSaveTest : public ProgramRunningDocksTest, public ::testing::WithParamInterface<ForgedSave>
{
protected:
    // The forged save as savegame003.dfs in the program's save folder (its documents folder is its home, the
    // profile's folder); nothing after a fatal failure.
    std::string writeForgedSave()
    {
        std::string saveFile;
        writeDocksQuickSave(saveFile);
        if (HasFatalFailure()) {
            return {};
        }
        const std::filesystem::path folder = m_session.profile().path() / "Duskfall Savegames";
        std::filesystem::create_directories(folder);
        const std::string broken = (folder / "savegame003.dfs").string();
        GetParam().write(saveFile, broken);
        return broken;
    }
};

// A forged save: named on the command line it leaves no level, and the menu comes up with the reason where the tool
// tips show; chosen on the menu's Load page over the running docks it is refused on that page, which stays; typed as
// a load into the console of the running docks the HUD says why. Nothing says the game loaded, the running docks go
// on as they were and the file never becomes the last saved game.
TEST_P(ProgramForgedSaveTest, isRefusedOnTheCommandLineTheLoadPageAndTheConsoleAndTheDocksGoOn)
{
    const std::string broken = writeForgedSave();
    ASSERT_FALSE(HasFatalFailure());

    // The developer's start shows the console without its input: F12 sends it away at once. Root page lines: New
    // game, Resume, Save game, Load game, Options, Developer, Quit.
    std::string events = "10:press:0x7B;11:release:0x7B;";
    for (const auto& [frame, key] : std::vector<std::pair<int, std::string>>{
             {60, "0x0D"},  // New game: its page opens on Normal
             {80, "0x0D"},  // Normal: the docks start
             {230, "E"},    // the intro flight skipped
             {420, "0x1B"}, // the menu over the docks, on New game
             {460, "0x28"}, // Resume
             {470, "0x28"}, // Save game
             {480, "0x28"}, // Load game
             {490, "0x0D"}, // its page, on slot 1: the broken save
             {530, "0x0D"}, // refused: the page again, with the reason
             {640, "0x1B"}, // the root page, on Load game
             {660, "0x26"}, // Save game
             {670, "0x26"}, // Resume
             {680, "0x0D"}, // back in the docks
             {740, "0x7B"}, // the console with its input
         }) {
        events += std::to_string(frame) + ":press:" + key + ";" + std::to_string(frame + 2) + ":release:" + key + ";";
    }
    int frame = 750;
    for (const char* statement : {"X_ModeSwitch->S_LoadGame( 3 );", "Duskfall_GameMode->GM_Dump();"}) {
        frame = typeStatement(events, frame, statement);
        frame += 40; // the load runs at the next frame
    }
    typeStatement(events, frame, consoleDumpStatement());
    enum Shot
    {
        kCommandLineRefused,
        kLoadPage,
        kLoadPageRefused,
        kDocksGoOn,
        kShotCount
    };
    const std::string output = play(broken, events, frame + 20,
                                    {"DUSKFALL_FRAME_SECONDS=0.02", "DUSKFALL_SCREENSHOT_FRAMES=40,515,620,730"});

    const auto count = [&output](const std::string& text) { return occurrences(output, text); };
    const std::string why = GetParam().why;
    EXPECT_EQ(count(why), 3u) << "reported whole three times\n" << output;
    EXPECT_EQ(count("HUD: savegame003.dfs cannot be loaded: " + std::string(GetParam().shown)), 1u)
        << "the last also on the HUD, leading with what is wrong\n"
        << output;
    if (const char* end = GetParam().hudEnd) {
        const std::size_t at = output.find("HUD: savegame003.dfs cannot be loaded: ");
        ASSERT_NE(at, std::string::npos) << output;
        const std::string line = output.substr(at, output.find('\n', at) - at);
        EXPECT_EQ(line.substr(line.size() - std::min(line.size(), std::strlen(end))), end) << line;
    }
    EXPECT_EQ(count("HUD: Game loaded"), 0u) << output;
    EXPECT_EQ(count("Mode switch: menu is the current mode"), 3u) << "the start, Escape and the refusal\n" << output;

    const std::vector<ProgramShot> taken = shots(output);
    ASSERT_EQ(taken.size(), std::size_t(kShotCount)) << output;
    std::vector<std::unique_ptr<G_Image>> pictures;
    for (const ProgramShot& shot : taken) {
        pictures.push_back(std::make_unique<G_Image>(shot.file.c_str()));
    }
    EXPECT_GT(litAlongTheFoot(*pictures[kCommandLineRefused]), 60);
    EXPECT_EQ(litAlongTheFoot(*pictures[kLoadPage]), 0);
    EXPECT_GT(litAlongTheFoot(*pictures[kLoadPageRefused]), 60);
    // The same page before and after: its lines, slot 1 with the file's time stamp, above the tool tip's row.
    EXPECT_LT(meanDifference(*pictures[kLoadPage], *pictures[kLoadPageRefused], 100, 400), 2.0)
        << "the load page stays";
    // Back in the docks the quay is drawn: a view from a camera at not-a-number was black nearly whole.
    int black = 0;
    for (int y = 0; y < 480; ++y) {
        for (int x = 0; x < 640; ++x) {
            const unsigned char* c = pictures[kDocksGoOn]->getPixel(x, y);
            black += c[0] < 8 && c[1] < 8 && c[2] < 8 ? 1 : 0;
        }
    }
    EXPECT_LT(black, 640 * 480 / 10) << "black pixels of the docks after the refusal";

    // The docks went on, every character somewhere in them.
    const std::string lines = consoleLines();
    const std::size_t dump = lines.find("Duskfall_GameMode->GM_Dump();");
    ASSERT_NE(dump, std::string::npos) << lines;
    EXPECT_NE(lines.find("Name: Guard", dump), std::string::npos) << lines;
    EXPECT_NE(lines.find("Position:", dump), std::string::npos) << lines;
    EXPECT_EQ(lines.find("nan", dump), std::string::npos) << lines;
    EXPECT_EQ(lines.find("Error", lines.find("X_ModeSwitch->S_LoadGame( 3 );")), std::string::npos) << lines;

    std::ifstream stream(m_session.profile().path() / "Orrery Entertainment" / "Duskfall.ini");
    const std::string profile((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
    EXPECT_EQ(profile.find("savegame003.dfs"), std::string::npos) << profile;
}

// Without the developer option the verbose output is off, but a refusal still reaches standard error, whole and once:
// the forged save named on the command line leaves no level, the menu comes up with the reason on its foot, and the
// program ends as asked.
TEST_P(ProgramForgedSaveTest, withoutTheDeveloperOptionItsRefusalOnTheCommandLineIsOnStandardErrorWhole)
{
    const std::string broken = writeForgedSave();
    ASSERT_FALSE(HasFatalFailure());
    const std::string output = play(broken, "", 60, {"DUSKFALL_SCREENSHOT_FRAMES=40"}, false);
    const std::size_t at = output.find(GetParam().why);
    ASSERT_NE(at, std::string::npos) << output;
    EXPECT_EQ(output.find(GetParam().why, at + 1), std::string::npos) << "once\n" << output;
    const std::string line = output.substr(at, output.find('\n', at) - at);
    const std::string end = GetParam().whyEnd;
    EXPECT_EQ(line.substr(line.size() - std::min(line.size(), end.size())), end) << "whole, to its cause\n" << output;
    const std::vector<std::filesystem::path> taken = m_session.screenshots();
    ASSERT_EQ(taken.size(), 1u) << output;
    EXPECT_GT(litAlongTheFoot(G_Image(taken[0].string().c_str())), 60) << "the menu with the reason on its foot";
}

// A save whose player stands in a room of a 300-letter name, loaded with F9 over the running docks: the HUD says
// which file and what is wrong in it, the name shortened and marked where it was, and the text ends as the cause
// does, on the print lines, none of them cut.
TEST_F(ProgramRunningDocksTest, aForgedSaveOfALongRoomNameLoadedByF9ShowsOnTheHUDWhatIsWrongInIt)
{
    Duskfall_GameMode* game = nullptr;
    ASSERT_NO_FATAL_FAILURE(startDocks(game));
    const Duskfall_SaveGameInterface& saves = *modeSwitch().getSaveGames();
    press(0x74); // F5
    for (int i = 0; i < 5; ++i) {
        frame();
    }
    const std::string quick = saves.getSlotFileName(Duskfall_SaveGameInterface::getQuickSaveSlot()).c_str();
    ASSERT_NO_FATAL_FAILURE(writeWithPlayerInARoomOfALongName(quick, quick));
    press(0x78); // F9 asks
    press(0x78); // and loads
    for (int i = 0; i < 10; ++i) {
        frame();
    }
    ASSERT_TRUE(game->isLevelRunning());
    ASSERT_EQ(modeSwitch().getCurrentModeName(), "game");
    const auto* hud = dynamic_cast<Duskfall_HUDMode*>(modeSwitch().findMode("HUD"));
    ASSERT_NE(hud, nullptr);
    std::string shown;
    for (const std::string& line : hudShownLines(hud->getDisplays()->print)) {
        shown += (shown.empty() ? "" : " ") + line;
    }
    const std::string lead = std::filesystem::path(quick).filename().string() + " cannot be loaded: ";
    const std::size_t at = shown.find(lead);
    ASSERT_NE(at, std::string::npos) << shown;
    const std::string refusal = shown.substr(at);
    EXPECT_NE(refusal.find(" names '" + std::string(16, 'R')), std::string::npos) << refusal;
    EXPECT_NE(refusal.find("R...', which the level lacks"), std::string::npos) << refusal;
    const std::string cause = ", which the level lacks";
    EXPECT_EQ(refusal.substr(refusal.size() - cause.size()), cause) << refusal;
    EXPECT_EQ(quitAndRun(), 0);
}

// Forged saves chosen on the Load page over the running docks, in the program's modes: the page stays, and its foot
// leads with the file and ends with what is wrong, on its two lines, nothing of it cut at their end. The chunks a
// cause two chunks deep in the guard's input was found in follow where the foot has room; a room's name of 300 bytes
// gives way, down to its beginning, "..." marking where.
TEST_F(ProgramRunningDocksTest, aForgedSavesRefusalOnTheLoadPageLeadsWithTheFileAndWhatIsWrong)
{
    Duskfall_GameMode* game = nullptr;
    ASSERT_NO_FATAL_FAILURE(startDocks(game));
    Duskfall_SaveGameInterface& saves = *modeSwitch().getSaveGames();
    const int quick = Duskfall_SaveGameInterface::getQuickSaveSlot();
    ASSERT_TRUE(saves.save(quick, "Docks", true));
    auto* menu = dynamic_cast<Duskfall_MenuMode*>(modeSwitch().findMode("menu"));
    ASSERT_NE(menu, nullptr);
    const struct
    {
        const char* name;
        void (*write)(const std::string& save, const std::string& copy);
        std::vector<int> keys; // to the refusal
        std::string lead;
        std::string held;
        std::string end;
    } rows[] = {
        // Escape: the menu over the docks, on New game; Load game is three lines down, and its page opens on slot 1.
        {"a name two chunks deep",
         &writeWithPlayerRenamedEverywhere,
         {0x1B, 0x28, 0x28, 0x28, 0x0D, 0x0D},
         "savegame003.dfs cannot be loaded: Duskfall_AIMovementTarget chunk: target character at byte ",
         "names \"Xlayer\", which the level lacks - in Duskfall_ArtificialPlayerInput chunk at byte ",
         "..."},
        // The page stays, on slot 1.
        {"a room's name of 300 bytes",
         &writeWithPlayerInARoomOfALongName,
         {0x0D},
         "savegame003.dfs cannot be loaded: runtime-object chunk at byte ",
         " names \"" + std::string(16, 'R'),
         "R...\", which the level lacks"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        row.write(saves.getSlotFileName(quick).c_str(), saves.getSlotFileName(3).c_str()); // the page's first line
        for (const int key : row.keys) {
            press(key);
            for (int i = 0; i < 20; ++i) {
                frame();
            }
        }
        ASSERT_EQ(modeSwitch().getCurrentMode(), menu);
        std::string foot = menu->getToolTip()->getText();
        EXPECT_LE(std::count(foot.begin(), foot.end(), '\n'), 1) << foot;
        std::replace(foot.begin(), foot.end(), '\n', ' ');
        EXPECT_TRUE(menu->fitsToolTip(foot)) << "nothing cut at the foot's end: " << foot;
        EXPECT_EQ(foot.rfind(row.lead, 0), 0u) << foot;
        EXPECT_NE(foot.find(row.held), std::string::npos) << foot;
        EXPECT_EQ(foot.substr(foot.size() - std::min(foot.size(), row.end.size())), row.end) << foot;
        EXPECT_TRUE(game->isLevelRunning()) << "the docks go on behind the page";
    }
    EXPECT_EQ(quitAndRun(), 0);
}

// The door's switch and the door, as the running docks hold them now (the level is built anew by a load).
struct DoorAndSwitch
{
    bool present = false;      // the level stands
    bool switchUsable = false; // the switch takes the use key
    std::string switchState;   // the switch's state machine, lower-cased
    std::string doorState;     // the door's state machine, lower-cased
    bool doorMoving = false;
};

DoorAndSwitch doorAndSwitch(Duskfall_GameMode& game)
{
    const auto lower = [](std::string text) {
        std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
        return text;
    };
    DoorAndSwitch now;
    const X_LevelRuntimeTrigger* trigger = game.getLevel().findTrigger("DoorSwitch.TRIGGER");
    X_LevelRuntimeDynamicObject* door = game.getLevel().findDynamicObject("Door");
    if (trigger && door) {
        now = {true, trigger->isEnabled(), lower(trigger->getCurrentState()), lower(door->getCurrentState()),
               door->isAnimating()};
    }
    return now;
}

// The player sent to the warehouse's aisle, turned toward the door's switch at the mouse and walked up to it at the
// W key until the use key would reach it.
void walkUpToTheDoorSwitch(Duskfall_GameMode& game, const std::function<void()>& frame, HWND window)
{
    using V3 = M_Vector3Template<float>;
    X_Character& player = *game.getPlayer();
    X_LevelRuntimeTrigger& doorSwitch = *game.getLevel().findTrigger("DoorSwitch.TRIGGER");
    const auto flat = [](V3 v) {
        v.y = 0.0f;
        return v.normalize();
    };
    const auto angleToTheSwitch = [&] {
        const V3 facing = flat(player.getMatrix().R.row[2]);
        const V3 toSwitch = flat(doorSwitch.getPosition() - player.getPosition());
        return std::atan2(facing.z * toSwitch.x - facing.x * toSwitch.z, facing.dot(toSwitch));
    };
    DInput_Test::setFocus(true);
    X_InputSystem::enableAll();
    for (int i = 0; i < 200 && std::fabs(angleToTheSwitch()) > 0.03f; ++i) {
        DInput_Test::mouseMove(angleToTheSwitch() > 0.0f ? 3 : -3, 0);
        frame();
    }
    ASSERT_LT(std::fabs(angleToTheSwitch()), 0.03f) << "facing the switch";
    Win32_Test::pushKey(window, 'W', true);
    for (int i = 0; i < 200 && player.findUseTrigger() != &doorSwitch; ++i) {
        frame();
    }
    Win32_Test::pushKey(window, 'W', false);
    for (int i = 0; i < 10; ++i) {
        frame();
    }
    ASSERT_EQ(player.findUseTrigger(), &doorSwitch) << "at the switch, facing it";
}

// The player opens the office door at its switch in the warehouse and saves with F5 while the door slides up, the
// switch on and out of use until the door stands; then closes it again with the switch. F9 loads the save: the
// switch is on and out of use again, the door sliding up as saved, and once the door stands the use key at the
// switch closes it, as it would have at the save.
TEST_F(ProgramRunningDocksTest, theDoorSwitchsStateComesBackWithAQuickLoad)
{
    Duskfall_GameMode* game = nullptr;
    ASSERT_NO_FATAL_FAILURE(startDocks(game));
    send("player->C_Teleport( Aisle );");
    frame();
    const HWND window = app().getGameWindow()->m_hWnd;
    const auto step = [this] { frame(); };
    ASSERT_NO_FATAL_FAILURE(walkUpToTheDoorSwitch(*game, step, window));
    // The switch the player stands at takes the use key: the player's input reads that it can use something.
    const auto reachable = [&] {
        X_Character& player = *game->getPlayer();
        const X_LevelRuntimeTrigger* doorSwitch = game->getLevel().findTrigger("DoorSwitch.TRIGGER");
        return doorSwitch && player.findUseTrigger() == doorSwitch && player.getProperties().canUse();
    };
    // E, and the frames until the player's use animation reaches the switch and the door starts.
    const auto useTheSwitch = [&] {
        press('E');
        for (int i = 0; i < 30 && !doorAndSwitch(*game).doorMoving; ++i) {
            frame();
        }
    };
    // Until the door stands and the switch, back in use, takes the use key again.
    const auto waitForTheDoor = [&] {
        for (int i = 0; i < 150 && (doorAndSwitch(*game).doorMoving || !reachable()); ++i) {
            frame();
        }
    };
    DoorAndSwitch now = doorAndSwitch(*game);
    EXPECT_EQ(now.switchState, "off");
    EXPECT_EQ(now.doorState, "closed");
    ASSERT_TRUE(reachable());

    useTheSwitch();
    const DoorAndSwitch saved = doorAndSwitch(*game);
    EXPECT_FALSE(saved.switchUsable) << "out of use while the door moves";
    EXPECT_EQ(saved.switchState, "on");
    EXPECT_EQ(saved.doorState, "open");
    ASSERT_TRUE(saved.doorMoving);
    press(0x74); // F5
    waitForTheDoor();
    ASSERT_TRUE(reachable()) << "back in use once the door stands";
    useTheSwitch();
    waitForTheDoor();
    now = doorAndSwitch(*game);
    ASSERT_TRUE(now.switchUsable);
    ASSERT_EQ(now.switchState, "off") << "the switch used again closes the door";
    ASSERT_EQ(now.doorState, "closed");

    press(0x78); // F9 asks
    press(0x78); // and loads
    // The level is built anew from its file, then takes the saved state.
    for (int i = 0; i < 200 && !(doorAndSwitch(*game).present && !doorAndSwitch(*game).switchUsable); ++i) {
        frame();
    }
    now = doorAndSwitch(*game);
    EXPECT_FALSE(now.switchUsable) << "out of use as saved";
    EXPECT_EQ(now.switchState, "on");
    EXPECT_EQ(now.doorState, "open");
    EXPECT_TRUE(now.doorMoving);
    waitForTheDoor();
    ASSERT_TRUE(reachable()) << "the player stands at the switch as saved";
    useTheSwitch();
    now = doorAndSwitch(*game);
    EXPECT_EQ(now.switchState, "off") << "used after the load, the switch closes the door it opened";
    EXPECT_EQ(now.doorState, "closed");
    EXPECT_TRUE(now.doorMoving);
    DInput_Test::setFocus(false);
    EXPECT_EQ(quitAndRun(), 0);
}

// The chimney's smoke started with a material no surface has, which no game does: so the running docks' own state
// holds what their readers refuse, and so does the quick save F5 then writes. Loaded by F9 over the running docks,
// the save is refused and the docks' state cannot be read back either: the docks go, the menu opens, and its foot
// names the save and what is wrong in it, never the nameless memory file the docks' state was kept in.
TEST_F(ProgramRunningDocksTest, aLoadRefusedWhereTheRunningDocksCannotBeReadBackEndsThemAndNamesTheSave)
{
    Duskfall_GameMode* game = nullptr;
    ASSERT_NO_FATAL_FAILURE(startDocks(game));
    const X_MessagePointer smoke(X_Message::parseText("Chimney->PS_StartEffect( HarbourSmoke, \"\" );"));
    dynamic_cast<X_MaterialDependentMessageBase&>(*smoke).setMaterialName("Forged");
    X_MessageQueue::send(smoke.get(), X_ObjectID());
    press(0x74); // F5
    for (int i = 0; i < 5; ++i) {
        frame();
    }
    const std::string saved =
        modeSwitch().getSaveGames()->getSlotFileName(Duskfall_SaveGameInterface::getQuickSaveSlot()).c_str();
    ASSERT_TRUE(std::filesystem::is_regular_file(saved)) << saved;
    press(0x78); // F9 asks
    press(0x78); // and loads
    for (int i = 0; i < 40; ++i) {
        frame();
    }
    EXPECT_FALSE(game->isLevelRunning());
    const auto* menu = dynamic_cast<Duskfall_MenuMode*>(modeSwitch().findMode("menu"));
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(modeSwitch().getCurrentMode(), menu);
    const std::string foot = words(menu->getToolTip()->getText());
    EXPECT_EQ(foot.rfind("savegame001.dfs cannot be loaded: ", 0), 0u) << foot;
    EXPECT_NE(foot.find("names \"Forged\", which no surface has"), std::string::npos) << foot;
    EXPECT_EQ(foot.find("(memory file)"), std::string::npos) << foot;
    EXPECT_EQ(quitAndRun(), 0);
}

// The save with the HUD's visibility, in the save's last chunk, put at 1e30, written as the copy: every state before
// it reads, and the HUD refuses it.
void writeWithHudVisibilityHuge(const std::string& save, const std::string& copy)
{
    O_MemoryFile file(save.c_str());
    for (int chunk = 0; chunk < 3; ++chunk) { // the header, the game mode's and the graphic novel's
        file.peekChunk();
        file.skipChunk();
    }
    file.openChunk(Duskfall_HUDMode::kStateChunk);
    for (int slot = 0; slot < Duskfall_HUDModeMessage_PrintInventory::kSlotCount; ++slot) {
        std::os text;
        file >> text;
    }
    (void)Duskfall_HUDFadeLayer::read(file);
    std::string bytes(reinterpret_cast<const char*>(file.getData()), file.getSize());
    const float huge = 1e30f;
    std::memcpy(&bytes[file.getPosition()], &huge, sizeof huge);
    std::ofstream(copy, std::ios::binary) << bytes;
}

// That save named on the command line: with no game before it to go back to, no level plays the refused save's
// world; the menu opens with the refusal, as the same file from the Load page does, and F5 writes no quick save of
// it.
TEST_F(ProgramRunningDocksTest, aCommandLineSaveRefusedInItsLastChunkOpensTheMenuAndPlaysNothing)
{
    std::string saveFile;
    ASSERT_NO_FATAL_FAILURE(writeDocksQuickSave(saveFile));
    const std::filesystem::path folder = m_session.profile().path() / "Duskfall Savegames";
    std::filesystem::create_directories(folder);
    const std::string broken = (folder / "savegame003.dfs").string();
    writeWithHudVisibilityHuge(saveFile, broken);
    // The developer's console goes at once; F5 long after the load, where a running level would be saved.
    const std::string output = play(broken, "10:press:0x7B;11:release:0x7B;200:press:0x74;202:release:0x74;", 260,
                                    {"DUSKFALL_FRAME_SECONDS=0.02"});
    EXPECT_NE(output.find("savegame003.dfs: HUD chunk: visibility at byte "), std::string::npos) << output;
    EXPECT_EQ(output.find("HUD: savegame003.dfs"), std::string::npos) << "refused on the menu\n" << output;
    const std::size_t lastMode = output.rfind(" is the current mode\n");
    ASSERT_NE(lastMode, std::string::npos) << output;
    const std::size_t line = output.rfind('\n', lastMode) + 1;
    EXPECT_EQ(output.substr(line, lastMode - line), "Mode switch: menu") << "the mode played last\n" << output;
    EXPECT_EQ(output.find("HUD: Game saved"), std::string::npos) << output;
    EXPECT_FALSE(std::filesystem::exists(folder / "savegame001.dfs"));
}

// Pixels inside the rectangle whose colour in the first picture is a grey (its channels within 24 of each other)
// and lies more than 12 away from the second picture's in some channel.
int greyChanges(const G_Image& first, const G_Image& second, int x0, int y0, int x1, int y1)
{
    int count = 0;
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            const unsigned char* a = first.getPixel(x, y); // B, G, R, A
            const unsigned char* b = second.getPixel(x, y);
            const int spread = std::max({a[0], a[1], a[2]}) - std::min({a[0], a[1], a[2]});
            bool changed = false;
            for (int c = 0; c < 3; ++c) {
                changed = changed || std::abs(int(a[c]) - int(b[c])) > 12;
            }
            count += changed && spread <= 24 ? 1 : 0;
        }
    }
    return count;
}

// Two saves of the docks by the program's modes, one while the chimney smokes and one after its emission was
// stopped and the smoke died out: the program started with each draws the same view, the smoke only in the first,
// as one more primitive of its quads and as grey pixels blended over the quay around the chimney.
TEST_F(ProgramRunningDocksTest, theChimneysSmokeIsDrawnFromTheSaveThatHoldsItAndGoneFromTheOneTakenAfterItDiedOut)
{
    Duskfall_GameMode* game = nullptr;
    ASSERT_NO_FATAL_FAILURE(standInDocks(game, false));
    X_LevelRuntimeFSM* chimney = game->getLevel().findFSM("Chimney");
    ASSERT_NE(chimney, nullptr);
    ASSERT_GT(chimney->X_ParticleSystemReceiver::getCount(), 0) << "it smokes from the level's start";
    const std::string smoking = quickSave("smoking.dfs");
    send("Chimney->PS_StopAllEmissions( \"\" );");
    for (int i = 0; i < 500 && chimney->X_ParticleSystemReceiver::getCount() > 0; ++i) {
        frame();
    }
    ASSERT_EQ(chimney->X_ParticleSystemReceiver::getCount(), 0) << "the smoke died out and its system went back";
    const std::string cleared = quickSave("cleared.dfs");
    ASSERT_EQ(quitAndRun(), 0);

    std::vector<ProgramShot> taken;
    for (const std::string& save : {smoking, cleared}) {
        // Frames of one length: the smoke drawn at frame 60 is as old in both runs whatever the load.
        const std::vector<ProgramShot> run =
            shots(play(save, "", 60, {"DUSKFALL_SCREENSHOT_FRAMES=60", "DUSKFALL_FRAME_SECONDS=0.02"}));
        ASSERT_EQ(run.size(), 1u) << save;
        taken.push_back(run.front());
    }
    EXPECT_GE(taken[0].primitives, taken[1].primitives + 1) << "the smoke's own primitive";
    EXPECT_GE(taken[0].polygons, taken[1].polygons + 2 * 4) << "at least a few of its quads";

    const G_Image withSmoke(taken[0].file.c_str());
    const G_Image without(taken[1].file.c_str());
    ASSERT_EQ(withSmoke.getWidth(), 640);
    ASSERT_EQ(without.getWidth(), 640);
    // From the entry the chimney stands ahead and to the right; its column rises over the right half of the
    // picture's upper part, and only there do the two pictures differ much: elsewhere the saves, taken some seconds
    // apart, differ only by the enemies' idle stance.
    EXPECT_GT(greyChanges(withSmoke, without, 320, 0, 640, 300), 400) << "grey smoke around the chimney";
    EXPECT_LT(greyChanges(withSmoke, without, 0, 0, 320, 480) + greyChanges(withSmoke, without, 320, 300, 640, 480),
              100)
        << "the same view elsewhere";
}

} // namespace

namespace {

// The first frames of an effect's file played alone, unpositioned, at full volume and at its own rate, as the
// sound library mixes it into the output: both channels carry the file as resampled to the output's rate.
std::vector<float> decodedEffect(const char* file, int frames)
{
    S_Test::useManualMixing(2, 44100);
    const float globalVolume = S_Listener::getGlobalEffectsVolume();
    S_Listener::setGlobalEffectsVolume(1.0f);
    S_Sound effect;
    effect.construct(file, 0, 1.0f, 1.0f, nullptr, 0.0f);
    effect.play();
    std::vector<float> samples = S_Test::mix(frames);
    S_Listener::setGlobalEffectsVolume(globalVolume);
    return samples;
}

// The first frame of the interleaved stereo output that is heard after at least `quiet` frames of silence.
std::optional<std::size_t> onsetAfterSilence(const std::vector<float>& samples, std::size_t quiet)
{
    std::size_t silent = 0;
    for (std::size_t i = 0; i < samples.size() / 2; ++i) {
        const float loudest = std::max(std::abs(samples[2 * i]), std::abs(samples[2 * i + 1]));
        if (loudest > 1e-3f && silent >= quiet) {
            return i;
        }
        silent = loudest < 1e-6f ? silent + 1 : 0;
    }
    return std::nullopt;
}

// From a save of the docks with the pistol in hand and no music, the pistol fired at frame 60 by the input hook:
// the output, silent before, carries the shot at its sound's volume times the effects volume (the gun is inside
// the sound's hotspot, the pan keeps the power), louder on the gun's side of the picture; half the effects
// volume gives a quarter of the power.
TEST_F(ProgramRunningDocksTest, thePistolShotIsHeardAfterSilenceAtTheEffectsVolumeAndFromTheGunsSide)
{
    constexpr std::size_t kOutputRate = 44100;
    constexpr std::size_t kWindow = kOutputRate * 40 / 1000;
    const std::string save = armedSave();
    // The power of the shot's first 40 ms in one channel of the library's own mix (its random pitch moves that
    // stretch's end by a few per cent of a slow decay).
    const std::vector<float> file = decodedEffect(DF_CONTENT_DIR "/data/SharedDB/Sounds/pistol_shot.wav", kWindow);
    ASSERT_EQ(file.size(), 2 * kWindow);
    const double filePower = std::pow(channelRms(file, 0, kWindow).first, 2.0);
    ASSERT_GT(filePower, 0.01);

    struct Row
    {
        const char* effectsVolume;
        double gain;
    };
    std::vector<double> powers;
    for (const Row& row : {Row{"10000", 1.0}, Row{"5000", 0.5}}) {
        SCOPED_TRACE(row.effectsVolume);
        m_session.profile().write("Orrery Entertainment/Duskfall.ini",
                                  std::string("[\"Audio Settings\"]\n\"Music Volume\" = 0\n"
                                              "\"Effects Volume\" = ") +
                                      row.effectsVolume + "\n");
        const std::string output = (m_session.profile().path() / "output.raw").string();
        std::filesystem::remove(output);
        // The frames may run well ahead of the output, which writes at its own pace and loses what is still queued
        // when the program ends: the run goes on long enough for the shot to have been written on a fast machine
        // too.
        play(save, "60:button:0,1;63:button:0,0", 700, {"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + output});
        const std::vector<float> written = readFloats(output);
        // Half a second of silence in the running level before the shot.
        const std::optional<std::size_t> onset = onsetAfterSilence(written, kOutputRate / 2);
        ASSERT_TRUE(onset.has_value()) << written.size() / 2 << " frames written";
        ASSERT_LE(*onset + kWindow, written.size() / 2);
        const std::vector<float> samples = withoutOutputGaps(written, *onset, kWindow);
        const auto [left, right] = channelRms(samples, *onset, kWindow);
        const double power = left * left + right * right;
        powers.push_back(power);
        EXPECT_NEAR(power / (row.gain * row.gain * filePower), 1.0, 0.1)
            << "left " << left << ", right " << right << ", file " << filePower;
        EXPECT_GT(left, right) << "the gun is on the left of the picture, where the player holds it";
    }
    ASSERT_EQ(powers.size(), 2u);
    EXPECT_NEAR(powers[1] / powers[0], 0.25, 0.025);
}

} // namespace

namespace {

// From a save of the docks with the pistol in hand, the input hook clicks at frame 60 and a shot is taken at every
// frame: no shot up to the click counts more than the quiet view's primitives, and the first one that does counts
// the muzzle flash's primitive, before the bullet's impact adds its sparks.
TEST_F(ProgramRunningDocksTest, thePistolFiredByTheInputHookDrawsItsMuzzleFlashAfterTheClickAndNotBefore)
{
    const std::string save = armedSave();
    constexpr int kFirst = 55;
    constexpr int kLast = 110;
    std::string frames;
    for (int f = kFirst; f <= kLast; ++f) {
        frames += (frames.empty() ? "" : ",") + std::to_string(f);
    }
    const std::vector<ProgramShot> taken =
        shots(play(save, "60:button:0,1;63:button:0,0", kLast, {"DUSKFALL_SCREENSHOT_FRAMES=" + frames}));
    ASSERT_EQ(taken.size(), static_cast<std::size_t>(kLast - kFirst + 1));
    for (const ProgramShot& shot : taken) {
        std::filesystem::remove(shot.file);
    }
    std::string counts;
    for (const ProgramShot& shot : taken) {
        counts += std::to_string(shot.primitives) + "/" + std::to_string(shot.polygons) + " ";
    }
    // The shot at frame 61 holds the statistics of frame 60, drawn before the click was read.
    const int quiet = taken.front().primitives;
    for (int f = kFirst; f <= 61; ++f) {
        EXPECT_EQ(taken[static_cast<std::size_t>(f - kFirst)].primitives, quiet) << f << ": " << counts;
    }
    const auto first = std::find_if(taken.begin(), taken.end(), [quiet](const ProgramShot& s) {
        return s.primitives != quiet;
    });
    ASSERT_NE(first, taken.end()) << counts;
    EXPECT_EQ(first->primitives, quiet + 1) << "the flash alone: " << counts;
}

// The pixels of a 640 x 480 shot that belong to a small dark mark on the quay's grey walls: dark (no channel above
// 60, which neither the grey stone, about 120, nor its checker's darker squares reach), with grey stone 10 pixels
// away on all four sides, which the player's dark clothes, its bluish top and the sky beyond the wall are not; the
// pixels dark in the earlier shot are left out, and only the middle of the picture is searched. Their centre comes
// back in x and y (-1 when there are none).
int runningDocksMarkPixels(const G_Image& shot, const G_Image& earlier, int& x, int& y)
{
    const auto dark = [](const unsigned char* c) { return c[0] <= 60 && c[1] <= 60 && c[2] <= 60; };
    const auto stone = [](const unsigned char* c) {
        const int low = std::min({c[0], c[1], c[2]});
        const int high = std::max({c[0], c[1], c[2]});
        return low >= 70 && high - low <= 30;
    };
    constexpr int kAway = 10;
    int count = 0;
    long sumX = 0;
    long sumY = 0;
    for (int py = 120; py < 360; ++py) {
        for (int px = 160; px < 480; ++px) {
            if (dark(shot.getPixel(px, py)) && !dark(earlier.getPixel(px, py)) && stone(shot.getPixel(px - kAway, py)) &&
                stone(shot.getPixel(px + kAway, py)) && stone(shot.getPixel(px, py - kAway)) &&
                stone(shot.getPixel(px, py + kAway))) {
                ++count;
                sumX += px;
                sumY += py;
            }
        }
    }
    x = count ? static_cast<int>(sumX / count) : -1;
    y = count ? static_cast<int>(sumY / count) : -1;
    return count;
}

// The player, 3 m before the quay's concrete north wall and facing it square with the pistol in hand, is made to
// fire by the input hook's click at frame 60. The follow camera looks over the player's shoulder and the crosshair
// lies on the wall at the picture's centre; the pistol, aimed while it shoots, sends its bullet from its muzzle
// toward the crosshair, so the hole shows beside the player's head, not behind its body. The crosshair's mesh,
// which would cover the hole, is switched off in the settings (its casts go on). The shot of frame 90 shows a dark
// hole within 40 pixels of the centre that frame 59 lacks, and frame 200's, long after the spark has gone, shows
// it where it was, its statistics counting the hole's triangles on top of frame 59's.
TEST_F(ProgramRunningDocksTest, thePistolFiredAtTheQuayWallByTheInputHookLeavesADarkHoleThatStays)
{
    std::string save;
    {
        Duskfall_GameMode* game = nullptr;
        ASSERT_NO_FATAL_FAILURE(standInDocks(game, true));
        X_Character& player = *game->getPlayer();
        player.setInitialPosition(player.getRoom(), {4.0f, 0.9f, 17.0f}, M_Matrix3Template<float>());
        for (int i = 0; i < 60; ++i) {
            frame();
        }
        EXPECT_NEAR(player.getMatrix().R.row[2].z, 1.0f, 0.01f) << "facing the wall square";
        save = quickSave("wall.dfs");
        EXPECT_EQ(quitAndRun(), 0);
    }
    m_session.profile().write("Orrery Entertainment/Duskfall.ini", kNoCrosshairSettings);
    const std::string events = "60:button:0,1;63:button:0,0";
    const std::vector<ProgramShot> taken =
        shots(play(save, events, 200, {"DUSKFALL_SCREENSHOT_FRAMES=59,90,200", "DUSKFALL_FRAME_SECONDS=0.02"}));
    ASSERT_EQ(taken.size(), 3u);
    std::vector<G_Image> images;
    for (const ProgramShot& shot : taken) {
        images.emplace_back(shot.file.c_str());
        std::filesystem::remove(shot.file);
    }
    int x = 0;
    int y = 0;
    const int hole = runningDocksMarkPixels(images[1], images[0], x, y);
    EXPECT_GE(hole, 10) << "the hole the bullet left, which frame 59 lacks";
    EXPECT_LE(std::hypot(x - 320, y - 240), 40.0) << x << ", " << y << ": where the crosshair lies";
    const int holeX = x;
    const int holeY = y;
    EXPECT_NEAR(runningDocksMarkPixels(images[2], images[0], x, y), hole, hole / 4) << "long after";
    EXPECT_NEAR(x, holeX, 2) << "where it was";
    EXPECT_NEAR(y, holeY, 2);
    // The hole's four triangles on top of what the quiet view drew before the click; the spark's are gone.
    EXPECT_GE(taken[2].polygons - taken[0].polygons, 4);
}

} // namespace

namespace {

// What one of the guard's dumps says about its target.
struct GuardPerception
{
    int seen = -1;
    int perceived = -1;
    float interestTime = -1.0f;
};

// The guard's perception in each of its dumps among the console's lines, in order.
std::vector<GuardPerception> guardPerceptions(const std::string& lines)
{
    std::vector<GuardPerception> found;
    const std::regex dump(R"(> Guard->C_Dump\(\);\n[^>]*?Enemy seen: ([01])\nEnemy perceived: ([01])\n)"
                          R"(Enemy interest time: ([-0-9.]+)\n)");
    for (auto it = std::sregex_iterator(lines.begin(), lines.end(), dump); it != std::sregex_iterator(); ++it) {
        found.push_back({std::stoi((*it)[1]), std::stoi((*it)[2]), std::stof((*it)[3])});
    }
    return found;
}

// The player, run by the input hook from the entry up to the quay's far wall, comes into the view of the guard, who
// looks out over the water; sent on from the console to the office beyond that wall, it is out of the guard's
// sight at once and still perceived, the guard's interest counting down from its EnemyInterestTime (5 s).
TEST_F(ProgramRunningDocksTest, theGuardSeesThePlayerRunIntoViewLosesItBehindAWallAndCountsDownItsInterest)
{
    std::string saveFile;
    ASSERT_NO_FATAL_FAILURE(writeDocksQuickSave(saveFile));
    // The developer's start shows the console without the input: F12 fades it out, and the game has the keys.
    std::string events = "30:press:0x7B;31:release:0x7B;60:press:W;460:release:W;";
    // Then F12 shows the console with the input: a dump at the wall, the player sent on to the office (the sample
    // skeleton runs forward only), a dump once the guard has scanned again and a last one 500 frames later.
    events += "470:press:0x7B;471:release:0x7B;";
    int frame = typeStatement(events, 475, "Guard->C_Dump();");
    frame = typeStatement(events, frame + 2, "player->C_Teleport( Desk );");
    frame = typeStatement(events, frame + 30, "Guard->C_Dump();");
    frame = typeStatement(events, frame + 500, "Guard->C_Dump();");
    frame = typeStatement(events, frame + 2, "Duskfall_GameMode->GM_Dump();");
    frame = typeStatement(events, frame + 2, consoleDumpStatement());
    // Every frame a fixed stretch of game time: the run to the wall and the countdown come out alike on any load.
    const std::string output = play(saveFile, events, frame + 5, {"DUSKFALL_FRAME_SECONDS=0.02"});
    const std::string lines = consoleLines();
    ASSERT_FALSE(lines.empty()) << output;

    const std::vector<GuardPerception> dumps = guardPerceptions(lines);
    ASSERT_EQ(dumps.size(), 3u) << lines;
    EXPECT_EQ(dumps[0].seen, 1) << "at the wall, in front of the guard\n" << lines;
    EXPECT_EQ(dumps[0].perceived, 1);
    EXPECT_EQ(dumps[1].seen, 0) << "behind the wall\n" << lines;
    EXPECT_EQ(dumps[1].perceived, 1) << "not yet forgotten";
    EXPECT_GT(dumps[1].interestTime, 0.0f);
    EXPECT_LT(dumps[1].interestTime, 5.0f) << "counting down from the interest time";
    EXPECT_EQ(dumps[2].seen, 0);
    // 500 frames of 0.02 s are twice the interest time: the guard, kept updated while alerted though the player
    // is out of the picture, has counted it down and forgotten the player.
    EXPECT_EQ(dumps[2].perceived, 0) << "forgotten after the interest time\n" << lines;
    // Where the player stood for the last dump: in the office, behind the quay's far wall as the guard looks.
    EXPECT_TRUE(std::regex_search(lines, std::regex(R"(Player:\n=======\n.*\n.*\n  Room name \[index\]: Office )")))
        << lines;
}

} // namespace

namespace {
INSTANTIATE_TEST_SUITE_P(Saves, ProgramForgedSaveTest, ::testing::ValuesIn(kForgedSaves),
                         [](const ::testing::TestParamInfo<ForgedSave>& info) { return std::string(info.param.name); });
} // namespace
