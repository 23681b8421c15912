/*
 * Checks that graphic novel pages are read with their flags and their init and exit messages, and
 * that incomplete or doubled definitions are refused. Scripts are written to a scratch folder and
 * loaded through the container, except for one test that loads the sample database.
 */
#include "shareddb/X_SharedDBGraphicNovelPage.h"
#include "tests/shareddb/SharedDBTestSupport.h"

#include "O_Script.h"

#include <gtest/gtest.h>

#include <string>

namespace {
// `general` is the part of [General] before AdultContent, so passing an empty string gives a page
// without NewChapter. `extra` goes after the three required blocks, where message blocks belong
// and where a second [General] can be added.
std::string page(const std::string& name, const std::string& extra, const char* general = "NewChapter = 1\n")
{
    return "[" + name + "]\n{\n[Geometry]\n{\n}\n[Animation]\n{\n}\n[General]\n{\n" + general +
           "AdultContent = 0\n}\n" + extra + "}\n";
}

TEST(XSharedDBGraphicNovelPageTest, pagesKeepTheirFlagsAndMessageLinesInOrder)
{
    ScratchDatabase db;
    // An init message stands between the exit messages to show that the two kinds are collected
    // separately. The exit messages keep their script order, with One at 0 and Three at 2.
    // NewChapter = 7 shows that a flag is true for a value other than 1.
    db.write("Pages/Pages.txt",
             page("Quiet", "") + page("Loud",
                                      "[OnExitMessage]\n{\nString = a->One();\n}\n[OnInitMessage]\n{\nString = "
                                      "b->Init();\n}\n[OnExitMessage]\n{\nString = a->Two();\n}\n"
                                      "[OnExitMessage]\n{\nString = a->Three();\n}\n",
                                      "NewChapter = 7\n"));
    const X_SharedDBGraphicNovelPageContainer pages("Pages", "Pages.txt");
    const X_SharedDBGraphicNovelPage* quiet = pages.find("quiet");
    EXPECT_EQ(quiet->getOnInitMessageCount(), 0);
    EXPECT_EQ(quiet->getOnExitMessageCount(), 0);
    const X_SharedDBGraphicNovelPage* loud = pages.find("LOUD");
    EXPECT_TRUE(loud->isNewChapter());
    EXPECT_FALSE(loud->isAdultContent());
    ASSERT_EQ(loud->getOnExitMessageCount(), 3);
    EXPECT_EQ(loud->getOnExitMessage(0), "a->One();");
    EXPECT_EQ(loud->getOnExitMessage(2), "a->Three();");
    EXPECT_EQ(loud->getOnInitMessage(0), "b->Init();");
    EXPECT_EQ(loud->getScript(), pages.getScript());
    EXPECT_EQ(loud->getDirectory(), db.path() + "/Pages");
}

TEST(XSharedDBGraphicNovelPageTest, theSampleHasThreePages)
{
    // Makes the sample folder current for this scope, as the container is given relative names.
    O_FileDirectoryChange in(sampleDatabase().c_str());
    const X_SharedDBGraphicNovelPageContainer pages("GraphicNovelPages", "GraphicNovelPages.txt");
    EXPECT_EQ(pages.getCount(), 3);
}

TEST(XSharedDBGraphicNovelPageTest, aWrongPageFails)
{
    struct Row
    {
        const char* name;
        std::string text;
        bool (*isExpected)(const O_Exception*);
        const char* fragment;
    };
    // The first row is written by hand because page always adds [Geometry]. In the duplicate row
    // "P" and "p" count as one name, and the text quotes the first.
    const Row rows[] = {
        {"no Geometry", "[P]\n{\n[Animation]\n{\n}\n[General]\n{\nNewChapter = 0\nAdultContent = 0\n}\n}\n",
         isA<O_ScriptException_BlockCount>, "[Geometry] occurs 0 times"},
        {"two General blocks", page("P", "[General]\n{\n}\n"), isA<O_ScriptException_BlockCount>,
         "[General] occurs 2 times"},
        {"a flag missing", page("P", "", ""), isA<O_ScriptException_MissingKey>, "\"NewChapter\""},
        {"a message without text", page("P", "[OnInitMessage]\n{\n}\n"), isA<O_ScriptException_MissingKey>,
         "\"String\""},
        {"duplicate pages", page("P", "") + page("p", ""), isA<X_SharedDBException_DuplicateEntry>,
         "Duplicate entry \"P\""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ScratchDatabase db;
        db.write("Pages/Pages.txt", row.text);
        const O_Exception* e = failureOf([] { X_SharedDBGraphicNovelPageContainer p("Pages", "Pages.txt"); });
        // Stops the test when a row loads without an error, since the lines below would read a
        // null pointer.
        ASSERT_NE(e, nullptr);
        EXPECT_TRUE(row.isExpected(e)) << e->getErrorMessage();
        EXPECT_NE(std::string(e->getErrorMessage()).find(row.fragment), std::string::npos) << e->getErrorMessage();
    }
}
} // namespace
