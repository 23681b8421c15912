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

HMODULE attachingSeen = nullptr; // the loader's attaching module, as the last attach saw it
} // namespace

extern "C" __attribute__((visibility("default"))) void win32TestModuleCalled(const char* module, DWORD reason)
{
    if (reason == DLL_PROCESS_ATTACH) {
        attachingSeen = win32_attachingModule();
    }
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
    EXPECT_EQ(calls(), (std::vector<std::string>{"module attach", "unload hook", "module detach"}));
    EXPECT_FALSE(FreeLibrary(module));
}

TEST_F(Win32ModulesTest, aRefusedAttachIsDetachedAndUnloaded)
{
    EXPECT_EQ(LoadLibraryA("Win32TestRefusing.dll"), nullptr);
    EXPECT_EQ(calls(), (std::vector<std::string>{"refusing attach", "unload hook", "refusing detach"}));
}

// The hook deletes what a module registered, and those objects may still use what the module's detach releases:
// on every way out the hook runs first, with the module's code still there and its detach not yet sent.
void onUnloadCallingTheModule(HMODULE module)
{
    const auto answer = reinterpret_cast<int (*)()>(GetProcAddress(module, "win32TestModuleAnswer"));
    calls().push_back("unload hook, module answers " + std::to_string(answer ? answer() : 0));
}

TEST_F(Win32ModulesTest, theUnloadHookRunsBeforeTheDetachOnEveryWayOut)
{
    struct Case
    {
        const char* name;
        bool attaches;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {"win32testmodule.dll", true, {"module attach", "unload hook, module answers 42", "module detach"}},
        {"win32testrefusing.dll", false, {"refusing attach", "unload hook, module answers 42", "refusing detach"}},
    };
    win32_setModuleUnloadHook(&onUnloadCallingTheModule);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        calls().clear();
        attachingSeen = nullptr;
        const HMODULE module = LoadLibraryA(c.name);
        EXPECT_EQ(module != nullptr, c.attaches);
        EXPECT_NE(attachingSeen, nullptr) << "the attach knows which module it is";
        EXPECT_EQ(win32_attachingModule(), nullptr) << "and only while it runs";
        if (module) {
            EXPECT_EQ(attachingSeen, module);
            EXPECT_TRUE(FreeLibrary(module));
        } else {
            EXPECT_STREQ(win32_moduleLoadError(), "") << "a refusal is no load failure";
        }
        EXPECT_EQ(calls(), c.calls);
    }
}

TEST_F(Win32ModulesTest, aPathIsLoadedAsItStandsAndAFailureKeepsItsReason)
{
    char own[MAX_PATH];
    const HMODULE probe = LoadLibraryA("win32testmodule.dll");
    ASSERT_NE(probe, nullptr);
    ASSERT_GT(GetModuleFileNameA(probe, own, MAX_PATH), 0u);
    const HMODULE byPath = LoadLibraryA(own);
    EXPECT_EQ(byPath, probe) << "the same file by its path is the same module";
    EXPECT_TRUE(FreeLibrary(byPath));
    EXPECT_TRUE(FreeLibrary(probe));

    const ScratchDir folder;
    const std::string missing = (folder.path() / "libNotThere.so").string();
    EXPECT_EQ(LoadLibraryA(missing.c_str()), nullptr);
    EXPECT_NE(std::string(win32_moduleLoadError()).find("libNotThere.so"), std::string::npos)
        << "the name as given, not mapped: " << win32_moduleLoadError();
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
