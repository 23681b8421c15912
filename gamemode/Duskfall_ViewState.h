#pragma once

// What the game mode's scripts change about the picture of a running level: the fog, the player camera's field
// of view and wide screen. The game mode owns one; its GM_ChangeFog, GM_ChangeFOV and GM_EnableWideScreen
// handlers call the checks and effects below, its level init sets the level's fog, its frame calls the three
// updates, and its game-state save writes the three ramps. The values reach the game mode's level cameras and,
// where they are given, the engine objects those cameras draw with. Main thread only.

#include "gamemode/Duskfall_FogRamp.h"
#include "gamemode/Duskfall_ViewRamps.h"

class G_FColor;
class P_Camera;
class P_Scene;
class X_LevelRuntimeCamera;

class Duskfall_ViewState
{
public:
    // defaultFOV: the camera settings' DefaultFOV (radians); wideScreenMultiplier: the cinematic settings'
    // WideScreenMultiplier (never 1).
    Duskfall_ViewState(float defaultFOV, float wideScreenMultiplier);

    // The engine objects of a running level's cameras: the player camera's engine camera and scene and the fly
    // camera's scene, observed. All null between levels. The player camera counts as active while its engine
    // camera is set, whatever the level cameras say.
    void setCameras(P_Camera* playerCamera, P_Scene* playerScene, P_Scene* flyScene);
    // The game mode's own player and fly cameras, observed for the whole run: they take the fog and the player
    // camera the field of view too. With them the player camera counts as active while it is set up for a
    // level and in use.
    void setLevelCameras(X_LevelRuntimeCamera* playerCamera, X_LevelRuntimeCamera* flyCamera);
    // The level camera in use, observed; null while no level runs.
    void setCurrentLevelCamera(X_LevelRuntimeCamera* camera) { m_currentLevelCamera = camera; }
    // Back to the start of the run: no fade under way, the full picture, the default field of view; the cameras
    // stay.
    void reset();
    bool isPlayerCameraActive() const;

    // The checks made before a message is delivered. GM_ChangeFog: the colour fits 0xRRGGBB, then the fade time is
    // not negative. GM_ChangeFOV: the fade time is not negative, then DefaultFOV x multiplier lies strictly between
    // 0 and 180 degrees. Throw Duskfall_GameModeException_InvalidFogColor, _NegativeFadeTime or _FOVOutOfRange.
    static void checkChangeFog(unsigned colour, float fadeTime);
    void checkChangeFieldOfView(float multiplier, float fadeTime) const;

    // GM_ChangeFog: the fog fades from where it stands to the message's (Duskfall_FogRamp::apply).
    template <class FogMessage> void changeFog(const FogMessage& message) { m_fog.apply(message); }
    // The level init: the level's fog colour (alpha made 255) and distances at once, handed to the cameras on the
    // next update whether the fog fades or not.
    void setLevelFog(const G_FColor& colour, float fogStart, float fogEnd);
    // After a game was loaded: the cameras get the loaded fog on the next update.
    void markFogChanged() { m_fogChanged = true; }

    // GM_ChangeFOV and GM_EnableWideScreen: dropped unless the player camera is active. A fade time of 0 sets
    // the field of view at once; the game mode then also clears the zoom state of the camera and the player.
    void changeFieldOfView(float multiplier, float fadeTime);
    void enableWideScreen(bool wide, float time);

    // The frame, with real seconds. updateFog: while the player camera is active and the fog fades or changed,
    // advances it and hands it to both cameras. updateFieldOfView: while the ramp runs, advances it and sets the
    // field of view; true when it ran (the sniper zoom waits for it). updateWideScreen: moves the factor on.
    void updateFog(float frameTime);
    bool updateFieldOfView(float frameTime);
    void updateWideScreen(float frameTime) { m_wideScreen.advance(frameTime); }

    // The player camera's field of view in radians; 0 without an active player camera.
    void setFieldOfView(float fieldOfView);
    float getFieldOfView() const;
    float getDefaultFOV() const { return m_defaultFOV; }
    // The picture's height factor the HUD and cameras read: 1.0 full, WideScreenMultiplier wide.
    float getWideScreenValue() const { return m_wideScreen.getCurrent(); }

    // For the game-state save, which writes and reads them where its chunk holds them.
    Duskfall_FogRamp& getFogRamp() { return m_fog; }
    const Duskfall_FogRamp& getFogRamp() const { return m_fog; }
    Duskfall_FieldOfViewRamp& getFieldOfViewRamp() { return m_fieldOfView; }
    const Duskfall_FieldOfViewRamp& getFieldOfViewRamp() const { return m_fieldOfView; }
    Duskfall_WideScreenRamp& getWideScreenRamp() { return m_wideScreen; }
    const Duskfall_WideScreenRamp& getWideScreenRamp() const { return m_wideScreen; }

private:
    const float m_defaultFOV;
    const float m_wideScreenMultiplier;
    X_LevelRuntimeCamera* m_levelPlayerCamera = nullptr;
    X_LevelRuntimeCamera* m_levelFlyCamera = nullptr;
    X_LevelRuntimeCamera* m_currentLevelCamera = nullptr;
    P_Camera* m_playerCamera = nullptr;
    P_Scene* m_playerScene = nullptr;
    P_Scene* m_flyScene = nullptr;
    Duskfall_FogRamp m_fog;
    Duskfall_FieldOfViewRamp m_fieldOfView;
    Duskfall_WideScreenRamp m_wideScreen;
    bool m_fogChanged = false;
};
