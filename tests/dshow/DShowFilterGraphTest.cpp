#include <dshow.h>
#include <dshowtest.h>

#include "tests/support/ScratchDir.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

namespace {
std::wstring wide(const std::string& text)
{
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
    EXPECT_EQ(graph->RenderFile(wide((dir.path() / "data/missing.avi").string()).c_str(), nullptr), VFW_E_NOT_FOUND);
    EXPECT_EQ(graph->RenderFile(wide((dir.path() / "data\\intro.avi").string()).c_str(), nullptr),
              VFW_E_UNSUPPORTED_STREAM)
        << "an existing clip, named the Windows way, that no decoder reads";
    long visible = 0;
    EXPECT_TRUE(FAILED(video->get_Visible(&visible)));

    EXPECT_EQ(DShow_Test::liveObjects(), liveBefore + 1) << "one object behind all six interfaces";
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
    void* object = reinterpret_cast<void*>(1);
    EXPECT_EQ(CoCreateInstance(IID_IMediaControl, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder, &object),
              REGDB_E_CLASSNOTREG);
    EXPECT_EQ(object, nullptr);
    const IID unknownInterface = {1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
    EXPECT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, unknownInterface, &object),
              E_NOINTERFACE);
    EXPECT_EQ(object, nullptr);
    EXPECT_EQ(DShow_Test::liveObjects(), liveBefore) << "a refused request leaves nothing behind";
}
} // namespace
