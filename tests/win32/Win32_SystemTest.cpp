/*
 * Exercises Win32 calls that need no window, on a host that may have no desktop: message boxes,
 * shell documents, text conversion, thread priority and key codes. The table-driven tests name the
 * current row with SCOPED_TRACE, so a failure tells which case broke. The environment variables,
 * the message box hook and the verbose callback of Sys are shared by the whole process, so a test
 * that changes one sets it back once it is done with it.
 */
#include <windows.h>

#include "Win32_Hooks.h"
#include "Win32_KeyTable.h"

#include "O_System.h"

#include "tests/support/ScopedEnvironment.h"
#include "tests/support/ScratchDir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
struct BoxCase
{
    const char* name;
    UINT type;
    // Expected when nobody can press a button: the one that gives up where the box has it,
    // otherwise IDOK as the sole button.
    int headlessAnswer;
};

constexpr BoxCase kBoxes[] = {
    {"fatal report", MB_OK | MB_ICONSTOP, IDOK},
    {"insert the disc", MB_RETRYCANCEL | MB_ICONEXCLAMATION, IDCANCEL},
    {"a question", MB_OKCANCEL | MB_ICONQUESTION, IDCANCEL},
};

TEST(Win32SystemTest, messageBoxesGoToStandardErrorAndGiveUpWithoutADesktop)
{
    const ScopedEnvironment noDisplay("DISPLAY", nullptr);
    const ScopedEnvironment noWayland("WAYLAND_DISPLAY", nullptr);
    for (const BoxCase& row : kBoxes) {
        SCOPED_TRACE(row.name);
        testing::internal::CaptureStderr();
        // The percent sign checks that the text is never used as a format string. Title, colon and
        // space go in front, and one newline is added at the end.
        EXPECT_EQ(MessageBoxA(nullptr, "Exception:\n100% wrong\n\nClosing...", "Duskfall", row.type),
                  row.headlessAnswer);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "Duskfall: Exception:\n100% wrong\n\nClosing...\n");
    }

    std::vector<UINT> asked;
    win32_setMessageBoxHook([&asked](const char*, const char*, UINT type) {
        asked.push_back(type);
        // Differs from the IDCANCEL such a box gives without a desktop, so the result proves that
        // the hook's answer is passed on.
        return IDRETRY;
    });
    testing::internal::CaptureStderr();
    EXPECT_EQ(MessageBoxA(nullptr, "Please insert the disc", "Duskfall", MB_RETRYCANCEL), IDRETRY);
    EXPECT_FALSE(testing::internal::GetCapturedStderr().empty()) << "written also when a hook answers";
    // The hook holds a reference to the local vector, so it must be cleared before this test
    // returns.
    win32_setMessageBoxHook({});
    EXPECT_EQ(asked, (std::vector<UINT>{MB_RETRYCANCEL}));
}

// A function-local static, because the callback lambda captures nothing and needs a place to
// write. It outlives a test, so users clear it first.
std::vector<std::string>& verboseLines()
{
    static std::vector<std::string> lines;
    return lines;
}

TEST(Win32SystemTest, shellOpensOnlyExistingDocumentsAndOnlyOnADesktop)
{
    const ScratchDir dir{"order.htm"};
    const std::string document = (dir.path() / "order.htm").string();
    const std::string missing = (dir.path() / "missing.htm").string();
    const ScopedEnvironment ci("CI", "true");
    verboseLines().clear();
    const O_System::VerboseCallback previous =
        Sys.setVerboseCallback([](const char* t) { verboseLines().emplace_back(t); });
    const bool wasCeased = Sys.isVerboseCeased();
    // Logging must be on, or the line counted below would never reach the callback.
    Sys.ceaseVerbose(0);

    // The missing file goes first and must log nothing: the single line found after both calls has
    // to name order.htm.
    EXPECT_EQ(ShellExecuteA(nullptr, "Open", missing.c_str(), nullptr, nullptr, SW_SHOW),
              reinterpret_cast<HINSTANCE>(static_cast<INT_PTR>(SE_ERR_FNF)));
    // ShellExecuteA packs a status into a handle, and values above 32 mean success, hence the cast
    // to a number.
    const auto result =
        reinterpret_cast<INT_PTR>(ShellExecuteA(nullptr, "Open", document.c_str(), nullptr, nullptr, 5));
    EXPECT_GT(result, 32) << "nothing to do is no failure";
    ASSERT_EQ(verboseLines().size(), 1u);
    EXPECT_NE(verboseLines()[0].find("order.htm"), std::string::npos);

    Sys.ceaseVerbose(wasCeased ? 1 : 0);
    Sys.setVerboseCallback(previous);
}

struct WideCase
{
    const char* name;
    const char* text;
    std::wstring expected;
};

TEST(Win32SystemTest, multiByteTextBecomesWideCharacters)
{
    // Valid UTF-8 is decoded, so the six bytes of the second row become four characters. Bytes
    // that form no valid sequence are taken one by one as Latin-1: a lone E9 becomes U+00E9.
    const WideCase cases[] = {
        {"plain", "intro.avi", L"intro.avi"},
        {"UTF-8", "d\xC3\xA9j\xC3\xA0", L"d\u00e9j\u00e0"},
        {"a lone Latin-1 byte", "caf\xE9.avi", L"caf\u00e9.avi"},
        {"cut sequence", "x\xC3", L"x\u00c3"},
    };
    for (const WideCase& row : cases) {
        SCOPED_TRACE(row.name);
        WCHAR buffer[MAX_PATH];
        // Length -1 means the text ends at its terminator, which is converted and counted too:
        // "intro.avi" gives 9 + 1 = 10.
        const int n = MultiByteToWideChar(CP_ACP, 0, row.text, -1, buffer, MAX_PATH);
        ASSERT_EQ(n, static_cast<int>(row.expected.size()) + 1) << "the terminator counts";
        EXPECT_EQ(std::wstring(buffer), row.expected);
    }
    // One short of the four characters that "abc" needs with its terminator.
    WCHAR small[3];
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "abc", -1, small, 3), 0) << "does not fit";
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "abc", -1, nullptr, 0), 4) << "the size needed";
}

TEST(Win32SystemTest, threadPriorityIsKeptForTheCallingThread)
{
    const HANDLE self = GetCurrentThread();
    EXPECT_TRUE(SetThreadPriority(self, THREAD_PRIORITY_ABOVE_NORMAL)) << "a refused raise is no failure";
    // Reads back the requested value, even where the system refused the raise.
    EXPECT_EQ(GetThreadPriority(self), THREAD_PRIORITY_ABOVE_NORMAL);
    EXPECT_TRUE(SetThreadPriority(self, THREAD_PRIORITY_NORMAL));
    EXPECT_EQ(GetThreadPriority(self), THREAD_PRIORITY_NORMAL);
    EXPECT_NE(GetCurrentThreadId(), 0u);
}

struct KeyCodeCase
{
    int virtualKey;
    int directInputCode;
};

// The DirectInput codes the game's bindings and input.txt name (set-1 code, plus 0x80 when extended).
constexpr KeyCodeCase kDirectInputCodes[] = {
    {VK_ESCAPE, 1},  {'1', 2},          {VK_BACK, 14},      {VK_TAB, 15},    {'Q', 16},
    {VK_RETURN, 28}, {VK_LCONTROL, 29}, {'A', 30},          {VK_LSHIFT, 42}, {'C', 46},
    {VK_RSHIFT, 54}, {VK_LMENU, 56},    {VK_SPACE, 57},     {VK_F1, 59},     {VK_F10, 68},
    {VK_F11, 87},    {VK_F12, 88},      {VK_RCONTROL, 157}, {VK_RMENU, 184}, {VK_PAUSE, 197},
    {VK_UP, 200},    {VK_LEFT, 203},    {VK_RIGHT, 205},    {VK_DOWN, 208},  {VK_LWIN, 219},
};

TEST(Win32SystemTest, keyTableGivesTheDirectInputCodesOfTheKeys)
{
    for (const KeyCodeCase& row : kDirectInputCodes) {
        SCOPED_TRACE(row.virtualKey);
        const Win32_KeyInfo* key = Win32_KeyTable::ofVirtualKey(row.virtualKey);
        ASSERT_NE(key, nullptr);
        // Left and right Control differ only by the extended flag: 29 against 29 + 128 = 157.
        EXPECT_EQ(key->scanCode + (key->extended ? 0x80 : 0), row.directInputCode);
        // Compares pointers: both lookups must reach the same table entry, not an equal copy.
        EXPECT_EQ(Win32_KeyTable::ofSdlScancode(key->sdlScancode), key);
    }
    // The code without a side stands for the left key, while sharedVirtualKey goes the other way
    // and drops the side.
    EXPECT_EQ(Win32_KeyTable::ofVirtualKey(VK_MENU), Win32_KeyTable::ofVirtualKey(VK_LMENU));
    EXPECT_EQ(Win32_KeyTable::sharedVirtualKey(VK_RSHIFT), VK_SHIFT);
    EXPECT_EQ(Win32_KeyTable::ofSdlScancode(-1), nullptr);
}
} // namespace
