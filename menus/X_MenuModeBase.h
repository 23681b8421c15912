#pragma once

// The full-screen menu: one description file, menu/menu.txt, read at construction into a tree of pages in the
// menu's own scene, then run: typed keys and the mouse move through the pages, a cursor follows the mouse, a
// tool tip shows once the selection rests, three sounds mark selection, choice and slider moves. Everything a
// line does to the rest of the game goes through the menu contract below, which the game's menu answers; the
// defaults here change nothing. The virtual screen is 640 x 480. Main thread only.

#include "menus/X_MenuModeException.h"
#include "modes/X_BasicModeBase.h"

#include "G_Color.h"
#include "O_String.h"

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

class O_Script;
class P_Font;
class P_Map;
class P_Material;
class P_Scene;
class P_Sprite;
class P_Text;
class X_AudioMessage_PlaySound;
class X_Camera;
class X_MenuBackground;
class X_MenuPage;
class X_ObjectID;

class X_MenuModeBase : public X_BasicModeBase
{
public:
    static constexpr float kFadeTime = 0.05f;     // seconds, in and out
    static constexpr float kScreenWidth = 640.0f; // the virtual screen every 2D object is placed on
    static constexpr float kScreenHeight = 480.0f;
    static constexpr float kCursorSpeed = 500.0f;  // what the mouse's rate is scaled by on the virtual screen
    static constexpr unsigned kNameCapacity = 256; // bytes of a file name or text of menu.txt, terminator included
    static constexpr unsigned kShortTextCapacity = 64;
    static constexpr int kLabelPriority = 195;
    static constexpr int kToolTipPriority = 194;
    static constexpr int kCursorPriority = 197;
    static constexpr int kToolTipLines = 2; // a longer tool tip is cut
    static constexpr const char* kSoundCategory = "Menu";

    // The (map, material) pairs menu.txt may name; absent when the name is empty.
    enum Picture
    {
        ConfigBackground,
        InputBackground,
        SliderBackground,
        SliderMarker,
        ToggleOn,
        ToggleOff,
        kPictureCount
    };
    enum Sound
    {
        SelectionChanges,
        Selection,
        SliderMoves,
        kSoundCount
    };

    // The layout values of menu.txt that the lines read.
    struct Layout
    {
        float headlineGap = 0.0f;
        float toggleOffset = 0.0f;
        float inputMarginX = 0.0f;
        float inputOffset = 0.0f;
        float inputGap = 0.0f;
        float configMarginX = 0.0f;
        float configOffset = 0.0f;
        float configGap = 0.0f;
        float sliderMarginX = 0.0f;
        float sliderOffset = 0.0f;
        float sliderGap = 0.0f;
        float screenShotX = 0.0f;
        float screenShotY = 0.0f;
        float screenShotWidth = 0.0f;
        float screenShotHeight = 0.0f;
    };

    // Reads menu/menu.txt below the current directory, which is restored on every path. Throws the script's
    // exceptions (file, block and key named), X_MenuModeException_* naming menu.txt with the block and key of a
    // picture or font that does not load or a block of a page that is no line, the message system's parse error
    // of a menu item; nothing built is left then.
    X_MenuModeBase(X_VideoInterface* renderer, X_AudioImplementation* audio, HINSTANCE instance, HWND window,
                   bool developer);
    ~X_MenuModeBase() override;

    bool leave() override;
    float getFadeInTime() override { return kFadeTime; }
    float getFadeOutTime() override { return kFadeTime; }
    // At exactly 0 every visit starts at the root page.
    void fadeIn(float t) override;
    void fadeOut(float t) override;
    void update(float frameTime) override;
    void render() override;
    void onNextModeFade(float t) override;
    void onActivated(bool previousWasBackgroundMode) override;

    // The menu contract, called by the lines with their id (a save slot for save and load lines).
    virtual void onItemChosen(std::uint32_t id);
    virtual bool isItemEnabled(std::uint32_t id);
    virtual void setInputText(std::uint32_t id, const std::os& text);
    virtual std::os getInputText(std::uint32_t id);
    virtual bool captureBinding(std::uint32_t id);
    virtual std::os getBindingText(std::uint32_t id);
    virtual bool clearBinding(std::uint32_t id);
    virtual void setSliderValue(std::uint32_t id, float value);
    virtual float getSliderValue(std::uint32_t id);
    virtual void setToggle(std::uint32_t id, bool on);
    virtual bool getToggle(std::uint32_t id);
    virtual void saveToSlot(std::uint32_t slot);
    virtual std::os getSaveSlotText(std::uint32_t slot);
    virtual void loadFromSlot(std::uint32_t slot);
    virtual std::os getLoadSlotText(std::uint32_t slot);
    virtual bool isPageEnabled(std::uint32_t id);
    virtual void onQuickLoadKey();
    virtual P_Material* getSlotThumbnail(std::uint32_t slot);
    virtual std::pair<float, float> getSlotThumbnailExtent(std::uint32_t slot);
    virtual void onBackFromRootPage();
    // A page is about to be shown (also the page already shown, when the menu comes in): what the lines ask every
    // frame may be looked up again here, not at every frame.
    virtual void onPageShown();

    // Builds the three sound messages, addressed to the mode's own identity, and sends the OnInit lines once,
    // in file order. Throws the message system's parse error naming "X_MenuModeBase"; the lines are gone then.
    void sendOnInitMessages(const X_ObjectID& ownID);
    // Hides the current page (with the default background when the new page has its own), calls onPageShown and
    // shows the new one.
    void setCurrentPage(X_MenuPage* page);
    void resetToolTip();
    bool isToolTipDue() const;
    // At most kToolTipLines lines, each within the screen (X_MenuTextFit).
    void showToolTip(const std::os& text);
    // Whether showToolTip would show the whole text, nothing of it cut.
    bool fitsToolTip(const std::os& text) const;
    // Sends the sound's message; nothing before sendOnInitMessages.
    void playSound(Sound sound);

    const std::os& getUnassignedText() const { return m_unassignedText; }
    const std::os& getControlSeparator() const { return m_controlSeparator; }

    // What pages and lines read.
    bool isLoaded() const { return m_loaded; }
    bool isDeveloper() const { return m_developer; }
    P_Scene* getScene() const { return m_scene.get(); }
    X_Camera* getCamera() const { return m_camera.get(); }
    P_Font* getNormalFont() const { return m_normalFont.get(); }
    P_Font* getSelectedFont() const { return m_selectedFont.get(); }
    const G_FColor& getNormalColor() const { return m_normalColor; }
    const G_FColor& getGrayedColor() const { return m_grayedColor; }
    float getTextX() const { return m_textX; }
    float getFirstLineY() const { return m_firstLineY; }
    float getLineHeight() const { return m_lineHeight; }
    const Layout& getLayout() const { return m_layout; }
    P_Map* getPictureMap(Picture picture) const { return m_pictures[picture].map.get(); }
    P_Material* getPictureMaterial(Picture picture) const { return m_pictures[picture].material.get(); }
    X_MenuBackground* getDefaultBackground() const { return m_defaultBackground.get(); }
    X_MenuPage* getRootPage() const { return m_rootPage.get(); }
    X_MenuPage* getCurrentPage() const { return m_currentPage; }
    P_Sprite* getCursor() const { return m_cursorSprite.get(); }
    P_Text* getToolTip() const { return m_toolTipText.get(); }
    const X_AudioMessage_PlaySound* getSoundMessage(Sound sound) const { return m_sounds[sound].get(); }
    const std::vector<std::os>& getOnInitTexts() const { return m_onInitTexts; }

    // A full path of a picture name of the current script's folder; the name must exist (the block and key are
    // for the error). Throws X_MenuModeException_BadFile.
    static std::os picturePath(const O_Script& script, const char* key, const char* name);
    // A map of a menu picture, full resolution, validated; an empty alpha name means none. Throws
    // X_MenuModeException_BadFile naming the script, its block and the key.
    static std::unique_ptr<P_Map> loadPicture(const O_Script& script, const char* key, const char* image,
                                              const char* alphaKey, const char* alpha);

private:
    struct Settings;
    struct PicturePair
    {
        std::unique_ptr<P_Map> map;
        std::unique_ptr<P_Material> material;
    };

    void load(bool developer);
    void loadFromScript(O_Script& script, Settings& s);
    void unload();
    void loadFonts(const O_Script& script, const Settings& s);
    void loadCursor(const O_Script& script, const Settings& s);
    void loadPictures(const O_Script& script, const Settings& s);
    void updateMouse();

    bool m_loaded = false;
    std::vector<std::os> m_onInitTexts;
    float m_textX = 0.0f;
    float m_firstLineY = 0.0f;
    X_MenuPage* m_currentPage = nullptr;
    std::unique_ptr<X_MenuPage> m_rootPage;
    std::unique_ptr<P_Map> m_cursorMap;
    std::unique_ptr<P_Material> m_cursorMaterial;
    std::unique_ptr<P_Sprite> m_cursorSprite;
    std::unique_ptr<P_Font> m_normalFont;
    std::unique_ptr<P_Font> m_selectedFont;
    std::unique_ptr<P_Font> m_toolTipFont;
    std::unique_ptr<X_AudioMessage_PlaySound> m_sounds[kSoundCount];
    std::os m_soundNames[kSoundCount];
    std::unique_ptr<X_MenuBackground> m_defaultBackground;
    PicturePair m_pictures[kPictureCount];
    float m_lineHeight = 0.0f;
    Layout m_layout;
    G_FColor m_normalColor;
    G_FColor m_grayedColor;
    std::unique_ptr<P_Text> m_toolTipText;
    float m_toolTipTimer = 0.0f;
    float m_toolTipDelay = 0.0f;
    std::os m_unassignedText;
    std::os m_controlSeparator;
    std::unique_ptr<X_Camera> m_camera;
    std::unique_ptr<P_Scene> m_scene;
    bool m_developer = false;
};
