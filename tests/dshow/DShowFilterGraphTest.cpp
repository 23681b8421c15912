/*
 * Tests the DirectShow filter graph through its COM interfaces: creation, interface queries,
 * reference counts, and playing or refusing clips. DShow_Test gives a look inside, with a count of
 * live objects, the pictures shown and control of the clock. Because these are shared by the
 * process, the tests compare the live count with its value at the start and clear the pictures
 * before each clip. Clips are written into scratch directories.
 */
#include <dshow.h>
#include <dshowtest.h>

#include "ClipWriter.h"
#include "tests/support/ScratchDir.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace {
std::wstring wide(const std::string& text)
{
    // Passing -1 converts the terminating zero too, which the returned string needs to find its
    // end. The buffer limits a path to MAX_PATH characters including that zero.
    WCHAR buffer[MAX_PATH];
    MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, buffer, MAX_PATH);
    return buffer;
}

TEST(DShowFilterGraphTest, theGraphHandsOutItsInterfacesButCannotBuildForAFile)
{
    const int liveBefore = DShow_Test::liveObjects();
    // A thread's first call answers S_OK and every later one S_FALSE: asked on a thread of its own, so that the
    // answers do not depend on what ran before in the process.
    std::thread([] {
        EXPECT_EQ(CoInitialize(nullptr), S_OK);
        EXPECT_EQ(CoInitialize(nullptr), S_FALSE);
    }).join();
    // Here either S_OK or S_FALSE is right, depending on earlier tests on this thread, and both
    // count as success.
    EXPECT_TRUE(SUCCEEDED(CoInitialize(nullptr)));

    IGraphBuilder* graph = nullptr;
    ASSERT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                               reinterpret_cast<void**>(&graph)),
              S_OK);
    IMediaControl* control = nullptr;
    IMediaSeeking* seeking = nullptr;
    IMediaPosition* position = nullptr;
    IVideoWindow* video = nullptr;
    IBasicVideo* basic = nullptr;
    EXPECT_EQ(graph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&control)), S_OK);
    EXPECT_EQ(graph->QueryInterface(IID_IMediaSeeking, reinterpret_cast<void**>(&seeking)), S_OK);
    EXPECT_EQ(graph->QueryInterface(IID_IMediaPosition, reinterpret_cast<void**>(&position)), S_OK);
    EXPECT_EQ(graph->QueryInterface(IID_IVideoWindow, reinterpret_cast<void**>(&video)), S_OK);
    EXPECT_EQ(graph->QueryInterface(IID_IBasicVideo, reinterpret_cast<void**>(&basic)), S_OK);

    const ScratchDir dir{"data/intro.avi"};
    // The two refusals differ: a missing file is not found, while a file that exists but cannot be
    // decoded is an unsupported stream. The second path also proves that the backslash was
    // understood, or it would be reported as missing.
    EXPECT_EQ(graph->RenderFile(wide((dir.path() / "data/missing.avi").string()).c_str(), nullptr), VFW_E_NOT_FOUND);
    EXPECT_EQ(graph->RenderFile(wide((dir.path() / "data\\intro.avi").string()).c_str(), nullptr),
              VFW_E_UNSUPPORTED_STREAM)
        << "an existing clip, named the Windows way, that no decoder reads";
    long visible = 0;
    // No clip has been rendered, so there is no window to ask about.
    EXPECT_TRUE(FAILED(video->get_Visible(&visible)));

    EXPECT_EQ(DShow_Test::liveObjects(), liveBefore + 1) << "one object behind all six interfaces";
    // The interfaces share one reference count, so none of these releases may reach zero while
    // graph still holds its reference. The last release below must.
    for (IUnknown* i :
         {static_cast<IUnknown*>(control), static_cast<IUnknown*>(seeking), static_cast<IUnknown*>(position),
          static_cast<IUnknown*>(video), static_cast<IUnknown*>(basic)}) {
        EXPECT_GT(i->Release(), 0u);
    }
    EXPECT_EQ(graph->Release(), 0u);
    EXPECT_EQ(DShow_Test::liveObjects(), liveBefore);
}

TEST(DShowFilterGraphTest, onlyTheFilterGraphCanBeCreated)
{
    const int liveBefore = DShow_Test::liveObjects();
    // A non-null marker shows that the failed call really sets the output to null.
    void* object = reinterpret_cast<void*>(1);
    // An interface ID stands where a class ID belongs, so no class is found. The next call names a
    // real class but an interface it does not have, which gives a different error.
    EXPECT_EQ(CoCreateInstance(IID_IMediaControl, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder, &object),
              REGDB_E_CLASSNOTREG);
    EXPECT_EQ(object, nullptr);
    const IID unknownInterface = {1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
    EXPECT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, unknownInterface, &object),
              E_NOINTERFACE);
    EXPECT_EQ(object, nullptr);
    EXPECT_EQ(DShow_Test::liveObjects(), liveBefore) << "a refused request leaves nothing behind";
}
// A clip's pictures are decoded at most a little larger than the size its header states: a damaged stream can
// claim pictures of tens of megabytes in a few bytes, each cleared before use. A clip's own pictures, at a size no
// decoder codes exactly, all show; pictures far beyond the stated size none, and the clip keeps its stated size.
TEST(DShowFilterGraphTest, picturesFarLargerThanTheClipsHeaderStatesAreNotDecoded)
{
    struct Row
    {
        const char* name;
        // A stated size of 0 means that the header gives the real picture size.
        int width, height, statedWidth, statedHeight;
        std::size_t shown;
    };
    // In the last row the pictures have 1,228,800 pixels against the stated 612, about 2000 times
    // as many.
    const Row rows[] = {
        {"pictures of the stated size", 34, 18, 0, 0, 5},
        {"pictures of the intro's size", 320, 180, 0, 0, 5},
        {"pictures of 1280 x 960 in a header of 34 x 18", 1280, 960, 34, 18, 0},
    };
    // The step applies to all the rows and is set to -1 after the loop, so that later tests do not
    // run with it.
    DShow_Test::setClockStep(1'000'000);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const ScratchDir dir;
        const std::string file = (dir.path() / "clip.avi").string();
        ClipShape shape;
        shape.width = row.width;
        shape.height = row.height;
        shape.frameCount = 5;
        shape.statedWidth = row.statedWidth;
        shape.statedHeight = row.statedHeight;
        ClipWriter::write(file, shape, [](int, std::vector<std::uint8_t>& rgb) { rgb.assign(rgb.size(), 90); });

        const int liveBefore = DShow_Test::liveObjects();
        // Without this the count below would include pictures from an earlier clip.
        DShow_Test::clear();
        IGraphBuilder* graph = nullptr;
        ASSERT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                   reinterpret_cast<void**>(&graph)),
                  S_OK);
        IMediaControl* control = nullptr;
        IMediaSeeking* seeking = nullptr;
        IBasicVideo* basic = nullptr;
        ASSERT_EQ(graph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&control)), S_OK);
        ASSERT_EQ(graph->QueryInterface(IID_IMediaSeeking, reinterpret_cast<void**>(&seeking)), S_OK);
        ASSERT_EQ(graph->QueryInterface(IID_IBasicVideo, reinterpret_cast<void**>(&basic)), S_OK);
        // Refusing the clip outright and opening it without showing a picture are both accepted
        // for the oversized row. A row that expects pictures fails in the else branch.
        if (SUCCEEDED(graph->RenderFile(wide(file).c_str(), nullptr))) {
            long width = 0;
            long height = 0;
            ASSERT_EQ(basic->GetVideoSize(&width, &height), S_OK);
            // The stated size wins where there is one, so the oversized clip reports 34 x 18 and
            // not 1280 x 960.
            EXPECT_EQ(width, row.statedWidth > 0 ? row.statedWidth : row.width);
            EXPECT_EQ(height, row.statedHeight > 0 ? row.statedHeight : row.height);
            control->Run();
            LONGLONG duration = 0;
            seeking->GetDuration(&duration);
            LONGLONG now = 0;
            // The condition does all the work, so the body is empty. Polling ends when the
            // position reaches the duration, when a query fails, or after 20 looks, so a clock
            // that stands still cannot hang the test.
            for (int look = 0; look < 20 && SUCCEEDED(seeking->GetCurrentPosition(&now)) && now < duration; ++look) {
            }
            control->Stop();
        } else {
            EXPECT_EQ(row.shown, 0u) << "a clip of its stated size plays";
        }
        // This also holds after a refusal, when no picture may have been shown.
        EXPECT_EQ(DShow_Test::shownPictures().size(), row.shown);
        basic->Release();
        seeking->Release();
        control->Release();
        graph->Release();
        // All four references are gone, so neither the graph nor anything made for playback may
        // remain.
        EXPECT_EQ(DShow_Test::liveObjects(), liveBefore);
    }
    DShow_Test::setClockStep(-1);
}
} // namespace
