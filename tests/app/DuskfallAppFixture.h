#pragma once

// The application object started the way the program starts it, headless: a private profile, the recording render
// driver as the only plug-in, the shipped dialog texts, SDL's offscreen video and silent audio, a hand-driven frame
// clock, message boxes and dialogs answered by the test, and a mode switch that records what the frame loop asks.

#include "app/CDuskfallApp.h"
#include "modes/Duskfall_ModeServices.h"

#include "messages/X_TimeUpdate.h"

#include "CScriptedDialogPresenter.h"
#include "O_File.h"
#include "O_System.h"
#include "Win32_Hooks.h"
#include "Win32_ProfileStore.h"

#include "tests/engine/recording_driver/RecordingDriver.h"
#include "tests/support/ManualClock.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/ScratchDir.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

// What the frame loop asked of the mode switch.
struct RecordedModeSwitch
{
    int created = 0;
    int deleted = 0;
    std::vector<float> deltas;    // of every update
    std::vector<float> rawDeltas; // the raw frame times handed with them
    int renders = 0;
    int activations = 0;
    int deactivations = 0;
    int profileFrames = 0;
    int shutdownScreens = 0;
    int loadingScreensEnded = 0;
    std::vector<bool> halfResolutions;
    X_ModeSwitch::QuitHandler* quitHandler = nullptr;
    Duskfall_ShellInterface* shell = nullptr; // what the application hands over as the modes' shell
    HWND window = nullptr;
    std::function<void(int frame)> onUpdate; // runs inside each update, frames counted from 1
    std::function<void(int frame)> onRender; // runs inside each render, renders counted from 1
    std::function<void()> onActivation;      // runs inside each activateAll, as a mode's activation would
    std::function<void()> onDelete;          // runs as the mode switch is deleted, as the modes' release does
    bool playing = true;                     // the game in play, not a screen waiting on the player
    bool failCreation = false;
    bool failActivation = false; // activateAll throws, as a mode's failure in a window procedure would
};

class RecordingModeServices final : public Duskfall_ModeServices
{
public:
    explicit RecordingModeServices(RecordedModeSwitch& record) : m_record(record) {}

    std::unique_ptr<ModeSwitch> createModeSwitch(X_VideoInterface*, HINSTANCE, HWND window,
                                                 X_ModeSwitch::QuitHandler* quitHandler,
                                                 Duskfall_ShellInterface* shell) override;
    void endLoadingScreen() override { ++m_record.loadingScreensEnded; }
    void setSpriteHalfResolution(bool half) override { m_record.halfResolutions.push_back(half); }

private:
    RecordedModeSwitch& m_record;
};

class DuskfallAppFixture : public ::testing::Test
{
protected:
    static void SetUpTestSuite();

    DuskfallAppFixture();
    ~DuskfallAppFixture() override;

    // The command line after the program name.
    void commandLine(std::vector<std::string> arguments);
    // Builds the application object (the one of the process while the test runs).
    CDuskfallApp& app();
    // Starts the application as the framework does; on success the test runs frames itself.
    bool start() { return app().InitInstance() != FALSE; }
    // Asks the started application to quit as the desktop does at logout, and runs it to its end: its exit code.
    int quitAndRun();
    // Writes a value into the application's profile section, as an earlier run would have.
    static void writeProfileString(const char* section, const char* entry, const char* value);
    static void writeProfileInt(const char* section, const char* entry, int value);
    // The texts of the message boxes shown so far.
    std::vector<std::string> boxes() const { return m_boxes; }

    ScratchDir m_profile;
    ScopedEnvironment m_profileVariable{Win32_ProfileStore::kFolderVariable, m_profile.path().c_str()};
    DriverPathScope m_drivers{RecordingEngine::pluginPath()};
    O_FileDirectoryChange m_content{DF_SOURCE_DIR "/content"};
    ManualClock m_clock;
    CScriptedDialogPresenter m_dialogs;
    CDialogPresenterScope m_dialogScope{m_dialogs};
    RecordedModeSwitch m_modeSwitch;
    RecordingModeServices m_services{m_modeSwitch};
    std::vector<std::string> m_boxes;
    std::vector<int> m_boxAnswers; // answers of the boxes to come; without one, Cancel where offered, else OK

private:
    std::vector<std::string> m_arguments;
    std::vector<const char*> m_argv;
    std::unique_ptr<CDuskfallApp> m_app;
    Duskfall_ModeServices* m_previousServices = nullptr;
    bool m_verboseWasCeased = false;
    bool m_runtimeFog = true; // the engine's, which the application's engine init switches off
};
