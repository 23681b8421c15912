// Loading and unloading the plug-in through the engine: what it registers on a good machine, and what stays
// behind (nothing) when Direct3D 8 is missing, broken or has no usable adapter.

#include "tests/d3d8driver/D3DDriverFixture.h"

#include "winbase.h"

#include <dlfcn.h>

#include <filesystem>

namespace {

// Collects the level IDs in the order the driver lists them, so comparing the result with a vector
// checks the order as well as the set.
std::vector<int> levelIds(const P_Driver& driver)
{
    std::vector<int> ids;
    for (auto* l = driver.getFirstHWAccelerationLevel(); l; l = driver.getNextHWAccelerationLevel(l)) {
        ids.push_back(l->getID());
    }
    return ids;
}

// Counts by walking the device's own list. A null first driver gives 0, which is how the tests see
// a load that registered nothing.
int driverCount(const P_Device& device)
{
    int count = 0;
    for (P_Driver* d = device.getFirstDriver(); d; d = device.getNextDriver(d)) {
        ++count;
    }
    return count;
}

// Holds "D3D8.DLL" open for the test, so the plug-in's load and free only move the module's count: after
// the plug-in let go, the test's own FreeLibrary is the last one.
class D3D8LibraryWatch
{
public:
    // Takes one count on the module. The handle is null if the library cannot be loaded, and the
    // destructor then does nothing.
    D3D8LibraryWatch() : m_module(LoadLibraryA("D3D8.DLL")) {}
    // Frees until FreeLibrary reports failure, so counts left over when a test ends early do not
    // carry into the next test. After pluginFreedItsReference the handle is null and the loop is
    // skipped.
    ~D3D8LibraryWatch()
    {
        if (m_module) {
            while (FreeLibrary(m_module)) {
            }
        }
    }
    D3D8LibraryWatch(const D3D8LibraryWatch&) = delete;
    D3D8LibraryWatch& operator=(const D3D8LibraryWatch&) = delete;

    // The first FreeLibrary gives back the test's own count and the second must fail because none
    // is left. If the plug-in had kept one, the second call would succeed and the answer would be
    // false. Call it once, after the device is reset: a loaded plug-in still holds its count, and
    // the handle is cleared here.
    bool pluginFreedItsReference()
    {
        const bool last = FreeLibrary(m_module) && !FreeLibrary(m_module);
        m_module = nullptr;
        return last;
    }

private:
    HMODULE m_module;
};

class D3DDriverLoadTest : public D3DDriverTest
{
};

TEST_F(D3DDriverLoadTest, registersTheAdapterItsLevelsAndTheCPUDriver)
{
    // A first load and unload grows the process's one-time lists (the engine's registry, the library
    // tables); what is counted is the load after it.
    load();
    m_device.reset();
    // News minus deletes with no device loaded. The same difference is taken again at the end,
    // also after a reset, so a surplus there is memory the second load did not give back.
    const std::int64_t outstanding = O_Memory::getNewCount() - O_Memory::getDeleteCount();
    {
        // Taken before the load, so that the module is already open when the plug-in asks for it.
        D3D8LibraryWatch watch;
        P_Device& device = load();

        // An ASSERT, because the lines below dereference the first driver.
        ASSERT_EQ(driverCount(device), 1);
        P_Driver* driver = device.getFirstDriver();
        EXPECT_STREQ(driver->getName(), "DX8 Direct3D Onboard");
        EXPECT_EQ(driver->getDriverID(), 1);
        EXPECT_EQ(driver->getAPI_ID(), 1);
        // The stand-in's identifier: driver version 8.1.0.1, its file name and description.
        EXPECT_STREQ(driver->getVersionText(), "8.1.0.1");
        EXPECT_STREQ(driver->getFileName(), "libd3d8.so");
        EXPECT_NE(std::string(driver->getDescription()), "");
        EXPECT_EQ(levelIds(*driver), (std::vector<int>{3, 4}));
        EXPECT_STREQ(level(*driver, 3)->getName(), "D3D HAL");
        EXPECT_STREQ(level(*driver, 4)->getName(), "D3D HAL HW T&L");
        const P_DriverCaps* hal = level(*driver, 3)->getDriverCaps();
        const P_DriverCaps* tnl = level(*driver, 4)->getDriverCaps();
        ASSERT_NE(hal, nullptr);
        ASSERT_NE(tnl, nullptr);
        EXPECT_NE(hal, tnl) << "every level has a fresh record";
        EXPECT_TRUE(hal->m_hardware);
        EXPECT_FALSE(hal->m_transformAndLighting);
        EXPECT_TRUE(tnl->m_transformAndLighting);
        EXPECT_FALSE(tnl->m_pureDevice);
        EXPECT_TRUE(tnl->canRenderToWindow());
        // The headless adapter's three sizes in 16 and 32 bits, each with the default and its own rate.
        ASSERT_EQ(tnl->getDisplayModeCount(), 6);
        const P_DisplayMode* mode = tnl->findDisplayMode(640, 480, 32);
        ASSERT_NE(mode, nullptr);
        EXPECT_EQ(mode->getRefreshRates(), (std::vector<int>{P_DisplayMode::REFRESHRATE_DEFAULT, 60}));
        ASSERT_GE(mode->getZBufferFormatCount(), 2);
        // Index 0 matters here: the 24-bit depth format with stencil has to come first in the
        // mode's list.
        EXPECT_EQ(mode->getZBufferFormat(0)->deviceFormat, std::uint32_t(D3DFMT_D24S8));
        EXPECT_EQ(mode->getZBufferFormat(0)->stencilMask, 0xFFu);

        P_CPUDriver* cpu = device.getFirstCPUDriver();
        ASSERT_NE(cpu, nullptr);
        EXPECT_EQ(device.getNextCPUDriver(cpu), nullptr);
        EXPECT_STREQ(cpu->getName(), "D3D8");
        EXPECT_EQ(cpu->getID(), 1);
        EXPECT_EQ(cpu->getAPI_ID(), 1);
        // The static accessor and the device's list must lead to the same object, not to two equal
        // ones.
        EXPECT_EQ(P_CPUDriver::getD3DCPUDriver(), cpu);

        // Unloads before the watch is asked. The driver, level, mode and CPU pointers taken above
        // must not be used after this.
        m_device.reset();
        EXPECT_TRUE(watch.pluginFreedItsReference());
    }
    EXPECT_EQ(O_Memory::getNewCount() - O_Memory::getDeleteCount(), outstanding) << "unloading freed everything";
    // Nothing clears the lines after SetUp, so this covers both loads and both unloads.
    EXPECT_TRUE(verboseLines().empty());
}

// One machine set-up and what a load on it must leave behind.
struct LoadCase
{
    // Becomes the suffix of the generated test's name, so it must be unique and made of letters
    // and digits.
    const char* name;
    // Runs after SetUp has reset the faults and before the plug-in is loaded. TearDown resets them
    // again, so a case cannot affect the next one.
    std::function<void()> arrange;
    // Whether the plug-in stays: if so there is a CPU driver and one plug-in file, otherwise
    // neither.
    bool loads;
    int drivers;
    std::vector<std::string> lines; // the verbose output, in order
};

// GoogleTest finds this by argument type and prints the case's name in failure messages instead of
// its raw bytes.
void PrintTo(const LoadCase& c, std::ostream* os)
{
    *os << c.name;
}

class D3DDriverLoadTable : public D3DDriverTest, public ::testing::WithParamInterface<LoadCase>
{
};

TEST_P(D3DDriverLoadTable, leavesOnlyWhatAUsableAdapterRegistered)
{
    const LoadCase& c = GetParam();
    c.arrange();
    D3D8LibraryWatch watch;
    P_Device& device = load();

    EXPECT_EQ(driverCount(device), c.drivers);
    EXPECT_EQ(device.getFirstCPUDriver() != nullptr, c.loads);
    EXPECT_EQ(device.getPluginFiles().size(), c.loads ? 1u : 0u);
    // Checked while the device is still alive, so the release must have happened during the failed
    // load and not in the device's destructor.
    if (!c.loads) {
        EXPECT_EQ(D3D8_Test::liveObjects(), m_liveBefore) << "Direct3D was released before the load failed";
        EXPECT_EQ(D3D8_Test::latestDirect3D(), nullptr);
    }
    m_device.reset();
    EXPECT_TRUE(watch.pluginFreedItsReference());
    // Compared after the unload, so extra, missing or reordered lines from either the load or the
    // unload fail the case.
    EXPECT_EQ(verboseLines(), c.lines);
}

// The two adapter faults differ in reach. Failing device caps drops just that adapter, silently,
// and the load fails only when no adapter is left. A failing identifier ends the whole load:
// adapter 0 is usable in that case, yet no driver remains, and the error is reported first by the
// constructor and then by dllMain.
INSTANTIATE_TEST_SUITE_P(
    Machines, D3DDriverLoadTable,
    ::testing::Values(LoadCase{"createAnswersNull", [] { D3D8_Test::failDirect3DCreate(true); }, false, 0, {}},
                      LoadCase{"noAdapter", [] { D3D8_Test::setAdapterCount(0); }, false, 0, {}},
                      LoadCase{"onlyTheFirstOfTwoAdaptersPasses",
                               [] {
                                   D3D8_Test::setAdapterCount(2);
                                   D3D8_Test::failDeviceCaps(1, D3DERR_NOTAVAILABLE);
                               },
                               true,
                               1,
                               {}},
                      LoadCase{"twoAdaptersPass", [] { D3D8_Test::setAdapterCount(2); }, true, 2, {}},
                      LoadCase{"everyAdapterFails",
                               [] {
                                   D3D8_Test::setAdapterCount(2);
                                   D3D8_Test::failDeviceCaps(0, D3DERR_NOTAVAILABLE);
                                   D3D8_Test::failDeviceCaps(1, D3DERR_NOTAVAILABLE);
                               },
                               false,
                               0,
                               {}},
                      LoadCase{
                          "secondAdapterCannotBeIdentified",
                          [] {
                              D3D8_Test::setAdapterCount(2);
                              D3D8_Test::failAdapterIdentifier(1, D3DERR_INVALIDCALL);
                          },
                          false,
                          0,
                          {"P_D3D constructor - internal error - GetAdapterIdentifier failed : D3DERR_INVALIDCALL\n",
                           "D3D driver dllMain - internal error - GetAdapterIdentifier failed : D3DERR_INVALIDCALL\n"}},
                      LoadCase{"processorLacksCaps", [] { setenv("DUSKFALL_CPU_NOCAPS", "1", 1); }, false, 0, {}}),
    [](const ::testing::TestParamInfo<LoadCase>& info) { return std::string(info.param.name); });

// Adapters count from 0 and driver IDs from 1, so adapter 1 becomes driver 2.
TEST_F(D3DDriverLoadTest, secondAdapterIsRegisteredAsExternal)
{
    D3D8_Test::setAdapterCount(2);
    P_Device& device = load();
    P_Driver* second = device.getNextDriver(device.getFirstDriver());
    ASSERT_NE(second, nullptr);
    EXPECT_STREQ(second->getName(), "DX8 Direct3D External");
    EXPECT_EQ(second->getDriverID(), 2);
    EXPECT_EQ(static_cast<P_D3D*>(second)->getAdapter(), 1u);
}

TEST_F(D3DDriverLoadTest, unknownErrorCodesGetTheFallbackDescription)
{
    // The top bit is set, so the signed HRESULT is negative and counts as a failure.
    D3D8_Test::failAdapterIdentifier(0, HRESULT(0x80041234));
    P_Device& device = load();
    EXPECT_EQ(device.getFirstDriver(), nullptr);
    // The fragment names dllMain, so the constructor's own line for the same error is not counted.
    EXPECT_EQ(linesContaining("D3D driver dllMain - internal error - GetAdapterIdentifier failed : "
                              "(D3DXGetErrorString failed to return description)\n"),
              1);
}

TEST_F(D3DDriverLoadTest, unloadWithAnOutstandingReferenceReportsItAndStillFreesTheLibrary)
{
    D3D8LibraryWatch watch;
    load();
    IDirect3D8* direct3D = D3D8_Test::latestDirect3D();
    ASSERT_NE(direct3D, nullptr);
    // This extra reference keeps the object alive through the unload, which then finds a count of
    // 1 where it expects 0.
    direct3D->AddRef();

    m_device.reset();
    EXPECT_EQ(verboseLines(), (std::vector<std::string>{"P_D3D::deinitialize - D3D ref count 1\n"}));
    EXPECT_TRUE(watch.pluginFreedItsReference());
    // Gives back the reference taken above. It must be the last one, or TearDown would find a live
    // Direct3D object.
    EXPECT_EQ(direct3D->Release(), 0u);
}

// A Direct3D 8 library that is missing, or that lacks its one export, is a module of the test tree.
class D3DDriverModuleTest : public D3DDriverTest
{
};

TEST_F(D3DDriverModuleTest, missingLibraryFailsTheLoadQuietly)
{
    const std::filesystem::path empty = std::filesystem::path(DF_FAKE_D3D8_FOLDER) / "empty";
    // The folder exists but holds no library, so the module search has nothing to find.
    std::filesystem::create_directories(empty);
    ScopedEnvironment modules("DUSKFALL_MODULE_PATH", empty.c_str());
    P_Device& device = load();
    EXPECT_EQ(device.getFirstDriver(), nullptr);
    EXPECT_EQ(device.getFirstCPUDriver(), nullptr);
    EXPECT_TRUE(device.getPluginFiles().empty());
    EXPECT_TRUE(verboseLines().empty());
}

TEST_F(D3DDriverModuleTest, libraryWithoutTheExportIsFreedAgain)
{
    ScopedEnvironment modules("DUSKFALL_MODULE_PATH", DF_FAKE_D3D8_FOLDER);
    P_Device& device = load();
    EXPECT_EQ(device.getFirstDriver(), nullptr);
    EXPECT_TRUE(device.getPluginFiles().empty());
    EXPECT_TRUE(verboseLines().empty());
    const std::string fake = std::string(DF_FAKE_D3D8_FOLDER) + "/libd3d8.so";
    // RTLD_NOLOAD returns a handle only if the library is already resident and never loads it, so
    // null proves it is gone. The device is still alive here, so the failed load itself let go.
    EXPECT_EQ(dlopen(fake.c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr) << "the library was unloaded";
}

TEST_F(D3DDriverLoadTest, driverExceptionsThrownInsideThePluginAreCaughtByTheirClass)
{
    P_D3D& driver = openWindow();
    // Leaves the window mode that openWindow set, so the next setWindowMode has to create a device
    // and can meet the armed failure.
    driver.restoreDisplayMode();
    D3D8_Test::failAllocations(0, 1, E_OUTOFMEMORY);
    bool caughtAsFailed = false;
    try {
        driver.setWindowMode(m_window, 640, 480, nullptr, false, P_DisplayMode::MULTISAMPLE_NONE, false);
    } catch (P_DriverException_Failed* e) {
        // Catching by a base class and then casting down both need the plug-in's type information
        // to match the test's across the library boundary.
        caughtAsFailed = dynamic_cast<P_DriverException_DirectDrawError*>(e) != nullptr;
        EXPECT_STREQ(e->getErrorMessage(), "setWindow - creating the device failed : E_OUTOFMEMORY");
    }
    EXPECT_TRUE(caughtAsFailed);

    D3D8_Test::failAllocations(0, 1, E_OUTOFMEMORY);
    // Stays null if nothing is thrown, which makes the comparison below fail.
    const char* text = nullptr;
    try {
        driver.setWindowMode(m_window, 640, 480, nullptr, false, P_DisplayMode::MULTISAMPLE_NONE, false);
    } catch (O_Exception* e) {
        text = e->getErrorMessage();
    }
    EXPECT_STREQ(text, "setWindow - creating the device failed : E_OUTOFMEMORY");
    EXPECT_EQ(driver.getD3DDevice(), nullptr);
}

} // namespace
