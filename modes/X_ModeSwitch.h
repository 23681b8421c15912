#pragma once

// Decides which screen the game shows: one current full-screen mode, faded out and the next one faded in on
// request, and the overlays shown over it with their input-focus stack. The frame loop calls update and render
// once per frame; scripts, menus and the console reach it through the S_* system messages, addressed to the
// object name "X_ModeSwitch". A subclass knows the concrete modes and answers the pure operations. Main thread
// only; a request that arrives during a mode's update only changes the transition, the switch itself always
// happens in render.

#include "messages/X_MessageException.h"
#include "messages/X_ObjectID.h"

#include "O_String.h"

#include <windows.h>

#include <vector>

class X_BasicModeBase;
class X_GameModeBase;
class X_ModeBase;
class X_OverlaidModeBase;
class X_SystemMessage_AutoSaveGame;
class X_SystemMessage_LoadGame;
class X_SystemMessage_LoadGameFromFile;
class X_SystemMessage_LoadLastSavedGame;
class X_SystemMessage_ModeSwitch;
class X_SystemMessage_ModeSwitchToPreviousMode;
class X_SystemMessage_Quit;
class X_SystemMessage_SaveGame;
class X_TimeUpdate;
class X_VideoInterface;

// What the syntax checks of the S_* messages refuse; the parser reports them with the offending line.
class X_MessageCheckSyntax_ModeSwitchException : public X_MessageCheckSyntaxException
{
};
class X_MessageCheckSyntax_ModeSwitchException_InvalidModeName final : public X_MessageCheckSyntax_ModeSwitchException
{
};
class X_MessageCheckSyntax_ModeSwitchException_InvalidSaveGameFile final
    : public X_MessageCheckSyntax_ModeSwitchException
{
};
class X_MessageCheckSyntax_ModeSwitchException_InvalidImageFile final : public X_MessageCheckSyntax_ModeSwitchException
{
};
class X_MessageCheckSyntax_ModeSwitchException_InvalidSaveSlot final : public X_MessageCheckSyntax_ModeSwitchException
{
};

class X_ModeSwitch
{
public:
    // What S_Quit calls: the application ends its frame loop.
    class QuitHandler
    {
    public:
        virtual ~QuitHandler() = default;
        virtual void quit() = 0;
    };

    // The transition state.
    static constexpr int kTransitionNone = 0;
    static constexpr int kTransitionDone = 1;
    static constexpr int kTransitionFadingIn = 2;
    static constexpr int kTransitionFadingOut = 3;

    // The renderer and the quit handler (may be null) are observed. Throws O_MemoryException_Allocation.
    X_ModeSwitch(X_VideoInterface* renderer, HINSTANCE instance, HWND window, QuitHandler* quitHandler);
    virtual ~X_ModeSwitch();
    X_ModeSwitch(const X_ModeSwitch&) = delete;
    X_ModeSwitch& operator=(const X_ModeSwitch&) = delete;

    void init(X_VideoInterface* renderer, HINSTANCE instance, HWND window, QuitHandler* quitHandler);
    void deinit();

    virtual unsigned getBackgroundModeCount() = 0;
    virtual X_GameModeBase* getBackgroundMode(unsigned index) = 0;
    virtual const std::os& getBackgroundModeName(unsigned index) = 0;
    virtual unsigned getOverlayCount() = 0;
    virtual X_OverlaidModeBase* getOverlay(unsigned index) = 0;
    virtual const std::os& getOverlayName(unsigned index) = 0;
    virtual unsigned getBasicModeCount() = 0;
    virtual X_BasicModeBase* findBasicMode(const std::os& name) = 0;
    virtual X_BasicModeBase* getBasicMode(unsigned index) = 0;
    virtual const std::os& getBasicModeName(unsigned index) = 0;
    virtual X_ModeBase* findMode(const std::os& name) = 0;
    virtual void loadGame(int slot) = 0;
    virtual void loadGameFromFile(const std::os& fileName) = 0;
    virtual void saveGame(int slot) = 0;
    virtual void autoSaveGame(const std::os& imageFileName) = 0;
    virtual void loadLastSavedGame() = 0;
    virtual bool isValidSaveGameFile(const std::os& fileName) = 0;
    // The slots a save may be written to, ascending: those the game keeps for itself and those the menu shows.
    virtual std::vector<int> getSaveSlots() = 0;
    virtual void setCurrentMode(X_BasicModeBase* mode);

    // The identity S_* messages are addressed to.
    const X_ObjectID* getObjectID() const { return &m_objectID; }

    // Once per frame: the frame's time step and the raw, unsmoothed frame time in seconds.
    void update(const X_TimeUpdate& frame, float rawFrameTime);
    void render();

    // Starts a switch to the full-screen mode of that name; ignored while a fade-out runs or a switch waits.
    void requestMode(const std::os& name);
    void showOverlay(X_OverlaidModeBase* overlay, bool takeFocus, bool onTop);
    // Leaves the overlay's status alone; its owner sets it.
    void hideOverlay(X_OverlaidModeBase* overlay);
    X_OverlaidModeBase* getFocusOverlay() const;
    X_ModeBase* getInputFocus() const;
    void activateMode(X_ModeBase* mode);
    void deactivateMode(X_ModeBase* mode);
    // The application gains or loses focus.
    void activateAll();
    void deactivateAll();
    // The subclass calls these for each mode before it deletes it.
    void forgetMode(X_BasicModeBase* mode);
    void removeOverlay(X_OverlaidModeBase* overlay);

    X_BasicModeBase* getCurrentMode() const { return m_currentMode; }
    int getTransitionState() const { return m_transitionState; }
    const std::os& getCurrentModeName() const { return m_currentModeName; }
    const std::os& getPreviousModeName() const { return m_previousModeName; }
    bool isSwitchPending() const { return m_pendingMode != nullptr; }
    const std::vector<X_OverlaidModeBase*>& getFocusStack() const { return m_focusStack; }
    // Frames drawn since init.
    int getFramesRendered() const { return m_framesRendered; }

    void onModeSwitch(const X_SystemMessage_ModeSwitch& message);
    void checkModeSwitch(const X_SystemMessage_ModeSwitch& message);
    void onModeSwitchToPreviousMode(const X_SystemMessage_ModeSwitchToPreviousMode& message);
    void onLoadGame(const X_SystemMessage_LoadGame& message);
    void onSaveGame(const X_SystemMessage_SaveGame& message);
    void checkSaveGame(const X_SystemMessage_SaveGame& message);
    void onLoadGameFromFile(const X_SystemMessage_LoadGameFromFile& message);
    void checkLoadGameFromFile(const X_SystemMessage_LoadGameFromFile& message);
    void onAutoSaveGame(const X_SystemMessage_AutoSaveGame& message);
    void checkAutoSaveGame(const X_SystemMessage_AutoSaveGame& message);
    void onLoadLastSavedGame(const X_SystemMessage_LoadLastSavedGame& message);
    void onQuit(const X_SystemMessage_Quit& message);

protected:
    X_VideoInterface* getRenderer() const { return m_renderer; }

private:
    void reset();
    void startTransition(int state, float duration);
    // The fade parameter from the time elapsed before this step, clamped to 1; then the step is added.
    float advanceTransition(float dt);
    void switchToPendingMode();

    bool m_initialised = false;
    QuitHandler* m_quitHandler = nullptr;
    X_VideoInterface* m_renderer = nullptr;
    int m_transitionState = kTransitionNone;
    float m_transitionElapsed = 0.0f;
    float m_transitionDuration = 1.0f;
    X_BasicModeBase* m_currentMode = nullptr;
    X_BasicModeBase* m_nextMode = nullptr;
    std::vector<X_OverlaidModeBase*> m_focusStack; // the back is the top
    std::os m_currentModeName;
    std::os m_previousModeName;
    X_BasicModeBase* m_pendingMode = nullptr;
    bool m_backgroundFlag = false;
    int m_framesRendered = 0;
    X_ObjectID m_objectID;
};
