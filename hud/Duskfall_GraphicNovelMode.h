#pragma once

// The graphic novel: the story told between levels as 3D comic pages, one per page of the content database,
// which the player collects during play as notes and then watches, steps through and replays. Over the page
// sit a background, a mouse cursor, seven indicator buttons with tooltips and a pause text, laid out by
// "GraphicNovel/GraphicNovel.txt". Registered under the object name "Duskfall_GraphicNovelMode", the receiver of
// the DFGNM_ messages and of the pages' sounds and music. Main thread only.

#include "cameras/X_Camera.h"
#include "control/Duskfall_ControlBindings.h"
#include "hud/Duskfall_GraphicNovelModeMessage.h"
#include "messages/X_MessageNameTable.h"
#include "messages/X_ObjectID.h"
#include "modes/Duskfall_GlobalInputHandler.h"
#include "modes/X_GraphicNovelMode.h"

#include "G_Image.h"
#include "O_Exception.h"
#include "O_String.h"

#include <array>
#include <map>
#include <memory>

class Duskfall_GraphicNovelButton;
class Duskfall_GraphicNovelPage;
class O_Script;
class P_Font;
class P_Scene;
class P_Text;
class X_AdvSprite;
class X_Message;
class X_SharedDBGraphicNovelPageContainer;

class Duskfall_GraphicNovelModeException : public O_Exception
{
};
// A save game's graphic-novel chunk (or page chunk) this game does not read: another version, or a value no running
// game keeps.
class Duskfall_GraphicNovelModeException_Version final : public Duskfall_GraphicNovelModeException
{
};
// The default page of GraphicNovel.txt is not among the pages, or is adult content.
class Duskfall_GraphicNovelModeException_DefaultPageNotFound final : public Duskfall_GraphicNovelModeException
{
};
// A DFGNM_ message names a page the database lacks.
class Duskfall_GraphicNovelModeException_NoteNotFound final : public Duskfall_GraphicNovelModeException
{
};
// A value of GraphicNovel.txt that cannot be used: a picture or font that does not read, a bad message line.
class Duskfall_GraphicNovelModeException_BadValue final : public Duskfall_GraphicNovelModeException
{
};

class Duskfall_GraphicNovelMode final : public X_GraphicNovelMode, public Duskfall_GlobalInputHandler
{
public:
    static constexpr unsigned kStateChunk = 0;
    static constexpr unsigned kStateVersion = 1;
    static constexpr int kButtonCount = 7;
    static constexpr int kNoButton = 8;
    enum Button
    {
        kNextNote = 0,
        kPreviousNote,
        kNextChapter,
        kPreviousChapter,
        kPlay,
        kStop,
        kExitToGame,
    };
    // The six input-release guards: input of each kind counts only once it has been seen at rest.
    enum Guard
    {
        kGuardUse = 0,
        kGuardSideways,
        kGuardForward,
        kGuardF1,
        kGuardEscape,
        kGuardSpace,
        kGuardCount,
    };
    // DirectInput scan codes of the keys the mode reads itself.
    static constexpr int kScanEscape = 1;
    static constexpr int kScanSpace = 57;
    static constexpr int kScanF1 = 59;
    // Picture settings of the mode's sprites.
    static constexpr int kBlendAlpha = 0xa00000;
    static constexpr int kBlendOpaque = 0x600000;
    static constexpr int kSpriteFilter = 0x4000000;
    static constexpr int kSpriteAddress = 0x20000000;

    // What the mode reads of the devices and the bindings in one frame.
    struct Input
    {
        bool mouseDown = false;    // mouse button 0
        float cursorDeltaX = 0.0f; // the cursor's movement rate, per second
        float cursorDeltaY = 0.0f;
        bool escape = false;
        bool space = false;
        bool f1 = false;
        bool use = false;          // control 13 held
        float sideways = 0.0f;     // control 1
        float forward = 0.0f;      // control 0
        bool pausePressed = false; // control 27 pressed this frame
    };

    // Reads GraphicNovel/GraphicNovel.txt below the current directory and builds one page per item of pages
    // (observed, outlives the mode; null for none). S_ModeSwitch goes to modeSwitchID, the developer keys to
    // ownerID. Throws the script's exceptions, Duskfall_GraphicNovelModeException_DefaultPageNotFound and
    // _BadValue naming the file, O_MemoryException_Allocation; the directory is then as before and nothing is
    // left registered.
    Duskfall_GraphicNovelMode(X_VideoInterface* renderer, X_AudioImplementation* audio, HINSTANCE instance, HWND window,
                              const X_ObjectID* modeSwitchID, const X_ObjectID* ownerID,
                              X_SharedDBGraphicNovelPageContainer* pages);
    ~Duskfall_GraphicNovelMode() override;

    bool leave() override;
    float getFadeInTime() override { return m_modeFadeInTime; }
    float getFadeOutTime() override { return m_modeFadeOutTime; }
    void fadeIn(float t) override;
    void fadeOut(float t) override;
    void update(float frameTime) override;
    void render() override;
    bool handleKey(int virtualKey, int character) override;
    void onActivated(bool previousWasBackgroundMode) override;
    // The page count, each page's name and state, and the current page's index; a page this game does not know
    // is skipped. Throws Duskfall_GraphicNovelModeException_Version and O_MemoryFileException_* naming the
    // file, before anything changes.
    void load(O_MemoryFile& file) override;
    void save(O_MemoryFile& file) override;

    void showPause();
    bool isPauseShown() const { return m_pauseShown; }
    void hidePause();

    // One frame as update, with the input given instead of read from the devices.
    void updateWithInput(float frameTime, const Input& input);
    Input readInput() const;

    // The next selectable page from the current one in steps of step (+1 or -1), only chapter starts with
    // chapterOnly; -1 when there is none.
    int findPage(int step, bool chapterOnly) const;
    void activateButton(int button);
    void pressButton(int button);
    void releaseButton(int button);
    void updateButtonStates();
    void exitToGame();

    // The DFGNM_ handlers and checks; the checks throw Duskfall_GraphicNovelModeException_NoteNotFound.
    void onPickUpNote(const Duskfall_GraphicNovelModeMessage_PickUpNote& message);
    void checkNote(const Duskfall_GraphicNovelModeMessage_PickUpNote& message);
    void onRemoveNote(const Duskfall_GraphicNovelModeMessage_RemoveNote& message);
    void checkRemoveNote(const Duskfall_GraphicNovelModeMessage_RemoveNote& message);
    void onMarkAllNotesRead(const Duskfall_GraphicNovelModeMessage_MarkAllNotesRead& message);
    void onRemoveAllNotes(const Duskfall_GraphicNovelModeMessage_RemoveAllNotes& message);
    void onDump(const Duskfall_GraphicNovelModeMessage_Dump& message);

    int getPageCount() const { return static_cast<int>(m_pages.size()); }
    Duskfall_GraphicNovelPage& getPage(int index) const { return *m_pages[static_cast<std::size_t>(index)]; }
    int getCurrentPage() const { return m_currentPage; }
    int getDefaultPage() const { return m_defaultPage; }
    bool isPlaying() const { return m_playing; }
    float getModeFade() const { return m_modeFade; }
    const Duskfall_GraphicNovelButton& getButton(int index) const
    {
        return *m_buttons[static_cast<std::size_t>(index)];
    }
    int getHoveredButton() const { return m_hovered; }
    bool isToolTipShown() const;
    const std::os& getToolTipText() const { return m_toolTipShownText; }
    float getCursorX() const { return m_cursorX; }
    float getCursorY() const { return m_cursorY; }
    bool isTakeScreenShot() const { return m_takeScreenShot; }
    const X_MessageNameTable& getNames() const { return m_names; }
    // The camera the mode is seen and heard through.
    X_Camera* getCamera() const { return m_camera.get(); }
    P_Scene* getScene() const { return m_scene.get(); }

    // Alpha pictures decoded while the mode loads, by their names in the layout file: the buttons' pictures share
    // one.
    using AlphaPictures = std::map<std::os, G_Image>;

    // A picture of GraphicNovel.txt as a sprite, its alpha picture taken from alphas or decoded into them; a
    // picture that does not read throws Duskfall_GraphicNovelModeException_BadValue naming the script, the block
    // and the key.
    static std::unique_ptr<X_AdvSprite> loadSprite(const O_Script& script, const char* block, const char* key,
                                                   const char* image, const char* alpha, int blending,
                                                   AlphaPictures& alphas);

private:
    struct Registration;

    void configure(O_Script& script);
    void readMessages(O_Script& script, const char* block, std::ov<X_Message*>& messages);
    void readProperties(O_Script& script, AlphaPictures& alphas);
    void showCurrentPage();
    void setOpacities();
    void stopFarPages(bool preload);
    void advancePage(float frameTime);
    void updateToolTip(float frameTime);
    void updateGuards(const Input& input);
    void handleMouse(const Input& input);
    void handleKeys(const Input& input);
    int lookUpNote(const std::os& name) const;
    void releaseMessages();

    // The scene goes last: everything below sits in it.
    std::unique_ptr<Registration> m_registration;
    std::unique_ptr<P_Scene> m_scene;
    std::unique_ptr<X_Camera> m_camera;
    std::array<std::unique_ptr<Duskfall_GraphicNovelButton>, kButtonCount> m_buttons;
    int m_mousePressed = kNoButton;
    int m_keyPressed = kNoButton;
    X_ObjectID m_modeSwitchID;
    X_SharedDBGraphicNovelPageContainer* m_pageContainer;
    std::unique_ptr<X_AdvSprite> m_background;
    float m_modeFade = 0.0f;
    float m_modeFadeInTime = 0.5f;
    float m_modeFadeOutTime = 0.5f;
    bool m_takeScreenShot = false;
    Duskfall_ControlBindings m_controls;
    std::ov<X_Message*> m_onSelectActive;
    std::ov<X_Message*> m_onSelectInactive;
    std::unique_ptr<X_AdvSprite> m_cursor;
    float m_cursorX = 0.0f;
    float m_cursorY = 0.0f;
    float m_defaultCursorX = 0.0f;
    float m_defaultCursorY = 0.0f;
    int m_currentPage = 0;
    int m_lastShownPage = -1;
    int m_defaultPage = 0;
    std::ov<std::unique_ptr<Duskfall_GraphicNovelPage>> m_pages;
    bool m_playing = false;
    std::array<bool, kGuardCount> m_guards{};
    std::unique_ptr<P_Font> m_toolTipFont;
    std::unique_ptr<P_Text> m_toolTipText;
    std::os m_toolTipShownText;
    float m_toolTipDelay = 0.0f;
    float m_toolTipTimer = 0.0f;
    int m_hovered = kNoButton;
    bool m_pauseShown = false;
    std::unique_ptr<P_Font> m_pauseFont;
    std::unique_ptr<P_Text> m_pauseText;
    std::os m_pauseString;
    X_MessageNameTable m_names;
};
