// The game mode's frame: the clocks, the pending operation and the keys, bullet time, the view's ramps and the
// sniper zoom, the timed mode's beeps, then the running level, its services, characters and camera in a fixed
// order, the AI and the game speed last. Later stages see what earlier ones did in the same frame.

#include "gamemode/Duskfall_GameMode.h"

#include "ai/navigation/X_GlobalAIObject.h"
#include "audio/X_AudioImplementation.h"
#include "cameras/X_CameraImplementation.h"
#include "characters/X_CameraTarget.h"
#include "characters/X_Character.h"
#include "control/X_InputDeviceMouse.h"
#include "control/X_InputSystem.h"
#include "effects/X_DecalImplementation.h"
#include "gamemode/X_DifficultyLevelContainer.h"
#include "levelitems/X_LevelItemImplementation.h"
#include "player/Duskfall_LocalCharacterInput.h"
#include "projectiles/X_ProjectileImplementation.h"
#include "runtime/X_LevelRuntimeObjectBase.h"
#include "runtime/X_LevelRuntimeRoom.h"
#include "settings/Duskfall_CameraConfig.h"
#include "settings/Duskfall_CinematicConfig.h"
#include "settings/Duskfall_GameModeConfig.h"
#include "settings/Duskfall_GlobalConfig.h"
#include "settings/Duskfall_PainkillerConfig.h"

#include "O_Profile.h"
#include "S_Listener.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr int kTimedModeLevelId = 4;
} // namespace

X_CameraTarget* Duskfall_GameMode::getPlayerCameraTarget() const
{
    return m_player;
}

void Duskfall_GameMode::update(float frameTime)
{
    // The mode clock stands while paused; the pause camera keeps moving on a clock of its own.
    if (m_paused) {
        m_pausedClock = getTimeUpdate();
        m_pausedClock.advance(frameTime);
        Duskfall_GameModeBase::update(0.0f);
    } else {
        Duskfall_GameModeBase::update(frameTime);
    }
    setGameFrameNumber(getTimeUpdate().getStepCount());
    const float realTime = getTimeUpdate().getRealDelta();

    // A level start waits till the mode has fully faded in, so the loading screen never cuts a fade short.
    if (m_pendingOperation != 0 &&
        (m_pendingOperation != kOperationStartLevel || (!isFadingOut() && m_fadeParameter >= 1.0f))) {
        runPendingOperation();
    }
    handleTypedKeys();

    updateBulletTime(realTime);
    updateFog(realTime);

    // A press that serves something usable must be let go before it zooms.
    if (m_player && m_player->getProperties().canUse() && m_playerInput.isUseDown() && !m_paused) {
        m_zoomKeyReleased = false;
    }
    updateFieldOfViewAndZoom(realTime);
    updateWideScreen(realTime);
    updateTimedModeBeep();

    if (isLevelRunning()) {
        updateRunningLevel();
    } else if (m_currentCamera) {
        const O_Profile section("Camera");
        m_currentCamera->update(nullptr, getTimeUpdate());
    }
    updateGlobalAI();
    updateGameSpeedRamps(realTime);
}

void Duskfall_GameMode::updateTimedModeBeep()
{
    const X_DifficultyLevelContainer* difficulty = getDifficultyLevels();
    if (!difficulty || difficulty->getCurrentLevelId() != kTimedModeLevelId || !m_player) {
        return;
    }
    const Duskfall_GameModeConfig& settings = m_config.getGameMode();
    const float t = getPlayerTimeValue();
    if (t <= settings.getBeepTime() && t > 0.0f && std::fabs(m_lastBeepTime - t) >= settings.getBeepInterval()) {
        settings.getBeepMessage().send();
        m_lastBeepTime = t;
    }
}

float Duskfall_GameMode::getPlayerTimeValue() const
{
    return m_player ? m_player->getTimedModeTimeLeft() : 0.0f;
}

void Duskfall_GameMode::updateRunningLevel()
{
    const X_TimeUpdate& clock = getTimeUpdate();
    X_CameraImplementation* cameras = getCameras();
    {
        const O_Profile section("Level");
        m_level.update(clock);
    }
    // The floating sounds: audibility by what the camera showed last frame, and the ended ones go.
    if (X_AudioImplementation* audio = getAudio()) {
        audio->update(true);
    }

    if (m_player) {
        if (m_debugSwitches.drawTarget) {
            m_player->setDrawTargetFlags();
        }
        if (!m_quickLoadQuery && m_playerInput.isPausePressed()) {
            if (!m_paused) {
                pause(false);
            } else {
                resume();
            }
        }
        if (m_playerInput.isPainkillerPressed() && !m_paused && hasBoundPlayerInput() &&
            m_player->canTakePainkiller()) {
            m_config.getPainkiller().sendMessages();
        }
    }

    // The use control skips a camera path; bullet time ends with the path.
    if (isCameraPathRunning() && m_playerInput.isUsePressed() && !m_paused) {
        cameras->abortPath();
        m_zoomKeyReleased = false;
        if (!isCameraPathRunning() && m_bulletTime) {
            toggleBulletTime();
        }
    }
    if (!m_playerInput.isUseDown() && !m_paused) {
        m_zoomKeyReleased = true;
    }

    {
        const O_Profile section("Level items");
        if (X_LevelItemImplementation* items = getLevelItems()) {
            items->removeLostItems();
        }
    }
    {
        const O_Profile section("Projectiles");
        if (X_ProjectileImplementation* projectiles = getProjectiles()) {
            projectiles->update(clock);
        }
    }
    {
        const O_Profile section("Decals");
        if (X_DecalImplementation* decals = getDecals()) {
            decals->update(clock);
        }
    }

    // Characters mark who aims at whom while they update, so the marks are cleared for all of them first.
    for (CharacterInLevel& node : m_characters) {
        node.character->getProperties().setAllyAiming(false);
        node.character->getProperties().setEnemyAiming(false);
    }
    for (CharacterInLevel& node : m_characters) {
        node.character->update(clock);
    }
    // A death, or another weapon chosen, in the characters' updates takes the view out of the scope before the
    // camera moves, so that the frame shows it.
    if (isZoomed() && !mayZoom()) {
        dropZoom();
        if (m_player && m_player->isZoomed()) {
            applyZoom();
        }
    }

    {
        const O_Profile section("Camera");
        if (m_paused && m_pauseCameraRunning) {
            m_currentCamera->update(getPlayerCameraTarget(), m_pausedClock);
        } else {
            const bool pathRan = isCameraPathRunning();
            m_currentCamera->update(getPlayerCameraTarget(), clock);
            if (pathRan && !isCameraPathRunning() && m_bulletTime) {
                toggleBulletTime();
            }
        }
    }

    if (m_player) {
        if (m_currentCamera == &m_playerCamera && !isCameraPathRunning()) {
            // The camera may stand in another room than the player: its place is carried into the player's.
            const M_Matrix4x3Template<float>& intoPlayerRoom = m_playerCamera.getTargetRoomTransform();
            const M_Matrix4x3Template<float>& view = m_playerCamera.getMatrix();
            m_player->update2DAiming(intoPlayerRoom.transformPoint(view.t),
                                     intoPlayerRoom.rotateDirection(view.R.row[2]));
        } else {
            m_player->clear2DAimTarget();
        }
        m_player->updateLookAt(clock);
    }
    for (CharacterInLevel& node : m_characters) {
        node.character->updateWeapons(clock);
    }
    updateListenerOffset();
}

void Duskfall_GameMode::updateListenerOffset()
{
    const bool followsPlayer = !isCameraPathRunning();
    if (followsPlayer && m_player) {
        m_listenerOffsetSet = true;
        // The head point travels from the player's room into the camera's, then into the camera's frame.
        M_Vector3Template<float> head = m_player->getMatrix().transformPoint(m_player->getListenerPoint());
        X_LevelRuntimeRoom* playerRoom = m_player->getRoom();
        X_LevelRuntimeRoom* cameraRoom = m_playerCamera.getRoom();
        if (playerRoom && cameraRoom && playerRoom != cameraRoom) {
            M_Matrix4x3Template<float> path = M_Matrix4x3Template<float>::identity();
            if (playerRoom->getRoomPath(cameraRoom, path)) {
                head = path.transformPoint(head);
            }
        }
        M_Matrix4x3Template<float> intoCamera = m_playerCamera.getMatrix();
        intoCamera.invertRigid();
        if (S_Listener* listener = m_playerCamera.getListener()) {
            listener->setOffset(
                M_Matrix4x3Template<float>(M_Matrix3Template<float>(), intoCamera.transformPoint(head)));
        }
    } else if (m_listenerOffsetSet) {
        if (S_Listener* listener = m_playerCamera.getListener()) {
            listener->setOffset(M_Matrix4x3Template<float>::identity());
        }
        m_listenerOffsetSet = false;
    }
}

void Duskfall_GameMode::updateGlobalAI()
{
    const O_Profile section("GlobalAI");
    if (X_GlobalAIObject* ai = getGlobalAI()) {
        ai->drawDebug(getTimeUpdate());
    }
}

void Duskfall_GameMode::updateGameSpeedRamps(float realTime)
{
    const float global = m_globalGameSpeedRamp.advance(realTime, m_globalGameSpeedRamp.getSpeed());
    const float game = m_gameSpeedRamp.advance(realTime, m_gameSpeedRamp.getSpeed());
    const float controlled = m_controlledGameSpeedRamp.advance(realTime, m_controlledGameSpeedRamp.getSpeed());
    // The developers' global speed overrides the scripts' ramps, and a camera path plays at the global speed.
    if (global == 1.0f && !isCameraPathRunning()) {
        setGameSpeed(std::min(game, controlled));
    } else {
        setGameSpeed(global);
    }
}

void Duskfall_GameMode::setGameSpeed(float speed)
{
    clock().setScale(speed);
    // Slowed down, the sounds sink in pitch, down to the cinematic settings' floor; sped up, they stay.
    const float d = std::min(speed, 1.0f);
    const Duskfall_CinematicConfig& cinematic = m_config.getCinematic();
    const auto pitch = [d](float minimum) { return minimum + (1.0f - minimum) * d; };
    if (S_Listener* listener = m_currentCamera ? m_currentCamera->getListener() : nullptr) {
        listener->set2DSoundFrequency(pitch(cinematic.get2DSoundMinimumPitchMultiplier()));
        listener->set3DSoundFrequency(pitch(cinematic.get3DSoundMinimumPitchMultiplier()));
        listener->setMusicFrequency(pitch(cinematic.getMusicMinimumPitchMultiplier()));
    }
    if (m_player) {
        m_player->setSlowMotionFactor(d);
    }
}

void Duskfall_GameMode::setFieldOfView(float fieldOfView, bool zoomed)
{
    m_playerCamera.setFOV(fieldOfView);
    // Zoomed in, the follow camera stands at the sniper offset.
    m_playerCamera.setSniperMode(zoomed);
    if (m_player) {
        m_player->setZoomed(zoomed);
    }
}

bool Duskfall_GameMode::hasBoundPlayerInput() const
{
    if (!m_player) {
        return false;
    }
    const auto* local = dynamic_cast<const Duskfall_LocalCharacterInput*>(m_player->getInputObject());
    return local && local->getPlayerInput();
}

void Duskfall_GameMode::updateFieldOfViewAndZoom(float realTime)
{
    // A scripted ramp holds the view: the scope is not in use while it runs.
    if (updateFieldOfView(realTime)) {
        m_playerCamera.setSniperMode(false);
        if (m_player) {
            m_player->setZoomed(false);
        }
        return;
    }
    const Duskfall_CameraConfig& settings = m_config.getCamera();
    const float defaultFOV = settings.getDefaultFOV();
    // A field of view that a script set keeps the scope off.
    const bool scripted = m_view.getFieldOfViewRamp().getTarget() != 1.0f;
    if (isLevelRunning() && m_player && !isCameraPathRunning()) {
        if (scripted) {
            return;
        }
        const float minimum = m_player->getWeaponFOVMultiplier();
        if (!(minimum < 1.0f)) {
            m_zoomState = 0;
            m_zoomFactor = 1.0f;
        } else if (!mayZoom()) {
            dropZoom();
        } else if (m_zoomKeyReleased && !m_paused) {
            const bool wasZoomed = isZoomed();
            stepZoom(m_playerInput.isUseDown(), minimum, settings.getSniperZoomInSpeed() * realTime);
            if (!wasZoomed && isZoomed()) {
                // The weapon chosen on a panel still open is the one in hand (mayZoom): the zoom takes it, so that
                // the panel does not stand over the scope.
                m_playerInput.confirmSelection();
            }
        }
        applyZoom();
    } else if (!scripted) {
        setFieldOfView(defaultFOV, false);
        if (X_InputDeviceMouse* mouse = X_InputSystem::getMouse()) {
            mouse->setAxisScale(1.0f);
        }
    }
}

bool Duskfall_GameMode::mayZoom() const
{
    if (!m_player || m_player->isDyingOrDead()) {
        return false;
    }
    const bool choosing = m_playerInput.isSelecting() || m_playerInput.isCommitPending();
    return !choosing || m_player->getProperties().getSelectedWeaponID() == m_player->getCurrentWeaponID();
}

void Duskfall_GameMode::dropZoom()
{
    m_zoomState = 0;
    m_zoomFactor = 1.0f;
    if (m_playerInput.isUseDown()) {
        m_zoomKeyReleased = false;
    }
}

void Duskfall_GameMode::applyZoom()
{
    setFieldOfView(m_config.getCamera().getDefaultFOV() * m_zoomFactor, isZoomed());
    if (X_InputDeviceMouse* mouse = X_InputSystem::getMouse()) {
        mouse->setAxisScale(m_zoomFactor);
    }
}

void Duskfall_GameMode::stepZoom(bool useDown, float minimumZoom, float angle)
{
    switch (m_zoomState) {
    case 0:
        if (useDown) {
            m_zoomState = 1;
        }
        break;
    case 1:
        if (!useDown) {
            m_zoomState = 2;
        } else {
            // The angle is kept at the scope's narrowest: a long frame would take it past -pi/2, where the
            // tangent turns and the view would jump wide open.
            const float narrowest = std::atan(minimumZoom);
            m_zoomFactor = std::tan(std::max(std::atan(m_zoomFactor) - angle, narrowest));
            m_zoomFactor = std::max(m_zoomFactor, minimumZoom);
        }
        break;
    case 2:
        if (useDown) {
            m_zoomFactor = 1.0f;
            m_zoomState = 3;
        }
        break;
    case 3:
        if (!useDown) {
            m_zoomState = 0;
        }
        break;
    default:
        break;
    }
}
