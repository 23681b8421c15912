/*
 * Gives the numbered lines of the menu pages their effect in the game. Ids arrive through the
 * overridden calls and are passed on to the control bindings, audio, renderer, character options
 * and save games, which hold nearly all the values themselves. Mode changes, saves and loads leave
 * as messages to the mode switch. A load request also notes the current page, and a later fadeIn
 * at 0 picks up a refusal and returns there. The options are read in the constructor and written
 * back at the end of a fade-out and in release, which serves both the destructor and a failed
 * constructor.
 */
#include "menus/Duskfall_MenuMode.h"

#include "audio/X_AudioImplementation.h"
#include "audio/X_AudioMessage.h"
#include "characters/X_Character.h"
#include "characters/X_Crosshair.h"
#include "control/Duskfall_ControlBindings.h"
#include "menus/X_MenuLine.h"
#include "menus/X_MenuPage.h"
#include "messages/X_MessageQueue.h"
#include "messages/X_MessageReceiver.h"
#include "messages/X_ObjectIDImplementation.h"
#include "modes/Duskfall_GameInfo.h"
#include "modes/Duskfall_GameOptions.h"
#include "modes/Duskfall_HUDPrint.h"
#include "modes/Duskfall_HUDTips.h"
#include "modes/Duskfall_SaveGameInterface.h"
#include "modes/X_SystemMessage.h"
#include "modes/X_VideoInterface.h"
#include "settings/DuskfallCommandLine.h"
#include "settings/Duskfall_ProfileValues.h"

#include <afxwin.h>

#include "O_String.h"

#include <functional>
#include <string>
#include <vector>

X_REGISTER_MESSAGE_RECEIVER(Duskfall_MenuMode, X_AudioMessage_PlaySound, &X_ReceiverSound::playSound,
                            &X_ReceiverSound::checkPlaySound);
X_REGISTER_MESSAGE_RECEIVER(Duskfall_MenuMode, X_AudioMessage_PlayMusic, &X_ReceiverMusic::playMusicMessage,
                            &X_ReceiverMusic::checkPlayMusic);

namespace {
using MenuControls = Duskfall_ControlBindings;

// The key-binding lines' ids with the control and button slot each edits.
struct MenuBindingEntry
{
    std::uint32_t id;
    Duskfall_MenuMode::BindingSlot binding;
};
// Two lines may edit one control: ids 3 and 2 are slots 0 and 1 of control 0. The ids have a gap
// from 31 to 39, so the table is searched by id and not indexed.
constexpr MenuBindingEntry kMenuBindings[] = {
    {2, {0, 1}},   {3, {0, 0}},   {4, {1, 0}},   {5, {1, 1}},   {6, {5, 0}},   {7, {4, 0}},   {8, {6, 0}},
    {9, {7, 0}},   {10, {8, 0}},  {11, {9, 0}},  {12, {10, 0}}, {13, {12, 0}}, {14, {12, 1}}, {15, {2, 0}},
    {16, {3, 0}},  {17, {26, 0}}, {18, {26, 1}}, {19, {25, 0}}, {20, {14, 0}}, {21, {15, 0}}, {22, {16, 0}},
    {23, {17, 0}}, {24, {18, 0}}, {25, {19, 0}}, {26, {20, 0}}, {27, {21, 0}}, {28, {22, 0}}, {29, {23, 0}},
    {30, {24, 0}}, {40, {13, 0}}, {41, {30, 0}}, {42, {27, 0}}, {43, {28, 0}}, {44, {29, 0}}, {45, {31, 0}},
};

// The "Other Settings" values, in the order they are written after the version.
constexpr const char* kMenuOtherVersion = "Other Settings Version";
// This name and those below are the keys in the profile, for reading and writing alike. Changing
// one leaves the value a player has stored unread.
constexpr const char* kMenuCrosshair = "Crosshair Toggle";
constexpr const char* kMenuAutoAim = "AutoAim Toggle";
constexpr const char* kMenuAutoWeaponSelect = "AutoWeaponSelect Toggle";
constexpr const char* kMenuTips = "EnableTips Toggle";
constexpr const char* kMenuBulletTimeAid = "BulletTimeAid Toggle";

int menuProfileInt(const char* name, int fallback)
{
    return Duskfall_ProfileValues::getInt(Duskfall_MenuMode::kOtherSettingsSection, name, fallback);
}

bool menuProfileFlag(const char* name, bool current)
{
    // The current option doubles as the fallback, so a missing entry changes nothing. A stored
    // number other than 0 counts as on.
    return menuProfileInt(name, current ? 1 : 0) != 0;
}

// The ids of the save lines on the page and every page below it: the slots the menu shows.
std::vector<int> saveSlotsOf(const X_MenuPage* page)
{
    std::vector<int> slots;
    // A null page gives an empty list. The recursion ends because the pages form a tree; a page
    // reachable from itself would never finish.
    for (int i = 0; page && i < page->getLineCount(); ++i) {
        const X_MenuLine* line = page->getLine(i);
        // A page is itself a line, so it is tried first and its slots are inserted where it
        // stands, which keeps the order of the menu. For a save line the id is the slot number.
        if (const auto* below = dynamic_cast<const X_MenuPage*>(line)) {
            const std::vector<int> more = saveSlotsOf(below);
            slots.insert(slots.end(), more.begin(), more.end());
        } else if (dynamic_cast<const X_MenuSave*>(line)) {
            slots.push_back(static_cast<int>(line->getId()));
        }
    }
    return slots;
}

// What the foot shows of a refused load. What the player reads first ends with what is wrong: it stays whole where it
// fits, and where in the file the cause was found follows, which the foot cuts at its end as it cuts any long text;
// where it does not fit itself, its long names and then its middle give way, as on the HUD, and nothing follows it.
std::string menuRefusalFoot(const Duskfall_SaveGameInterface::LoadRefusal& why,
                            const std::function<bool(const std::string&)>& fits)
{
    if (!fits(why.what)) {
        return shortenToFit(why.what, fits);
    }
    return why.what + why.where;
}
} // namespace

// The result points into the constant table, so it stays valid for the life of the program and
// must not be freed.
const Duskfall_MenuMode::BindingSlot* Duskfall_MenuMode::findBinding(std::uint32_t id)
{
    for (const MenuBindingEntry& entry : kMenuBindings) {
        if (entry.id == id) {
            return &entry.binding;
        }
    }
    return nullptr;
}

Duskfall_MenuMode::Duskfall_MenuMode(X_VideoInterface* renderer, X_AudioImplementation* audio, HINSTANCE instance,
                                     HWND window, const X_ObjectID* modeSwitchID, const X_ObjectID* ownerID,
                                     Duskfall_SaveGameInterface* saveGames, Duskfall_GameInfo* gameInfo, bool developer)
    : X_MenuModeBase(renderer, audio, instance, window, developer), Duskfall_GlobalInputHandler(ownerID)
{
    // The destructor does not run for a constructor that throws, so the handler below calls
    // release itself for whatever was set up by then.
    try {
        m_bindings = std::make_unique<Duskfall_ControlBindings>(getInputSystem());
        auto& pool = X_ObjectIDImplementation<Duskfall_MenuMode>::instance();
        // The ID is allocated, named and bound before the OnInit messages go out, because they are
        // sent with it.
        m_objectID = pool.allocateID(this);
        pool.setName(m_objectID.getObjectNumber(), kReceiverName);
        m_names.bind(m_objectID, "this");
        sendOnInitMessages(m_objectID);
        m_modeSwitchID = modeSwitchID;
        m_gameInfo = gameInfo;
        m_saveGames = saveGames;
        if (m_saveGames) {
            // The base constructor has already run, so the page tree can be walked here for its
            // slot numbers.
            m_saveGames->setMenuSlots(saveSlotsOf(getRootPage()));
        }
        m_developerOption = developer;
        readOtherSettings();
        // Both texts go to the bindings class as a whole and not to m_bindings, since
        // getBindingText also asks the class for its display names.
        MenuControls::setUnboundName(getUnassignedText());
        MenuControls::setBindingNameSeparator(getControlSeparator());
        // Only a menu built whole writes its settings back.
        m_loaded = true;
    } catch (O_Exception*) {
        release();
        throw;
    }
}

Duskfall_MenuMode::~Duskfall_MenuMode()
{
    release();
}

// Runs from the destructor and from a failed constructor, so each step copes with members that
// were never set. In the second case m_loaded is still false, which keeps half-read options out of
// the profile. A repeated call finds no options to write and no ID to free.
void Duskfall_MenuMode::release()
{
    if (m_loaded) {
        writeOtherSettings();
    }
    m_bindings.reset(); // the last holder writes "Input Settings"
    // The table still refers to the ID, so it is emptied before the ID goes back to the pool.
    m_names.removeAll();
    if (m_objectID.isValid()) {
        X_ObjectIDImplementation<Duskfall_MenuMode>::instance().freeID(m_objectID);
        m_objectID.invalidate();
    }
    m_loaded = false;
    m_modeSwitchID = nullptr;
    m_saveGames = nullptr;
    m_gameInfo = nullptr;
    clearTarget();
}

bool Duskfall_MenuMode::handleKey(int virtualKey, int character)
{
    // The qualified name runs the developer keys' own version; an unqualified call would enter
    // this method again without end.
    return Duskfall_GlobalInputHandler::handleKey(virtualKey, character);
}

void Duskfall_MenuMode::fadeOut(float t)
{
    X_MenuModeBase::fadeOut(t);
    // The comparison is exact: a step at 0.99 saves nothing, and the closing step at 1 does all
    // four writes. The menu object can live on after the fade, so the settings do not wait for
    // release.
    if (t != 1.0f) {
        return;
    }
    MenuControls::saveControlBindings();
    getAudio()->saveVolumes();
    getRenderer()->saveVideoSettings();
    writeOtherSettings();
}

void Duskfall_MenuMode::readOtherSettings()
{
    // A profile without the entry reads as version 0, so the crosshair comes on even if 0 is
    // stored for it. Once writeOtherSettings has stored version 2, the test fails and a stored 0
    // keeps the crosshair off.
    const int version = menuProfileInt(kMenuOtherVersion, 0);
    const bool crosshair = menuProfileFlag(kMenuCrosshair, X_Crosshair::isEnabled());
    X_Crosshair::setEnabled(version < 1 || crosshair);
    X_Character::setAutoAimOn(menuProfileFlag(kMenuAutoAim, X_Character::isAutoAimOn()));
    X_Character::setAutoWeaponSelect(menuProfileFlag(kMenuAutoWeaponSelect, X_Character::isAutoWeaponSelectOn()));
    setTipsEnabled(menuProfileFlag(kMenuTips, areTipsEnabled()));
    setGameModeGlobalFlag(menuProfileFlag(kMenuBulletTimeAid, gameModeGlobalFlag()));
}

void Duskfall_MenuMode::writeOtherSettings() const
{
    // The values are fetched from their owners at the moment of writing, since the menu keeps no
    // copy. An option added here also needs its line in readOtherSettings, or it is stored and
    // never restored.
    const struct
    {
        const char* name;
        int value;
    } values[] = {
        {kMenuOtherVersion, kOtherSettingsVersion},
        {kMenuCrosshair, X_Crosshair::isEnabled() ? 1 : 0},
        {kMenuAutoAim, X_Character::isAutoAimOn() ? 1 : 0},
        {kMenuAutoWeaponSelect, X_Character::isAutoWeaponSelectOn() ? 1 : 0},
        {kMenuTips, areTipsEnabled() ? 1 : 0},
        {kMenuBulletTimeAid, gameModeGlobalFlag() ? 1 : 0},
    };
    for (const auto& value : values) {
        (void)Duskfall_ProfileValues::writeInt(kOtherSettingsSection, value.name, value.value);
    }
}

// Fills in the receiver and gives the menu's own ID as the sender, so callers only build the
// message. Without a mode switch the message is dropped silently.
void Duskfall_MenuMode::sendToModeSwitch(X_Message& message)
{
    if (!m_modeSwitchID) {
        return;
    }
    message.setReceiver(*m_modeSwitchID);
    X_MessageQueue::send(&message, m_objectID);
}

bool Duskfall_MenuMode::isLevelRunning() const
{
    return m_gameInfo && m_gameInfo->isLevelRunning();
}

// The index must be 0 to 3, which both callers check before they subtract their first id: item 8
// gives 1, the level "nightmare". The developer option opens all four without asking the game
// info.
bool Duskfall_MenuMode::isGameLevelOpen(std::uint32_t index) const
{
    return m_developerOption || (m_gameInfo && m_gameInfo->isGameLevelEnabled(kGameLevels[index]));
}

void Duskfall_MenuMode::onItemChosen(std::uint32_t id)
{
    switch (id) {
    case kItemDefaultVideo: {
        // -1 is no setting's value: each takes its stored default.
        X_VideoInterface* renderer = getRenderer();
        renderer->setFramerateSmoothness(-1.0f);
        renderer->setMipmapBias(-1.0f);
        renderer->setLODBias(-1.0f);
        renderer->setGamma(-1.0f);
        break;
    }
    case kItemDefaultControls:
        MenuControls::setDefaultControlBindings();
        break;
    case kItemDefaultVolumes:
        getAudio()->setDefaultVolumes();
        break;
    case kItemResume:
        // With no level to return to, the same line loads the last saved game instead.
        // isItemEnabled tests the same two conditions, so a change to one needs the other.
        if (isLevelRunning()) {
            X_SystemMessage_ModeSwitch resume("game");
            sendToModeSwitch(resume);
        } else {
            onQuickLoadKey();
        }
        break;
    case kItemQuit:
        // Without the skip-startup option nothing is sent from here.
        if (DuskfallCommandLine::isSkipStartup()) {
            X_SystemMessage_Quit quit;
            sendToModeSwitch(quit);
        }
        break;
    // Ids without a case end here, the game levels 7 to 10 among them: choosing one has no effect
    // in this method.
    default:
        break;
    }
}

bool Duskfall_MenuMode::isItemEnabled(std::uint32_t id)
{
    if (id == kItemResume) {
        return isLevelRunning() || (m_saveGames && m_saveGames->hasLastSavedGame());
    }
    // Covers ids 7 to 10. The lower bound is tested first because the ids are unsigned, and a
    // smaller one would wrap to a huge index in the subtraction.
    if (id >= kItemNormal && id < kItemNormal + 4) {
        return isGameLevelOpen(id - kItemNormal);
    }
    return true;
}

bool Duskfall_MenuMode::isPageEnabled(std::uint32_t id)
{
    if (id >= kPageNormal && id < kPageNormal + 4) {
        return isGameLevelOpen(id - kPageNormal);
    }
    if (id == kPageSaveGame) {
        // isLevelRunning is true only with a game info present, so the pointer needs no test of
        // its own, as long as this order stays.
        return isLevelRunning() && m_gameInfo->isPlayerAlive();
    }
    return true;
}

void Duskfall_MenuMode::setInputText(std::uint32_t, const std::os& text)
{
    // The id is ignored: all input fields share this one text, so what is entered in one shows in
    // the others.
    m_inputText = text;
}

std::os Duskfall_MenuMode::getInputText(std::uint32_t)
{
    return m_inputText;
}

bool Duskfall_MenuMode::captureBinding(std::uint32_t id)
{
    const BindingSlot* binding = findBinding(id);
    // An id that binds nothing returns true without touching the bindings, the same answer as a
    // capture that reports true. clearBinding answers false for such an id.
    return !binding || m_bindings->capture(binding->control, binding->slot);
}

std::os Duskfall_MenuMode::getBindingText(std::uint32_t id)
{
    const BindingSlot* binding = findBinding(id);
    return binding ? MenuControls::getDisplayName(binding->control, binding->slot) : std::os();
}

bool Duskfall_MenuMode::clearBinding(std::uint32_t id)
{
    const BindingSlot* binding = findBinding(id);
    if (!binding) {
        return false;
    }
    m_bindings->clear(binding->control, binding->slot);
    return true;
}

// Changes take effect at once but reach the profile only with the writes in fadeOut or release.
// Each case needs its twin in getSliderValue, or the line would show a value other than the one it
// sets.
void Duskfall_MenuMode::setSliderValue(std::uint32_t id, float value)
{
    X_VideoInterface* renderer = getRenderer();
    switch (id) {
    case kSliderMusic:
        X_AudioImplementation::setGlobalMusicVolume(value);
        break;
    case kSliderEffects:
        X_AudioImplementation::setGlobalEffectsVolume(value);
        break;
    case kSliderMouseX:
        MenuControls::setMouseSensitivityX(value);
        break;
    case kSliderMouseY:
        MenuControls::setMouseSensitivityY(value);
        break;
    case kSliderJoystick:
        MenuControls::setJoystickSensitivity(value);
        break;
    case kSliderDoubleClick:
        MenuControls::setDoubleClickSpeed(value);
        break;
    case kSliderSmoothness:
        renderer->setFramerateSmoothness(value);
        break;
    case kSliderMipmapBias:
        renderer->setMipmapBias(value);
        break;
    case kSliderLODBias:
        renderer->setLODBias(value);
        break;
    case kSliderGamma:
        renderer->setGamma(value);
        break;
    default:
        // Sliders with an unknown id share this one value, so two of them, say ids 20 and 21, move
        // together. It starts at 0 and is not stored in the profile.
        m_scratchSliderValue = value;
        break;
    }
}

float Duskfall_MenuMode::getSliderValue(std::uint32_t id)
{
    const X_VideoInterface* renderer = getRenderer();
    switch (id) {
    case kSliderMusic:
        return X_AudioImplementation::getGlobalMusicVolume();
    case kSliderEffects:
        return X_AudioImplementation::getGlobalEffectsVolume();
    case kSliderMouseX:
        return MenuControls::getMouseSensitivityX();
    case kSliderMouseY:
        return MenuControls::getMouseSensitivityY();
    case kSliderJoystick:
        return MenuControls::getJoystickSensitivity();
    case kSliderDoubleClick:
        return MenuControls::getDoubleClickSpeed();
    case kSliderSmoothness:
        return renderer->getFramerateSmoothness();
    case kSliderMipmapBias:
        return renderer->getMipmapBias();
    case kSliderLODBias:
        return renderer->getLODBias();
    case kSliderGamma:
        return renderer->getGamma();
    default:
        return m_scratchSliderValue;
    }
}

// Unlike the sliders, an unknown toggle has no spare value: setting it does nothing, and getToggle
// reports it as off.
void Duskfall_MenuMode::setToggle(std::uint32_t id, bool on)
{
    switch (id) {
    case kToggleInvertMouse:
        MenuControls::setInvertMouse(on);
        break;
    case kToggleInvertJoystick:
        MenuControls::setInvertJoystick(on);
        break;
    case kToggleCrosshair:
        X_Crosshair::setEnabled(on);
        break;
    case kToggleAutoAim:
        X_Character::setAutoAimOn(on);
        break;
    case kToggleAutoWeaponSelect:
        X_Character::setAutoWeaponSelect(on);
        break;
    case kToggleInvertMouseWheel:
        MenuControls::setInvertMouseWheel(on);
        break;
    case kToggleTips:
        setTipsEnabled(on);
        break;
    case kToggleBulletTimeAid:
        setGameModeGlobalFlag(on);
        break;
    default:
        break;
    }
}

bool Duskfall_MenuMode::getToggle(std::uint32_t id)
{
    switch (id) {
    case kToggleInvertMouse:
        return MenuControls::getInvertMouse();
    case kToggleInvertJoystick:
        return MenuControls::getInvertJoystick();
    case kToggleCrosshair:
        return X_Crosshair::isEnabled();
    case kToggleAutoAim:
        return X_Character::isAutoAimOn();
    case kToggleAutoWeaponSelect:
        return X_Character::isAutoWeaponSelectOn();
    case kToggleInvertMouseWheel:
        return MenuControls::getInvertMouseWheel();
    case kToggleTips:
        return areTipsEnabled();
    case kToggleBulletTimeAid:
        return gameModeGlobalFlag();
    default:
        return false;
    }
}

void Duskfall_MenuMode::saveToSlot(std::uint32_t slot)
{
    // Without a level there is nothing to save, even where the developer option would allow it.
    if (!isLevelRunning()) {
        return;
    }
    // The switch to the game is sent ahead of the save request. It goes out even when canSave then
    // refuses the slot, in which case the player is back in the game and nothing was saved.
    X_SystemMessage_ModeSwitch resume("game");
    sendToModeSwitch(resume);
    if (m_saveGames && m_saveGames->canSave(static_cast<int>(slot))) {
        X_SystemMessage_SaveGame save(static_cast<int>(slot));
        sendToModeSwitch(save);
    }
}

void Duskfall_MenuMode::loadFromSlot(std::uint32_t slot)
{
    // An empty slot ends here, before any message is sent, so the menu stays where it is. The test
    // for save games also covers askForLoad, which uses the pointer unchecked.
    if (!m_saveGames || !m_saveGames->slotExists(static_cast<int>(slot))) {
        return;
    }
    X_SystemMessage_LoadGame load(static_cast<int>(slot));
    askForLoad(load);
}

// Also reached from the resume line when no level is running, so both ways load the same game and
// do nothing when there is none.
void Duskfall_MenuMode::onQuickLoadKey()
{
    if (!m_saveGames || !m_saveGames->hasLastSavedGame()) {
        return;
    }
    X_SystemMessage_LoadLastSavedGame load;
    askForLoad(load);
}

void Duskfall_MenuMode::askForLoad(X_Message& load)
{
    // The page and the mark are set before any message leaves, so that they are in place when the
    // load is handled and perhaps refused. The switch to the game goes out ahead of the load
    // itself.
    m_loadPage = getCurrentPage();
    m_saveGames->setLoadAskedByMenu(true);
    X_SystemMessage_ModeSwitch resume("game");
    sendToModeSwitch(resume);
    sendToModeSwitch(load);
}

void Duskfall_MenuMode::fadeIn(float t)
{
    X_MenuModeBase::fadeIn(t);
    // Only the step at exactly 0 asks for a refusal. The later steps of the fade work with an
    // empty one and return below, so page and text are not set again while the menu comes in.
    const Duskfall_SaveGameInterface::LoadRefusal why =
        t == 0.0f && m_saveGames ? m_saveGames->takeLoadRefusal() : Duskfall_SaveGameInterface::LoadRefusal();
    if (why.what.empty()) {
        return;
    }
    // Null until a first load has been asked for. The page is not cleared after use, and the next
    // request overwrites it.
    if (m_loadPage) {
        setCurrentPage(m_loadPage);
    }
    showToolTip(menuRefusalFoot(why, [this](const std::string& shown) { return fitsToolTip(shown); }));
}

std::os Duskfall_MenuMode::getSaveSlotText(std::uint32_t slot)
{
    // A description is the file's to say: its control bytes and bytes above 127 are shown escaped, as the log
    // shows them, never drawn as whatever glyphs the font has there.
    return m_saveGames ? o_printable(m_saveGames->getSlotDescription(static_cast<int>(slot))) : std::os();
}

std::os Duskfall_MenuMode::getLoadSlotText(std::uint32_t slot)
{
    return getSaveSlotText(slot);
}

P_Material* Duskfall_MenuMode::getSlotThumbnail(std::uint32_t slot)
{
    // Null both without save games and for a slot without an entry, so the caller must be ready
    // for a slot with no picture.
    const Duskfall_SaveGameInterface::SlotEntry* entry =
        m_saveGames ? m_saveGames->getSlotEntry(static_cast<int>(slot)) : nullptr;
    return entry ? entry->getThumbnailMaterial() : nullptr;
}

std::pair<float, float> Duskfall_MenuMode::getSlotThumbnailExtent(std::uint32_t slot)
{
    const Duskfall_SaveGameInterface::SlotEntry* entry =
        m_saveGames ? m_saveGames->getSlotEntry(static_cast<int>(slot)) : nullptr;
    // Horizontal comes first, then vertical. A slot without an entry gives 0 by 0, matching the
    // null material of getSlotThumbnail.
    return entry ? std::pair{entry->getHorizontalScale(), entry->getVerticalScale()} : std::pair{0.0f, 0.0f};
}

void Duskfall_MenuMode::onPageShown()
{
    if (m_saveGames) {
        m_saveGames->lookAtSaveFolder();
    }
}

void Duskfall_MenuMode::onBackFromRootPage()
{
    // The menu is already on its way out, so pressing back again during the fade must not ask for
    // a second switch.
    if (isFadingOut()) {
        return;
    }
    X_SystemMessage_ModeSwitchToPreviousMode back;
    sendToModeSwitch(back);
}
