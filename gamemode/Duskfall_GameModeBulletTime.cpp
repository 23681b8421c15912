// Bullet time from the player's side: the meter that kills refill and shoot-dodges cost, the controls that
// switch it, its drain and regeneration in real time, the heartbeat while it runs and the music that sinks with
// it. Slowing the game itself is the speed ramps' work, which scripts drive.

#include "gamemode/Duskfall_GameMode.h"

#include "cameras/X_CameraImplementation.h"
#include "characters/X_Character.h"
#include "gamemode/X_DifficultyLevelContainer.h"
#include "modes/Duskfall_GameOptions.h"
#include "settings/Duskfall_GameModeConfig.h"
#include "settings/Duskfall_GlobalConfig.h"
#include "settings/Duskfall_SlowMotionConfig.h"

#include "S_Listener.h"

#include <algorithm>

bool Duskfall_GameMode::toggleBulletTime()
{
    const Duskfall_SlowMotionConfig& settings = m_config.getSlowMotion();
    if (m_bulletTime) {
        settings.sendMessageList(Duskfall_SlowMotionConfig::MessageList::EndMessages);
        m_bulletTime = false;
        m_bulletTimeMeter = std::max(0.0f, m_bulletTimeMeter - settings.getTurnOffPenalty());
        return true;
    }
    if (!(settings.getThreshold() < m_bulletTimeMeter)) {
        return false;
    }
    ++m_bulletTimeUses;
    settings.sendMessageList(Duskfall_SlowMotionConfig::MessageList::StartMessages);
    m_bulletTime = true;
    m_heartbeatTimer = 0.0f; // the first heartbeat comes with the next frame
    return true;
}

bool Duskfall_GameMode::showBulletTimeTip() const
{
    return m_bulletTimeUses < m_config.getGameMode().getShowBulletTimeTipIfUsedLessThan();
}

bool Duskfall_GameMode::showShootDodgeTip() const
{
    return m_shootDodges < m_config.getGameMode().getShowShootDodgeTipIfUsedLessThan();
}

bool Duskfall_GameMode::stepShootDodgeKey()
{
    const bool held = m_playerInput.isBulletTimeDown();
    switch (m_shootDodgeKeyState) {
    case 0:
        if (held) {
            m_shootDodgeKeyState = 1;
        }
        return false;
    case 1:
        // A press that comes with movement or a dodge is the player's shoot-dodge, not a request.
        if (m_playerInput.isAnyDodgeDown() || m_playerInput.getForwardAxis() != 0.0f ||
            m_playerInput.getStrafeAxis() != 0.0f) {
            m_shootDodgeKeyState = 2;
            return false;
        }
        if (!held) {
            m_shootDodgeKeyState = 0;
            return true;
        }
        return false;
    case 2:
        if (!held) {
            m_shootDodgeKeyState = 0;
        }
        return false;
    default:
        // A saved state this game never writes starts over.
        m_shootDodgeKeyState = 0;
        return false;
    }
}

void Duskfall_GameMode::updateBulletTime(float realTime)
{
    const Duskfall_SlowMotionConfig& settings = m_config.getSlowMotion();
    // Kills count also while paused or while a camera path plays.
    if (m_player) {
        const X_DifficultyLevelContainer* difficulty = getDifficultyLevels();
        const float multiplier = difficulty ? difficulty->getBulletTimeGainedPerKillMultiplier() : 1.0f;
        m_bulletTimeMeter = std::min(1.0f, m_bulletTimeMeter + m_player->takeSlowMotionBonus() * multiplier);
    }
    if (isCameraPathRunning() || m_paused) {
        return;
    }

    if (m_player) {
        X_CharacterProperties& properties = m_player->getProperties();
        const bool tap = stepShootDodgeKey();
        const bool request = m_playerInput.isSlowMotionPressed() || tap;
        // With the aid option on, a script may hold the player's own requests back.
        const bool blocked = m_bulletTimeBlocked && gameModeGlobalFlag();
        if (request && !blocked && !toggleBulletTime()) {
            settings.sendMessageList(Duskfall_SlowMotionConfig::MessageList::CantSwitchOnMessages);
        } else if (properties.isSlowMotionRequested()) {
            settings.sendMessageList(Duskfall_SlowMotionConfig::MessageList::CantSwitchOnMessages);
        }
        properties.setSlowMotionRequest(false);
        properties.setSlowMotionAvailable(settings.getShootDodgeThreshold() < m_bulletTimeMeter);
        if (properties.isSlowMotionDrain()) {
            ++m_shootDodges;
            if (!m_bulletTime) {
                m_bulletTimeMeter = std::max(0.0f, m_bulletTimeMeter - settings.getShootDodgePenalty());
            }
            properties.setSlowMotionDrain(false);
        }
    }

    const float fadeTime = settings.getMusicVolumeFadeTime();
    // The music fades while the player camera is the one heard through.
    const S_Listener* listener = m_currentCamera == &m_playerCamera ? m_playerCamera.getListener() : nullptr;
    if (m_bulletTime) {
        if (settings.getSlowMotionTime() != 0.0f) {
            m_bulletTimeMeter -= realTime / settings.getSlowMotionTime();
        }
        if (m_bulletTimeMeter < 0.0f) {
            m_bulletTimeMeter = 0.0f;
            settings.sendMessageList(Duskfall_SlowMotionConfig::MessageList::EndMessages);
            m_bulletTime = false;
        }
        m_heartbeatTimer -= realTime;
        if (m_heartbeatTimer < 0.0f) {
            settings.sendHeartbeatMessage();
            m_heartbeatTimer = settings.getHeartbeatSoundInterval();
        }
        if (listener && listener->getMusicVolume() > settings.getMusicVolume()) {
            float volume = listener->getMusicVolume();
            if (fadeTime != 0.0f) {
                volume -= realTime / fadeTime;
            }
            setMusicVolume(std::max(volume, settings.getMusicVolume()));
        }
    } else {
        if (settings.getRegenerationTime() != 0.0f) {
            m_bulletTimeMeter = std::min(1.0f, m_bulletTimeMeter + realTime / settings.getRegenerationTime());
        }
        if (listener && listener->getMusicVolume() < 1.0f) {
            float volume = listener->getMusicVolume();
            if (fadeTime != 0.0f) {
                volume += realTime / fadeTime;
            }
            setMusicVolume(std::min(volume, 1.0f));
        }
    }
}

void Duskfall_GameMode::setMusicVolume(float volume)
{
    for (Duskfall_CameraBase* camera :
         {static_cast<Duskfall_CameraBase*>(&m_playerCamera), static_cast<Duskfall_CameraBase*>(&m_flyCamera)}) {
        if (S_Listener* listener = camera->getListener()) {
            listener->setMusicVolume(volume);
        }
    }
}
