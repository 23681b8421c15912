/*
 * Exercises the O_Script reader from text to typed variables. A script is built from a string or a
 * file, blocks are entered with lock() or the scoped O_ScriptLock, and parse() fills the
 * destinations named in a table while blockCheck() compares the blocks present with the allowed
 * counts. Refusals arrive as exceptions thrown by pointer, and their text is compared with the
 * expected file, block, key and line. Unknown names go to the verbose callback of Sys instead,
 * which the warning tests replace for their duration.
 */
#include "O_Script.h"
#include "O_File.h"
#include "O_System.h"
#include "tests/support/ScratchDir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace {
// The example of docs/script-format.md, which shows every construct of the syntax: the document and the reader
// must agree.
std::string documentedExample()
{
    std::ifstream in(DF_DOCS_DIR "/script-format.md");
    const std::string doc((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::size_t section = doc.find("## An example of every construct");
    // The example's fence must be bare, three backticks directly followed by a line end, as a
    // language name after them would not match. The 4 added below is the length of that fence, so
    // the returned text starts on the line after it and stops before the closing one.
    const std::size_t start = doc.find("```\n", section);
    const std::size_t end = doc.find("```\n", start + 4);
    // EXPECT is used because the ASSERT macros return without a value and cannot stand in a
    // function that returns a string.
    EXPECT_TRUE(section != std::string::npos && end != std::string::npos) << "docs/script-format.md lost its example";
    return end == std::string::npos ? std::string() : doc.substr(start + 4, end - start - 4);
}

TEST(OScriptTest, readsNestedBlocksAndEveryFormat)
{
    O_Script s("data/weapons.txt", documentedExample());
    int damage = 0;
    unsigned rounds = 0;
    unsigned color = 0;
    float spread = 0;
    float offset[3] = {};
    float fallback[3] = {};
    char title[32] = {};
    char message[64] = {};
    char caption[16] = {};
    char path[32] = {};
    // The buffer starts with other text, so the empty string expected below proves that an empty
    // default is really written.
    char empty[4] = "xyz";
    int defaulted = 0;
    // A row holds the key, the destination, a default, the format and, for strings, the buffer
    // size. A null default makes the key required, while a default is text in the script's own
    // notation, so "(-1,-1,-1)" becomes three floats. The empty row ends the table, and without it
    // the reader would run past the array.
    const O_Script::Variables vars[] = {
        {"damage", &damage, nullptr, O_Script::t_int},
        {"rounds", &rounds, nullptr, O_Script::t_unsigned},
        {"color", &color, nullptr, O_Script::t_hex},
        {"spread", &spread, nullptr, O_Script::t_float},
        {"offset", offset, nullptr, O_Script::t_float3},
        {"fallback", fallback, "(-1,-1,-1)", O_Script::t_float3},
        {"TITLE", title, nullptr, O_Script::t_string, sizeof title},
        {"message", message, nullptr, O_Script::t_string, sizeof message},
        {"caption", caption, nullptr, O_Script::t_string, sizeof caption},
        {"path", path, nullptr, O_Script::t_string, sizeof path},
        {"empty", empty, "", O_Script::t_string, sizeof empty},
        {"defaulted", &defaulted, "1", O_Script::t_int},
        {},
    };
    // The lock makes [Weapons] the current block, so the parse below looks for PISTOL inside it;
    // the 0 picks the first block of that name.
    O_ScriptLock weapons(s, "weapons");
    s.parse(vars, "PISTOL", 0, false);
    EXPECT_EQ(damage, -12);
    EXPECT_EQ(rounds, 17u);
    EXPECT_EQ(color, 0xFF8000C0u);
    EXPECT_EQ(spread, 0.25f);
    EXPECT_TRUE(offset[0] == 0.0f && offset[1] == 1.5f && offset[2] == -0.2f);
    EXPECT_TRUE(fallback[0] == -1.0f && fallback[1] == -1.0f && fallback[2] == -1.0f);
    EXPECT_STREQ(title, "Silver \"Hawk\" pistol");
    EXPECT_STREQ(message, "X_HUDMode->HM_ShowText( \"Reloading\" );");
    EXPECT_STREQ(caption, "two\nlines");
    EXPECT_STREQ(path, "data\\weapons\\pistol.kf");
    EXPECT_STREQ(empty, "");
    EXPECT_EQ(defaulted, 1);
}

TEST(OScriptTest, blocksAreFoundByNameInAnyCaseOrInBrackets)
{
    O_Script s("data/weapons.txt", documentedExample());
    // Counts and indices refer to the direct children of the current block: two at the top level,
    // three once [Weapons] is locked.
    EXPECT_EQ(s.count(), 2);
    EXPECT_STREQ(s.staticNesting(), "");
    {
        O_ScriptLock weapons(&s, "[WEAPONS]");
        EXPECT_EQ(s.count(), 3);
        EXPECT_EQ(s.count("Pistol"), 2) << "block names match regardless of case";
        // The second argument is the occurrence, counted from 0, and the result is the position
        // among all blocks. Occurrence 1 is the second pistol, at position 1; occurrence 2 does
        // not exist and gives -1.
        EXPECT_EQ(s.getBlockIndex("pistol", 1), 1);
        EXPECT_EQ(s.getBlockIndex("pistol", 2), -1);
        EXPECT_STREQ(s.getBlockName(1), "pistol") << "names are reported as written";
        // This lock nests in the one above. C++ destroys them in reverse order at the end of the
        // scope, so the inner block is left before the outer one.
        O_ScriptLock second(s, "Pistol", 1);
        EXPECT_STREQ(s.getBlockName(), "pistol");
        EXPECT_STREQ(s.staticNesting(), "[Weapons][pistol]");
        EXPECT_EQ(s.countLvalues(), 1);
    }
    EXPECT_STREQ(s.staticNesting(), "") << "both locks undone";
    try {
        O_ScriptLock weapons(s, 0);
        // The throw leaves the scope of the lock above, whose destructor then has to step back out
        // of the block. A failed lock() must not enter anything itself, or the nesting checked at
        // the end would not be empty.
        s.lock("Rifle");
        ADD_FAILURE() << "a missing block was locked";
    } catch (O_ScriptException_BlockNotFound* e) {
        EXPECT_NE(std::strstr(e->getErrorMessage(), "no block [Rifle]"), nullptr) << e->getErrorMessage();
    }
    EXPECT_STREQ(s.staticNesting(), "") << "the scope lock is undone when a lock inside it fails";
}

TEST(OScriptTest, linesAreListedInFileOrderAndRepeatedKeysCounted)
{
    // Inside a quoted value a doubled quote stands for one quote, so ""through"" is read as
    // "through". The unquoted value of god keeps its parentheses and its semicolon as written.
    O_Script s("console/console.txt", R"([aliases]
{
    god = X_GameMode->GM_GodMode( 1 );
    noclip = "X_GameMode->GM_Walk( ""through"" );"
    MiddlePosition1 = (1, 2, 3)
    middleposition1 = (4, 5, 6)
})");
    s.lock("aliases");
    ASSERT_EQ(s.countLvalues(), 4);
    EXPECT_STREQ(s.getLvalue(0), "god");
    EXPECT_STREQ(s.getAssignment(0), "X_GameMode->GM_GodMode( 1 );");
    EXPECT_STREQ(s.getAssignment(1), "X_GameMode->GM_Walk( \"through\" );");
    // With four lines the valid indices are 0 to 3, and the first one past them gives null instead
    // of an exception.
    EXPECT_EQ(s.getLvalue(4), nullptr);
    EXPECT_EQ(s.countLvalues("MIDDLEPOSITION1"), 2);
    float v[3] = {};
    const O_Script::Variables vars[] = {{"MiddlePosition1", v, nullptr, O_Script::t_float3}, {}};
    // Without a block argument parse() reads the current block, here the one locked above. Both
    // spellings of the key match the row, and the later line, (4, 5, 6), wins.
    s.parse(vars, false);
    EXPECT_EQ(v[0], 4.0f) << "a repeated key takes its last value";
}

TEST(OScriptTest, aFailedParseLeavesEveryDestinationUnchanged)
{
    // The first value is good and the second is not. If parse() stored values as it went, first
    // would already be 5 when the exception comes; both staying at -1 shows that nothing is
    // written until the whole table has been converted.
    O_Script s("a.txt", "[A]\n{\n    first = 5\n    second = five\n}\n");
    int first = -1;
    int second = -1;
    const O_Script::Variables vars[] = {
        {"first", &first, nullptr, O_Script::t_int}, {"second", &second, nullptr, O_Script::t_int}, {}};
    EXPECT_THROW(s.parse(vars, "A", 0, true), O_ScriptException_BadValue*);
    EXPECT_EQ(first, -1);
    EXPECT_EQ(second, -1);
}

// One refusal to provoke: the script text, what to do with it, and the exception class and message
// part that must result.
struct BrokenScript
{
    const char* name;
    std::string text;
    std::function<void(O_Script&)> use; // null: the text itself must be refused
    // Stands for the exception classes in a form a table can hold; isKind() maps a value back to
    // its class, so a new value needs a case there too.
    enum Kind
    {
        Syntax,
        MissingKey,
        ValueTooLong,
        BadValue,
        BadTable,
        BlockCount,
        BlockNotFound
    } kind;
    std::string fragment;
};

// Enters the first top-level block and parses one required key in that block's first inner block,
// so a script used here needs two levels, such as [Weapons][Pistol]. For strings the capacity must
// not exceed the 8 bytes of buffer, since parse() is told that size and cannot check it.
void parseOne(O_Script& s, const char* key, O_Script::Format format, unsigned capacity = 0)
{
    char buffer[8];
    float f[3];
    // Formats other than t_string share the float array, which has room for the three numbers of
    // t_float3, the largest of them.
    void* destination = format == O_Script::t_string ? static_cast<void*>(buffer) : static_cast<void*>(f);
    const O_Script::Variables vars[] = {{key, destination, nullptr, format, capacity}, {}};
    s.lock(0);
    s.parse(vars, 0, false);
}

bool isKind(O_Exception* e, BrokenScript::Kind kind)
{
    // dynamic_cast gives null when the exception is of another class, and the null turns into
    // false. It looks at the real class of the object, which the pointer to the common base does
    // not show.
    switch (kind) {
    case BrokenScript::Syntax:
        return dynamic_cast<O_ScriptException_Syntax*>(e);
    case BrokenScript::MissingKey:
        return dynamic_cast<O_ScriptException_MissingKey*>(e);
    case BrokenScript::ValueTooLong:
        return dynamic_cast<O_ScriptException_ValueTooLong*>(e);
    case BrokenScript::BadValue:
        return dynamic_cast<O_ScriptException_BadValue*>(e);
    case BrokenScript::BadTable:
        return dynamic_cast<O_ScriptException_BadTable*>(e);
    case BrokenScript::BlockCount:
        return dynamic_cast<O_ScriptException_BlockCount*>(e);
    case BrokenScript::BlockNotFound:
        return dynamic_cast<O_ScriptException_BlockNotFound*>(e);
    }
    return false;
}

// The row's text read as the script named file, then used, must be refused with the row's kind of exception, its
// text starting with the file as shown and holding the row's fragment; gives back that text.
std::string expectRefused(const BrokenScript& row, const std::string& file, const std::string& shownFile)
{
    try {
        // Syntax errors are thrown by this constructor, so it has to stand inside the try block. A
        // row without a use function that gets past it has had its broken text accepted, which is
        // a failure.
        O_Script s(file.c_str(), row.text);
        if (!row.use) {
            ADD_FAILURE() << "the text was accepted";
            return {};
        }
        row.use(s);
        ADD_FAILURE() << "nothing was thrown";
    } catch (O_Exception* e) {
        const std::string text = e->getErrorMessage();
        EXPECT_TRUE(isKind(e, row.kind)) << text;
        EXPECT_NE(text.find(row.fragment), std::string::npos) << text;
        // rfind() with position 0 can match at the very start and nowhere else, so this tests for
        // a prefix without searching the whole text.
        EXPECT_EQ(text.rfind(shownFile + ": ", 0), 0u) << text;
        return text;
    }
    return {};
}

TEST(OScriptTest, brokenScriptsThrowNamingFileBlockKeyAndLine)
{
    constexpr const char* kItem =
        "[Weapons]\n{\n    [Pistol]\n    {\n        name = Silver\n        damage = x\n    }\n}\n";
    // A row gives a block name with the least and the greatest count allowed, and an empty row
    // ends the list. {1, 1} is reported as "exactly 1" and {2, kAny} as "at least 2".
    const O_Script::Blocks onePistol[] = {{"pistol", 1, 1}, {}};
    const O_Script::Blocks twoOrMore[] = {{"pistol", 2, O_Script::kAny}, {}};
    // Two rows depend on lengths. The text with the NUL passes its size, 18, because a string
    // built from the bare literal would stop at the NUL. "Silver" has 6 characters and is given a
    // buffer of 6, where the terminating zero leaves room for 5.
    const BrokenScript kRows[] = {
        {"block not closed", "[Weapons]\n{\n    [Pistol]\n    {\n    }\n", nullptr, BrokenScript::Syntax,
         "data/weapons.txt: line 1: block [Weapons] is not closed"},
        {"header without brace", "[Weapons]\nname = x\n", nullptr, BrokenScript::Syntax,
         "line 2: \"{\" expected after [Weapons] of line 1"},
        {"stray closing brace", "[A]\n{\n}\n}\n", nullptr, BrokenScript::Syntax, "line 4: \"}\" without an open block"},
        {"line without equals", "[A]\n{\n    damage 12\n}\n", nullptr, BrokenScript::Syntax,
         "line 3: \"key = value\", \"[block]\" or \"}\" expected, found \"damage 12\" in block [A]"},
        {"string not closed", "[A]\n{\n    name = \"Silver\n}\n", nullptr, BrokenScript::Syntax,
         "line 3: string not closed in block [A]"},
        {"text after a quoted value", "[A]\n{\n    name = \"a\" b\n}\n", nullptr, BrokenScript::Syntax,
         "line 3: \"b\" after a quoted value"},
        {"empty block name", "[ ]\n{\n}\n", nullptr, BrokenScript::Syntax, "line 1: empty block name"},
        {"NUL in the text", std::string("[A]\n{\n  a = b\0c\n}\n", 18), nullptr, BrokenScript::Syntax,
         "line 3: NUL character"},
        {"missing key", kItem, [](O_Script& s) { parseOne(s, "rounds", O_Script::t_int); }, BrokenScript::MissingKey,
         "data/weapons.txt: key \"rounds\" missing in block [Weapons][Pistol] (opened at line 3)"},
        {"value too long", kItem, [](O_Script& s) { parseOne(s, "name", O_Script::t_string, 6); },
         BrokenScript::ValueTooLong, "value of \"name\" has 6 characters, limit 5, in block [Weapons][Pistol], line 5"},
        {"not a number", kItem, [](O_Script& s) { parseOne(s, "damage", O_Script::t_float); }, BrokenScript::BadValue,
         "value \"x\" of \"damage\" is not a number, in block [Weapons][Pistol], line 6"},
        {"three numbers without parentheses", "[A]\n{\n  [B]\n  {\n    v = 1, 2, 3\n  }\n}\n",
         [](O_Script& s) { parseOne(s, "v", O_Script::t_float3); }, BrokenScript::BadValue,
         "is not three numbers written (x, y, z)"},
        {"unknown format", kItem, [](O_Script& s) { parseOne(s, "damage", static_cast<O_Script::Format>(17)); },
         BrokenScript::BadTable, "key \"damage\" of the table has an unknown format"},
        {"doubled block", "[A]\n{\n  [Pistol]\n  {\n  }\n  [PISTOL]\n  {\n  }\n}\n",
         [&](O_Script& s) {
             // Counting happens in the current block, so [A] is entered first. [Pistol] and
             // [PISTOL] are the same name to the reader, which makes two where one is allowed.
             s.lock(0);
             s.blockCheck(onePistol, false);
         },
         BrokenScript::BlockCount, "block [pistol] occurs 2 times in block [A], expected exactly 1"},
        {"too few blocks", kItem,
         [&](O_Script& s) {
             s.lock(0);
             s.blockCheck(twoOrMore, false);
         },
         BrokenScript::BlockCount, "occurs 1 times in block [Weapons], expected at least 2"},
        {"block not found", kItem, [](O_Script& s) { s.lock("Weapons", 1); }, BrokenScript::BlockNotFound,
         "no block [Weapons] number 1 (of 1) at the top level"},
    };
    for (const BrokenScript& row : kRows) {
        SCOPED_TRACE(row.name);
        expectRefused(row, "data/weapons.txt", "data/weapons.txt");
    }
}

// A name that resets the terminal and is no UTF-8: wherever a refusal or warning repeats what the file wrote, the
// bytes must arrive escaped.
constexpr const char* kHostile = "Bad\x1b"
                                 "c\x9b";
// The text expected in place of kHostile, with the backslashes doubled so that they are ordinary
// characters. In kHostile the literal is split after \x1b because a hex escape swallows all hex
// digits that follow, and the c would become part of it.
constexpr const char* kEscaped = "Bad\\x1bc\\x9b";

// Looks for the two unprintable bytes that kHostile contains, so it is meaningful for texts
// derived from that name.
bool holdsRawBytes(std::string_view text)
{
    return text.find('\x1b') != std::string_view::npos || text.find('\x9b') != std::string_view::npos;
}

TEST(OScriptTest, refusalsAndWarningsRepeatTheFilesNamesAndValuesEscaped)
{
    const std::string bad = kHostile;
    const std::string shown = kEscaped;
    const std::string file = bad + ".txt";
    // The same name serves as outer block, inner block and value, so one message has to escape it
    // in several places at once.
    const std::string inBlock = "[" + bad + "]\n{\n  [" + bad + "]\n  {\n    v = " + bad + "\n  }\n}\n";
    const BrokenScript kRows[] = {
        {"header without brace", "[" + bad + "]\nname = x\n", nullptr, BrokenScript::Syntax,
         "\"{\" expected after [" + shown + "] of line 1"},
        {"header followed by text", "[" + bad + "] " + bad + "\n", nullptr, BrokenScript::Syntax,
         "expected after [" + shown + "], found \"" + shown + "\""},
        {"line without equals", "[" + bad + "]\n{\n  " + bad + "\n}\n", nullptr, BrokenScript::Syntax,
         "found \"" + shown + "\" in block [" + shown + "]"},
        {"block not closed", "[" + bad + "]\n{\n", nullptr, BrokenScript::Syntax,
         "block [" + shown + "] is not closed"},
        {"not a number", inBlock, [](O_Script& s) { parseOne(s, "v", O_Script::t_float); }, BrokenScript::BadValue,
         "value \"" + shown + "\" of \"v\" is not a number, in block [" + shown + "][" + shown + "]"},
        {"block not found", inBlock, [&](O_Script& s) { s.lock(bad.c_str(), 1); }, BrokenScript::BlockNotFound,
         "no block [" + shown + "] number 1 (of 1)"},
    };
    for (const BrokenScript& row : kRows) {
        SCOPED_TRACE(row.name);
        // The script is opened under the raw file name, while the message must begin with the
        // escaped one.
        const std::string text = expectRefused(row, file, shown + ".txt");
        EXPECT_FALSE(holdsRawBytes(text)) << text;
    }
}

TEST(OScriptTest, aStringExactlyFillingItsBufferIsAccepted)
{
    O_Script s("a.txt", "name = Silver\n");
    // Six letters and the terminating zero fill the 7 bytes completely. One byte less is the case
    // refused as too long in the table of broken scripts.
    char exact[7] = {};
    const O_Script::Variables vars[] = {{"name", exact, nullptr, O_Script::t_string, sizeof exact}, {}};
    // No block is locked, so parse() reads keys that stand at the top level of the script.
    s.parse(vars, false);
    EXPECT_STREQ(exact, "Silver");
}

TEST(OScriptTest, numbersOutsideTheirRangeAreRefused)
{
    struct Row
    {
        const char* value;
        O_Script::Format format;
        bool accepted;
    };
    // Values sit on both sides of each limit: 2147483647 is the largest 32-bit int and one more is
    // refused, 4294967295 likewise for unsigned, and 0x100000000 needs a 33rd bit. 1e39 exceeds
    // the largest float, about 3.4e38. Hex digits are accepted without a 0x prefix, and spaces
    // inside the parentheses do no harm.
    constexpr Row kRows[] = {
        {"2147483647", O_Script::t_int, true},
        {"2147483648", O_Script::t_int, false},
        {"+7", O_Script::t_int, true},
        {"4294967295", O_Script::t_unsigned, true},
        {"-1", O_Script::t_unsigned, false},
        {"4294967296", O_Script::t_unsigned, false},
        {"ffffffff", O_Script::t_hex, true},
        {"0x100000000", O_Script::t_hex, false},
        {"1e39", O_Script::t_float, false},
        {"nan", O_Script::t_float, false},
        {"12abc", O_Script::t_int, false},
        {"(1,2)", O_Script::t_float3, false},
        {"( 1 , 2 , 3 )", O_Script::t_float3, true},
    };
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.value);
        O_Script s("a.txt", std::string("v = ") + row.value + "\n");
        // Three floats give enough room for any format in the table. The stored value is not
        // looked at, just whether parse() accepts the text.
        float destination[3];
        const O_Script::Variables vars[] = {{"v", destination, nullptr, row.format}, {}};
        if (row.accepted) {
            EXPECT_NO_THROW(s.parse(vars, false));
        } else {
            EXPECT_THROW(s.parse(vars, false), O_ScriptException_BadValue*);
        }
    }
}

// The verbose callback is a plain function that receives nothing but the text, so the list it
// fills has to be reached through a global. The pointer must be set before collect() is installed,
// because collect() does not test it for null.
std::vector<std::string>* g_warnings = nullptr;
void collect(const char* text)
{
    g_warnings->push_back(text);
}

TEST(OScriptTest, unknownKeysAndBlocksAreReportedOnlyWhenAsked)
{
    std::vector<std::string> warnings;
    g_warnings = &warnings;
    const O_System::VerboseCallback previous = Sys.setVerboseCallback(collect);
    O_Script s("a.txt", "[A]\n{\n  known = 1\n  extra = 2\n  [Sub]\n  {\n  }\n}\n");
    int known = 0;
    const O_Script::Variables vars[] = {{"known", &known, nullptr, O_Script::t_int}, {}};
    // A least count of 0 lets [Other] be absent without an exception, which leaves the unlisted
    // [Sub] as the one thing to report.
    const O_Script::Blocks blocks[] = {{"Other", 0, 1}, {}};
    s.parse(vars, "A", 0, false);
    s.lock("A");
    s.blockCheck(blocks, false);
    EXPECT_TRUE(warnings.empty());
    // The last argument asks for warnings. The calls before this one passed false over the same
    // block and had to stay silent.
    s.parse(vars, true);
    s.blockCheck(blocks, true);
    // The callback is put back before the ASSERT below, which leaves the function when it fails;
    // otherwise later output would be written to a vector that no longer exists.
    Sys.setVerboseCallback(previous);
    g_warnings = nullptr;
    ASSERT_EQ(warnings.size(), 2u);
    EXPECT_NE(warnings[0].find("unknown key \"extra\" in block [A], line 4"), std::string::npos) << warnings[0];
    EXPECT_NE(warnings[1].find("unknown block [Sub] in block [A], line 5"), std::string::npos) << warnings[1];
}

TEST(OScriptTest, unknownKeysAndBlocksAreReportedEscaped)
{
    std::vector<std::string> warnings;
    g_warnings = &warnings;
    const O_System::VerboseCallback previous = Sys.setVerboseCallback(collect);
    const std::string bad = kHostile;
    O_Script s((bad + ".txt").c_str(), "[" + bad + "]\n{\n  " + bad + " = 2\n  [" + bad + "]\n  {\n  }\n}\n");
    // Tables with nothing but the end row know no names, so the key and the inner block are both
    // reported.
    const O_Script::Variables none[] = {{}};
    const O_Script::Blocks noBlocks[] = {{}};
    s.lock(0);
    s.parse(none, true);
    s.blockCheck(noBlocks, true);
    Sys.setVerboseCallback(previous);
    g_warnings = nullptr;
    const std::string shown = kEscaped;
    ASSERT_EQ(warnings.size(), 2u);
    EXPECT_NE(warnings[0].find(shown + ".txt: unknown key \"" + shown + "\" in block [" + shown + "]"),
              std::string::npos)
        << warnings[0];
    EXPECT_NE(warnings[1].find(shown + ".txt: unknown block [" + shown + "] in block [" + shown + "]"),
              std::string::npos)
        << warnings[1];
    for (const std::string& warning : warnings) {
        EXPECT_FALSE(holdsRawBytes(warning)) << warning;
    }
}

TEST(OScriptTest, scriptFilesAreOpenedThroughContentPaths)
{
    const ScratchDir dir;
    dir.write("Data/GlobalConfig.txt", "[startup]\r\n{\r\n    Title = \"Duskfall\"\r\n}\r\n");
    // Folder and file are spelled in another case than on disk and joined with backslashes, so
    // opening succeeds where names are case-sensitive only if the path is resolved first. The
    // script still reports the name as it was given.
    const std::string name = dir.path().string() + "\\DATA\\globalconfig.TXT";
    O_Script s(name.c_str());
    EXPECT_STREQ(s.getScriptName(), name.c_str());
    char title[16];
    const O_Script::Variables vars[] = {{"title", title, nullptr, O_Script::t_string, sizeof title}, {}};
    s.parse(vars, "startup", 0, false);
    EXPECT_STREQ(title, "Duskfall") << "line ends of either kind";

    const std::string missing = dir.path().string() + "/Data/none.txt";
    try {
        // The constructor opens the file, so a missing one is refused here with the file exception
        // and not with one of the script exceptions.
        O_Script none(missing.c_str());
        ADD_FAILURE() << "a missing script opened";
    } catch (O_FileException_NotFound* e) {
        EXPECT_NE(std::strstr(e->getErrorMessage(), missing.c_str()), nullptr);
    }
}
} // namespace
