/*
 * Exercises window calls from creation to destruction, together with the input, accelerators,
 * resources and Direct3D device that depend on a window. The fixture supplies create() and records
 * in received() what reaches the window procedure. Input tests push keys or a close request
 * through Win32_Test, pull the resulting messages with PeekMessageA and then compare the record.
 * They drain the queue after showing a window, so that messages caused by the showing do not mix
 * with those under test.
 */
#include "Win32WindowFixture.h"

#include <d3d8.h>

#include "Win32_InstanceLink.h"
#include "Win32_Resources.h"
#include "Win32_Video.h"

#include "O_System.h"

#include "tests/support/ScopedEnvironment.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {
// Adds nothing to the fixture; the derived type gives these tests a suite name of their own.
class Win32WindowsTest : public Win32WindowFixture
{
};

TEST_F(Win32WindowsTest, aWindowIsPlacedAndMeasuredByItsClientArea)
{
    const HWND window = create(10, 20, 320, 200);
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(IsWindow(window));
    EXPECT_FALSE(IsWindowVisible(window)) << "created hidden without WS_VISIBLE";

    RECT rect{};
    ASSERT_TRUE(GetWindowRect(window, &rect));
    EXPECT_EQ(rect.left, 10);
    EXPECT_EQ(rect.top, 20);
    // The window rectangle has no frame around the client area: 10 + 320 = 330 and 20 + 200 = 220.
    EXPECT_EQ(rect.right, 330);
    EXPECT_EQ(rect.bottom, 220);
    ASSERT_TRUE(GetClientRect(window, &rect));
    EXPECT_EQ(rect.right, 320);
    EXPECT_EQ(rect.bottom, 200);

    // SWP_NOZORDER makes the call ignore HWND_TOP, so only position and size change.
    ASSERT_TRUE(SetWindowPos(window, HWND_TOP, 40, 50, 640, 480, SWP_NOZORDER));
    POINT point{5, 6};
    // Adds the new client origin: 5 + 40 = 45 and 6 + 50 = 56.
    ASSERT_TRUE(ClientToScreen(window, &point));
    EXPECT_EQ(point.x, 45);
    EXPECT_EQ(point.y, 56);
    ASSERT_TRUE(GetClientRect(window, &rect));
    EXPECT_EQ(rect.right, 640);

    // The game's frame size, 2 * frame - 2 and caption + 2 * frame - 2, is nothing: SDL sizes are client sizes.
    EXPECT_EQ(2 * GetSystemMetrics(SM_CXFRAME) - 2, 0);
    // With a frame metric of 1 the frame terms cancel out (2 * 1 - 2 = 0), so the caption height
    // has to be 0.
    EXPECT_EQ(GetSystemMetrics(SM_CYCAPTION) + 2 * GetSystemMetrics(SM_CYFRAME) - 2, 0);
    EXPECT_GT(GetSystemMetrics(SM_CXFULLSCREEN), 0);
    EXPECT_LE(GetSystemMetrics(SM_CYFULLSCREEN), GetSystemMetrics(SM_CYSCREEN));
    const HDC desktop = GetDC(GetDesktopWindow());
    EXPECT_EQ(GetDeviceCaps(desktop, HORZRES), GetSystemMetrics(SM_CXSCREEN));
    EXPECT_EQ(GetDeviceCaps(desktop, VERTRES), GetSystemMetrics(SM_CYSCREEN));
    ReleaseDC(GetDesktopWindow(), desktop);
}

TEST_F(Win32WindowsTest, aWindowThatCannotBeMadeLeavesTheReasonInTheLog)
{
    if (Win32_Video::eventsRunning()) {
        GTEST_SKIP() << "video already runs in this process; the failure needs a first start";
    }
    // Static because the callback lambda captures nothing; cleared since it keeps its text if the
    // test is repeated in one process.
    static std::string log;
    log.clear();
    const O_System::VerboseCallback previous = Sys.setVerboseCallback([](const char* text) { log += text; });
    // Declared outside the block, so the handle can be checked after the driver override has
    // ended.
    HWND window = nullptr;
    {
        const ScopedEnvironment driver("SDL_VIDEODRIVER", "no-such-driver");
        window = CreateWindowExA(0, kClass, "Refused", 0, 0, 0, 64, 48, nullptr, nullptr, nullptr, nullptr);
    }
    // Restored before the checks, so that nothing logged later is added to the text.
    Sys.setVerboseCallback(previous);
    EXPECT_EQ(window, nullptr);
    EXPECT_NE(log.find("SDL video could not start: "), std::string::npos) << log;
    EXPECT_NE(log.find("no-such-driver"), std::string::npos) << "SDL's own text names the driver: " << log;
}

TEST_F(Win32WindowsTest, aDirect3DDeviceDrawsIntoAWindowMadeHere)
{
    const HWND window = create(30, 40, 64, 48);
    const HMODULE library = LoadLibraryA("D3D8.DLL");
    ASSERT_NE(library, nullptr);
    // GetProcAddress returns an untyped function pointer, so the signature in this cast must match
    // the real entry point.
    const auto create8 = reinterpret_cast<IDirect3D8* (*)(UINT)>(GetProcAddress(library, "Direct3DCreate8"));
    ASSERT_NE(create8, nullptr);
    IDirect3D8* direct3D = create8(D3D_SDK_VERSION);
    ASSERT_NE(direct3D, nullptr);
    // Back buffer width and height stay zero, which for a windowed device means the window's size.
    // CreateDevice writes the chosen size back, hence the check for 64.
    D3DPRESENT_PARAMETERS parameters{};
    parameters.Windowed = TRUE;
    parameters.SwapEffect = D3DSWAPEFFECT_DISCARD;
    parameters.BackBufferFormat = D3DFMT_X8R8G8B8;
    IDirect3DDevice8* device = nullptr;
    EXPECT_EQ(direct3D->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window, D3DCREATE_HARDWARE_VERTEXPROCESSING,
                                     &parameters, &device),
              D3D_OK)
        << "the handle is the SDL window, made for OpenGL";
    EXPECT_EQ(parameters.BackBufferWidth, 64u) << "sized by the client area";
    if (device) {
        device->Release();
    }
    // The device goes before the object that created it, and the library last, because the code of
    // both lives in it.
    direct3D->Release();
    FreeLibrary(library);
}

TEST_F(Win32WindowsTest, showingHidingAndTheTopMostState)
{
    const HWND window = create();
    EXPECT_FALSE(ShowWindow(window, SW_SHOW)) << "answers the visibility before";
    EXPECT_TRUE(IsWindowVisible(window));
    // The two flags make the zero position and size ignored, so the call changes only the stacking
    // order.
    SetWindowPos(window, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    EXPECT_TRUE(Win32_Test::isTopMost(window));
    // The windowed placement puts the window at the bottom, then on top: that ends the top-most state.
    SetWindowPos(window, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
    SetWindowPos(window, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
    EXPECT_FALSE(Win32_Test::isTopMost(window));
    ShowWindow(window, SW_MINIMIZE);
    EXPECT_TRUE(IsIconic(window)) << "minimised, whether or not a window manager does it";
    ShowWindow(window, SW_RESTORE);
    EXPECT_FALSE(IsIconic(window));
    // True here reports that the window was visible until now, not that hiding succeeded.
    EXPECT_TRUE(ShowWindow(window, SW_HIDE));
    EXPECT_FALSE(IsWindowVisible(window));
    EXPECT_FALSE(IsIconic(window));
    SetWindowTextA(window, "Duskfall v1.05");
    EXPECT_STREQ(Win32_Test::title(window), "Duskfall v1.05");
}

TEST_F(Win32WindowsTest, destroyingSendsDestroyMessagesAndDropsWaitingOnes)
{
    const HWND window = create();
    const HWND other = create();
    // Posted messages wait in the queue, while destruction sends its own straight to the
    // procedure. The wParam values tell the posts apart.
    PostMessageA(window, WM_COMMAND, 1, 0);
    PostMessageA(other, WM_COMMAND, 2, 0);
    ASSERT_TRUE(DestroyWindow(window));
    // Exactly two: neither waiting command was delivered, and the other window received nothing.
    ASSERT_EQ(received().size(), 2u);
    EXPECT_EQ(received()[0].message, WM_DESTROY);
    EXPECT_EQ(received()[1].message, WM_NCDESTROY);
    EXPECT_FALSE(IsWindow(window));
    EXPECT_FALSE(DestroyWindow(window));
    // A destroyed handle is refused, so this third command must not turn up in the drain below.
    EXPECT_FALSE(PostMessageA(window, WM_COMMAND, 3, 0));
    const std::vector<MSG> left = drainOf(WM_COMMAND);
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].hwnd, other);
}

TEST_F(Win32WindowsTest, theDefaultProcedureClosesOnTheSystemCloseCommandAndAltF4)
{
    for (const bool byKeys : {false, true}) {
        SCOPED_TRACE(byKeys ? "Alt+F4" : "close box");
        // Each pass needs a new window, as the one before has been closed.
        const HWND window = create();
        ShowWindow(window, SW_SHOW);
        drain();
        if (byKeys) {
            Win32_Test::pushKey(window, VK_MENU, true);
            Win32_Test::pushKey(window, VK_F4, true);
        } else {
            Win32_Test::pushClose(window);
        }
        MSG m;
        // Dispatching is enough: the default procedure turns the input into WM_SYSCOMMAND, that
        // into WM_CLOSE, and that into the destruction.
        while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
            DispatchMessageA(&m);
        }
        // Releases Alt so that it does not count as held in later tests. No window is named,
        // because the target should be gone by now.
        Win32_Test::pushKey(nullptr, VK_MENU, false);
        drain();
        EXPECT_FALSE(IsWindow(window));
        std::vector<UINT> seen;
        for (const RecordedMessage& r : received()) {
            // Leaves out the other recorded messages, such as WM_NCDESTROY, so that only the order
            // of the closing steps is compared.
            if (r.window == window &&
                (r.message == WM_SYSCOMMAND || r.message == WM_CLOSE || r.message == WM_DESTROY)) {
                seen.push_back(r.message);
            }
        }
        EXPECT_EQ(seen, (std::vector<UINT>{WM_SYSCOMMAND, WM_CLOSE, WM_DESTROY}));
        received().clear();
    }
}

TEST_F(Win32WindowsTest, findWindowSeesThisProcessThenAnotherInstanceOfTheUser)
{
    const HWND window = create();
    EXPECT_EQ(FindWindowA("WIN32TESTWINDOW", nullptr), window) << "class names ignore case";
    EXPECT_EQ(FindWindowA("Win32NobodysClass", nullptr), nullptr);

    // What a running first instance holds while its game window exists.
    std::vector<char> requests;
    // Plays the other instance from within this process. Requests arrive as single characters and
    // reach the callback when poll() runs.
    Win32_InstanceLink first("Win32OtherInstanceClass", [&requests](char c) { requests.push_back(c); });
    ASSERT_TRUE(first.isListening());
    Win32_InstanceLink second("Win32OtherInstanceClass", nullptr);
    EXPECT_FALSE(second.isListening()) << "one holder per class and user";

    const HWND running = FindWindowA("Win32OtherInstanceClass", nullptr);
    ASSERT_NE(running, nullptr);
    EXPECT_TRUE(IsWindow(running));
    EXPECT_EQ(GetLastActivePopup(running), running);
    // This call and the later SW_RESTORE each send one request. The queries around them must send
    // none, since the final comparison allows only these two, in this order.
    EXPECT_TRUE(SetForegroundWindow(running));
    EXPECT_FALSE(IsIconic(running));
    ShowWindow(running, SW_RESTORE);
    first.poll();
    EXPECT_EQ(requests, (std::vector<char>{Win32_InstanceLink::kRaise, Win32_InstanceLink::kRestore}));
}

TEST_F(Win32WindowsTest, acceleratorsTurnTheirKeysIntoCommands)
{
    // Constructing the object makes the table loadable by its number. It is static so that the
    // entry stays valid after the test.
    static const Win32_AcceleratorResource keys(9132, {{FVIRTKEY | FALT, VK_RETURN, 32771}});
    const HACCEL table = LoadAcceleratorsA(nullptr, MAKEINTRESOURCEA(9132));
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(LoadAcceleratorsA(nullptr, MAKEINTRESOURCEA(9133)), nullptr);

    const HWND window = create();
    ShowWindow(window, SW_SHOW);
    drain();
    // Enter is pressed once alone and once while Alt is held; only the second matches the FALT
    // entry.
    Win32_Test::pushKey(window, VK_RETURN, true);
    Win32_Test::pushKey(window, VK_RETURN, false);
    Win32_Test::pushKey(window, VK_MENU, true);
    Win32_Test::pushKey(window, VK_RETURN, true);
    Win32_Test::pushKey(window, VK_RETURN, false);
    Win32_Test::pushKey(window, VK_MENU, false);
    int translated = 0;
    MSG m;
    // The range also covers the system key messages that Alt produces. Alt has been released
    // before reading starts, so its state must follow the message being read and not the latest
    // input.
    while (PeekMessageA(&m, nullptr, WM_KEYFIRST, WM_KEYLAST, PM_REMOVE)) {
        // Messages are not dispatched here, so a WM_COMMAND in the record can only come from this
        // call, which sends it directly to the window.
        translated += TranslateAcceleratorA(window, table, &m);
    }
    EXPECT_EQ(translated, 1) << "Enter alone is no command";
    std::vector<RecordedMessage> commands;
    for (const RecordedMessage& r : received()) {
        if (r.message == WM_COMMAND) {
            commands.push_back(r);
        }
    }
    ASSERT_EQ(commands.size(), 1u);
    // The low word carries the command from the table and the high word its origin: 65536 + 32771
    // = 98307 in all.
    EXPECT_EQ(LOWORD(commands[0].wParam), 32771);
    EXPECT_EQ(HIWORD(commands[0].wParam), 1) << "sent by an accelerator";
}

TEST_F(Win32WindowsTest, stringAndIconResourcesComeFromTheProgramsTables)
{
    static const Win32_StringResource title(9344, "Duskfall");
    char buffer[5];
    // Five bytes hold four characters and the terminator, so the text is cut to "Dusk". The result
    // leaves out the terminator, and an unknown number gives 0.
    EXPECT_EQ(LoadStringA(nullptr, 9344, buffer, sizeof buffer), 4);
    EXPECT_STREQ(buffer, "Dusk");
    EXPECT_EQ(LoadStringA(nullptr, 9345, buffer, sizeof buffer), 0);

    // The icon is given a bare pointer to these 256 pixels, so they are static like the icon and
    // stay valid as long as it does.
    static const std::vector<std::uint32_t> pixels(16 * 16, 0xFF203040u);
    static const Win32_IconResource icon(9128, 16, pixels.data());
    const HICON loaded = LoadIconA(nullptr, MAKEINTRESOURCEA(9128));
    ASSERT_NE(loaded, nullptr);
    const HWND window = create();
    // No icon was set before, so the first answer is 0; sending the same icon again must return
    // it.
    EXPECT_EQ(SendMessageA(window, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(loaded)), 0);
    EXPECT_EQ(SendMessageA(window, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(loaded)),
              reinterpret_cast<LRESULT>(loaded))
        << "answers the icon it replaced";
}
} // namespace
