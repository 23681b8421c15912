// Video clips as the start-up video's player opens and plays them: the filter graph builds itself for the file,
// and a clip with video runs on a clock that moves a tenth of a second at each look, for at most five seconds.
// Any input must end in a refusal or a play with a picture size, with every object released.

#include "FuzzScratch.h"

#include <dshow.h>
#include <dshowtest.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {
template <class Interface> Interface* queried(IGraphBuilder* graph, REFIID id)
{
    void* object = nullptr;
    if (FAILED(graph->QueryInterface(id, &object))) {
        __builtin_trap();
    }
    return static_cast<Interface*>(object);
}

void playClip(const std::string& path)
{
    void* object = nullptr;
    if (FAILED(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder, &object))) {
        __builtin_trap();
    }
    auto* graph = static_cast<IGraphBuilder*>(object);
    auto* control = queried<IMediaControl>(graph, IID_IMediaControl);
    auto* seeking = queried<IMediaSeeking>(graph, IID_IMediaSeeking);
    auto* video = queried<IVideoWindow>(graph, IID_IVideoWindow);
    auto* basic = queried<IBasicVideo>(graph, IID_IBasicVideo);
    std::vector<WCHAR> wide(path.begin(), path.end());
    wide.push_back(0);
    long visible = 0;
    long width = 0;
    long height = 0;
    if (SUCCEEDED(graph->RenderFile(wide.data(), nullptr)) && SUCCEEDED(video->get_Visible(&visible))) {
        if (FAILED(basic->GetVideoSize(&width, &height)) || width <= 0 || height <= 0) {
            __builtin_trap();
        }
        LONGLONG start = 0;
        seeking->SetPositions(&start, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning);
        control->Run();
        LONGLONG duration = 0;
        seeking->GetDuration(&duration);
        LONGLONG now = 0;
        // Long stated lengths are not played out: a few seconds show that the reading holds.
        for (int look = 0; look < 50 && SUCCEEDED(seeking->GetCurrentPosition(&now)) && now < duration; ++look) {
        }
        video->put_Visible(OAFALSE);
        control->Stop();
    }
    basic->Release();
    video->Release();
    seeking->Release();
    control->Release();
    graph->Release();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool stepped = [] {
        DShow_Test::setClockStep(1'000'000);
        setenv("SDL_AUDIODRIVER", "dummy", 0); // a clip's sound plays nowhere
        return true;
    }();
    (void)stepped;
    const std::string path = FuzzScratch::write("fuzz.avi", data, size);
    const int liveBefore = DShow_Test::liveObjects();
    playClip(path);
    if (DShow_Test::liveObjects() != liveBefore) {
        __builtin_trap();
    }
    return 0;
}
