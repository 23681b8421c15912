// The difficulty levels: step tables, stepping, level names, the per-level values and message lists, the
// refusal of broken scripts, and the shipped difficulty script.

#include "gamemode/X_DifficultyLevelContainer.h"

#include "hud/Duskfall_HUDMode.h"
#include "messages/X_Message.h"
#include "messages/X_MessageException.h"
#include "messages/X_MessageNameTable.h"
#include "messages/X_MessageReceiver.h"
#include "messages/X_MessageTemplate.h"
#include "messages/X_ObjectIDImplementation.h"
#include "settings/Duskfall_PathsConfig.h"
#include "tests/support/ScratchDir.h"

#include "O_File.h"
#include "O_Script.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A message with one text argument, which the test scripts send as player->DLT_Note( "careful" );.
// The quoted text arrives in m_text, where the receiver reads it, so a test can tell which script
// lines were delivered and in which order.
class DifficultyTestMessage_Note final
    : public X_MessageTemplate<DifficultyTestMessage_Note, X_Message, "DLT_Note", "%s">
{
public:
    const std::os& getText() const { return m_text; }
    X_MESSAGE_ARGUMENTS(&DifficultyTestMessage_Note::m_text)

private:
    std::os m_text;
};

// Stands for the player, whose local name the lists' lines use.
class DifficultyTestPlayer
{
public:
    // The ID is taken for this very object and given back in the destructor, so a name table bound
    // to it is only useful while the player lives.
    DifficultyTestPlayer() : m_id(X_ObjectIDImplementation<DifficultyTestPlayer>::instance().allocateID(this)) {}
    ~DifficultyTestPlayer() { X_ObjectIDImplementation<DifficultyTestPlayer>::instance().freeID(m_id); }
    // A copy would hold the same ID, and both destructors would free it.
    DifficultyTestPlayer(const DifficultyTestPlayer&) = delete;
    DifficultyTestPlayer& operator=(const DifficultyTestPlayer&) = delete;

    X_ObjectID getID() const { return m_id; }
    // Keeps a copy of the text in arrival order, so the tests can compare whole sequences after
    // the messages are gone.
    void onNote(const DifficultyTestMessage_Note& note) { notes.push_back(note.getText().c_str()); }

    std::vector<std::string> notes;

private:
    X_ObjectID m_id;
};
// Ties the message class to onNote() for the player's class; without it a note sent to the
// player's ID would not reach the handler.
X_REGISTER_MESSAGE_RECEIVER(DifficultyTestPlayer, DifficultyTestMessage_Note, &DifficultyTestPlayer::onNote, nullptr);

// Writes one [Message] block per line. With no lines the list block is still written, only empty:
// a level may have nothing to say, but a script without the block itself is refused.
std::string messageList(const char* block, const std::vector<std::string>& lines)
{
    std::string text = "        [" + std::string(block) + "]\n        {\n";
    for (const std::string& line : lines) {
        text += "            [Message]\n            {\n                String = " + line + "\n            }\n";
    }
    return text + "        }\n";
}

// One record of eight multipliers; enemy health is the value the blends are read from, the others tell the
// fields apart.
std::string multipliers(const char* block, float enemyHealth)
{
    // The fixed values differ from each other and from the default enemy health of 4, so a getter
    // that reads a neighbour's key returns a wrong number. The auto aim radius stays above 1
    // because smaller values read as 1.
    return "        [" + std::string(block) + "]\n        {\n" +
           "            EnemyHealthMultiplier = " + std::to_string(enemyHealth) + "\n" +
           "            AmmoFoundMultiplier = 2\n"
           "            PlayerHealthMultiplier = 3\n"
           "            AutoAimCapsuleRadiusMultiplier = 1.5\n"
           "            AutoAimCapsuleHeightMultiplier = 5\n"
           "            HealthRegenerateMultiplier = 6\n"
           "            HealthGainedImmediately = 0.7\n"
           "            BulletTimeGainedPerKillMultiplier = 8\n"
           "        }\n";
}

// Filled by position, and the two integers are easy to swap: {"hell", 0, 3} means no intermediate
// levels and a save game limit of 3.
struct LevelText
{
    const char* name;
    int intermediateLevels;
    int saveGameLimit;
    std::vector<std::string> frequentDeaths;
    std::vector<std::string> endOfGame;
};

// A whole script: enemy health 1 at the minimum, 4 at the default and 10 at the maximum of every level.
std::string script(const std::vector<LevelText>& levels)
{
    std::string text = "[difficulty]\n{\n";
    for (const LevelText& level : levels) {
        text += "    [" + std::string(level.name) + "]\n    {\n" + "        [properties]\n        {\n" +
                "            SaveGameLimit = " + std::to_string(level.saveGameLimit) + "\n" +
                "            IntermediateLevels = " + std::to_string(level.intermediateLevels) + "\n" +
                "            HealthGainedFromPainkiller = 0.25\n"
                "            DeathFrequency = 120\n"
                "            FrequentDeaths = 4\n"
                "        }\n" +
                messageList("FrequentDeathMessages", level.frequentDeaths) +
                messageList("EndOfGameMessages", level.endOfGame) + multipliers("minimum", 1.0f) +
                multipliers("default", 4.0f) + multipliers("maximum", 10.0f) + "    }\n";
    }
    return text + "}\n";
}

// Normal has to stay first. The broken script test changes only the first match of a text, and
// several of its expected error locations name [normal]. The other levels differ where a test
// needs it: hell alone has a save game limit and no message lines, and only normal has
// intermediate levels.
std::string standardScript()
{
    return script({
        {"normal",
         2,
         0,
         {"player->DLT_Note( \"careful\" );", "player->DLT_Note( \"slow down\" );"},
         {"player->DLT_Note( \"normal done\" );"}},
        {"nightmare", 0, 0, {}, {"player->DLT_Note( \"nightmare done\" );"}},
        {"hell", 0, 3, {}, {}},
        {"timedmode", 0, 0, {}, {"player->DLT_Note( \"time done\" );"}},
    });
}

class XDifficultyLevelContainerTest : public ::testing::Test
{
protected:
    // Each call overwrites the same Difficulty.txt, so a test that needs two scripts side by side
    // must give the second one its own name.
    std::os write(const std::string& text) const
    {
        return m_folder.write("Scripts/Difficulty.txt", text).string().c_str();
    }

    const ScratchDir m_folder;
};

TEST_F(XDifficultyLevelContainerTest, stepTablesBlendMinimumDefaultAndMaximum)
{
    struct Row
    {
        const char* level;
        int id;
        std::vector<float> enemyHealth; // per step
    };
    // Normal has two intermediate levels: thirds of the way from minimum to default and from default to maximum.
    const Row rows[] = {
        {"normal", 1, {1.0f, 2.0f, 3.0f, 4.0f, 6.0f, 8.0f, 10.0f}},
        {"nightmare", 2, {1.0f, 4.0f, 10.0f}},
    };
    X_DifficultyLevelContainer levels(write(standardScript()));
    for (const Row& row : rows) {
        SCOPED_TRACE(row.level);
        levels.setCurrentLevelId(row.id);
        // A level with n intermediate levels has 2n + 3 steps: n between minimum and default, n
        // between default and maximum, and the three records themselves. Normal with n = 2 has 7,
        // nightmare with n = 0 has 3.
        ASSERT_EQ(levels.getStepCount(), static_cast<int>(row.enemyHealth.size()));
        // The default sits in the middle of the odd-sized table: 7 / 2 = 3 and 3 / 2 = 1 in
        // integer division, the places where the rows hold 4.
        EXPECT_EQ(levels.getStep(), levels.getStepCount() / 2) << "a level starts at its default step";
        for (int step = 0; step < levels.getStepCount(); ++step) {
            levels.setStep(step);
            // Compared with a tolerance because the blends use thirds, which a float cannot hold
            // exactly.
            EXPECT_NEAR(levels.getEnemyHealthMultiplier(), row.enemyHealth[static_cast<std::size_t>(step)], 1e-5f)
                << "step " << step;
        }
    }
}

TEST_F(XDifficultyLevelContainerTest, eachGetterReadsItsOwnKey)
{
    // Constructing with a file name already loads the script and selects level 1 at its default
    // step, so the getters are expected to return the values of normal's default record.
    const X_DifficultyLevelContainer levels(write(standardScript()));
    EXPECT_TRUE(levels.isLoaded());
    EXPECT_EQ(levels.getCurrentLevelId(), 1);
    EXPECT_FLOAT_EQ(levels.getEnemyHealthMultiplier(), 4.0f);
    EXPECT_FLOAT_EQ(levels.getAmmoFoundMultiplier(), 2.0f);
    EXPECT_FLOAT_EQ(levels.getPlayerHealthMultiplier(), 3.0f);
    EXPECT_FLOAT_EQ(levels.getAutoAimCapsuleRadiusMultiplier(), 1.5f);
    EXPECT_FLOAT_EQ(levels.getAutoAimCapsuleHeightMultiplier(), 5.0f);
    EXPECT_FLOAT_EQ(levels.getHealthRegenerateMultiplier(), 6.0f);
    EXPECT_FLOAT_EQ(levels.getHealthGainedImmediately(), 0.7f);
    EXPECT_FLOAT_EQ(levels.getBulletTimeGainedPerKillMultiplier(), 8.0f);
    EXPECT_EQ(levels.getSaveGameLimit(), 0);
    EXPECT_FLOAT_EQ(levels.getHealthGainedFromPainkiller(), 0.25f);
    EXPECT_FLOAT_EQ(levels.getDeathFrequency(), 120.0f);
    EXPECT_EQ(levels.getFrequentDeaths(), 4);
}

TEST_F(XDifficultyLevelContainerTest, autoAimMultipliersBelowOneReadAsOne)
{
    std::string text = standardScript();
    const std::string radius = "AutoAimCapsuleRadiusMultiplier = 1.5";
    const std::string height = "AutoAimCapsuleHeightMultiplier = 5";
    // Every record of every level gets 0.5 for both.
    for (std::size_t at = text.find(radius); at != std::string::npos; at = text.find(radius, at)) {
        // The search resumes at the same place, yet the loop ends: the new text reads "= 0.5" and
        // no longer contains the searched "= 1.5".
        text.replace(at, radius.size(), "AutoAimCapsuleRadiusMultiplier = 0.5");
    }
    for (std::size_t at = text.find(height); at != std::string::npos; at = text.find(height, at)) {
        // The same holds here: after "= " now comes a 0, so "= 5" is not found again inside "=
        // 0.5".
        text.replace(at, height.size(), "AutoAimCapsuleHeightMultiplier = 0.5");
    }
    X_DifficultyLevelContainer levels(write(text));
    // Walks the whole table, so the lower limit is checked for the blended steps as well as for
    // the three records.
    for (int step = 0; step < levels.getStepCount(); ++step) {
        levels.setStep(step);
        EXPECT_FLOAT_EQ(levels.getAutoAimCapsuleRadiusMultiplier(), 1.0f) << "step " << step;
        EXPECT_FLOAT_EQ(levels.getAutoAimCapsuleHeightMultiplier(), 1.0f) << "step " << step;
    }
}

TEST_F(XDifficultyLevelContainerTest, steppingStopsAtBothEndsAndALevelChangeReturnsToItsDefault)
{
    X_DifficultyLevelContainer levels(write(standardScript()));
    // Normal starts at step 3, so three calls reach step 6 and the last two must have no effect.
    for (int i = 0; i < 5; ++i) {
        levels.stepUp();
    }
    EXPECT_EQ(levels.getStep(), 6) << "the last of seven steps";
    // Six calls lead from step 6 to 0; the other three must not take the step below it.
    for (int i = 0; i < 9; ++i) {
        levels.stepDown();
    }
    EXPECT_EQ(levels.getStep(), 0);
    levels.setStep(42);
    EXPECT_EQ(levels.getStep(), 6) << "a step from a save game of another script stays inside the table";

    // Hell has a table of three steps. The step goes to that table's default, 1, and the 6 from
    // normal is not carried over.
    levels.setCurrentLevelId(3);
    EXPECT_EQ(levels.getStep(), 1);
    EXPECT_EQ(levels.getSaveGameLimit(), 3) << "the values of hell";
    levels.stepUp();
    levels.stepUp();
    EXPECT_EQ(levels.getStep(), 2);

    // Valid ids run from 1 to 4, so 5 and 0 are the nearest refused values on either side.
    EXPECT_THROW(levels.setCurrentLevelId(5), X_DifficultyLevelContainerException_UnknownLevel*);
    EXPECT_THROW(levels.setCurrentLevelId(0), X_DifficultyLevelContainerException_UnknownLevel*);
    EXPECT_EQ(levels.getCurrentLevelId(), 3) << "a refused id changes nothing";
    EXPECT_EQ(levels.getStep(), 2);

    levels.setLevelPlayTime(90.0f);
    levels.setLevelEnemyTimeBonus(2.5f);
    EXPECT_FLOAT_EQ(levels.getLevelPlayTime(), 90.0f);
    EXPECT_FLOAT_EQ(levels.getLevelEnemyTimeBonus(), 2.5f);
    // After a reset the step table is empty and level 1 is selected again. The multiplier then
    // reads as 1, so callers can go on multiplying without asking isLoaded() first.
    levels.reset();
    EXPECT_FALSE(levels.isLoaded());
    EXPECT_EQ(levels.getCurrentLevelId(), 1);
    EXPECT_FLOAT_EQ(levels.getLevelPlayTime(), 0.0f);
    EXPECT_FLOAT_EQ(levels.getEnemyHealthMultiplier(), 1.0f) << "nothing loaded applies no change";
    // With no steps there is nowhere to go: the step must stay 0 and not move past an empty table.
    levels.stepUp();
    EXPECT_EQ(levels.getStep(), 0);
}

TEST_F(XDifficultyLevelContainerTest, levelNamesMatchRegardlessOfCase)
{
    struct Row
    {
        const char* name;
        int id;
    };
    // The id 0 means that no level has the name. Only letter case is forgiven: "hell " with a
    // trailing blank does not match.
    constexpr Row kRows[] = {
        {"normal", 1}, {"NiGhTmArE", 2}, {"HELL", 3}, {"timedmode", 4}, {"", 0}, {"hell ", 0}, {"easy", 0},
    };
    for (const Row& row : kRows) {
        EXPECT_EQ(X_DifficultyLevelContainer::findLevelId(row.name), row.id) << '"' << row.name << '"';
    }
    EXPECT_STREQ(X_DifficultyLevelContainer::getLevelName(2), "nightmare");
    EXPECT_STREQ(X_DifficultyLevelContainer::getLevelName(4), "timedmode");
    // Ids outside 1 to 4 give a fixed text and do not throw, unlike setCurrentLevelId().
    EXPECT_STREQ(X_DifficultyLevelContainer::getLevelName(0), "unknown");
    EXPECT_STREQ(X_DifficultyLevelContainer::getLevelName(5), "unknown");
    EXPECT_STREQ(X_DifficultyLevelContainer::getValidLevelNames(), "normal, nightmare, hell, timedmode");
}

TEST_F(XDifficultyLevelContainerTest, brokenScriptsAreRefusedNamingScriptAndBlockAndLeaveTheContainerReset)
{
    // One way to break the good script: the first occurrence of replace is exchanged for with. The
    // name labels the trace and also becomes the file name. with is a std::string because one row
    // assembles its text at run time.
    struct Row
    {
        const char* name;
        const char* replace;
        std::string with;
        const char* where; // a fragment of the error text besides the file name
    };
    // Two rows rest on arithmetic. With 2000000000 intermediate levels the table would need 2 *
    // 2000000000 + 3 = 4000000003 steps, more than a 32-bit int holds. The long message has 240
    // letters plus 23 characters of command around them, 263 in all and so over the limit of 255.
    const Row rows[] = {
        {"top block missing", "[difficulty]", "[difficult]", "[difficulty]"},
        {"level block missing", "[hell]", "[hel]", "[difficulty]"},
        {"level block repeated", "[hell]", "[normal]", "[normal]"},
        {"multiplier block missing", "[maximum]", "[maximal]", "[difficulty][normal]"},
        {"list block missing", "[EndOfGameMessages]", "[EndOfGame]", "[difficulty][normal]"},
        {"key missing", "FrequentDeaths = 4", "FrequentDeath = 4", "\"FrequentDeaths\""},
        {"key not a number", "SaveGameLimit = 0", "SaveGameLimit = many", "\"SaveGameLimit\""},
        {"negative intermediate levels", "IntermediateLevels = 2", "IntermediateLevels = -1",
         "[difficulty][normal][properties]"},
        {"step table too large", "IntermediateLevels = 2", "IntermediateLevels = 2000000000",
         "[difficulty][normal][properties]"},
        {"message over 255 characters", "player->DLT_Note( \"careful\" );",
         "player->DLT_Note( \"" + std::string(240, 'x') + "\" );", "[difficulty][normal][FrequentDeathMessages]"},
    };
    const std::string good = standardScript();
    X_DifficultyLevelContainer levels(write(good));
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::string text = good;
        const std::size_t at = text.find(row.replace);
        // Stops a row whose search text no longer occurs in the script; otherwise it would load
        // the good script and test nothing.
        ASSERT_NE(at, std::string::npos);
        text.replace(at, std::string(row.replace).size(), row.with);
        // A file name per row lets the check below prove that the error names this very script and
        // not the good Difficulty.txt.
        const std::os file = m_folder.write(std::string("Scripts/") + row.name + ".txt", text).string().c_str();

        // Each row starts from a loaded script at level 3, step 2. A container that merely kept
        // its old state after the refusal would then fail the checks for level 1 and step 0.
        levels.load(write(good));
        levels.setCurrentLevelId(3);
        levels.stepUp();
        try {
            levels.load(file);
            ADD_FAILURE() << "the script was taken";
        } catch (O_ScriptException* e) {
            const std::string message = e->getErrorMessage();
            EXPECT_NE(message.find(std::string(row.name) + ".txt"), std::string::npos) << message;
            EXPECT_NE(message.find(row.where), std::string::npos) << message;
        }
        // A refused script must not leave the former one in place or half of the new one: the
        // container ends up as after reset(), with an empty step table.
        EXPECT_FALSE(levels.isLoaded());
        EXPECT_EQ(levels.getCurrentLevelId(), 1);
        EXPECT_EQ(levels.getStep(), 0);
        EXPECT_EQ(levels.getStepCount(), 0);
    }
}

// The setting names the script the Windows way; the file on disk may differ in separators and letter case.
TEST_F(XDifficultyLevelContainerTest, theScriptIsFoundAsTheSettingSpellsIt)
{
    // On disk the folder is in lower case and the file name in capitals, while the name passed
    // below has neither spelling and uses a backslash.
    m_folder.write("scripts/DIFFICULTY.txt", standardScript());
    // The setting's name is relative, so the scratch folder has to be the current directory. The
    // change ends with the test body, before the fixture removes the folder.
    const O_FileDirectoryChange into(m_folder.path().string().c_str());
    const X_DifficultyLevelContainer levels("Scripts\\Difficulty.txt");
    EXPECT_TRUE(levels.isLoaded());
}

TEST_F(XDifficultyLevelContainerTest, aMissingScriptIsRefusedNamingIt)
{
    try {
        // The load happens in the constructor, so the exception leaves no object behind and the
        // test can only look at the error text.
        const X_DifficultyLevelContainer levels(O_STR("%s/Scripts/Absent.txt", m_folder.path().c_str()));
        ADD_FAILURE() << "nothing was thrown";
    } catch (O_Exception* e) {
        EXPECT_NE(std::string(e->getErrorMessage()).find("Absent.txt"), std::string::npos) << e->getErrorMessage();
    }
}

TEST_F(XDifficultyLevelContainerTest, messageListsAreSentForTheCurrentLevelOnceParsed)
{
    DifficultyTestPlayer player;
    X_MessageNameTable names;
    // The scripts address their receiver by the local name "player"; this binding is what turns
    // the name into the ID of the object above.
    names.bind(player.getID(), "player");
    X_DifficultyLevelContainer levels(write(standardScript()));

    // Loading alone does not make the lists ready to send. Sending before parseMessageLists() is
    // allowed and simply does nothing.
    levels.sendFrequentDeathMessages();
    levels.sendEndOfGameMessages();
    EXPECT_TRUE(player.notes.empty()) << "nothing is parsed before the first level starts";

    // One call prepares the lists of all levels: nightmare's line is sent further down after a
    // mere level change, without parsing again.
    levels.parseMessageLists(names);
    levels.sendFrequentDeathMessages();
    levels.sendEndOfGameMessages();
    // The notes follow the calls, first the two frequent death lines in script order and then the
    // end of game line. They are compared right away, so delivery has to happen within the send
    // calls.
    EXPECT_EQ(player.notes, (std::vector<std::string>{"careful", "slow down", "normal done"}));

    player.notes.clear();
    levels.setCurrentLevelId(2);
    levels.sendFrequentDeathMessages();
    levels.sendEndOfGameMessages();
    levels.setCurrentLevelId(3);
    levels.sendEndOfGameMessages();
    EXPECT_EQ(player.notes, (std::vector<std::string>{"nightmare done"})) << "hell has no lines";

    player.notes.clear();
    // The lists are already parsed at this point. Had this call added to them, the line for
    // timedmode would arrive twice.
    levels.parseMessageLists(names);
    levels.setCurrentLevelId(4);
    levels.sendEndOfGameMessages();
    EXPECT_EQ(player.notes, (std::vector<std::string>{"time done"})) << "parsing again replaces, never doubles";
}

TEST_F(XDifficultyLevelContainerTest, aBadMessageLineIsReportedWithTheScriptAndList)
{
    const DifficultyTestPlayer player;
    X_MessageNameTable names;
    names.bind(player.getID(), "player");
    std::string text = standardScript();
    const std::string line = "player->DLT_Note( \"time done\" );";
    // The replaced line is the only one timedmode has, so the error has exactly one place to name.
    // The command is well formed but uses a message name that is not registered.
    text.replace(text.find(line), line.size(), "player->DLT_Nothing( 1 );");
    // Stands outside the try block: loading does not look into the commands, so the bad line must
    // surface only in parseMessageLists().
    X_DifficultyLevelContainer levels(write(text));
    try {
        levels.parseMessageLists(names);
        ADD_FAILURE() << "the line was taken";
    } catch (X_MessageException* e) {
        const std::string message = e->getErrorMessage();
        EXPECT_NE(message.find("Difficulty.txt"), std::string::npos) << message;
        EXPECT_NE(message.find("[timedmode][EndOfGameMessages]"), std::string::npos) << message;
        EXPECT_NE(message.find("DLT_Nothing"), std::string::npos) << message;
    }
}

// The script the game ships, found through the staged globalconfig.txt and read from the data directory as the game
// does.
TEST(XDifficultyLevelContainerSampleTest, theShippedScriptLoadsAndNamesOnlyMessagesTheHUDTakes)
{
    const O_FileDirectoryChange data(DF_CONTENT_DIR "/data");
    // The settings lead to the script: globalconfig.txt is read first, and the paths taken from it
    // supply the difficulty script's name. Both files are opened relative to the data directory,
    // so the directory change has to come first.
    O_Script settings("globalconfig.txt");
    const Duskfall_PathsConfig paths(settings);
    X_DifficultyLevelContainer levels(paths.getDifficultyScriptName());
    ASSERT_TRUE(levels.isLoaded());

    struct Row
    {
        int id;
        int steps;
    };
    // By the rule 2n + 3, seven steps mean two intermediate levels for normal, and three steps
    // mean none for the others.
    constexpr Row kRows[] = {{1, 7}, {2, 3}, {3, 3}, {4, 3}};
    // The ID of the class, not of an object: whether the HUD takes a message can be asked without
    // creating a HUD.
    const std::int32_t hud = X_ObjectIDImplementation<Duskfall_HUDMode>::getClassID();
    int lines = 0;
    for (const Row& row : kRows) {
        SCOPED_TRACE(X_DifficultyLevelContainer::getLevelName(row.id));
        levels.setCurrentLevelId(row.id);
        EXPECT_EQ(levels.getStepCount(), row.steps);
        // Compares neighbours and so ends one before the last step. setStep() would hold a step
        // past the end at the last one, and the pair would compare a value with itself. Equal
        // neighbours are allowed.
        for (int step = 0; step + 1 < levels.getStepCount(); ++step) {
            levels.setStep(step);
            const float lower = levels.getEnemyHealthMultiplier();
            levels.setStep(step + 1);
            EXPECT_LE(lower, levels.getEnemyHealthMultiplier()) << "enemies do not get weaker as the game gets harder";
        }
    }
    // Every line goes to the HUD, as a message class the HUD receives.
    O_Script difficulty(paths.getDifficultyScriptName().c_str());
    // The locks nest like the blocks of the script: each one makes its block the current one for
    // count() and parse() until its scope ends, so the inner ones must be released before the
    // outer.
    const O_ScriptLock top(difficulty, "difficulty");
    for (int level = 0; level < difficulty.count(); ++level) {
        const O_ScriptLock levelBlock(difficulty, level);
        for (const char* list : {"FrequentDeathMessages", "EndOfGameMessages"}) {
            const O_ScriptLock listBlock(difficulty, list);
            for (int m = 0; m < difficulty.count("Message"); ++m) {
                // Room for the 255 characters a message may have plus the terminating zero. It is
                // cleared for each message, so no text from the one before can remain.
                char text[256] = {};
                // The empty second entry marks the end of the table; parse() is given no count.
                const O_Script::Variables variables[] = {{"String", text, nullptr, O_Script::t_string, sizeof text},
                                                         {}};
                difficulty.parse(variables, "Message", m, false);
                const std::string line = text;
                SCOPED_TRACE(line);
                ++lines;
                // The first arrow and the last semicolon bound the command, so a semicolon inside
                // the quoted text does no harm. For player->DLT_Note( "careful" ); the arrow is at
                // 6 and the end at 29: 21 characters from position 8 give DLT_Note( "careful" ).
                const std::size_t arrow = line.find("->");
                const std::size_t end = line.rfind(';');
                ASSERT_NE(arrow, std::string::npos);
                ASSERT_NE(end, std::string::npos);
                EXPECT_EQ(line.substr(0, arrow), "Duskfall_HUDMode");
                // Stays null when the creation throws. EXPECT_NO_THROW then records the failure
                // and goes on, and the class check is skipped.
                X_Message* message = nullptr;
                EXPECT_NO_THROW(message =
                                    X_Message::createFromCommand(line.substr(arrow + 2, end - arrow - 2).c_str()));
                if (message) {
                    EXPECT_TRUE(message->isHandledByClass(hud));
                }
                // The message created from the text belongs to this loop and is never sent, so it
                // has to be released here.
                X_Message::release(message);
            }
        }
    }
    // Without a minimum the checks above would also pass for a script in which no line was found.
    EXPECT_GT(lines, 4);
}

} // namespace
