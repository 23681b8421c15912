#include "hud/Duskfall_HUDMode.h"

#include "audio/X_AudioMessage.h"
#include "messages/X_MessageReceiver.h"
#include "messages/X_ObjectIDImplementation.h"
#include "modes/Duskfall_GameInfo.h"

#include "G_Color.h"
#include "O_File.h"
#include "O_MemoryFile.h"
#include "O_Script.h"
#include "P_Scene.h"

#include <cmath>

X_REGISTER_MESSAGE_RECEIVER(Duskfall_HUDMode, X_AudioMessage_PlaySound, &X_ReceiverSound::playSound,
                            &X_ReceiverSound::checkPlaySound);

namespace {
constexpr const char* kObjectName = "Duskfall_HUDMode";
constexpr const char* kHUDDirectory = "hud";
constexpr const char* kHUDScript = "hud.txt";
constexpr int kHUDSceneClearing = 3; // after the first scene of a frame only the depth is cleared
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
            const O_FileDirectoryChange into(kHUDDirectory);
            O_Script script(kHUDScript);
            m_displays = std::make_unique<Duskfall_HUDDisplays>(m_scene.get(), sharedDB, script);
        }
        m_fadeLayer = std::make_unique<Duskfall_HUDFadeLayer>(m_scene.get());
    }
    auto& pool = X_ObjectIDImplementation<Duskfall_HUDMode>::instance();
    const X_ObjectID id = pool.allocateID(this);
    pool.setName(id.getObjectNumber(), kObjectName);
    setObjectID(id);
}

Duskfall_HUDMode::~Duskfall_HUDMode()
{
    X_ObjectIDImplementation<Duskfall_HUDMode>::instance().freeID(*getObjectID());
}

void Duskfall_HUDMode::update(float frameTime)
{
    X_OverlaidModeBase::update(frameTime);
    VisibilityFade& fade = m_visibility;
    if (fade.timeLeft > 0.0f) {
        fade.timeLeft -= frameTime;
        if (fade.timeLeft < 0.0f) {
            fade.current = fade.target;
        } else {
            const float q = fade.timeLeft / fade.duration;
            fade.current = (1.0f - q) * fade.target + q * fade.start;
        }
    }
    if (m_displays && m_gameInfo) {
        m_displays->showSlowMotion(m_gameInfo->getBulletTimeEnergy(), m_gameInfo->isBulletTimeActive(),
                                   m_gameInfo->getBulletTimeThreshold());
        if (const Duskfall_GameInfo::PlayerInfo* player = m_gameInfo->getPlayerInfo()) {
            m_displays->showHealth(player->getNormalizedHealth(), player->getNormalizedHealthRegen());
        }
        m_displays->drawBars(getTimeUpdate(), displayWeight());
    }
    // A paused game holds its fades and flashes where they are.
    if (m_fadeLayer && !(m_gameInfo && m_gameInfo->isPaused())) {
        m_fadeLayer->advance(getTimeUpdate());
    }
}

float Duskfall_HUDMode::displayWeight() const
{
    if (!m_enabled) {
        return 0.0f;
    }
    // The displays give way to the widescreen bands: gone once the bands are fully in.
    const float multiplier = m_gameInfo->getWideScreenMultiplier();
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
    renderScene(m_scene.get(), m_camera.get(), true, kHUDSceneClearing, G_Color(0, 0, 0, 255));
}

void Duskfall_HUDMode::save(O_MemoryFile& file)
{
    file.createChunk(kStateChunk, kStateVersion);
    for (const std::os& text : m_inventory) {
        file << text;
    }
    Duskfall_HUDFadeLayer::write(file, m_fadeLayer ? m_fadeLayer->getState() : Duskfall_HUDFadeLayer::State());
    file << m_visibility.current << m_visibility.target << m_visibility.duration << m_visibility.timeLeft
         << m_visibility.start;
    for (const std::os& text : m_objectives) {
        file << text;
    }
    file << static_cast<unsigned char>(m_enabled ? 1 : 0);
    file.closeChunk();
}

void Duskfall_HUDMode::load(O_MemoryFile& file)
{
    const unsigned at = file.getPosition();
    const unsigned version = file.openChunk(kStateChunk);
    if (version < 1 || version > kStateVersion) {
        O_Exception::raise<Duskfall_HUDModeException_Version>(
            "%s: HUD chunk at byte %u has version %u, this game reads versions 1 to %u", file.getFilename(), at,
            version, kStateVersion);
    }
    // Everything is read before anything changes: a broken chunk leaves the HUD as it was.
    decltype(m_inventory) inventory;
    for (std::os& text : inventory) {
        file >> text;
    }
    const Duskfall_HUDFadeLayer::State layer = Duskfall_HUDFadeLayer::read(file);
    VisibilityFade visibility = m_visibility;
    if (version > 1) {
        file >> visibility.current >> visibility.target >> visibility.duration >> visibility.timeLeft >>
            visibility.start;
        // The blend divides by its duration each frame: a value that is no number would stay for good.
        for (const float value :
             {visibility.current, visibility.target, visibility.duration, visibility.timeLeft, visibility.start}) {
            if (!std::isfinite(value)) {
                O_Exception::raise<Duskfall_HUDModeException_Version>(
                    "%s: HUD chunk at byte %u holds a visibility that is no number", file.getFilename(), at);
            }
        }
    }
    decltype(m_objectives) objectives = m_objectives;
    if (version > 2) {
        for (std::os& text : objectives) {
            file >> text;
        }
    }
    unsigned char enabled = 1;
    if (version == 4) {
        file >> enabled;
    }
    file.skipChunk();

    m_inventory = inventory;
    m_inventory[Duskfall_HUDModeMessage_PrintInventory::kPauseSlot].clear(); // a loaded game is never paused
    if (m_fadeLayer) {
        m_fadeLayer->apply(layer);
    }
    m_visibility = visibility;
    m_objectives = objectives;
    m_enabled = enabled != 0;
    m_lines.clear();
    m_tipLines.clear();
}
