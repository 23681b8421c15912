#pragma once

// The program's modes built in the test's own process, from the sample content and the program's own mode
// services, on the recording render driver at the sample's 640 x 480: what the tests of the menu, the HUD and the
// mode switch look at without starting the program. The command line's options and the driver's configuration are
// reset on either side, so that no test leaves its options to the next.

#include "app/X_RendererImplementation.h"
#include "modes/Duskfall_ModeSwitch.h"
#include "program/Duskfall_ProgramModeServices.h"
#include "settings/DuskfallCommandLine.h"
#include "tests/engine/recording_driver/RecordingDriver.h"

#include "O_File.h"
#include "P_Driver.h"
#include "S_Test.h"

#include <gtest/gtest.h>

#include <memory>

class ProgramModeSwitchTest : public ::testing::Test
{
protected:
    ProgramModeSwitchTest()
    {
        S_Test::useManualMixing(2, 8000);
        DuskfallCommandLine::resetOptions();
        RecordingConfig::reset();
        const DriverPathScope path(RecordingEngine::pluginPath());
        m_renderer = std::make_unique<X_RendererImplementation>(nullptr);
        m_renderer->selectPlatform("Recording Adapter", 1, P_Driver::HWACCELERATION_HAL_TNL);
        m_renderer->setWindowMode(640, 480, 0);
    }
    ~ProgramModeSwitchTest() override
    {
        m_switch.reset();
        DuskfallCommandLine::resetOptions();
        RecordingConfig::reset();
    }

    // The modes as the program builds them, with the options given as on its command line.
    void buildModeSwitch(std::initializer_list<const char*> options = {})
    {
        DuskfallCommandLine line;
        for (const char* option : options) {
            line.ParseParam(option, TRUE, FALSE);
        }
        m_switch = m_services.createModeSwitch(m_renderer.get(), nullptr, nullptr, nullptr, nullptr);
    }
    Duskfall_ModeSwitch& modeSwitch() { return static_cast<Duskfall_ModeSwitch&>(*m_switch); }

    const O_FileDirectoryChange m_root{DF_CONTENT_DIR};
    std::unique_ptr<X_RendererImplementation> m_renderer;
    Duskfall_ProgramModeServices m_services;
    std::unique_ptr<Duskfall_ModeServices::ModeSwitch> m_switch;
};
