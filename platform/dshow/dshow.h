#pragma once

// The DirectShow interfaces the video-clip player uses, over FFmpeg: the filter graph opens a clip with
// libavformat and decodes it with libavcodec; its pictures are shown in the game's window and its sound goes to the
// system's audio output. A missing file answers VFW_E_NOT_FOUND, a file FFmpeg cannot read or decode
// VFW_E_UNSUPPORTED_STREAM; a clip without video has no video window (its members fail). Reference counts are real.

#include <objbase.h>

#include <cstdint>

using LONGLONG = std::int64_t;
using REFERENCE_TIME = LONGLONG; // 100 ns units
using REFTIME = double;          // seconds
using OAHWND = LONG_PTR;

constexpr long OATRUE = -1;
constexpr long OAFALSE = 0;
constexpr DWORD AM_SEEKING_NoPositioning = 0x0;
constexpr DWORD AM_SEEKING_AbsolutePositioning = 0x1;

constexpr HRESULT VFW_E_NOT_FOUND = static_cast<HRESULT>(0x80040216u);
constexpr HRESULT VFW_E_UNSUPPORTED_STREAM = static_cast<HRESULT>(0x80040265u);
constexpr HRESULT VFW_E_NOT_CONNECTED = static_cast<HRESULT>(0x80040209u);
constexpr HRESULT VFW_E_CANNOT_RENDER = static_cast<HRESULT>(0x80040218u);

constexpr CLSID CLSID_FilterGraph = {0xE436EBB3, 0x524F, 0x11CE, {0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
constexpr IID IID_IGraphBuilder = {0x56A868A9, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
// The other identifiers are this system's own.
constexpr IID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
constexpr IID IID_IMediaControl = {0xD5F00001, 0xD5F0, 0x4D00, {0x80, 0x00, 0x64, 0x73, 0x68, 0x6F, 0x77, 0x01}};
constexpr IID IID_IMediaSeeking = {0xD5F00002, 0xD5F0, 0x4D00, {0x80, 0x00, 0x64, 0x73, 0x68, 0x6F, 0x77, 0x02}};
constexpr IID IID_IMediaPosition = {0xD5F00003, 0xD5F0, 0x4D00, {0x80, 0x00, 0x64, 0x73, 0x68, 0x6F, 0x77, 0x03}};
constexpr IID IID_IVideoWindow = {0xD5F00004, 0xD5F0, 0x4D00, {0x80, 0x00, 0x64, 0x73, 0x68, 0x6F, 0x77, 0x04}};
constexpr IID IID_IBasicVideo = {0xD5F00005, 0xD5F0, 0x4D00, {0x80, 0x00, 0x64, 0x73, 0x68, 0x6F, 0x77, 0x05}};

class IGraphBuilder : public IUnknown
{
public:
    virtual HRESULT RenderFile(const WCHAR* file, const WCHAR* playList) = 0;
};

class IMediaControl : public IUnknown
{
public:
    virtual HRESULT Run() = 0;
    virtual HRESULT Stop() = 0;
};

class IMediaSeeking : public IUnknown
{
public:
    virtual HRESULT SetPositions(LONGLONG* current, DWORD currentFlags, LONGLONG* stop, DWORD stopFlags) = 0;
    virtual HRESULT GetDuration(LONGLONG* duration) = 0;
    virtual HRESULT GetCurrentPosition(LONGLONG* position) = 0;
};

class IMediaPosition : public IUnknown
{
public:
    virtual HRESULT get_Duration(REFTIME* duration) = 0;
    virtual HRESULT get_CurrentPosition(REFTIME* position) = 0;
};

class IVideoWindow : public IUnknown
{
public:
    virtual HRESULT get_Visible(long* visible) = 0;
    virtual HRESULT put_Visible(long visible) = 0;
    virtual HRESULT put_Owner(OAHWND owner) = 0;
    virtual HRESULT put_WindowStyle(long style) = 0;
    virtual HRESULT put_MessageDrain(OAHWND drain) = 0;
    virtual HRESULT SetWindowPosition(long left, long top, long width, long height) = 0;
    virtual HRESULT put_FullScreenMode(long fullScreen) = 0;
};

class IBasicVideo : public IUnknown
{
public:
    virtual HRESULT GetVideoSize(long* width, long* height) = 0;
};
