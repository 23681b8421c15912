/*
 * Runs the application object inside the test process and replaces its surroundings for one test
 * at a time. The constructor installs the recording services, a message box hook and a default
 * command line; a test may then change these before its first call of app(), start() or
 * quitAndRun(). When the application asks for a mode switch, the services hand it one that writes
 * what it is asked into m_modeSwitch, where the test reads it. Much of the state touched belongs
 * to the process, so the destructor undoes it for the next test.
 */
#include "tests/app/DuskfallAppFixture.h"

#include "control/X_InputDeviceKeyboard.h"
#include "control/X_InputSystem.h"
#include "settings/DuskfallCommandLine.h"

#include "M_FPUControl.h"
#include "P_Material.h"
#include <win32test.h>

#include <cstdlib>
#include <cstring>

namespace {
class RecordingModeSwitchException : public O_Exception
{
};

// Holds only a reference to the fixture's record, so the counts stay readable after the
// application has deleted the mode switch.
class RecordingModeSwitch final : public Duskfall_ModeServices::ModeSwitch
{
public:
    explicit RecordingModeSwitch(RecordedModeSwitch& record) : m_record(record) { ++m_record.created; }
    ~RecordingModeSwitch() override
    {
        ++m_record.deleted;
        if (m_record.onDelete) {
            m_record.onDelete();
        }
    }

    void update(const X_TimeUpdate& frame, float rawFrameTime) override
    {
        m_record.deltas.push_back(frame.getDelta());
        m_record.rawDeltas.push_back(rawFrameTime);
        if (m_record.onUpdate) {
            // The delta is stored before the hook runs, so the size is the frame number: the first
            // update passes 1.
            m_record.onUpdate(static_cast<int>(m_record.deltas.size()));
        }
    }
    void render() override
    {
        ++m_record.renders;
        if (m_record.onRender) {
            m_record.onRender(m_record.renders);
        }
    }
    bool isPlaying() const override { return m_record.playing; }
    void activateAll() override
    {
        ++m_record.activations;
        if (m_record.onActivation) {
            m_record.onActivation();
        }
        // Checked after the hook, which may therefore still set the flag; an activation that
        // throws has already been counted.
        if (m_record.failActivation) {
            O_Exception::raise<RecordingModeSwitchException>("%s", "data/levels/broken.lvl: chunk missing");
        }
    }
    void deactivateAll() override { ++m_record.deactivations; }
    void profileFrame(const X_TimeUpdate&) override { ++m_record.profileFrames; }
    bool beginShutdownScreen() override
    {
        ++m_record.shutdownScreens;
        return true;
    }

private:
    RecordedModeSwitch& m_record;
};

} // namespace

std::unique_ptr<Duskfall_ModeServices::ModeSwitch>
RecordingModeServices::createModeSwitch(X_VideoInterface*, HINSTANCE, HWND window,
                                        X_ModeSwitch::QuitHandler* quitHandler, Duskfall_ShellInterface* shell)
{
    // Throws before anything is recorded, so after a failed creation the count stays 0 and the
    // three pointers stay null.
    if (m_record.failCreation) {
        O_Exception::raise<RecordingModeSwitchException>("%s: broken on purpose", "globalconfig.txt");
    }
    m_record.window = window;
    m_record.quitHandler = quitHandler;
    m_record.shell = shell;
    // As the game's build does, once its first screen is ready.
    shell->showGameWindow();
    shell->placeGameWindow();
    return std::make_unique<RecordingModeSwitch>(m_record);
}

void DuskfallAppFixture::SetUpTestSuite()
{
    // The last argument 0 keeps a value that is already set, so a run can choose another driver
    // from outside.
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
}

DuskfallAppFixture::DuskfallAppFixture()
{
    RecordingConfig::reset();
    DuskfallCommandLine::resetOptions();
    m_previousServices = Duskfall_ModeServices::install(&m_services);
    m_verboseWasCeased = Sys.isVerboseCeased();
    m_runtimeFog = P_Material::getRuntimeFogEnable();
    // The hook captures this fixture, so the destructor has to remove it before the members go.
    win32_setMessageBoxHook([this](const char* text, const char*, UINT type) {
        m_boxes.emplace_back(text);
        // Queued answers are used up in order, one per box; the defaults below apply once the
        // queue is empty.
        if (!m_boxAnswers.empty()) {
            const int answer = m_boxAnswers.front();
            m_boxAnswers.erase(m_boxAnswers.begin());
            return answer;
        }
        // The mask drops icon and default button bits: MB_OKCANCEL with MB_ICONERROR is 0x11, and
        // masked with 0xF it is 0x1, MB_OKCANCEL again.
        const UINT buttons = type & MB_TYPEMASK;
        return buttons == MB_OKCANCEL || buttons == MB_RETRYCANCEL ? IDCANCEL : IDOK;
    });
    commandLine({"-nodialog"});
    // Without stored settings the start-up dialog shows even with nodialog; it is accepted as offered.
    m_dialogs.click(IDOK);
}

DuskfallAppFixture::~DuskfallAppFixture()
{
    // The application goes first, while the services, hook and command line it was started with
    // are still in place.
    m_app.reset();
    MSG m;
    // Empties the thread's message queue, since a leftover quit message would end the next test's
    // loop at once.
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
    }
    win32_setMessageBoxHook({});
    X_InputDeviceKeyboard::flushTypedKeys();
    Duskfall_ModeServices::install(m_previousServices);
    // Withdrawn here because the pointers handed over lead into m_argv and m_arguments, which end
    // with the fixture.
    AfxSetCommandLine(0, nullptr);
    DuskfallCommandLine::resetOptions();
    Sys.ceaseVerbose(m_verboseWasCeased ? 1 : 0);
    M_FPUControl::setPrecision(M_FPUControl::kPrecision53);
    M_FPUControl::setRounding(M_FPUControl::kRoundNearest);
    P_Material::setRuntimeFogEnable(m_runtimeFog);
    RecordingConfig::reset();
}

void DuskfallAppFixture::writeProfileString(const char* section, const char* entry, const char* value)
{
    // An existing key is opened, not replaced, so several values can be written to one section. A
    // failed assertion leaves only this function; the calling test goes on.
    const std::string key = std::string("Software\\Orrery Entertainment\\Duskfall\\") + section;
    HKEY handle = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, key.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                              nullptr, &handle, nullptr),
              ERROR_SUCCESS);
    // The size of a string value includes its terminating null: "abc" is written as 4 bytes.
    RegSetValueExA(handle, entry, 0, REG_SZ, reinterpret_cast<const BYTE*>(value),
                   static_cast<DWORD>(std::strlen(value) + 1));
    RegCloseKey(handle);
}

void DuskfallAppFixture::writeProfileInt(const char* section, const char* entry, int value)
{
    const std::string key = std::string("Software\\Orrery Entertainment\\Duskfall\\") + section;
    HKEY handle = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, key.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                              nullptr, &handle, nullptr),
              ERROR_SUCCESS);
    const DWORD data = static_cast<DWORD>(value);
    RegSetValueExA(handle, entry, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&data), sizeof data);
    RegCloseKey(handle);
}

void DuskfallAppFixture::commandLine(std::vector<std::string> arguments)
{
    // The list replaces the earlier one whole, so the default -nodialog is lost unless it is
    // passed again. All strings must be in place before their pointers are taken, as inserting
    // moves them: {"-nodialog"} becomes duskfall, -nodialog with a count of 2.
    m_arguments = std::move(arguments);
    m_arguments.insert(m_arguments.begin(), "duskfall");
    m_argv.clear();
    for (const std::string& a : m_arguments) {
        m_argv.push_back(a.c_str());
    }
    AfxSetCommandLine(static_cast<int>(m_argv.size()), m_argv.data());
}

int DuskfallAppFixture::quitAndRun()
{
    // The quit is queued before the loop starts, so Run finds it waiting.
    Win32_Test::pushQuit();
    return app().Run();
}

CDuskfallApp& DuskfallAppFixture::app()
{
    // Built on first use, and the same object is returned from then on.
    if (!m_app) {
        m_app = std::make_unique<CDuskfallApp>(&m_clock);
        m_app->m_hInstance = GetModuleHandleA(nullptr);
    }
    return *m_app;
}
