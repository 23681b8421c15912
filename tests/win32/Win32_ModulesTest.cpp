#include <windows.h>

#include "Win32_Hooks.h"

#include "tests/support/ScopedEnvironment.h"
#include "tests/support/ScratchDir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
std::vector<std::string>& calls()
{
    static std::vector<std::string> seen;
    return seen;
}
} // namespace

extern "C" __attribute__((visibility("default"))) void win32TestModuleCalled(const char* module, DWORD reason)
{
    calls().push_back(std::string(module) + (reason == DLL_PROCESS_ATTACH ? " attach" : " detach"));
}

namespace {
void onUnload(HMODULE)
{
    calls().push_back("unload hook");
}

class Win32ModulesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        calls().clear();
        m_previousHook = win32_setModuleUnloadHook(&onUnload);
    }
    void TearDown() override { win32_setModuleUnloadHook(m_previousHook); }

    Win32_ModuleUnloadHook m_previousHook = nullptr;
};

TEST_F(Win32ModulesTest, aModuleIsAttachedOnceAndDetachedByItsLastFree)
{
    const HMODULE module = LoadLibraryA("WIN32TESTMODULE.DLL");
    ASSERT_NE(module, nullptr) << "found beside the executable by its Windows name";
    EXPECT_EQ(LoadLibraryA("win32testmodule.dll"), module);
    EXPECT_EQ(calls(), (std::vector<std::string>{"module attach"}));

    const auto answer = reinterpret_cast<int (*)()>(GetProcAddress(module, "win32TestModuleAnswer"));
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer(), 42);
    EXPECT_EQ(GetProcAddress(module, "nothingOfThatName"), nullptr);
    char path[MAX_PATH];
    ASSERT_GT(GetModuleFileNameA(module, path, MAX_PATH), 0u);
    EXPECT_NE(std::string(path).find("/libwin32testmodule.so"), std::string::npos);

    EXPECT_TRUE(FreeLibrary(module));
    EXPECT_EQ(calls().size(), 1u) << "still loaded once";
    EXPECT_TRUE(FreeLibrary(module));
    EXPECT_EQ(calls(), (std::vector<std::string>{"module attach", "module detach", "unload hook"}));
    EXPECT_FALSE(FreeLibrary(module));
}

TEST_F(Win32ModulesTest, aRefusedAttachIsDetachedAndUnloaded)
{
    EXPECT_EQ(LoadLibraryA("Win32TestRefusing.dll"), nullptr);
    EXPECT_EQ(calls(), (std::vector<std::string>{"refusing attach", "refusing detach", "unload hook"}));
}

TEST_F(Win32ModulesTest, theDirect3DProbeFindsTheStandInUnlessTheModulePathHidesIt)
{
    const HMODULE direct3D = LoadLibraryA("D3D8.DLL");
    ASSERT_NE(direct3D, nullptr);
    EXPECT_NE(GetProcAddress(direct3D, "Direct3DCreate8"), nullptr);
    EXPECT_TRUE(FreeLibrary(direct3D));

    const ScratchDir empty;
    const ScopedEnvironment path("DUSKFALL_MODULE_PATH", empty.path().c_str());
    EXPECT_EQ(LoadLibraryA("D3D8.DLL"), nullptr);
    EXPECT_EQ(LoadLibraryA(""), nullptr);
    EXPECT_EQ(calls(), (std::vector<std::string>{"unload hook"})) << "a library without DllMain loads plainly";
}

TEST_F(Win32ModulesTest, theProgramsOwnModuleIsTheExecutable)
{
    char path[MAX_PATH];
    const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
    ASSERT_GT(length, 0u);
    EXPECT_EQ(std::string(path).substr(std::string(path).rfind('/') + 1), "win32_tests");
    EXPECT_EQ(GetModuleHandleA(nullptr), GetModuleHandleA(nullptr));
    char small[4];
    EXPECT_EQ(GetModuleFileNameA(nullptr, small, sizeof small), 3u) << "cut to the buffer";
    EXPECT_EQ(small[3], '\0');
}
} // namespace
