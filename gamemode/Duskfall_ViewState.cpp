/*
 * Keeps a ramp each for fog, field of view and wide screen and hands the fog and field of view to
 * whichever cameras and scenes are set. A request starts a ramp, and the per-frame updates advance
 * it and push out the result. isPlayerCameraActive gates the field of view and wide screen
 * requests and the fog update, but not updateFieldOfView. The effects repeat none of the range
 * tests made by the two checks, so a check has to run before its effect.
 */
#include "gamemode/Duskfall_ViewState.h"

#include "cameras/X_LevelRuntimeCamera.h"
#include "gamemode/Duskfall_ViewExceptions.h"

#include "G_Color.h"
#include "P_Camera.h"
#include "P_Scene.h"

namespace {

// Half a turn, the widest field of view a camera can project.
constexpr float kHalfTurn = 3.1415927f;
constexpr float kDegreesPerRadian = 57.295776f;

void setFogDistances(P_Scene* scene, float fogStart, float fogEnd)
{
    if (scene) {
        scene->setFogStart(fogStart);
        scene->setFogEnd(fogEnd);
    }
}

} // namespace

Duskfall_ViewState::Duskfall_ViewState(float defaultFOV, float wideScreenMultiplier)
    : m_defaultFOV(defaultFOV), m_wideScreenMultiplier(wideScreenMultiplier)
{}

void Duskfall_ViewState::setCameras(P_Camera* playerCamera, P_Scene* playerScene, P_Scene* flyScene)
{
    // Only the pointers change here. A newly given scene gets its fog when updateFog next passes
    // its gate, that is during a fade or once m_fogChanged is set.
    m_playerCamera = playerCamera;
    m_playerScene = playerScene;
    m_flyScene = flyScene;
}

void Duskfall_ViewState::setLevelCameras(X_LevelRuntimeCamera* playerCamera, X_LevelRuntimeCamera* flyCamera)
{
    m_levelPlayerCamera = playerCamera;
    m_levelFlyCamera = flyCamera;
}

void Duskfall_ViewState::reset()
{
    // Nothing is pushed out by the reset: the cameras keep the values last given to them until a
    // later update or request.
    m_fog = Duskfall_FogRamp();
    m_fieldOfView = Duskfall_FieldOfViewRamp();
    m_wideScreen = Duskfall_WideScreenRamp();
    m_fogChanged = false;
}

bool Duskfall_ViewState::isPlayerCameraActive() const
{
    if (m_levelPlayerCamera && m_levelPlayerCamera->isSetUp() && m_currentLevelCamera == m_levelPlayerCamera) {
        return true;
    }
    return m_playerCamera != nullptr;
}

void Duskfall_ViewState::checkChangeFog(unsigned colour, float fadeTime)
{
    if (colour > Duskfall_FogRamp::kLargestColour) {
        O_Exception::raise<Duskfall_GameModeException_InvalidFogColor>(
            "Invalid fog color 0x%06X . The value must be between 0x000000 and 0xFFFFFF (in 0xRRGGBB format)", colour);
    }
    // The negated comparison also refuses NaN, for which >= is false.
    if (!(fadeTime >= 0.0f)) {
        O_Exception::raise<Duskfall_GameModeException_NegativeFadeTime>("Fade time can't be negative (%f)",
                                                                        static_cast<double>(fadeTime));
    }
}

void Duskfall_ViewState::checkChangeFieldOfView(float multiplier, float fadeTime) const
{
    if (!(fadeTime >= 0.0f)) {
        O_Exception::raise<Duskfall_GameModeException_NegativeFadeTime>("Fade time can't be negative (%f)",
                                                                        static_cast<double>(fadeTime));
    }
    // With a default of 1.5 radians, a multiplier of 2 gives 3.0 and passes; 2.5 gives 3.75, above
    // kHalfTurn, and is reported as 214.86 degrees.
    const float fieldOfView = m_defaultFOV * multiplier;
    if (!(fieldOfView > 0.0f && fieldOfView < kHalfTurn)) {
        O_Exception::raise<Duskfall_GameModeException_FOVOutOfRange>(
            "GM_ChangeFOV multiplier (%5.2f) makes fov (%5.2f) out of range (0-180)", static_cast<double>(multiplier),
            static_cast<double>(fieldOfView * kDegreesPerRadian));
    }
}

void Duskfall_ViewState::setLevelFog(const G_FColor& colour, float fogStart, float fogEnd)
{
    // The level's fog enters m_fog by the same apply as a script's message, with a temporary ramp
    // as the carrier.
    Duskfall_FogRamp levelFog;
    levelFog.setTargetColour(colour.r, colour.g, colour.b, 255.0f);
    levelFog.setFogStart(fogStart);
    levelFog.setFogEnd(fogEnd);
    m_fog.apply(levelFog);
    m_fogChanged = true;
}

void Duskfall_ViewState::changeFieldOfView(float multiplier, float fadeTime)
{
    if (!isPlayerCameraActive()) {
        return;
    }
    // Has to come before begin, whose last argument is read back from the camera: after an
    // immediate change to multiplier 0.5, the ramp starts at 0.5 as well and has no distance left
    // to cover.
    if (fadeTime == 0.0f) {
        setFieldOfView(m_defaultFOV * multiplier);
    }
    m_fieldOfView.begin(multiplier, fadeTime, getFieldOfView() / m_defaultFOV);
}

void Duskfall_ViewState::enableWideScreen(bool wide, float time)
{
    if (isPlayerCameraActive()) {
        m_wideScreen.begin(wide, time, m_wideScreenMultiplier);
    }
}

void Duskfall_ViewState::updateFog(float frameTime)
{
    // Without an active player camera the fade stands still and m_fogChanged stays set, so fog set
    // early is handed over on the first update after the camera becomes active.
    if (!isPlayerCameraActive() || !(m_fog.isFading() || m_fogChanged)) {
        return;
    }
    m_fog.advance(frameTime);
    const Duskfall_FogRamp::Colour& colour = m_fog.getCurrentColour();
    const G_FColor fogColour(colour[0], colour[1], colour[2], colour[3]);
    for (X_LevelRuntimeCamera* camera : {m_levelPlayerCamera, m_levelFlyCamera}) {
        if (camera) {
            camera->setFogColour(fogColour);
            camera->setFogStart(m_fog.getCurrentFogStart());
            camera->setFogEnd(m_fog.getCurrentFogEnd());
        }
    }
    // Fog colour is a material state, which the cameras above have set already.
    if (!m_levelPlayerCamera && !m_levelFlyCamera) {
        X_LevelRuntimeCamera::setMaterialsFogColour(fogColour);
    }
    setFogDistances(m_playerScene, m_fog.getCurrentFogStart(), m_fog.getCurrentFogEnd());
    setFogDistances(m_flyScene, m_fog.getCurrentFogStart(), m_fog.getCurrentFogEnd());
    m_fogChanged = false;
}

bool Duskfall_ViewState::updateFieldOfView(float frameTime)
{
    const std::optional<float> multiplier = m_fieldOfView.advance(frameTime);
    if (!multiplier) {
        return false;
    }
    setFieldOfView(m_defaultFOV * *multiplier);
    return true;
}

void Duskfall_ViewState::setFieldOfView(float fieldOfView)
{
    if (m_levelPlayerCamera) {
        m_levelPlayerCamera->setFOV(fieldOfView);
    }
    if (m_playerCamera) {
        m_playerCamera->setFOV(fieldOfView);
    }
}

float Duskfall_ViewState::getFieldOfView() const
{
    if (m_playerCamera) {
        return m_playerCamera->getFOV();
    }
    // With no engine camera set, being active can only mean that the level camera is set up and in
    // use.
    return m_levelPlayerCamera && isPlayerCameraActive() ? m_levelPlayerCamera->getFOV() : 0.0f;
}
