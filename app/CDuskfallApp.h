#pragma once

// The program's application object: the whole start-up (single instance, profile, command line, keyboard hook,
// system checks, game window, renderer front end, driver probe), the loop of start-up dialog and engine init,
// the frame loop with its smoothed timing, focus, fatal reports and teardown. The program has exactly one; the
// modes reach it as their shell (Duskfall_ShellInterface), handed to the mode switch it builds. Main thread only.

#include <afxwin.h>

#include "app/Duskfall_FramePacer.h"
#include "app/Duskfall_FrameTimeRing.h"
#include "modes/Duskfall_ModeServices.h"
#include "modes/Duskfall_ShellInterface.h"

#include "M_FPUControl.h"
#include "O_Exception.h"
#include "O_String.h"
#include "O_Timer.h"

#include <cstdint>
#include <memory>

class CDuskfallGameWindow;
class CDuskfallStartupDialog;
class Duskfall_MediaPlayer;
class X_RendererImplementation;

class DuskfallAppException : public O_Exception
{
};
// "FPU precision is assumed to be 53 bits"
class DuskfallAppException_InvalidFPUPrecision final : public DuskfallAppException
{
};
// "FPU rounding is assumed to be 'near'"
class DuskfallAppException_InvalidFPURounding final : public DuskfallAppException
{
};

class Duskfall_Exception : public O_Exception
{
};
// "Duskfall already running"; reported by nobody: the second start ends silently.
class Duskfall_Exception_AlreadyRunning final : public Duskfall_Exception
{
};
// "This application requires Microsoft DirectX 8.0 or later."
class Duskfall_Exception_DX8NotInstalled final : public Duskfall_Exception
{
};
// "3D engine drivers not found"
class Duskfall_Exception_3DDriversNotFound final : public Duskfall_Exception
{
};
// "The game window could not be created" (no video here, or SDL refused the window).
class Duskfall_Exception_GameWindowNotCreated final : public Duskfall_Exception
{
};
// "No mode switch is installed": the program installs the game's mode services before it starts.
class Duskfall_Exception_NoModeServices final : public Duskfall_Exception
{
};

// What the mode switch calls when the game quits: posts the quit message with exit code 0. One static instance.
class FrameworkQuitHandler final : public X_ModeSwitch::QuitHandler
{
public:
    void quit() override;
};

class CDuskfallApp : public CWinApp, public Duskfall_ShellInterface
{
public:
    // clock: the frame timer's time source, observed; null takes the monotonic clock (tests hand their own).
    explicit CDuskfallApp(const O_Clock* clock = nullptr);
    // Tears down what ExitInstance did not (a start that ended in an exception nobody caught).
    ~CDuskfallApp() override;

    BOOL InitInstance() override;
    int Run() override;
    int ExitInstance() override;
    LRESULT ProcessWndProcException(CException* e, const MSG* message) override;

    // One frame: FPU check, timing, update, render with focus, sound, messages. False once the quit message came.
    // FPU and frame failures throw.
    bool frame();

    void focusGained();
    void focusLost();
    bool hasFocus() const { return m_hasFocus; }
    X_RendererImplementation* getRenderer() const { return m_renderer.get(); }
    O_Timer& getTimer() { return m_frameTimer; }
    Duskfall_ModeServices::ModeSwitch* getModeSwitch() const { return m_modeSwitch.get(); }
    Duskfall_MediaPlayer* getMediaPlayer() const { return m_mediaPlayer.get(); }
    CDuskfallGameWindow* getGameWindow() const { return m_gameWindow.get(); }
    int getDisplayWidth() const { return m_displayWidth; }
    int getDisplayHeight() const { return m_displayHeight; }
    int getBitsPerPixel() const { return m_bitsPerPixel; }
    int getBuffering() const { return m_buffering; }
    int getMultisample() const { return m_multisample; }
    Duskfall_FrameTimeRing* getFrameTimeRing() { return &m_ring; }
    float getGameTime() const { return m_gameTime; }
    // Frames that drew nothing and gave the processor back instead, for a display refresh period.
    std::uint64_t getIdleFrames() const { return m_idleFrames; }
    // Drawn frames of a screen that waits on the player that were held back to the display's refresh rate.
    std::uint64_t getPacedFrames() const { return m_pacedFrames; }
    const Duskfall_FramePacer& getFramePacer() const { return m_pacer; }

    // The shell the modes ask (Duskfall_ShellInterface).
    void resetFrameTiming() override;
    void pumpInputMessages() override;
    void showGameWindow() override;
    void placeGameWindow() override;
    bool playVideo(const char* fileName) override; // through the media player made at start-up
    void setLevelTextureDetail(int detail) override;

    // The test hook DUSKFALL_FRAME_SECONDS: the seconds every frame counts as, 0 while the hook is off.
    static float fixedFrameSeconds();

    // Leaves full screen, shows "Exception:\n<text>\n\nClosing..." and posts the quit message with exit code -1.
    void reportFatalException(const char* text);

    // The second content root a cd.ini names: the file's first line without its line end, at most 255
    // characters. Throws O_FileException_* for a file that cannot be read.
    static std::os readArchivePathFile(const char* fileName);

protected:
    DECLARE_MESSAGE_MAP()

private:
    bool startupInitReported();
    void startupInit();
    bool isAlreadyRunning(const char* className);
    void readCommandLine();
    void isDirectX8Installed();
    void readArchivePath();
    void createGameWindow(const char* className);
    void probeDrivers();
    bool startupDialogReported();
    bool startupDialog();
    bool engineInitReported();
    // Where the video settings a failed start used are stored, with the keys and values at fault, so that a
    // player knows what to choose again or delete: the platform's "Driver", or the display mode's three.
    std::os storedPlatformNote() const;
    std::os storedDisplayModeNote() const;
    void engineInit();
    void applyAdvancedSettings();
    bool exitReported(); // true when the teardown went through
    void engineDeinit();
    void startupDeinit();
    bool pumpMessages(UINT filterMin, UINT filterMax);
    void paceDrawnFrame();
    void waitUndrawnFrame();

    static LRESULT lowLevelKeyboardHook(int code, WPARAM wParam, LPARAM lParam);

    std::unique_ptr<CDuskfallStartupDialog> m_startupDialog;
    std::unique_ptr<Duskfall_ModeServices::ModeSwitch> m_modeSwitch;
    std::unique_ptr<Duskfall_MediaPlayer> m_mediaPlayer;
    O_Timer m_frameTimer;
    Duskfall_FramePacer m_pacer; // on the frame timer's clock
    Duskfall_FrameTimeRing m_ring;
    float m_gameTime = 0.0f;
    std::uint64_t m_idleFrames = 0;
    std::uint64_t m_pacedFrames = 0;
    std::unique_ptr<CDuskfallGameWindow> m_gameWindow;
    bool m_windowed = false;
    bool m_dialogWanted = true;
    bool m_hasFocus = false;
    std::unique_ptr<X_RendererImplementation> m_renderer;
    int m_displayWidth = 0;
    int m_displayHeight = 0;
    int m_bitsPerPixel = 0;
    int m_buffering = 2;
    int m_multisample = 0;
    M_FPUControl m_fpuControl;
    HHOOK m_keyboardHook = nullptr;
    std::os m_title;
    int m_taskSwitching = 0; // as the advanced settings were applied; the keyboard hook reads it per key
};
