#include "gamemode/SkyScene.h"

#include "kf2/KF_Material.h"
#include "kf2/KF_MemoryContainer.h"
#include "kf2/KF_ObjectAnimation.h"
#include "messages/X_TimeUpdate.h"
#include "shareddb/X_SharedDBLevel.h"
#include "shareddb/X_SharedDBWorldSphere.h"

#include "O_Exception.h"
#include "O_File.h"
#include "O_String.h"
#include "P_Camera.h"
#include "P_Material.h"
#include "P_Scene.h"

namespace {
// The sky is drawn first and never hides anything: none of its materials writes depth.
constexpr int kNoDepthWriting = 0;
// The sphere encloses everything the main camera may see.
constexpr float kBackPlane = 100000.0f;
} // namespace

SkyScene::SkyScene() = default;

SkyScene::~SkyScene()
{
    free();
}

void SkyScene::build(const std::os& worldSphereName, const X_SharedDBWorldSphereContainer& worldSpheres)
{
    free();
    m_built = true;
    if (worldSphereName.empty()) {
        return;
    }
    int index = 0;
    if (!worldSpheres.findIndex(worldSphereName, index)) {
        O_Exception::raise<X_SharedDBException_UnknownWorldSphere>(
            "X_SharedDB: WorldSphere \"%s\" not found in Database", o_printable(worldSphereName).c_str());
    }
    const X_SharedDBWorldSphere* sphere = worldSpheres.getItem(index);
    try {
        // The sphere's description names its files relative to the WorldSpheres directory.
        const O_FileDirectoryChange into(sphere->getDirectory().c_str());
        m_scene = std::make_unique<P_Scene>();
        m_object = std::make_unique<KF2::KF_ObjectAnimation>();
        // Spheres stand in the container in the order of their blocks in the script; by its index, the block is
        // read without the script's other spheres being reported as strangers.
        m_object->loadByIndex(sphere->getScript(), static_cast<unsigned>(index));
        m_object->addTo(m_scene.get());
        if (const KF2::KF_MemoryContainer* materials = m_object->getSharedData()) {
            for (int i = 0; i < materials->getMaterialCount(); ++i) {
                if (P_Material* material = materials->getMaterial(i)->getMaterial()) {
                    material->setDepthBufferMode(kNoDepthWriting);
                }
            }
        }
        m_camera = std::make_unique<P_Camera>();
        m_camera->addTo(m_scene.get());
        m_camera->setViewport(0, 0, P_Camera::kReferenceWidth, P_Camera::kReferenceHeight);
        m_camera->setBackPlane(kBackPlane);
    } catch (...) {
        free();
        throw;
    }
}

void SkyScene::free()
{
    if (m_built) {
        reset();
    }
}

void SkyScene::reset()
{
    // The pointers own what they point at, so going back to the empty state deletes it: the camera and the
    // object leave the scene before the scene goes.
    if (m_camera) {
        m_camera->remove();
    }
    m_camera.reset();
    if (m_object) {
        m_object->remove();
    }
    m_object.reset();
    m_scene.reset();
    m_built = false;
}

bool SkyScene::updateCamera(const P_Camera& mainCamera, const X_TimeUpdate& clock)
{
    if (!m_object) {
        return false;
    }
    m_camera->setLocalTransform(mainCamera.getLocalTransform());
    m_camera->invalidateMatrices();
    m_camera->setFOV(mainCamera.getFOV());
    // Centred on the viewer, the sphere turns with the view but never comes nearer.
    m_object->setPosition(m_camera->getPosition());
    if (m_object->hasAnimation(0) && m_object->getAnimationLength(0) > 0.0f) {
        // The game clock stands still while paused, and so does the sky.
        m_object->setAnimationTime(0, clock.getTime(), nullptr);
    }
    return true;
}
