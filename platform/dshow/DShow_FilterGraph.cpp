// The filter graph without decoders: everything a player asks before building the graph works; building it for a
// file fails, as it does on a system that lacks the codec.

#include <dshow.h>

#include "dshowtest.h"

#include "O_System.h"

#include <atomic>
#include <filesystem>
#include <string>

namespace {
std::atomic<int> g_liveObjects{0};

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
        return std::filesystem::exists(narrowOf(file), error) ? VFW_E_UNSUPPORTED_STREAM : VFW_E_NOT_FOUND;
    }

    HRESULT Run() override { return E_NOTIMPL; }
    HRESULT Stop() override { return E_NOTIMPL; }
    HRESULT SetPositions(LONGLONG*, DWORD, LONGLONG*, DWORD) override { return E_NOTIMPL; }
    HRESULT GetDuration(LONGLONG*) override { return E_NOTIMPL; }
    HRESULT GetCurrentPosition(LONGLONG*) override { return E_NOTIMPL; }
    HRESULT get_Duration(REFTIME*) override { return E_NOTIMPL; }
    HRESULT get_CurrentPosition(REFTIME*) override { return E_NOTIMPL; }
    HRESULT get_Visible(long*) override { return E_NOTIMPL; }
    HRESULT put_Visible(long) override { return E_NOTIMPL; }
    HRESULT put_Owner(OAHWND) override { return E_NOTIMPL; }
    HRESULT put_WindowStyle(long) override { return E_NOTIMPL; }
    HRESULT put_MessageDrain(OAHWND) override { return E_NOTIMPL; }
    HRESULT SetWindowPosition(long, long, long, long) override { return E_NOTIMPL; }
    HRESULT put_FullScreenMode(long) override { return E_NOTIMPL; }
    HRESULT GetVideoSize(long*, long*) override { return E_NOTIMPL; }

private:
    ULONG m_references = 1;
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
