#include "Win32_ProfileFile.h"

#include "O_System.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
std::vector<std::string>* g_lines = nullptr;
void capture(const char* text)
{
    g_lines->push_back(text);
}

class Win32ProfileFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_lines = &m_lines;
        m_previous = Sys.setVerboseCallback(capture);
    }
    void TearDown() override
    {
        Sys.setVerboseCallback(m_previous);
        g_lines = nullptr;
    }

    std::vector<std::string> m_lines;
    O_System::VerboseCallback m_previous = nullptr;
};

struct Awkward
{
    const char* name;
    std::string entry;
    std::string text;
};

// Entry names are kept verbatim by their users (leading blanks, level names as typed), so the text form must
// carry any byte through.
const Awkward kAwkward[] = {
    {"leading blanks", " 0 Slider type", "  padded  "}, {"separators", "a = b", "x = \"y\""},
    {"escapes", "back\\slash", "tab\tnew\nline\r\x7F"}, {"brackets", "[not a section]", "]"},
    {"high bytes", "Caf\xc3\xa9", "\xff\xfe"},          {"empty", "", ""},
};

TEST_F(Win32ProfileFileTest, anyNameAndTextSurviveTheTextForm)
{
    Win32_ProfileFile file;
    for (const Awkward& row : kAwkward) {
        file.set("Section \"One\"", row.entry, row.text);
        file.set("[Two]", row.entry, DWORD{4000000000u});
    }
    const Win32_ProfileFile back = Win32_ProfileFile::parse(file.serialize(), "test.ini");
    for (const Awkward& row : kAwkward) {
        SCOPED_TRACE(row.name);
        const Win32_ProfileFile::Value* text = back.find("section \"one\"", row.entry);
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(std::get<std::os>(*text), row.text);
        const Win32_ProfileFile::Value* number = back.find("[TWO]", row.entry);
        ASSERT_NE(number, nullptr);
        EXPECT_EQ(std::get<DWORD>(*number), 4000000000u);
    }
    EXPECT_TRUE(m_lines.empty());
}

TEST_F(Win32ProfileFileTest, namesIgnoreCaseAndKeepTheirFirstSpelling)
{
    Win32_ProfileFile file;
    file.set("Video Settings", "Display Width", DWORD{640});
    file.set("VIDEO settings", "display width", DWORD{1024});
    file.set("video settings", "DISPLAY WIDTH", std::os("text now"));
    EXPECT_EQ(file.serialize(), "[\"Video Settings\"]\n\"Display Width\" = \"text now\"\n");
    EXPECT_EQ(file.find("Video Settings", "Missing"), nullptr);
    EXPECT_EQ(file.find("Missing", "Display Width"), nullptr);
}

TEST_F(Win32ProfileFileTest, unreadableLinesAreReportedAndKeptInPlace)
{
    const std::string text = "# written by hand\n"
                             "[\"A\"]\n"
                             "\"Width\" = -1\n"
                             "Height = 480\n"
                             "\"Open\" = \"no end\n"
                             "\r\n"
                             "\"Big\" = 4294967296\n"
                             "[\"B\"] trailing\n"
                             "\"Name\" = \"x\"\n";
    // Each bad line is reported once per run and file name: a run that repeats this test needs a name of its own.
    static int run = 0;
    const std::string name = "hand" + std::to_string(++run) + ".ini";
    Win32_ProfileFile file = Win32_ProfileFile::parse(text, name);
    ASSERT_NE(file.find("a", "width"), nullptr);
    EXPECT_EQ(std::get<DWORD>(*file.find("a", "width")), 0xFFFFFFFFu) << "a negative number keeps its 32 bits";
    EXPECT_EQ(file.find("a", "Height"), nullptr);
    EXPECT_NE(file.find("a", "Name"), nullptr) << "a broken header leaves its lines in the section before";

    std::vector<std::string> expected;
    for (int line : {4, 5, 7, 8}) {
        expected.push_back(name + ":" + std::to_string(line) + ": unreadable profile line kept as it stands\n");
    }
    EXPECT_EQ(m_lines, expected);

    file.set("A", "Width", DWORD{800});
    const std::string rewritten = file.serialize();
    for (const char* kept : {"# written by hand\n", "Height = 480\n", "\"Open\" = \"no end\n", "[\"B\"] trailing\n"}) {
        EXPECT_NE(rewritten.find(kept), std::string::npos) << kept;
    }
    EXPECT_NE(rewritten.find("\"Width\" = 800\n"), std::string::npos);
}

// A file of garbage must not flood the output: a read reports its first unreadable lines each by number and counts
// the rest in one line; reading the same lines again reports none of them, a new bad line alone.
TEST_F(Win32ProfileFileTest, aFloodOfUnreadableLinesIsReportedAsTheFirstFewAndACount)
{
    constexpr int kGarbage = 200000;
    std::string text = "[\"S\"]\n\"Kept\" = 7\n";
    for (int i = 0; i < kGarbage; ++i) {
        text += "garbage\n";
    }
    static int run = 0;
    const std::string name = "flood" + std::to_string(++run) + ".ini";
    const Win32_ProfileFile file = Win32_ProfileFile::parse(text, name);
    std::vector<std::string> expected;
    for (int line = 3; line < 8; ++line) {
        expected.push_back(name + ":" + std::to_string(line) + ": unreadable profile line kept as it stands\n");
    }
    expected.push_back(name + ": " + std::to_string(kGarbage - 5) +
                       " more unreadable profile lines kept as they stand\n");
    EXPECT_EQ(m_lines, expected);
    ASSERT_NE(file.find("S", "Kept"), nullptr);
    EXPECT_EQ(std::get<DWORD>(*file.find("S", "Kept")), 7u);
    EXPECT_EQ(file.serialize(), text) << "every line is kept";

    m_lines.clear();
    (void)Win32_ProfileFile::parse(text + "one more\n", name);
    EXPECT_EQ(m_lines, std::vector<std::string>{name + ":" + std::to_string(kGarbage + 3) +
                                                ": unreadable profile line kept as it stands\n"});
}
} // namespace
