// One engine scene serves every node of the frame: filled with the engine camera clipped to the node's screen
// rectangle, the node's room geometry carried into the camera's room and the engine objects of the node's objects
// that are in view, rendered by the game mode, and emptied again before the next node. The overdraw and outline
// views run the whole list a second time.

#include "cameras/X_LevelRuntimeCamera.h"

#include "levelimport/X_LevelDBImportMeshPolygon.h"
#include "messages/X_Dump.h"
#include "messages/X_ObjectIDImplementation.h"
#include "runtime/X_LevelRuntimeRoom.h"

#include "O_String.h"
#include "P_Camera.h"
#include "P_Material.h"
#include "P_Scene.h"
#include "P_VirtualObject.h"

#include <cmath>
#include <typeinfo>

namespace {

void setEmissiveColour(const G_FColor& colour)
{
    for (P_Material* material = P_Material::getFirstMaterial(); material;
         material = P_Material::getNextMaterial(material)) {
        material->setEmissiveColor(colour);
    }
}

// A coordinate on the reference screen; a portal point close to the eye projects far outside, where the engine's
// clamp takes over, and a float beyond the int range has no int.
int toReferenceScreen(float value)
{
    constexpr float kFar = 1.0e6f;
    return static_cast<int>(value > kFar ? kFar : (value > -kFar ? value : -kFar));
}

} // namespace

P_Scene* X_LevelRuntimeCamera::getSceneToRender()
{
    if (!m_scene) {
        return nullptr;
    }
    if (sm_dumpRenderedObjects) {
        if (m_currentScene == 0) {
            X_Dump::printf("getSceneToRender: %i -----------------------------------------------------\n", 0);
        } else {
            X_Dump::printf("getSceneToRender: %i\n", static_cast<int>(m_currentScene));
        }
    }
    removeLeftovers();
    if (m_sortedNodes.empty() || (m_currentScene >= m_sortedNodes.size() && !startSecondPass())) {
        return nullptr;
    }
    const Node& node = *m_sortedNodes[m_currentScene];

    placeEngineCamera();
    m_camera.setStandardPerspective();
    const float t = std::tan(m_camera.getFOV() * 0.5f);
    const float ty = t * float(m_camera.getViewportHeight()) / float(m_camera.getViewportWidth());
    const V2& topLeft = m_screenRects[node.firstCorner];
    const V2& bottomRight = m_screenRects[node.firstCorner + 2];
    constexpr float kWidth = P_Camera::kReferenceWidth;
    constexpr float kHeight = P_Camera::kReferenceHeight;
    // Widened by 2 on the right and at the bottom, so that rounding never leaves a gap at a portal's edge.
    m_camera.setSubViewport(toReferenceScreen((topLeft.x / t + 1.0f) * 0.5f * kWidth),
                            toReferenceScreen((0.5f - topLeft.y / ty * 0.5f) * kHeight),
                            toReferenceScreen((bottomRight.x / t + 1.0f) * 0.5f * kWidth + 2.0f),
                            toReferenceScreen((0.5f - bottomRight.y / ty * 0.5f) * kHeight + 2.0f));
    m_camera.setFrontPlane(m_frontPlane);
    m_camera.setBackPlane(m_backPlane);
    m_camera.addTo(m_scene.get());

    prepareRoom(node);
    prepareObjects(node);
    drawDebugViews(node);

    ++m_currentScene;
    P_Material::setRuntimeFogEnable(m_fogging);
    return m_scene.get();
}

void X_LevelRuntimeCamera::removeLeftovers()
{
    while (P_BaseObject* child = m_scene->getFirstChild()) {
        X_Dump::printf("WARNING: Engine object %p of %s was in m_pScene at getSceneToRender\n",
                       static_cast<void*>(child), child->getClassName().c_str());
        child->remove();
    }
}

bool X_LevelRuntimeCamera::startSecondPass()
{
    if (!sm_drawOverdraw && !sm_drawOutlines) {
        return false;
    }
    if (!m_secondPassPending) {
        finishSecondPass();
        return false;
    }
    m_savedAmbient = m_scene->getAmbientColor();
    m_currentScene = 0;
    m_scene->setSecondPass(true);
    m_secondPassWhiteAmbient = sm_drawOutlines;
    if (m_secondPassWhiteAmbient) {
        m_scene->setAmbientColor(G_FColor(255.0f, 255.0f, 255.0f, 255.0f));
    }
    m_secondPassPending = false;
    // The primitives view colours each material itself, and the overdraw view counts layers, not light.
    m_secondPassWhiteEmissive = !X_LevelDBImportMeshPolygon::isDrawPrimitives() && !sm_drawOverdraw;
    if (m_secondPassWhiteEmissive) {
        setEmissiveColour(G_FColor(255.0f, 255.0f, 255.0f, 255.0f));
    }
    m_secondPassRunning = true;
    return true;
}

void X_LevelRuntimeCamera::finishSecondPass()
{
    if (m_scene) {
        m_scene->setSecondPass(false);
        if (m_secondPassWhiteAmbient) {
            m_scene->setAmbientColor(m_savedAmbient);
        }
    }
    m_secondPassPending = true;
    if (m_secondPassWhiteEmissive) {
        setEmissiveColour(G_FColor(0.0f, 0.0f, 0.0f, 255.0f));
    }
    m_secondPassWhiteAmbient = false;
    m_secondPassWhiteEmissive = false;
    m_secondPassRunning = false;
}

void X_LevelRuntimeCamera::prepareRoom(const Node& node)
{
    M43 frame;
    frame.multiply(node.roomToView, getMatrix());
    m_roomFrame->setLocalTransform(frame);
    m_roomFrame->invalidateMatrices();
    m_roomFrame->addTo(m_scene.get());
    node.room->setDrawn(true);
    for (int i = 0; i < node.room->getStaticMeshCount(); ++i) {
        if (P_VirtualObject* mesh = node.room->getStaticMeshObject(i)) {
            mesh->addTo(m_roomFrame.get());
        }
    }
    m_camera.prepare();
}

bool X_LevelRuntimeCamera::isListedAfter(const X_LevelRuntimeObjectBase* object) const
{
    for (std::size_t k = m_currentScene + 1; k < m_sortedNodes.size(); ++k) {
        const Node& later = *m_sortedNodes[k];
        for (int e = later.firstEntry; e < later.endEntry; ++e) {
            if (m_entries[e].object == object) {
                return true;
            }
        }
    }
    return false;
}

void X_LevelRuntimeCamera::prepareObjects(const Node& node)
{
    for (int e = node.firstEntry; e < node.endEntry; ++e) {
        ObjectEntry& entry = m_entries[e];
        P_BaseObject* engineObject = entry.object->getEngineObject(!isListedAfter(entry.object));
        entry.engineObject = engineObject;
        if (!engineObject) {
            continue;
        }
        if (sm_dumpRenderedObjects) {
            X_Dump::printf("    Object %s of %s ", o_printable(entry.object->getName()).c_str(),
                           X_ObjectIDImplementationBase::getTypeName(typeid(*entry.object)).c_str());
        }
        M43 transform = engineObject->getLocalTransform();
        transform.multiply(transform, entry.transform);
        transform.multiply(transform, node.roomToView);
        transform.multiply(transform, getMatrix());
        engineObject->setLocalTransform(transform);
        engineObject->invalidateMatrices();
        engineObject->addTo(m_scene.get());
        if (engineObject->isInsideViewVolume(&m_camera)) {
            if (sm_dumpRenderedObjects) {
                X_Dump::printf("rendered\n");
            }
            ++m_renderedObjects;
            continue;
        }
        if (sm_dumpRenderedObjects) {
            X_Dump::printf("culled\n");
        }
        // Given back at once: an object that lends its engine object from a pool (a projectile's mesh) would
        // otherwise lend a second one in its next node and never see the first again.
        engineObject->remove();
        engineObject->setLocalTransform(M43());
        engineObject->invalidateMatrices();
        entry.engineObject = nullptr;
        entry.object->releaseEngineObject();
    }
}

P_Scene* X_LevelRuntimeCamera::getNextScene()
{
    releaseScene(m_currentScene - 1);
    return getSceneToRender();
}

void X_LevelRuntimeCamera::releaseScene(unsigned index)
{
    if (index >= m_sortedNodes.size()) {
        return;
    }
    const Node& node = *m_sortedNodes[index];
    for (int e = node.firstEntry; e < node.endEntry; ++e) {
        ObjectEntry& entry = m_entries[e];
        P_BaseObject* engineObject = entry.engineObject;
        if (engineObject) {
            engineObject->setLocalTransform(M43());
            engineObject->invalidateMatrices();
            engineObject->remove();
        }
        entry.object->clearSceneMarks();
        if (engineObject) {
            entry.object->setLastRenderedFrame(getGameFrameNumber());
            entry.object->releaseEngineObject();
        }
        entry.engineObject = nullptr;
    }
    m_camera.remove();
    m_camera.setLocalTransform(M43());
    for (int i = 0; i < node.room->getStaticMeshCount(); ++i) {
        if (P_VirtualObject* mesh = node.room->getStaticMeshObject(i)) {
            mesh->remove();
        }
    }
    m_roomFrame->remove();
}

void X_LevelRuntimeCamera::endScenes()
{
    if (X_LevelRuntimeRoom* room = getRoom()) {
        for (int i = 0; i < room->getRoomCount(); ++i) {
            room->getRoomByIndex(i)->clearDebugPrimitives();
        }
    }
    P_Material::setRuntimeFogEnable(false);
    // The listener the engine camera carries hears from where it stands: back to the camera's place, not where
    // the last scene's release left it.
    placeEngineCamera();
}
