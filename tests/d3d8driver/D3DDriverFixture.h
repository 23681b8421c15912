#pragma once

// The render-driver plug-in as the engine sees it: a test loads libd3d8driver.so through P_Device (named by
// DUSKFALL_DRIVER_PATH), headless, with the Direct3D stand-in's faults and budget back at their defaults, and
// the verbose output collected line by line. Every test must leave no Direct3D object alive.

#include "P_D3D.h"

#include "P_CPUDriver.h"
#include "P_Device.h"
#include "P_DisplayMode.h"
#include "P_Driver.h"
#include "P_DriverCaps.h"
#include "P_DriverException.h"

#include "O_Exception.h"
#include "O_Memory.h"
#include "O_System.h"

#include "d3d8test.h"
#include "tests/support/ScopedEnvironment.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

inline std::vector<std::string>& verboseLines()
{
    static std::vector<std::string> lines;
    return lines;
}

inline void collectVerbose(const char* text)
{
    verboseLines().emplace_back(text);
}

class D3DDriverTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        unsetenv("DUSKFALL_CPU_NOCAPS");
        D3D8_Test::resetFaults();
        m_liveBefore = D3D8_Test::liveObjects();
        verboseLines().clear();
        m_previousCallback = Sys.setVerboseCallback(collectVerbose);
    }

    void TearDown() override
    {
        m_device.reset();
        if (m_window) {
            D3D8_Test::destroyWindow(m_window);
        }
        Sys.setVerboseCallback(m_previousCallback);
        unsetenv("DUSKFALL_CPU_NOCAPS");
        D3D8_Test::resetFaults();
        EXPECT_EQ(D3D8_Test::liveObjects(), m_liveBefore) << "every Direct3D object was released";
    }

    // Loads the plug-in; the device owns what it registered. With runtime verbose on, the probing is heard.
    P_Device& load(bool runtimeVerbose = false)
    {
        ScopedEnvironment path("DUSKFALL_DRIVER_PATH", DF_D3D8DRIVER_PLUGIN);
        m_device = std::make_unique<P_Device>(runtimeVerbose);
        return *m_device;
    }

    // The verbose output since the last clear, as one text.
    static std::string verboseText()
    {
        std::string text;
        for (const std::string& line : verboseLines()) {
            text += line;
        }
        return text;
    }

    P_D3D* firstDriver() const { return static_cast<P_D3D*>(m_device->getFirstDriver()); }

    static const P_Driver::P_HWAccelerationLevel* level(const P_Driver& driver, int id)
    {
        for (auto* l = driver.getFirstHWAccelerationLevel(); l; l = driver.getNextHWAccelerationLevel(l)) {
            if (l->getID() == id) {
                return l;
            }
        }
        return nullptr;
    }

    // The first driver initialised with level 4 and a 640 x 480 window mode open on a test window.
    P_D3D& openWindow(const P_ZBufferFormat* depth = nullptr)
    {
        load();
        P_D3D* driver = firstDriver();
        EXPECT_NE(driver, nullptr);
        driver->init(level(*driver, P_Driver::HWACCELERATION_HAL_TNL));
        m_window = D3D8_Test::createWindow(0, 0, 640, 480);
        EXPECT_NE(m_window, nullptr);
        driver->setWindowMode(m_window, 640, 480, depth, false, P_DisplayMode::MULTISAMPLE_NONE, true);
        return *driver;
    }

    const D3D8_DeviceState& deviceState(const P_D3D& driver) const { return D3D8_Test::state(driver.getD3DDevice()); }

    int linesContaining(const std::string& fragment) const
    {
        int count = 0;
        for (const std::string& line : verboseLines()) {
            count += line.find(fragment) != std::string::npos;
        }
        return count;
    }

    std::unique_ptr<P_Device> m_device;
    HWND m_window = nullptr;
    int m_liveBefore = 0;
    O_System::VerboseCallback m_previousCallback = nullptr;
};

// The text of the E thrown by action; a failure when nothing or something else is thrown.
template <class E> std::string messageOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (E* e) {
        return e->getErrorMessage();
    } catch (O_Exception* e) {
        ADD_FAILURE() << "another exception: " << e->getErrorMessage();
        return {};
    }
    ADD_FAILURE() << "nothing was thrown";
    return {};
}
