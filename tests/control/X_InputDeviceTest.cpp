// The keyboard and the mouse as a frame of the game reads them: input arrives from a scripted system keyboard and
// mouse, X_InputSystem::update reads it once per frame, and the queries answer from what was read. Also the
// failures of setting the devices up and of reading them.

#include "control/X_InputDeviceKeyboard.h"
#include "control/X_InputDeviceMouse.h"
#include "control/X_InputSystem.h"

#include <dinputtest.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

constexpr int kKeyA = 30;
constexpr float kFrame = 0.02f;

// Each test starts with the scripted devices reset, the focus held, input enabled and one active
// handle. Creating the first handle sets up the keyboard and mouse, and destroying the last one
// releases them, so the tests control device lifetime through m_input.
class XInputDeviceTest : public ::testing::Test
{
protected:
    XInputDeviceTest()
    {
        DInput_Test::reset();
        DInput_Test::setFocus(true);
        X_InputSystem::enableAll();
        X_InputDevice::setDoubleClickSpeed(0.5f); // a window of 0.425 s
        // The null arguments give the handle no real window; the scripted devices do not need one.
        m_input.emplace(nullptr, nullptr);
        m_input->activate();
        // One frame without events runs before the test body, so what a test scripts is first read
        // by the test's own frame.
        X_InputSystem::update(kFrame);
    }
    ~XInputDeviceTest() override
    {
        // The handle goes before the scripted devices are reset, so the real classes let go of
        // them while their state is still intact.
        m_input.reset();
        DInput_Test::reset();
        // The enabled switch and the typed-key ring are static and outlive the handle, so they are
        // put back by hand to keep one test from affecting the next.
        X_InputSystem::enableAll();
        X_InputDeviceKeyboard::flushTypedKeys();
    }

    // A fresh system and a fresh handle, nothing held.
    void restart()
    {
        // The old handle must be gone before the script is reset and the new one created;
        // otherwise the new handle would share devices that were already set up. Unlike the
        // constructor, this runs no frame, so the caller's first frame is the first read.
        m_input.reset();
        DInput_Test::reset();
        DInput_Test::setFocus(true);
        m_input.emplace(nullptr, nullptr);
        m_input->activate();
    }
    // The pointer is not checked, so this may be called only while the devices are set up; after a
    // failed set-up getKeyboard returns null.
    static X_InputDeviceKeyboard& keyboard() { return *X_InputSystem::getKeyboard(); }
    static X_InputDeviceMouse& mouse() { return *X_InputSystem::getMouse(); }
    static void frame(float time = kFrame) { X_InputSystem::update(time); }

    // Optional, so that a test can drop the handle and build another in the middle of its body.
    std::optional<X_InputSystem> m_input;
};

TEST_F(XInputDeviceTest, keysAreReadOncePerFrameWithTheirClicksAndDoubleClicks)
{
    // One step of a script: "d<ms>" key A down at ms, "u<ms>" up, "f<s>" a frame of s seconds, "o" sixteen
    // events of another key, which overflow the device's buffer of sixteen when anything waits before them.
    const struct
    {
        const char* name;
        std::vector<std::string> steps;
        bool down;
        bool doubleClicked;
    } rows[] = {
        {"a press held", {"d0", "f0.02"}, true, false},
        {"a double press within the window", {"d0", "u50", "d100", "f0.02"}, true, true},
        {"held until the release", {"d0", "u50", "d100", "f0.02", "u200", "f0.02"}, false, false},
        {"held past the window", {"d0", "u50", "d100", "f0.02", "f0.3", "f0.3"}, true, false},
        {"presses apart", {"d0", "u50", "d900", "f0.02"}, true, false},
        {"lost events reset the clicks", {"d0", "u50", "f0.02", "d100", "o", "f0.02"}, true, false},
    };
    // Every row starts from fresh devices, since a click remembered from the row before could turn
    // a first press into a double one.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        restart();
        for (const std::string& step : row.steps) {
            // Only key steps carry a stamp. An "o" has no digits to parse, and the number of an
            // "f" is seconds, read as a float further down.
            const auto stamp = static_cast<DWORD>(step.size() > 1 && step[0] != 'f' ? std::stoul(step.substr(1)) : 0);
            switch (step[0]) {
            case 'd':
            case 'u':
                DInput_Test::key(kKeyA, step[0] == 'd', stamp);
                break;
            case 'o':
                // Even turns press and odd turns release, so the other key ends up released after
                // eight presses. With the down of key A at 100 ms waiting before them, seventeen
                // events meet a buffer of sixteen. Key A must still read as down, but its second
                // press, only 100 ms after the first, must not count as a double click.
                for (int i = 0; i < 16; ++i) {
                    DInput_Test::key(kKeyA + 1, i % 2 == 0, 10 + static_cast<DWORD>(i));
                }
                break;
            default:
                frame(std::stof(step.substr(1)));
                break;
            }
        }
        // The device and the active handle must agree. In the row held past the window the key
        // stays down while its double click ends, because the frames add up to 0.62 s against a
        // window of 0.425 s.
        EXPECT_EQ(keyboard().isKeyDown(kKeyA), row.down);
        EXPECT_EQ(m_input->isKeyDown(kKeyA), row.down);
        EXPECT_EQ(keyboard().isKeyDoubleClicked(kKeyA), row.doubleClicked);
    }
}

TEST_F(XInputDeviceTest, aKeyEdgeShowsForTheOneFrameThatReadIt)
{
    DInput_Test::key(kKeyA, true, 0);
    EXPECT_FALSE(keyboard().isKeyDown(kKeyA)) << "not before the frame reads it";
    frame();
    EXPECT_TRUE(keyboard().wasKeyPressed(kKeyA));
    // Nothing new arrives for this frame, so the pressed edge goes while the key itself stays
    // down.
    frame();
    EXPECT_FALSE(keyboard().wasKeyPressed(kKeyA));
    EXPECT_TRUE(keyboard().isKeyDown(kKeyA));
    DInput_Test::key(kKeyA, false, 30);
    frame();
    EXPECT_TRUE(keyboard().wasKeyReleased(kKeyA));
    // Indexes on both sides of the valid range 0 to 255 answer false.
    EXPECT_FALSE(keyboard().isKeyDown(-1));
    EXPECT_FALSE(keyboard().wasKeyPressed(256));
}

TEST_F(XInputDeviceTest, typedKeysAreReadableAfterTheNextUpdateAndTheRingKeepsTheNewest)
{
    for (int key = 0; key < 33; ++key) {
        // The character carries a running number, so the reads below can tell which entries
        // survived; the virtual key merely cycles through A to Z.
        X_InputSystem::typeKey(0x41 + key % 26, key);
    }
    int virtualKey = 0;
    int character = 0;
    EXPECT_FALSE(m_input->readTypedKey(virtualKey, character)) << "typed during this frame";
    frame();
    std::vector<int> read;
    while (m_input->readTypedKey(virtualKey, character)) {
        read.push_back(character);
    }
    // Of the 33 keys numbered 0 to 32, the ring keeps 31, so the oldest two, 0 and 1, are lost and
    // reading starts at 2.
    ASSERT_EQ(read.size(), 31u);
    EXPECT_EQ(read.front(), 2);
    EXPECT_EQ(read.back(), 32);
    EXPECT_TRUE(m_input->isTypedBufferEmpty());
}

// The key messages of one key held down, as the window gets them: the press, the keyboard's auto-repeats (the key
// was down already) and the release. The hook types the press and each repeat, the repeats marked, and never the
// release; with Alt held the key is the desktop's.
TEST_F(XInputDeviceTest, theHookTypesAHeldKeysRepeatsMarkedAndNeitherItsReleaseNorAKeyWithAlt)
{
    struct Row
    {
        const char* name;
        UINT message;
        LPARAM data;
        bool typed;
        bool repeated;
    };
    // The message data holds a repeat count of 1 in its low word and the scan code from bit 16 up,
    // with the extended-key flag added. The rows add the flags for a key already down, a key going
    // up and Alt held.
    constexpr LPARAM kRight = 1 | (0x4D << 16) | KF_EXTENDED_BIT;
    const Row rows[] = {
        {"the press", WM_KEYDOWN, kRight, true, false},
        {"an auto-repeat", WM_KEYDOWN, kRight | KF_REPEAT_BIT, true, true},
        {"the release", WM_KEYUP, kRight | KF_REPEAT_BIT | KF_UP_BIT, false, false},
        {"with Alt held", WM_SYSKEYDOWN, kRight | KF_ALTDOWN_BIT, false, false},
        {"an auto-repeat with Alt held", WM_SYSKEYDOWN, kRight | KF_REPEAT_BIT | KF_ALTDOWN_BIT, false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        PostMessageA(nullptr, row.message, VK_RIGHT, row.data);
        MSG message;
        // Emptying the queue here keeps one row's message from being handled in the next row.
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            DispatchMessageA(&message);
        }
        // A typed key becomes readable only at the next update, so without this frame the read
        // below would find nothing even for the press.
        frame();
        int virtualKey = 0;
        int character = 0;
        // Starts as the opposite of what is expected, so the check below passes only if the read
        // really writes the flag.
        bool repeated = !row.repeated;
        ASSERT_EQ(m_input->readTypedKey(virtualKey, character, repeated), row.typed);
        if (row.typed) {
            EXPECT_EQ(virtualKey, VK_RIGHT);
            EXPECT_EQ(repeated, row.repeated);
        }
        // For a typed row this shows that one message yields one entry and not two.
        EXPECT_TRUE(m_input->isTypedBufferEmpty());
    }
}

TEST_F(XInputDeviceTest, anOverfullRingWithNothingReadableLeavesNothingStaleReadable)
{
    // Read everything, then overflow the ring before the next update: reading must neither run through the
    // whole ring nor hand out entries from before.
    X_InputSystem::typeKey('A', 1);
    frame();
    int virtualKey = 0;
    int character = 0;
    ASSERT_TRUE(m_input->readTypedKey(virtualKey, character));
    // The ring now holds nothing unread, and 40 new entries overrun it before an update makes them
    // readable.
    for (int key = 0; key < 40; ++key) {
        X_InputSystem::typeKey('B', 100 + key);
    }
    // Still nothing to read: neither the new entries nor the old one may show up before the
    // update.
    EXPECT_FALSE(m_input->readTypedKey(virtualKey, character));
    frame();
    std::vector<int> read;
    while (m_input->readTypedKey(virtualKey, character)) {
        read.push_back(character);
    }
    ASSERT_EQ(read.size(), 31u);
    // The characters run from 100 to 139, and the newest 31 of them start at 139 - 30 = 109.
    EXPECT_EQ(read.front(), 109);
    EXPECT_EQ(read.back(), 139);
}

TEST_F(XInputDeviceTest, aDisabledOrInactiveHandleAnswersIdleAndFlushesNothing)
{
    DInput_Test::key(kKeyA, true, 0);
    // Scan code 29 is the left Ctrl key, which the modifier check below relies on.
    DInput_Test::key(29, true, 0);
    X_InputSystem::typeKey('A', 'a');
    frame();
    // A second handle shares the devices and the typed keys with m_input but stays inactive, so it
    // must see none of them.
    X_InputSystem other(nullptr, nullptr);
    int virtualKey = 0;
    int character = 0;
    EXPECT_FALSE(other.isKeyDown(kKeyA)) << "never activated";
    EXPECT_TRUE(other.isTypedBufferEmpty());
    EXPECT_FALSE(other.readTypedKey(virtualKey, character));
    other.flushTypedKeys();
    EXPECT_FALSE(m_input->isTypedBufferEmpty()) << "an inactive handle flushes nothing";

    // Disabling applies to all handles at once, so even the active one answers idle while key A
    // and Ctrl are still held.
    X_InputSystem::disableAll();
    EXPECT_FALSE(m_input->isKeyDown(kKeyA));
    EXPECT_EQ(m_input->getModifierKeys(), 0);
    EXPECT_TRUE(m_input->isTypedBufferEmpty());
    // This flush must have no effect; the 'a' typed earlier is read back once input is enabled
    // again.
    m_input->flushTypedKeys();
    X_InputSystem::enableAll();
    EXPECT_EQ(m_input->getModifierKeys(), X_InputSystem::kCtrlKey);
    ASSERT_TRUE(m_input->readTypedKey(virtualKey, character)) << "disabled input flushes nothing";
    EXPECT_EQ(character, 'a');
}

TEST_F(XInputDeviceTest, theKeyboardKeepsItsLastStateWhileItCannotBeAcquired)
{
    DInput_Test::key(kKeyA, true, 0);
    frame();
    // Without the focus the keyboard cannot be acquired. The frame must pass without an exception,
    // and the release scripted meanwhile goes unnoticed until the focus returns.
    DInput_Test::setFocus(false);
    DInput_Test::key(kKeyA, false, 10);
    frame();
    EXPECT_TRUE(keyboard().isKeyDown(kKeyA));
    DInput_Test::setFocus(true);
    frame();
    EXPECT_FALSE(keyboard().isKeyDown(kKeyA));
}

TEST_F(XInputDeviceTest, mouseMovementIsSmoothedOverTwoFramesAndScaled)
{
    // Sensitivity 0.5 multiplies by 0.8; the rate is the movement x 0.0025 per second of frame.
    DInput_Test::mouseMove(10, -20);
    frame();
    float x = 0.0f;
    float y = 0.0f;
    const float rate = 0.0025f / kFrame;
    // Each frame averages its own movement with that of the frame before. Ten counts scaled by 0.8
    // give 8, so the first frame shows (0 + 8) / 2 = 4, the next, without movement, (8 + 0) / 2 =
    // 4, and the third 0. At 0.02 s the rate factor is 0.125, so the 4 reads as 0.5.
    for (int still = 0; still < 2; ++still) {
        SCOPED_TRACE(still);
        mouse().getAxisDelta(x, y);
        EXPECT_NEAR(x, 4.0f * rate, 1e-5f);
        EXPECT_NEAR(y, -8.0f * rate, 1e-5f);
        frame();
    }
    mouse().getAxisDelta(x, y);
    EXPECT_FLOAT_EQ(x, 0.0f);

    mouse().setInvertMouse(true);
    mouse().setAxisScale(2.0f); // clamped to 1
    // Full sensitivity multiplies by 1.5, so x becomes 10 x 1.5 / 2 = 7.5. Only x is changed: y
    // keeps its 0.8 and gives 4, negated by the inversion. An axis scale of 2 left unclamped would
    // double both.
    mouse().setSensitivityX(1.0f);
    DInput_Test::mouseMove(10, 10);
    frame();
    mouse().getAxisDelta(x, y);
    EXPECT_NEAR(x, 7.5f * rate, 1e-5f);
    EXPECT_NEAR(y, -4.0f * rate, 1e-5f) << "inverted";
    // The cursor takes the 10 counts of this frame as they are, without smoothing, sensitivity or
    // inversion: 10 x 0.125 = 1.25 on both axes.
    mouse().getCursorDelta(x, y);
    EXPECT_NEAR(x, 10.0f * rate, 1e-5f) << "pointers move raw";
    EXPECT_NEAR(y, 10.0f * rate, 1e-5f);

    DInput_Test::mouseMove(10, 10);
    // Movement is waiting, but no frame time has passed, so the rate must come out as zero and not
    // as a division by zero.
    X_InputSystem::reacquireKeyboard();
    mouse().getAxisDelta(x, y);
    EXPECT_EQ(x, 0.0f) << "no frame time, no rate";
    EXPECT_EQ(y, 0.0f);
    mouse().getCursorDelta(x, y);
    EXPECT_EQ(x, 0.0f);
}

TEST_F(XInputDeviceTest, aWheelTurnStepsOneNotchAFrame)
{
    ASSERT_TRUE(mouse().hasWheel());
    for (const bool inverted : {false, true}) {
        SCOPED_TRACE(inverted);
        mouse().setInvertMouseWheel(inverted);
        const float step = inverted ? -1.0f : 1.0f;
        DInput_Test::mouseWheel(3, 0);
        std::vector<float> steps;
        // Three notches arrive at once and are handed out one per frame. The fourth frame shows
        // that the turn is used up, which also leaves nothing over for the inverted pass.
        for (int f = 0; f < 4; ++f) {
            frame();
            steps.push_back(mouse().getWheelStep());
        }
        EXPECT_EQ(steps, (std::vector<float>{step, step, step, 0.0f}));
    }
}

TEST_F(XInputDeviceTest, mouseButtonsOutsideTheDeviceAreUp)
{
    const struct
    {
        DWORD buttons;
        int index;
        bool down;
    } rows[] = {
        {5, 0, true}, {5, 4, true}, {5, 5, false}, {3, 3, false}, {10, 8, false}, {10, 9, false}, {5, -1, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.index);
        // The button count is taken when the devices are set up, so the handle has to go before
        // the count changes and be created again after it.
        m_input.reset();
        DInput_Test::setMouseButtons(row.buttons);
        // The new handle is not activated, as the checks ask the mouse itself and not the handle.
        m_input.emplace(nullptr, nullptr);
        ASSERT_EQ(mouse().getButtonCount(), static_cast<int>(row.buttons));
        DInput_Test::mouseButton(row.index, true, 0);
        frame();
        EXPECT_EQ(mouse().isButtonDown(row.index), row.down);
        EXPECT_EQ(mouse().wasButtonPressed(row.index), row.down);
        // The script is not reset between rows, so the button is released to keep it from being
        // held in the next one.
        DInput_Test::mouseButton(row.index, false, 10);
        frame();
    }
}

TEST_F(XInputDeviceTest, aFailingSetUpNamesTheDeviceAndTheErrorAndLeavesNoDevice)
{
    const struct
    {
        DInput_Device device;
        DInput_Call call;
        HRESULT result;
        const char* text;
    } rows[] = {
        {DInput_Device::keyboard, DInput_Call::create, E_FAIL,
         "X_InputDeviceException: Couldn't create DirectInput object"},
        {DInput_Device::keyboard, DInput_Call::createDevice, E_FAIL,
         "X_InputDeviceException: Couldn't Create DirectInputDevice (Keyboard)"},
        {DInput_Device::mouse, DInput_Call::createDevice, E_FAIL,
         "X_InputDeviceException: Couldn't Create DirectInputDevice (Mouse)"},
        {DInput_Device::keyboard, DInput_Call::setDataFormat, E_FAIL,
         "X_InputDeviceException: Couldn't SetDataFormat (Keyboard)"},
        {DInput_Device::mouse, DInput_Call::setDataFormat, E_FAIL,
         "X_InputDeviceException: Couldn't SetDataFormat (Mouse)"},
        {DInput_Device::keyboard, DInput_Call::setCooperativeLevel, DIERR_INVALIDPARAM,
         "X_InputDeviceException: Couldn't SetCooperativeLevel (Keyboard). ErrorCode: DIERR_INVALIDPARAM"},
        {DInput_Device::keyboard, DInput_Call::setCooperativeLevel, DIERR_NOTINITIALIZED,
         "X_InputDeviceException: Couldn't SetCooperativeLevel (Keyboard). ErrorCode: DIERR_NOTINITIALIZED"},
        {DInput_Device::keyboard, DInput_Call::setCooperativeLevel, E_HANDLE,
         "X_InputDeviceException: Couldn't SetCooperativeLevel (Keyboard). ErrorCode: E_HANDLE"},
        {DInput_Device::keyboard, DInput_Call::setCooperativeLevel, E_FAIL,
         "X_InputDeviceException: Couldn't SetCooperativeLevel (Keyboard). ErrorCode: UNKNOWN"},
        {DInput_Device::mouse, DInput_Call::setCooperativeLevel, E_FAIL,
         "X_InputDeviceException: Couldn't SetCooperativeLevel (Mouse)."},
        {DInput_Device::mouse, DInput_Call::getCapabilities, E_FAIL,
         "X_InputDeviceException: Couldn't GetCapabilities (Mouse)"},
    };
    // While a handle exists the devices are already set up, and a further handle would not run the
    // failing calls.
    m_input.reset();
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        DInput_Test::reset();
        DInput_Test::fail(row.device, row.call, row.result);
        try {
            X_InputSystem input(nullptr, nullptr);
            ADD_FAILURE() << "no failure";
        } catch (X_InputDeviceException* e) {
            EXPECT_STREQ(e->getErrorMessage(), row.text);
        }
        // Both devices must be gone, even when only one of them failed.
        EXPECT_EQ(X_InputSystem::getKeyboard(), nullptr);
        EXPECT_EQ(X_InputSystem::getMouse(), nullptr);
    }
    DInput_Test::reset();
    // A missing mouse has an exception type of its own, so callers can tell it from a failed call.
    DInput_Test::setMouseAttached(false);
    try {
        X_InputSystem input(nullptr, nullptr);
        ADD_FAILURE() << "no failure";
    } catch (X_InputDeviceException_DeviceNotAttached* e) {
        EXPECT_STREQ(e->getErrorMessage(), "X_InputDeviceException: Device not attached (Mouse)");
    }
    DInput_Test::reset();
    X_InputSystem input(nullptr, nullptr);
    EXPECT_NE(X_InputSystem::getKeyboard(), nullptr) << "the next handle sets the devices up";
}

TEST_F(XInputDeviceTest, aFailingReadNamesTheDeviceAndTheError)
{
    const struct
    {
        DInput_Device device;
        HRESULT result;
        int times;
        const char* text; // null: the read recovers
    } rows[] = {
        {DInput_Device::keyboard, DIERR_NOTACQUIRED, -1,
         "X_InputDeviceException: Can't GetState (Keyboard). ErrorCode: DIERR_NOTACQUIRED"},
        {DInput_Device::keyboard, E_PENDING, -1,
         "X_InputDeviceException: Can't GetState (Keyboard). ErrorCode: E_PENDING"},
        {DInput_Device::keyboard, E_FAIL, -1,
         "X_InputDeviceException: Can't GetState (Keyboard). ErrorCode: UNKNOWN (-2147467259)"},
        {DInput_Device::keyboard, DIERR_INPUTLOST, 1, nullptr},
        {DInput_Device::keyboard, DIERR_INPUTLOST, 2,
         "X_InputDeviceException: Can't GetState (Keyboard). ErrorCode: DIERR_INPUTLOST"},
        {DInput_Device::mouse, E_FAIL, -1, "X_InputDeviceException: Can't GetState (Mouse)"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.result);
        restart();
        // The press is scripted before the failure, so a read that recovers can prove it fetched
        // the state.
        DInput_Test::key(kKeyA, true, 0);
        DInput_Test::fail(row.device, DInput_Call::getDeviceState, row.result, row.times);
        try {
            frame();
            EXPECT_EQ(row.text, nullptr) << "no failure";
            EXPECT_TRUE(keyboard().isKeyDown(kKeyA)) << "read again after the input came back";
        } catch (X_InputDeviceException_CantRead* e) {
            ASSERT_NE(row.text, nullptr) << e->getErrorMessage();
            EXPECT_STREQ(e->getErrorMessage(), row.text);
        }
    }
}

TEST_F(XInputDeviceTest, theExclusiveMouseIsHeldOnlyWhileAcquired)
{
    EXPECT_TRUE(DInput_Test::isMouseRelative());
    // The mouse is let go at once, without waiting for a frame, and enabling takes it back just as
    // directly.
    X_InputSystem::disableAll();
    EXPECT_FALSE(DInput_Test::isMouseRelative());
    X_InputSystem::enableAll();
    EXPECT_TRUE(DInput_Test::isMouseRelative());
    m_input.reset();
    EXPECT_FALSE(DInput_Test::isMouseRelative()) << "released with the last handle";
}

// Lost input is won back by acquiring again; when that fails too, the keyboard gives up its device and says so.
TEST_F(XInputDeviceTest, aKeyboardThatCannotBeAcquiredAfterLostInputIsReleased)
{
    DInput_Test::key(kKeyA, true, 0);
    DInput_Test::fail(DInput_Device::keyboard, DInput_Call::getDeviceState, DIERR_INPUTLOST, 1);
    DInput_Test::fail(DInput_Device::keyboard, DInput_Call::acquire, DIERR_OTHERAPPHASPRIO, 1, 1);
    try {
        frame();
        ADD_FAILURE() << "no failure";
    } catch (X_InputDeviceException_CantAcquire* e) {
        EXPECT_STREQ(e->getErrorMessage(), "X_InputDeviceException: Can't acquire (Keyboard)");
    }
    // A keyboard without the focus keeps its last state; one that has been released answers up,
    // although the press of key A was scripted.
    EXPECT_FALSE(keyboard().isKeyDown(kKeyA));
    // This frame must not throw either: a released keyboard is passed over and not reported again.
    frame();
    EXPECT_FALSE(keyboard().isKeyDown(kKeyA)) << "nothing is read from a released device";
}
} // namespace
