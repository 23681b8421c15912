/*
 * Loads the music container from Music/Music.txt and checks entry values, file lookup and
 * definition errors. The tests write small definition files with entry() into a scratch directory,
 * or use the sample, and then construct the container, which reads the text and looks for the
 * named files at once. Errors therefore surface from the constructor, and the files an entry names
 * must exist before it runs.
 */
#include "shareddb/X_SharedDBMusic.h"
#include "tests/shareddb/SharedDBTestSupport.h"

#include "O_Script.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {
// Looping is passed as text so that a test can write values other than 0 and 1. The fade-in time
// is fixed at 1.5, which the value test relies on.
std::string entry(const std::string& name, const char* file, const char* looping = "1")
{
    return "[" + name + "]\n{\nFilename = " + file + "\nFadeInTime = 1.5\nLooping = " + looping + "\n}\n";
}

TEST(XSharedDBMusicTest, theSampleEntriesLoadWithAbsolutePaths)
{
    O_FileDirectoryChange in(sampleDatabase().c_str());
    const X_SharedDBMusicContainer music("Music", "Music.txt");
    ASSERT_EQ(music.getCount(), 2);
    const X_SharedDBMusic* menu = music.find("menu");
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->getFilePath(), File.getFullPathName("Music/menu.ogg"));
    EXPECT_TRUE(menu->isLooping());
    EXPECT_FLOAT_EQ(menu->getFadeInTime(), 2.0f);
    EXPECT_TRUE(music.isResolved());
}

TEST(XSharedDBMusicTest, entriesReadTheirValuesAndFindTheirFilesInAnyCase)
{
    ScratchDatabase db;
    db.write("Music/Tracks/theme.ogg", "");
    db.write("Music/calm.ogg", "");
    // 31 characters is the longest name accepted; the error test below shows 32 being refused.
    const std::string longest(31, 'm');
    // The definition says TRACKS\Theme.OGG while the disk has Tracks/theme.ogg. The file is still
    // found, and the stored path takes the spelling on disk with forward slashes.
    db.write("Music/Music.txt", entry(longest, "TRACKS\\Theme.OGG", "2") + entry("Calm", "calm.ogg", "0"));
    const X_SharedDBMusicContainer music("Music", "Music.txt");
    EXPECT_TRUE(music.find(longest)->isLooping()) << "any value but 0 loops";
    EXPECT_FALSE(music.find("calm")->isLooping());
    EXPECT_EQ(music.find(longest)->getFilePath(), db.path() + "/Music/Tracks/theme.ogg");
    EXPECT_FLOAT_EQ(music.find("calm")->getFadeInTime(), 1.5f);
}

TEST(XSharedDBMusicTest, eachDefinitionErrorFailsWithItsText)
{
    struct Row
    {
        const char* name;
        std::string text;
        bool (*isExpected)(const O_Exception*);
        std::string fragment;
    };
    // One directory serves all the rows. The two sound files stay, while Music.txt is written anew
    // for the row being tested.
    ScratchDatabase db;
    db.write("Music/calm.ogg", "");
    // Writing a file inside Folder makes Folder exist as a directory, so its row fails because the
    // path is no file, not because nothing is there.
    db.write("Music/Folder/inside.ogg", "");
    // Names clash regardless of case: Calm and CALM collide, and the message uses the first
    // spelling. A definition file without entries is refused as well.
    const Row rows[] = {
        {"name of 32 characters", entry(std::string(32, 'm'), "calm.ogg"), isA<X_SharedDBException_NameTooLong>,
         "Music identifier '" + std::string(32, 'm') + "' is too long. The limit is 31 characters"},
        {"missing file", entry("Calm", "calm.ogg") + entry("Gone", "gone.ogg"), isA<X_SharedDBException_MusicNotFound>,
         "Music \"" + db.path() + "/Music/gone.ogg\": File not found"},
        {"a directory for a file", entry("Odd", "Folder"), isA<X_SharedDBException_MusicNotFound>, "Folder\""},
        {"a key missing", "[Calm]\n{\nFilename = calm.ogg\nLooping = 1\n}\n", isA<O_ScriptException_MissingKey>,
         "\"FadeInTime\""},
        {"duplicate names", entry("Calm", "calm.ogg") + entry("CALM", "calm.ogg"),
         isA<X_SharedDBException_DuplicateEntry>, "Duplicate entry \"Calm\""},
        {"no entry", "", isA<X_SharedDBException_DatabaseIncomplete>, "database incomplete"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        db.write("Music/Music.txt", row.text);
        const std::os before = File.getCurrentDirectory();
        const O_Exception* e = failureOf([] { X_SharedDBMusicContainer music("Music", "Music.txt"); });
        ASSERT_NE(e, nullptr);
        EXPECT_TRUE(row.isExpected(e)) << e->getErrorMessage();
        EXPECT_NE(std::string(e->getErrorMessage()).find(row.fragment), std::string::npos) << e->getErrorMessage();
        // Checked after the throw, because the constructor has to restore the working directory on
        // its error paths too.
        EXPECT_EQ(File.getCurrentDirectory(), before);
    }
}
} // namespace
