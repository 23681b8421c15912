// The application object while the game runs and when it ends: the frame loop with its smoothed timing, focus,
// the message pumps, fatal reports and the teardown.

#include "app/CDuskfallApp.h"

#include "app/CDuskfallGameWindow.h"
#include "app/CDuskfallStartupDialog.h"
#include "app/Duskfall_MediaPlayer.h"
#include "app/X_RendererImplementation.h"
#include "control/X_InputSystem.h"
#include "messages/X_MessageQueue.h"
#include "messages/X_TimeUpdate.h"
#include "settings/DuskfallCommandLine.h"

#include "P_Driver.h"
#include "P_DriverException.h"
#include "S_Listener.h"
#include "Win32_ProfileBatch.h"

#include "M_FPUControl.h"
#include "O_Profile.h"
#include "O_String.h"
#include "O_System.h"

#include "O_Memory.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <fstream>
#include <unistd.h>

namespace {
constexpr DWORD kIdleWait = 1;        // milliseconds an undrawn frame of a scripted run gives back
constexpr float kLongestFrame = 0.1f; // seconds; a longer frame counts as this long
} // namespace

// Test hook: DUSKFALL_FRAME_SECONDS makes every frame count as that many seconds of game time, whatever the wall
// clock says, so that a headless run scripted by frame counts plays the same on a loaded machine as on an idle
// one. Unset (or unreadable, which is reported), frames take the time they took.
float CDuskfallApp::fixedFrameSeconds()
{
    static const float seconds = [] {
        const char* text = std::getenv("DUSKFALL_FRAME_SECONDS");
        if (!text) {
            return 0.0f;
        }
        char* end = nullptr;
        const float value = std::strtof(text, &end);
        if (end == text || *end != '\0' || !(value > 0.0f) || value > kLongestFrame) {
            std::fprintf(stderr, "DUSKFALL_FRAME_SECONDS: cannot read \"%s\" (seconds above 0, at most %.1f)\n", text,
                         static_cast<double>(kLongestFrame));
            return 0.0f;
        }
        return value;
    }();
    return seconds;
}

namespace {
// Test hook for long runs: with DUSKFALL_SAMPLE_FRAMES set to a frame count, standard error gets one line each time
// that many more frames have run: the allocations outstanding, the resident memory, the game thread's processor
// time per frame and the frames held to the display's refresh rate since the last line. A soak compares the lines
// for growth. Unset (or unreadable, which is reported), nothing is measured.
class FrameSampler
{
public:
    FrameSampler()
    {
        const char* text = std::getenv("DUSKFALL_SAMPLE_FRAMES");
        if (!text) {
            return;
        }
        char* end = nullptr;
        const unsigned long value = std::strtoul(text, &end, 10);
        if (end == text || *end != '\0' || value == 0) {
            std::fprintf(stderr, "DUSKFALL_SAMPLE_FRAMES: cannot read \"%s\" (a frame count above 0)\n", text);
            return;
        }
        m_every = value;
        m_lastCpu = threadCpuSeconds();
    }
    // pacedFrames: CDuskfallApp::getPacedFrames.
    void frameDone(std::uint64_t pacedFrames)
    {
        if (m_every == 0 || ++m_frames % m_every != 0) {
            return;
        }
        const double cpu = threadCpuSeconds();
        const double perFrame = (cpu - m_lastCpu) * 1000.0 / static_cast<double>(m_every);
        m_lastCpu = cpu;
        std::fprintf(stderr,
                     "Frame sample: frame %lu, %lld allocations outstanding, %ld kB resident, %.3f ms game thread "
                     "CPU a frame, %llu frames held to the display's rate\n",
                     m_frames, static_cast<long long>(O_Memory::getNewCount() - O_Memory::getDeleteCount()),
                     residentKilobytes(), perFrame, static_cast<unsigned long long>(pacedFrames - m_lastPaced));
        m_lastPaced = pacedFrames;
    }

private:
    static double threadCpuSeconds()
    {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
    }
    // The second field of statm is the resident set in pages.
    static long residentKilobytes()
    {
        std::ifstream statm("/proc/self/statm");
        long size = 0;
        long resident = 0;
        statm >> size >> resident;
        return resident * (sysconf(_SC_PAGESIZE) / 1024);
    }

    unsigned long m_every = 0;
    unsigned long m_frames = 0;
    double m_lastCpu = 0.0;
    std::uint64_t m_lastPaced = 0;
};
} // namespace

int CDuskfallApp::Run()
{
    try {
        FrameSampler sampler;
        while (frame()) {
            sampler.frameDone(m_pacedFrames);
        }
        // Only an open display mode can show the teardown's progress: a closed window or a fatal report has
        // already given the mode back.
        const P_Driver* driver = P_Driver::m_initializedDriver;
        if (m_modeSwitch && driver && driver->getState() > P_Driver::STATE_INITIALIZED) {
            m_modeSwitch->beginShutdownScreen();
        }
        const int result = ExitInstance();
        ShellExecuteA(nullptr, "Open", "order.htm", nullptr, nullptr, SW_SHOW);
        return result;
    } catch (P_DriverException_Failed* e) {
        Sys.verbose("\nP_DriverException_Failed caught in CDuskfallApp::Run\n\n%s\n\n", e->getErrorMessage());
        reportFatalException(O_STR("An error has occured in graphics engine.  Try to downgrade your settings by "
                                   "pressing the \"Options...\" button in Duskfall startup dialog.\n\n%s",
                                   e->getErrorMessage()));
    } catch (O_Exception* e) {
        Sys.verbose("\nO_Exception caught in CDuskfallApp::Run\n\n%s\n\n", e->getErrorMessage());
        reportFatalException(e->getErrorMessage());
    } catch (const std::exception& e) {
        Sys.verbose("\n\nstd::exception caught in CDuskfallApp::Run\n\n%s\n\n", e.what());
        reportFatalException(e.what());
    }
    // The report posted the quit message; taking it gives ExitInstance its exit code.
    PeekMessageA(&m_msgCur, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE);
    return ExitInstance();
}

bool CDuskfallApp::frame()
{
    // Whatever a frame writes to the profile (a menu closing writes every setting, a few hundred values) goes to
    // disk in one file write when the frame ends.
    const Win32_ProfileBatch profileBatch;
    const M_FPUControl fpuState;
    if (M_FPUControl::getPrecision() != M_FPUControl::kPrecision53) {
        O_Exception::raise<DuskfallAppException_InvalidFPUPrecision>("FPU precision is assumed to be 53 bits");
    }
    if (M_FPUControl::getRounding() != M_FPUControl::kRoundNearest) {
        O_Exception::raise<DuskfallAppException_InvalidFPURounding>("FPU rounding is assumed to be 'near'");
    }

    float sample = m_frameTimer.sample();
    const float fixed = fixedFrameSeconds();
    if (fixed > 0.0f) {
        sample = fixed;
    }
    if (!(sample < kLongestFrame)) {
        sample = kLongestFrame;
    }
    const int capacity = m_ring.capacity();
    m_ring.samples[static_cast<std::size_t>(m_ring.writeIndex)] = sample;
    m_ring.writeIndex = (m_ring.writeIndex + 1) % capacity;
    if (m_ring.count < capacity) {
        ++m_ring.count;
    }
    float sum = 0.0f;
    for (int i = 0; i < m_ring.count; ++i) {
        sum += m_ring.samples[static_cast<std::size_t>(i)];
    }
    const float delta = m_ring.count < 1 ? 0.0f : sum / static_cast<float>(m_ring.count);
    m_gameTime += delta;
    const X_TimeUpdate update(delta, m_gameTime, 1.0f);

    if (DuskfallCommandLine::isProfile()) {
        O_Profile::endFrame();
        if (m_modeSwitch) {
            m_modeSwitch->profileFrame(update);
        }
        O_Profile::startFrame();
    }
    if (m_modeSwitch) {
        // The mouse's rate is its movement over the frame's length; a game frame of fixed length must read it over
        // that length too, or a scripted turn would turn further on a loaded machine.
        m_modeSwitch->update(update, fixed > 0.0f ? fixed : m_frameTimer.getDelta());
        // A minimised window shows nothing in any screen mode: a full-screen game minimised with the focus kept
        // would otherwise draw for nobody as fast as it can.
        const bool minimised = m_gameWindow && m_gameWindow->IsIconic();
        if (m_hasFocus && !minimised) {
            m_modeSwitch->render();
            paceDrawnFrame();
        } else {
            waitUndrawnFrame();
        }
    }
    {
        const O_Profile section("Modeswitch sound update");
        S_Listener::update();
        if (fixed > 0.0f) {
            S_Listener::advance(fixed);
        }
    }
    const O_Profile section("Windows");
    return pumpMessages(0, 0);
}

namespace {
// A run that a test scripts by frame counts: the stepped clock, or a hook that acts at a frame count (the quit,
// the screenshots, the input events). Read at each call, so that a test may set them.
bool isScriptedByFrames()
{
    for (const char* hook :
         {"DUSKFALL_FRAME_SECONDS", "DUSKFALL_QUIT_FRAME", "DUSKFALL_SCREENSHOT_FRAMES", "DUSKFALL_INPUT_EVENTS"}) {
        if (std::getenv(hook)) {
            return true;
        }
    }
    return false;
}
} // namespace

// Play runs as fast as its frames come, as the frame loop always has: the frame time fed to the game follows it. A
// screen that waits on the player (a menu, a pause, the graphic novel) is held to the display's refresh rate; a swap
// that waits for the display already takes that long, so there the pacer never waits. A run scripted by frame
// counts never waits either: its frames are steps of the script, and waiting would only lengthen it.
void CDuskfallApp::paceDrawnFrame()
{
    if (m_modeSwitch->isPlaying() || isScriptedByFrames()) {
        m_pacer.restart();
        return;
    }
    if (m_pacer.frameDone()) {
        ++m_pacedFrames;
    }
}

// Drawing is what paces a frame; without it the loop would spin a core at full speed. An undrawn frame waits out a
// display refresh period: the updates and the messages go on, some sixty a second, for a percent of a core (at a
// millisecond's wait they came a thousand a second and took several percent). A run scripted by frame counts only
// gives the processor back for a moment, as before: its frames are the script's steps.
void CDuskfallApp::waitUndrawnFrame()
{
    if (isScriptedByFrames()) {
        Sleep(kIdleWait);
    } else {
        m_frameTimer.getClock().wait(1.0 / m_pacer.getRefreshRate());
    }
    ++m_idleFrames;
}

bool CDuskfallApp::pumpMessages(UINT filterMin, UINT filterMax)
{
    while (PeekMessageA(&m_msgCur, nullptr, filterMin, filterMax, PM_REMOVE)) {
        if (m_msgCur.message == WM_QUIT) {
            return false;
        }
        if (!PreTranslateMessage(&m_msgCur)) {
            TranslateMessage(&m_msgCur);
            DispatchMessageA(&m_msgCur);
        }
    }
    return true;
}

void CDuskfallApp::pumpInputMessages()
{
    const O_Profile section("Windows");
    pumpMessages(WM_KEYFIRST, WM_KEYLAST);
    pumpMessages(WM_SETCURSOR, WM_SETCURSOR);
    pumpMessages(WM_ACTIVATEAPP, WM_ACTIVATEAPP);
}

void CDuskfallApp::resetFrameTiming()
{
    m_gameTime = 0.0f;
    m_ring.reset(m_ring.capacity());
    m_frameTimer.reset();
}

void CDuskfallApp::showGameWindow()
{
    if (m_gameWindow) {
        m_gameWindow->show();
    }
}

void CDuskfallApp::placeGameWindow()
{
    if (m_gameWindow) {
        m_gameWindow->place(m_windowed);
    }
}

bool CDuskfallApp::playVideo(const char* fileName)
{
    return m_mediaPlayer && m_mediaPlayer->play(fileName);
}

void CDuskfallApp::setLevelTextureDetail(int detail)
{
    X_RendererImplementation::sm_mapScalingCallback.setLevelTextureDetail(detail);
}

void CDuskfallApp::focusGained()
{
    Sys.verbose("Focus gained\n");
    X_InputSystem::enableAll();
    if (m_modeSwitch) {
        m_modeSwitch->activateAll();
    }
    S_Listener::setProgramFocus();
    m_hasFocus = true;
    m_frameTimer.resume();
    S_Listener::setThreadPriority(2);
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_ABOVE_NORMAL);
}

void CDuskfallApp::focusLost()
{
    Sys.verbose("Focus lost\n");
    m_frameTimer.pause();
    X_InputSystem::disableAll();
    if (m_modeSwitch) {
        m_modeSwitch->deactivateAll();
    }
    S_Listener::killProgramFocus(true);
    m_hasFocus = false;
    S_Listener::setThreadPriority(0);
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_NORMAL);
}

void CDuskfallApp::reportFatalException(const char* text)
{
    if (m_renderer) {
        if (m_renderer->isInScene()) {
            m_renderer->endScene();
        }
        m_renderer->restoreDisplayMode();
    }
    DoMessageBox(O_STR("Exception:\n%s\n\nClosing...", text), MB_OK | MB_ICONSTOP, 0);
    PostQuitMessage(-1);
}

LRESULT CDuskfallApp::ProcessWndProcException(CException* e, const MSG* message)
{
    // The exception is a static instance, like every O_Exception: it is reported, never deleted.
    if (auto* exception = dynamic_cast<O_Exception*>(e)) {
        reportFatalException(exception->getErrorMessage());
        return 0;
    }
    return CWinApp::ProcessWndProcException(e, message);
}

int CDuskfallApp::ExitInstance()
{
    {
        // The teardown writes every setting the modes hold; the profile file is written once, at its end (a
        // failure is reported by the store and leaves the old file whole).
        const Win32_ProfileBatch profileBatch;
        exitReported();
    }
    X_MessageQueue::clearVerboseFilters();
    RedrawWindow(GetDesktopWindow(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
    return CWinApp::ExitInstance();
}

bool CDuskfallApp::exitReported()
{
    try {
        engineDeinit();
        startupDeinit();
        return true;
    } catch (O_Exception* e) {
        DoMessageBox(O_STR("Exception in ExitInstance: %s\n", e->getErrorMessage()), MB_OK | MB_ICONSTOP, 0);
    } catch (CException* e) {
        char text[80];
        e->GetErrorMessage(text, sizeof text);
        DoMessageBox(O_STR("Exception in ExitInstance: %s\n", text), MB_OK | MB_ICONSTOP, 0);
    } catch (const std::exception& e) {
        DoMessageBox(O_STR("Standard C++ exception in ExitInstance: %s\n", e.what()), MB_OK | MB_ICONSTOP, 0);
    }
    return false;
}

// Every step tolerates what was never made and what an earlier teardown already released, so a failed start
// and the ExitInstance that follows it never release anything twice.
void CDuskfallApp::engineDeinit()
{
    m_modeSwitch.reset();
    if (Duskfall_ModeServices* services = Duskfall_ModeServices::get()) {
        services->endLoadingScreen();
    }
    if (m_renderer) {
        m_renderer->restoreDisplayMode();
        m_renderer->deinitDrivers();
    }
    if (m_gameWindow && m_gameWindow->m_hWnd) {
        m_gameWindow->ShowWindow(SW_HIDE);
    }
    m_pMainWnd = nullptr;
}

void CDuskfallApp::startupDeinit()
{
    m_mediaPlayer.reset();
    m_renderer.reset();
    m_startupDialog.reset();
    if (m_gameWindow) {
        m_gameWindow->DestroyWindow();
        m_gameWindow.reset();
    }
    if (m_keyboardHook) {
        UnhookWindowsHookEx(m_keyboardHook);
        m_keyboardHook = nullptr;
    }
}
