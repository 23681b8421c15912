#include "cameras/X_LevelRuntimeCamera.h"

#include "messages/X_TimeUpdate.h"

#include "O_MemoryFile.h"
#include "P_Camera.h"

namespace {
void writeColour(O_MemoryFile& file, const G_FColor& colour)
{
    file << colour.r << colour.g << colour.b << colour.a;
}

void readColour(O_MemoryFile& file, G_FColor& colour)
{
    file >> colour.r >> colour.g >> colour.b >> colour.a;
}
} // namespace

X_LevelRuntimeCamera::X_LevelRuntimeCamera() = default;

X_LevelRuntimeCamera::~X_LevelRuntimeCamera() = default;

void X_LevelRuntimeCamera::placeEngineCamera()
{
    if (!m_engineCamera) {
        return;
    }
    m_engineCamera->setLocalTransform(m_transform);
    m_engineCamera->setFOV(m_fieldOfView);
    m_engineCamera->setFrontPlane(m_frontPlane);
    m_engineCamera->setBackPlane(m_minimumBackPlane);
}

void X_LevelRuntimeCamera::setFrontPlane(float distance)
{
    m_frontPlane = distance;
    placeEngineCamera();
}

void X_LevelRuntimeCamera::setMinimumBackPlane(float distance)
{
    m_minimumBackPlane = distance;
    placeEngineCamera();
}

void X_LevelRuntimeCamera::setFOV(float fieldOfView)
{
    m_fieldOfView = fieldOfView;
    placeEngineCamera();
}

void X_LevelRuntimeCamera::levelSetUp(S_Listener* listener, const G_FColor& ambientColour, bool fog,
                                      const G_FColor& fogColour, float fogStart, float fogEnd, X_LevelRuntimeRoom* room,
                                      const M_Matrix4x3Template<float>& transform,
                                      const Duskfall_CameraConfig* settings, X_CameraImplementation* service)
{
    m_listener = listener;
    m_ambientColour = ambientColour;
    m_fog = fog;
    m_fogColour = fogColour;
    m_fogStart = fogStart;
    m_fogEnd = fogEnd;
    m_room = room;
    m_transform = transform;
    m_settings = settings;
    m_service = service;
    m_active = false;
    m_updateCount = 0;
    m_lastCharacter = nullptr;
    m_engineCamera = std::make_unique<P_Camera>();
    placeEngineCamera();
    m_setUp = true;
}

void X_LevelRuntimeCamera::levelCleanUp()
{
    m_setUp = false;
    m_active = false;
    m_directInput = nullptr;
    m_listener = nullptr;
    m_settings = nullptr;
    m_service = nullptr;
    m_room = nullptr;
    m_lastCharacter = nullptr;
    m_hasSky = false;
    m_engineCamera.reset();
}

void X_LevelRuntimeCamera::takeOver(X_LevelRuntimeCamera* previous)
{
    if (previous && previous != this) {
        m_room = previous->m_room;
        m_transform = previous->m_transform;
        placeEngineCamera();
        previous->deactivate();
    }
}

void X_LevelRuntimeCamera::update(X_Character* character, const X_TimeUpdate& clock)
{
    ++m_updateCount;
    m_lastCharacter = character;
    m_lastUpdateTime = clock.getTime();
}

void X_LevelRuntimeCamera::save(O_MemoryFile& file) const
{
    file.createChunk(kChunk, kChunkVersion);
    file << m_active << m_transform << m_frontPlane << m_minimumBackPlane << m_fieldOfView << m_fog;
    writeColour(file, m_fogColour);
    file << m_fogStart << m_fogEnd;
    file.closeChunk();
}

void X_LevelRuntimeCamera::load(O_MemoryFile& file)
{
    const unsigned at = file.getPosition();
    const unsigned version = file.openChunk(kChunk);
    if (version != kChunkVersion) {
        O_Exception::raise<X_LevelRuntimeCameraException_Version>(
            "%s: camera chunk at byte %u has version %u, this game reads version %u", file.getFilename(), at, version,
            kChunkVersion);
    }
    // Read whole before anything changes, so that a short chunk leaves the camera as it was.
    bool active = false;
    M_Matrix4x3Template<float> transform;
    float frontPlane = 0.0f;
    float minimumBackPlane = 0.0f;
    float fieldOfView = 0.0f;
    bool fog = false;
    G_FColor fogColour;
    float fogStart = 0.0f;
    float fogEnd = 0.0f;
    file >> active >> transform >> frontPlane >> minimumBackPlane >> fieldOfView >> fog;
    readColour(file, fogColour);
    file >> fogStart >> fogEnd;
    file.skipChunk();
    m_active = active;
    m_transform = transform;
    m_frontPlane = frontPlane;
    m_minimumBackPlane = minimumBackPlane;
    m_fieldOfView = fieldOfView;
    m_fog = fog;
    m_fogColour = fogColour;
    m_fogStart = fogStart;
    m_fogEnd = fogEnd;
    placeEngineCamera();
}
