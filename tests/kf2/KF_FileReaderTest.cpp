/*
 * Covers the walk of KF2::readFile over a file's chunks and the state it keeps between calls: one
 * cached open file and the set of installed handlers. The open count shows whether a read reopened
 * the file or rewound the cached one, and a Recorder shows which records arrived and in what
 * order. The tests also fix what remains after an error, since both the cache and the handlers
 * outlive the call that failed.
 */
#include "kf2/KF_FileReader.h"

#include "kf2/KF_SkinData.h"

#include "tests/kf2/KFTestSupport.h"

#include "O_File.h"

#include <filesystem>

namespace {

using kftest::errorOf;
using kftest::KFFile;
using kftest::Recorder;
namespace kw = kfwriter;

// Six equal ones are enough here, because the tests tell these meshes apart by name.
void writeNamedMesh(O_MemoryFile& f, const char* name)
{
    kw::writeMesh(f, kw::makeCubeMesh(name, {1, 1, 1, 1, 1, 1}));
}

// The field of view serves as a label: each file gets its own value, so the recorded camera tells
// which file was really read. The other values are fixed.
void writeCamera(O_MemoryFile& f, float fieldOfView)
{
    kw::writeCamera(f, {.header = {.version = 1, .name = "cam", .extraName = "extra"},
                        .fieldOfView = fieldOfView,
                        .frontPlane = 0.5f,
                        .backPlane = 900.0f});
}

// Needs nothing beyond the common reader fixture; the class gives the tests a suite of their own.
class KFFileReaderTest : public kftest::ReaderTest
{
};

TEST_F(KFFileReaderTest, theCachedFileIsRewoundForItsNameInAnyCaseAndReopenedOtherwise)
{
    KFFile files("Anim.kf", [](O_MemoryFile& f) { writeCamera(f, 1.0f); });
    const std::string other = files.add("other.kf", [](O_MemoryFile& f) { writeCamera(f, 2.0f); });
    // The same path except for the letter case of the file name. The read through it must be
    // served from the cache, without another open.
    const std::string upper = (files.dir().path() / "ANIM.KF").string();
    Recorder recorder;
    recorder.install();

    // The counter keeps running across tests, so only the increase is checked. The calls below
    // open, rewind, open, open, then after closeFile open and open: five opens for six reads.
    const int opens = KF2::getOpenCount();
    KF2::readFile(files.c_str(), false);
    KF2::readFile(upper.c_str(), false);
    EXPECT_EQ(KF2::getOpenCount(), opens + 1) << "the same file in other letter case is rewound";
    KF2::readFile(other.c_str(), false);
    // Only one file is cached, so going back to the first name after the other has to open it
    // again.
    KF2::readFile(files.c_str(), false);
    EXPECT_EQ(KF2::getOpenCount(), opens + 3) << "another name replaces the cached file";

    KF2::closeFile();
    // The second argument closes the file after the read, so the next call finds nothing cached
    // and opens once more.
    KF2::readFile(files.c_str(), true);
    KF2::readFile(files.c_str(), false);
    EXPECT_EQ(KF2::getOpenCount(), opens + 5) << "closeFile and a close-after read both force a reopen";

    ASSERT_EQ(recorder.cameras.size(), 6u);
    // In call order: the first file twice, the other one once, then the first three times. The 2
    // in third place shows that the right file was read and not just that something was opened.
    const float expected[] = {1.0f, 1.0f, 2.0f, 1.0f, 1.0f, 1.0f};
    for (std::size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(recorder.cameras[i].fieldOfView, expected[i]) << "read " << i;
    }
    EXPECT_EQ(recorder.cameras[0].header.name, "cam");
    EXPECT_EQ(recorder.cameras[0].header.extraName, "extra");
    EXPECT_EQ(recorder.cameras[0].frontPlane, 0.5f);
    EXPECT_EQ(recorder.cameras[0].backPlane, 900.0f);
}

TEST_F(KFFileReaderTest, twoFilesOfOneNameInTwoFoldersAreTwoFiles)
{
    // Loaders change into each file's folder and pass the bare name.
    KFFile files("a/walk.kf", [](O_MemoryFile& f) { writeCamera(f, 1.0f); });
    // The two files differ only in their folder and field of view.
    files.add("b/walk.kf", [](O_MemoryFile& f) { writeCamera(f, 2.0f); });
    Recorder recorder;
    recorder.install();
    {
        // The change of directory lasts as long as this object, so the block ends it before the
        // next folder is entered.
        O_FileDirectoryChange into((files.dir().path() / "a").string().c_str());
        KF2::readFile("walk.kf", false);
    }
    {
        O_FileDirectoryChange into((files.dir().path() / "b").string().c_str());
        // The first walk.kf is still cached and the name passed is the same. A cache that compared
        // only that name would rewind it and deliver 1 instead of 2.
        KF2::readFile("walk.kf", false);
    }
    ASSERT_EQ(recorder.cameras.size(), 2u);
    EXPECT_EQ(recorder.cameras[1].fieldOfView, 2.0f);
}

// Loaders open the keyframe and skin files by their bare names from inside the files' folders: a refusal names
// the path from the content root, so that the player finds the file among a skeleton's many of one name.
TEST_F(KFFileReaderTest, aCutFileOpenedByItsBareNameIsNamedByItsPathFromTheContentRoot)
{
    KFFile files("data/SharedDB/Skeletons/Human/human.kf", [](O_MemoryFile& f) {
        writeCamera(f, 1.0f);
        writeCamera(f, 2.0f);
    });
    // Three numbers and nothing behind them, so building skin data from this file has to fail.
    files.add("data/SharedDB/Skins/Thug/thug.skin", [](O_MemoryFile& f) { f << 0x10014 << 1 << 100; });
    // Six bytes off the end damage the second camera only; the first one is still whole, so the
    // error arises in the middle of the walk.
    std::filesystem::resize_file(files.path(), std::filesystem::file_size(files.path()) - 6);
    // The content root is global. It is copied here and put back once both errors are caught,
    // ahead of the checks.
    const std::os previousRoot = File.getContentRoot();
    File.setContentRoot(files.dir().path().string().c_str());
    std::string keyframes;
    {
        O_FileDirectoryChange into((files.dir().path() / "data/SharedDB/Skeletons/Human").string().c_str());
        keyframes = errorOf<O_MemoryFileException>([] { KF2::readFile("human.kf", true); });
    }
    std::string skin;
    {
        O_FileDirectoryChange into((files.dir().path() / "data/SharedDB/Skins/Thug").string().c_str());
        try {
            KF2::KF_SkinData data("thug.skin");
            // ADD_FAILURE records the failure and carries on, so the content root is restored in
            // this case too.
            ADD_FAILURE() << "the skin data was taken";
        } catch (O_Exception* e) {
            skin = e->getErrorMessage();
        }
    }
    File.setContentRoot(previousRoot.c_str());
    // rfind with position 0 can only match at the start, so the message must begin with the path.
    // For the skin file the path may stand anywhere in the text.
    EXPECT_EQ(keyframes.rfind("data/SharedDB/Skeletons/Human/human.kf: short read", 0), 0u) << keyframes;
    EXPECT_NE(skin.find("data/SharedDB/Skins/Thug/thug.skin"), std::string::npos) << skin;
}

TEST_F(KFFileReaderTest, aFailedOpenCachesNothing)
{
    KFFile files("first.kf", [](O_MemoryFile& f) { writeCamera(f, 1.0f); });
    const std::string late = (files.dir().path() / "late.kf").string();
    // Leaves first.kf in the cache, so that there is a stale file which the failed open could
    // wrongly keep under the new name.
    KF2::readFile(files.c_str(), false);
    const std::string text = errorOf<O_FileException_NotFound>([&] { KF2::readFile(late.c_str(), false); });
    EXPECT_NE(text.find("late.kf"), std::string::npos) << text;

    // The file now exists under the name that failed. Had the failure stored that name beside the
    // old stream, this read would rewind first.kf and deliver 1 instead of 3.
    files.add("late.kf", [](O_MemoryFile& f) { writeCamera(f, 3.0f); });
    const Recorder recorder = readAll(late.c_str());
    ASSERT_EQ(recorder.cameras.size(), 1u) << "the late file is opened, not the stale one rewound";
    EXPECT_EQ(recorder.cameras[0].fieldOfView, 3.0f);
}

TEST_F(KFFileReaderTest, chunksReachTheirHandlersInFileOrderAndOtherKindsAreSkipped)
{
    // The kinds with handlers are mixed with an unknown id and four known kinds that readFile does
    // not dispatch. Each of those has to be skipped to its exact end, or the chunks behind it
    // would not be found.
    KFFile file("mixed.kf", [](O_MemoryFile& f) {
        kw::writeColouredNode(f, {.id = 0x10002, .header = {.name = "light"}, .values = {1, 2, 3}});
        kw::writeRawChunk(f, 0x12345, 7, {1, 2, 3});
        kw::writeMaterialList(f, {.searchPaths = "textures"});
        writeNamedMesh(f, "first");
        kw::writeColourPair(f, {});
        kw::writeNamedNode(f, {.header = {.name = "marker"}, .text = "t"});
        kw::writeColourTrack(f, {.id = 0x10019, .header = {.name = "x"}, .scalarTracks = kw::ScalarTracks(5)});
        kw::writeKeyframe(f, {.header = {.name = "first"}, .frameCount = 1, .keys = {{0, {}}}});
        writeNamedMesh(f, "second");
    });
    const Recorder recorder = readAll(file.c_str());
    // Four entries for nine chunks, in file order and not grouped by kind.
    const std::vector<std::string> expected = {"materials", "mesh first", "keyframe first", "mesh second"};
    EXPECT_EQ(recorder.order, expected);
}

TEST_F(KFFileReaderTest, eachMeshArrivesInAFreshlyClearedRecord)
{
    KFFile file("two.kf", [](O_MemoryFile& f) {
        kw::MeshDesc first = kw::makeCubeMesh("first", {1, 1, 1, 1, 1, 1});
        first.text = "only the first has a text";
        kw::writeMesh(f, first);
        // A mesh with hardly anything set, right behind a full one. Text, vertices or a name found
        // in it could only be left over from the first.
        kw::MeshDesc second;
        second.version = 2;
        kw::writeMesh(f, second);
    });
    const Recorder recorder = readAll(file.c_str());
    ASSERT_EQ(recorder.meshes.size(), 2u);
    EXPECT_TRUE(recorder.meshes[0].hasText());
    const KF2::KF_MeshData& second = recorder.meshes[1];
    EXPECT_FALSE(second.hasText());
    EXPECT_FALSE(second.hasVertices());
    EXPECT_FALSE(second.hasMaterials());
    EXPECT_EQ(second.getNodeHeader().name, "");
    EXPECT_TRUE(second.getVertices().positions.empty());
}

TEST_F(KFFileReaderTest, aMeshWithoutHandlerIsSkippedUnread)
{
    KFFile file("unread.kf", [](O_MemoryFile& f) {
        // Carries the mesh id, but its content would make a mesh read fail. The test passes only
        // if the chunk is stepped over without being parsed.
        kw::writeRawChunk(f, 0x10005, 0, {0xFF, 0xFF, 0xFF}); // no valid part inside
        kw::writeMaterialList(f, {.searchPaths = "after"});
    });
    Recorder recorder;
    // Only this handler is installed, so the mesh chunk has none.
    KF2::setMaterialListCallback(&recorder);
    KF2::readFile(file.c_str(), true);
    ASSERT_EQ(recorder.materialLists.size(), 1u);
    EXPECT_EQ(recorder.materialLists[0].searchPaths, "after");
}

TEST_F(KFFileReaderTest, anEmptyFileDispatchesNothing)
{
    // Zero bytes are a valid file without chunks and not a short read.
    KFFile file("empty.kf", [](O_MemoryFile&) {});
    EXPECT_TRUE(readAll(file.c_str()).order.empty());
}

TEST_F(KFFileReaderTest, saveClearInstallRestoreLeavesEveryHandlerAsItWasAlsoNested)
{
    Recorder outer;
    Recorder inner;
    Recorder innermost;
    outer.install();
    // Leaves one handler empty on purpose, to show that saving and restoring keeps a null as well.
    KF2::setCameraCallback(nullptr);

    // Saves work as a stack. The first keeps the outer set, the second the inner one; the first
    // restore brings back inner over innermost, the second brings back outer with its empty camera
    // handler. Each save needs its own restore.
    KF2::saveCallbacks();
    KF2::clearCallbacks();
    EXPECT_EQ(KF2::getMeshCallback(), nullptr);
    inner.install();
    KF2::saveCallbacks();
    KF2::clearCallbacks();
    KF2::setMeshCallback(&innermost);
    KF2::restoreCallbacks();
    EXPECT_EQ(KF2::getMeshCallback(), &inner);
    EXPECT_EQ(KF2::getCameraCallback(), &inner);
    KF2::restoreCallbacks();

    EXPECT_EQ(KF2::getCameraCallback(), nullptr);
    EXPECT_EQ(KF2::getMaterialListCallback(), &outer);
    EXPECT_EQ(KF2::getMeshCallback(), &outer);
    EXPECT_EQ(KF2::getKeyframeAnimationCallback(), &outer);
}

TEST_F(KFFileReaderTest, anErrorMidFileLeavesHandlersInstalledAndTheFileCached)
{
    KFFile file("broken.kf", [](O_MemoryFile& f) {
        writeNamedMesh(f, "good");
        // Claims 1000 keys but stores one, so the walk fails after the mesh has already been
        // delivered.
        kw::writeKeyframe(f, {.header = {.name = "bad"}, .keys = {{0, {}}}, .keyCountOverride = 1000});
    });
    Recorder recorder;
    recorder.install();
    const int opens = KF2::getOpenCount();
    // A close after the read is asked for here, but the exception leaves the walk before that
    // happens.
    const std::string text = errorOf<O_MemoryFileException_ShortRead>([&] { KF2::readFile(file.c_str(), true); });
    EXPECT_NE(text.find("broken.kf"), std::string::npos) << text;
    EXPECT_EQ(recorder.meshes.size(), 1u);
    EXPECT_EQ(KF2::getMeshCallback(), &recorder);
    EXPECT_EQ(KF2::getKeyframeAnimationCallback(), &recorder);
    // Without a keyframe handler the broken chunk is skipped, so the same file can now be read to
    // its end.
    KF2::setKeyframeAnimationCallback(nullptr);
    KF2::readFile(file.c_str(), false);
    EXPECT_EQ(KF2::getOpenCount(), opens + 1) << "the failed walk kept the file cached";
    // The cached file is rewound to its start and not resumed at the point of failure, so the good
    // mesh arrives a second time.
    EXPECT_EQ(recorder.meshes.size(), 2u);
}

} // namespace
