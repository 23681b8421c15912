/*
 * Carries the HUD through a frame and through a saved game. An update first puts the game's state
 * into the displays, then moves the visibility blend on, and draws the displays last, at the
 * weight that results. Rendering lays the scene over the world the game has drawn and puts the
 * letterbox bands on top. Without a renderer the scene, the displays and the fade layer stay null,
 * which is why the methods test for them. Saving and loading share one chunk, whose values must be
 * written and read in the same order.
 */
#include "hud/Duskfall_HUDMode.h"

#include "audio/X_AudioMessage.h"
#include "messages/X_MessageQueue.h"
#include "messages/X_MessageReceiver.h"
#include "messages/X_ObjectIDImplementation.h"
#include "messages/X_SavedNumbers.h"
#include "modes/Duskfall_GameInfo.h"

#include "G_Color.h"
#include "O_ChunkVersions.h"
#include "O_File.h"
#include "O_MemoryFile.h"
#include "O_Script.h"
#include "P_Driver.h"
#include "P_Scene.h"
#include "P_Text.h"

#include <array>
#include <cstddef>

X_REGISTER_MESSAGE_RECEIVER(Duskfall_HUDMode, X_AudioMessage_PlaySound, &X_ReceiverSound::playSound,
                            &X_ReceiverSound::checkPlaySound);

namespace {
constexpr const char* kObjectName = "Duskfall_HUDMode";
constexpr const char* kHUDDirectory = "hud";
constexpr const char* kHUDScript = "hud.txt";
constexpr int kHUDSceneClearing = 3;     // after the first scene of a frame only the depth is cleared
constexpr float kHUDClockShift = 240.0f; // half the 480 lines the HUD is laid out on
} // namespace

Duskfall_HUDMode::Duskfall_HUDMode(X_VideoInterface* renderer, X_AudioImplementation* audio, HINSTANCE instance,
                                   HWND window, Duskfall_GameInfo* gameInfo, X_SharedDB* sharedDB)
    : X_HUDMode(renderer, audio, instance, window), m_gameInfo(gameInfo), m_sharedDB(sharedDB),
      m_camera(X_Camera::forAudio(audio))
{
    if (renderer) {
        m_scene = std::make_unique<P_Scene>();
        m_camera->addTo(m_scene.get());
        {
            // The block bounds the folder change: hud.txt is opened by its bare name below the hud
            // folder, and the fade layer is built after the change has ended.
            const O_FileDirectoryChange into(kHUDDirectory);
            O_Script script(kHUDScript);
            m_displays = std::make_unique<Duskfall_HUDDisplays>(m_scene.get(), sharedDB, script);
        }
        m_fadeLayer = std::make_unique<Duskfall_HUDFadeLayer>(m_scene.get());
    }
    // The ID is taken after the displays are built, because the sounds they hold can be given
    // their receiver only once there is an ID.
    auto& pool = X_ObjectIDImplementation<Duskfall_HUDMode>::instance();
    const X_ObjectID id = pool.allocateID(this);
    pool.setName(id.getObjectNumber(), kObjectName);
    setObjectID(id);
    if (m_displays) {
        for (X_AudioMessage_PlaySound* sound :
             {m_displays->soundPrintTip.get(), m_displays->soundSelectionChanges.get(),
              m_displays->soundSelectionConfirmed.get(), m_displays->soundSelectionAborted.get()}) {
            sound->setReceiver(id);
        }
    }
}

Duskfall_HUDMode::~Duskfall_HUDMode()
{
    // Given back in the body, so the displays and the scene, which are destroyed after it, still
    // exist while the ID is being freed.
    X_ObjectIDImplementation<Duskfall_HUDMode>::instance().freeID(*getObjectID());
}

void Duskfall_HUDMode::update(float frameTime)
{
    X_OverlaidModeBase::update(frameTime);
    if (m_displays && m_gameInfo) {
        showGameState(*m_displays);
    }
    VisibilityFade& fade = m_visibility;
    if (fade.timeLeft > 0.0f) {
        fade.timeLeft -= frameTime;
        if (fade.timeLeft < 0.0f) {
            fade.current = fade.target;
        } else {
            // q is the part of the blend still to go. From 1 to 0 over 2 seconds with 0.5 left, q
            // is 0.25 and the visibility 0.75 * 0 + 0.25 * 1 = 0.25. With exactly 0 left, q is 0
            // and gives the target as well. The duration is above 0 here, since the time left
            // never exceeds it.
            const float q = fade.timeLeft / fade.duration;
            fade.current = (1.0f - q) * fade.target + q * fade.start;
        }
    }
    if (m_displays && m_gameInfo) {
        m_displays->drawDisplays(getTimeUpdate(), displayWeight(), m_gameInfo->getGameFade());
    }
    // A paused game holds its fades and flashes where they are.
    if (m_fadeLayer && !(m_gameInfo && m_gameInfo->isPaused())) {
        m_fadeLayer->advance(getTimeUpdate());
    }
}

// Needs the game information, which update has checked. Without a player it stops early, so the
// health, the weapons and the overlay get no new state in that frame.
void Duskfall_HUDMode::showGameState(Duskfall_HUDDisplays& hud)
{
    if (hud.constantSprite) {
        hud.constantSprite->show();
    }
    hud.showSlowMotion(m_gameInfo->getBulletTimeEnergy(), m_gameInfo->isBulletTimeActive(),
                       m_gameInfo->getBulletTimeThreshold());
    for (const auto& text : hud.inventory) {
        text->hold(false);
    }
    const Duskfall_GameInfo::PlayerInfo* player = m_gameInfo->getPlayerInfo();
    holdDeathLines(hud, player && player->isDyingOrDead());
    if (!player) {
        return;
    }
    if (player->isTouchingActivationTrigger()) {
        hud.lookAt->show();
    } else {
        hud.lookAt->hide(true);
    }
    hud.showHealth(player->getNormalizedHealth(), player->getNormalizedHealthRegen());
    if (hud.showTimeLeft(m_gameInfo->isTimedMode(), player->getTimeLeft())) {
        printLine(hud.timeOutText, false);
    }
    Duskfall_HUDDisplays::WeaponState weapons;
    weapons.currentWeaponID = player->getCurrentWeaponID();
    weapons.selectedWeaponID = player->getSelectedWeaponID();
    weapons.ammoInPocket = player->getAmmoInPocket();
    weapons.ammoInClips = player->getAmmoInClips();
    weapons.selectedWeaponAmmo = player->getSelectedWeaponAmmo();
    weapons.painkillers = player->getPainkillerCount();
    weapons.selecting = m_gameInfo->isWeaponSelectionStep();
    weapons.confirmed = m_gameInfo->isWeaponSelectionAccepted();
    weapons.aborted = m_gameInfo->isWeaponSelectionClosed();
    weapons.changePending = m_gameInfo->isNewWeaponChosen();
    // These ask the player by weapon ID whenever the displays call them. They hold the bare
    // pointer, so weapons must not be kept beyond this call.
    weapons.ownsWeapon = [player](int id) { return player->ownsWeapon(id); };
    weapons.hasAmmo = [player](int id) { return player->hasAmmo(id); };
    weapons.hasInfiniteAmmo = [player](int id) { return player->hasInfiniteAmmo(id); };
    if (X_AudioMessage_PlaySound* sound = hud.showWeaponInventory(weapons)) {
        X_MessageQueue::send(sound, X_ObjectID());
    }
    hud.showActiveWeapon(weapons);
    const bool scope = m_gameInfo->isSniperViewOn();
    for (const auto& window : hud.overlay) {
        if (scope) {
            window->show();
        } else {
            window->hide(true);
        }
    }
}

void Duskfall_HUDMode::holdDeathLines(Duskfall_HUDDisplays& hud, bool dead)
{
    if (dead) {
        // A dead player reads in the print lines which keys get it out, printed as it died: they stay while it is
        // dead, whatever the print area's time, also over the frames the menu was opened over.
        m_deathLines.clear();
        for (const auto& line : hud.print.lines) {
            line->hold(false);
            if (line->getTimer().isActive()) {
                // The text is kept beside the line, because the same line may show another message
                // by the time the player lives again, and that one must stay.
                m_deathLines.emplace_back(line.get(), line->getText());
            }
        }
        return;
    }
    // They are for the dead player alone: a new game, or the player alive again, goes on without them at once. A
    // line a load cleared, or printed anew since, is not one of them.
    for (const auto& [line, text] : m_deathLines) {
        if (line->getTimer().isActive() && line->getText() == text) {
            line->setShown(false);
        }
    }
    m_deathLines.clear();
}

float Duskfall_HUDMode::displayWeight() const
{
    if (!m_enabled) {
        return 0.0f;
    }
    // The displays give way to the widescreen bands: gone once the bands are fully in.
    const float multiplier = m_gameInfo->getWideScreenMultiplier();
    // Maps the widescreen value from multiplier..1 onto 0..1: with a multiplier of 0.75, a value
    // of 0.875 gives 0.125 / 0.25 = 0.5. A multiplier of 1 would divide by 0, so it gives 0
    // instead.
    const float bands =
        1.0f - multiplier == 0.0f ? 0.0f : (m_gameInfo->getWideScreenValue() - multiplier) / (1.0f - multiplier);
    return m_gameInfo->getGameFade() * m_visibility.current * bands;
}

void Duskfall_HUDMode::render()
{
    if (!m_fadeLayer || !m_gameInfo || !m_gameInfo->wasWorldRendered()) {
        return;
    }
    m_fadeLayer->prepare(m_gameInfo->getGameFade());
    const float wideScreen = m_gameInfo->getWideScreenValue();
    const bool bands = wideScreen < 1.0f;
    Duskfall_HUDText* clock = m_displays ? m_displays->timeLeft.get() : nullptr;
    // The clock stays in sight below the upper band while it is drawn.
    const float clockShift = bands ? (1.0f - wideScreen) * kHUDClockShift : 0.0f;
    // The shift matches the height of a band: at a widescreen value of 0.75 the clock moves 0.25 *
    // 240 = 60 of the 480 lines, and a band takes an eighth of the screen, which is 60 lines too.
    if (clock) {
        clock->moveTo(clock->getX(), clock->getY() + clockShift);
    }
    renderScene(m_scene.get(), m_camera.get(), true, kHUDSceneClearing, G_Color(0, 0, 0, 255));
    if (clock) {
        // Puts the clock back for the next frame, which works as long as getX and getY give its
        // own place and not the one moved to.
        clock->moveTo(clock->getX(), clock->getY());
    }
    P_Driver* driver = P_Driver::m_initializedDriver;
    if (bands && driver) {
        const int width = driver->getWidth();
        const int height = driver->getHeight();
        // Cut to whole pixels: 0.75 on a height of 1080 gives 0.25 * 1080 * 0.5 = 135 for each
        // band. The bands are cleared after the scene is drawn, so they cover displays that reach
        // into them.
        const int band = static_cast<int>((1.0f - wideScreen) * static_cast<float>(height) * 0.5f);
        driver->clearScreen(RECT{0, 0, width, band}, G_Color(0, 0, 0, 255), P_Driver::CLEAR_COLOR);
        driver->clearScreen(RECT{0, height - band, width, height}, G_Color(0, 0, 0, 255), P_Driver::CLEAR_COLOR);
    }
}

void Duskfall_HUDMode::save(O_MemoryFile& file)
{
    // The layout is the same with or without a renderer: missing displays write empty texts and a
    // missing fade layer writes a default state.
    file.createChunk(kStateChunk, kStateVersion);
    for (std::size_t i = 0; i < static_cast<std::size_t>(Duskfall_HUDModeMessage_PrintInventory::kSlotCount); ++i) {
        const Duskfall_HUDText* text = m_displays ? m_displays->inventory[i].get() : nullptr;
        file << (text && text->getTimer().isActive() ? text->getText() : std::os());
    }
    Duskfall_HUDFadeLayer::write(file, m_fadeLayer ? m_fadeLayer->getState() : Duskfall_HUDFadeLayer::State());
    file << m_visibility.current << m_visibility.target << m_visibility.duration << m_visibility.timeLeft
         << m_visibility.start;
    for (std::size_t i = 0; i < static_cast<std::size_t>(Duskfall_HUDModeMessage_PrintObjective::kSlotCount); ++i) {
        file << (m_displays ? m_displays->objectives[i]->getText() : std::os());
    }
    file << m_enabled;
    file.closeChunk();
}

void Duskfall_HUDMode::load(O_MemoryFile& file)
{
    // Taken before the chunk is opened, so the error below can name where the chunk starts.
    const unsigned at = file.getPosition();
    const unsigned version = O_ChunkVersions::range(1, kStateVersion)
                                 .open<Duskfall_HUDModeException_Version>(file, kStateChunk, "HUD chunk");
    try {
        // Everything is read before anything changes: a broken chunk leaves the HUD as it was.
        std::array<std::os, Duskfall_HUDModeMessage_PrintInventory::kSlotCount> inventory;
        for (std::os& text : inventory) {
            file >> text;
        }
        // Read even when there is no layer to apply it to, since the values after it follow
        // directly in the file.
        const Duskfall_HUDFadeLayer::State layer = Duskfall_HUDFadeLayer::read(file);
        // Starts as the present blend, which a version 1 save therefore leaves as it is.
        VisibilityFade visibility = m_visibility;
        if (version > 1) {
            // The blend divides by its duration while time is left, and the displays are drawn at its visibility:
            // a value outside would stay for good. The time left runs on a frame past 0 when the blend ends.
            X_SavedValues<Duskfall_HUDModeException_Version> values(file, "HUD chunk");
            values.read(visibility.current, "visibility", X_SavedNumbers::kFraction);
            values.read(visibility.target, "target visibility", X_SavedNumbers::kFraction);
            values.read(visibility.duration, "blend time", X_SavedNumbers::kNotNegative);
            // The limit is the duration read just before, so the order of these two matters: with
            // a duration of 2, a time left of 2.5 is refused.
            values.read(visibility.timeLeft, "blend time left",
                        X_SavedRange{-X_SavedNumbers::kLargest, visibility.duration});
            values.read(visibility.start, "start visibility", X_SavedNumbers::kFraction);
        }
        // Saves before version 3 hold no objectives: the HUD keeps its own.
        std::array<std::os, Duskfall_HUDModeMessage_PrintObjective::kSlotCount> objectives;
        for (std::size_t i = 0; m_displays && i < objectives.size(); ++i) {
            objectives[i] = m_displays->objectives[i]->getText();
        }
        if (version > 2) {
            for (std::os& text : objectives) {
                file >> text;
            }
        }
        bool enabled = true;
        if (version == 4) {
            enabled = X_SavedValues<Duskfall_HUDModeException_Version>(file, "HUD chunk").readFlag("enabled flag");
        }
        file.skipChunk();

        inventory[Duskfall_HUDModeMessage_PrintInventory::kPauseSlot].clear(); // a loaded game is never paused
        if (m_fadeLayer) {
            m_fadeLayer->apply(layer);
        }
        m_visibility = visibility;
        m_enabled = enabled;
        if (m_displays) {
            Duskfall_HUDDisplays& hud = *m_displays;
            for (std::size_t i = 0; i < inventory.size(); ++i) {
                Duskfall_HUDText& text = *hud.inventory[i];
                // An empty text stands for a line that was not shown, so the line is blanked and
                // hidden instead of printed.
                if (inventory[i].empty()) {
                    text.getEngineText().print("");
                    text.setShown(false);
                } else {
                    text.print(inventory[i].c_str());
                }
            }
            // For a save before version 3 this prints the HUD's own texts again. Either way the
            // objectives are out of sight after a load.
            for (std::size_t i = 0; i < objectives.size(); ++i) {
                hud.objectives[i]->print(objectives[i].c_str());
                hud.objectives[i]->setShown(false);
            }
            // Lines printed before the load are not part of the save, so both areas are emptied
            // rather than carried into the loaded game.
            for (const Duskfall_HUDDisplays::Area* area : {&hud.print, &hud.tip}) {
                for (const auto& line : area->lines) {
                    line->getEngineText().print("");
                    line->setShown(false);
                }
            }
        }
    } catch (O_MemoryFileException* e) {
        // Turns a read error of the file into the HUD's own exception, with the chunk's place and
        // version. A value refused for its range is already a HUD exception and passes this
        // handler by.
        O_Exception::raiseWrapping<Duskfall_HUDModeException_Version>(
            *e, "%s: HUD chunk at byte %u, version %u, cannot be read: %s", file.getFilename(), at, version,
            e->getErrorMessage());
    }
}
