// The notes as scripts manage them (the DFGNM_ messages), the graphic novel's chunk of a save game, the layout
// file refused with its faults named, and the buttons' pictures as the layout file pairs them with alpha pictures.

#include "hud/Duskfall_GraphicNovelPage.h"
#include "kf2/KF_Material.h"
#include "kf2/KF_Texture.h"
#include "messages/X_ObjectIDImplementation.h"
#include "settings/DuskfallParentalLock.h"
#include "tests/hud/GraphicNovelModeFixture.h"
#include "tests/support/DumpCapture.h"

#include "O_File.h"
#include "P_Map.h"
#include "P_Material.h"

#include <limits>

namespace {

using namespace novel_test;

// Runs the call and answers the text of the exception it throws ("" when none).
template <class Call> std::string errorOf(Call&& call)
{
    // The engine throws its exceptions as pointers, so the handler takes O_Exception*. An
    // exception of another type passes through and fails the test that made the call.
    try {
        call();
    } catch (O_Exception* e) {
        return e->getErrorMessage();
    }
    return "";
}

// Each test here starts from a mode already built from the default layout, so it can send messages
// at once. The tests that need a faulty or altered layout use other fixtures, which leave the
// building to the test body.
class GraphicNovelNotesTest : public ModeFixture
{
protected:
    void SetUp() override
    {
        ModeFixture::SetUp();
        // The layout has to be on disk before build() reads it, and m_mode is used only after
        // build().
        writeNovel();
        build();
    }

    // Groups the three states of a page so that one EXPECT_EQ checks them together. The order in
    // the braces is found, available, read: {true, true, false} is a page picked up but not yet
    // read.
    struct Flags
    {
        bool found;
        bool available;
        bool read;
        bool operator==(const Flags&) const = default;
    };
    Flags flagsOf(int page) const
    {
        const Duskfall_GraphicNovelPage& p = m_mode->getPage(page);
        return {p.isFound(), p.isAvailable(), p.isRead()};
    }
};

TEST_F(GraphicNovelNotesTest, notesArePickedUpAndRemovedByNameAndUnknownNamesFailWhenParsed)
{
    // The page is named "Two" in the database, so this lower-case name must still reach it.
    pickUp("two"); // any letter case
    EXPECT_EQ(flagsOf(kTwo), (Flags{true, true, false}));
    send("Duskfall_GraphicNovelMode->DFGNM_MarkAllNotesRead();");
    EXPECT_EQ(flagsOf(kTwo), (Flags{true, true, true}));
    pickUp("Two");
    EXPECT_EQ(flagsOf(kTwo), (Flags{true, true, false})) << "picked up again: unread";
    // Removal clears the available flag along with found and read, unlike a pick-up, which only
    // resets read.
    send("Duskfall_GraphicNovelMode->DFGNM_RemoveNote( \"Two\" );");
    EXPECT_EQ(flagsOf(kTwo), (Flags{false, false, false}));

    for (const char* name : {"DFGNM_PickUpNote", "DFGNM_RemoveNote"}) {
        SCOPED_TRACE(name);
        const std::string line = std::string("Duskfall_GraphicNovelMode->") + name + "( \"Nowhere\" );";
        // Only parsing is under test: the message is never sent. When parseText throws, release
        // never runs; if parsing succeeded, release would take the message and the empty text
        // would fail the check below.
        const std::string text = errorOf([&] { X_Message::release(X_Message::parseText(line.c_str())); });
        EXPECT_NE(text.find("Duskfall_GraphicNovelMode: Note named \"Nowhere\" doesn't exist"), std::string::npos)
            << text;
    }
    // 260 characters is one more than the longest name accepted, so this is the shortest name that
    // must be refused.
    const std::string longName(260, 'x');
    const std::string line = "Duskfall_GraphicNovelMode->DFGNM_PickUpNote( \"" + longName + "\" );";
    const std::string text = errorOf([&] { X_Message::release(X_Message::parseText(line.c_str())); });
    EXPECT_NE(text.find("parameter 1"), std::string::npos) << "a name past 259 characters is refused: " << text;
    // A name cut to 259 characters would get as far as the lookup and fail there with "doesn't
    // exist". Together with the check above, this tells a refusal by length from a failed lookup.
    EXPECT_EQ(text.find("doesn't exist"), std::string::npos) << "refused when scanned, not cut: " << text;
}

TEST_F(GraphicNovelNotesTest, anAdultNoteUnderTheParentalLockIsIgnoredWithoutError)
{
    setParentalLockPassword("secret");
    writeParentalLockPassword();
    pickUp("Adult");
    // Found stays false while available is true, so the two flags must not be treated as one.
    EXPECT_EQ(flagsOf(kAdult), (Flags{false, true, false}));
    setParentalLockPassword("");
    writeParentalLockPassword();
    // The same message now succeeds: the lock is consulted at each pick-up, and an earlier refusal
    // is not remembered.
    pickUp("Adult");
    EXPECT_EQ(flagsOf(kAdult), (Flags{true, true, false}));
}

TEST_F(GraphicNovelNotesTest, removingAllNotesLeavesTheDefaultPageAloneFoundAvailableAndCurrent)
{
    for (const char* note : {"One", "Two", "Three"}) {
        pickUp(note);
    }
    enter();
    frame();
    // These two are assertions because the later checks mean nothing unless One was current and
    // loaded before the removal.
    ASSERT_EQ(m_mode->getCurrentPage(), kOne);
    ASSERT_TRUE(m_mode->getPage(kOne).isLoaded());
    send("Duskfall_GraphicNovelMode->DFGNM_RemoveAllNotes();");
    EXPECT_EQ(m_mode->getCurrentPage(), kIntro);
    EXPECT_FALSE(m_mode->getPage(kOne).isLoaded()) << "the page that was current is unloaded";
    // A newly built mode lists Intro as read, as the dump test shows, so the false here means the
    // removal resets the default page's read flag too, although the page stays found.
    EXPECT_EQ(flagsOf(kIntro), (Flags{true, true, false}));
    for (int page : {kOne, kTwo, kThree, kAdult}) {
        EXPECT_FALSE(m_mode->getPage(page).isFound()) << page;
    }
}

TEST_F(GraphicNovelNotesTest, theDumpListsTheFoundPages)
{
    // The capture has to exist before the message is sent, or the dump's text would not reach it.
    DumpCapture dump;
    send("Duskfall_GraphicNovelMode->DFGNM_Dump();");
    // The whole text is compared, so a change to the padding or the wording fails here. Only the
    // default page is found at this point, and nothing is loaded because the mode has not been
    // entered.
    EXPECT_EQ(dump.take(), "List of found graphic novel pages:\n"
                           "===========================================\n"
                           "  name = Intro           , avail = YES, read = YES, loaded = NO\n");
}

TEST_F(GraphicNovelNotesTest, theSaveGameChunkReadsBackAndFallsBackForACurrentPageNotFound)
{
    pickUp("One");
    pickUp("Three");
    enter();
    for (int i = 0; i < 30; ++i) {
        frame();
    }
    O_MemoryFile saved;
    m_mode->save(saved);
    // Taken before the removal below, so that the comparison uses the time as it was when saved.
    const float timeOfOne = m_mode->getPage(kOne).getTime();

    // Wipes the progress first; otherwise a load that did nothing would pass the checks that
    // follow.
    send("Duskfall_GraphicNovelMode->DFGNM_RemoveAllNotes();");
    saved.seek(0, O_MemoryFile::kSeekBegin);
    m_mode->load(saved);
    EXPECT_EQ(m_mode->getCurrentPage(), kOne);
    // One was shown while the mode ran and is therefore read, while Three was only picked up. The
    // pair shows that the read flag is kept for each page separately.
    EXPECT_EQ(flagsOf(kOne), (Flags{true, true, true}));
    EXPECT_EQ(flagsOf(kThree), (Flags{true, true, false})) << "still to be watched";
    EXPECT_FLOAT_EQ(m_mode->getPage(kOne).getTime(), timeOfOne);

    // A chunk written by hand: an unknown page, Two found, and a current index given by the row.
    const struct
    {
        // The index as stored in the chunk. It may name a page that is not found, or lie outside
        // the page list altogether.
        int current;
        // An index inside the list whose page is not found, such as kThree, ends at Two, which the
        // chunk marks as found. An index outside the list ends at Intro. The two limits of int
        // check that range handling does not overflow.
        int expected;
    } rows[] = {{kTwo, kTwo},
                {kThree, kTwo},
                {99, kIntro},
                {-1, kIntro},
                {std::numeric_limits<int>::min(), kIntro},
                {std::numeric_limits<int>::max(), kIntro}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.current);
        // Clears what the previous row loaded, so that each row is judged on its own chunk.
        send("Duskfall_GraphicNovelMode->DFGNM_RemoveAllNotes();");
        O_MemoryFile file;
        file.createChunk(0, 1);
        // The page count. Each page follows as a name and a chunk of its own, and the current
        // index comes after the last page.
        file << 2;
        file << std::os("Epilogue"); // not in this game's database: skipped
        file.createChunk(0, 1);
        // These values deliberately do not have the layout of a page's chunk, so the loader has to
        // skip an unknown page by its chunk's length and not by reading its fields.
        file << 1.5f << 12;
        file.closeChunk();
        file << std::os("Two");
        file.createChunk(0, 1);
        // The middle byte is the read flag: 1, 0, 1 comes back as found and available but unread.
        file << static_cast<unsigned char>(1) << static_cast<unsigned char>(0) << static_cast<unsigned char>(1)
             << 0.25f;
        file.closeChunk();
        file << row.current;
        file.closeChunk();
        // Written after the outer chunk is closed. It reads back as 77 only if load() leaves the
        // file exactly at the chunk's end.
        file << 77;
        file.seek(0, O_MemoryFile::kSeekBegin);
        m_mode->load(file);
        int next = 0;
        file >> next;
        EXPECT_EQ(next, 77) << "read to the chunk's end";
        EXPECT_EQ(flagsOf(kTwo), (Flags{true, true, false}));
        EXPECT_EQ(m_mode->getCurrentPage(), row.expected);
    }
}

TEST_F(GraphicNovelNotesTest, aBadSaveGameChunkIsRefusedNamingTheFileBeforeAnythingChanges)
{
    // Gives the mode some progress to lose, so that a refused load which had already changed
    // something would show.
    pickUp("Two");
    const struct
    {
        const char* name;
        unsigned version;
        // Also decides what is written after the count: a page follows only when this is 1.
        int count;
        const char* text;
    } rows[] = {
        {"a newer version", 2, 0, "has version 2"},
        {"more pages than bytes", 1, 1000000, "graphic-novel page count"},
        {"a page chunk of a newer version", 1, 1, "has version 2"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        O_MemoryFile file;
        file.createChunk(0, row.version);
        // In the second row nothing follows a count of 1000000, so the count has to be checked
        // against the bytes left before it is used.
        file << row.count;
        if (row.count == 1) {
            file << std::os("Two");
            file.createChunk(0, 2);
            // All three flags are zero, so a loader that applied them before checking the page
            // chunk's version would make Two unfound and fail the last check.
            file << static_cast<unsigned char>(0) << static_cast<unsigned char>(0) << static_cast<unsigned char>(0)
                 << 0.0f;
            file.closeChunk();
            file << 0;
        }
        file.closeChunk();
        file.seek(0, O_MemoryFile::kSeekBegin);
        const std::string text = errorOf([&] { m_mode->load(file); });
        EXPECT_NE(text.find(row.text), std::string::npos) << text;
        // Searching backwards from position 0 can match only at the start, so this tests the
        // prefix of the text.
        EXPECT_EQ(text.rfind("(memory file)", 0), 0u) << "the file is named first: " << text;
        EXPECT_EQ(flagsOf(kTwo), (Flags{true, true, false})) << "nothing changed";
    }
}

// The layout file's faults, each refused naming GraphicNovel.txt and what is wrong, leaving nothing behind.
class GraphicNovelLayoutTest : public ModeFixture
{
};

TEST_F(GraphicNovelLayoutTest, aBadLayoutIsRefusedNamingTheFileAndWhatIsWrongAndLeavesNothing)
{
    writePages(novelPages());
    const struct
    {
        const char* name;
        const char* block;
        const char* key;
        const char* value;
        const char* onSelect;
        // Every fragment has to appear in the error text; their order is not checked.
        std::vector<std::string> expected;
    } rows[] = {
        {"a missing Properties key", "Properties", "ToolTipDelay", kLeftOut, "", {"GraphicNovel.txt", "ToolTipDelay"}},
        {"an unknown default page",
         "Properties",
         "DefaultPageName",
         "Nowhere",
         "",
         {"Duskfall_GraphicNovelMode: Default page \"Nowhere\" not found (or adult content)"}},
        {"an adult default page",
         "Properties",
         "DefaultPageName",
         "Adult",
         "",
         {"Duskfall_GraphicNovelMode: Default page \"Adult\" not found (or adult content)"}},
        {"a bad OnSelect line",
         "Properties",
         "ToolTipDelay",
         "0.5",
         "Nobody->NT_Record( \"x\" );",
         {"GraphicNovel.txt", "OnSelectActive/Message", "String", "Nobody"}},
        {"a missing picture",
         "IndicatorStop",
         "SelectedBitmap",
         "missing.tga",
         "",
         {"GraphicNovel.txt", "IndicatorStop", "SelectedBitmap", "missing.tga"}},
        {"a missing font",
         "Properties",
         "PauseFont",
         "nofont.tga",
         "",
         {"GraphicNovel.txt", "Properties", "PauseFont", "nofont.tga"}},
    };
    const std::os directory = File.getCurrentDirectory();
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // A fresh copy for each row, so that one row's fault does not carry over into the next.
        NovelSettings settings = defaultNovelSettings();
        settings[row.block][row.key] = row.value;
        writeNovel(settings, row.onSelect);
        const std::string text = errorOf([&] { build(); });
        // An empty text means the faulty layout was accepted, which makes the remaining checks of
        // the row pointless.
        ASSERT_NE(text, "");
        for (const std::string& part : row.expected) {
            EXPECT_NE(text.find(part), std::string::npos) << part << " in: " << text;
        }
        // The directory, the object registry and the KF2 callbacks outlive a failed build. C++
        // runs no destructor for an object whose constructor throws, so the failure path itself
        // has to restore them.
        EXPECT_EQ(File.getCurrentDirectory(), directory);
        EXPECT_EQ(X_ObjectIDImplementation<Duskfall_GraphicNovelMode>::instance().getObjectCount(), 0);
        EXPECT_EQ(KF2::getMaterialCallback(), nullptr);
        EXPECT_EQ(KF2::getTextureCallback(), nullptr);
    }
}

TEST_F(GraphicNovelLayoutTest, aPageFileThatCannotBeReadFailsNamingItWhenThePageIsShown)
{
    writePages(novelPages());
    writeNovel();
    build();
    // Removed only after build() has succeeded, which shows that building does not depend on the
    // file being there later.
    std::filesystem::remove(m_dir.path() / "pages" / "One.kf");
    pickUp("One");
    // Only enter() is wrapped, so an exception from the pick-up would fail the test instead of
    // passing for the expected error.
    const std::string text = errorOf([&] { enter(); });
    EXPECT_NE(text.find("One.kf"), std::string::npos) << text;
}

// A button picture whose channels differ from file to file and from pixel to pixel; its own alpha is opaque.
G_Image patternPicture(int seed)
{
    G_Image image(kPictureWidth, kPictureHeight);
    for (int y = 0; y < kPictureHeight; ++y) {
        for (int x = 0; x < kPictureWidth; ++x) {
            unsigned char* p = image.getPixel(x, y);
            // The cast keeps the low eight bits. Seed 7 at x 2, y 1 gives 259 + 6 + 7 = 272,
            // stored as 16; the next two channels are 79 and 48.
            p[0] = static_cast<unsigned char>(seed * 37 + x * 3 + y * 7);
            p[1] = static_cast<unsigned char>(seed * 11 + x);
            p[2] = static_cast<unsigned char>(seed * 5 + y * 13);
            // Opaque, so that using an alpha file's own alpha channel in place of its first
            // channel would be noticed.
            p[3] = 255;
        }
    }
    return image;
}

// Adds no set-up, because the pictures and the altered layout have to be written before the mode
// is built.
class GraphicNovelButtonPictureTest : public ModeFixture
{
};

TEST_F(GraphicNovelButtonPictureTest, everyPictureTakesTheAlphaOfItsOwnAlphaFileAndOnlyThat)
{
    // Pictures 1 to 6, alpha pictures 7 ("shared", given to several pictures of two buttons, once with other
    // letters) and 8 ("other").
    for (int seed = 1; seed <= 8; ++seed) {
        // dir.write makes an empty file and answers its path; save then writes the picture over
        // it.
        patternPicture(seed).save(m_dir.write("GraphicNovel/p" + std::to_string(seed) + ".tga", "").string().c_str());
    }
    NovelSettings settings = defaultNovelSettings();
    settings["IndicatorNextNote"]["ActiveBitmap"] = "p1.tga";
    settings["IndicatorNextNote"]["ActiveBitmapAlpha"] = "p7.tga";
    settings["IndicatorNextNote"]["ActiveWithMouseOnTopBitmap"] = "p2.tga";
    settings["IndicatorNextNote"]["ActiveWithMouseOnTopBitmapAlpha"] = "P7.TGA";
    settings["IndicatorNextNote"]["InactiveBitmap"] = "p3.tga";
    settings["IndicatorNextNote"]["InactiveBitmapAlpha"] = "p8.tga";
    // No alpha key is given for this picture, so it must not inherit one from its neighbours.
    settings["IndicatorNextNote"]["SelectedBitmap"] = "p4.tga";
    settings["IndicatorPreviousNote"]["ActiveBitmap"] = "p5.tga";
    settings["IndicatorPreviousNote"]["ActiveBitmapAlpha"] = "p8.tga";
    settings["IndicatorPreviousNote"]["InactiveBitmap"] = "p6.tga";
    settings["IndicatorPreviousNote"]["InactiveBitmapAlpha"] = "p7.tga";
    writeNovel(settings);
    build();

    const struct
    {
        int button;
        int sprite; // 0 active, 1 inactive, 2 selected, 3 active with the mouse on top
        int picture;
        int alpha; // 0: none
    } rows[] = {{0, 0, 1, 7}, {0, 3, 2, 7}, {0, 1, 3, 8}, {0, 2, 4, 0}, {1, 0, 5, 8}, {1, 1, 6, 7}};
    for (const auto& row : rows) {
        SCOPED_TRACE("button " + std::to_string(row.button) + ", picture " + std::to_string(row.picture));
        const P_Map* map = m_mode->getButton(row.button).getSprite(row.sprite)->getMaterial()->getTexture(0);
        ASSERT_NE(map, nullptr);
        EXPECT_EQ(map->m_alpha, row.alpha != 0);
        const G_Image& shown = map->getImage();
        // The sizes are asserted first because the loop below reads pixels by the expected width
        // and height.
        ASSERT_EQ(shown.getWidth(), kPictureWidth);
        ASSERT_EQ(shown.getHeight(), kPictureHeight);
        const G_Image picture = patternPicture(row.picture);
        const G_Image alpha = patternPicture(row.alpha);
        int wrong = 0;
        for (int y = 0; y < kPictureHeight; ++y) {
            for (int x = 0; x < kPictureWidth; ++x) {
                const unsigned char* p = shown.getPixel(x, y);
                const unsigned char* want = picture.getPixel(x, y);
                // Alpha is taken from the first channel of the alpha picture. Where p7 is paired,
                // the pixel at x 2, y 1 must have alpha 16; without an alpha picture it must be
                // 255.
                const unsigned char wantAlpha = row.alpha != 0 ? alpha.getPixel(x, y)[0] : 255;
                // The conditional binds more loosely than the comparisons, so a pixel adds at most
                // 1 however many of its channels differ.
                wrong += p[0] != want[0] || p[1] != want[1] || p[2] != want[2] || p[3] != wantAlpha ? 1 : 0;
            }
        }
        EXPECT_EQ(wrong, 0);
    }
}

} // namespace
