#pragma once

// The game's menu: the full-screen mode the game starts in and returns to with Escape, read from menu/menu.txt.
// Registered as "Duskfall_MenuMode", so that its pages' lines and other scripts address its sounds and music;
// every key it reads also reaches the developer keys. It gives every line id its meaning: resume, quick load and
// quit, the save and load slots, the key bindings, the volumes, the mouse and video settings and the game options,
// each applied at once and written back to the profile when the menu has faded out and when it goes. Keeps the
// "Other Settings" section of the profile. Main thread only.

#include "menus/X_MenuModeBase.h"
#include "modes/Duskfall_GlobalInputHandler.h"

#include "messages/X_MessageNameTable.h"
#include "messages/X_ObjectID.h"

#include <memory>

class Duskfall_ControlBindings;
class Duskfall_GameInfo;
class Duskfall_SaveGameInterface;
class X_Message;

class Duskfall_MenuMode final : public X_MenuModeBase, public Duskfall_GlobalInputHandler
{
public:
    static constexpr const char* kReceiverName = "Duskfall_MenuMode";
    static constexpr const char* kOtherSettingsSection = "Other Settings";
    static constexpr int kOtherSettingsVersion = 2;
    // The input text every field starts with.
    static constexpr const char* kInitialInputText = "Temp!";

    // The line ids the contract gives a meaning.
    enum ItemId : std::uint32_t
    {
        kItemDefaultVideo = 2,
        kItemDefaultControls = 3,
        kItemDefaultVolumes = 4,
        kItemResume = 5,
        kItemQuit = 6,
        kItemNormal = 7, // to kItemNormal + 3: the four game levels
    };
    enum PageId : std::uint32_t
    {
        kPageNormal = 1, // to kPageNormal + 3
        kPageSaveGame = 5,
    };
    enum SliderId : std::uint32_t
    {
        kSliderMusic = 1,
        kSliderEffects,
        kSliderMouseX,
        kSliderMouseY,
        kSliderJoystick,
        kSliderDoubleClick,
        kSliderSmoothness,
        kSliderMipmapBias,
        kSliderLODBias,
        kSliderGamma,
    };
    enum ToggleId : std::uint32_t
    {
        kToggleInvertMouse = 1,
        kToggleInvertJoystick,
        kToggleCrosshair,
        kToggleAutoAim,
        kToggleAutoWeaponSelect,
        kToggleInvertMouseWheel,
        kToggleTips,
        kToggleBulletTimeAid,
    };
    // The game levels ids 7 to 10 and pages 1 to 4 wait for, in that order.
    static constexpr const char* kGameLevels[4] = {"normal", "nightmare", "hell", "timedmode"};

    // A key-binding line's control and button slot.
    struct BindingSlot
    {
        int control;
        int slot;
    };
    // Null for an id that binds nothing.
    static const BindingSlot* findBinding(std::uint32_t id);

    // Everything is observed and outlives the menu; S_* messages go to modeSwitchID, the developer keys to
    // ownerID. Throws what X_MenuModeBase's construction throws and the OnInit lines' parse errors; nothing is
    // written to the profile then.
    Duskfall_MenuMode(X_VideoInterface* renderer, X_AudioImplementation* audio, HINSTANCE instance, HWND window,
                      const X_ObjectID* modeSwitchID, const X_ObjectID* ownerID, Duskfall_SaveGameInterface* saveGames,
                      Duskfall_GameInfo* gameInfo, bool developer);
    // Writes "Other Settings".
    ~Duskfall_MenuMode() override;

    bool handleKey(int virtualKey, int character) override;
    // Coming in (t exactly 0) after the game refused a load the menu asked for: the page the load was chosen on,
    // with the reason where the tool tips show.
    void fadeIn(float t) override;
    // Fully faded out (t exactly 1): the bindings, the volumes, the video settings and the other settings are
    // written to the profile.
    void fadeOut(float t) override;

    void onItemChosen(std::uint32_t id) override;
    bool isItemEnabled(std::uint32_t id) override;
    void setInputText(std::uint32_t id, const std::os& text) override;
    std::os getInputText(std::uint32_t id) override;
    bool captureBinding(std::uint32_t id) override;
    std::os getBindingText(std::uint32_t id) override;
    bool clearBinding(std::uint32_t id) override;
    void setSliderValue(std::uint32_t id, float value) override;
    float getSliderValue(std::uint32_t id) override;
    void setToggle(std::uint32_t id, bool on) override;
    bool getToggle(std::uint32_t id) override;
    void saveToSlot(std::uint32_t slot) override;
    std::os getSaveSlotText(std::uint32_t slot) override;
    void loadFromSlot(std::uint32_t slot) override;
    std::os getLoadSlotText(std::uint32_t slot) override;
    bool isPageEnabled(std::uint32_t id) override;
    void onQuickLoadKey() override;
    P_Material* getSlotThumbnail(std::uint32_t slot) override;
    std::pair<float, float> getSlotThumbnailExtent(std::uint32_t slot) override;
    void onBackFromRootPage() override;
    // The save games look at their folder again: the slots and the last saved game the lines show.
    void onPageShown() override;

    // The game options of "Other Settings"; a missing value keeps the current option, a version below 1 turns
    // the crosshair on whatever is stored.
    void readOtherSettings();
    void writeOtherSettings() const;

    const X_ObjectID* getObjectID() const { return &m_objectID; }
    const X_MessageNameTable& getNameTable() const { return m_names; }

private:
    void release();
    void sendToModeSwitch(X_Message& message);
    // Switches to the game and asks it for the load, marked as the menu's so that a refusal comes back here.
    void askForLoad(X_Message& load);
    bool isGameLevelOpen(std::uint32_t index) const;
    bool isLevelRunning() const;

    bool m_loaded = false;
    const X_ObjectID* m_modeSwitchID = nullptr;
    std::os m_inputText = kInitialInputText;
    float m_scratchSliderValue = 0.0f;
    std::unique_ptr<Duskfall_ControlBindings> m_bindings;
    Duskfall_SaveGameInterface* m_saveGames = nullptr;
    X_MenuPage* m_loadPage = nullptr; // where the last load was chosen; owned by the page tree
    Duskfall_GameInfo* m_gameInfo = nullptr;
    bool m_developerOption = false;
    X_ObjectID m_objectID;
    X_MessageNameTable m_names;
};
