/*
 * Sets up and tears down a level camera, hands its view settings to the engine camera, spreads the
 * fog settings, and saves and restores the view as a chunk. The planes and field of view live in
 * the members and reach the engine camera when getCamera is called, so a setter has no effect on
 * the picture before that. Fog distances go straight to the scene when there is one, while the fog
 * colour goes to the materials shared by all cameras. init and release frame the life of the scene
 * and the room frame.
 */
#include "cameras/X_LevelRuntimeCamera.h"

#include "messages/X_SavedNumbers.h"
#include "runtime/X_LevelRuntimeRoom.h"

#include "O_ChunkVersions.h"
#include "O_MemoryFile.h"
#include "P_Camera.h"
#include "P_Material.h"
#include "P_Scene.h"
#include "S_Listener.h"

#include <initializer_list>

namespace {
// Red, green, blue, alpha: readColour takes the channels back in the same order, so the two change
// together.
void writeColour(O_MemoryFile& file, const G_FColor& colour)
{
    file << colour.r << colour.g << colour.b << colour.a;
}

template <class E> void readColour(X_SavedValues<E>& values, G_FColor& colour, const char* what)
{
    for (float* channel : {&colour.r, &colour.g, &colour.b, &colour.a}) {
        values.read(*channel, what);
    }
}
} // namespace

X_LevelRuntimeCamera::X_LevelRuntimeCamera()
{
    resetCamera();
    release();
}

X_LevelRuntimeCamera::~X_LevelRuntimeCamera()
{
    release();
}

// The front and back planes, the field of view and the fog colour and distances keep their values
// here. The sorted list holds pointers to nodes, so it is emptied together with the node list.
void X_LevelRuntimeCamera::resetCamera()
{
    m_scene.reset();
    m_roomFrame.reset();
    m_initialised = false;
    m_maxDepth = kDefaultMaxDepth;
    m_nodes.clear();
    m_sortedNodes.clear();
    m_minimumBackPlane = 0.0f;
    m_renderedObjects = 0;
    m_fogging = false;
    m_currentScene = 0;
    m_secondPassPending = true;
    m_secondPassRunning = false;
}

void X_LevelRuntimeCamera::init(const S_Listener* listener, float radius, const G_FColor& ambientColour, bool fogging,
                                const G_FColor& fogColour, float fogStart, float fogEnd, X_LevelRuntimeRoom* room,
                                const V3& position, const M3& orientation)
{
    release();
    try {
        reinitialise(radius, room, position, orientation, kKeepsOverlapsOut);
        // Set as soon as the sphere stands and before the scene exists, so that a later throw
        // makes release() free whatever was made. When reinitialise itself throws, the flag is
        // still false and release() goes straight to the sphere's part.
        m_initialised = true;
        setSensesContacts(true);
        setTouchable(false);
        m_scene = std::make_unique<P_Scene>();
        m_scene->setAmbientColor(ambientColour);
        // Must follow the making of the scene: the distance setters pass over a missing scene and
        // would change the members alone.
        setFogStart(fogStart);
        setFogEnd(fogEnd);
        setFogColour(fogColour);
        m_roomFrame = std::make_unique<P_Camera>();
        if (listener) {
            m_camera.init(*listener);
        } else {
            m_camera.init();
        }
        m_camera.setFrontPlane(0.05f);
        m_camera.setBackPlane(100.0f);
        m_minimumBackPlane = 10.0f;
        // Read back from the engine camera so that the first getCamera writes the same values
        // again; the field of view is the one the engine camera starts with.
        m_frontPlane = m_camera.getFrontPlane();
        m_backPlane = m_camera.getBackPlane();
        m_fieldOfView = m_camera.getFOV();
        m_fogging = fogging;
    } catch (...) {
        release();
        throw;
    }
}

void X_LevelRuntimeCamera::release()
{
    if (m_initialised) {
        // A failed init may have stopped before any of these was made.
        if (m_scene) {
            // The children belong to the runtime objects, so they are detached before the scene is
            // destroyed. The loop ends because remove() takes the first child out of the scene.
            while (P_BaseObject* child = m_scene->getFirstChild()) {
                child->remove();
            }
        }
        m_camera.deinit();
        m_roomFrame.reset();
        m_scene.reset();
        resetCamera();
    }
    X_LevelRuntimeSphereObjectBase::release();
}

void X_LevelRuntimeCamera::setFogColour(const G_FColor& colour)
{
    m_fogColour = colour;
    setMaterialsFogColour(colour);
}

void X_LevelRuntimeCamera::setMaterialsFogColour(const G_FColor& colour)
{
    for (P_Material* material = P_Material::getFirstMaterial(); material;
         material = P_Material::getNextMaterial(material)) {
        material->setFogColor(colour);
    }
    P_Material::setDefaultFogColor(colour);
}

void X_LevelRuntimeCamera::setFogStart(float start)
{
    m_fogStart = start;
    // Without a scene the distance is merely remembered, and the next init replaces it with its
    // own argument.
    if (m_scene) {
        m_scene->setFogStart(start);
    }
}

void X_LevelRuntimeCamera::setFogEnd(float end)
{
    m_fogEnd = end;
    if (m_scene) {
        m_scene->setFogEnd(end);
    }
}

G_FColor X_LevelRuntimeCamera::getAmbientColour() const
{
    return m_scene ? m_scene->getAmbientColor() : G_FColor();
}

void X_LevelRuntimeCamera::placeEngineCamera()
{
    m_camera.setLocalTransform(getMatrix());
    m_camera.invalidateMatrices();
}

P_Camera* X_LevelRuntimeCamera::getCamera()
{
    m_camera.setFrontPlane(m_frontPlane);
    m_camera.setBackPlane(m_backPlane);
    m_camera.setFOV(m_fieldOfView);
    placeEngineCamera();
    return &m_camera;
}

void X_LevelRuntimeCamera::activate()
{
    m_camera.activateListener();
}

void X_LevelRuntimeCamera::deactivate()
{}

bool X_LevelRuntimeCamera::hasSkyScene() const
{
    // Looks at the nodes left by the last walk, so it answers false after a release, which empties
    // the list.
    for (const Node& node : m_nodes) {
        if (node.room->hasSkyBox()) {
            return true;
        }
    }
    return false;
}

void X_LevelRuntimeCamera::saveView(O_MemoryFile& file) const
{
    const S_Listener* listener = getListener();
    file.createChunk(kChunk, kChunkVersion);
    // The order of these values is the chunk's format and loadView reads them in the same order; a
    // change here needs a new chunk version. The current back plane is left out because
    // getFirstScene chooses it again. A camera without a listener stores false for the first flag.
    file << (listener && listener->isActive()) << getMatrix() << m_frontPlane << m_minimumBackPlane << m_fieldOfView
         << m_fogging;
    writeColour(file, m_fogColour);
    file << m_fogStart << m_fogEnd;
    file.closeChunk();
}

void X_LevelRuntimeCamera::loadView(O_MemoryFile& file)
{
    // Taken before the chunk is opened, so that the error message names the byte where the chunk
    // begins.
    const unsigned at = file.getPosition();
    const unsigned version =
        O_ChunkVersions::only(kChunkVersion).open<X_LevelRuntimeCameraException_Version>(file, kChunk, "camera chunk");
    try {
        // Read whole before anything changes, so that a short chunk leaves the camera as it was. The planes, the
        // field of view and the fog come from the level and the settings unchecked: only the bounds of any level.
        X_SavedValues<X_LevelRuntimeCameraException_BadValue> values(file, "camera chunk");
        const bool active = values.readFlag("active-listener flag");
        M43 transform;
        float frontPlane = 0.0f;
        float minimumBackPlane = 0.0f;
        float fieldOfView = 0.0f;
        G_FColor fogColour;
        float fogStart = 0.0f;
        float fogEnd = 0.0f;
        values.read(transform, "placement");
        values.read(frontPlane, "front plane");
        values.read(minimumBackPlane, "minimum back plane");
        values.read(fieldOfView, "field of view");
        const bool fogging = values.readFlag("fog flag");
        readColour(values, fogColour, "fog colour");
        values.read(fogStart, "fog start");
        values.read(fogEnd, "fog end");
        // Still ahead of the first change, so a failure to reach the chunk's end also leaves the
        // camera untouched.
        file.skipChunk();
        place(getRoom(), transform.t, transform.R);
        if (isInRoom()) {
            updateRoomMemberships();
        }
        m_frontPlane = frontPlane;
        m_minimumBackPlane = minimumBackPlane;
        m_fieldOfView = fieldOfView;
        m_fogging = fogging;
        m_fogColour = fogColour;
        setFogStart(fogStart);
        setFogEnd(fogEnd);
        // A stored false does not silence a listener that is active now; it merely skips the
        // activation.
        if (active) {
            activate();
        }
    } catch (O_MemoryFileException* e) {
        // File errors such as a short chunk are turned into the version exception. A bad value is
        // no O_MemoryFileException, so it passes this handler unchanged, and errors from opening
        // the chunk arise before the try block.
        O_Exception::raiseWrapping<X_LevelRuntimeCameraException_Version>(
            *e, "%s: camera chunk at byte %u, version %u, cannot be read: %s", file.getFilename(), at, version,
            e->getErrorMessage());
    }
}
