/*
 * Checks that camera paths are read from a script file with their fades, abort flag, exit messages
 * and animation set, and that faulty definitions are refused. Each case writes CameraPaths.txt
 * into a scratch folder that is the current directory, then builds the container with relative
 * names. Paths are looked up by name, or the constructor's exception is examined.
 */
#include "shareddb/X_SharedDBCameraPath.h"
#include "shareddb/X_SharedDBAnimationSet.h"
#include "tests/shareddb/SharedDBTestSupport.h"

#include "O_Script.h"

#include <gtest/gtest.h>

#include <string>

namespace {
// Supplies the [AnimationSet] block that a path must have, holding one animation with index 0.
// `rest` follows it inside the path's block, so [attributes] and [exit] go there.
std::string path(const std::string& name, const std::string& rest)
{
    return "[" + name + "]\n{\n[AnimationSet]\n{\n[animation]\n{\nindex = 0\nFilename = cam.kf\n}\n[properties]\n{\n" +
           "}\n}\n" + rest + "}\n";
}

TEST(XSharedDBCameraPathTest, pathsReadTheirFadesFlagAndExitMessages)
{
    ScratchDatabase db;
    db.write("CameraPaths/CameraPaths.txt",
             path("Bare", "") + path("Intro", "[attributes]\n{\nFadeInTime = 0.5\nFadeOutTime = 0\nAbortable = 2\n}\n"
                                              "[exit]\n{\n[message]\n{\nString = a();\n}\n[message]\n{\nString = "
                                              "b();\n}\n}\n"));
    const X_SharedDBCameraPathContainer paths("CameraPaths", "CameraPaths.txt");
    // The lookup ignores case: "bare" finds [Bare] and "INTRO" finds [Intro]. Without an
    // [attributes] block both fades are 0 and the path is not abortable.
    const X_SharedDBCameraPath& bare = *paths.find("bare");
    EXPECT_EQ(bare.getFadeInTime(), 0.0f);
    EXPECT_EQ(bare.getFadeOutTime(), 0.0f);
    EXPECT_FALSE(bare.isAbortable());
    EXPECT_EQ(bare.getExitMessageCount(), 0);
    const X_SharedDBCameraPath& intro = *paths.find("INTRO");
    EXPECT_FLOAT_EQ(intro.getFadeInTime(), 0.5f);
    EXPECT_TRUE(intro.isAbortable()) << "any value but 0";
    ASSERT_EQ(intro.getExitMessageCount(), 2);
    EXPECT_EQ(intro.getExitMessage(1), "b();");
    EXPECT_EQ(intro.getAnimationSet()->getAnimationCount(), 1);
    // A path hands out the container's script, not one of its own.
    EXPECT_EQ(intro.getScript(), paths.getScript());
    EXPECT_EQ(intro.getDirectory(), db.path() + "/CameraPaths");
}

TEST(XSharedDBCameraPathTest, aWrongPathFails)
{
    struct Row
    {
        const char* name;
        std::string text;
        bool (*isExpected)(const O_Exception*);
        const char* fragment;
    };
    // The [attributes] block may be left out, but once present it must hold FadeOutTime too. A
    // fade of 0 is accepted, as the test above shows, while -0.5 is not. For names that differ in
    // case alone, the text quotes the first spelling, "Intro".
    const Row rows[] = {
        {"no animation set", "[Intro]\n{\n}\n", isA<O_ScriptException_BlockCount>, "[AnimationSet] occurs 0 times"},
        {"names equal but for case", path("Intro", "") + path("INTRO", ""), isA<X_SharedDBException_DuplicateEntry>,
         "Duplicate entry \"Intro\" in script \"CameraPaths.txt\""},
        {"a negative fade", path("Intro", "[attributes]\n{\nFadeInTime = 1\nFadeOutTime = -0.5\nAbortable = 0\n}\n"),
         isA<X_SharedDBException_NegativeFadeTime>, "FadeOutTime -0.5 of camera path \"Intro\" is below 0"},
        {"an attribute missing", path("Intro", "[attributes]\n{\nFadeInTime = 1\n}\n"),
         isA<O_ScriptException_MissingKey>, "\"FadeOutTime\""},
        {"two exit blocks", path("Intro", "[exit]\n{\n}\n[exit]\n{\n}\n"), isA<O_ScriptException_BlockCount>,
         "[exit] occurs 2 times"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A new folder for each row keeps one row's file from reaching the next. It must exist
        // before the container is built, because the relative names resolve against it.
        ScratchDatabase db;
        db.write("CameraPaths/CameraPaths.txt", row.text);
        const O_Exception* e = failureOf([] { X_SharedDBCameraPathContainer p("CameraPaths", "CameraPaths.txt"); });
        ASSERT_NE(e, nullptr);
        EXPECT_TRUE(row.isExpected(e)) << e->getErrorMessage();
        EXPECT_NE(std::string(e->getErrorMessage()).find(row.fragment), std::string::npos) << e->getErrorMessage();
    }
}
} // namespace
