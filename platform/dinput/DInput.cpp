/*
 * Provides DirectInput keyboard and mouse devices on top of SDL events. An SDL event watch passes
 * key, button, motion and wheel events to the capture functions, which update the shared state
 * behind dinputState and feed the current device of that kind. Callers read the result as a
 * snapshot through GetDeviceState or as queued events through GetDeviceData. A device needs a data
 * format and a cooperative level before Acquire, and it collects events and motion only while
 * acquired. The DInput_Test functions enter through the same capture functions and can script
 * failures for the interface calls.
 */
#include "dinput.h"
#include "dinputtest.h"

#include "Win32_KeyTable.h"

#include <SDL2/SDL.h>

#include <array>
#include <cstring>
#include <deque>
#include <map>
#include <utility>

const GUID GUID_SysKeyboard = {0x6F1D2B61, 0xD5A0, 0x11CF, {0xBF, 0xC7, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
const GUID GUID_SysMouse = {0x6F1D2B60, 0xD5A0, 0x11CF, {0xBF, 0xC7, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
// Properties are compared by value with IsEqualGUID, so the differing first field is what tells
// these two apart.
const GUID DIPROP_BUFFERSIZE = {1, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};
const GUID DIPROP_GRANULARITY = {3, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};
// The second field is the size of the state block; SetDataFormat recognises a format by it and
// GetDeviceState insists on it.
const DIDATAFORMAT c_dfDIKeyboard = {sizeof(DIDATAFORMAT), 256};
const DIDATAFORMAT c_dfDIMouse2 = {sizeof(DIDATAFORMAT), sizeof(DIMOUSESTATE2)};

namespace {
// One notch moves the z axis by this much. DIPROP_GRANULARITY reports the same value, so a caller
// can divide by it to get notches back.
constexpr LONG kWheelUnitsPerNotch = 120;

class DeviceObject;
void watchEvents();

// What the devices see of the system: the keys and buttons held, movement not yet read, and the scripted
// failures of tests.
struct DInputSystemState
{
    // Indexed by scan code, 0x80 for down and 0 for up, the form GetDeviceState copies out. Keys
    // and buttons are tracked even while no device exists or is acquired.
    std::array<BYTE, 256> keys{};
    std::array<BYTE, 8> buttons{};
    // Reported by GetCapabilities; captureButton drops any button with an index at or above it.
    DWORD mouseButtons = 5;
    bool mouseAttached = true;
    // Lets a foreground device be acquired without its window having the focus.
    bool focusForced = false;
    bool relative = false;
    struct Failure
    {
        HRESULT result;
        int times; // -1: for ever
        int after; // calls let through first
    };
    std::map<std::pair<DInput_Device, DInput_Call>, Failure> failures;
    DeviceObject* keyboard = nullptr; // the devices created and not yet released; events go to them
    DeviceObject* mouse = nullptr;
    // Shared by both devices, so the numbers put keyboard and mouse events in one common order.
    DWORD sequence = 0;
};

DInputSystemState& dinputState()
{
    static DInputSystemState s;
    return s;
}

// The failure tests scripted for this call, if any; S_OK otherwise.
HRESULT scriptedFailure(DInput_Device device, DInput_Call call)
{
    auto& failures = dinputState().failures;
    const auto it = failures.find({device, call});
    if (it == failures.end()) {
        return S_OK;
    }
    auto& failure = it->second;
    // With times 2 and after 1, the first call passes, the second and third fail, and the entry is
    // then erased, so the fourth passes. A times of -1 is never counted down, so that entry stays.
    if (failure.after > 0) {
        --failure.after;
        return S_OK;
    }
    // Copied out first, because erasing the entry leaves the reference dangling.
    const HRESULT result = failure.result;
    if (failure.times > 0 && --failure.times == 0) {
        failures.erase(it);
    }
    return result;
}

class DeviceObject final : public IDirectInputDeviceA
{
public:
    explicit DeviceObject(DInput_Device kind) : m_kind(kind) {}

    HRESULT QueryInterface(REFIID, void** object) override
    {
        if (object) {
            *object = nullptr;
        }
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++m_references; }
    ULONG Release() override
    {
        const ULONG left = --m_references;
        if (left == 0) {
            // Must come before the delete, so that an exclusive mouse gives up relative mode.
            Unacquire();
            DeviceObject*& slot = m_kind == DInput_Device::keyboard ? dinputState().keyboard : dinputState().mouse;
            // A newer device of the same kind may have taken the slot since, and it must go on
            // receiving events.
            if (slot == this) {
                slot = nullptr;
            }
            delete this;
        }
        return left;
    }

    HRESULT GetCapabilities(DIDEVCAPS* caps) override
    {
        if (const HRESULT failed = scriptedFailure(m_kind, DInput_Call::getCapabilities)) {
            return failed;
        }
        if (!caps) {
            return DIERR_INVALIDPARAM;
        }
        const DInputSystemState& s = dinputState();
        const bool mouse = m_kind == DInput_Device::mouse;
        // Only the mouse can be reported as detached.
        caps->dwFlags = !mouse || s.mouseAttached ? DIDC_ATTACHED : 0;
        caps->dwDevType = mouse ? 0x12 : 0x13;
        caps->dwAxes = mouse ? 3 : 0;
        caps->dwButtons = mouse ? s.mouseButtons : 256;
        caps->dwPOVs = 0;
        return DI_OK;
    }

    HRESULT GetProperty(const GUID& property, DIPROPHEADER* header) override
    {
        if (const HRESULT failed = scriptedFailure(m_kind, DInput_Call::getProperty)) {
            return failed;
        }
        // The header is the front part of a DIPROPDWORD; the size check must pass before the cast
        // below reaches the value behind it.
        if (!header || header->dwSize < sizeof(DIPROPDWORD)) {
            return DIERR_INVALIDPARAM;
        }
        DWORD& value = reinterpret_cast<DIPROPDWORD*>(header)->dwData;
        if (IsEqualGUID(property, DIPROP_BUFFERSIZE) && header->dwHow == DIPH_DEVICE) {
            value = m_bufferSize;
            return DI_OK;
        }
        if (IsEqualGUID(property, DIPROP_GRANULARITY) && header->dwHow == DIPH_BYOFFSET &&
            m_kind == DInput_Device::mouse) {
            // The wheel axis moves in steps of 120, any other offset in steps of 1.
            value = header->dwObj == DIMOFS_Z ? kWheelUnitsPerNotch : 1;
            return DI_OK;
        }
        return DIERR_INVALIDPARAM;
    }

    HRESULT SetProperty(const GUID& property, const DIPROPHEADER* header) override
    {
        if (const HRESULT failed = scriptedFailure(m_kind, DInput_Call::setProperty)) {
            return failed;
        }
        // The buffer size is the only property that can be set, and only while the device is not
        // acquired.
        if (!header || header->dwSize < sizeof(DIPROPDWORD) || !IsEqualGUID(property, DIPROP_BUFFERSIZE) ||
            header->dwHow != DIPH_DEVICE || m_acquired) {
            return DIERR_INVALIDPARAM;
        }
        m_bufferSize = reinterpret_cast<const DIPROPDWORD*>(header)->dwData;
        return DI_OK;
    }

    HRESULT Acquire() override
    {
        if (const HRESULT failed = scriptedFailure(m_kind, DInput_Call::acquire)) {
            return failed;
        }
        // A level of 0 means none was set, since SetCooperativeLevel accepts only values with one
        // flag from each pair.
        if (!m_format || m_level == 0) {
            return DIERR_INVALIDPARAM;
        }
        const bool focused = dinputState().focusForced || (m_window && GetFocus() == m_window);
        // Checked before the early return for an acquired device, so calling Acquire again after
        // losing the focus releases the device and reports it.
        if ((m_level & DISCL_FOREGROUND) && !focused) {
            Unacquire();
            return DIERR_OTHERAPPHASPRIO;
        }
        if (m_acquired) {
            return DI_NOEFFECT;
        }
        m_acquired = true;
        // Registered on every acquisition, as SDL may have dropped the watch since the device was
        // created.
        watchEvents();
        // Events, overflow mark and motion left from an earlier acquisition are discarded, so the
        // caller sees only input from now on.
        m_events.clear();
        m_overflow = false;
        m_motion = {};
        if (m_kind == DInput_Device::mouse && (m_level & DISCL_EXCLUSIVE)) {
            holdRelative(true);
        }
        return DI_OK;
    }

    HRESULT Unacquire() override
    {
        if (!m_acquired) {
            return DI_NOEFFECT;
        }
        // Queued events stay in place but cannot be read any more: GetDeviceData refuses, and the
        // next Acquire clears them.
        m_acquired = false;
        if (m_kind == DInput_Device::mouse && (m_level & DISCL_EXCLUSIVE)) {
            holdRelative(false);
        }
        return DI_OK;
    }

    HRESULT GetDeviceState(DWORD size, void* data) override
    {
        if (const HRESULT failed = scriptedFailure(m_kind, DInput_Call::getDeviceState)) {
            return failed;
        }
        if (!m_format || !data || size != m_format->dwDataSize) {
            return DIERR_INVALIDPARAM;
        }
        if (!m_acquired) {
            return DIERR_NOTACQUIRED;
        }
        const DInputSystemState& s = dinputState();
        if (m_kind == DInput_Device::keyboard) {
            // This is the shared key state, so a key pressed before Acquire and still held shows
            // as down.
            std::memcpy(data, s.keys.data(), s.keys.size());
            return DI_OK;
        }
        // Axes are relative and buttons absolute. Moves of 3 and -1 since the last call read as 2,
        // and a second read gives 0 because the sums are cleared. The event queue is not touched.
        DIMOUSESTATE2 state{};
        state.lX = m_motion[0];
        state.lY = m_motion[1];
        state.lZ = m_motion[2];
        std::memcpy(state.rgbButtons, s.buttons.data(), s.buttons.size());
        m_motion = {};
        std::memcpy(data, &state, sizeof state);
        return DI_OK;
    }

    HRESULT GetDeviceData(DWORD recordSize, DIDEVICEOBJECTDATA* records, DWORD* count, DWORD flags) override
    {
        if (const HRESULT failed = scriptedFailure(m_kind, DInput_Call::getDeviceData)) {
            return failed;
        }
        // No flags are supported, so a read removes what it returns. Null records are allowed only
        // with a count of 0, which takes no events but still reports and clears an overflow.
        if (!count || recordSize != sizeof(DIDEVICEOBJECTDATA) || flags != 0 || (!records && *count > 0)) {
            return DIERR_INVALIDPARAM;
        }
        if (!m_acquired) {
            *count = 0;
            return DIERR_NOTACQUIRED;
        }
        // The count goes in as room and comes out as the number copied: with 5 events queued and
        // room for 3, the oldest 3 are taken and 2 remain.
        DWORD taken = 0;
        while (taken < *count && !m_events.empty()) {
            records[taken++] = m_events.front();
            m_events.pop_front();
        }
        *count = taken;
        // An overflow is reported once, by the first read after it happened.
        const bool overflow = std::exchange(m_overflow, false);
        return overflow ? DI_BUFFEROVERFLOW : DI_OK;
    }

    HRESULT SetDataFormat(const DIDATAFORMAT* format) override
    {
        if (const HRESULT failed = scriptedFailure(m_kind, DInput_Call::setDataFormat)) {
            return failed;
        }
        const DIDATAFORMAT* wanted = m_kind == DInput_Device::keyboard ? &c_dfDIKeyboard : &c_dfDIMouse2;
        if (!format || format->dwDataSize != wanted->dwDataSize || m_acquired) {
            return DIERR_INVALIDPARAM;
        }
        // Keeps the address of the file's own constant instead of the caller's, so the caller's
        // structure need not outlive the call.
        m_format = wanted;
        return DI_OK;
    }

    HRESULT SetCooperativeLevel(HWND window, DWORD flags) override
    {
        if (const HRESULT failed = scriptedFailure(m_kind, DInput_Call::setCooperativeLevel)) {
            return failed;
        }
        // Exactly one flag of each pair must be set; both or neither is refused.
        const bool oneAccess = ((flags & DISCL_EXCLUSIVE) != 0) != ((flags & DISCL_NONEXCLUSIVE) != 0);
        const bool oneGround = ((flags & DISCL_FOREGROUND) != 0) != ((flags & DISCL_BACKGROUND) != 0);
        if (!oneAccess || !oneGround) {
            return DIERR_INVALIDPARAM;
        }
        // A null window is accepted, but a foreground device without one can be acquired only
        // while focus is forced.
        if ((flags & DISCL_FOREGROUND) && window && !IsWindow(window)) {
            return E_HANDLE;
        }
        m_window = window;
        m_level = flags;
        return DI_OK;
    }

    // Captured input, while acquired.
    void record(DWORD offset, DWORD data, DWORD stamp)
    {
        if (!m_acquired) {
            return;
        }
        // A full queue keeps the older events and drops the new one. The size starts at 0, which
        // drops every event, so buffered reading needs DIPROP_BUFFERSIZE set first.
        if (m_events.size() >= m_bufferSize) {
            m_overflow = true;
            return;
        }
        m_events.push_back({offset, data, stamp, ++dinputState().sequence});
    }

    void move(int axis, LONG amount)
    {
        // The sums do not depend on the queue, so GetDeviceState sees motion even when the buffer
        // is full or has size 0.
        if (m_acquired) {
            m_motion[static_cast<std::size_t>(axis)] += amount;
        }
    }

private:
    static void holdRelative(bool on)
    {
        // Recorded even where SDL is not called below, so isMouseRelative also answers under a
        // driver without a desktop.
        dinputState().relative = on;
        // A desktop-less video driver has no pointer to hold.
        const char* driver = SDL_WasInit(SDL_INIT_VIDEO) ? SDL_GetCurrentVideoDriver() : nullptr;
        if (driver && std::strcmp(driver, "offscreen") != 0 && std::strcmp(driver, "dummy") != 0) {
            SDL_SetRelativeMouseMode(on ? SDL_TRUE : SDL_FALSE);
        }
    }

    DInput_Device m_kind;
    // The creator holds the first reference.
    ULONG m_references = 1;
    const DIDATAFORMAT* m_format = nullptr;
    HWND m_window = nullptr;
    DWORD m_level = 0;
    // Counted in events, not bytes.
    DWORD m_bufferSize = 0;
    bool m_acquired = false;
    bool m_overflow = false;
    std::deque<DIDEVICEOBJECTDATA> m_events;
    // Sums for x, y and the wheel, in that order.
    std::array<LONG, 3> m_motion{};
};

void captureKey(int scanCode, bool down, DWORD stamp)
{
    // Code 0 and codes beyond the 256-byte table are ignored.
    if (scanCode <= 0 || scanCode > 255) {
        return;
    }
    DInputSystemState& s = dinputState();
    s.keys[static_cast<std::size_t>(scanCode)] = down ? 0x80 : 0;
    if (s.keyboard) {
        s.keyboard->record(static_cast<DWORD>(scanCode), down ? 0x80 : 0, stamp);
    }
}

void captureButton(int index, bool down, DWORD stamp)
{
    DInputSystemState& s = dinputState();
    // Two limits apply: the 8 bytes of the array and the number of buttons the mouse claims to
    // have.
    if (index < 0 || index >= 8 || static_cast<DWORD>(index) >= s.mouseButtons) {
        return;
    }
    s.buttons[static_cast<std::size_t>(index)] = down ? 0x80 : 0;
    if (s.mouse) {
        s.mouse->record(DIMOFS_BUTTON0 + static_cast<DWORD>(index), down ? 0x80 : 0, stamp);
    }
}

void captureMove(int axis, LONG amount, DWORD stamp)
{
    DeviceObject* mouse = dinputState().mouse;
    // Motion is not kept in the shared state, so without a mouse device it is lost. A zero amount
    // queues nothing, so a purely horizontal move gives one event.
    if (!mouse || amount == 0) {
        return;
    }
    mouse->move(axis, amount);
    // Axes 0, 1 and 2 become the offsets 0, 4 and 8 of the LONG fields that start the mouse state.
    // A negative amount keeps its bit pattern in the DWORD.
    mouse->record(static_cast<DWORD>(axis) * 4, static_cast<DWORD>(amount), stamp);
}

// Copies the input events as SDL takes them, before the message pump translates them for the windows.
int SDLCALL watchInputEvents(void*, SDL_Event* event)
{
    switch (event->type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        // Auto-repeat is left out, so a held key gives one press and one release.
        if (!event->key.repeat) {
            if (const Win32_KeyInfo* key = Win32_KeyTable::ofSdlScancode(event->key.keysym.scancode)) {
                // Extended keys go to the upper half of the table: scan code 0x1C becomes 0x9C
                // when extended, which keeps the two Enter keys apart.
                captureKey(static_cast<int>(key->scanCode) + (key->extended ? 0x80 : 0), event->type == SDL_KEYDOWN,
                           event->key.timestamp);
            }
        }
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        // SDL counts left, middle, right, then the side buttons; the devices left, right, middle.
        static constexpr int kButtonOfSdl[] = {-1, 0, 2, 1, 3, 4};
        const int sdl = event->button.button;
        // SDL numbers buttons from 1, so entry 0 is only a filler; buttons past the table are
        // ignored.
        if (sdl > 0 && sdl < static_cast<int>(std::size(kButtonOfSdl))) {
            captureButton(kButtonOfSdl[sdl], event->type == SDL_MOUSEBUTTONDOWN, event->button.timestamp);
        }
        break;
    }
    case SDL_MOUSEMOTION:
        captureMove(0, event->motion.xrel, event->motion.timestamp);
        captureMove(1, event->motion.yrel, event->motion.timestamp);
        break;
    case SDL_MOUSEWHEEL: {
        // SDL reports a flipped wheel with the opposite sign, which is undone here.
        const LONG notches = event->wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -event->wheel.y : event->wheel.y;
        captureMove(2, notches * kWheelUnitsPerNotch, event->wheel.timestamp);
        break;
    }
    default:
        break;
    }
    // SDL ignores what a watch returns; the value matters only to an event filter.
    return 1;
}

// SDL forgets its watches when its event loop stops (the last window closed), so a device watches again each
// time it is acquired.
void watchEvents()
{
    // Removed before it is added, so repeated calls leave one watch; with two, each event would be
    // counted twice.
    SDL_DelEventWatch(&watchInputEvents, nullptr);
    SDL_AddEventWatch(&watchInputEvents, nullptr);
}

class DirectInputObject final : public IDirectInputA
{
public:
    HRESULT QueryInterface(REFIID, void** object) override
    {
        if (object) {
            *object = nullptr;
        }
        return E_NOINTERFACE;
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

    HRESULT CreateDevice(const GUID& kind, IDirectInputDeviceA** device, IUnknown*) override
    {
        if (!device) {
            return DIERR_INVALIDPARAM;
        }
        *device = nullptr;
        const bool keyboard = IsEqualGUID(kind, GUID_SysKeyboard);
        if (!keyboard && !IsEqualGUID(kind, GUID_SysMouse)) {
            return DIERR_DEVICENOTREG;
        }
        const DInput_Device which = keyboard ? DInput_Device::keyboard : DInput_Device::mouse;
        if (const HRESULT failed = scriptedFailure(which, DInput_Call::createDevice)) {
            return failed;
        }
        auto* created = new DeviceObject(which);
        (keyboard ? dinputState().keyboard : dinputState().mouse) = created;
        watchEvents();
        *device = created;
        return DI_OK;
    }

private:
    ULONG m_references = 1;
};
} // namespace

HRESULT DirectInputCreateA(HINSTANCE, DWORD version, IDirectInputA** input, IUnknown*)
{
    if (!input) {
        return DIERR_INVALIDPARAM;
    }
    *input = nullptr;
    // Keyboard comes first: if its script fails the call, the mouse's script is not consulted and
    // keeps its counts.
    for (DInput_Device device : {DInput_Device::keyboard, DInput_Device::mouse}) {
        if (const HRESULT failed = scriptedFailure(device, DInput_Call::create)) {
            return failed;
        }
    }
    // Versions newer than the header's are refused, older ones accepted.
    if (version > DIRECTINPUT_VERSION) {
        return DIERR_INVALIDPARAM;
    }
    *input = new DirectInputObject;
    return DI_OK;
}

// Leaves the device pointers, the relative flag and the event sequence as they are, so it does not
// release or unacquire a device.
void DInput_Test::reset()
{
    DInputSystemState& s = dinputState();
    s.keys.fill(0);
    s.buttons.fill(0);
    s.mouseButtons = 5;
    s.mouseAttached = true;
    s.focusForced = false;
    s.failures.clear();
}

void DInput_Test::fail(DInput_Device device, DInput_Call call, HRESULT result, int times, int after)
{
    // Replaces an earlier script for the same device and call, including its counts.
    dinputState().failures[{device, call}] = {result, times, after};
}

void DInput_Test::setFocus(bool focused)
{
    // Passing false only ends the forcing; a window that really has the focus still counts.
    dinputState().focusForced = focused;
}

void DInput_Test::setMouseAttached(bool attached)
{
    dinputState().mouseAttached = attached;
}

void DInput_Test::setMouseButtons(DWORD count)
{
    // A count above 8 is reported to callers as given, though captureButton still stops at 8
    // buttons.
    dinputState().mouseButtons = count;
}

void DInput_Test::key(int scanCode, bool down, DWORD stamp)
{
    captureKey(scanCode, down, stamp);
}

void DInput_Test::mouseButton(int index, bool down, DWORD stamp)
{
    captureButton(index, down, stamp);
}

void DInput_Test::mouseMove(int dx, int dy)
{
    // Queues x before y, the same order as a real motion event, with a time stamp of 0.
    captureMove(0, dx, 0);
    captureMove(1, dy, 0);
}

void DInput_Test::mouseWheel(int notches, DWORD stamp)
{
    captureMove(2, notches * kWheelUnitsPerNotch, stamp);
}

bool DInput_Test::isMouseRelative()
{
    return dinputState().relative;
}
