#include "X_RendererImplementation.h"

#include "settings/DuskfallCommandLine.h"

#include "P_Buffer.h"
#include "P_CPUDriver.h"
#include "P_Device.h"
#include "P_DisplayMode.h"
#include "P_Driver.h"
#include "P_DriverCaps.h"
#include "P_Light.h"
#include "P_Primitive.h"
#include "P_Scene.h"
#include "P_Statistics.h"

#include "G_Image.h"
#include "O_File.h"
#include "O_System.h"

#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include <unistd.h>

namespace {
namespace fs = std::filesystem;

[[noreturn]] void platformNotSelected()
{
    O_Exception::raiseText<X_RendererImplementationException_PlatformNotSelected>(
        "Platform not selected. See settings.");
}

// The user's own data folder, for when the folder the program runs in cannot take screenshots.
fs::path userScreenshotFolder()
{
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    if (dataHome && dataHome[0] == '/') {
        return fs::path(dataHome) / "duskfall" / "screenshots";
    }
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/') {
        return fs::path(home) / ".local" / "share" / "duskfall" / "screenshots";
    }
    return {};
}

// "screenshots" under the current directory (found in any letter case), created when missing; where that is
// not writable (a read-only installation), the user's data folder. Empty when neither can be used.
fs::path screenshotFolder()
{
    const fs::path candidates[] = {fs::path(File.getFullPathName("screenshots")), userScreenshotFolder()};
    for (const fs::path& folder : candidates) {
        if (folder.empty()) {
            continue;
        }
        std::error_code error;
        fs::create_directories(folder, error);
        if (!error && fs::is_directory(folder, error) && ::access(folder.c_str(), W_OK) == 0) {
            return folder;
        }
        Sys.verbose("Screenshot folder %s cannot be used\n", folder.c_str());
    }
    return {};
}

// A tmpName pattern for the folder: a '%' in the folder's own name must not count as a field.
std::string shotPattern(const fs::path& folder)
{
    std::string pattern;
    for (const char c : folder.string()) {
        pattern += c;
        if (c == '%') {
            pattern += '%';
        }
    }
    return pattern + "/shot%04i.tga";
}
} // namespace

X_RendererImplementation::X_RendererImplementation(HWND window)
{
    init(window);
}

X_RendererImplementation::~X_RendererImplementation()
{
    shutdown();
}

void X_RendererImplementation::resetFields()
{
    m_initialised = false;
    m_driver = nullptr;
    m_cpuDriver = nullptr;
    m_window = nullptr;
    m_fullscreen = false;
    m_windowWidth = m_windowHeight = 0;
    m_displayModeSet = false;
    m_clearPending = true;
    m_canRenderToWindow = false;
    m_inScene = false;
    m_videoSettingsLoaded = false;
    m_framerateSmoothness = m_mipmapBias = m_lodBias = m_gamma = 0.0f;
    m_statistics = Statistics{};
}

void X_RendererImplementation::init(HWND window)
{
    shutdown();
    m_initialised = true;
    m_window = window;
    try {
        // The switches go in with the construction: the device probes its drivers there and their lines would
        // be lost if verbosity came afterwards.
        m_device = std::make_unique<P_Device>(DuskfallCommandLine::isRuntimeVerbose(),
                                              DuskfallCommandLine::isMaterialVerbose());
    } catch (...) {
        shutdown();
        throw;
    }
}

void X_RendererImplementation::shutdown()
{
    if (!m_initialised) {
        return;
    }
    if (m_device) {
        deinitDrivers();
        m_device.reset();
    }
    resetFields();
}

void X_RendererImplementation::selectPlatform(const std::os& driverName, int cpuDriverId, int accelerationLevelId)
{
    P_CPUDriver* cpuDriver = m_device->getFirstCPUDriver();
    while (cpuDriver && cpuDriver->getID() != cpuDriverId) {
        cpuDriver = m_device->getNextCPUDriver(cpuDriver);
    }
    if (!cpuDriver) {
        platformNotSelected();
    }
    P_Driver* driver = m_device->getFirstDriver();
    while (driver && std::strcmp(driver->getName(), driverName.c_str()) != 0) {
        driver = m_device->getNextDriver(driver);
    }
    if (!driver) {
        platformNotSelected();
    }

    driver->init(nullptr);
    const P_Driver::P_HWAccelerationLevel* level = driver->getFirstHWAccelerationLevel();
    while (level && level->getID() != accelerationLevelId) {
        level = driver->getNextHWAccelerationLevel(level);
    }
    driver->deinit();
    if (!level) {
        platformNotSelected();
    }

    driver->init(level);
    m_driver = driver;
    cpuDriver->init();
    m_cpuDriver = cpuDriver;
    const P_DriverCaps* caps = driver->getDriverCaps();
    m_canRenderToWindow = caps && caps->canRenderToWindow();
    loadVideoSettings();
    P_VirtualLight::setMaximumLightsPerObject(8);
}

void X_RendererImplementation::deinitDrivers()
{
    // Engine deinit and the destructor both come here; the pointers are dropped so that the drivers are
    // deinitialised once.
    if (m_cpuDriver) {
        m_cpuDriver->deinit();
        m_cpuDriver = nullptr;
    }
    if (m_driver) {
        m_driver->deinit();
        m_driver = nullptr;
    }
    m_fullscreen = false;
    m_displayModeSet = false;
    m_clearPending = true;
    m_canRenderToWindow = false;
    m_inScene = false;
    saveVideoSettings();
}

P_Driver& X_RendererImplementation::selectedDriver() const
{
    if (!m_driver) {
        platformNotSelected();
    }
    return *m_driver;
}

bool X_RendererImplementation::beginScene()
{
    P_Driver& driver = selectedDriver();
    P_Statistics::reset();
    driver.beginScene();
    m_clearPending = true;
    m_inScene = true;
    return true;
}

void X_RendererImplementation::renderScene(P_Scene* scene, P_Camera* camera, bool firstClear, int clearingMode,
                                           const G_Color& color)
{
    if (!m_fullscreen && !m_canRenderToWindow) {
        if (m_clearPending) {
            showGdiText();
        }
        return;
    }
    P_Driver& driver = selectedDriver();
    if (firstClear) {
        driver.clearScreen(m_clearPending ? P_Driver::CLEAR_COLOR_AND_DEPTH : P_Driver::CLEAR_DEPTH, color);
        m_clearPending = false;
    } else {
        m_clearPending = false;
        driver.clearScreen(static_cast<P_Driver::ClearingMode>(clearingMode), color);
    }
    scene->render(camera);
}

void X_RendererImplementation::showGdiText()
{
    // No window drawing here: the text goes to the verbose output, once per text rather than once per frame.
    if (m_gdiText != m_gdiTextShown) {
        m_gdiTextShown = m_gdiText;
        Sys.verbose("%s\n", m_gdiText.c_str());
    }
}

void X_RendererImplementation::endScene()
{
    P_Driver& driver = selectedDriver();
    driver.endScene();
    m_inScene = false;
    if (m_fullscreen || m_canRenderToWindow) {
        driver.swapScreen();
    }
}

void X_RendererImplementation::setFullscreenMode(int width, int height, int bitsPerPixel, int buffering,
                                                 int multisample)
{
    if (m_displayModeSet && m_fullscreen) {
        return;
    }
    P_Driver& driver = selectedDriver();
    m_fullscreen = true;
    try {
        driver.setFullscreenMode(m_window, width, height, bitsPerPixel, buffering == 3 ? 3 : 2,
                                 P_DisplayMode::REFRESHRATE_DEFAULT, nullptr, false,
                                 multisample == 0 ? P_DisplayMode::MULTISAMPLE_NONE : multisample, true, false);
    } catch (...) {
        // The engine closes the old mode before it opens a new one.
        m_displayModeSet = false;
        throw;
    }
    m_displayModeSet = true;
}

void X_RendererImplementation::setWindowMode(int width, int height, int multisample)
{
    // Only an open window mode of that size makes the call redundant: after restoreDisplayMode or in full screen
    // the same size must still open a mode.
    if (m_displayModeSet && !m_fullscreen && m_windowWidth == static_cast<unsigned>(width) &&
        m_windowHeight == static_cast<unsigned>(height)) {
        return;
    }
    P_Driver& driver = selectedDriver();
    m_windowWidth = static_cast<unsigned>(width);
    m_windowHeight = static_cast<unsigned>(height);
    m_fullscreen = false;
    try {
        driver.setWindowMode(m_window, width, height, nullptr, false,
                             multisample == 0 ? P_DisplayMode::MULTISAMPLE_NONE : multisample, false);
    } catch (O_Exception* e) {
        m_gdiText = e->getErrorMessage();
        if (m_displayModeSet) {
            restoreDisplayMode();
        }
        throw;
    }
    m_displayModeSet = true;
}

void X_RendererImplementation::restoreDisplayMode()
{
    if (m_driver && P_Driver::m_initializedDriver) {
        m_driver->restoreDisplayMode();
    }
    m_displayModeSet = false;
    m_inScene = false; // closing the mode ends an open scene
}

void X_RendererImplementation::releaseTextureMemory()
{
    selectedDriver().clearTextureMemory();
    for (P_Buffer* buffer = P_Buffer::getFirstBuffer(); buffer; buffer = P_Buffer::getNextBuffer(buffer)) {
        buffer->invalidateDeviceDependent();
    }
}

void X_RendererImplementation::preloadMaps()
{
    P_Map::preloadAll();
}

void X_RendererImplementation::preloadPrimitives()
{
    P_Primitive::preloadAll();
}

void X_RendererImplementation::saveScreenShot()
{
    // Reached from a key press in the middle of a game: a screenshot that fails is reported, never fatal.
    try {
        P_Driver& driver = selectedDriver();
        const fs::path folder = screenshotFolder();
        if (folder.empty()) {
            Sys.verbose("Screenshot not saved: no writable screenshots folder\n");
            return;
        }
        const std::os name = File.tmpName(shotPattern(folder).c_str());
        driver.saveScreenShot(name.c_str());
        Sys.verbose("Screenshot saved as %s\n", name.c_str());
    } catch (O_Exception* e) {
        Sys.verbose("Screenshot not saved: %s\n", e->getErrorMessage());
    } catch (const std::exception& e) {
        Sys.verbose("Screenshot not saved: %s\n", e.what());
    }
}

void X_RendererImplementation::getScreenShot(G_Image& image)
{
    P_Driver& driver = selectedDriver();
    image.construct(driver.getWidth(), driver.getHeight());
    driver.getScreenShot(image);
}
