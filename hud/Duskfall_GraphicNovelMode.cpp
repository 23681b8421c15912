/*
 * Runs the graphic novel screen: it builds the scene from a layout script, keeps one page object
 * per database item, and plays, steps through, saves and restores them. Construction reads
 * buttons, pages and properties in that order. onActivated then picks the page to start with, and
 * each update advances the current page, moves on when its animation ends, and finally handles the
 * cursor and input. m_currentPage is the page wanted and m_lastShownPage the one last set up;
 * showCurrentPage brings the two together. m_playing separates automatic playback from browsing,
 * and m_modeFade scales the opacity of everything during fades.
 */
#include "hud/Duskfall_GraphicNovelMode.h"

#include "audio/X_AudioMessage.h"
#include "control/X_InputSystem.h"
#include "hud/Duskfall_GraphicNovelButton.h"
#include "hud/Duskfall_GraphicNovelPage.h"
#include "messages/X_Message.h"
#include "messages/X_MessageQueue.h"
#include "messages/X_MessageReceiver.h"
#include "messages/X_ObjectIDImplementation.h"
#include "modes/X_AdvSprite.h"
#include "modes/X_SystemMessage.h"
#include "shareddb/X_SharedDBGraphicNovelPage.h"

#include "G_Color.h"
#include "O_ChunkVersions.h"
#include "O_File.h"
#include "O_MemoryFile.h"
#include "O_Script.h"
#include "O_String.h"
#include "P_BitmapInterface.h"
#include "P_Font.h"
#include "P_Scene.h"
#include "P_Text.h"

X_REGISTER_MESSAGE_RECEIVER(Duskfall_GraphicNovelMode, X_AudioMessage_PlaySound, &X_ReceiverSound::playSound,
                            &X_ReceiverSound::checkPlaySound);
X_REGISTER_MESSAGE_RECEIVER(Duskfall_GraphicNovelMode, X_AudioMessage_PlayMusic, &X_ReceiverMusic::playMusicMessage,
                            &X_ReceiverMusic::checkPlayMusic);

namespace {
constexpr const char* kNovelObjectName = "Duskfall_GraphicNovelMode";
constexpr const char* kNovelDirectory = "GraphicNovel";
constexpr const char* kNovelScript = "GraphicNovel.txt";
constexpr unsigned kNovelTextCapacity = 260;
// Draw priorities in one scale with the buttons' 150: background 15, tooltip 65, cursor 200, pause
// text 210. Changing one value can change its order against the others.
constexpr int kNovelToolTipPriority = 65;
constexpr int kNovelPausePriority = 210;
constexpr int kNovelCursorPriority = 200;
constexpr int kNovelBackgroundPriority = 15;

// The indicator blocks in the order they are read, with the button each one makes.
constexpr struct
{
    // The button index is stored because reading order and enum order differ: IndicatorPlay is
    // read third but belongs in slot 4.
    const char* block;
    int button;
} kIndicatorBlocks[] = {
    {"IndicatorNextNote", Duskfall_GraphicNovelMode::kNextNote},
    {"IndicatorPreviousNote", Duskfall_GraphicNovelMode::kPreviousNote},
    {"IndicatorPlay", Duskfall_GraphicNovelMode::kPlay},
    {"IndicatorStop", Duskfall_GraphicNovelMode::kStop},
    {"IndicatorNextChapter", Duskfall_GraphicNovelMode::kNextChapter},
    {"IndicatorPreviousChapter", Duskfall_GraphicNovelMode::kPreviousChapter},
    {"IndicatorExitToGame", Duskfall_GraphicNovelMode::kExitToGame},
};

// Ends in a raise and does not return, which is why the catch blocks calling it in value-returning
// functions need no return statement.
[[noreturn]] void refuseNovelValue(const O_Script& script, const char* block, const char* key, const char* problem)
{
    O_Exception::raise<Duskfall_GraphicNovelModeException_BadValue>("%s: key \"%s\" in block [%s]: %s",
                                                                    script.getScriptName(), key, block, problem);
}

std::unique_ptr<P_Font> loadNovelFont(const O_Script& script, const char* key, const char* image, const char* alpha)
{
    try {
        // An empty alpha name selects the constructor that takes the image alone.
        return alpha[0] ? std::make_unique<P_Font>(image, alpha) : std::make_unique<P_Font>(image);
    } catch (O_MemoryException_Allocation*) {
        // Handlers are tried in order, so this one stands before the general one; running out of
        // memory must not be reported as a bad script value.
        throw;
    } catch (O_Exception* e) {
        refuseNovelValue(script, "Properties", key, e->getErrorMessage());
    }
}
} // namespace

// The mode's name in the object pool, taken for the mode's lifetime.
struct Duskfall_GraphicNovelMode::Registration
{
    // Allocates the id and names it at once, so that messages addressed by name can find the mode.
    // The destructor gives the id back, and copying is disabled because two owners would free it
    // twice.
    explicit Registration(Duskfall_GraphicNovelMode* mode)
        : id(X_ObjectIDImplementation<Duskfall_GraphicNovelMode>::instance().allocateID(mode))
    {
        X_ObjectIDImplementation<Duskfall_GraphicNovelMode>::instance().setName(id.getObjectNumber(), kNovelObjectName);
    }
    ~Registration() { X_ObjectIDImplementation<Duskfall_GraphicNovelMode>::instance().freeID(id); }
    Registration(const Registration&) = delete;
    Registration& operator=(const Registration&) = delete;

    X_ObjectID id;
};

// Decodes the picture, fetches or decodes its alpha picture, and loads both into a new sprite. The
// sprite is not in any scene yet; the caller sets position and priority and adds it.
std::unique_ptr<X_AdvSprite> Duskfall_GraphicNovelMode::loadSprite(const O_Script& script, const char* block,
                                                                   const char* key, const char* image,
                                                                   const char* alpha, int blending,
                                                                   AlphaPictures& alphas)
{
    try {
        const G_Image picture(File.getFullPathName(image).c_str());
        const G_Image* alphaPicture = nullptr;
        if (alpha && alpha[0]) {
            // By the name as written: the layout file names a shared alpha picture the same way each time, and
            // the folder does not change while the mode loads, so only the first use looks the file up.
            auto found = alphas.find(alpha);
            if (found == alphas.end()) {
                // The picture is decoded before the entry is inserted, so a file that fails to
                // read leaves nothing in the map.
                found = alphas.emplace(alpha, G_Image(File.getFullPathName(alpha).c_str())).first;
            }
            // Map elements keep their address when others are inserted, so this pointer stays good
            // while the sprite loads.
            alphaPicture = &found->second;
        }
        auto sprite = std::make_unique<X_AdvSprite>();
        sprite->load(picture, alphaPicture, blending, kSpriteFilter, kSpriteAddress, false);
        return sprite;
    } catch (O_MemoryException_Allocation*) {
        throw;
    } catch (O_Exception* e) {
        refuseNovelValue(script, block, key, e->getErrorMessage());
    }
}

Duskfall_GraphicNovelMode::Duskfall_GraphicNovelMode(X_VideoInterface* renderer, X_AudioImplementation* audio,
                                                     HINSTANCE instance, HWND window, const X_ObjectID* modeSwitchID,
                                                     const X_ObjectID* ownerID,
                                                     X_SharedDBGraphicNovelPageContainer* pages)
    : X_GraphicNovelMode(renderer, audio, instance, window), Duskfall_GlobalInputHandler(ownerID),
      m_registration(std::make_unique<Registration>(this)), m_modeSwitchID(modeSwitchID ? *modeSwitchID : X_ObjectID()),
      m_pageContainer(pages), m_controls(getInputSystem())
{
    setObjectID(m_registration->id);
    // Has to come before configure, because the message lines of the script are parsed against
    // this name table.
    m_names.bind(m_registration->id, "this");
    try {
        m_scene = std::make_unique<P_Scene>();
        m_camera = X_Camera::forAudio(audio);
        m_camera->addTo(m_scene.get());
        // Changes the directory for the rest of the try block, so the script and the pictures it
        // names are looked up below it; leaving the block, normally or by exception, ends the
        // change.
        const O_FileDirectoryChange into(kNovelDirectory);
        O_Script script(kNovelScript);
        configure(script);
    } catch (...) {
        // A constructor that throws does not get its destructor run, so the same cleanup is
        // repeated here. The message lists hold raw pointers that no member destructor would
        // release.
        m_pages.clear();
        releaseMessages();
        throw;
    }
}

Duskfall_GraphicNovelMode::~Duskfall_GraphicNovelMode()
{
    // Pages are cleared by hand because m_names, which they were built with, is declared after
    // m_pages and would otherwise be destroyed first.
    m_pages.clear();
    releaseMessages();
}

// The lists own their messages. Clearing each list after releasing its entries makes a second call
// harmless.
void Duskfall_GraphicNovelMode::releaseMessages()
{
    for (auto* list : {&m_onSelectActive, &m_onSelectInactive}) {
        for (X_Message* message : *list) {
            X_Message::release(message);
        }
        list->clear();
    }
}

// Fills the mode from the script. The default page is looked up in the page container, but its
// state is set through m_pages, so the pages must be built before the last lines run.
void Duskfall_GraphicNovelMode::configure(O_Script& script)
{
    static const O_Script::Blocks blocks[] = {
        {"OnSelectActive", 1, 1},
        {"OnSelectInactive", 1, 1},
        {"IndicatorNextNote", 1, 1},
        {"IndicatorPreviousNote", 1, 1},
        {"IndicatorPlay", 1, 1},
        {"IndicatorStop", 1, 1},
        {"IndicatorNextChapter", 1, 1},
        {"IndicatorPreviousChapter", 1, 1},
        {"IndicatorExitToGame", 1, 1},
        {"Properties", 1, 1},
        {},
    };
    script.blockCheck(blocks, true);
    readMessages(script, "OnSelectActive", m_onSelectActive);
    readMessages(script, "OnSelectInactive", m_onSelectInactive);
    // Lives only for this call: the buttons and the cursor share decoded alpha pictures through
    // it, and the map is dropped once the layout is read.
    AlphaPictures alphas;
    for (const auto& indicator : kIndicatorBlocks) {
        auto button = std::make_unique<Duskfall_GraphicNovelButton>();
        button->load(script, indicator.block, m_scene.get(), alphas);
        m_buttons[static_cast<std::size_t>(indicator.button)] = std::move(button);
    }
    if (m_pageContainer) {
        for (int i = 0; i < m_pageContainer->getCount(); ++i) {
            // Page i is built from item i, so container indices and m_pages indices are
            // interchangeable. readProperties and load rely on that when they use findIndex.
            m_pages.push_back(
                std::make_unique<Duskfall_GraphicNovelPage>(*m_pageContainer->getItem(i), m_scene.get(), m_names));
        }
    }
    readProperties(script, alphas);
    m_currentPage = m_defaultPage;
    Duskfall_GraphicNovelPage& page = getPage(m_defaultPage);
    // The default page counts as found and read from the start. There is then a page to show
    // before any note is collected, and it does not trigger playback in onActivated.
    page.setFound(true);
    page.setAvailable(true);
    page.setRead(true);
    page.setEndState();
}

// Parses each Message entry of one block into a list that takes ownership of the results. The lock
// keeps count and parse inside that block.
void Duskfall_GraphicNovelMode::readMessages(O_Script& script, const char* block, std::ov<X_Message*>& messages)
{
    const O_ScriptLock lock(script, block);
    const int count = script.count("Message");
    for (int i = 0; i < count; ++i) {
        char line[kNovelTextCapacity] = {};
        const O_Script::Variables variables[] = {
            {"String", line, nullptr, O_Script::t_string, kNovelTextCapacity},
            {},
        };
        script.parse(variables, "Message", i, true);
        try {
            messages.push_back(X_Message::parseOrReportWithNames(line, m_names, kNovelObjectName));
        } catch (O_MemoryException_Allocation*) {
            throw;
        } catch (O_Exception* e) {
            // The block is reported with its parent, for example OnSelectActive/Message, since
            // both select blocks contain entries called Message.
            refuseNovelValue(script, O_STR("%s/Message", block), "String", e->getErrorMessage());
        }
    }
}

// Reads the Properties block, checks the default page, then builds the tooltip, pause text, cursor
// and background. Most values land in locals first, while the default cursor position and the
// tooltip delay are written straight into members.
void Duskfall_GraphicNovelMode::readProperties(O_Script& script, AlphaPictures& alphas)
{
    char defaultPage[kNovelTextCapacity] = {};
    char cursor[kNovelTextCapacity] = {};
    char cursorAlpha[kNovelTextCapacity] = {};
    char background[kNovelTextCapacity] = {};
    char fadeMesh[kNovelTextCapacity] = {};
    char toolTipFont[kNovelTextCapacity] = {};
    char toolTipFontAlpha[kNovelTextCapacity] = {};
    char pauseText[kNovelTextCapacity] = {};
    char pauseFont[kNovelTextCapacity] = {};
    char pauseFontAlpha[kNovelTextCapacity] = {};
    float backgroundWidth = 0.0f;
    float backgroundHeight = 0.0f;
    float pageFadeOutTime = 0.0f;
    float toolTipX = 0.0f;
    float toolTipY = 0.0f;
    float pauseX = 0.0f;
    float pauseY = 0.0f;
    float fadeIn = 0.0f;
    float fadeOut = 0.0f;
    unsigned takeScreenShot = 0;
    using S = O_Script;
    constexpr unsigned n = kNovelTextCapacity;
    const O_Script::Variables variables[] = {
        {"DefaultPageName", defaultPage, nullptr, S::t_string, n},
        {"MouseCursor", cursor, nullptr, S::t_string, n},
        {"MouseCursorAlpha", cursorAlpha, nullptr, S::t_string, n},
        {"MouseDefaultPositionX", &m_defaultCursorX, nullptr, S::t_float},
        {"MouseDefaultPositionY", &m_defaultCursorY, nullptr, S::t_float},
        {"Background", background, nullptr, S::t_string, n},
        {"BackgroundWidth", &backgroundWidth, nullptr, S::t_float},
        {"BackgroundHeight", &backgroundHeight, nullptr, S::t_float},
        {"ModeFadeInTime", &fadeIn, nullptr, S::t_float},
        {"ModeFadeOutTime", &fadeOut, nullptr, S::t_float},
        {"PageFadeOutTime", &pageFadeOutTime, nullptr, S::t_float},
        {"PageFadeMeshName", fadeMesh, nullptr, S::t_string, n},
        {"TakeScreenShot", &takeScreenShot, nullptr, S::t_unsigned},
        {"ToolTipFont", toolTipFont, nullptr, S::t_string, n},
        {"ToolTipFontAlpha", toolTipFontAlpha, nullptr, S::t_string, n},
        {"ToolTipPositionX", &toolTipX, nullptr, S::t_float},
        {"ToolTipPositionY", &toolTipY, nullptr, S::t_float},
        {"ToolTipDelay", &m_toolTipDelay, nullptr, S::t_float},
        {"PauseText", pauseText, nullptr, S::t_string, n},
        {"PausePositionX", &pauseX, nullptr, S::t_float},
        {"PausePositionY", &pauseY, nullptr, S::t_float},
        {"PauseFont", pauseFont, nullptr, S::t_string, n},
        {"PauseFontAlpha", pauseFontAlpha, nullptr, S::t_string, n},
        {},
    };
    script.parse(variables, "Properties", 0, true);

    int index = -1;
    // The order of the tests matters: index is usable for getItem only after findIndex has
    // succeeded. Without a container the mode always throws here, so a constructed mode has a
    // default page.
    if (!m_pageContainer || !m_pageContainer->findIndex(defaultPage, index) ||
        m_pageContainer->getItem(index)->isAdultContent()) {
        O_Exception::raise<Duskfall_GraphicNovelModeException_DefaultPageNotFound>(
            "Duskfall_GraphicNovelMode: Default page \"%s\" not found (or adult content)",
            o_printable(defaultPage).c_str());
    }
    m_defaultPage = index;
    m_modeFadeInTime = fadeIn;
    m_modeFadeOutTime = fadeOut;
    m_takeScreenShot = takeScreenShot != 0;
    // Fade time and mesh are set on the page class, not on one page, and so apply to all pages
    // together.
    Duskfall_GraphicNovelPage::setPageFadeOutTime(pageFadeOutTime);
    Duskfall_GraphicNovelPage::setPageFadeMeshName(fadeMesh);

    m_toolTipFont = loadNovelFont(script, "ToolTipFont", toolTipFont, toolTipFontAlpha);
    // The text is given a bare pointer to the font. The font is declared before the text in the
    // class, so it is destroyed after it.
    m_toolTipText = std::make_unique<P_Text>(m_toolTipFont.get(), P_BitmapInterface::REFERENCE_TOP_LEFT);
    m_toolTipText->setPosition(toolTipX, toolTipY);
    m_toolTipText->setDrawPriority(kNovelToolTipPriority);
    m_toolTipText->addTo(m_scene.get());
    m_toolTipText->enable(false);
    m_toolTipTimer = 0.0f;

    m_pauseFont = loadNovelFont(script, "PauseFont", pauseFont, pauseFontAlpha);
    m_pauseText = std::make_unique<P_Text>(m_pauseFont.get(), P_BitmapInterface::REFERENCE_BOTTOM_CENTER);
    m_pauseText->setPosition(pauseX, pauseY);
    m_pauseText->setDrawPriority(kNovelPausePriority);
    m_pauseText->addTo(m_scene.get());
    m_pauseText->enable(false);
    m_pauseString = pauseText;

    m_cursor = loadSprite(script, "Properties", "MouseCursor", cursor, cursorAlpha, kBlendAlpha, alphas);
    m_cursor->setReferencePoint(P_BitmapInterface::REFERENCE_TOP_LEFT);
    m_cursorX = m_defaultCursorX;
    m_cursorY = m_defaultCursorY;
    m_cursor->setPosition(m_cursorX, m_cursorY);
    m_cursor->setDrawPriority(kNovelCursorPriority);
    m_cursor->addTo(m_scene.get());

    // The empty alpha name makes loadSprite skip the alpha lookup, which fits the opaque blending.
    m_background = loadSprite(script, "Properties", "Background", background, "", kBlendOpaque, alphas);
    m_background->setReferencePoint(P_BitmapInterface::REFERENCE_BOTTOM_LEFT);
    m_background->setSize(backgroundWidth, backgroundHeight);
    // The reference point is the bottom left corner and y grows downwards, so this anchors the
    // picture at the lower left of the screen.
    m_background->setPosition(0.0f, P_BitmapInterface::kScreenHeight);
    m_background->setDrawPriority(kNovelBackgroundPriority);
    m_background->addTo(m_scene.get());
}

// Chooses between playback and browsing. The first page that is found but unread becomes current
// and starts playback; with none unread, the mode stays on the page it had and the player browses.
void Duskfall_GraphicNovelMode::onActivated(bool)
{
    m_playing = false;
    bool unreadFound = false;
    for (int i = 0; i < getPageCount(); ++i) {
        if (getPage(i).isFound() && !getPage(i).isRead()) {
            m_currentPage = i;
            m_playing = true;
            unreadFound = true;
            break;
        }
    }
    // A current page a note removal left unfound gives way to the default page.
    if (!unreadFound && !getPage(m_currentPage).isFound()) {
        m_currentPage = m_defaultPage;
    }
    for (const auto& page : m_pages) {
        if (page->isFound()) {
            // During playback only unread pages are available; otherwise all found ones are. With
            // pages 0 and 1 read and 2 unread, playback starts at 2 and closes 0 and 1. This must
            // precede showCurrentPage, which marks the current page read.
            page->setAvailable(!page->isRead() || !m_playing);
        }
    }
    // Forgetting the last page forces showCurrentPage to set up the camera and page again, even if
    // the index is the same as before.
    m_lastShownPage = -1;
    showCurrentPage();
    for (const auto& button : m_buttons) {
        button->setEnabled(false);
    }
    updateButtonStates();
    m_cursorX = m_defaultCursorX;
    m_cursorY = m_defaultCursorY;
    m_cursor->setPosition(m_cursorX, m_cursorY);
    // Clearing the guards means a key still held from before the switch does not count until it
    // has been released.
    m_guards.fill(false);
    getPage(m_currentPage).advance(0.0f, m_modeFade);
    m_mousePressed = kNoButton;
    m_keyPressed = kNoButton;
    m_hovered = kNoButton;
    m_toolTipText->enable(false);
    m_toolTipShownText.clear();
    m_toolTipTimer = 0.0f;
    hidePause();
}

void Duskfall_GraphicNovelMode::setOpacities()
{
    m_background->setOpacity(m_modeFade);
    m_cursor->setOpacity(m_modeFade);
    for (const auto& button : m_buttons) {
        button->setOpacity(m_modeFade);
    }
    // Sprites take opacity from 0 to 1, text colour from 0 to 255: a fade of 0.5 becomes 127.5.
    // The colour is set only when that value differs. Pages are not handled here; they receive the
    // fade through advance.
    const float alpha = m_modeFade * 255.0f;
    if (m_toolTipText->getColor().a != alpha) {
        m_toolTipText->setColor(255.0f, 255.0f, 255.0f, alpha);
    }
}

void Duskfall_GraphicNovelMode::fadeIn(float t)
{
    X_GraphicNovelMode::fadeIn(t);
    m_modeFade = t;
    setOpacities();
    // Playback restarts the page from its beginning once the fade is complete, that is, on a call
    // with t exactly 1.
    if (t == 1.0f && m_playing) {
        getPage(m_currentPage).restart();
    }
}

void Duskfall_GraphicNovelMode::fadeOut(float t)
{
    X_GraphicNovelMode::fadeOut(t);
    // Here t counts the progress of fading out, so the visible share is the remainder: t 0.25
    // leaves 0.75.
    m_modeFade = 1.0f - t;
    setOpacities();
}

// Does nothing while the wanted page is already shown. Otherwise it stops the earlier page, sets
// up the camera for the new one and marks it read, so being shown is enough to count as read.
void Duskfall_GraphicNovelMode::showCurrentPage()
{
    if (m_lastShownPage == m_currentPage) {
        return;
    }
    if (m_lastShownPage >= 0) {
        getPage(m_lastShownPage).stop(false);
    }
    Duskfall_GraphicNovelPage& page = getPage(m_currentPage);
    page.setupCamera(*m_camera);
    page.advance(0.0f, m_modeFade);
    page.setRead(true);
    m_lastShownPage = m_currentPage;
}

int Duskfall_GraphicNovelMode::findPage(int step, bool chapterOnly) const
{
    // The search starts beside the current page and does not wrap around: from page 3 with step -1
    // it tests 2, 1 and 0. A step of 0 could loop forever.
    for (int i = m_currentPage + step; i >= 0 && i < getPageCount(); i += step) {
        const Duskfall_GraphicNovelPage& page = getPage(i);
        if (page.isSelectable() && (!chapterOnly || page.getDefinition().isNewChapter())) {
            return i;
        }
    }
    return -1;
}

// Keeps the current page and its nearest selectable neighbours and stops the rest. With six
// selectable pages and page 2 current, 1 and 3 are kept (and loaded if preload is set) while 0, 4
// and 5 are stopped. A missing neighbour is -1 and matches no index.
void Duskfall_GraphicNovelMode::stopFarPages(bool preload)
{
    const int next = findPage(+1, false);
    const int previous = findPage(-1, false);
    if (preload) {
        for (const int neighbour : {next, previous}) {
            if (neighbour >= 0) {
                getPage(neighbour).loadAnimation();
            }
        }
    }
    for (int i = 0; i < getPageCount(); ++i) {
        if (i != m_currentPage && i != next && i != previous) {
            getPage(i).stop(true);
        }
    }
}

void Duskfall_GraphicNovelMode::update(float frameTime)
{
    updateWithInput(frameTime, readInput());
}

// Order within a frame: pause, page switch, tooltip, page animation, typed keys, guards, cursor,
// then mouse and key actions. A page chosen by an action is therefore set up by showCurrentPage in
// a later frame.
void Duskfall_GraphicNovelMode::updateWithInput(float frameTime, const Input& input)
{
    X_GraphicNovelMode::update(frameTime);
    // Pausing applies to playback only; if playback has ended while the pause text is up, the text
    // is removed and the audio resumed.
    if (m_playing) {
        if (input.pausePressed) {
            if (m_pauseShown) {
                hidePause();
            } else {
                showPause();
            }
        }
    } else if (m_pauseShown) {
        hidePause();
    }
    if (!isFadingIn() && !isFadingOut()) {
        X_InputSystem* keys = getInputSystem();
        // Neighbours are loaded only when the current page is already set up, no typed keys are
        // waiting and the mode is fully faded in. On the frame of a page change the first
        // condition fails, so loading waits.
        const bool preload =
            m_currentPage == m_lastShownPage && (!keys || keys->isTypedBufferEmpty()) && m_modeFade >= 1.0f;
        stopFarPages(preload);
        showCurrentPage();
        updateButtonStates();
    }
    const float delta = getTimeUpdate().getDelta();
    updateToolTip(delta);
    // While browsing, the page takes the changing fade during fade-in but gets zero time, so it
    // does not move.
    if (isFadingIn() && !m_playing) {
        getPage(m_currentPage).advance(0.0f, m_modeFade);
    } else if (!m_pauseShown) {
        Duskfall_GraphicNovelPage& page = getPage(m_currentPage);
        const bool wasAnimating = page.isAnimating();
        page.advance(delta, m_modeFade);
        m_playing = page.isAnimating();
        // Catches the one frame in which the animation ends. A page that was not animating
        // beforehand, as in browsing, does not trigger the move to the next page.
        if (wasAnimating && !m_playing) {
            const int next = findPage(+1, false);
            if (next < 0) {
                // After the last selectable page playback leaves for the game, and the rest of the
                // frame, including input, is skipped.
                exitToGame();
                return;
            }
            m_currentPage = next;
            Duskfall_GraphicNovelPage& nextPage = getPage(next);
            // Normally preloaded; without it the next page would count as not animating and never play.
            nextPage.loadAnimation();
            nextPage.restart();
            m_playing = nextPage.isAnimating();
        }
    }
    handleTypedKeys();
    // Runs during fades too, ahead of the early return below, so keys released while fading are
    // noticed.
    updateGuards(input);
    // Scales the cursor rate by time: with a rate of 1 and a delta of 0.02 the cursor moves 8
    // units, whatever the frame rate. The clamp keeps it on the screen.
    const float step = delta * 400.0f;
    m_cursorX = std::clamp(m_cursorX + input.cursorDeltaX * step, 0.0f, P_BitmapInterface::kScreenWidth);
    m_cursorY = std::clamp(m_cursorY + input.cursorDeltaY * step, 0.0f, P_BitmapInterface::kScreenHeight);
    m_cursor->setPosition(m_cursorX, m_cursorY);
    if (isFadingIn() || isFadingOut()) {
        return;
    }
    handleMouse(input);
    handleKeys(input);
}

// Names the global input handler explicitly as the one of the two bases that receives the key.
bool Duskfall_GraphicNovelMode::handleKey(int virtualKey, int character)
{
    return Duskfall_GlobalInputHandler::handleKey(virtualKey, character);
}

void Duskfall_GraphicNovelMode::exitToGame()
{
    // A fade-out already under way means the mode is leaving, so the end messages and the switch
    // request are not sent again.
    if (isFadingOut()) {
        return;
    }
    getPage(m_currentPage).sendEndMessages();
    // Without a mode switch (a mode built on its own) there is nobody to ask.
    if (m_modeSwitchID.isValid()) {
        X_SystemMessage_ModeSwitch toGame("game");
        toGame.setReceiver(m_modeSwitchID);
        X_MessageQueue::send(&toGame, *getObjectID());
    }
}

// Leaving counts every found page as read and puts it in its end state, even if playback was cut
// short. The next activation then plays only pages found since. Resetting m_lastShownPage matches
// the stopping of all pages.
bool Duskfall_GraphicNovelMode::leave()
{
    releaseAll();
    for (const auto& page : m_pages) {
        if (page->isFound()) {
            page->setRead(true);
            page->setEndState();
        }
    }
    for (const auto& page : m_pages) {
        page->stop(true);
    }
    m_lastShownPage = -1;
    return true;
}

void Duskfall_GraphicNovelMode::render()
{
    renderScene(m_scene.get(), m_camera.get(), true, 3, G_Color(0, 0, 0, 255));
}

void Duskfall_GraphicNovelMode::showPause()
{
    // The m_pauseShown tests here and in hidePause keep pauseAudio and resumeAudio strictly
    // paired, however often either method is called.
    if (m_pauseShown) {
        return;
    }
    m_pauseText->print(m_pauseString.c_str());
    m_pauseText->enable(true);
    pauseAudio();
    m_pauseShown = true;
}

void Duskfall_GraphicNovelMode::hidePause()
{
    if (!m_pauseShown) {
        return;
    }
    m_pauseText->print("");
    m_pauseText->enable(false);
    m_pauseShown = false;
    resumeAudio();
}

// Writes the page count, then a name and a page chunk for each page, then the current index. load
// reads in exactly this order, so the two must change together.
void Duskfall_GraphicNovelMode::save(O_MemoryFile& file)
{
    file.createChunk(kStateChunk, kStateVersion);
    file << getPageCount();
    for (const auto& page : m_pages) {
        file << page->getDefinition().getName();
        page->save(file);
    }
    file << m_currentPage;
    file.closeChunk();
}

// Restores progress in two stages: everything is read into copies, then applied. Pages the save
// does not mention keep the state they have.
void Duskfall_GraphicNovelMode::load(O_MemoryFile& file)
{
    // Taken before the chunk is opened, so the error message below points at its start.
    const unsigned at = file.getPosition();
    const unsigned version =
        O_ChunkVersions::only(kStateVersion)
            .open<Duskfall_GraphicNovelModeException_Version>(file, kStateChunk, "graphic-novel chunk");
    try {
        // A name and a page chunk take at least 4 + 8 bytes each.
        const unsigned count = file.readCount(12, "graphic-novel page count");
        // Each page reads into a copy first, so that a chunk that fails leaves every page as it was.
        std::ov<std::pair<int, std::unique_ptr<Duskfall_GraphicNovelPage>>> staged;
        for (unsigned i = 0; i < count; ++i) {
            std::os name;
            file >> name;
            int index = -1;
            // Pages are matched by name, so a changed database order does no harm. For an unknown
            // name the page's chunk is stepped over, after checking that there is one.
            if (!m_pageContainer || !m_pageContainer->findIndex(name, index)) {
                if (!file.peekChunk().isValid()) {
                    O_Exception::raise<Duskfall_GraphicNovelModeException_Version>(
                        "%s: graphic-novel page \"%s\" has no state chunk at byte %u", file.getFilename(),
                        o_printable(name).c_str(), file.getPosition());
                }
                file.skipChunk();
                continue;
            }
            auto copy =
                std::make_unique<Duskfall_GraphicNovelPage>(*m_pageContainer->getItem(index), m_scene.get(), m_names);
            copy->load(file);
            staged.emplace_back(index, std::move(copy));
        }
        int current = 0;
        file >> current;
        file.skipChunk();

        // Reading is finished at this point, so an error in the file can no longer leave some
        // pages restored and others not.
        for (const auto& [index, copy] : staged) {
            getPage(index).copyProgress(*copy);
        }
        // A page not found falls back to the found one before it; an index outside the pages has none before it.
        if (current < 0 || current >= getPageCount()) {
            m_currentPage = m_defaultPage;
        } else {
            // Assigned before findPage is called, because that search starts from m_currentPage.
            // The range test above must come first, since getPage does not check its index.
            m_currentPage = current;
            if (!getPage(current).isFound()) {
                const int previous = findPage(-1, false);
                m_currentPage = previous >= 0 ? previous : m_defaultPage;
            }
        }
        // A pause from before loading does not carry over; if one was shown, the audio resumes.
        hidePause();
    } catch (O_MemoryFileException* e) {
        // Only file exceptions are wrapped. The version exception raised above for a missing page
        // chunk is not one of them and passes through with its own text.
        O_Exception::raiseWrapping<Duskfall_GraphicNovelModeException_Version>(
            *e, "%s: graphic-novel chunk at byte %u, version %u, cannot be read: %s", file.getFilename(), at, version,
            e->getErrorMessage());
    }
}
