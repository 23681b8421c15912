// The filter graph over FFmpeg: building it for a file opens the clip; running it starts a clock against which
// every reading of the position decodes and shows the pictures that are due, and keeps the sound queued a little
// ahead. Everything happens on the caller's thread, inside its readings of the position, as the one caller polls.

#include <dshow.h>

#include "DShow_Clip.h"
#include "DShow_Output.h"
#include "DShow_TestState.h"
#include "Win32_WindowTable.h"
#include "dshowtest.h"

#include "O_File.h"
#include "O_System.h"

#include <SDL.h>

#include <atomic>
#include <chrono>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {
// Raised by the graph's constructor and lowered by its destructor, so it returns to zero only when
// the last reference to each graph has been released.
std::atomic<int> g_liveObjects{0};
// How far the sound is queued ahead of the clock: enough to ride out the caller's pauses between readings.
constexpr LONGLONG kSoundLead = 5'000'000;

// Keeps the pointer, not a copy of the text, so callers must pass string literals. It answers S_OK
// in either case, which lets methods that only record a call return its result directly.
HRESULT note(const char* call)
{
    DShow_TestState& test = dshow_testState();
    if (test.recording) {
        test.calls.push_back(call);
    }
    return S_OK;
}
// Converts to UTF-8, taking each WCHAR as one whole code point; a null text gives an empty string.
// For example 0xE9 falls in the two-byte range and becomes 0xC3 0xA9.
std::string narrowOf(const WCHAR* text)
{
    std::string narrow;
    for (; text && *text; ++text) {
        const char32_t c = static_cast<char32_t>(*text);
        if (c < 0x80) {
            narrow += static_cast<char>(c);
        } else if (c < 0x800) {
            narrow += static_cast<char>(0xC0 | (c >> 6));
            narrow += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            // Three bytes carry 4, 6 and 6 bits: 0x20AC becomes 0xE2 0x82 0xAC.
            narrow += static_cast<char>(0xE0 | (c >> 12));
            narrow += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            narrow += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            narrow += static_cast<char>(0xF0 | (c >> 18));
            narrow += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            narrow += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            narrow += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return narrow;
}

// One object answers for all six interfaces, so they share one reference count, one clip and one
// clock. RenderFile must succeed before Run, seeking or position readings work; until then these
// answer VFW_E_NOT_CONNECTED. After Run, pictures and sound advance only when the position is
// read.
class DShow_FilterGraph final : public IGraphBuilder,
                                public IMediaControl,
                                public IMediaSeeking,
                                public IMediaPosition,
                                public IVideoWindow,
                                public IBasicVideo
{
public:
    DShow_FilterGraph() { ++g_liveObjects; }
    ~DShow_FilterGraph() { --g_liveObjects; }
    DShow_FilterGraph(const DShow_FilterGraph&) = delete;
    DShow_FilterGraph& operator=(const DShow_FilterGraph&) = delete;

    HRESULT QueryInterface(REFIID id, void** object) override
    {
        if (!object) {
            return E_POINTER;
        }
        *object = nullptr;
        // Each base has its own IUnknown part at its own address, so the cast must name the
        // interface asked for. IUnknown itself is answered through IGraphBuilder each time, which
        // gives the object one fixed identity to compare.
        if (IsEqualGUID(id, IID_IUnknown) || IsEqualGUID(id, IID_IGraphBuilder)) {
            *object = static_cast<IGraphBuilder*>(this);
        } else if (IsEqualGUID(id, IID_IMediaControl)) {
            *object = static_cast<IMediaControl*>(this);
        } else if (IsEqualGUID(id, IID_IMediaSeeking)) {
            *object = static_cast<IMediaSeeking*>(this);
        } else if (IsEqualGUID(id, IID_IMediaPosition)) {
            *object = static_cast<IMediaPosition*>(this);
        } else if (IsEqualGUID(id, IID_IVideoWindow)) {
            *object = static_cast<IVideoWindow*>(this);
        } else if (IsEqualGUID(id, IID_IBasicVideo)) {
            *object = static_cast<IBasicVideo*>(this);
        } else {
            return E_NOINTERFACE;
        }
        // The pointer handed out carries a reference of its own, which the caller must release.
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return ++m_references; }
    ULONG Release() override
    {
        // The count is copied first because the member is gone once the object deletes itself. The
        // count is a plain integer, so references must be taken and released on one thread.
        const ULONG left = --m_references;
        if (left == 0) {
            delete this;
        }
        return left;
    }

    // Opens the clip but starts nothing. After a failure to open, the graph can be given another
    // file; after a success any further file is refused.
    HRESULT RenderFile(const WCHAR* file, const WCHAR*) override
    {
        if (!file) {
            return E_POINTER;
        }
        if (m_clip) {
            return VFW_E_CANNOT_RENDER; // one clip per graph
        }
        // A content path: "\\" and any letter case, found in the working tree or the second root.
        const std::string name = narrowOf(file);
        // The resolved name is kept because startSound opens the same file a second time. An empty
        // name means that nothing was found.
        m_fileName = File.resolveForReading(name.c_str()).c_str();
        const HRESULT result = m_fileName.empty() ? VFW_E_NOT_FOUND : DShow_Clip::open(m_fileName, m_clip);
        if (FAILED(result)) {
            Sys.verbose("Video clip \"%s\" cannot be played\n", name.c_str());
            return result;
        }
        const LONGLONG duration = m_clip->duration();
        // A negative duration means the clip states none. The largest value stands in for it, so
        // that a running position stays below the duration until GetCurrentPosition sees the
        // pictures run out.
        m_duration = duration >= 0 ? duration : std::numeric_limits<LONGLONG>::max();
        return S_OK;
    }

    HRESULT Run() override
    {
        if (!m_clip) {
            return VFW_E_NOT_CONNECTED;
        }
        note("run");
        // A second Run during a play is recorded but leaves the clock and the sound as they are.
        if (!m_running) {
            m_running = true;
            // The clock counts from here, so a play goes on from where Stop or SetPositions left
            // the position.
            m_runStart = m_position;
            m_clockStart = std::chrono::steady_clock::now();
            m_readings = 0;
            startSound();
            // Shows the first picture at once, without waiting for the first reading of the
            // position.
            present(m_position);
        }
        return S_OK;
    }
    HRESULT Stop() override
    {
        note("stop");
        if (m_running) {
            // Freezes the clock's time as the position; a stopped graph answers this value, and
            // the next Run starts from it.
            m_position = clock();
            m_running = false;
        }
        m_sound.close();
        m_soundClip.reset();
        return S_OK;
    }
    // Only an absolute current position has an effect; the stop position is ignored, and other
    // flags leave the position alone while still answering S_OK.
    HRESULT SetPositions(LONGLONG* current, DWORD currentFlags, LONGLONG*, DWORD) override
    {
        if (!m_clip) {
            return VFW_E_NOT_CONNECTED;
        }
        note("seek");
        if (current && (currentFlags & AM_SEEKING_AbsolutePositioning) != 0) {
            // Times before the start are moved to zero. The caller's value is not written back.
            m_position = std::max<LONGLONG>(0, *current);
            m_clip->seek(m_position);
            // A running play restarts its clock and its sound at the new place. A stopped one
            // needs neither, since Run does both from m_position.
            if (m_running) {
                m_runStart = m_position;
                m_clockStart = std::chrono::steady_clock::now();
                m_readings = 0;
                startSound();
            }
        }
        return S_OK;
    }
    HRESULT GetDuration(LONGLONG* duration) override
    {
        if (!duration) {
            return E_POINTER;
        }
        if (!m_clip) {
            return VFW_E_NOT_CONNECTED;
        }
        *duration = m_duration;
        return S_OK;
    }
    // Does the work of playing: each reading while running shows the picture due and tops up the
    // sound. Once the pictures have ended, the answer jumps to at least the duration, so a caller
    // waiting for position to reach duration also finishes when the clip is short or states no
    // length.
    HRESULT GetCurrentPosition(LONGLONG* position) override
    {
        if (!position) {
            return E_POINTER;
        }
        if (!m_clip) {
            return VFW_E_NOT_CONNECTED;
        }
        note("position read");
        if (m_running) {
            // Counted before the clock is read, so this reading already includes its own step:
            // with a step of 400,000, the third reading after a Run from zero gives 1,200,000, or
            // 0.12 seconds.
            ++m_readings;
            // Read once, so that picture, sound and answer all use the same time.
            const LONGLONG now = clock();
            present(now);
            feedSound(now);
            // A clip whose pictures ran out before its stated end (or which states none) ends with them.
            const bool over = m_clip->hasVideo() && m_clip->ended() && now >= m_clip->endTime();
            *position = over ? std::max(now, m_duration) : now;
        } else {
            *position = m_position;
        }
        return S_OK;
    }
    // Turns 100 ns units into seconds: 25,000,000 becomes 2.5.
    HRESULT get_Duration(REFTIME* duration) override
    {
        LONGLONG value = 0;
        const HRESULT result = duration ? GetDuration(&value) : E_POINTER;
        if (SUCCEEDED(result)) {
            *duration = double(value) / 1e7;
        }
        return result;
    }
    HRESULT get_CurrentPosition(REFTIME* position) override
    {
        LONGLONG value = 0;
        // Goes through GetCurrentPosition, so reading the position in seconds drives the play and
        // counts as a reading too.
        const HRESULT result = position ? GetCurrentPosition(&value) : E_POINTER;
        if (SUCCEEDED(result)) {
            *position = double(value) / 1e7;
        }
        return result;
    }
    HRESULT get_Visible(long* visible) override
    {
        if (!visible) {
            return E_POINTER;
        }
        if (!m_clip || !m_clip->hasVideo()) {
            return E_NOINTERFACE; // no video renderer in the graph
        }
        *visible = m_visible ? OATRUE : OAFALSE;
        return S_OK;
    }
    HRESULT put_Visible(long visible) override
    {
        if (!m_clip || !m_clip->hasVideo()) {
            return E_NOINTERFACE;
        }
        note(visible ? "shown" : "hidden");
        m_visible = visible != OAFALSE;
        // Closing the screen gives up the renderer on the window; present draws nothing while the
        // flag is off.
        if (!m_visible) {
            m_screen.close();
        }
        return S_OK;
    }
    HRESULT put_Owner(OAHWND owner) override
    {
        note(owner ? "owner" : "owner cleared");
        m_owner = reinterpret_cast<HWND>(owner);
        // Without an owner the renderer must not stay on the old window.
        if (!m_owner) {
            m_screen.close();
        }
        return S_OK;
    }
    // Style, message drain and placement are only recorded; the picture is fitted to the whole
    // window by DShow_Screen.
    HRESULT put_WindowStyle(long) override { return note("style"); }
    HRESULT put_MessageDrain(OAHWND) override { return note("message drain"); }
    HRESULT SetWindowPosition(long, long, long, long) override { return note("placed"); }
    HRESULT put_FullScreenMode(long fullScreen) override
    {
        // Only sets the flag; the next new picture looks up its window by it.
        m_fullScreen = fullScreen != OAFALSE;
        return note(fullScreen ? "full screen" : "windowed");
    }
    HRESULT GetVideoSize(long* width, long* height) override
    {
        if (!width || !height) {
            return E_POINTER;
        }
        if (!m_clip || !m_clip->hasVideo()) {
            return E_NOINTERFACE;
        }
        *width = m_clip->width();
        *height = m_clip->height();
        return S_OK;
    }

private:
    LONGLONG clock() const
    {
        const LONGLONG step = dshow_testState().clockStep;
        // The stepped clock depends only on the number of readings: m_runStart plus step times
        // m_readings. A step of zero holds it still.
        if (step >= 0) {
            return m_runStart + step * m_readings;
        }
        const auto elapsed = std::chrono::steady_clock::now() - m_clockStart;
        // Nanoseconds divided by 100 give the 100 ns units of the positions.
        return m_runStart + std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count() / 100;
    }

    // Full screen, the clip takes the game's window: the shown window that is not the owner. Otherwise it plays
    // in its owner.
    HWND screenWindow() const
    {
        if (!m_fullScreen) {
            return m_owner;
        }
        for (const HWND window : Win32_WindowTable::windows()) {
            const Win32_Window* record = Win32_WindowTable::find(window);
            // Child windows, hidden windows and the owner are passed over; the first window left
            // is taken.
            if (window != m_owner && record && (record->style & WS_CHILD) == 0 &&
                (SDL_GetWindowFlags(record->sdl) & SDL_WINDOW_SHOWN) != 0) {
                return window;
            }
        }
        return nullptr;
    }

    // Shows the picture due at the time given, once per picture number, however often the position
    // is read.
    void present(LONGLONG time)
    {
        if (!m_clip->hasVideo()) {
            return;
        }
        const DShow_Picture* picture = m_clip->pictureAt(time);
        if (!picture || !m_visible || picture->number == m_shownNumber) {
            return;
        }
        if (const HWND window = screenWindow()) {
            m_screen.show(window, *picture);
        }
        // Marked as shown, and reported to the tests, even when there was no window to draw on.
        m_shownNumber = picture->number;
        DShow_TestState& test = dshow_testState();
        if (test.recording) {
            test.shownPictures.push_back(picture->number);
        }
        if (test.onPicture) {
            test.onPicture(picture->number);
        }
    }

    // Sound is read from a second clip opened on the same file, so it can run ahead without moving
    // the clip the pictures come from. If any step fails, the play goes on silent.
    void startSound()
    {
        m_sound.close();
        m_soundClip.reset();
        if (!m_clip->hasAudio() || FAILED(DShow_Clip::open(m_fileName, m_soundClip)) ||
            !m_sound.open(m_soundClip->audioRate(), m_soundClip->audioChannels())) {
            m_soundClip.reset();
            return;
        }
        m_soundClip->seek(m_position);
        // Queued before the device starts, so that it has samples to play from its first moment.
        feedSound(m_position);
        m_sound.start();
    }

    void feedSound(LONGLONG time)
    {
        // Without a sound clip there is nothing to do. Otherwise sound is asked for up to half a
        // second past the time: 10,000,000 asks up to 15,000,000.
        if (m_soundClip) {
            std::vector<std::int16_t> samples;
            m_soundClip->soundUntil(time + kSoundLead, samples);
            m_sound.queue(samples);
        }
    }

    // Starts at one for the creator, which CoCreateInstance gives back after its query.
    ULONG m_references = 1;
    std::string m_fileName;
    std::unique_ptr<DShow_Clip> m_clip;
    std::unique_ptr<DShow_Clip> m_soundClip;
    DShow_Screen m_screen;
    DShow_Sound m_sound;
    LONGLONG m_duration = 0;
    LONGLONG m_position = 0; // while stopped
    LONGLONG m_runStart = 0;
    std::chrono::steady_clock::time_point m_clockStart;
    LONGLONG m_readings = 0;
    HWND m_owner = nullptr;
    bool m_running = false;
    bool m_visible = true; // a graph shows its video when it runs, unless told otherwise
    bool m_fullScreen = false;
    // The number of the last picture presented; -1 before the first.
    int m_shownNumber = -1;
};
} // namespace

HRESULT CoInitialize(void*)
{
    // Kept per thread, so each thread gets its own first S_OK.
    thread_local bool initialised = false;
    const bool first = !initialised;
    initialised = true;
    return first ? S_OK : S_FALSE;
}

HRESULT CoCreateInstance(REFCLSID classId, IUnknown* outer, DWORD, REFIID id, void** object)
{
    if (!object) {
        return E_POINTER;
    }
    *object = nullptr;
    if (!IsEqualGUID(classId, CLSID_FilterGraph)) {
        return REGDB_E_CLASSNOTREG;
    }
    if (outer) {
        return CLASS_E_NOAGGREGATION;
    }
    auto* graph = new DShow_FilterGraph();
    // The query adds the caller's reference and the Release drops the creator's. If the interface
    // is unknown, that Release takes the count to zero and deletes the graph.
    const HRESULT result = graph->QueryInterface(id, object);
    graph->Release();
    return result;
}

int DShow_Test::liveObjects()
{
    return g_liveObjects.load();
}

DShow_TestState& dshow_testState()
{
    // Built on first use and shared by all graphs and outputs, so settings made before a graph
    // exists apply to it.
    static DShow_TestState state;
    return state;
}

void DShow_Test::setClockStep(LONGLONG step)
{
    dshow_testState().clockStep = step;
}

const std::vector<const char*>& DShow_Test::calls()
{
    return dshow_testState().calls;
}

const std::vector<int>& DShow_Test::shownPictures()
{
    return dshow_testState().shownPictures;
}

void DShow_Test::setOnPicture(std::function<void(int number)> onPicture)
{
    dshow_testState().onPicture = std::move(onPicture);
}

void DShow_Test::captureScreen(bool capture)
{
    dshow_testState().captureScreen = capture;
}

bool DShow_Test::lastScreen(int& width, int& height, std::vector<unsigned char>& rgb)
{
    const DShow_TestState& state = dshow_testState();
    width = state.screenWidth;
    height = state.screenHeight;
    rgb = state.screen;
    return width > 0 && height > 0;
}

// Recording stays on from here. The clock step, the picture callback and the capture setting are
// kept, so a test must reset those itself.
void DShow_Test::clear()
{
    DShow_TestState& state = dshow_testState();
    state.recording = true;
    state.calls.clear();
    state.shownPictures.clear();
    state.screen.clear();
    state.screenWidth = 0;
    state.screenHeight = 0;
}
