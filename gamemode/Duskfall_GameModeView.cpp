// What scripts change of the running level's picture and of the player's hold on the game: fog, field of view,
// wide screen, the fly camera's collisions and the player's controls.

#include "gamemode/Duskfall_GameMode.h"

#include "characters/X_Character.h"
#include "messages/X_MessageReceiver.h"
#include "player/Duskfall_LocalCharacterInput.h"

namespace {
// Takes the game only so that its signature matches checkChangeFOV; the fog check is a static call
// and needs no running game.
void checkChangeFog(Duskfall_GameMode&, const Duskfall_GameModeMessage_ChangeFog& message)
{
    Duskfall_ViewState::checkChangeFog(message.getColour(), message.getFadeTime());
}

// Unlike the fog check, this one asks the view of the running game, because it is a member of that
// object.
void checkChangeFOV(Duskfall_GameMode& game, const Duskfall_GameModeMessage_ChangeFOV& message)
{
    game.getView().checkChangeFieldOfView(message.getMultiplier(), message.getFadeTime());
}
} // namespace

// The last argument names a check to go with the handler. Fog and field of view pass one; the
// three registrations after them pass nullptr, so a wide-screen time, for one, reaches its handler
// as the script gave it.
X_REGISTER_MESSAGE_RECEIVER(Duskfall_GameMode, Duskfall_GameModeMessage_ChangeFog, &Duskfall_GameMode::onChangeFog,
                            &checkChangeFog);
X_REGISTER_MESSAGE_RECEIVER(Duskfall_GameMode, Duskfall_GameModeMessage_ChangeFOV, &Duskfall_GameMode::onChangeFOV,
                            &checkChangeFOV);
X_REGISTER_MESSAGE_RECEIVER(Duskfall_GameMode, Duskfall_GameModeMessage_EnableWideScreen,
                            &Duskfall_GameMode::onEnableWideScreen, nullptr);
X_REGISTER_MESSAGE_RECEIVER(Duskfall_GameMode, Duskfall_GameModeMessage_SetCameraCollisions,
                            &Duskfall_GameMode::onSetCameraCollisions, nullptr);
X_REGISTER_MESSAGE_RECEIVER(Duskfall_GameMode, Duskfall_GameModeMessage_SetPlayerControls,
                            &Duskfall_GameMode::onSetPlayerControls, nullptr);

void Duskfall_GameMode::updateFog(float realFrameTime)
{
    m_view.updateFog(realFrameTime);
}

bool Duskfall_GameMode::updateFieldOfView(float realFrameTime)
{
    return m_view.updateFieldOfView(realFrameTime);
}

void Duskfall_GameMode::updateWideScreen(float realFrameTime)
{
    m_view.updateWideScreen(realFrameTime);
}

void Duskfall_GameMode::onChangeFog(const Duskfall_GameModeMessage_ChangeFog& message)
{
    m_view.changeFog(message);
}

void Duskfall_GameMode::onChangeFOV(const Duskfall_GameModeMessage_ChangeFOV& message)
{
    // Only an immediate change while the player camera is active sets the camera here: with a
    // default of 80 and a multiplier of 0.5 it gets 40. The view is told of the change in either
    // case, so it also learns of those that fade or come under another camera.
    if (message.getFadeTime() == 0.0f && m_view.isPlayerCameraActive()) {
        // At once: the player is taken off the scope as well.
        setFieldOfView(m_view.getDefaultFOV() * message.getMultiplier(), false);
    }
    m_view.changeFieldOfView(message.getMultiplier(), message.getFadeTime());
}

void Duskfall_GameMode::onEnableWideScreen(const Duskfall_GameModeMessage_EnableWideScreen& message)
{
    m_view.enableWideScreen(message.getFlag(), message.getTime());
}

void Duskfall_GameMode::onSetCameraCollisions(const Duskfall_GameModeMessage_SetCameraCollisions& message)
{
    m_flyCamera.setCollisions(message.getFlag());
}

// Null when there is no player, and also when the player's input object is of another type or
// missing, since the cast then yields null. Callers must test the result.
Duskfall_LocalCharacterInput* Duskfall_GameMode::getPlayerLocalInput() const
{
    return m_player ? dynamic_cast<Duskfall_LocalCharacterInput*>(m_player->getInputObject()) : nullptr;
}

void Duskfall_GameMode::onSetPlayerControls(const Duskfall_GameModeMessage_SetPlayerControls& message)
{
    if (!hasPlayer() || !m_player) {
        return;
    }
    Duskfall_LocalCharacterInput* local = getPlayerLocalInput();
    // Compares addresses, so a local input that is fed by some other player input counts as not
    // bound.
    const bool bound = local && local->getPlayerInput() == &m_playerInput;
    // While paused the input is already away; what the pause found decides what its end gives back.
    const bool holdsInput = m_paused ? m_inputWasBound : bound;
    if (message.getFlag()) {
        // A repeated request to switch on changes nothing, neither the input nor the crosshair.
        if (!holdsInput) {
            if (local) {
                local->setPlayerInput(&m_playerInput);
            }
            m_player->setCrosshairVisible(true);
            m_inputWasBound = true;
        }
        return;
    }
    if (holdsInput) {
        if (local) {
            local->setPlayerInput(nullptr);
        }
        m_player->setCrosshairVisible(false);
        // Kept in step with the input because a further message during the same pause reads this
        // flag instead of the binding.
        m_inputWasBound = false;
    }
    // From here on the steps run for each switch-off, even when the input was already away, so
    // dodge immortality, disabled projectile collisions and a bullet time block do not outlast the
    // controls.
    m_player->setDodgeImmortal(false);
    m_player->setProjectileCollisions(true);
    m_bulletTimeBlocked = false;
    Duskfall_GameModeMessage_ChangeGameSpeed normalSpeed;
    // Speed 1.0 with a time of 0, sent through the same handler that a script's speed message
    // would use.
    normalSpeed.setSpeedAndTime(1.0f, 0.0f);
    onChangeGameSpeed(normalSpeed);
}
