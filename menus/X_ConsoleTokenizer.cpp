/*
 * Measures and cuts text by matchers that each answer how many bytes match from a given position.
 * tokenize tries them in a fixed order at every position and falls back to a single character, so
 * it moves on at each turn and loses no byte. classify runs the same matchers on a finished token
 * and asks the word lists only about identifiers. Nothing is kept between calls.
 */
#include "menus/X_ConsoleTokenizer.h"

#include "menus/X_ConsoleWords.h"

namespace {
bool isDigit(unsigned char c)
{
    return c >= '0' && c <= '9';
}

// A point is not among them, so tokenize cuts ".5" into "." and "5".
bool isNumberStart(unsigned char c)
{
    return c == '+' || c == '-' || isDigit(c);
}

// Tests single characters, not the form of the number: "1.2.3" passes as "1.5f" does. A sign is no
// part of the run, so "1e-5" is not taken as one number.
bool isFloatCharacter(unsigned char c)
{
    return isDigit(c) || c == '.' || c == 'E' || c == 'F' || c == 'e' || c == 'f';
}

// Upper-case A to F are left out on purpose: "0xFF" reads as an identifier, and the colouring must agree.
bool isHexadecimalCharacter(unsigned char c)
{
    return isDigit(c) || (c >= 'a' && c <= 'f') || c == 'x' || c == 'X';
}

// Unsigned, because a Latin-1 letter such as 228 would be negative in a signed char and fail the
// comparisons made here.
unsigned char at(std::string_view text, std::size_t i)
{
    return static_cast<unsigned char>(text[i]);
}

// The end of the run of characters of the class from i on.
template <class Predicate> std::size_t runEnd(std::string_view text, std::size_t i, Predicate inClass)
{
    // The length is tested before the character, so an i at or beyond the end comes back
    // unchanged.
    while (i < text.size() && inClass(at(text, i))) {
        ++i;
    }
    return i;
}

// A number ends the text or stands before a blank.
X_ConsoleTokenizer::Match endsNumber(std::string_view text, std::size_t start, std::size_t end)
{
    if (end < text.size() && !X_ConsoleTokenizer::isBlank(at(text, end))) {
        return std::nullopt;
    }
    // The length includes a sign or "0x" prefix: "-12" gives 3.
    return end - start;
}

// Takes at most one sign, then at least one character of the class. A sign alone is no match and
// becomes a token of one character.
template <class Predicate>
X_ConsoleTokenizer::Match matchSignedRun(std::string_view text, std::size_t start, Predicate inClass)
{
    if (start >= text.size()) {
        return std::nullopt;
    }
    std::size_t i = start;
    if (at(text, i) == '+' || at(text, i) == '-') {
        ++i;
    }
    const std::size_t end = runEnd(text, i, inClass);
    if (end == i) {
        return std::nullopt;
    }
    return endsNumber(text, start, end);
}
} // namespace

bool X_ConsoleTokenizer::isBlank(unsigned char c)
{
    // A zero byte parts tokens as a space does; 12, the form feed, does not.
    return c == 0 || c == 9 || c == 10 || c == 11 || c == 13 || c == 32;
}

bool X_ConsoleTokenizer::isIdentifierCharacter(unsigned char c)
{
    // The numbers are the Latin-1 codes of the letters A and O with diaeresis and A with ring, in
    // both cases. Digits are left to the callers to add.
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == 196 || c == 197 || c == 214 ||
           c == 228 || c == 229 || c == 246;
}

X_ConsoleTokenizer::Match X_ConsoleTokenizer::matchBlanks(std::string_view text, std::size_t start)
{
    const std::size_t end = runEnd(text, start, isBlank);
    // An empty run is no match rather than a match of length 0, which would keep tokenize on the
    // spot.
    return end > start ? Match(end - start) : std::nullopt;
}

X_ConsoleTokenizer::Match X_ConsoleTokenizer::matchStringConstant(std::string_view text, std::size_t start)
{
    if (start >= text.size() || text[start] != '"') {
        return std::nullopt;
    }
    const std::size_t close = text.find('"', start + 1);
    // Counts both quotes: in "ab" with its quotes, close is 3 and the length 4. Without a closing
    // quote there is no match, and tokenize takes the opening quote alone.
    return close == std::string_view::npos ? std::nullopt : Match(close - start + 1);
}

X_ConsoleTokenizer::Match X_ConsoleTokenizer::matchInteger(std::string_view text, std::size_t start)
{
    return matchSignedRun(text, start, isDigit);
}

X_ConsoleTokenizer::Match X_ConsoleTokenizer::matchFloat(std::string_view text, std::size_t start)
{
    return matchSignedRun(text, start, isFloatCharacter);
}

X_ConsoleTokenizer::Match X_ConsoleTokenizer::matchHexadecimal(std::string_view text, std::size_t start)
{
    if (text.size() <= 2 || start + 1 >= text.size() || text[start] != '0' ||
        (text[start + 1] != 'x' && text[start + 1] != 'X')) {
        return std::nullopt;
    }
    return endsNumber(text, start, runEnd(text, start + 2, isHexadecimalCharacter));
}

X_ConsoleTokenizer::Match X_ConsoleTokenizer::matchIdentifier(std::string_view text, std::size_t start)
{
    const std::size_t end = runEnd(text, start, [](unsigned char c) { return isIdentifierCharacter(c) || isDigit(c); });
    return end > start ? Match(end - start) : std::nullopt;
}

std::vector<std::os> X_ConsoleTokenizer::tokenize(std::string_view text)
{
    std::vector<std::os> tokens;
    std::size_t p = 0;
    while (p < text.size()) {
        const unsigned char c = at(text, p);
        Match match;
        if (isBlank(c)) {
            match = matchBlanks(text, p);
        } else if (c == '"') {
            match = matchStringConstant(text, p);
        }
        if (!match && isNumberStart(c)) {
            // The order does not affect the cut: whichever of the three matches, its match runs to
            // the next blank or the end.
            match = matchInteger(text, p);
            match = match ? match : matchFloat(text, p);
            match = match ? match : matchHexadecimal(text, p);
        }
        // Also takes digits the number matchers refused: "12)" gives "12" and ")", and "3abc"
        // stays whole.
        if (!match && (isIdentifierCharacter(c) || isDigit(c))) {
            match = matchIdentifier(text, p);
        }
        const std::size_t length = match ? *match : 1;
        tokens.emplace_back(text.substr(p, length));
        p += length;
    }
    return tokens;
}

// The matchers need only fit the front of the token, so pass one piece as tokenize cuts it. An
// empty token comes out as Operator.
X_ConsoleTokenClass X_ConsoleTokenizer::classify(std::string_view token, const X_ConsoleWords* words)
{
    if (matchBlanks(token, 0)) {
        return X_ConsoleTokenClass::Blank;
    }
    if (matchInteger(token, 0) || matchFloat(token, 0) || matchHexadecimal(token, 0)) {
        return X_ConsoleTokenClass::Number;
    }
    if (matchStringConstant(token, 0)) {
        return X_ConsoleTokenClass::StringConstant;
    }
    if (!matchIdentifier(token, 0)) {
        return X_ConsoleTokenClass::Operator;
    }
    // Asked before isKnownWord, because every alias name is a known word too and would otherwise
    // be classed as a command.
    if (words && words->isAlias(token)) {
        return X_ConsoleTokenClass::Alias;
    }
    if (words && words->isKnownWord(token)) {
        return X_ConsoleTokenClass::Command;
    }
    return X_ConsoleTokenClass::Plain;
}
