// The application object's start-up: everything from the single-instance check to the engine running, and the
// reports of what fails on the way.

#include "app/CDuskfallApp.h"

#include "app/CDuskfallGameWindow.h"
#include "app/CDuskfallStartupDialog.h"
#include "app/Duskfall_MediaPlayer.h"
#include "app/X_RendererImplementation.h"
#include "control/X_InputSystem.h"
#include "leveldb/X_LevelDBImage.h"
#include "leveldb/X_LevelDBMaterial.h"
#include "levelimport/X_LevelDBImportMeshPolygon.h"
#include "levelimport/X_LevelDBImportStaticMesh.h"
#include "settings/DuskfallAdvancedDialog.h"
#include "settings/DuskfallCommandLine.h"
#include "settings/DuskfallParentalLock.h"

#include "P_Device.h"
#include "P_DriverException.h"
#include "P_Map.h"
#include "P_Material.h"
#include "S_Device.h"
#include "S_Listener.h"
#include "Win32_Hooks.h"
#include "Win32_ProfileBatch.h"
#include "Win32_ProfileStore.h"
#include "Win32_Resources.h"

#include "M_FPUControl.h"
#include "O_File.h"
#include "O_Memory.h"
#include "O_MemoryFile.h"
#include "O_ProcessTimes.h"
#include "O_Profile.h"
#include "O_String.h"
#include "O_System.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <optional>
#include <string_view>

namespace {
// The file of the application's profile, where the video settings live.
std::os videoSettingsFile(const char* company, const char* application)
{
    // MFC's key and application names may be null, which become empty strings here. The result
    // goes into error texts, so a missing file is answered with a phrase that still reads well
    // there.
    const std::optional<std::filesystem::path> file =
        Win32_ProfileStore::fileOf(company ? company : "", application ? application : "");
    return file ? file->string().c_str() : "the settings";
}

// Handed to SetRegistryKey at the start; MFC keeps it as m_pszRegistryKey, from which
// videoSettingsFile finds the profile again. Another value would make the program look for its
// settings elsewhere.
constexpr const char* kRegistryKey = "Orrery Entertainment";
constexpr const char* kVersion = "1.05";
constexpr int kBuild = 171;
// The resource number under which kIconResource registers the icon and createGameWindow loads it;
// both must use the same one.
constexpr UINT kIcon = 128;
constexpr int kSampleRate = 44100;
constexpr int kSpeakerSetting = 3;
// The longest path taken from cd.ini, in characters; a longer first line is cut off here.
constexpr std::size_t kArchivePathLength = 255;
constexpr const char* kInsertDisc =
    "You are running the minimum installation of Duskfall which requires the Duskfall CD to be inserted into the CD "
    "drive.\n\nPlease insert the Duskfall CD into the CD drive to continue...";

// The program's resources: the title, the window icon and Alt+Enter.
const std::array<std::uint32_t, 32 * 32>& iconPixels()
{
    // Painted once, on the first call. The array is a local static so that kIconResource, itself
    // built during static initialization, gets a pointer to finished pixels that stays valid
    // afterwards.
    static const std::array<std::uint32_t, 32 * 32> pixels = [] {
        std::array<std::uint32_t, 32 * 32> p{};
        for (int y = 0; y < 32; ++y) {
            for (int x = 0; x < 32; ++x) {
                // A low sun on a sky going from violet to the ember colour of dusk.
                const float t = static_cast<float>(y) / 31.0f;
                // Each channel runs linearly from the top row to the bottom one: t = 0 gives (60,
                // 30, 110) and t = 1 gives (240, 90, 30).
                auto r = static_cast<std::uint32_t>(60 + 180 * t);
                auto g = static_cast<std::uint32_t>(30 + 60 * t);
                auto b = static_cast<std::uint32_t>(110 - 80 * t);
                const float dx = static_cast<float>(x) - 15.5f;
                const float dy = static_cast<float>(y) - 22.0f;
                // A disc of radius 7 around (15.5, 22). The half pixel centres it between columns
                // 15 and 16 of the 32; pixel (15, 22) lies 0.5 away and is sun, pixel (15, 10)
                // lies about 12 away and stays sky.
                if (std::sqrt(dx * dx + dy * dy) < 7.0f) {
                    r = 255;
                    g = 200;
                    b = 90;
                }
                // Rows are stored from the top down, each pixel with full alpha in its highest
                // byte, then red, green and blue.
                p[static_cast<std::size_t>(y * 32 + x)] = 0xFF000000u | (r << 16) | (g << 8) | b;
            }
        }
        return p;
    }();
    return pixels;
}

// With the null name the constructor passes to CWinApp, MFC takes the application name from this
// string. That name is also part of what videoSettingsFile looks the profile up by, so changing
// the title moves the settings.
const Win32_StringResource kTitleResource(AFX_IDS_APP_TITLE, "Duskfall");
const Win32_IconResource kIconResource(kIcon, 32, iconPixels().data());
const Win32_AcceleratorResource
    kAcceleratorResource(132, {{FVIRTKEY | FALT, VK_RETURN, CDuskfallGameWindow::kToggleCommand}});

// One handler for the whole process, so the pointer each new mode switch receives stays valid when
// the engine is taken down and started again.
FrameworkQuitHandler& quitHandler()
{
    static FrameworkQuitHandler handler;
    return handler;
}

// Turns a setting into one of the values by its index. With {8, 10, 12}, setting 2 gives 12, while
// 5 or -1 gives 10. The fallback reads index 1, so the array needs at least two values.
template <std::size_t N> int pick(const std::array<int, N>& values, int setting)
{
    // The settings' accessors answer only values inside their ranges; anything else takes the middle choice.
    return setting >= 0 && setting < static_cast<int>(N) ? values[static_cast<std::size_t>(setting)] : values[1];
}
} // namespace

void FrameworkQuitHandler::quit()
{
    // Posts WM_QUIT and returns at once; the program ends when the message loop takes it out. It
    // has to be called on the thread that runs that loop, since the message goes to the caller's
    // own queue.
    PostQuitMessage(0);
}

BEGIN_MESSAGE_MAP(CDuskfallApp, CWinApp)
ON_COMMAND(ID_HELP, CWinApp::OnHelp)
END_MESSAGE_MAP()

CDuskfallApp::CDuskfallApp(const O_Clock* clock)
    : CWinApp(nullptr), m_frameTimer(clock), m_pacer(m_frameTimer.getClock())
{}

// Takes the engine down before what startupInit made, the reverse of the order they came up in. A
// failed startupInit or engineInit has already run its own deinit by then, so both must bear being
// called again. The catch keeps exceptions from leaving the destructor, which would end the
// process through std::terminate.
CDuskfallApp::~CDuskfallApp()
{
    try {
        engineDeinit();
        startupDeinit();
    } catch (...) {
        // Nothing can be reported any more; what is left goes with the process.
    }
}

// Runs the start in three stages: startupInit once, then the dialog and the engine in a loop. Each
// stage reports its own failures and answers with a bool, so no error handling is needed here.
// TRUE lets MFC enter the message loop, while FALSE ends the program without it.
BOOL CDuskfallApp::InitInstance()
{
    // The start reads a few hundred settings and writes some: the profile file is looked at once for them all, and
    // what the start writes reaches the disk in one file write when it is done (as at the end of every frame).
    const Win32_ProfileBatch profileBatch;
    // Under the fixed-frame test hook the sounds keep the frames' time too: whether a sound has ended decides
    // whether the next one restarts it, which draws random numbers the game's own rules share.
    S_Listener::setUpdateMechanism(fixedFrameSeconds() > 0.0f ? 1 : 0);
    S_Listener::setUpdateInterval(1.0f / 30.0f);
    S_Listener::setThreadPriority(2);
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_ABOVE_NORMAL);
    if (!startupInitReported()) {
        return FALSE;
    }
    // With nodialog a failed engine init ends the program, even when the stored settings made the dialog show.
    for (;;) {
        // False when the user leaves the dialog without OK or when it raised an error; either way
        // there are no display settings to start the engine with.
        if (!startupDialogReported()) {
            return FALSE;
        }
        if (engineInitReported()) {
            return TRUE;
        }
        // The dialog is the user's one chance to change what made the engine fail. Without it the
        // loop would try the same settings again and fail the same way.
        if (!m_dialogWanted) {
            return FALSE;
        }
    }
}

// Turns the exceptions of startupInit into message boxes and a bool. Handlers are tried from the
// top, so the specific ones have to stay above O_Exception*, which would otherwise show its
// general text for them too. startupInit has already undone its work when a handler runs.
bool CDuskfallApp::startupInitReported()
{
    try {
        startupInit();
        return true;
    } catch (Duskfall_Exception_DX8NotInstalled*) {
        DoMessageBox("Duskfall requires Microsoft DirectX 8.0 or later. Please consult the troubleshooting readme in "
                     "the installation folder.",
                     MB_OK | MB_ICONSTOP, 0);
    } catch (Duskfall_Exception_3DDriversNotFound*) {
        DoMessageBox("Duskfall requires a DirectX 8 compatible display adapter. Please consult the troubleshooting "
                     "readme in the installation folder.",
                     MB_OK | MB_ICONSTOP, 0);
    } catch (Duskfall_Exception_AlreadyRunning*) {
        // The running instance came to the front; this one ends without a word.
    } catch (O_Exception* e) {
        DoMessageBox(O_STR("Exception in startupInit: %s\n", e->getErrorMessage()), MB_OK | MB_ICONSTOP, 0);
    } catch (const std::exception& e) {
        DoMessageBox(O_STR("Standard C++ exception in startupInit: %s\n", e.what()), MB_OK | MB_ICONSTOP, 0);
    }
    return false;
}

// The order matters: the instance check comes before this process has a window of its own, the
// registry key before the command line, whose reading may need the profile, and the command line
// before the switches taken from it. The game window comes before the renderer, which is built on
// its handle, and the dialog and the renderer before the drivers are probed. Any exception undoes
// what was done and passes on to startupInitReported.
void CDuskfallApp::startupInit()
{
    try {
        const char* className = AfxRegisterWndClass(CS_HREDRAW | CS_VREDRAW, nullptr, nullptr, nullptr);
        // Has to run before createGameWindow: the search goes by this class name, and a window of
        // this process would be found as a running instance.
        if (isAlreadyRunning(className)) {
            O_Exception::raise<Duskfall_Exception_AlreadyRunning>("Duskfall already running");
        }
        SetRegistryKey(kRegistryKey);
        readCommandLine();
        m_windowed = DuskfallCommandLine::isWindow();
        m_dialogWanted = DuskfallCommandLine::isDialogWanted();
        if (!DuskfallCommandLine::isDeveloper()) {
            Sys.ceaseVerbose(1);
        }
        // Thread 0 makes the hook see the keys of the whole desktop, which is what reaches Alt+Tab
        // and the Windows keys. Windows calls it on this thread, through its message loop, so a
        // long stall here delays keyboard input. The handle is kept because the hook passes it to
        // CallNextHookEx.
        m_keyboardHook = SetWindowsHookExA(WH_KEYBOARD_LL, &CDuskfallApp::lowLevelKeyboardHook, m_hInstance, 0);
        (void)Sys.getProcessorSpeed();
        if (DuskfallCommandLine::isProfile()) {
            O_Profile::enableProfiling(true);
        } else {
            O_Profile::disableProfiling();
        }
        O_MemoryFile::setDefaultAccessMethod(2);
        // One switch governs both kinds of preload, so static mesh geometry and texture maps are
        // either both loaded ahead or both left alone.
        const bool preload = !DuskfallCommandLine::isDisable3DPreloads();
        X_LevelDBImportStaticMesh::setPreloadGeometry(preload);
        P_Map::setAutomaticPreload(preload);
        Enable3dControls();
        Sys.clearVerbose();
        // Everything before this (the process, its libraries, the static objects) is the first start-up phase.
        O_ProcessTimes::report("program started");
        isDirectX8Installed();
        readParentalLockPassword();
        readArchivePath();
        // The save-game file association of the Windows shell has no counterpart on this system: nothing is written.
        createGameWindow(className);
        O_ProcessTimes::report("game window");
        m_mediaPlayer = std::make_unique<Duskfall_MediaPlayer>();
        m_startupDialog = std::make_unique<CDuskfallStartupDialog>(m_title.c_str());
        m_renderer = std::make_unique<X_RendererImplementation>(m_gameWindow->m_hWnd);
        m_renderer->setFrameTimeRing(&m_ring);
        O_ProcessTimes::report("render drivers loaded");
        probeDrivers();
        O_ProcessTimes::report("render drivers probed");
    } catch (...) {
        // Undoes a start that may have stopped at any step above, so startupDeinit has to cope
        // with members that were never created.
        startupDeinit();
        throw;
    }
}

// Looks for a top-level window of the game's class and, if there is one, brings that instance to
// the front. True tells startupInit to end this process.
bool CDuskfallApp::isAlreadyRunning(const char* className)
{
    HWND running = FindWindowA(className, nullptr);
    if (!running) {
        return false;
    }
    // A message box or dialog of the running instance is what the user has to answer, so it is
    // brought forward in place of the main window. Without one the call answers the window itself.
    const HWND popup = GetLastActivePopup(running);
    if (IsWindow(popup)) {
        running = popup;
    }
    SetForegroundWindow(running);
    if (IsIconic(running)) {
        ShowWindow(running, SW_RESTORE);
    }
    return true;
}

void CDuskfallApp::readCommandLine()
{
    DuskfallCommandLine line;
    ParseCommandLine(line);
    // The file name is kept in DuskfallCommandLine because the local line object is gone once this
    // method returns.
    DuskfallCommandLine::copySaveGameFile(line.m_strFileName.c_str());
    // debugmem: the allocation counts are reported once the whole process is gone; on before anything is made.
    O_Memory::setExitReport(DuskfallCommandLine::isDebugMem());
    // A double-clicked save game brings the options the game stored for such starts.
    if (!line.m_strFileName.empty()) {
        // Read from the profile, so SetRegistryKey must have run before. The text is parsed after
        // the real command line has been; an absent entry gives an empty string.
        line.parseAdditionalParameters(GetProfileString("Save Game", "Additional Parameters", ""));
    }
}

void CDuskfallApp::isDirectX8Installed()
{
    // Loading the library may change the floating-point state; the scope puts it back.
    const M_FPUControl fpuState;
    // Only tests that the library can be loaded; the handle is given back at once, and the test
    // keeps no function from it.
    const HMODULE direct3D = LoadLibraryA("D3D8.DLL");
    if (!direct3D) {
        O_Exception::raise<Duskfall_Exception_DX8NotInstalled>(
            "This application requires Microsoft DirectX 8.0 or later.");
    }
    FreeLibrary(direct3D);
}

void CDuskfallApp::readArchivePath()
{
    // Without cd.ini there is no second place to search, and the user is never asked for the disc.
    if (!File.exists("cd.ini")) {
        return;
    }
    const std::os path = readArchivePathFile("cd.ini");
    // Asks again after each Retry until the path is accepted. Cancel leaves the loop but not the
    // start: the program goes on without the secondary archive path.
    while (!File.setSecondaryArchiveSearchPath(path.c_str())) {
        if (DoMessageBox(kInsertDisc, MB_RETRYCANCEL | MB_ICONEXCLAMATION, 0) != IDRETRY) {
            break;
        }
    }
}

std::os CDuskfallApp::readArchivePathFile(const char* fileName)
{
    unsigned size = 0;
    void* data = File.load(fileName, &size);
    const std::string_view contents(static_cast<const char*>(data), size);
    // The path is the first line. Without a line break find_first_of answers npos, the largest
    // size_t, so the minimum falls to the file's size or the limit. A file holding "D:\data", CR
    // and LF ends at 7; an empty one gives an empty path.
    const std::size_t end = std::min({contents.find_first_of("\r\n"), contents.size(), kArchivePathLength});
    // Built before the buffer is freed, because the view only points into the loaded data.
    const std::os path(contents.substr(0, end));
    File.free(data);
    return path;
}

void CDuskfallApp::createGameWindow(const char* className)
{
    m_gameWindow = std::make_unique<CDuskfallGameWindow>();
    // Developers see the devices' debug texts (a mouse that cannot be acquired, for one) on standard error.
    win32_setDebugOutput(DuskfallCommandLine::isDeveloper());
    if (DuskfallCommandLine::isDeveloper()) {
        m_title = std::os("Duskfall - Thu Jan 17 10:20:02 2002") + O_STR(" - Version %s, Build %d", kVersion, kBuild);
    } else {
        m_title = O_STR("Duskfall v%s", kVersion);
    }
    // The style has no WS_VISIBLE, so the window starts hidden. Its size here is provisional:
    // engineInit sets the client area to the chosen resolution.
    if (!m_gameWindow->CreateEx(0, className, m_title.c_str(), WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX, 0, 0,
                                GetSystemMetrics(SM_CXFULLSCREEN), GetSystemMetrics(SM_CYFULLSCREEN), nullptr,
                                nullptr)) {
        O_Exception::raise<Duskfall_Exception_GameWindowNotCreated>("The game window could not be created");
    }
    const HICON icon = LoadIconA(m_hInstance, MAKEINTRESOURCEA(kIcon));
    // TRUE sets the large icon, FALSE the small one of the title bar.
    m_gameWindow->SetIcon(icon, TRUE);
    m_gameWindow->SetIcon(icon, FALSE);
}

void CDuskfallApp::probeDrivers()
{
    P_Device* device = m_renderer->getDevice();
    bool usable = false;
    for (P_Driver* driver = device->getFirstDriver(); driver; driver = device->getNextDriver(driver)) {
        // The probe stands left of || so that it runs for each driver. The other way round, the
        // first usable driver would stop the probing, and the dialog would not get to see the
        // rest.
        usable = m_startupDialog->probeDriver(device, driver, m_gameWindow->m_hWnd) || usable;
    }
    if (!usable) {
        O_Exception::raise<Duskfall_Exception_3DDriversNotFound>("3D engine drivers not found");
    }
}

bool CDuskfallApp::startupDialogReported()
{
    try {
        return startupDialog();
    } catch (O_Exception* e) {
        DoMessageBox(O_STR("Exception in startupDialog: %s\n", e->getErrorMessage()), MB_OK | MB_ICONSTOP, 0);
    }
    return false;
}

// Answers whether the engine may start, and copies the choice into the members engineInit reads.
// The dialog is shown when it is wanted or when the stored settings are invalid; otherwise those
// settings are taken without asking.
bool CDuskfallApp::startupDialog()
{
    if (m_dialogWanted || !m_startupDialog->areStoredSettingsValid()) {
        if (m_startupDialog->DoModal() != IDOK) {
            return false;
        }
    }
    m_displayWidth = m_startupDialog->getDisplayWidth();
    m_displayHeight = m_startupDialog->getDisplayHeight();
    m_bitsPerPixel = m_startupDialog->getBitsPerPixel();
    // The setting counts from 0 while the member holds the number of buffers: 0 means 2 and 1
    // means 3.
    m_buffering = DuskfallAdvancedDialog::getScreenBuffers() + 2;
    m_multisample = DuskfallAdvancedDialog::getAntialiasing();
    return true;
}

// Turns each failure of engineInit into advice the user can follow in the startup dialog. The two
// out-of-memory handlers stand above P_DriverException* so that its general text does not take
// their place. After false, InitInstance either shows the dialog again or ends the program.
bool CDuskfallApp::engineInitReported()
{
    try {
        engineInit();
        return true;
    } catch (X_RendererImplementationException_PlatformNotSelected*) {
        // Names the stored driver, since the selection may have come from the profile without the
        // dialog having been shown.
        DoMessageBox(
            (std::os("You have to select a platform from the Duskfall startup dialog.") + storedPlatformNote()).c_str(),
            MB_OK | MB_ICONSTOP, 0);
    } catch (P_DriverException_OutOfVideoMemory*) {
        DoMessageBox("There is insufficient video memory to start Duskfall with the selected display settings.\n\n"
                     "Please set a lower resolution from Duskfall startup dialog and/or check that you have "
                     "Anti-aliasing off and double screen buffers selected under the \"Options\" dialog.",
                     MB_OK | MB_ICONSTOP, 0);
    } catch (P_DriverException_OutOfMemory*) {
        DoMessageBox("Insufficient memory.\n", MB_OK | MB_ICONSTOP, 0);
    } catch (P_DriverException* e) {
        DoMessageBox(O_STR("An error has occured in the graphics engine. Try to downgrade your screen mode and/or "
                           "other settings by pressing the \"Options...\" button in Duskfall startup dialog. "
                           "Duskfall requires a DirectX 8 compatible display adapter. Please consult the "
                           "troubleshooting readme in the installation folder.\n\nError: %s%s",
                           e->getErrorMessage(), storedDisplayModeNote().c_str()),
                     MB_OK | MB_ICONSTOP, 0);
    } catch (O_Exception* e) {
        DoMessageBox(O_STR("Exception in engineInit: %s\n", e->getErrorMessage()), MB_OK | MB_ICONSTOP, 0);
    } catch (const std::exception& e) {
        DoMessageBox(O_STR("Standard C++ exception in engineInit: %s\n", e.what()), MB_OK | MB_ICONSTOP, 0);
    }
    return false;
}

// Tells the user which profile entry holds the driver name that matched nothing. The name goes
// through o_printable because it comes from a file and may hold characters a message box cannot
// show.
std::os CDuskfallApp::storedPlatformNote() const
{
    return O_STR("\n\n%s: \"Driver\" in section \"Video Settings\" is \"%s\", which no render driver offers.",
                 videoSettingsFile(m_pszRegistryKey, m_pszAppName).c_str(),
                 m_startupDialog ? o_printable(m_startupDialog->getAdapterName()).c_str() : "");
}

std::os CDuskfallApp::storedDisplayModeNote() const
{
    if (!m_startupDialog) {
        return std::os();
    }
    // Stored as unsigned numbers: shown as the file holds them.
    return O_STR("\n\n%s: section \"Video Settings\" holds \"Display Width\" = %u, \"Display Height\" = %u and "
                 "\"Display Bits Per Pixel\" = %u.",
                 videoSettingsFile(m_pszRegistryKey, m_pszAppName).c_str(),
                 static_cast<unsigned>(m_startupDialog->getDisplayWidth()),
                 static_cast<unsigned>(m_startupDialog->getDisplayHeight()),
                 static_cast<unsigned>(m_startupDialog->getBitsPerPixel()));
}

// Brings the engine up with the current choices, and may run several times, once for each round of
// the loop in InitInstance. The old mode switch goes first, before the renderer it was given is
// set to another platform. An exception takes everything down again, so the next round starts
// afresh.
void CDuskfallApp::engineInit()
{
    try {
        M_FPUControl::setPrecision(M_FPUControl::kPrecision53);
        M_FPUControl::setRounding(M_FPUControl::kRoundNearest);
        m_modeSwitch.reset();
        applyAdvancedSettings();
        m_renderer->selectPlatform(m_startupDialog->getAdapterName(), m_startupDialog->getCPUDriver(),
                                   m_startupDialog->getAccelerationLevel());
        O_ProcessTimes::report("render driver selected");
        const HWND desktop = GetDesktopWindow();
        const HDC desktopContext = GetDC(desktop);
        // The desktop is measured before the mode switch exists, so these are the user's own
        // resolution and refresh rate. They bound the window's size and set the pacer.
        const int desktopWidth = GetDeviceCaps(desktopContext, HORZRES);
        const int desktopHeight = GetDeviceCaps(desktopContext, VERTRES);
        m_pacer.setRefreshRate(GetDeviceCaps(desktopContext, VREFRESH));
        ReleaseDC(desktop, desktopContext);
        m_gameWindow->setSizeLimits(320, 200, desktopWidth, desktopHeight);
        m_gameWindow->setClientSize(m_displayWidth, m_displayHeight);
        m_pMainWnd = m_gameWindow.get();
        Duskfall_ModeServices* services = Duskfall_ModeServices::get();
        if (!services) {
            O_Exception::raise<Duskfall_Exception_NoModeServices>("No mode switch is installed");
        }
        // Needs the platform selected and the window sized, as it receives both the renderer and
        // the window handle.
        m_modeSwitch = services->createModeSwitch(m_renderer.get(), m_hInstance, m_gameWindow->m_hWnd, &quitHandler(), this);
        // Frame timer and game time start from zero as the last step, so the time spent in the
        // dialog and in loading is not carried into the game.
        m_frameTimer.reset();
        m_gameTime = 0.0f;
    } catch (...) {
        engineDeinit();
        throw;
    }
}

// Hands the choices of the advanced dialog to the static settings of the libraries. engineInit
// calls it before selectPlatform, and again on each retry, so every setting is written whichever
// way it is chosen; one set just when switched on would keep its value from the round before.
void CDuskfallApp::applyAdvancedSettings()
{
    static constexpr std::array<int, 3> kChannels = {8, 10, 12};
    static constexpr std::array<float, 3> kTessellation = {2.0f, 1.0f, 0.5f};
    static constexpr std::array<int, 3> kFilters = {0x5000000, 0x6000000, 0x7000000};

    const int tessellation = DuskfallAdvancedDialog::getTesselation();
    X_LevelDBImportStaticMesh::setTessellationRatio(
        tessellation >= 0 && tessellation < 3 ? kTessellation[static_cast<std::size_t>(tessellation)] : 1.0f);
    const int channels = pick(kChannels, DuskfallAdvancedDialog::getSoundChannels());
    X_LevelDBImportMeshPolygon::setTextureFilter(
        static_cast<P_MaterialDefinitions::FILTER_MODE>(pick(kFilters, DuskfallAdvancedDialog::getFilteringMode())));

    // Setting 0 gives 1 and any other gives 2. Maps, materials and lightmaps all get the same
    // value.
    const int bitsPerTexel = DuskfallAdvancedDialog::getTextureColorDepth() == 0 ? 1 : 2;
    P_Map::m_defaultBitsPerTexel = static_cast<P_Map::BitsPerTexel>(bitsPerTexel);
    X_LevelDBMaterial::setBitsPerTexel(bitsPerTexel);
    X_LevelDBLightmap::setBitsPerTexel(bitsPerTexel);

    void* window = m_gameWindow ? static_cast<void*>(m_gameWindow->m_hWnd) : nullptr;
    // Stays null when audio is on, or when no listed device is the silent one; setProperties then
    // gets no particular device.
    S_Device* device = nullptr;
    if (DuskfallAdvancedDialog::getAudio() == 0) {
        // The silent device is the one that answers the very object the library names as the null device.
        for (S_Device* d = S_Listener::getFirstDevice(); d; d = S_Listener::getNextDevice()) {
            if (d->getGUID() == S_Device::getNullDeviceGUID()) {
                device = d;
                break;
            }
        }
    }
    S_Listener::setProperties(channels, kSampleRate, kSpeakerSetting, device, window);

    // Only the highest choice, 2, turns detail textures on; 0 and 1 both leave them off.
    X_LevelDBImportStaticMesh::setDetailTexturesEnabled(DuskfallAdvancedDialog::getDetailTexture() == 2);

    const int otherTextureDetail = DuskfallAdvancedDialog::getOtherTextureDetail();
    X_RendererImplementation::sm_mapScalingCallback.setLevelTextureDetail(
        DuskfallAdvancedDialog::getLevelTextureDetail());
    X_RendererImplementation::sm_mapScalingCallback.setOtherTextureDetail(otherTextureDetail);
    // The map code keeps a pointer to the callback, which is a static member and so outlives every
    // renderer.
    P_Map::m_scalingCallback = &X_RendererImplementation::sm_mapScalingCallback;
    if (Duskfall_ModeServices* services = Duskfall_ModeServices::get()) {
        services->setSpriteHalfResolution(otherTextureDetail == 0);
    }

    const bool fogging = DuskfallAdvancedDialog::getFogging() != 0;
    P_Material::setDefaultFogSource(fogging ? 2 : 0);
    P_Material::setDefaultFogEnable(fogging);
    P_Material::setRuntimeFogEnable(false);

    // Read by lowLevelKeyboardHook on each key: 0 makes it hold back the task-switching keys in
    // full screen.
    m_taskSwitching = DuskfallAdvancedDialog::getTaskSwitching();
}

// Windows calls this as a plain function without an object, so the application comes from
// AfxGetApp. The hook is installed before the renderer exists, hence the null checks; until there
// is one, every key passes through.
LRESULT CDuskfallApp::lowLevelKeyboardHook(int code, WPARAM wParam, LPARAM lParam)
{
    auto* app = static_cast<CDuskfallApp*>(AfxGetApp());
    const X_RendererImplementation* renderer = app ? app->m_renderer.get() : nullptr;
    if (code == HC_ACTION && renderer && renderer->isFullscreen() && app->m_taskSwitching == 0) {
        // The keys that would take the player out of the full-screen game.
        const auto* key = reinterpret_cast<const KBDLLHOOKSTRUCT*>(lParam);
        const bool alt = (key->flags & LLKHF_ALTDOWN) != 0;
        // The hook's data carries a flag for Alt but none for Ctrl, so Ctrl is asked for
        // separately. A set top bit means the key is down, which makes the SHORT negative.
        const bool control = GetAsyncKeyState(VK_CONTROL) < 0;
        // Holds back Ctrl+Esc, Alt+Esc, Alt+Tab and both Windows keys. Esc or Tab alone still
        // reaches the game.
        if ((key->vkCode == VK_ESCAPE && (control || alt)) || (key->vkCode == VK_TAB && alt) ||
            key->vkCode == VK_LWIN || key->vkCode == VK_RWIN) {
            // A non-zero answer without CallNextHookEx swallows the key: neither the system nor a
            // later hook sees it.
            return 1;
        }
    }
    return CallNextHookEx(app ? app->m_keyboardHook : nullptr, code, wParam, lParam);
}
