#include "app/Duskfall_MediaPlayer.h"

#include "app/CDuskfallApp.h"

#include <afxwin.h>
#include <dshow.h>
#include <dshowtest.h>

#include "M_FPUControl.h"
#include "O_String.h"
#include "O_System.h"
#include "Win32_Hooks.h"

namespace {
constexpr DWORD kPollMilliseconds = 50;
constexpr long kVideoWindowStyle = static_cast<long>(WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN);

// One interface reference, released at the end of its scope whatever happens.
template <class Interface> class Held
{
public:
    Held() = default;
    ~Held() { reset(); }
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;

    void reset()
    {
        if (m_pointer) {
            m_pointer->Release();
            m_pointer = nullptr;
        }
    }
    void** out() { return reinterpret_cast<void**>(&m_pointer); }
    Interface* operator->() const { return m_pointer; }

private:
    Interface* m_pointer = nullptr;
};

[[noreturn]] void couldNotPlay(const char* fileName)
{
    O_Exception::raise<Duskfall_MediaPlayerException_CouldNotPlay>("Media player could not play video clip \"%s\"",
                                                                   o_printable(fileName).c_str());
}

// Hands on the waiting messages until none is left or a key goes down; answers whether one did (it is taken
// and not handed on).
bool serviceMessages()
{
    CWinApp* app = AfxGetApp();
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
        if (m.message == WM_KEYDOWN || m.message == WM_SYSKEYDOWN) {
            return true;
        }
        if (m.message == WM_QUIT) {
            // The frame loop must still see it once the clip is over.
            PostQuitMessage(static_cast<int>(static_cast<INT_PTR>(m.wParam)));
            return true;
        }
        if (!app || !app->PreTranslateMessage(&m)) {
            TranslateMessage(&m);
            DispatchMessageA(&m);
        }
    }
    return false;
}
} // namespace

bool Duskfall_MediaPlayer::play(const char* fileName)
{
    const M_FPUControl fpuState;
    if (!fileName) {
        return false;
    }
    Held<IGraphBuilder> graph;
    Held<IMediaControl> control;
    Held<IMediaSeeking> seeking;
    Held<IMediaPosition> position;
    Held<IVideoWindow> video;
    Held<IBasicVideo> basic;
    try {
        WCHAR wideName[MAX_PATH];
        if (MultiByteToWideChar(CP_ACP, 0, fileName, -1, wideName, MAX_PATH) == 0) {
            couldNotPlay(fileName);
        }
        CoInitialize(nullptr);
        if (FAILED(
                CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder, graph.out())) ||
            FAILED(graph->QueryInterface(IID_IMediaControl, control.out())) ||
            FAILED(graph->QueryInterface(IID_IMediaSeeking, seeking.out())) ||
            FAILED(graph->QueryInterface(IID_IMediaPosition, position.out())) ||
            FAILED(graph->QueryInterface(IID_IVideoWindow, video.out())) ||
            FAILED(graph->QueryInterface(IID_IBasicVideo, basic.out()))) {
            couldNotPlay(fileName);
        }
        if (FAILED(graph->RenderFile(wideName, nullptr))) {
            couldNotPlay(fileName);
        }
        long visible = 0;
        if (FAILED(video->get_Visible(&visible))) {
            couldNotPlay(fileName); // a file without video
        }
    } catch (O_Exception*) {
        return false;
    }

    CWnd owner;
    const char* ownerClass = AfxRegisterWndClass(CS_HREDRAW | CS_VREDRAW);
    if (!owner.CreateEx(0, ownerClass, "", WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX, 0, 0, 0, 0, nullptr, nullptr)) {
        return false;
    }
    const auto ownerHandle = reinterpret_cast<OAHWND>(owner.m_hWnd);
    video->put_Owner(ownerHandle);
    video->put_WindowStyle(kVideoWindowStyle);
    video->put_MessageDrain(ownerHandle);
    long width = 0;
    long height = 0;
    basic->GetVideoSize(&width, &height);
    owner.SetWindowPos(nullptr, 0, 0, static_cast<int>(width), static_cast<int>(height),
                       SWP_NOMOVE | SWP_NOZORDER | SWP_NOOWNERZORDER);
    RECT client{};
    owner.GetClientRect(&client);
    video->SetWindowPosition(client.left, client.top, client.right, client.bottom);
    video->put_FullScreenMode(OATRUE);

    // Under the fixed-frame test hook the clip's clock moves on by one look at each look, as the game's clock moves
    // on by one frame at each frame: a key scripted at a look then lands at the same point of the clip however
    // long the looks take on a loaded machine.
    if (CDuskfallApp::fixedFrameSeconds() > 0.0f) {
        DShow_Test::setClockStep(static_cast<LONGLONG>(kPollMilliseconds) * 10000);
    }
    LONGLONG start = 0;
    seeking->SetPositions(&start, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning);
    control->Run();
    LONGLONG duration = 0;
    seeking->GetDuration(&duration);
    bool keyPressed = false;
    for (unsigned long look = 0;; ++look) {
        win32_runClipInputTestHook(look);
        keyPressed = serviceMessages();
        LONGLONG now = 0;
        if (FAILED(seeking->GetCurrentPosition(&now)) || now >= duration) {
            keyPressed = false;
            break;
        }
        Sleep(kPollMilliseconds);
        if (keyPressed) {
            break;
        }
    }
    Sys.verbose("Media player: \"%s\" %s\n", o_printable(fileName).c_str(),
                keyPressed ? "ended by a key" : "played to its end");

    video->put_Visible(OAFALSE);
    control->Stop();
    video->put_Owner(0);
    seeking.reset();
    position.reset();
    control.reset();
    basic.reset();
    video.reset();
    graph.reset();
    owner.DestroyWindow();
    return true;
}
