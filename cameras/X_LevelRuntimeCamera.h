#pragma once

// A camera of a running level: it is set up for the level with the level's light, fog and place, may be the one
// in use, and walks from its room through the visible exits to hand the renderer one room scene after another.
// Until the rooms are walked it sees no scene and no sky, and until the cameras move it stands where it was set
// up: an update only notes what it was given. It carries the mode's sound listener, whose offset, music volume
// and frequency factors it keeps. A camera that the player steers directly holds that input. Main thread only.

#include "G_Color.h"
#include "M_Matrix4x3Template.h"
#include "O_Exception.h"

#include <memory>

class Duskfall_CameraConfig;
class Duskfall_FlyCameraInput;
class O_MemoryFile;
class P_Camera;
class P_Scene;
class S_Listener;
class X_CameraImplementation;
class X_Character;
class X_LevelRuntimeRoom;
class X_ModeBase;
class X_TimeUpdate;

class X_LevelRuntimeCameraException : public O_Exception
{
};
// A save game's camera chunk of a version this game does not read.
class X_LevelRuntimeCameraException_Version final : public X_LevelRuntimeCameraException
{
};

class X_LevelRuntimeCamera
{
public:
    static constexpr unsigned kChunk = 0;
    static constexpr unsigned kChunkVersion = 1;

    X_LevelRuntimeCamera();
    virtual ~X_LevelRuntimeCamera();
    X_LevelRuntimeCamera(const X_LevelRuntimeCamera&) = delete;
    X_LevelRuntimeCamera& operator=(const X_LevelRuntimeCamera&) = delete;

    // The level starts with the camera: its listener, light, fog, room and place, the camera settings and the
    // camera service (all observed; they outlive the level). The camera is set up but not yet in use.
    void levelSetUp(S_Listener* listener, const G_FColor& ambientColour, bool fog, const G_FColor& fogColour,
                    float fogStart, float fogEnd, X_LevelRuntimeRoom* room, const M_Matrix4x3Template<float>& transform,
                    const Duskfall_CameraConfig* settings, X_CameraImplementation* service);
    // The level ends: the camera is no longer set up nor in use and holds nothing of the level.
    void levelCleanUp();
    bool isSetUp() const { return m_setUp; }

    // The camera is the one in use; its listener is the one heard through.
    void activate() { m_active = true; }
    void deactivate() { m_active = false; }
    bool isActive() const { return m_active; }

    // The input that steers the camera directly; null when the camera follows on its own. Observed.
    void setDirectInput(Duskfall_FlyCameraInput* input) { m_directInput = input; }
    Duskfall_FlyCameraInput* getDirectInput() const { return m_directInput; }

    // This camera continues from where the previous one stood (its room and place); the previous one is no
    // longer in use.
    void takeOver(X_LevelRuntimeCamera* previous);

    // Distances in level units; the field of view in radians. They reach the engine camera while one exists.
    void setFrontPlane(float distance);
    float getFrontPlane() const { return m_frontPlane; }
    void setMinimumBackPlane(float distance);
    float getMinimumBackPlane() const { return m_minimumBackPlane; }
    void setFOV(float fieldOfView);
    float getFOV() const { return m_fieldOfView; }

    // The fog the camera draws with (colour channels on 0 to 255), and the level's light.
    void setFogColour(const G_FColor& colour) { m_fogColour = colour; }
    void setFogStart(float start) { m_fogStart = start; }
    void setFogEnd(float end) { m_fogEnd = end; }
    const G_FColor& getFogColour() const { return m_fogColour; }
    float getFogStart() const { return m_fogStart; }
    float getFogEnd() const { return m_fogEnd; }
    bool isFogEnabled() const { return m_fog; }
    const G_FColor& getAmbientColour() const { return m_ambientColour; }

    X_LevelRuntimeRoom* getRoom() const { return m_room; }
    const M_Matrix4x3Template<float>& getTransform() const { return m_transform; }
    const Duskfall_CameraConfig* getSettings() const { return m_settings; }
    X_CameraImplementation* getService() const { return m_service; }

    // The frame: the character followed (null for none) and the clock. Noted only until the cameras move.
    void update(X_Character* character, const X_TimeUpdate& clock);
    int getUpdateCount() const { return m_updateCount; }
    X_Character* getLastUpdateCharacter() const { return m_lastCharacter; }
    float getLastUpdateTime() const { return m_lastUpdateTime; }

    // The sound listener the camera carries: null between levels. Its settings are kept here.
    S_Listener* getListener() const { return m_listener; }
    void setListenerOffset(const M_Matrix4x3Template<float>& offset) { m_listenerOffset = offset; }
    const M_Matrix4x3Template<float>& getListenerOffset() const { return m_listenerOffset; }
    void setMusicVolume(float volume) { m_musicVolume = volume; }
    float getMusicVolume() const { return m_musicVolume; }
    void set2DSoundFrequency(float factor) { m_frequency2D = factor; }
    float get2DSoundFrequency() const { return m_frequency2D; }
    void set3DSoundFrequency(float factor) { m_frequency3D = factor; }
    float get3DSoundFrequency() const { return m_frequency3D; }
    void setMusicFrequency(float factor) { m_musicFrequency = factor; }
    float getMusicFrequency() const { return m_musicFrequency; }

    // Chunk 0, version 1: the active flag, the place, the planes, the field of view and the fog. The room and
    // what the level gave stay as set up. load throws X_LevelRuntimeCameraException_Version for another version
    // and O_MemoryFileException_* for a short chunk, changing nothing then; it moves behind the chunk's end.
    virtual void save(O_MemoryFile& file) const;
    virtual void load(O_MemoryFile& file);

    // The engine camera, made at the level's set-up at the camera's place and gone at its clean-up (null
    // between levels), and the walk over the room scenes seen from it, which yields no scene yet.
    P_Camera* getCamera() const { return m_engineCamera.get(); }
    P_Scene* getFirstScene() { return nullptr; }
    P_Scene* getNextScene() { return nullptr; }
    void endScenes() {}
    // The level's sky is drawn behind the rooms seen: whether the level has one, as the level start says.
    void setSkyScene(bool hasSky) { m_hasSky = hasSky; }
    bool hasSkyScene() const { return m_hasSky; }

private:
    void placeEngineCamera();

    bool m_setUp = false;
    bool m_active = false;
    bool m_hasSky = false;
    std::unique_ptr<P_Camera> m_engineCamera;
    Duskfall_FlyCameraInput* m_directInput = nullptr;
    S_Listener* m_listener = nullptr;
    const Duskfall_CameraConfig* m_settings = nullptr;
    X_CameraImplementation* m_service = nullptr;
    X_LevelRuntimeRoom* m_room = nullptr;
    M_Matrix4x3Template<float> m_transform = M_Matrix4x3Template<float>::identity();
    G_FColor m_ambientColour;
    bool m_fog = false;
    G_FColor m_fogColour;
    float m_fogStart = 0.0f;
    float m_fogEnd = 0.0f;
    float m_frontPlane = 0.0f;
    float m_minimumBackPlane = 0.0f;
    float m_fieldOfView = 1.0f;
    int m_updateCount = 0;
    X_Character* m_lastCharacter = nullptr;
    float m_lastUpdateTime = 0.0f;
    M_Matrix4x3Template<float> m_listenerOffset = M_Matrix4x3Template<float>::identity();
    float m_musicVolume = 1.0f;
    float m_frequency2D = 1.0f;
    float m_frequency3D = 1.0f;
    float m_musicFrequency = 1.0f;
};

// The camera that trails the player's character.
class Duskfall_PlayerCamera final : public X_LevelRuntimeCamera
{
};

// The developers' free camera. Collisions off lets it fly through walls.
class Duskfall_FlyCamera final : public X_LevelRuntimeCamera
{
public:
    static constexpr int kCollisionMaskNone = 0;
    static constexpr int kCollisionMaskSingle = 3;

    void setCollisions(bool on) { m_collisionMask = on ? kCollisionMaskSingle : kCollisionMaskNone; }
    int getCollisionMask() const { return m_collisionMask; }

private:
    int m_collisionMask = kCollisionMaskSingle;
};

// What steers the fly camera: bound to its mode's input at a level's start and released at its end. No control
// is read yet, so every axis stands at 0.
class Duskfall_FlyCameraInput
{
public:
    // The mode whose input drives the camera; observed.
    void init(const X_ModeBase* owner) { m_owner = owner; }
    void release() { m_owner = nullptr; }
    const X_ModeBase* getOwner() const { return m_owner; }
    float getAxis(int) const { return 0.0f; }

private:
    const X_ModeBase* m_owner = nullptr;
};
