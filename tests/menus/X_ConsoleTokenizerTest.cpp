// The console's tokens and the command line's editing keys.

#include "menus/X_ConsoleTokenizer.h"
#include "menus/X_ConsoleWords.h"
#include "menus/X_ScrollingTextWindow.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {
using Tokens = std::vector<std::os>;

// Each row gives a text and the exact tokens, blanks included, since the tokenizer drops nothing.
// Several rows show that a match depends on what follows: "-1" is one token before a blank, but
// "-" and "1" before a parenthesis, and "->" is two single characters.
TEST(XConsoleTokenizerTest, textsAreCutIntoBlanksStringsNumbersIdentifiersAndSingleCharacters)
{
    const struct
    {
        const char* name;
        // A std::string, so that a row can contain a zero byte, which is appended separately
        // because a plain literal would end there. The literal with byte 200 is split in two
        // because the "b" after it is a hexadecimal digit and would be read as part of the escape.
        std::string text;
        Tokens tokens;
    } rows[] = {
        {"a whole message line",
         "Receiver->CM_Name( 1, \"two words\" );",
         {"Receiver", "-", ">", "CM_Name", "(", " ", "1", ",", " ", "\"two words\"", " ", ")", ";"}},
        {"a negative integer before a blank", "-1 ", {"-1", " "}},
        {"a negative integer before a parenthesis", "-1)", {"-", "1", ")"}},
        {"lower-case hexadecimal", "0xff ", {"0xff", " "}},
        {"upper-case hexadecimal letters make an identifier", "0xFF ", {"0xFF", " "}},
        {"a lone double quote", "say \"hi", {"say", " ", "\"", "hi"}},
        {"a float", "1.5e3 x", {"1.5e3", " ", "x"}},
        {"the identifier bytes 196 and 246", "\xc4z\xf6 ", {"\xc4z\xf6", " "}},
        {"byte 200 stands alone",
         "a\xc8"
         "b",
         {"a", "\xc8", "b"}},
        {"\"0x\" as the whole text", "0x", {"0x"}},
        {"\"0x\" before a blank", "0x 1", {"0x", " ", "1"}},
        {"every blank kind runs together, form feed does not",
         std::string("a \t\r\n\v") + '\0' + "\fb",
         {"a", std::string(" \t\r\n\v") + '\0', "\f", "b"}},
        {"a semicolon inside a string stays in it", "\"a;b\";", {"\"a;b\"", ";"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(X_ConsoleTokenizer::tokenize(row.text), row.tokens);
    }
}

TEST(XConsoleTokenizerTest, theTokensOfAnyBytesJoinBackToThem)
{
    // The fixed seed gives the same 10000 strings on each run, so a failing index can be
    // reproduced. Length 0 is in the range and covers the empty text.
    std::mt19937 random(85);
    std::uniform_int_distribution<int> length(0, 40);
    // Drawn as int and cast below, because the standard distribution is not defined for char
    // types.
    std::uniform_int_distribution<int> byte(0, 255);
    for (int i = 0; i < 10000; ++i) {
        std::string text(static_cast<std::size_t>(length(random)), '\0');
        for (char& c : text) {
            c = static_cast<char>(byte(random));
        }
        std::string joined;
        for (const std::os& token : X_ConsoleTokenizer::tokenize(text)) {
            // An empty token would not show in the joined text, so it is ruled out separately.
            ASSERT_FALSE(token.empty());
            joined += token;
        }
        ASSERT_EQ(joined, text) << "string " << i;
    }
}

TEST(XConsoleTokenizerTest, eachTokenIsClassifiedOnItsOwnForItsColour)
{
    X_ConsoleWords words("console.txt");
    // Words are found regardless of case: "God" is matched by "GOD" and "CM_Help" by "cm_help".
    words.addAlias("God", "X_GameMode->GM_GodMode( 1 );");
    words.addKnownWord("CM_Help", X_ConsoleWords::kMessageName);
    using C = X_ConsoleTokenClass;
    // Number is wider than it sounds: "." and "ef" fall under it. For hexadecimal the case of the
    // letters counts, so "0xff" is a number and "0xFF" plain. A lone quote is an operator; only a
    // closed pair makes a string.
    const struct
    {
        const char* token;
        C expected;
    } rows[] = {
        {"  ", C::Blank},   {"12", C::Number},    {"-3", C::Number},   {"1.5", C::Number},
        {".", C::Number},   {"ef", C::Number},    {"0xff", C::Number}, {"\"a b\"", C::StringConstant},
        {"+", C::Operator}, {"\"", C::Operator},  {"GOD", C::Alias},   {"cm_help", C::Command},
        {"0xFF", C::Plain}, {"player", C::Plain},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.token);
        EXPECT_EQ(X_ConsoleTokenizer::classify(row.token, &words), row.expected);
    }
    EXPECT_EQ(X_ConsoleTokenizer::classify("god", nullptr), C::Plain) << "without words, no word is special";
}

TEST(XConsoleTokenizerTest, theHexadecimalMatchLooksAtTheWholeTextsLength)
{
    // The result is the length matched, or empty for no match. "0x" alone fails, but "0x " matches
    // 2 characters although no digit follows, because the text is longer than the prefix.
    EXPECT_FALSE(X_ConsoleTokenizer::matchHexadecimal("0x", 0));
    EXPECT_EQ(X_ConsoleTokenizer::matchHexadecimal("0x ", 0), 2u);
    // The second argument is the start position: from 2, "0xab" is 4 characters long.
    EXPECT_EQ(X_ConsoleTokenizer::matchHexadecimal("a 0xab", 2), 4u);
    // This text is as long as "0x ", but from position 2 only the zero is left, so there is no
    // match.
    EXPECT_FALSE(X_ConsoleTokenizer::matchHexadecimal("a 0", 2)) << "no character after the zero";
    EXPECT_FALSE(X_ConsoleTokenizer::matchInteger("+", 0)) << "a sign needs a digit";
    // A start equal to the length is allowed and matches nothing.
    EXPECT_FALSE(X_ConsoleTokenizer::matchBlanks("a", 1)) << "at the end of the text";
}

TEST(XConsoleTokenizerTest, theInputLineEditsAtItsCursorAndKeepsItInsideTheText)
{
    // Key codes and characters are separate arguments because their numbers overlap: 46 is Delete
    // as a key but the full stop as a character. The cursor keys therefore come with character 0.
    constexpr int kBackspace = 8, kEscape = 27, kEnd = 35, kHome = 36, kLeft = 37, kRight = 39, kDelete = 46;
    const struct
    {
        const char* name;
        const char* text;
        // Counts the characters to the left of the cursor, so it runs from 0 to the length: 3 is
        // the end of "abc".
        int cursor;
        int key;
        int character;
        // Decided by the caller and not by the input line. Character 0 stays out even when this is
        // true.
        bool printable;
        const char* expectedText;
        int expectedCursor;
    } rows[] = {
        {"a character goes in at the cursor", "ac", 1, 'B', 'b', true, "abc", 2},
        {"an unprintable character stays out", "ac", 1, 'B', 200, false, "ac", 1},
        {"character 0 stays out", "ac", 1, 0x70, 0, true, "ac", 1},
        {"Backspace takes the character before the cursor", "abc", 2, kBackspace, 8, false, "ac", 1},
        {"Backspace at 0 changes nothing", "abc", 0, kBackspace, 8, false, "abc", 0},
        {"Delete takes the character at the cursor", "abc", 1, kDelete, 0, false, "ac", 1},
        {"Delete at the end changes nothing", "abc", 3, kDelete, 0, false, "abc", 3},
        {"Escape empties the line", "abc", 1, kEscape, 27, false, "", 0},
        {"Home", "abc", 2, kHome, 0, false, "abc", 0},
        {"End", "abc", 1, kEnd, 0, false, "abc", 3},
        {"Left at 0 stays at 0", "abc", 0, kLeft, 0, false, "abc", 0},
        {"Right at the end stays there", "abc", 3, kRight, 0, false, "abc", 3},
        {"Right", "abc", 1, kRight, 0, false, "abc", 2},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        X_ScrollingTextWindow::InputLine line;
        // A new line is uninitialised until reset(). The text goes in before the cursor, since a
        // position such as 2 lies outside an empty line.
        line.reset();
        line.setText(row.text, false);
        line.setCursor(row.cursor);
        line.handleKey(row.key, row.character, row.printable);
        EXPECT_EQ(line.getText(), row.expectedText);
        EXPECT_EQ(line.getCursor(), row.expectedCursor);
    }
}

TEST(XConsoleTokenizerTest, settingTheTextKeepsTheCursorInsideIt)
{
    X_ScrollingTextWindow::InputLine line;
    EXPECT_FALSE(line.isInitialised());
    line.reset();
    // With true the cursor goes to the end of the new text; with false it keeps its place, as far
    // as the text reaches.
    line.setText("abcdef", true);
    EXPECT_TRUE(line.isCursorAtEnd());
    line.setCursor(4);
    // The cursor was at 4 and the new text has 2 characters, so it ends at 2.
    line.setText("ab", false);
    EXPECT_EQ(line.getCursor(), 2) << "clamped to the shorter text";
    // Below the text the limit is 0, so -3 becomes 0.
    line.setCursor(-3);
    EXPECT_EQ(line.getCursor(), 0);
}
} // namespace
