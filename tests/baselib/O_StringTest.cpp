/*
 * Pins down the text helpers that the rest of the code relies on: comparison regardless of case,
 * formatting into temporary text, bounded printing, lower-casing and the escaping of unprintable
 * bytes. Ordering is driven from one table that runs each pair through _stricmp and both forms of
 * o_stril, since maps keyed by name work only if these agree.
 */
#include "O_String.h"

#include "O_Compat.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {
struct Order
{
    const char* name;
    const char* a;
    const char* b;
    int expected; // sign of _stricmp(a, b)
};

// Folding goes to lower case, which matters for the characters between the two alphabets: '_' is
// 95 and 'b' is 98, so a_b comes first, while 'B' at 66 would reverse it. Bytes compare as
// unsigned, so \xe9 is 233 and follows 'z' at 122.
constexpr Order kOrders[] = {
    {"equal ignoring case", "Guard", "GUARD", 0},
    {"letters fold to lower case", "apple", "Banana", -1},
    {"underscore sorts above upper case letters once they fold", "a_b", "aBc", -1},
    {"prefix sorts first", "Guard", "Guard2", -1},
    {"null is the empty text", nullptr, "", 0},
    {"null before any text", nullptr, "a", -1},
    {"bytes above 127 by value", "\xe9", "z", 1},
};

// Reduces a result to -1, 0 or 1, because _stricmp promises the sign of its result and not its
// size.
int sign(int v)
{
    return (v > 0) - (v < 0);
}

TEST(OStringTest, caseInsensitiveOrderFollowsStricmp)
{
    for (const Order& row : kOrders) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(sign(_stricmp(row.a, row.b)), row.expected);
        EXPECT_EQ(o_stril()(row.a, row.b), row.expected < 0);
        // Asking in both directions shows that equal texts come before each other in neither,
        // which a map needs to treat them as one key.
        EXPECT_EQ(o_stril()(row.b, row.a), row.expected > 0);
        const std::os sa = row.a ? row.a : "";
        const std::os sb = row.b ? row.b : "";
        EXPECT_EQ(o_stril()(sa, sb), row.expected < 0) << "string form agrees with the pointer form";
    }
}

TEST(OStringTest, nameMapsFindKeysRegardlessOfCase)
{
    std::map<std::os, int, o_stril> names{{"Pistol", 1}, {"shotgun", 2}};
    EXPECT_EQ(names.count("PISTOL"), 1u);
    EXPECT_EQ(names.find("ShotGun")->second, 2);
    EXPECT_FALSE(names.emplace("pistol", 3).second) << "one key per spelling";
    EXPECT_TRUE(o_striequal("MeTaL", "metal"));
    EXPECT_FALSE(o_striequal("metal", "metals"));
}

TEST(OStringTest, formattedTextsAreNeverCut)
{
    const std::string path(3000, 'p');
    // The result is 3016 characters long, so a fixed buffer of a few hundred or a thousand bytes
    // would fail here.
    const char* text = O_STR("%s\\savegame%03i.dfs", path.c_str(), 7);
    EXPECT_EQ(std::string(text), path + "\\savegame007.dfs");
}

TEST(OStringTest, formattedTextsStayValidForSeveralCalls)
{
    const char* a = O_STR("%d", 1);
    // Both pointers are held before either is read, so a single buffer reused by each call would
    // make a read "2".
    const char* b = O_STR("%d", 2);
    EXPECT_STREQ(a, "1");
    EXPECT_STREQ(b, "2");
}

TEST(OStringTest, snprintfAlwaysTerminates)
{
    char buffer[6];
    // Five characters and the terminating zero fill the 6 bytes, while the return value counts all
    // 9 of "truncated".
    const int n = _snprintf(buffer, sizeof buffer, "%s", "truncated");
    EXPECT_STREQ(buffer, "trunc");
    EXPECT_EQ(n, 9) << "the length of the whole text, so a caller can tell it was cut";
}

TEST(OStringTest, lowerCasingIsAsciiOnly)
{
    // The bytes \xc9 and \xe9 must come through unchanged. The text is an array because _strlwr
    // writes into it, which a string literal does not allow.
    char text[] = "Data\\LEVELS\\\xc9t\xe9.LVL";
    _strlwr(text);
    EXPECT_STREQ(text, "data\\levels\\\xc9t\xe9.lvl");
}

TEST(OStringTest, eraseBeyondTheEndThrowsOutOfRange)
{
    std::os name = "door.TRIGGER";
    EXPECT_THROW(name.erase(20), std::out_of_range);
}
} // namespace

namespace {
TEST(OStringTest, aValueFromAFileIsRepeatedWithItsUnprintableBytesEscapedAndCutWithAMark)
{
    struct Row
    {
        const char* name;
        std::string value;
        std::size_t limit;
        std::string printed;
    };
    // The value with the NUL is built with its length, 5, or it would end at the NUL. Eight bytes
    // at a limit of 8 are printed whole; the mark with the full size appears once something has
    // been cut.
    const Row rows[] = {
        {"plain", "Docks", 256, "Docks"},
        {"a terminal's control sequence", "Moon\x1b[2J\x7f", 256, "Moon\\x1b[2J\\x7f"},
        {"invalid UTF-8 and a NUL", std::string("a\xff\xc3\0b", 5), 256, "a\\xff\\xc3\\x00b"},
        {"longer than the limit", std::string(10000, 'd'), 8, "dddddddd... (10000 bytes in all)"},
        {"just at the limit", "abcdefgh", 8, "abcdefgh"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(o_printable(row.value, row.limit), row.printed);
    }
}
} // namespace
