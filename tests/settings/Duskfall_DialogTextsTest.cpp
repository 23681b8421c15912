/*
 * Loads dialog text files through Duskfall_DialogTexts and checks lookup, error messages, path
 * search, failed loads and the cutting of long texts. Apart from the test of the shipped file, the
 * tests build contents with textsFile() and text(), write them to a scratch directory and load
 * them from there. The fixture routes the verbose output of Sys into m_lines, so a test can check
 * which warnings a load wrote, or that it wrote none. Failures arrive as exceptions thrown by
 * pointer, so the tests catch pointer types.
 */
#include "settings/Duskfall_DialogTexts.h"

#include "O_File.h"
#include "O_Script.h"
#include "O_System.h"

#include "tests/support/ScratchDir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
// The callback takes only the text, so capture() finds the running fixture's m_lines through this
// pointer. It is null outside SetUp() to TearDown(), and capture() doesn't check for that.
std::vector<std::string>* g_lines = nullptr;
void capture(const char* text)
{
    g_lines->push_back(text);
}

// A texts file with the four dialog blocks; each argument is the inside of one block.
std::string textsFile(const std::string& main, const std::string& advanced = "", const std::string& lock = "",
                      const std::string& password = "")
{
    // Each argument must be empty or end in a line break, as text() does, so that the closing
    // brace starts its own line. Empty blocks are still written, because a load fails when one of
    // the four is missing.
    return "[DialogTexts]\n{\n[MainDialog]\n{\n" + main + "}\n[AdvancedDialog]\n{\n" + advanced +
           "}\n[ParentalLockDialog]\n{\n" + lock + "}\n[ParentalPasswordDialog]\n{\n" + password + "}\n}\n";
}

std::string text(const std::string& identifier, const std::string& value)
{
    // The value goes in unescaped, so a quote inside it would end the string early.
    return "[" + identifier + "]\n{\nString = \"" + value + "\"\n}\n";
}

class DuskfallDialogTextsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Set before the callback is installed, so no line can arrive while the pointer is null.
        // TearDown() undoes the two steps in reverse order for the same reason.
        g_lines = &m_lines;
        m_previous = Sys.setVerboseCallback(capture);
    }
    void TearDown() override
    {
        Sys.setVerboseCallback(m_previous);
        g_lines = nullptr;
    }
    std::string write(const std::string& contents) { return m_dir.write("dialogtexts.txt", contents).string(); }

    ScratchDir m_dir;
    Duskfall_DialogTexts m_texts;
    std::vector<std::string> m_lines;
    O_System::VerboseCallback m_previous = nullptr;
};

TEST_F(DuskfallDialogTextsTest, textsAreFoundByIdentifierInAnyCaseAndTheLaterOfTwoWins)
{
    // "title" and "TITLE" are one key when case is ignored, so the advanced block ends up with
    // "second".
    const std::string path = write(textsFile(text("Title", "Main") + text("PlayButton", "&Play"),
                                             text("title", "first") + text("TITLE", "second"), "", text("x", "")));
    m_texts.load(path.c_str());
    EXPECT_TRUE(m_texts.isLoaded());
    EXPECT_STREQ(m_texts.getMainDialogTexts().getText("title"), "Main");
    EXPECT_STREQ(m_texts.getMainDialogTexts().getText("PLAYBUTTON"), "&Play");
    EXPECT_STREQ(m_texts.getAdvancedDialogTexts().getText("Title"), "second");
    EXPECT_STREQ(m_texts.getParentalPasswordDialogTexts().getText("X"), "");
    EXPECT_THROW(m_texts.getParentalLockDialogTexts().getText("Title"),
                 Duskfall_DialogTextsException_UndefinedStringIdentifier*)
        << "an empty block holds nothing";
    EXPECT_TRUE(m_lines.empty());
}

TEST_F(DuskfallDialogTextsTest, aMissingIdentifierNamesItselfTheFileAndTheBlock)
{
    const std::string path = write(textsFile("", text("Title", "t")));
    m_texts.load(path.c_str());
    try {
        m_texts.getAdvancedDialogTexts().getText("OKButton");
        FAIL() << "no exception";
    } catch (Duskfall_DialogTextsException_UndefinedStringIdentifier* e) {
        // The expected file name comes from a script opened on the same path, so the test doesn't
        // depend on how getScriptName() writes it.
        const O_Script script(path.c_str());
        EXPECT_EQ(std::string(e->getErrorMessage()),
                  std::string("Undefined string identifier \"OKButton\" in file \"") + script.getScriptName() +
                      "\" block \"[AdvancedDialog]\"");
    }
}

TEST_F(DuskfallDialogTextsTest, theShippedFileHoldsTheStartUpDialogTexts)
{
    m_texts.load(DF_SOURCE_DIR "/content/data/dialogtexts.txt");
    for (const char* id : {"PlayButton", "AdvancedButton", "ParentalLockButton", "QuitButton", "VideoSettings",
                           "DisplayAdapter", "ScreenMode", "Acceleration", "CustomizedGame", "PlayWithParentalLock"}) {
        SCOPED_TRACE(id);
        // getText() throws for an undefined identifier, so this proves the text exists without
        // fixing its wording.
        EXPECT_NO_THROW(m_texts.getMainDialogTexts().getText(id));
    }
    EXPECT_TRUE(m_lines.empty()) << "no unknown keys, no cut texts";
}

TEST_F(DuskfallDialogTextsTest, aContentPathWithBackslashesAndOtherCaseIsFound)
{
    m_dir.write("Data/DialogTexts.TXT", textsFile(text("PlayButton", "Go")));
    // The path loaded below is relative, so the scratch directory must be current. The object is
    // named to keep it alive past the load.
    const O_FileDirectoryChange inside(m_dir.path().c_str());
    m_texts.load("data\\dialogtexts.txt");
    EXPECT_STREQ(m_texts.getMainDialogTexts().getText("PlayButton"), "Go");
}

TEST_F(DuskfallDialogTextsTest, brokenFilesFailTheLoadAndClearTheLoadedState)
{
    struct Case
    {
        const char* name;
        std::string contents;
        // Must occur in the error message, in addition to the path of the file.
        const char* fragment;
    };
    const std::string noString = "[MainDialog]\n{\n[Title]\n{\nText = \"x\"\n}\n}\n";
    const Case cases[] = {
        {"no dialog texts block", "[Other]\n{\n}\n", "DialogTexts"},
        {"a dialog block missing", "[DialogTexts]\n{\n[MainDialog]\n{\n}\n}\n", "AdvancedDialog"},
        {"a dialog block doubled",
         "[DialogTexts]\n{\n[MainDialog]\n{\n}\n[MainDialog]\n{\n}\n[AdvancedDialog]\n{\n}\n"
         "[ParentalLockDialog]\n{\n}\n[ParentalPasswordDialog]\n{\n}\n}\n",
         "MainDialog"},
        {"a text without String", textsFile(text("Play", "p"), "", "[Title]\n{\nText = \"x\"\n}\n"), "String"},
        {"a text not closed", textsFile("[Play]\n{\nString = \"open\n}\n"), "line"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = write(c.contents);
        try {
            m_texts.load(path.c_str());
            // Unlike FAIL(), this doesn't leave the test, so the remaining cases still run.
            ADD_FAILURE() << "no exception";
        } catch (O_Exception* e) {
            const std::string message = e->getErrorMessage();
            EXPECT_NE(message.find(path), std::string::npos) << message;
            EXPECT_NE(message.find(c.fragment), std::string::npos) << message;
        }
        EXPECT_FALSE(m_texts.isLoaded());
    }
    // "p" comes from the fourth case: its main block is read before the lock block fails. The
    // fifth case breaks inside its own "Play" and leaves the earlier text in place.
    EXPECT_STREQ(m_texts.getMainDialogTexts().getText("Play"), "p") << "texts read before the failure stay";

    EXPECT_THROW(m_texts.load((m_dir.path() / "missing.txt").c_str()), O_FileException_NotFound*);
    EXPECT_FALSE(m_texts.isLoaded());
}

TEST_F(DuskfallDialogTextsTest, aTextTooLongForTheDialogsIsCutWithAWarning)
{
    const std::string tooLong(3000, 'x');
    // 1022 letters and a two-byte character: cutting at 1023 bytes would split it.
    const std::string accented = std::string(1022, 'a') + "\xc3\xa9" + "tail";
    // Exactly at the limit of 1023 bytes, so it is kept whole and gives no warning.
    const std::string fits(1023, 'f');
    // An identifier from the file is repeated with its control and invalid bytes escaped.
    const std::string path = write(textsFile("", text("TipLong", tooLong) + text("TipAccent", accented) +
                                                     text("TipFits", fits) + text("Tip\x1b\xff", tooLong)));
    m_texts.load(path.c_str());
    Duskfall_DialogTextBlock& texts = m_texts.getAdvancedDialogTexts();
    EXPECT_EQ(std::string(texts.getText("TipLong")), tooLong.substr(0, 1023));
    EXPECT_EQ(std::string(texts.getText("TipAccent")), std::string(1022, 'a'));
    EXPECT_EQ(std::string(texts.getText("TipFits")), fits);
    // One warning each for TipLong, TipAccent and the identifier with the odd bytes, in file
    // order. The assert ends the test here on another count, before m_lines is indexed.
    ASSERT_EQ(m_lines.size(), 3u);
    EXPECT_NE(m_lines[0].find(path), std::string::npos);
    EXPECT_NE(m_lines[0].find("\"TipLong\""), std::string::npos);
    EXPECT_NE(m_lines[0].find("3000"), std::string::npos);
    EXPECT_NE(m_lines[2].find("text \"Tip\\x1b\\xff\" in block"), std::string::npos) << m_lines[2];
}
} // namespace
