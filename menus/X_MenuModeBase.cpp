/*
 * Loads a menu from menu.txt into a scene of its own and runs it: fonts, pictures, cursor, tool
 * tip, page tree, camera and sounds. The constructor does all the loading; sendOnInitMessages()
 * follows once the mode has an id, and fadeIn() at 0 shows the root page. Each update hands typed
 * keys and then the mouse to the current page, advances the tool tip's timer and shows the page
 * again. Lines reach the game through the virtual methods at the end, whose versions here do
 * nothing or give neutral answers for a derived menu to override.
 */
#include "menus/X_MenuModeBase.h"

#include "audio/X_AudioMessage.h"
#include "cameras/X_Camera.h"
#include "control/X_InputDeviceMouse.h"
#include "control/X_InputSystem.h"
#include "menus/X_MenuBackground.h"
#include "menus/X_MenuPage.h"
#include "menus/X_MenuTextFit.h"
#include "messages/X_MessageQueue.h"
#include "messages/X_ObjectID.h"

#include "O_File.h"
#include "O_Script.h"
#include "O_String.h"
#include "P_BitmapInterface.h"
#include "P_Font.h"
#include "P_Map.h"
#include "P_Material.h"
#include "P_Scene.h"
#include "P_Sprite.h"
#include "P_Text.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr unsigned kMenuName = X_MenuModeBase::kNameCapacity;
constexpr unsigned kMenuShortText = X_MenuModeBase::kShortTextCapacity;
// Menu pictures are drawn as they are: never shrunk by the texture-detail settings, no mip levels.
constexpr int kMenuMapKind = 3;
constexpr int kMenuMapLevelLimit = 1;
constexpr float kMenuFieldOfView = 1.2217305f; // 70 degrees
} // namespace

// The General block as read; texts and names in the script reader's bounded buffers.
struct X_MenuModeBase::Settings
{
    // The buffers start zeroed because an empty name carries meaning: loadPictures() leaves such a
    // picture out, and an empty alpha name stands for no separate alpha image.
    char defaultBackground[kMenuName] = {};
    char normalFont[kMenuName] = {};
    char normalFontAlpha[kMenuName] = {};
    char selectedFont[kMenuName] = {};
    char selectedFontAlpha[kMenuName] = {};
    char toolTipFont[kMenuName] = {};
    char toolTipFontAlpha[kMenuName] = {};
    char mouseCursor[kMenuName] = {};
    char mouseCursorAlpha[kMenuName] = {};
    // Indexed by the Sound values, in step with m_soundNames and m_sounds.
    char sounds[kSoundCount][kMenuName] = {};
    float menuTextOffsetX = 0.0f;
    float menuTextOffsetY = 0.0f;
    float menuPointsGap = 0.0f;
    Layout layout;
    char sliderBackground[kMenuName] = {};
    char sliderMarker[kMenuName] = {};
    char sliderMarkerAlpha[kMenuName] = {};
    char inputBackground[kMenuName] = {};
    char toggleOn[kMenuName] = {};
    char toggleOff[kMenuName] = {};
    char configBackground[kMenuName] = {};
    float grayedOutColor[3] = {};
    float toolTipX = 0.0f;
    float toolTipY = 0.0f;
    float toolTipDelay = 0.0f;
    char unassignedText[kMenuShortText] = {};
    char controlSeparator[kMenuShortText] = {};
};

X_MenuModeBase::X_MenuModeBase(X_VideoInterface* renderer, X_AudioImplementation* audio, HINSTANCE instance,
                               HWND window, bool developer)
    : X_BasicModeBase(renderer, audio, instance, window)
{
    m_normalColor.a = 255.0f;
    m_grayedColor.a = 255.0f;
    try {
        // Runs inside the constructor, so virtual calls made while the pages are built reach this
        // class's versions and not those of a derived menu.
        load(developer);
    } catch (O_Exception*) {
        // The destructor does not run for an object whose constructor threw, so the partly loaded
        // menu is torn down here before the same exception goes on.
        unload();
        throw;
    }
}

X_MenuModeBase::~X_MenuModeBase()
{
    unload();
}

std::os X_MenuModeBase::picturePath(const O_Script& script, const char* key, const char* name)
{
    // The path found is the full one: the name is looked up once.
    std::os path = File.resolveForReading(name);
    // An empty path means the name was not found. The error gives script, block and key, so that
    // the entry can be found in menu.txt.
    if (path.empty()) {
        O_Exception::raise<X_MenuModeException_BadFile>(
            "%s: block %s, key \"%s\": no picture \"%s\"", script.getScriptName(),
            o_printable(script.staticNesting()).c_str(), key, o_printable(name ? name : "").c_str());
    }
    return path;
}

std::unique_ptr<P_Map> X_MenuModeBase::loadPicture(const O_Script& script, const char* key, const char* image,
                                                   const char* alphaKey, const char* alpha)
{
    // Both paths are resolved before the try block, so an error from picturePath(), which already
    // names the key, is not wrapped a second time.
    const std::os imagePath = picturePath(script, key, image);
    // A null and an empty alpha name are treated alike: the map is then made from the image alone.
    const bool withAlpha = alpha && alpha[0];
    const std::os alphaPath = withAlpha ? picturePath(script, alphaKey, alpha) : std::os();
    std::unique_ptr<P_Map> map;
    try {
        map = std::make_unique<P_Map>(imagePath.c_str(), withAlpha ? alphaPath.c_str() : nullptr);
        // These fields are set before validate(), so that it works with their final values.
        map->m_alpha = withAlpha;
        map->m_mapKind = kMenuMapKind;
        map->m_levelLimit = kMenuMapLevelLimit;
        map->validate();
    } catch (O_MemoryException_Allocation*) {
        // Running out of memory says nothing about the picture, so it keeps its own exception
        // type. This handler has to stand before the general one, which would turn it into a
        // bad-file error.
        throw;
    } catch (O_Exception* e) {
        O_Exception::raise<X_MenuModeException_BadFile>("%s: block %s, key \"%s\": %s", script.getScriptName(),
                                                        o_printable(script.staticNesting()).c_str(), key,
                                                        e->getErrorMessage());
    }
    return map;
}

namespace {
// The material refers to the map by bare pointer while the caller goes on owning it. The map
// therefore has to outlive the material, which is why unload() frees each material before its map.
std::unique_ptr<P_Material> makeMenuMaterial(P_Map* map, bool alpha)
{
    auto material = std::make_unique<P_Material>();
    material->init(1, 1);
    material->addTextureLayer(0, 0, alpha ? P_Material::BLEND_TEXTURE_ALPHA : P_Material::BLEND_OPAQUE,
                              P_Material::FILTER_LINEAR_NONE, P_Material::ADDRESS_WRAP);
    material->setTexture(0, map);
    material->enableFogging(false);
    material->validate();
    return material;
}

// Unlike pictures, fonts are opened by the names in the script, without picturePath(). A failure
// is raised again as a bad-file error naming script, block and key; memory errors pass through
// unchanged.
std::unique_ptr<P_Font> loadMenuFont(const O_Script& script, const char* key, const char* image, const char* alpha)
{
    try {
        // Exactly empty: the font takes the image's own alpha.
        return alpha[0] ? std::make_unique<P_Font>(image, alpha) : std::make_unique<P_Font>(image);
    } catch (O_MemoryException_Allocation*) {
        throw;
    } catch (O_Exception* e) {
        O_Exception::raise<X_MenuModeException_BadFile>("%s: block %s, key \"%s\": %s", script.getScriptName(),
                                                        o_printable(script.staticNesting()).c_str(), key,
                                                        e->getErrorMessage());
    }
}
} // namespace

void X_MenuModeBase::load(bool developer)
{
    // Set before anything is loaded: unload() releases the members only when this is true, so a
    // load that fails halfway is still cleaned up.
    m_loaded = true;
    m_developer = developer;
    // Held until the function returns, because the names in menu.txt are opened while
    // loadFromScript() runs, not only the script itself.
    const O_FileDirectoryChange folder("menu");
    O_Script script("menu.txt");
    Settings s;
    loadFromScript(script, s);
}

void X_MenuModeBase::loadFromScript(O_Script& script, Settings& s)
{
    // Comes first: the background, cursor, tool tip, page lines and camera are all put into this
    // scene as they are made.
    m_scene = std::make_unique<P_Scene>();
    using S = O_Script;
    // The gap and margin keys are parsed straight into the Layout inside the settings, which is
    // later copied to m_layout as a whole.
    Layout& l = s.layout;
    const O_Script::Variables table[] = {
        {"DefaultBackground", s.defaultBackground, nullptr, S::t_string, kMenuName},
        {"NormalFont", s.normalFont, nullptr, S::t_string, kMenuName},
        {"NormalFontAlpha", s.normalFontAlpha, nullptr, S::t_string, kMenuName},
        {"SelectedFont", s.selectedFont, nullptr, S::t_string, kMenuName},
        {"SelectedFontAlpha", s.selectedFontAlpha, nullptr, S::t_string, kMenuName},
        {"ToolTipFont", s.toolTipFont, nullptr, S::t_string, kMenuName},
        {"ToolTipFontAlpha", s.toolTipFontAlpha, nullptr, S::t_string, kMenuName},
        {"MouseCursor", s.mouseCursor, nullptr, S::t_string, kMenuName},
        {"MouseCursorAlpha", s.mouseCursorAlpha, nullptr, S::t_string, kMenuName},
        {"SoundSelectionChanges", s.sounds[SelectionChanges], nullptr, S::t_string, kMenuName},
        {"SoundSelection", s.sounds[Selection], nullptr, S::t_string, kMenuName},
        {"SoundSliderMoves", s.sounds[SliderMoves], nullptr, S::t_string, kMenuName},
        {"MenuTextOffsetX", &s.menuTextOffsetX, "00.0", S::t_float},
        {"MenuTextOffsetY", &s.menuTextOffsetY, "00.0", S::t_float},
        {"HeadlineGap", &l.headlineGap, "15.0", S::t_float},
        {"MenuPointsGap", &s.menuPointsGap, "4.0", S::t_float},
        {"SliderOffset", &l.sliderOffset, "0.0", S::t_float},
        {"SliderGap", &l.sliderGap, "20.0", S::t_float},
        {"InputOffset", &l.inputOffset, "0.0", S::t_float},
        {"InputGap", &l.inputGap, "20.0", S::t_float},
        {"ConfigOffset", &l.configOffset, "0.0", S::t_float},
        {"ConfigGap", &l.configGap, "20.0", S::t_float},
        {"ToggleOffset", &l.toggleOffset, "-40.0", S::t_float},
        {"SliderBackground", s.sliderBackground, nullptr, S::t_string, kMenuName},
        {"SliderMarker", s.sliderMarker, nullptr, S::t_string, kMenuName},
        {"SliderMarkerAlpha", s.sliderMarkerAlpha, nullptr, S::t_string, kMenuName},
        {"SliderMarginX", &l.sliderMarginX, "5.0", S::t_float},
        {"InputBackground", s.inputBackground, nullptr, S::t_string, kMenuName},
        {"InputMarginX", &l.inputMarginX, "5.0", S::t_float},
        {"ToggleON", s.toggleOn, nullptr, S::t_string, kMenuName},
        {"ToggleOFF", s.toggleOff, nullptr, S::t_string, kMenuName},
        {"ConfigBackground", s.configBackground, nullptr, S::t_string, kMenuName},
        {"ConfigMarginX", &l.configMarginX, "5.0", S::t_float},
        {"ScreenShotPositionX", &l.screenShotX, nullptr, S::t_float},
        {"ScreenShotPositionY", &l.screenShotY, nullptr, S::t_float},
        {"ScreenShotWidth", &l.screenShotWidth, nullptr, S::t_float},
        {"ScreenShotHeight", &l.screenShotHeight, nullptr, S::t_float},
        {"GrayedOutColor", s.grayedOutColor, nullptr, S::t_float3},
        {"ToolTipPositionX", &s.toolTipX, nullptr, S::t_float},
        {"ToolTipPositionY", &s.toolTipY, nullptr, S::t_float},
        {"ToolTipDelay", &s.toolTipDelay, nullptr, S::t_float},
        {"UnassignedText", s.unassignedText, nullptr, S::t_string, kMenuShortText},
        {"ControlSeparatorString", s.controlSeparator, nullptr, S::t_string, kMenuShortText},
        {},
    };
    script.parse(table, "General", 0, true);

    {
        // Keeps the General block current while its files are loaded, since the error messages
        // take the block's name from the script's nesting.
        const O_ScriptLock general(script, "General");
        m_defaultBackground = std::make_unique<X_MenuBackground>(
            picturePath(script, "DefaultBackground", s.defaultBackground), m_scene.get());
        loadFonts(script, s);
        loadCursor(script, s);
        loadPictures(script, s);
    }

    // The distance from one line to the next: a font 16 high with a MenuPointsGap of 4 gives 20.
    m_lineHeight = static_cast<float>(m_normalFont->getLineHeight()) + s.menuPointsGap;
    m_textX = s.menuTextOffsetX;
    // Half of both gaps plus the offset: HeadlineGap 15, MenuPointsGap 4 and offset 0 give (15 +
    // 4) * 0.5 = 9.5.
    m_firstLineY = (l.headlineGap + s.menuPointsGap) * 0.5f + s.menuTextOffsetY;
    m_layout = l;

    // The colours, like the fonts and the scene, have to be in place before the root page is
    // built, because the constructor of a line reads them from the mode.
    m_normalColor = G_FColor(255.0f, 255.0f, 255.0f, 255.0f);
    // GrayedOutColor is taken over unscaled, so the script gives it on the same 0 to 255 scale as
    // the white above. Alpha is not read from the script.
    m_grayedColor = G_FColor(s.grayedOutColor[0], s.grayedOutColor[1], s.grayedOutColor[2], 255.0f);

    m_toolTipText = std::make_unique<P_Text>(m_toolTipFont.get(), P_BitmapInterface::REFERENCE_BOTTOM_LEFT);
    m_toolTipText->setPosition(s.toolTipX, s.toolTipY);
    m_toolTipText->setDrawPriority(kToolTipPriority);
    m_toolTipText->addTo(m_scene.get());
    m_toolTipText->enable(false);
    m_toolTipTimer = 0.0f;
    m_toolTipDelay = s.toolTipDelay;
    for (int i = 0; i < kSoundCount; ++i) {
        m_soundNames[i] = s.sounds[i]; // played once the mode has an identity to address them to
    }
    m_unassignedText = s.unassignedText;
    m_controlSeparator = s.controlSeparator;

    {
        const O_ScriptLock menu(script, "Menu");
        // The null parent marks the root page; a back line that finds no parent stays where it is.
        // The other pages hang below this one, so m_rootPage owns what m_currentPage points to.
        m_rootPage = std::make_unique<X_MenuPage>(script, this, m_textX, m_firstLineY, nullptr);
    }

    m_camera = X_Camera::forAudio(getAudio());
    m_camera->setPosition(0.0f, 0.0f, -4.0f);
    m_camera->setFOV(kMenuFieldOfView);
    m_camera->setFrontPlane(1.0f);
    m_camera->setBackPlane(5.0f);
    // The viewport covers the same width and height that updateMouse() keeps the cursor within.
    m_camera->setViewport(0, 0, static_cast<int>(kScreenWidth), static_cast<int>(kScreenHeight));
    m_camera->addTo(m_scene.get());

    // Assigned directly, because setCurrentPage() hides the page it leaves and so needs a current
    // one already. Showing the page is left to fadeIn().
    m_currentPage = m_rootPage.get();

    if (script.count("OnInit") > 0) {
        const O_ScriptLock onInit(script, "OnInit");
        for (int i = 0; i < script.count("Message"); ++i) {
            char line[kMenuName] = {};
            const O_Script::Variables message[] = {{"String", line, nullptr, S::t_string, kMenuName}, {}};
            script.parse(message, "Message", i, true);
            // Only the text is kept here; sendOnInitMessages() parses and sends it later. A script
            // without an OnInit block leaves the list empty.
            m_onInitTexts.emplace_back(line);
        }
    }
}

void X_MenuModeBase::loadFonts(const O_Script& script, const Settings& s)
{
    m_selectedFont = loadMenuFont(script, "SelectedFont", s.selectedFont, s.selectedFontAlpha);
    m_normalFont = loadMenuFont(script, "NormalFont", s.normalFont, s.normalFontAlpha);
    m_toolTipFont = loadMenuFont(script, "ToolTipFont", s.toolTipFont, s.toolTipFontAlpha);
}

void X_MenuModeBase::loadCursor(const O_Script& script, const Settings& s)
{
    m_cursorMap = loadPicture(script, "MouseCursor", s.mouseCursor, "MouseCursorAlpha", s.mouseCursorAlpha);
    m_cursorMaterial = makeMenuMaterial(m_cursorMap.get(), true);
    m_cursorSprite =
        std::make_unique<P_Sprite>(m_cursorMaterial.get(), 0.0f, 0.0f, P_BitmapInterface::REFERENCE_TOP_LEFT);
    m_cursorSprite->setSize(static_cast<float>(m_cursorMap->getWidth()), static_cast<float>(m_cursorMap->getHeight()));
    // The cursor starts at the centre of the screen. Its sprite is placed by its top left corner,
    // so that corner is the point the pages are given as the mouse position.
    m_cursorSprite->setPosition(kScreenWidth * 0.5f, kScreenHeight * 0.5f);
    m_cursorSprite->setDrawPriority(kCursorPriority);
    m_cursorSprite->addTo(m_scene.get());
}

void X_MenuModeBase::loadPictures(const O_Script& script, const Settings& s)
{
    struct Entry
    {
        Picture picture;
        const char* key;
        const char* name;
        const char* alphaKey;
        const char* alpha;
    };
    const Entry entries[] = {
        {ConfigBackground, "ConfigBackground", s.configBackground, nullptr, nullptr},
        {InputBackground, "InputBackground", s.inputBackground, nullptr, nullptr},
        {SliderBackground, "SliderBackground", s.sliderBackground, nullptr, nullptr},
        {SliderMarker, "SliderMarker", s.sliderMarker, "SliderMarkerAlpha", s.sliderMarkerAlpha},
        {ToggleOn, "ToggleON", s.toggleOn, nullptr, nullptr},
        {ToggleOff, "ToggleOFF", s.toggleOff, nullptr, nullptr},
    };
    for (const Entry& entry : entries) {
        // An unnamed picture keeps null map and material in its slot, and the lines do without it.
        if (!entry.name[0]) {
            continue;
        }
        PicturePair& pair = m_pictures[entry.picture];
        pair.map = loadPicture(script, entry.key, entry.name, entry.alphaKey, entry.alpha);
        // The test is on the pointer, not on the text: the slider marker blends by texture alpha
        // even when SliderMarkerAlpha is empty, while the entries with a null alpha are opaque.
        pair.material = makeMenuMaterial(pair.map.get(), entry.alpha != nullptr);
    }
}

void X_MenuModeBase::unload()
{
    // Makes the release run once for each load; deinit() below runs in either case.
    if (m_loaded) {
        m_toolTipFont.reset();
        m_toolTipText.reset();
        for (auto& sound : m_sounds) {
            sound.reset();
        }
        m_normalFont.reset();
        m_selectedFont.reset();
        m_cursorSprite.reset();
        m_cursorMaterial.reset();
        m_cursorMap.reset();
        // Points into the tree that m_rootPage owns, so it is cleared before that tree goes. The
        // pages go before the pictures their lines show, and the scene goes after the pages,
        // background and camera that were put into it.
        m_currentPage = nullptr;
        m_rootPage.reset();
        for (auto& pair : m_pictures) {
            pair.material.reset();
            pair.map.reset();
        }
        m_defaultBackground.reset();
        m_camera.reset();
        m_scene.reset();
        m_onInitTexts.clear();
        for (auto& name : m_soundNames) {
            name.clear();
        }
        m_unassignedText.clear();
        m_controlSeparator.clear();
        m_developer = false;
        m_loaded = false;
    }
    deinit();
}

void X_MenuModeBase::sendOnInitMessages(const X_ObjectID& ownID)
{
    for (int i = 0; i < kSoundCount; ++i) {
        // Built here and not in load(), because the receiver's id is not known before. The
        // finished messages are kept, so playSound() only has to send them.
        auto message = std::make_unique<X_AudioMessage_PlaySound>(kSoundCategory, m_soundNames[i].c_str());
        message->setMaterialName("default");
        message->setReceiver(ownID);
        m_sounds[i] = std::move(message);
    }
    std::vector<std::os> texts;
    // Taking the texts out first means that a second call sends none of them again, and that the
    // list being walked cannot change while its messages are sent. If a text fails to parse, those
    // after it are dropped.
    texts.swap(m_onInitTexts);
    for (const std::os& text : texts) {
        const X_MessagePointer message(X_Message::parseOrReport(text.c_str(), "X_MenuModeBase"));
        X_MessageQueue::send(message.get(), X_ObjectID());
    }
}

void X_MenuModeBase::playSound(Sound sound)
{
    // The slots are empty before sendOnInitMessages() and after unload(); a sound asked for then
    // is skipped without an error.
    if (m_sounds[sound]) {
        X_MessageQueue::send(m_sounds[sound].get(), X_ObjectID());
    }
}

void X_MenuModeBase::setCurrentPage(X_MenuPage* page)
{
    if (page != m_currentPage) {
        // The old page is told whether its successor brings its own background. Both pointers are
        // used unchecked, so a page has to be current and the new one must not be null.
        m_currentPage->hidePage(page->hasOwnBackground());
        m_currentPage = page;
    }
    // Shown at once, even when it was the page shown: what its lines ask may have changed in onPageShown, and
    // they take it before anything is drawn.
    onPageShown();
    // A delta of 0 shows the page without letting any time pass for its lines.
    page->show(0.0f);
    resetToolTip();
}

void X_MenuModeBase::resetToolTip()
{
    m_toolTipTimer = 0.0f;
    m_toolTipText->enable(false);
}

bool X_MenuModeBase::isToolTipDue() const
{
    // The time has to exceed the delay: with a delay of 0.5, a timer at 0.5 is not yet due. Once
    // the tip is visible this stays false until resetToolTip() hides it and starts the wait again.
    return m_toolTipTimer > m_toolTipDelay && !m_toolTipText->isVisible();
}

void X_MenuModeBase::showToolTip(const std::os& text)
{
    // A tool tip may be a refusal naming a file and what is wrong in it: broken into lines that grow up from the
    // tool tip's place, cut where they would pass the screen's edge.
    m_toolTipText->print(X_MenuTextFit::fitLines(text, X_MenuTextFit::roomRightOf(m_toolTipText->getX()),
                                                 kToolTipLines, m_toolTipFont.get())
                             .c_str());
    m_toolTipText->enable(true);
}

bool X_MenuModeBase::fitsToolTip(const std::os& text) const
{
    // Uses the same width, line count and font as showToolTip(). Change them together, or the
    // answer no longer matches what gets printed.
    return X_MenuTextFit::fitsLines(text, X_MenuTextFit::roomRightOf(m_toolTipText->getX()), kToolTipLines,
                                    m_toolTipFont.get());
}

bool X_MenuModeBase::leave()
{
    // No page follows, so the page gets the same value as when its successor has its own
    // background.
    m_currentPage->hidePage(true);
    return true;
}

void X_MenuModeBase::fadeIn(float t)
{
    X_BasicModeBase::fadeIn(t);
    // Holds only for the step at exactly 0, so the menu opens on its root page whichever page was
    // left, and later steps of the fade do not switch pages again.
    if (t == 0.0f) {
        setCurrentPage(m_rootPage.get());
    }
}

void X_MenuModeBase::fadeOut(float t)
{
    X_BasicModeBase::fadeOut(t);
}

void X_MenuModeBase::onNextModeFade(float)
{}

void X_MenuModeBase::onActivated(bool)
{}

void X_MenuModeBase::update(float frameTime)
{
    X_BasicModeBase::update(frameTime);
    X_InputSystem* input = getInputSystem();
    int virtualKey = 0;
    int character = 0;
    bool repeated = false;
    if (!input || input->isTypedBufferEmpty()) {
        // A tick without a key, which lines that wait for one poll on.
        m_currentPage->handlePageKey(0, 0);
    } else {
        // The page takes a held key's repeats and decides which of its keys go on acting.
        while (input->readTypedKey(virtualKey, character, repeated)) {
            // The mode sees only the first press, the page sees the repeats too: a press followed
            // by two repeats makes one call to handleKey() and three to handlePageKey().
            if (!repeated) {
                handleKey(virtualKey, character);
            }
            // The current page is read anew for each key, so if a key changes the page, the keys
            // still in the buffer go to the new one.
            m_currentPage->handlePageKey(virtualKey, character, repeated);
        }
    }
    updateMouse();
    // Advanced before the page is shown, so that isToolTipDue() already counts this frame when
    // asked from there.
    m_toolTipTimer += frameTime;
    m_currentPage->show(getTimeUpdate().getDelta());
}

void X_MenuModeBase::updateMouse()
{
    const X_InputDeviceMouse* mouse = X_InputSystem::getMouse();
    if (!mouse || !getInputSystem() || !getInputSystem()->isActive()) {
        return;
    }
    float dx = 0.0f;
    float dy = 0.0f;
    mouse->getCursorDelta(dx, dy);
    const bool pressed = mouse->wasButtonPressed(0);
    const bool down = mouse->isButtonDown(0);
    // A resting mouse is not reported to the page. A held button is, even without movement, so a
    // drag keeps getting calls until the button is released.
    if (dx == 0.0f && dy == 0.0f && !pressed && !down) {
        return;
    }
    const float delta = getTimeUpdate().getDelta() * kCursorSpeed;
    // The sprite's own position is the only record of where the cursor is. A step past an edge
    // stops on it: from x = 5, a step of -12 gives 0.
    const float x = std::clamp(m_cursorSprite->getX() + dx * delta, 0.0f, kScreenWidth);
    const float y = std::clamp(m_cursorSprite->getY() + dy * delta, 0.0f, kScreenHeight);
    m_cursorSprite->setPosition(x, y);
    m_currentPage->handleMouse(x, y, pressed, down);
}

void X_MenuModeBase::render()
{
    renderScene(m_scene.get(), m_camera.get(), true, 3, G_Color(0, 0, 0, 255));
}

// X_MenuItem calls this before it sends its messages, and X_MenuBackItem before it changes the
// page, so an override acts ahead of both.
void X_MenuModeBase::onItemChosen(std::uint32_t)
{}

bool X_MenuModeBase::isItemEnabled(std::uint32_t)
{
    // X_MenuItem asks this on every refresh; without an override, items keep the normal colour.
    return true;
}

// The text is dropped here and getInputText() answers with an empty one, so edits last only in a
// menu that overrides both.
void X_MenuModeBase::setInputText(std::uint32_t, const std::os&)
{}

std::os X_MenuModeBase::getInputText(std::uint32_t)
{
    return {};
}

bool X_MenuModeBase::captureBinding(std::uint32_t)
{
    return true;
}

std::os X_MenuModeBase::getBindingText(std::uint32_t)
{
    return {};
}

bool X_MenuModeBase::clearBinding(std::uint32_t)
{
    return false;
}

void X_MenuModeBase::setSliderValue(std::uint32_t, float)
{}

float X_MenuModeBase::getSliderValue(std::uint32_t)
{
    // The low end of a slider's range from 0 to 1.
    return 0.0f;
}

void X_MenuModeBase::setToggle(std::uint32_t, bool)
{}

bool X_MenuModeBase::getToggle(std::uint32_t)
{
    return false;
}

void X_MenuModeBase::saveToSlot(std::uint32_t)
{}

std::os X_MenuModeBase::getSaveSlotText(std::uint32_t)
{
    return {};
}

void X_MenuModeBase::loadFromSlot(std::uint32_t)
{}

std::os X_MenuModeBase::getLoadSlotText(std::uint32_t)
{
    return {};
}

bool X_MenuModeBase::isPageEnabled(std::uint32_t)
{
    return true;
}

void X_MenuModeBase::onQuickLoadKey()
{}

P_Material* X_MenuModeBase::getSlotThumbnail(std::uint32_t)
{
    // Without a thumbnail a slot line counts its slot as showing no game, so by default a load
    // line falls back to its EmptyToolTip.
    return nullptr;
}

std::pair<float, float> X_MenuModeBase::getSlotThumbnailExtent(std::uint32_t)
{
    return {0.0f, 0.0f};
}

// Called by setCurrentPage() before the page is shown, also when the page was already current, so
// values changed in an override appear at once.
void X_MenuModeBase::onPageShown()
{}

void X_MenuModeBase::onBackFromRootPage()
{}
