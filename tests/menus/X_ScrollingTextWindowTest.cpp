// The console's text window read from console.txt: its stored lines and wrapping, scrolling with the view kept,
// the scroll bar, the command line with history, completion and aliases, and the values it refuses.

#include "menus/X_ScrollingTextWindow.h"
#include "tests/menus/ConsoleTestFiles.h"

#include "tests/engine/recording_driver/RecordingDriver.h"

#include "O_File.h"
#include "O_Script.h"
#include "P_Buffer.h"
#include "P_Camera.h"
#include "P_Map.h"
#include "P_Primitive.h"
#include "P_Scene.h"
#include "P_Sprite.h"
#include "P_Text.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {
using Lines = std::vector<std::string>;

constexpr int kTab = 9;
constexpr int kShift = 16;
constexpr int kPageUp = 33;
constexpr int kEnd = 35;
constexpr int kHome = 36;
constexpr int kUp = 38;
constexpr int kDown = 40;
// The modifiers are bits, tested with & further down; 4 stands for Alt in the completion test.
constexpr int kCtrlHeld = 1;
constexpr int kShiftHeld = 2;

class XScrollingTextWindowTest : public ::testing::Test
{
protected:
    // Builds a window the way a loaded script does: the text goes to a file first, so that the
    // errors a test looks for can name console.txt.
    std::unique_ptr<X_ScrollingTextWindow> make(const std::string& script)
    {
        m_files.writeScript(script);
        // In place before the parse, because the script is opened by its bare name and the
        // pictures it names are given without a folder too.
        const O_FileDirectoryChange folder(m_files.folder().c_str());
        O_Script parsed("console.txt");
        return std::make_unique<X_ScrollingTextWindow>(parsed);
    }
    // A window whose text area is columns characters wide and rows lines high, beside a 10-pixel scroll bar.
    std::unique_ptr<X_ScrollingTextWindow> makeSized(int columns, int rows, const std::string& lines = "")
    {
        // The ten extra pixels are the scroll bar's, so the text area keeps exactly the wanted
        // columns. With an advance of 6, 40 columns make a window 250 pixels wide.
        const int width = columns * ConsoleTestFiles::kAdvance + 10;
        const int height = rows * ConsoleTestFiles::kLineHeight;
        return make(ConsoleTestFiles::general("windowPosition = (20, 30, 0)\nwindowSize = (" + std::to_string(width) +
                                              ", " + std::to_string(height) + ", 0)\n" + lines));
    }

    static Lines stored(const X_ScrollingTextWindow& window)
    {
        Lines lines;
        // Index 0 is the newest line, so counting down from the last index gives the lines in the
        // order they were printed.
        for (int i = window.getStoredLineCount() - 1; i >= 0; --i) {
            lines.push_back(window.getStoredLine(i));
        }
        return lines;
    }
    // The rows' texts, bottom row first.
    static Lines shown(const X_ScrollingTextWindow& window)
    {
        Lines rows;
        // A row without a line has no text and ends the loop: three lines in a window of five rows
        // give three entries.
        for (int row = 0; window.getRowText(row); ++row) {
            rows.push_back(window.getRowText(row)->getText());
        }
        return rows;
    }
    static void type(X_ScrollingTextWindow& window, const std::string& text)
    {
        for (const char c : text) {
            // The key code is the same for all characters, as the window takes the text from the
            // second argument. The cast keeps a byte above 127 from turning negative.
            window.handleKey('A', static_cast<unsigned char>(c), 0);
        }
    }
    // Taking the line empties it and puts it into the history; the tokens are dropped, as the
    // callers want just the history.
    static void typeLine(X_ScrollingTextWindow& window, const std::string& text)
    {
        type(window, text);
        std::vector<std::os> tokens;
        window.takeCommandLine(tokens);
    }

    ConsoleTestFiles m_files;
};

TEST_F(XScrollingTextWindowTest, aLineShowsOnceEndedAndEachStoredLineGetsItsPrefix)
{
    // Two different prefixes tell the two kinds of line apart: kind 1 gets the prompt, while kind
    // 0 and a plain print get linePrefix.
    auto window = make(ConsoleTestFiles::general("linePrefix = \"# \"\nprompt = \"> \"\n"));
    window->print("abc");
    EXPECT_EQ(window->getStoredLineCount(), 0) << "nothing before the line break";
    EXPECT_EQ(window->getPartialLine(), "abc");
    // The first line break ends the waiting "abc", so the stored line is "# abcdef" with one
    // prefix, although it came in two prints.
    window->print("def\nsecond\n");
    window->print(1, "typed\n");
    window->printf(0, "%d %s\n", 7, "up");
    // A line break with nothing before it still stores a line, which holds the prefix alone.
    window->print("\n");
    EXPECT_EQ(stored(*window), (Lines{"# abcdef\n", "# second\n", "> typed\n", "# 7 up\n", "# \n"}));
    EXPECT_EQ(window->getPartialLine(), "");
}

TEST_F(XScrollingTextWindowTest, theStoreKeepsTheLatestLinesAndWritesThemOldestFirst)
{
    // Five lines go into a store of three, so the first two must fall out.
    auto window = make(ConsoleTestFiles::general("maxLines = 3\nlinePrefix = \": \"\n"));
    window->print("one\ntwo\nthree\nfour\nfive\n");
    EXPECT_EQ(stored(*window), (Lines{": three\n", ": four\n", ": five\n"}));

    const O_FileDirectoryChange folder(m_files.folder().c_str());
    window->dumpToFile("Dump.txt");
    std::ifstream in(m_files.folder() / "Dump.txt");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()),
              ": three\n: four\n: five\n");
}

TEST_F(XScrollingTextWindowTest, aDumpNamingAFileOutsideTheFolderIsRefusedWithAnErrorLine)
{
    auto window = make(ConsoleTestFiles::general());
    const O_FileDirectoryChange folder(m_files.folder().c_str());
    // These are the ways out of the folder: the parent with either slash, a path from the root
    // with either slash, and a drive letter. The empty name is refused as well.
    for (const char* name :
         {"../dump.txt", "logs\\..\\..\\dump.txt", "/tmp/dump.txt", "\\dump.txt", "C:dump.txt", ""}) {
        SCOPED_TRACE(name);
        // Counting before and after shows that a refusal adds exactly one line, so index 0 below
        // is that error and not an older one.
        const int before = window->getStoredLineCount();
        window->dumpToFile(name);
        ASSERT_EQ(window->getStoredLineCount(), before + 1);
        EXPECT_NE(window->getStoredLine(0).find("refused to write"), std::string::npos) << window->getStoredLine(0);
    }
    // The error line alone would not prove that nothing was written, so the disk is looked at too.
    EXPECT_FALSE(std::filesystem::exists(m_files.root() / "dump.txt"));
    // This name stays inside the folder and passes the check of names; it fails later, when the
    // file cannot be opened, and so reads differently.
    window->dumpToFile("missing/folder/dump.txt");
    EXPECT_NE(window->getStoredLine(0).find("could not write"), std::string::npos) << window->getStoredLine(0);
}

TEST_F(XScrollingTextWindowTest, longLinesWrapAtTokensAndWordsWiderThanTheAreaAreSplit)
{
    // With ten columns "aaaa bbbb" takes nine and the blank would be the tenth, so the break falls
    // before the blank, which starts the next line. After the prefix of two, pieces of seven
    // letters make nine columns: 16 letters split 7, 7 and 2. With no columns at all one character
    // still goes on each line, since otherwise the wrapping would never come to an end.
    const struct
    {
        const char* name;
        int columns;
        const char* prefix;
        const char* text;
        Lines expected;
    } rows[] = {
        {"a short line stays whole", 20, "", "hello world", {"hello world\n"}},
        {"a line breaks before the token that reaches the edge", 10, "", "aaaa bbbb cccc", {"aaaa bbbb\n", " cccc\n"}},
        {"a word wider than the area is cut, each piece after the prefix",
         10,
         "# ",
         "abcdefghijklmnop",
         {"# abcdefg\n", "# hijklmn\n", "# op\n"}},
        {"an area narrower than the prefix and a character takes one character a line",
         0,
         "# ",
         "abc",
         {"# a\n", "# b\n", "# c\n"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto window = makeSized(row.columns, 4, std::string("linePrefix = \"") + row.prefix + "\"\n");
        window->print((std::string(row.text) + "\n").c_str());
        EXPECT_EQ(stored(*window), row.expected);
    }
}

TEST_F(XScrollingTextWindowTest, aViewScrolledBackKeepsItsLinesWhileNewOnesArriveAndTheBottomShowsThem)
{
    auto window = makeSized(40, 5);
    for (int i = 0; i < 20; ++i) {
        window->printf("line %d\n", i);
    }
    window->update();
    EXPECT_EQ(shown(*window), (Lines{"line 19", "line 18", "line 17", "line 16", "line 15"}));
    for (int i = 0; i < 5; ++i) {
        window->handleKey(kUp, 0, kCtrlHeld);
    }
    window->update();
    ASSERT_EQ(window->getScrollOffset(), 5);
    const Lines before = shown(*window);
    // Kept as a pointer, so that the check after the next print can tell rows left alone from rows
    // rebuilt with equal texts.
    const P_Text* bottom = window->getRowText(0);
    EXPECT_EQ(before, (Lines{"line 14", "line 13", "line 12", "line 11", "line 10"}));

    window->print("line 20\n");
    window->update();
    EXPECT_EQ(window->getScrollOffset(), 6);
    EXPECT_EQ(shown(*window), before);
    EXPECT_EQ(window->getRowText(0), bottom) << "the rows were left as they were";

    window->handleKey(kEnd, 0, kCtrlHeld);
    window->print("line 21\n");
    window->update();
    EXPECT_EQ(window->getScrollOffset(), 0);
    EXPECT_EQ(shown(*window), (Lines{"line 21", "line 20", "line 19", "line 18", "line 17"}));
    window->handleKey(kHome, 0, kCtrlHeld);
    window->update();
    EXPECT_EQ(window->getScrollOffset(), window->getMaximumScroll());
    EXPECT_EQ(shown(*window).back(), "line 0");
}

TEST_F(XScrollingTextWindowTest, pageUpWithFewerLinesThanRowsChangesNothing)
{
    auto window = makeSized(40, 5);
    window->print("a\nb\nc\n");
    window->update();
    // Three lines leave two of the five rows empty, so there is nothing to scroll to, and the
    // offset must not leave 0.
    window->handleKey(kPageUp, 0, 0);
    window->update();
    EXPECT_EQ(window->getScrollOffset(), 0);
    EXPECT_EQ(shown(*window), (Lines{"c", "b", "a"}));
}

TEST_F(XScrollingTextWindowTest, theScrollBarHandleStandsAtTheBottomAtFirstAndAtTheTopWhenScrolledBackFully)
{
    // The minimum is set small so that it does not replace the handle's proportional height, which
    // is what the test computes.
    auto window = makeSized(40, 5, "minimumScrollBarHeight = 4\n");
    const float top = 30.0f;
    const float height = 5.0f * ConsoleTestFiles::kLineHeight;
    window->print("a\n");
    window->update();
    EXPECT_EQ(window->getScrollBar()->getY(), top) << "every line fits";
    EXPECT_EQ(window->getScrollBar()->getHeight(), height);

    for (int i = 0; i < 19; ++i) {
        window->print("line\n");
    }
    window->update();
    // Twenty lines are stored, the first "a" and 19 more, and five are shown, so the handle is a
    // quarter of the bar.
    const float handle = height * 5.0f / 20.0f;
    EXPECT_EQ(window->getScrollBar()->getHeight(), handle);
    // The bar begins where the 40 columns end: the window's left edge at 20 plus the text area
    // that makeSized left beside it.
    EXPECT_EQ(window->getScrollBar()->getX(), 20.0f + 40 * ConsoleTestFiles::kAdvance);
    EXPECT_EQ(window->getScrollBar()->getY(), top + height - handle) << "at the bottom";
    window->handleKey(kHome, 0, kCtrlHeld);
    window->update();
    EXPECT_EQ(window->getScrollBar()->getY(), top) << "at the top";
    EXPECT_EQ(window->getScrollBarBackground()->getHeight(), height);
}

TEST_F(XScrollingTextWindowTest, aTypedLineLongerThanTheCommandLineScrollsToKeepTheCursorInView)
{
    // The prompt takes 6 of the 60 pixels, which leaves 54, or nine characters, for the input. At
    // the end of the line seven letters stand before the cursor, which is at 100 + 6 + 42 = 148.
    auto window = make(ConsoleTestFiles::general("commandLinePosition = (100, 400, 0)\ncommandLineWidth = 60\n"));
    type(*window, "abcdefghijklmnopqrst");
    window->update();
    EXPECT_EQ(window->getPromptText()->getText(), ">");
    EXPECT_EQ(window->getInputText()->getText(), "nopqrst") << "the end of the line, up to the cursor";
    EXPECT_EQ(window->getInputText()->getX(), 106.0f);
    EXPECT_EQ(window->getCursorText()->getX(), 100.0f + 6 + 7 * 6);

    // With the cursor at the start the view goes back too, and all nine places show letters.
    window->handleKey(kHome, 0, 0);
    window->update();
    EXPECT_EQ(window->getInputText()->getText(), "abcdefghi") << "back at the start";
    EXPECT_EQ(window->getCursorText()->getX(), 106.0f);

    // Hiding the command line has to reach the prompt as well as the input, since they are
    // separate texts.
    window->setCommandLineVisible(false);
    EXPECT_FALSE(window->getInputText()->isVisible());
    EXPECT_FALSE(window->getPromptText()->isVisible());
}

TEST_F(XScrollingTextWindowTest, withoutAWindowPositionTheWindowTakesTheScreenAboveTheCommandLine)
{
    // Without a position the given size of 100 by 100 has no effect: the bar stands at 630, ten
    // pixels from the right edge of a screen 640 wide. One line height at the bottom is kept for
    // the command line, so a height of 8 would give 472 / 8 = 59 rows.
    auto window = make(ConsoleTestFiles::general("windowSize = (100, 100, 0)\n"));
    EXPECT_EQ(window->getVisibleRows(), (480 - ConsoleTestFiles::kLineHeight) / ConsoleTestFiles::kLineHeight);
    EXPECT_EQ(window->getScrollBarBackground()->getX(), 630.0f);
    EXPECT_EQ(window->getScrollBarBackground()->getHeight(), 480.0f - ConsoleTestFiles::kLineHeight);
    window->update();
    EXPECT_EQ(window->getPromptText()->getY(), 480.0f - ConsoleTestFiles::kLineHeight);
}

TEST_F(XScrollingTextWindowTest, valuesTheWindowCannotUseAreRefusedNamingTheFileAndTheKeyAndNothingIsLeft)
{
    {
        G_Image flat(128, 8);
        // Eight pixel rows shared by the sixteen rows of cells in a font picture leave none for a
        // cell, which is how the line height becomes 0.
        flat.save((m_files.folder() / "flat.tga").string().c_str());
    }
    // The key is the word the error has to contain. It is the block's name for errors of
    // structure, and a missing alpha picture is reported under scrollBarFilename, not under its
    // own key.
    const struct
    {
        const char* name;
        std::string script;
        const char* key;
    } rows[] = {
        {"no general block", "[aliases]\n{\n}\n", "general"},
        {"two alias blocks", ConsoleTestFiles::general() + "[aliases]\n{\n}\n[aliases]\n{\n}\n", "aliases"},
        {"no lines kept", ConsoleTestFiles::general("maxLines = 0\n"), "maxLines"},
        {"no commands kept", ConsoleTestFiles::general("maxCommands = -1\n"), "maxCommands"},
        {"a negative window size", ConsoleTestFiles::general("windowPosition = (0,0,0)\nwindowSize = (-5,100,0)\n"),
         "windowSize"},
        {"a command line of no width", ConsoleTestFiles::general("commandLineWidth = 0\n"), "commandLineWidth"},
        {"a font of line height 0", ConsoleTestFiles::general("filename = flat.tga\n"), "filename"},
        {"an over-long prompt", ConsoleTestFiles::general("prompt = " + std::string(200, 'x') + "\n"), "prompt"},
        {"a missing picture", ConsoleTestFiles::general("scrollBarFilename = missing.tga\n"), "scrollBarFilename"},
        {"a missing alpha picture", ConsoleTestFiles::general("scrollBarAlphaFilename = missing.tga\n"),
         "scrollBarFilename"},
    };
    // The maps hang in one global list, so counting them is a way to see what a window leaves
    // behind. The count is taken before the first attempt as the level to return to.
    int maps = 0;
    for (P_Map* map = P_Map::getFirstMap(); map; map = P_Map::getNextMap(map)) {
        ++maps;
    }
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        try {
            // A constructor that throws gets no destructor call, so whatever it had loaded by
            // then, such as the font when a later picture is missing, must be released on the way
            // out.
            make(row.script);
            ADD_FAILURE() << "accepted";
        } catch (O_Exception* e) {
            const std::string text = e->getErrorMessage();
            EXPECT_NE(text.find("console.txt"), std::string::npos) << text;
            EXPECT_NE(text.find(row.key), std::string::npos) << text;
        }
        int left = 0;
        for (P_Map* map = P_Map::getFirstMap(); map; map = P_Map::getNextMap(map)) {
            ++left;
        }
        EXPECT_EQ(left, maps) << "the font's and the pictures' maps are gone";
    }
}

TEST_F(XScrollingTextWindowTest, aliasesThatLoopAndWordsGivenTwiceAreRefusedAtLoading)
{
    // The loop check refuses an alias met a second time within one expansion, so "b b" inside a
    // counts as a loop although b never leads back to itself. A chain in which each alias comes up
    // once is accepted. Words are compared without regard to case, with aliases and completion
    // words in one set, so "A" clashes with "a" and "GO" with "go", while the message keeps the
    // spelling of the script.
    const struct
    {
        const char* name;
        std::string rest;
        const char* text; // empty: accepted
    } rows[] = {
        {"an alias naming itself", "[aliases]\n{\n    a = a;\n}\n",
         "X_ScrollingTextWindow: Resolving alias \"a\" causes a loop - alias used inside alias"},
        {"two aliases naming each other", "[aliases]\n{\n    a = b;\n    b = a;\n}\n",
         "Resolving alias \"a\" causes a loop"},
        {"an alias used twice in one expansion", "[aliases]\n{\n    a = b b\n    b = X;\n}\n",
         "Resolving alias \"b\" causes a loop"},
        {"a chain of aliases", "[aliases]\n{\n    a = b\n    b = c\n    c = X;\n}\n", ""},
        {"an alias given twice", "[aliases]\n{\n    a = X;\n    A = Y;\n}\n",
         "X_ScrollingTextWindow: Word 'A' is already defined as a color-keyed word."},
        {"a word equal to an alias", "[aliases]\n{\n    go = X;\n}\n[commandcomplete]\n{\n    string = GO\n}\n",
         "Word 'GO' is already defined"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string script = ConsoleTestFiles::general() + row.rest;
        if (row.text[0] == '\0') {
            EXPECT_NO_THROW(make(script));
            continue;
        }
        try {
            make(script);
            ADD_FAILURE() << "accepted";
        } catch (X_ScrollingTextWindowException* e) {
            EXPECT_NE(std::string(e->getErrorMessage()).find(row.text), std::string::npos) << e->getErrorMessage();
            // rfind with position 0 can match at the very start alone, so this asks whether the
            // message begins with the file's name.
            EXPECT_EQ(std::string(e->getErrorMessage()).rfind("console.txt: ", 0), 0u) << e->getErrorMessage();
        }
    }
}

TEST_F(XScrollingTextWindowTest, aTakenLineExpandsItsAliasesInAnyCaseAndGoesIntoTheHistory)
{
    // Greet leads to Hi by another case and so needs two steps. The quoted "hi" in the value is a
    // string, not a word, and stays as it is; were it expanded, the alias would contain itself.
    auto window = make(ConsoleTestFiles::general() + "[aliases]\n{\n    Hi = say(\"hi\");\n    Greet = hi\n}\n");
    type(*window, "HI hi ; greet");
    std::vector<std::os> tokens;
    window->takeCommandLine(tokens);
    // The tokens are joined with nothing between them, so the blanks in the expected text prove
    // that blanks come back as tokens of their own. Hi may appear twice in a typed line, unlike
    // within one alias.
    std::string joined;
    for (const std::os& token : tokens) {
        joined += token;
    }
    EXPECT_EQ(joined, "say(\"hi\"); say(\"hi\"); ; say(\"hi\");");
    EXPECT_EQ(window->getInputLine().getText(), "") << "the line is emptied";
    EXPECT_EQ(window->getAliases().count("greet"), 1u) << "names are kept lower-cased";

    // Cleared first, so that a vector still empty afterwards shows that the empty line added no
    // token.
    tokens.clear();
    window->takeCommandLine(tokens);
    EXPECT_TRUE(tokens.empty()) << "an empty line gives nothing";
    // Up gives the newest command, so this also shows that the empty line did not enter the
    // history.
    window->handleKey(kUp, 0, 0);
    EXPECT_EQ(window->getInputLine().getText(), "HI hi ; greet") << "kept as typed";
}

TEST_F(XScrollingTextWindowTest, theHistoryKeepsTheLatestCommandsAndBrowsingWraps)
{
    auto window = make(ConsoleTestFiles::general("maxCommands = 2\n"));
    window->handleKey(kUp, 0, 0);
    EXPECT_EQ(window->getInputLine().getText(), "") << "nothing on an empty history";
    for (const char* command : {"first", "second", "third"}) {
        typeLine(*window, command);
    }
    // The history holds "second" and "third" by now. The third Up runs past the oldest back to
    // "third", and Down from the newest runs on to the oldest, "second".
    const struct
    {
        int key;
        const char* expected;
    } presses[] = {{kUp, "third"}, {kUp, "second"}, {kUp, "third"}, {kDown, "second"}};
    for (const auto& press : presses) {
        window->handleKey(press.key, 0, 0);
        EXPECT_EQ(window->getInputLine().getText(), press.expected);
        EXPECT_TRUE(window->getInputLine().isCursorAtEnd());
    }

    // A new window is needed because the presses above moved the browsing position, and this case
    // is about the first press after typing.
    auto fresh = make(ConsoleTestFiles::general("maxCommands = 2\n"));
    for (const char* command : {"first", "second", "third"}) {
        typeLine(*fresh, command);
    }
    fresh->handleKey(kDown, 0, 0);
    EXPECT_EQ(fresh->getInputLine().getText(), "second") << "Down from the start gives the oldest kept";
}

TEST_F(XScrollingTextWindowTest, tabCompletesTheWordBeforeTheCursorAndStepsThroughTheWordsThatFit)
{
    // The words are offered in lower case and in order: cm_clear, cm_help, gm_godmode,
    // x_consolemode. The script gives the plain word, the calls below the message names.
    auto window = make(ConsoleTestFiles::general() + "[commandcomplete]\n{\n    string = X_ConsoleMode\n}\n");
    for (const char* message : {"CM_Help", "CM_Clear", "GM_GodMode"}) {
        window->addKnownWord(message, X_ConsoleWords::kMessageName);
    }
    // A message name is completed with "(  );" and the cursor goes between the two blanks, which
    // is 3 from the end; a plain word leaves it at the end. For "cm_" two words fit, so a third
    // Tab is back at the first. The empty prefix fits all four, so the fifth Tab wraps.
    const struct
    {
        const char* name;
        const char* typed;
        std::vector<int> modifiers; // of each Tab; Shift+Tab comes with the Shift key first
        const char* expected;
        int cursorFromEnd;
    } rows[] = {
        {"a partial message name", "CM_H", {0}, "cm_help(  );", 3},
        {"Tab again takes the next word", "cm_", {0, 0}, "cm_help(  );", 3},
        {"Shift+Tab goes back", "cm_", {0, 0, kShiftHeld}, "cm_clear(  );", 3},
        {"Shift+Tab from the first word wraps to the last", "cm_", {0, kShiftHeld}, "cm_help(  );", 3},
        {"Tab past the last word wraps to the first", "cm_", {0, 0, 0}, "cm_clear(  );", 3},
        {"after the arrow the receiver stays", "X_ConsoleMode->cm_c", {0}, "X_ConsoleMode->cm_clear(  );", 3},
        {"a plain word takes no argument list", "x_con", {0}, "x_consolemode", 0},
        {"no word fits: nothing changes", "zz", {0}, "zz", 0},
        {"an empty prefix offers the words in order", "", {0, 0, 0, 0}, "x_consolemode", 0},
        {"and then wraps", "", {0, 0, 0, 0, 0}, "cm_clear(  );", 3},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        window->handleKey(27, 27, 0); // Escape: an empty line
        type(*window, row.typed);
        for (const int modifiers : row.modifiers) {
            if (modifiers & kShiftHeld) {
                // Pressing Shift is a key event of its own between two Tabs. It must not end the
                // stepping, or the following Shift+Tab would start over from the completed word.
                window->handleKey(kShift, 0, kShiftHeld);
            }
            window->handleKey(kTab, kTab, modifiers);
        }
        const std::string text = window->getInputLine().getText();
        EXPECT_EQ(text, row.expected);
        EXPECT_EQ(window->getInputLine().getCursor(), static_cast<int>(text.size()) - row.cursorFromEnd);
    }
}

TEST_F(XScrollingTextWindowTest, tabOnABlankInsideTheLineReplacesTheRestWithEachWordInTurn)
{
    // Unlike the aliases block, commandcomplete may appear more than once; each block here adds
    // one word.
    auto window = make(ConsoleTestFiles::general() + "[commandcomplete]\n{\n    string = alpha\n}\n"
                                                     "[commandcomplete]\n{\n    string = beta\n}\n");
    // The cursor starts at 4, after the last letter, and three steps left bring it to 1, where the
    // blank is. The "x" before it is not taken as a prefix: both words are offered.
    type(*window, "x yz");
    window->handleKey(37, 0, 0);
    window->handleKey(37, 0, 0);
    window->handleKey(37, 0, 0); // onto the blank
    window->handleKey(kTab, kTab, 0);
    EXPECT_EQ(window->getInputLine().getText(), "x alpha");
    // The second Tab takes away the word the first one put in, so the line does not grow to "x
    // alphabeta".
    window->handleKey(kTab, kTab, 0);
    EXPECT_EQ(window->getInputLine().getText(), "x beta");
    window->handleKey(kTab, kTab, 4);
    EXPECT_EQ(window->getInputLine().getText(), "x beta") << "Alt+Tab is the desktop's";
}

// The rows are drawn through the engine with each token in its class's colour.
TEST_F(XScrollingTextWindowTest, eachTokenOfARowIsDrawnInItsClassesColour)
{
    // The recording settings are shared between tests, so they go back to their defaults before an
    // engine is made from them. The engine is declared before the window and therefore outlives
    // it.
    RecordingConfig::reset();
    RecordingEngine engine;
    auto window = make(ConsoleTestFiles::general("defaultColor = (10,10,10)\nNumbersColor = (20,20,20)\n"
                                                 "stringConstantsColor = (30,30,30)\noperatorsColor = (40,40,40)\n"
                                                 "aliasesColor = (50,50,50)\ncommandsColor = (60,60,60)\n") +
                       "[aliases]\n{\n    al = x;\n}\n");
    window->addKnownWord("CM_Help", X_ConsoleWords::kMessageName);
    // The tokens are a, a blank, 1, the string with its quotes, the semicolon, al, a blank and
    // CM_Help: 17 characters for the 17 colours expected below. The known word has to be added
    // before the line is printed and coloured.
    window->print("a 1\"s\";al CM_Help\n");
    window->update();
    ASSERT_NE(window->getRowText(0), nullptr);
    engine.driver().beginScene();
    window->getScene()->render(window->getCamera());
    engine.driver().endScene();

    // The window hands its rows out as const, while reaching the mesh takes a text that is not;
    // the test just reads from it.
    P_Text* row = const_cast<P_Text*>(window->getRowText(0));
    P_VertexBuffer* vertices = row->getTriangleMesh(0)->getVertexBuffer();
    // Every glyph of the fixed font draws one quad of four vertices, blanks included.
    const int expected[] = {10, 10, 20, 30, 30, 30, 40, 50, 50, 10, 60, 60, 60, 60, 60, 60, 60};
    for (std::size_t glyph = 0; glyph < std::size(expected); ++glyph) {
        SCOPED_TRACE(glyph);
        // The first vertex of a quad is at four times the glyph's index. Red alone will do, since
        // the colours in the script are greys with three equal parts.
        EXPECT_EQ(vertices->getDiffuseRGBA(static_cast<int>(glyph * 4)).r, expected[glyph]);
    }
}
} // namespace
