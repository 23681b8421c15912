// The filter graph without decoders: everything a player asks before building the graph works; building it for a
// file fails, as it does on a system that lacks the codec.

#include <dshow.h>

#include "dshowtest.h"

#include "O_System.h"

#include <atomic>
#include <filesystem>
#include <string>
#include <vector>

namespace {
std::atomic<int> g_liveObjects{0};

struct ScriptedClip
{
    LONGLONG duration = -1; // none while negative
    LONGLONG step = 0;
    std::vector<const char*> calls;
};

ScriptedClip& scripted()
{
    static ScriptedClip clip;
    return clip;
}

bool isScripted()
{
    return scripted().duration >= 0;
}

HRESULT note(const char* call)
{
    if (!isScripted()) {
        return E_NOTIMPL;
    }
    scripted().calls.push_back(call);
    return S_OK;
}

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
    for (char& c : narrow) {
        if (c == '\\') {
            c = '/';
        }
    }
    return narrow;
}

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
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return ++m_references; }
    ULONG Release() override
    {
        const ULONG left = --m_references;
        if (left == 0) {
            delete this;
        }
        return left;
    }

    HRESULT RenderFile(const WCHAR* file, const WCHAR*) override
    {
        static bool told = false;
        if (!told) {
            told = true;
            Sys.verbose("Video clips are not played: this system has no video decoder\n");
        }
        std::error_code error;
        if (!std::filesystem::exists(narrowOf(file), error)) {
            return VFW_E_NOT_FOUND;
        }
        return isScripted() ? S_OK : VFW_E_UNSUPPORTED_STREAM;
    }

    HRESULT Run() override { return note("run"); }
    HRESULT Stop() override { return note("stop"); }
    HRESULT SetPositions(LONGLONG* current, DWORD, LONGLONG*, DWORD) override
    {
        m_position = current ? *current : m_position;
        return note("seek");
    }
    HRESULT GetDuration(LONGLONG* duration) override
    {
        if (!isScripted() || !duration) {
            return E_NOTIMPL;
        }
        *duration = scripted().duration;
        return S_OK;
    }
    HRESULT GetCurrentPosition(LONGLONG* position) override
    {
        if (!isScripted() || !position) {
            return E_NOTIMPL;
        }
        note("position read");
        *position = m_position;
        m_position += scripted().step;
        return S_OK;
    }
    HRESULT get_Duration(REFTIME*) override { return E_NOTIMPL; }
    HRESULT get_CurrentPosition(REFTIME*) override { return E_NOTIMPL; }
    HRESULT get_Visible(long* visible) override
    {
        if (visible) {
            *visible = OAFALSE;
        }
        return isScripted() ? S_OK : E_NOTIMPL;
    }
    HRESULT put_Visible(long visible) override { return note(visible ? "shown" : "hidden"); }
    HRESULT put_Owner(OAHWND owner) override { return note(owner ? "owner" : "owner cleared"); }
    HRESULT put_WindowStyle(long) override { return note("style"); }
    HRESULT put_MessageDrain(OAHWND) override { return note("message drain"); }
    HRESULT SetWindowPosition(long, long, long, long) override { return note("placed"); }
    HRESULT put_FullScreenMode(long fullScreen) override { return note(fullScreen ? "full screen" : "windowed"); }
    HRESULT GetVideoSize(long* width, long* height) override
    {
        if (!isScripted() || !width || !height) {
            return E_NOTIMPL;
        }
        *width = 320;
        *height = 240;
        return S_OK;
    }

private:
    ULONG m_references = 1;
    LONGLONG m_position = 0;
};
} // namespace

HRESULT CoInitialize(void*)
{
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
    const HRESULT result = graph->QueryInterface(id, object);
    graph->Release();
    return result;
}

int DShow_Test::liveObjects()
{
    return g_liveObjects.load();
}

void DShow_Test::setScriptedClip(LONGLONG duration, LONGLONG step)
{
    scripted().duration = duration;
    scripted().step = step;
}

const std::vector<const char*>& DShow_Test::calls()
{
    return scripted().calls;
}

void DShow_Test::clearCalls()
{
    scripted().calls.clear();
}
