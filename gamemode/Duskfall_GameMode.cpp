#include "gamemode/Duskfall_GameMode.h"

#include "app/Duskfall_CinematicConfig.h"
#include "app/Duskfall_GameModeConfig.h"
#include "app/Duskfall_GlobalConfig.h"
#include "app/Duskfall_PathsConfig.h"
#include "app/Duskfall_SlowMotionConfig.h"
#include "audio/X_AudioMessage.h"
#include "gamemode/X_DifficultyLevelContainer.h"
#include "messages/X_MessageReceiver.h"
#include "messages/X_ObjectIDImplementation.h"
#include "modes/Duskfall_SaveGameInterface.h"

#include "O_MemoryFile.h"

#include <afxwin.h>

#include <algorithm>

X_REGISTER_MESSAGE_RECEIVER(Duskfall_GameMode, X_AudioMessage_PlaySound, &X_ReceiverSound::playSound, nullptr);

Duskfall_GameMode::Duskfall_GameMode(X_VideoInterface* renderer, X_AudioImplementation* audio, HINSTANCE instance,
                                     HWND window, X_SharedDB* sharedDB, const X_ObjectID*, const X_ObjectID* ownerID,
                                     const X_ObjectID*, Duskfall_SaveGameInterface* saveGames,
                                     const Duskfall_GlobalConfig& config)
    : m_saveGames(saveGames), m_config(config)
{
    initBase(renderer, audio, instance, window, config.getParticle(), sharedDB,
             config.getPaths().getDifficultyScriptName());
    auto& pool = X_ObjectIDImplementation<Duskfall_GameMode>::instance();
    m_ownID = pool.allocateID(this);
    pool.setName(m_ownID.getObjectNumber(), "Duskfall_GameMode");
    setTarget(ownerID);
}

Duskfall_GameMode::~Duskfall_GameMode()
{
    X_ObjectIDImplementation<Duskfall_GameMode>::instance().freeID(m_ownID);
    clearTarget();
}

float Duskfall_GameMode::getFadeInTime()
{
    return m_config.getGameMode().getFadeInTimeFromGraphicNovelMode();
}

float Duskfall_GameMode::getFadeOutTime()
{
    return m_config.getGameMode().getFadeOutTimeToGraphicNovelMode();
}

void Duskfall_GameMode::update(float frameTime)
{
    Duskfall_GameModeBase::update(frameTime);
    handleTypedKeys();
    if (m_pendingOperation != 0) {
        runPendingOperation();
    }
}

bool Duskfall_GameMode::handleKey(int virtualKey, int character)
{
    return Duskfall_GlobalInputHandler::handleKey(virtualKey, character);
}

void Duskfall_GameMode::onActivated(bool)
{
    runPendingOperation();
}

void Duskfall_GameMode::levelDeinit()
{
    m_currentLevelName.clear();
}

void Duskfall_GameMode::pause()
{
    m_paused = true;
}

void Duskfall_GameMode::unpause()
{
    m_paused = false;
}

float Duskfall_GameMode::getGameSpeed() const
{
    return getTimeUpdate().getScale();
}

float Duskfall_GameMode::getFadeValue() const
{
    return m_fadeParameter;
}

float Duskfall_GameMode::getBulletTimeMarker() const
{
    return std::max(m_config.getSlowMotion().getThreshold(), m_config.getSlowMotion().getShootDodgeThreshold());
}

int Duskfall_GameMode::getCurrentDifficultyLevelID() const
{
    return getDifficultyLevels()->getCurrentLevelId();
}

bool Duskfall_GameMode::isGameLevelEnabled(const std::os& name) const
{
    CWinApp* app = AfxGetApp();
    return app && app->GetProfileInt("Game Level", name.c_str(), 0) == 1;
}

bool Duskfall_GameMode::getCameraView(float& frontPlane, float& backPlane, float& fieldOfView) const
{
    frontPlane = backPlane = fieldOfView = 0.0f;
    return false;
}

bool Duskfall_GameMode::showShootDodgeTip() const
{
    return 0 < m_config.getGameMode().getShowShootDodgeTipIfUsedLessThan();
}

bool Duskfall_GameMode::showBulletTimeTip() const
{
    return 0 < m_config.getGameMode().getShowBulletTimeTipIfUsedLessThan();
}

float Duskfall_GameMode::getWideScreenMultiplier() const
{
    return m_config.getCinematic().getWideScreenMultiplier();
}

void Duskfall_GameMode::countSave()
{
    if (m_savesLeft > 0 && m_savesLeft != kUnlimitedSaves) {
        --m_savesLeft;
    }
}

void Duskfall_GameMode::refundSave()
{
    if (m_savesLeft != kUnlimitedSaves) {
        ++m_savesLeft;
    }
}

void Duskfall_GameMode::saveGameState(O_MemoryFile& file)
{
    saveGameState(file, false);
}

void Duskfall_GameMode::saveGameState(O_MemoryFile& file, bool)
{
    file.createChunk(kStateChunk, kStateVersion);
    file.closeChunk();
}

void Duskfall_GameMode::loadGameState(O_MemoryFile& file)
{
    const unsigned version = file.openChunk(kStateChunk);
    if (version < 1 || version > kStateVersion) {
        O_Exception::raise<Duskfall_GameModeException_Version>(
            "Save game: game-mode chunk of version %u, this game reads versions 1 to %u", version, kStateVersion);
    }
    file.skipChunk();
}

void Duskfall_GameMode::requestOperation(int operation)
{
    m_pendingOperation = operation;
    if (!m_saveGames) {
        m_pendingOperation = 0;
        return;
    }
    // A load that cannot be carried out, or a save the game refuses, is dropped at once; the save-game interface
    // says why on the HUD.
    if (operation == kOperationLoad) {
        const bool loadable = m_pendingFileName.empty() ? m_saveGames->checkSlot(m_pendingSlot)
                                                        : m_saveGames->checkSaveFile(m_pendingFileName);
        if (!loadable) {
            m_pendingOperation = 0;
        }
    } else if (operation == kOperationSave && !m_saveGames->canSave(m_pendingSlot)) {
        m_pendingOperation = 0;
    }
}

void Duskfall_GameMode::runPendingOperation()
{
    if (m_pendingOperation == 0) {
        return;
    }
    try {
        switch (m_pendingOperation) {
        case kOperationLoad:
            if (m_pendingSlot == Duskfall_SaveGameInterface::kLastSavedGame && !m_pendingFileName.empty()) {
                m_saveGames->loadFile(m_pendingFileName);
            } else {
                m_saveGames->loadSlot(m_pendingSlot);
            }
            break;
        case kOperationSave:
            m_saveGames->save(m_pendingSlot, m_currentLevelName, false);
            break;
        case kOperationAutoSave:
            m_saveGames->save(m_pendingSlot, m_currentLevelName, true);
            break;
        default:
            break;
        }
    } catch (...) {
        clearPendingOperation();
        throw;
    }
    clearPendingOperation();
}

void Duskfall_GameMode::clearPendingOperation()
{
    m_pendingSlot = -1;
    m_pendingFileName.clear();
    m_pendingOperation = 0;
    m_fadeParameter = 1.0f;
}
