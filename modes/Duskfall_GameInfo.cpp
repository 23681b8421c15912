/*
 * Answers questions about the running game by passing them on to the game mode or to its player
 * character. Nothing is cached: game queries go through m_gameMode, and player queries fetch the
 * character from it anew, each with a neutral answer when the pointer is null. PlayerInfo is the
 * exception, since it forwards to the character address that getPlayerInfo stored last and makes
 * no null check of its own. A caller therefore gets the record from getPlayerInfo, tests it for
 * null, and asks again in the next frame.
 */
#include "modes/Duskfall_GameInfo.h"

#include "modes/Duskfall_CharacterInterface.h"
#include "modes/Duskfall_GameModeInterface.h"

namespace {
// Compared with getCurrentDifficultyLevelID, so it has to stay equal to the number the game mode
// uses for its timed mode.
constexpr int kTimedModeDifficulty = 4;

struct CameraView
{
    float frontPlane = 0.0f;
    float backPlane = 0.0f;
    float fieldOfView = 0.0f;
};

// All 0 without a game mode or a camera.
CameraView cameraOf(const Duskfall_GameModeInterface* gameMode)
{
    CameraView view;
    // The null test comes first, so the call is made only on a real game mode. Its three arguments
    // are references into view, which is why a failed call is followed by a reset: whatever it may
    // have written before answering false is dropped.
    if (!gameMode || !gameMode->getCameraView(view.frontPlane, view.backPlane, view.fieldOfView)) {
        view = CameraView();
    }
    return view;
}
} // namespace

// Turns the integer in the handle back into the pointer that getPlayerInfo put there. Both sides
// must name exactly Duskfall_CharacterInterface: storing the address as a derived class could give
// a different number when that class has several bases, and this cast would not correct it. The
// handle must hold a live character, as the result is dereferenced at once.
const Duskfall_CharacterInterface& Duskfall_GameInfo::PlayerInfo::character() const
{
    return *reinterpret_cast<const Duskfall_CharacterInterface*>(getValue());
}

const std::os& Duskfall_GameInfo::PlayerInfo::getName() const
{
    return character().getName();
}

float Duskfall_GameInfo::PlayerInfo::getHealth() const
{
    return character().getHealth();
}

float Duskfall_GameInfo::PlayerInfo::getNormalizedHealth() const
{
    return character().getNormalizedHealth();
}

float Duskfall_GameInfo::PlayerInfo::getNormalizedHealthRegen() const
{
    return character().getNormalizedHealthRegen();
}

bool Duskfall_GameInfo::PlayerInfo::isDyingOrDead() const
{
    return character().isDyingOrDead();
}

int Duskfall_GameInfo::PlayerInfo::getSkinIndex() const
{
    return character().getSkinIndex();
}

const M_Vector3Template<float>& Duskfall_GameInfo::PlayerInfo::getVelocity() const
{
    return character().getVelocity();
}

const M_Vector3Template<float>& Duskfall_GameInfo::PlayerInfo::getGravityVelocity() const
{
    return character().getGravityVelocity();
}

const M_Vector3Template<float>& Duskfall_GameInfo::PlayerInfo::getAnimationVelocity() const
{
    return character().getAnimationVelocity();
}

int Duskfall_GameInfo::PlayerInfo::getCurrentWeaponID() const
{
    return character().getCurrentWeaponID();
}

int Duskfall_GameInfo::PlayerInfo::getSelectedWeaponID() const
{
    return character().getSelectedWeaponID();
}

// Counts only the active weapon's inventory entry; the rounds already in the clips come from
// getAmmoInClips.
int Duskfall_GameInfo::PlayerInfo::getAmmoInPocket() const
{
    return character().getActiveAmmo();
}

int Duskfall_GameInfo::PlayerInfo::getAmmoInClips() const
{
    return character().getLoadedBulletCount();
}

int Duskfall_GameInfo::PlayerInfo::getSelectedWeaponAmmo() const
{
    // Asks about the selected weapon, which may differ from the current one while the player is
    // switching, so this can disagree with the two ammunition counts above.
    return character().getTotalAmmo(character().getSelectedWeaponID());
}

int Duskfall_GameInfo::PlayerInfo::getPainkillerCount() const
{
    return character().getPainkillerCount();
}

float Duskfall_GameInfo::PlayerInfo::getTimeLeft() const
{
    return character().getTimedModeTimeLeft();
}

bool Duskfall_GameInfo::PlayerInfo::isTouchingActivationTrigger() const
{
    return character().isTouchingKind4Trigger();
}

bool Duskfall_GameInfo::PlayerInfo::ownsWeapon(int weaponID) const
{
    return character().hasWeapon(weaponID);
}

bool Duskfall_GameInfo::PlayerInfo::hasInfiniteAmmo(int weaponID) const
{
    return character().hasInfiniteAmmo(weaponID);
}

bool Duskfall_GameInfo::PlayerInfo::hasAmmo(int weaponID) const
{
    return character().hasAmmo(weaponID);
}

// clear leaves the flag false, so the clearIfInitialised inside reset does nothing and the record
// ends up initialised with both pointers null.
Duskfall_GameInfo::Duskfall_GameInfo()
{
    clear();
    reset();
}

Duskfall_GameInfo::~Duskfall_GameInfo()
{
    clearIfInitialised();
    m_player.clear();
}

// Forgets the two modes without deleting them, since they are only observed. m_player keeps its
// old address, so a PlayerInfo pointer obtained earlier must not be used after this.
void Duskfall_GameInfo::clear()
{
    m_initialised = false;
    m_gameMode = nullptr;
    m_graphicNovelMode = nullptr;
}

void Duskfall_GameInfo::clearIfInitialised()
{
    if (m_initialised) {
        clear();
    }
}

// Also drops both mode pointers when the flag was set, so setGameMode and setGraphicNovelMode have
// to be called after it, not before.
void Duskfall_GameInfo::reset()
{
    clearIfInitialised();
    m_initialised = true;
}

float Duskfall_GameInfo::getGameTimeScale() const
{
    // A caller cannot tell a missing game mode from a clock that stands still: both give 0.
    return m_gameMode ? m_gameMode->getGameSpeed() : 0.0f;
}

float Duskfall_GameInfo::getGameFade() const
{
    return m_gameMode ? m_gameMode->getFadeValue() : 0.0f;
}

bool Duskfall_GameInfo::wasWorldRendered() const
{
    return m_gameMode && m_gameMode->wasWorldRendered();
}

bool Duskfall_GameInfo::isLevelRunning() const
{
    return m_gameMode && m_gameMode->isLevelRunning();
}

bool Duskfall_GameInfo::isPlayerAlive() const
{
    const Duskfall_CharacterInterface* player = getPlayer();
    // Both tests are needed for a true answer: a character with health left may already be dying.
    // The null test must stay in front of them.
    return player && player->getHealth() > 0.0f && !player->isDyingOrDead();
}

bool Duskfall_GameInfo::hasSavedGameToLoad() const
{
    return m_gameMode && m_gameMode->hasSavedGameToLoad();
}

float Duskfall_GameInfo::getBulletTimeEnergy() const
{
    return m_gameMode ? m_gameMode->getBulletTimeEnergy() : 0.0f;
}

bool Duskfall_GameInfo::isBulletTimeActive() const
{
    return m_gameMode && m_gameMode->isBulletTimeActive();
}

float Duskfall_GameInfo::getBulletTimeThreshold() const
{
    return m_gameMode ? m_gameMode->getBulletTimeMarker() : 0.0f;
}

bool Duskfall_GameInfo::isGameLevelEnabled(const std::os& name) const
{
    return m_gameMode && m_gameMode->isGameLevelEnabled(name);
}

bool Duskfall_GameInfo::isPaused() const
{
    return m_gameMode && m_gameMode->isPaused();
}

float Duskfall_GameInfo::getCameraFrontPlane() const
{
    // Each of the three camera getters asks the game mode for the whole view and keeps one value
    // of it.
    return cameraOf(m_gameMode).frontPlane;
}

float Duskfall_GameInfo::getCameraBackPlane() const
{
    return cameraOf(m_gameMode).backPlane;
}

float Duskfall_GameInfo::getCameraFOV() const
{
    return cameraOf(m_gameMode).fieldOfView;
}

bool Duskfall_GameInfo::isSniperViewOn() const
{
    return m_gameMode && m_gameMode->isZoomed();
}

bool Duskfall_GameInfo::isWeaponSelectionStep() const
{
    return m_gameMode && m_gameMode->isWeaponSelectionStep();
}

bool Duskfall_GameInfo::isWeaponSelectionAccepted() const
{
    return m_gameMode && m_gameMode->isWeaponSelectionAccepted();
}

bool Duskfall_GameInfo::isWeaponSelectionClosed() const
{
    return m_gameMode && m_gameMode->isWeaponSelectionClosed();
}

bool Duskfall_GameInfo::isNewWeaponChosen() const
{
    return m_gameMode && m_gameMode->isNewWeaponChosen();
}

bool Duskfall_GameInfo::shouldShowShootDodgeTip() const
{
    return m_gameMode && m_gameMode->showShootDodgeTip();
}

bool Duskfall_GameInfo::shouldShowBulletTimeTip() const
{
    return m_gameMode && m_gameMode->showBulletTimeTip();
}

bool Duskfall_GameInfo::isTimedMode() const
{
    // Difficulty levels 1 to 3 answer false, as does a missing game mode.
    return m_gameMode && m_gameMode->getCurrentDifficultyLevelID() == kTimedModeDifficulty;
}

float Duskfall_GameInfo::getPlayTime() const
{
    const Duskfall_CharacterInterface* player = getPlayer();
    return player ? player->getPlaySeconds() : 0.0f;
}

float Duskfall_GameInfo::getWideScreenValue() const
{
    return m_gameMode ? m_gameMode->getWideScreenValue() : 0.0f;
}

float Duskfall_GameInfo::getWideScreenMultiplier() const
{
    return m_gameMode ? m_gameMode->getWideScreenMultiplier() : 0.0f;
}

Duskfall_CharacterInterface* Duskfall_GameInfo::getPlayer() const
{
    return m_gameMode ? m_gameMode->getPlayerCharacter() : nullptr;
}

// Refreshes the one shared record, so a later call also changes what an earlier returned pointer
// reads. When there is no player it returns before touching the record, which then still holds the
// previous address; only the null result tells the caller.
Duskfall_GameInfo::PlayerInfo* Duskfall_GameInfo::getPlayerInfo()
{
    Duskfall_CharacterInterface* player = getPlayer();
    if (!player) {
        return nullptr;
    }
    m_player.set();
    // The pointer already has the interface type here, which is what character() relies on when it
    // casts back.
    m_player.setValue(reinterpret_cast<std::uintptr_t>(player));
    return &m_player;
}
