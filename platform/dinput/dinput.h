#pragma once

// DirectInput 7, as far as the game's input system calls it: the system keyboard (256 key bytes) and mouse
// (three axes, eight button bytes), immediate state, 16-record event buffers with millisecond stamps, cooperative
// levels, the buffer-size and granularity properties, capabilities, acquire and unacquire. Backed by the SDL events
// the win32 message pump takes: each is copied as it arrives into the device it concerns. Key codes are set-1 scan
// codes, 0x80 added for an extended key. Main thread only.

#include <unknwn.h>

constexpr DWORD DIRECTINPUT_VERSION = 0x0700;

constexpr HRESULT DI_OK = S_OK;
constexpr HRESULT DI_BUFFEROVERFLOW = S_FALSE; // events were lost since the last read
constexpr HRESULT DI_NOEFFECT = S_FALSE;       // Acquire: already acquired
constexpr HRESULT DIERR_OTHERAPPHASPRIO = static_cast<HRESULT>(0x80070005u);
constexpr HRESULT DIERR_NOTACQUIRED = static_cast<HRESULT>(0x8007000Cu);
constexpr HRESULT DIERR_NOTINITIALIZED = static_cast<HRESULT>(0x80070015u);
constexpr HRESULT DIERR_INPUTLOST = static_cast<HRESULT>(0x8007001Eu);
constexpr HRESULT DIERR_INVALIDPARAM = static_cast<HRESULT>(0x80070057u);
constexpr HRESULT DIERR_DEVICENOTREG = static_cast<HRESULT>(0x80040154u);

constexpr DWORD DISCL_EXCLUSIVE = 0x01;
constexpr DWORD DISCL_NONEXCLUSIVE = 0x02;
constexpr DWORD DISCL_FOREGROUND = 0x04;
constexpr DWORD DISCL_BACKGROUND = 0x08;
constexpr DWORD DISCL_NOWINKEY = 0x10;

constexpr DWORD DIPH_DEVICE = 0;
constexpr DWORD DIPH_BYOFFSET = 1;

constexpr DWORD DIDC_ATTACHED = 0x01;

constexpr DWORD DIMOFS_X = 0;
constexpr DWORD DIMOFS_Y = 4;
constexpr DWORD DIMOFS_Z = 8;
constexpr DWORD DIMOFS_BUTTON0 = 12; // buttons 1 to 7 follow, one byte each

// Device kinds and properties, by identity.
extern const GUID GUID_SysKeyboard;
extern const GUID GUID_SysMouse;
extern const GUID DIPROP_BUFFERSIZE;  // DIPROPDWORD, the device (DIPH_DEVICE): records kept between reads
extern const GUID DIPROP_GRANULARITY; // DIPROPDWORD, an axis by offset: device units per step (the wheel's notch)

struct DIDATAFORMAT
{
    DWORD dwSize;
    DWORD dwDataSize; // bytes GetDeviceState fills
};
extern const DIDATAFORMAT c_dfDIKeyboard; // 256 bytes, a key down when its byte is not 0
extern const DIDATAFORMAT c_dfDIMouse2;   // DIMOUSESTATE2

struct DIMOUSESTATE2
{
    LONG lX; // movement since the last read
    LONG lY;
    LONG lZ;            // the wheel, 120 units a notch, positive away from the user
    BYTE rgbButtons[8]; // high bit set while held: left, right, middle, then the side buttons
};
static_assert(sizeof(DIMOUSESTATE2) == 20);

struct DIDEVICEOBJECTDATA
{
    DWORD dwOfs;       // the key's scan code, or the mouse's DIMOFS_ value
    DWORD dwData;      // buttons and keys: bit 7 set going down
    DWORD dwTimeStamp; // milliseconds; compare by unsigned difference
    DWORD dwSequence;
};
static_assert(sizeof(DIDEVICEOBJECTDATA) == 16);

struct DIDEVCAPS
{
    DWORD dwSize;
    DWORD dwFlags; // DIDC_ATTACHED
    DWORD dwDevType;
    DWORD dwAxes;
    DWORD dwButtons;
    DWORD dwPOVs;
};

struct DIPROPHEADER
{
    DWORD dwSize;
    DWORD dwHeaderSize;
    DWORD dwObj; // the offset with DIPH_BYOFFSET, 0 with DIPH_DEVICE
    DWORD dwHow;
};

struct DIPROPDWORD
{
    DIPROPHEADER diph;
    DWORD dwData;
};

class IDirectInputDeviceA : public IUnknown
{
public:
    virtual HRESULT GetCapabilities(DIDEVCAPS* caps) = 0;
    virtual HRESULT GetProperty(const GUID& property, DIPROPHEADER* header) = 0;
    virtual HRESULT SetProperty(const GUID& property, const DIPROPHEADER* header) = 0;
    // DI_OK, or DI_NOEFFECT when already acquired; DIERR_OTHERAPPHASPRIO while the cooperative window has not the
    // focus (a foreground device), DIERR_INVALIDPARAM before a data format and a cooperative level are set.
    virtual HRESULT Acquire() = 0;
    virtual HRESULT Unacquire() = 0;
    // DIERR_NOTACQUIRED while not acquired; size must be the data format's.
    virtual HRESULT GetDeviceState(DWORD size, void* data) = 0;
    // Takes up to *count records, oldest first (flags 0 only); DI_BUFFEROVERFLOW when records were lost since the
    // last read (the newest ones are the ones dropped).
    virtual HRESULT GetDeviceData(DWORD recordSize, DIDEVICEOBJECTDATA* records, DWORD* count, DWORD flags) = 0;
    virtual HRESULT SetDataFormat(const DIDATAFORMAT* format) = 0;
    virtual HRESULT SetCooperativeLevel(HWND window, DWORD flags) = 0;

protected:
    ~IDirectInputDeviceA() = default;
};
using LPDIRECTINPUTDEVICEA = IDirectInputDeviceA*;

class IDirectInputA : public IUnknown
{
public:
    // GUID_SysKeyboard or GUID_SysMouse; DIERR_DEVICENOTREG for any other.
    virtual HRESULT CreateDevice(const GUID& kind, IDirectInputDeviceA** device, IUnknown* outer) = 0;

protected:
    ~IDirectInputA() = default;
};
using LPDIRECTINPUTA = IDirectInputA*;

HRESULT DirectInputCreateA(HINSTANCE instance, DWORD version, IDirectInputA** input, IUnknown* outer);
