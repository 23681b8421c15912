#pragma once

// Cuts a console text into lexical pieces: runs of blanks, string constants, numbers, identifiers and single
// characters. The pieces colour every line the console shows, decide where its lines wrap, split a typed line
// into statements and find the aliases in it; the message parser reads the joined text again by its own rules.
// Joining the tokens of a text gives the text back. Texts are Latin-1 bytes.

#include "O_String.h"

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

class X_ConsoleWords;

// What a token is, for its colour.
enum class X_ConsoleTokenClass
{
    Blank,
    Number,
    StringConstant,
    Operator,
    Alias,
    Command, // a colour-keyed word: a message name or a word of console.txt
    Plain,
};

class X_ConsoleTokenizer
{
public:
    // The length of the match that starts at start, or none. start may be the text's length (no match then).
    using Match = std::optional<std::size_t>;

    static bool isBlank(unsigned char c);
    static bool isIdentifierCharacter(unsigned char c);

    static Match matchBlanks(std::string_view text, std::size_t start);
    // From a double quote up to and including the next one.
    static Match matchStringConstant(std::string_view text, std::size_t start);
    // The three number matchers only match up to the end of the text or a blank.
    static Match matchInteger(std::string_view text, std::size_t start);
    static Match matchFloat(std::string_view text, std::size_t start);
    // Looks at the whole text's length: no match in a text of two characters or fewer.
    static Match matchHexadecimal(std::string_view text, std::size_t start);
    static Match matchIdentifier(std::string_view text, std::size_t start);

    static std::vector<std::os> tokenize(std::string_view text);
    // The class of one token on its own; words may be null (no aliases, no colour-keyed words).
    static X_ConsoleTokenClass classify(std::string_view token, const X_ConsoleWords* words);
};
