#pragma once

// What the benchmarks that draw through the render-driver plug-in share: the plug-in of this build (named by
// DF_D3D8DRIVER_PLUGIN) loaded through the engine, headless.

#include "P_CPUDriver.h"
#include "P_Device.h"
#include "P_DisplayMode.h"
#include "P_Driver.h"

#include "d3d8test.h"

#include <cstdlib>
#include <memory>

// The plug-in loaded from the build and opened in a 640 x 480 window at the hardware transform level, as the
// program opens it with the start-up dialog's defaults.
class PlugInDevice
{
public:
    PlugInDevice()
    {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        setenv("DUSKFALL_DRIVER_PATH", DF_D3D8DRIVER_PLUGIN, 1);
        m_device = std::make_unique<P_Device>();
        m_driver = m_device->getFirstDriver();
        if (!m_driver) {
            return;
        }
        for (auto* l = m_driver->getFirstHWAccelerationLevel(); l; l = m_driver->getNextHWAccelerationLevel(l)) {
            if (l->getID() == P_Driver::HWACCELERATION_HAL_TNL) {
                m_driver->init(l);
            }
        }
        m_window = D3D8_Test::createWindow(0, 0, 640, 480);
        m_driver->setWindowMode(m_window, 640, 480, nullptr, false, P_DisplayMode::MULTISAMPLE_NONE, true);
        P_CPUDriver::getD3DCPUDriver()->init();
    }
    ~PlugInDevice()
    {
        m_device.reset();
        if (m_window) {
            D3D8_Test::destroyWindow(m_window);
        }
    }
    PlugInDevice(const PlugInDevice&) = delete;
    PlugInDevice& operator=(const PlugInDevice&) = delete;

    P_Driver* driver() const { return m_driver; }

private:
    std::unique_ptr<P_Device> m_device;
    P_Driver* m_driver = nullptr;
    HWND m_window = nullptr;
};
