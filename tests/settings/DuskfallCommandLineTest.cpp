/*
 * Checks how the words of a command line become option flags and a save game path. A table pairs
 * option words with getters, setOptions reads that table back as the list of words now in force,
 * and the tests compare the list with what they expect. The flags and the save game name are
 * static state of DuskfallCommandLine, so the fixture resets them around each test and the loops
 * reset them again before each case. parse runs the framework's parser over a made-up argument
 * list and then hands on the file name it found.
 */
#include "settings/DuskfallCommandLine.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {
struct OptionRow
{
    const char* word;
    bool (*getter)();
};

// Every option with its getter; nodialog's getter reads the other way round.
const OptionRow kOptions[] = {
    {"window", &DuskfallCommandLine::isWindow},
    {"nodialog", [] { return !DuskfallCommandLine::isDialogWanted(); }},
    {"screenshot", &DuskfallCommandLine::isScreenshot},
    {"profile", &DuskfallCommandLine::isProfile},
    {"developer", &DuskfallCommandLine::isDeveloper},
    {"enableloadingstats", &DuskfallCommandLine::isEnableLoadingStats},
    {"disable3dpreloads", &DuskfallCommandLine::isDisable3DPreloads},
    {"savecombinationmaps", &DuskfallCommandLine::isSaveCombinationMaps},
    {"skipstartup", &DuskfallCommandLine::isSkipStartup},
    {"developerkeys", &DuskfallCommandLine::isDeveloperKeys},
    {"showreference", &DuskfallCommandLine::isShowReference},
    {"materialverbose", &DuskfallCommandLine::isMaterialVerbose},
    {"runtimeverbose", &DuskfallCommandLine::isRuntimeVerbose},
    {"dumpfactories", &DuskfallCommandLine::isDumpFactories},
};

// The result follows the table's order, not the order of writing: "-developer -window" gives
// {"window", "developer"}. Expected lists have to be written in table order too.
std::vector<std::string> setOptions()
{
    std::vector<std::string> set;
    for (const OptionRow& row : kOptions) {
        if (row.getter()) {
            set.push_back(row.word);
        }
    }
    return set;
}

std::string upper(std::string s)
{
    for (char& c : s) {
        // toupper is defined only for EOF and values an unsigned char can hold, so a char that may
        // be negative is converted first.
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return s;
}

class DuskfallCommandLineTest : public ::testing::Test
{
protected:
    void SetUp() override { DuskfallCommandLine::resetOptions(); }
    void TearDown() override
    {
        DuskfallCommandLine::resetOptions();
        // parse passes args.data(), an array that dies with that call; the empty command line
        // replaces it.
        AfxSetCommandLine(0, nullptr);
    }
    // As start-up does it: parse the program's command line, then keep the file name.
    DuskfallCommandLine parse(std::vector<const char*> args)
    {
        // By convention the first argument is the program's name, so the words under test start at
        // index 1.
        args.insert(args.begin(), "duskfall");
        AfxSetCommandLine(static_cast<int>(args.size()), args.data());
        DuskfallCommandLine line;
        m_app.ParseCommandLine(line);
        DuskfallCommandLine::copySaveGameFile(line.m_strFileName.c_str());
        return line;
    }

    CWinApp m_app{"Duskfall"};
};

TEST_F(DuskfallCommandLineTest, eachOptionSetsOnlyItsFlagInAnyCaseWithOrWithoutDash)
{
    EXPECT_TRUE(setOptions().empty());
    EXPECT_TRUE(DuskfallCommandLine::isDialogWanted());
    for (const OptionRow& row : kOptions) {
        // For the window row the two spellings are "-WINDOW" and "window".
        for (const std::string& written : {"-" + upper(row.word), std::string(row.word)}) {
            SCOPED_TRACE(written);
            DuskfallCommandLine::resetOptions();
            parse({written.c_str()});
            EXPECT_EQ(setOptions(), std::vector<std::string>{row.word});
        }
    }
}

TEST_F(DuskfallCommandLineTest, unknownAndInertOptionsSetNothing)
{
    // One dash marks an option and a second is not stripped, so "--window" matches no word; as it
    // starts with a dash, it does not become the file name either.
    parse({"-debugmem", "-fullscreen", "-windowed", "--window"});
    EXPECT_TRUE(setOptions().empty());
    EXPECT_STREQ(DuskfallCommandLine::getSaveGameFile(), "");
}

TEST_F(DuskfallCommandLineTest, theFirstPlainParameterNamesTheSaveGameAbsolutely)
{
    const std::filesystem::path cwd = std::filesystem::current_path();
    struct Case
    {
        const char* name;
        std::vector<const char*> args;
        std::filesystem::path file;
        std::vector<std::string> options;
    };
    // The case table keeps only a c_str pointer into this string, so it must outlive the table.
    const std::string longName(400, 'n');
    const Case cases[] = {
        {"a double-clicked save game",
         {"/home/p/Duskfall Savegames/savegame001.dfs"},
         "/home/p/Duskfall Savegames/savegame001.dfs",
         {}},
        {"relative to the start directory", {"saves/one.dfs", "-developer"}, cwd / "saves/one.dfs", {"developer"}},
        {"a bare option word is also the first plain parameter", {"window", "later.dfs"}, cwd / "window", {"window"}},
        {"a slash does not mark an option here", {"/window"}, "/window", {}},
        {"any length", {longName.c_str()}, cwd / longName, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DuskfallCommandLine::resetOptions();
        parse(c.args);
        EXPECT_EQ(DuskfallCommandLine::getSaveGameFile(), c.file.string());
        EXPECT_EQ(setOptions(), c.options);
    }
}

TEST_F(DuskfallCommandLineTest, storedParametersApplyPieceByPieceUntilAnEmptyPiece)
{
    struct Case
    {
        const char* value;
        std::vector<std::string> options;
    };
    // The value is cut at single blanks. A leading blank makes the first piece empty, so nothing
    // is applied; the double blank in the fourth row stops the reading after "-developer". A lone
    // dash is not an empty piece: it sets nothing and the reading goes on to "-window".
    const Case cases[] = {
        {"-developer -window", {"window", "developer"}},
        {"/developer /window", {"window", "developer"}},
        {" -developer -window", {}},
        {"-developer  -window", {"developer"}},
        {"- -window -", {"window"}},
        {"-developer -window ", {"window", "developer"}},
        {"", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        DuskfallCommandLine::resetOptions();
        DuskfallCommandLine line = parse({"/saves/one.dfs"});
        line.parseAdditionalParameters(c.value);
        EXPECT_EQ(setOptions(), c.options);
        EXPECT_EQ(line.m_strFileName, "/saves/one.dfs") << "pieces never replace the file name";
    }
}
} // namespace
