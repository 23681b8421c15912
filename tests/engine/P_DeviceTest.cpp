/*
 * Checks how the device finds driver plug-ins, loads them and lets them go. Building a P_Device
 * reads the driver path, attaches each plug-in and links the drivers it registers; destroying it
 * deletes those drivers before the plug-in is detached. The recording plug-in writes its calls to
 * a shared log and counts its live objects, so the tests can check order and leaks. Path,
 * configuration and environment must therefore be set before the device is built.
 */
#include "P_Device.h"
#include "P_CPUDriver.h"
#include "P_Driver.h"
#include "P_DriverCaps.h"
#include "P_DriverException.h"
#include "tests/engine/EngineTestSupport.h"
#include "tests/support/ScratchDir.h"

#include "O_System.h"

#include <filesystem>
#include <string>
#include <vector>

namespace {

std::vector<std::string> driverNames(const P_Device& device)
{
    std::vector<std::string> names;
    for (P_Driver* d = device.getFirstDriver(); d; d = device.getNextDriver(d)) {
        names.emplace_back(d->getName());
    }
    return names;
}

// Filled by the verbose callback; the fixture empties it before each test.
std::vector<std::string> verboseLines;
void collectVerbose(const char* text)
{
    verboseLines.emplace_back(text);
}

class PDeviceTest : public EngineTest
{
protected:
    void SetUp() override
    {
        // The base class resets the recording configuration first, so a test's own changes start
        // from the defaults. TearDown undoes the steps in the opposite order.
        EngineTest::SetUp();
        verboseLines.clear();
        m_previousCallback = Sys.setVerboseCallback(collectVerbose);
    }
    void TearDown() override
    {
        Sys.setVerboseCallback(m_previousCallback);
        EngineTest::TearDown();
    }

    // Looks for a fragment in any line, so the tests do not depend on the full wording of a
    // message.
    bool verboseMentions(const std::string& fragment) const
    {
        for (const std::string& line : verboseLines) {
            if (line.find(fragment) != std::string::npos) {
                return true;
            }
        }
        return false;
    }

    O_System::VerboseCallback m_previousCallback = nullptr;
};

TEST_F(PDeviceTest, loadsThePluginAndListsItsDriversLevelsAndCPUDriver)
{
    // Added before the device exists, because the plug-in registers its adapters while the
    // constructor loads it.
    RecordingConfig::current().adapters.push_back(
        {"Second Adapter", 2, {{P_Driver::HWACCELERATION_SOFTWARE, "Second Software"}}});
    DriverPathScope path(RecordingEngine::pluginPath());
    P_Device device;

    EXPECT_EQ(driverNames(device), (std::vector<std::string>{"Recording Adapter", "Second Adapter"}));
    P_Driver* first = device.getFirstDriver();
    EXPECT_EQ(first->getDriverID(), 1);
    EXPECT_EQ(first->getDevice(), &device);
    std::vector<int> levels;
    for (auto* l = first->getFirstHWAccelerationLevel(); l; l = first->getNextHWAccelerationLevel(l)) {
        levels.push_back(l->getID());
        EXPECT_NE(l->getDriverCaps(), nullptr);
    }
    EXPECT_EQ(levels, (std::vector<int>{3, 4}));

    const P_DriverCaps* caps = first->getFirstHWAccelerationLevel()->getDriverCaps();
    ASSERT_EQ(caps->getDisplayModeCount(), 4);
    const P_DisplayMode* mode = caps->getDisplayMode(2);
    EXPECT_EQ(mode->getWidth(), 800);
    EXPECT_EQ(mode->getBitsPerPixel(), 32);
    EXPECT_EQ(mode->getMultiSampleModes(), (std::vector<int>{P_DisplayMode::MULTISAMPLE_NONE, 2, 4}));
    EXPECT_EQ(mode->getZBufferFormatCount(), 2);
    EXPECT_EQ(mode->getTextureFormatCount(), 8);
    EXPECT_EQ(mode->getColorFormat(P_DisplayMode::COLOR_MAXIMUM_ARGB)->alphaMask, 0xFF000000u);
    EXPECT_TRUE(mode->supportsDXT5());
    EXPECT_TRUE(mode->supports32BitTextures());
    EXPECT_TRUE(caps->canRenderToWindow());
    // The search must return the very object from the caps' own list, not just one with equal
    // values.
    EXPECT_EQ(caps->findDisplayMode(1024, 768, 32), caps->getDisplayMode(3));

    P_CPUDriver* cpu = device.getFirstCPUDriver();
    ASSERT_NE(cpu, nullptr);
    EXPECT_STREQ(cpu->getName(), "Recording CPU");
    EXPECT_EQ(cpu->getAPI_ID(), 1);
    EXPECT_EQ(device.getNextCPUDriver(cpu), nullptr);
    EXPECT_EQ(P_CPUDriver::getD3DCPUDriver(), cpu);
    EXPECT_EQ(device.getPluginFiles(), (std::vector<std::string>{RecordingEngine::pluginPath()}));
}

TEST_F(PDeviceTest, destructionDeletesEveryDriverBeforeThePluginIsDetached)
{
    {
        // The path is declared first, so the device is destroyed before it at the end of the
        // block, and the log can be examined afterwards.
        DriverPathScope path(RecordingEngine::pluginPath());
        P_Device device;
        ASSERT_EQ(log().liveObjects(), 2);
        // Clearing here removes the attach call, so the first DllMain found below is the detach.
        log().clear();
    }
    const int driverGone = log().indexOf("~RecordingDriver");
    const int cpuGone = log().indexOf("~RecordingCPUDriver");
    const int detach = log().indexOf("DllMain");
    // These checks come first because a missing entry has a negative index, which would pass the
    // comparisons of order.
    ASSERT_GE(driverGone, 0);
    ASSERT_GE(cpuGone, 0);
    ASSERT_GE(detach, 0);
    // The destructors are code inside the plug-in, so they have to run while it is still loaded.
    EXPECT_LT(driverGone, detach);
    EXPECT_LT(cpuGone, detach);
    EXPECT_EQ(log().calls()[detach].text, "detach");
    EXPECT_EQ(log().liveObjects(), 0);
}

TEST_F(PDeviceTest, aPluginAnsweringFalseLeavesNothingRegisteredOrAlive)
{
    DriverPathScope path(RecordingEngine::failingPluginPath());
    P_Device device;
    EXPECT_EQ(device.getFirstDriver(), nullptr);
    EXPECT_EQ(device.getFirstCPUDriver(), nullptr);
    EXPECT_TRUE(device.getPluginFiles().empty());
    EXPECT_EQ(log().liveObjects(), 0) << "what the plug-in registered was deleted";
    // The argument 1 passes over the attach call, so the deletion is compared with the detach.
    EXPECT_LT(log().indexOf("~RecordingDriver"), log().indexOf("DllMain", 1)) << "deleted before the detach";
    EXPECT_EQ(log().last("DllMain")->text, "failing detach");
}

TEST_F(PDeviceTest, aPluginThatThrowsWhileAttachingIsUndoneAndReported)
{
    // The exception must not leave the device's constructor. It is reported as verbose text, and
    // the device ends up without drivers.
    RecordingConfig::current().attach = RecordingConfig::Attach::Throw;
    DriverPathScope path(RecordingEngine::pluginPath());
    P_Device device;
    EXPECT_EQ(device.getFirstDriver(), nullptr);
    EXPECT_EQ(log().liveObjects(), 0);
    EXPECT_TRUE(verboseMentions("attach fails on purpose"));
}

TEST_F(PDeviceTest, aCPUDriverWithoutTheNeededProcessorFailsTheWholePlugin)
{
    ::setenv("DUSKFALL_CPU_NOCAPS", "1", 1);
    {
        // The variable is set before the device is built and removed after it is gone, so the
        // failure stays within this test.
        DriverPathScope path(RecordingEngine::pluginPath());
        P_Device device;
        EXPECT_EQ(device.getFirstDriver(), nullptr) << "the adapters linked before the failure are deleted too";
        EXPECT_EQ(device.getFirstCPUDriver(), nullptr);
    }
    ::unsetenv("DUSKFALL_CPU_NOCAPS");
    EXPECT_EQ(log().liveObjects(), 0);
}

TEST_F(PDeviceTest, aFolderIsScannedForDriverPluginsOnly)
{
    const ScratchDir dir;
    // The names decide what gets loaded. The first two links and the broken file end in driver.so,
    // while librecording.so does not, although it leads to a working plug-in.
    std::filesystem::create_symlink(RecordingEngine::pluginPath(), dir.path() / "libadriver.so");
    std::filesystem::create_symlink(RecordingEngine::failingPluginPath(), dir.path() / "libzfailingdriver.so");
    std::filesystem::create_symlink(RecordingEngine::pluginPath(), dir.path() / "librecording.so");
    dir.write("libbrokendriver.so", "not a shared object");
    dir.write("readme.txt", "");

    DriverPathScope path(dir.path().string());
    P_Device device;
    // A single adapter shows that librecording.so was passed over, since loading it would have
    // listed the adapter twice.
    EXPECT_EQ(driverNames(device), (std::vector<std::string>{"Recording Adapter"}));
    EXPECT_EQ(device.getPluginFiles(), (std::vector<std::string>{(dir.path() / "libadriver.so").string()}));
    EXPECT_EQ(log().count("DllMain"), 3) << "attach of a, attach and detach of the failing one";
    EXPECT_TRUE(verboseMentions("libbrokendriver.so")) << "a file that does not load is reported";
}

TEST_F(PDeviceTest, anEmptyOrMissingFolderGivesNoDrivers)
{
    DriverPathScope path("/nonexistent/driver/folder");
    P_Device device;
    EXPECT_EQ(device.getFirstDriver(), nullptr);
    EXPECT_TRUE(verboseMentions("/nonexistent/driver/folder"));
}

TEST_F(PDeviceTest, onlyOneDeviceExistsAtATime)
{
    DriverPathScope path("/nonexistent");
    P_Device device;
    EXPECT_EQ(P_Device::getDevice(), &device);
    // The helper fails the test by itself when nothing is thrown, so the returned text is not
    // needed. The failed second device must also leave the registered pointer on the first.
    messageOf<P_DriverException_Failed>([] { P_Device second; });
    EXPECT_EQ(P_Device::getDevice(), &device);
}

TEST_F(PDeviceTest, optionalDiagnosticsFollowTheirSwitches)
{
    DriverPathScope path("/nonexistent");
    P_Device device;
    // Building the device on a missing path already writes a message, which has to go before the
    // lines are compared.
    verboseLines.clear();
    device.runtimeVerbose("runtime %d\n", 1);
    device.materialVerbose("material %d\n", 1);
    device.verbose("always %d\n", 1);
    EXPECT_EQ(verboseLines, (std::vector<std::string>{"always 1\n"}));
    device.setRuntimeVerbose(true);
    device.setMaterialVerbose(true);
    device.runtimeVerbose("runtime %d\n", 2);
    device.materialVerbose("material %d\n", 2);
    // One line is left from before and both switches are now on, so two more make three.
    EXPECT_EQ(verboseLines.size(), 3u);
}

} // namespace
