/*
 * Draws one frame of an object tree through a short-lived Renderer that holds the state shared by
 * the steps. Lights are gathered first, so that each object can be matched against the full list
 * while the tree is walked. Unsorted instances are drawn during that walk, whereas sorted
 * triangles and bitmaps are only collected and drawn after it, followed by the queued lines. The
 * used instances are recycled once all drawing is done. P_Scene::render brackets the work with the
 * primitives' begin and end calls, which keeps the device copies in use from being freed, and
 * empties the line queue afterwards.
 */
#include "P_Scene.h"

#include "P_BitmapInterface.h"
#include "P_Buffer.h"
#include "P_CPUDriver.h"
#include "P_Camera.h"
#include "P_DeviceDependentVirtualObject.h"
#include "P_Driver.h"
#include "P_DriverException.h"
#include "P_LODObject.h"
#include "P_Light.h"
#include "P_Map.h"
#include "P_Material.h"
#include "P_Primitive.h"
#include "P_PrimitiveInstance.h"
#include "P_SortBuffer.h"
#include "P_Statistics.h"
#include "P_VirtualObject.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

// The work of one render: what is kept between the steps, and the steps themselves.
class P_Scene::Renderer
{
public:
    Renderer(P_Scene& scene, P_Camera* camera, P_Driver* driver, P_CPUDriver* cpu)
        : m_scene(scene), m_camera(camera), m_driver(driver), m_cpu(cpu)
    {}

    void run();

private:
    void setView();
    void collectLights(P_ObjectContainer* container);
    void visit(P_BaseObject* object);
    void processObject(P_VirtualObject* object, bool lit);
    void processInstance(P_VirtualObject* object, int index, bool sortable);
    void collectLightCollisions(P_VirtualObject* object);
    void renderSorted();
    void render2D();
    void renderLines();

    P_Scene& m_scene;
    P_Camera* m_camera;
    P_Driver* m_driver;
    P_CPUDriver* m_cpu;
    float m_scaleX = 1.0f;
    float m_scaleY = 1.0f;
    std::vector<P_VirtualLight*> m_lights;
    P_SortBuffer m_sortBuffer;
    // Holds one entry per processed instance, which must stay unrecycled until the end because
    // sorted ones are rendered long after they were processed.
    std::vector<std::pair<P_VirtualObject*, int>> m_used; // instances to recycle
    std::vector<P_BitmapInterface*> m_bitmaps;            // in tree order
};

// The order matters: the view and the lights must be set before any object is processed, and
// renderSorted must follow the full walk because triangles of different objects are ordered
// together.
void P_Scene::Renderer::run()
{
    setView();
    collectLights(&m_scene);
    for (std::size_t i = 0; i < m_lights.size(); ++i) {
        P_VirtualLight* light = m_lights[i];
        // The index is the light's position in m_lights, and it and the world matrix are set
        // before prepareScene runs.
        light->setDeviceLightIndex(static_cast<int>(i));
        light->calculateObjectToWorldMatrix();
        light->prepareScene(m_cpu, static_cast<int>(i));
    }
    P_Statistics::m_lightsInViewVolume += static_cast<int>(m_lights.size());

    for (P_BaseObject* child = m_scene.getFirstChild(); child; child = m_scene.getNextChild(child)) {
        visit(child);
    }
    renderSorted();
    render2D();
    renderLines();

    for (const auto& [object, index] : m_used) {
        object->getPrimitive(index)->recycle(object, index);
    }
    // The line object belongs to the scene only while it is drawn: the scene's children are the caller's.
    if (m_scene.m_lineObject) {
        m_scene.m_lineObject->remove();
    }
}

void P_Scene::Renderer::setView()
{
    m_camera->prepare();
    m_scaleX = float(m_driver->getWidth()) / P_BitmapInterface::kScreenWidth;
    m_scaleY = float(m_driver->getHeight()) / P_BitmapInterface::kScreenHeight;
    int x0 = m_camera->getViewportX(), y0 = m_camera->getViewportY();
    int x1 = x0 + m_camera->getViewportWidth(), y1 = y0 + m_camera->getViewportHeight();
    if (m_camera->hasSubViewport()) {
        m_camera->getSubViewport(x0, y0, x1, y1);
    }
    // Edges are scaled and rounded rather than sizes, so adjoining viewports meet without a gap.
    // At scale 1.5 an edge at 101 becomes 151.5 and rounds to 152, both as the right side of one
    // and the left side of the next.
    const RECT rect{
        static_cast<LONG>(std::lround(float(x0) * m_scaleX)), static_cast<LONG>(std::lround(float(y0) * m_scaleY)),
        static_cast<LONG>(std::lround(float(x1) * m_scaleX)), static_cast<LONG>(std::lround(float(y1) * m_scaleY))};
    m_driver->DRV_setViewport(rect, 0.0f, 1.0f);
    m_driver->DRV_setViewMatrix(m_camera->getWorldToCamera());
}

// Walks depth first, parents before children. A disabled object hides the lights beneath it as
// well, matching how visit prunes the tree.
void P_Scene::Renderer::collectLights(P_ObjectContainer* container)
{
    for (P_BaseObject* child = container->getFirstChild(); child; child = container->getNextChild(child)) {
        if (!child->isEnabled()) {
            continue;
        }
        if (auto* light = dynamic_cast<P_VirtualLight*>(child)) {
            m_lights.push_back(light);
        }
        collectLights(child);
    }
}

// Handles one object and then its children. The world matrix is updated before the view test and
// before the children are visited.
void P_Scene::Renderer::visit(P_BaseObject* object)
{
    if (!object->isEnabled()) {
        return;
    }
    if (object->executeAlways()) {
        // Bounds are computed again after executeAlways, since that hook may have changed what
        // they cover.
        object->calculateBoundingVolumes();
    }
    object->calculateObjectToWorldMatrix();
    P_VirtualObject* virtualObject = object->asVirtualObject();
    if (P_BitmapInterface* bitmap = virtualObject ? virtualObject->getBitmapInterface() : nullptr) {
        // Bitmaps skip the view volume test and are only queued here; render2D draws them once the
        // walk has put all of them in the list.
        object->executeVisible();
        m_bitmaps.push_back(bitmap);
    } else {
        if (virtualObject && virtualObject->getPrimitiveCount() > 0 && !virtualObject->areBoundsComputed()) {
            virtualObject->calculateBoundingVolumes();
        }
        if (object->isInsideViewVolume(m_camera)) {
            ++P_Statistics::m_objectsInViewVolume;
            object->executeVisible();
            if (virtualObject) {
                processObject(virtualObject, true);
            }
        }
    }

    // Each child is tested on its own bounds, so children are walked whether or not their container drew.
    if (object->getChildCount() == 0) {
        return;
    }
    if (auto* lod = dynamic_cast<P_LODObject*>(object)) {
        // Only one level is visited, chosen by the distance between object and camera. An offset
        // of (3, 0, 4) gives a dot product of 25 and so a distance of 5. A null result draws none
        // of the levels.
        const M_Vector3Template<float> d = lod->getObjectToWorld().t - m_camera->getObjectToWorld().t;
        if (P_BaseObject* level = lod->chooseLevel(std::sqrt(d.dot(d)))) {
            visit(level);
        }
        return;
    }
    for (P_BaseObject* child = object->getFirstChild(); child; child = object->getNextChild(child)) {
        visit(child);
    }
}

// Replaces the object's light list with those that touch it, cut down to the allowed maximum.
void P_Scene::Renderer::collectLightCollisions(P_VirtualObject* object)
{
    object->clearLightCollisions();
    const int maximum = P_VirtualLight::getMaximumLightsPerObject();
    std::vector<std::pair<float, P_VirtualLight*>> touching; // (distance, light); directional lights first
    const M_Vector3Template<float> center = object->getWorldBoundingCenter();
    for (P_VirtualLight* light : m_lights) {
        if (light->touches(object)) {
            const bool directional = dynamic_cast<P_DirectionalLight*>(light) != nullptr;
            const M_Vector3Template<float> d = light->getObjectToWorld().t - center;
            // Squared distances suffice for ordering, and -1 puts directional lights ahead of them
            // all since a square is never negative. With a maximum of 2, the keys 9, -1 and 4
            // leave the directional light and the one at 4.
            touching.emplace_back(directional ? -1.0f : d.dot(d), light);
        }
    }
    // Sorting is needed only when some lights must go; otherwise they keep tree order. Being
    // stable, it also settles equal keys by tree order.
    if (static_cast<int>(touching.size()) > maximum) {
        std::stable_sort(touching.begin(), touching.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        touching.resize(std::size_t(maximum));
    }
    for (const auto& entry : touching) {
        object->addLightCollision(entry.second);
    }
}

// The lit flag also decides whether instances may be sorted. Bitmaps and lines pass false, so they
// are drawn at once and add nothing to the sort buffer, which has already been drawn by then.
void P_Scene::Renderer::processObject(P_VirtualObject* object, bool lit)
{
    if (object->getPrimitiveCount() == 0) {
        return;
    }
    P_DeviceDependentVirtualObject* companion = object->prepareDeviceDependentVirtualObject();
    if (lit) {
        collectLightCollisions(object);
    } else {
        // Drops lights left over from an earlier call, as an unlit object must not keep them.
        object->clearLightCollisions();
    }
    companion->prepareProcess();
    for (int i = 0; i < object->getPrimitiveCount(); ++i) {
        processInstance(object, i, lit);
    }
}

void P_Scene::Renderer::processInstance(P_VirtualObject* object, int index, bool sortable)
{
    P_Primitive* primitive = object->getPrimitive(index);
    P_PrimitiveInstance* instance = object->getPrimitiveInstance(index);
    P_Material* material = instance->getMaterial();
    if (!primitive || !material) {
        return; // nothing to draw with
    }
    for (int slot = 0; slot < P_Material::kTextureSlots; ++slot) {
        P_Map* map = material->getTexture(slot);
        // Maps already on the device need no work and empty ones have nothing to put there; the
        // others are validated before the material that uses them.
        if (map && map->getState() != P_Map::STATE_ON_DEVICE && map->getState() != P_Map::STATE_EMPTY) {
            map->validate();
        }
    }
    if (material->needsValidation()) {
        material->validate();
    }
    primitive->createOutputPrimitive(object, index);
    // Decided before process, which emits sort entries according to this flag. An instance
    // qualifies if its object permits sorting, its own switch is on and its material is not
    // opaque.
    instance->setSorted(sortable && instance->isSortingEnabled() && !material->isOpaque());
    // Stamped before process fills the device copies, so that freeing memory at that point cannot
    // choose this primitive.
    P_Primitive::markDrawn(primitive);
    primitive->process(object, index, &m_sortBuffer);
    ++P_Statistics::m_primitivesInViewVolume;
    m_used.emplace_back(object, index);
    // Sorted instances have only left entries in the sort buffer and are drawn by renderSorted.
    if (!instance->isSorted()) {
        primitive->render(object, index, nullptr);
    }
}

// Joins neighbouring entries of the same instance into one render call. The order A, A, B, A gives
// three calls, for A, B and A again; merging the last with the first would break the sorted order.
void P_Scene::Renderer::renderSorted()
{
    m_sortBuffer.sort();
    const int count = m_sortBuffer.getEntryCount();
    P_Statistics::m_polygonsSorted += count;
    std::ov<int> triangles;
    for (int i = 0; i < count;) {
        const P_SortBuffer::Entry& first = m_sortBuffer.getEntry(i);
        triangles.clear();
        // Starting at i means each run holds at least its first entry, so the outer loop always
        // advances.
        int j = i;
        for (; j < count; ++j) {
            const P_SortBuffer::Entry& e = m_sortBuffer.getEntry(j);
            if (e.object != first.object || e.instanceIndex != first.instanceIndex) {
                break;
            }
            triangles.push_back(e.triangle);
        }
        first.object->getPrimitive(first.instanceIndex)->render(first.object, first.instanceIndex, &triangles);
        i = j;
    }
}

void P_Scene::Renderer::render2D()
{
    // Lower priorities are drawn first, and equal ones keep tree order: priorities 5, 1, 5 draw
    // the 1, then the two fives as they were found.
    std::stable_sort(m_bitmaps.begin(), m_bitmaps.end(), [](const P_BitmapInterface* a, const P_BitmapInterface* b) {
        return a->getDrawPriority() < b->getDrawPriority();
    });
    for (P_BitmapInterface* bitmap : m_bitmaps) {
        bitmap->prepare2D(m_scaleX, m_scaleY);
        processObject(bitmap->getBitmapObject(), false);
    }
}

void P_Scene::Renderer::renderLines()
{
    if (m_scene.m_lines.empty()) {
        return;
    }
    // Built when lines are first drawn and kept for later renders. The material leaves lighting
    // and fog off, so the lines show their own colours.
    if (!m_scene.m_lineObject) {
        m_scene.m_lineMaterial = std::make_unique<P_Material>();
        m_scene.m_lineMaterial->addShadingLayer(P_MaterialDefinitions::SHADING_DIFFUSE_COPY, false);
        m_scene.m_lineMaterial->enableLighting(false);
        m_scene.m_lineMaterial->enableFogging(false);
        m_scene.m_lineMaterial->setBackfaceCullingMode(0);
        m_scene.m_lineObject = std::make_unique<P_VirtualObject>(1);
        m_scene.m_lineObject->setName("Scene lines");
        m_scene.m_lineObject->setPrimitive(0, m_cpu->createLinePrimitive(), m_scene.m_lineMaterial.get());
        m_scene.m_lineObject->setBoundingSphere({}, 0.0f);
    }
    // In the scene while it is drawn, which the driver reads the scene's settings through.
    m_scene.m_lineObject->addTo(&m_scene);
    auto* primitive = static_cast<P_LinePrimitive*>(m_scene.m_lineObject->getPrimitive(0));
    P_LineBuffer* buffer = primitive->getLineBuffer();
    const unsigned count = static_cast<unsigned>(m_scene.m_lines.size());
    // The buffer only grows, with a minimum of 64: 10 lines construct 64 places, and 65 lines
    // later construct 65. Old contents need not survive, as all lines are written again below.
    if (buffer->getCapacity() < count) {
        buffer->construct(std::max(count, 64u), P_VertexFormat(P_VertexFormat::VF_POSITION | P_VertexFormat::VF_DIFFUSE,
                                                               P_VertexFormat::VF_DYNAMIC));
    }
    buffer->lock();
    for (unsigned i = 0; i < count; ++i) {
        const Line& line = m_scene.m_lines[i];
        buffer->setStartPosition(i, line.from);
        buffer->setStartDiffuseRGBA(i, line.fromColor);
        buffer->setEndPosition(i, line.to);
        buffer->setEndDiffuseRGBA(i, line.toColor);
    }
    buffer->setUsedCount(count);
    buffer->unlock();
    // The object joined the scene after the tree walk, so visit never reached it and its matrix is
    // updated here.
    m_scene.m_lineObject->calculateObjectToWorldMatrix();
    processObject(m_scene.m_lineObject.get(), false);
}

P_Scene::P_Scene()
{
    m_sceneSelf = this;
}

P_Scene::~P_Scene()
{
    // The object goes first because its instance holds a plain pointer to the material.
    m_lineObject.reset();
    m_lineMaterial.reset();
}

// Lines last for one render only: the queue is emptied on success and on failure alike, so callers
// queue them again for each frame.
void P_Scene::render(P_Camera* camera)
{
    P_Driver* driver = P_Driver::m_initializedDriver;
    P_CPUDriver* cpu = P_CPUDriver::getInitializedCPUDriver();
    if (!camera || !driver || !cpu || driver->getState() != P_Driver::STATE_DISPLAY_MODE) {
        O_Exception::raise<P_DriverException_Failed>(
            "P_Scene::render - needs a camera, an initialised driver with an open display mode and a CPU driver");
    }
    m_camera = camera;
    P_Primitive::beginSceneRender();
    try {
        Renderer(*this, camera, driver, cpu).run();
    } catch (...) {
        // The depth must return to its former value even on failure. Otherwise later renders would
        // count as nested, and the primitives they draw would stay barred from freeing.
        P_Primitive::endSceneRender();
        m_lines.clear();
        throw;
    }
    P_Primitive::endSceneRender();
    m_lines.clear();
}

// Uses the scene's line colour as it stands at this call, for both ends.
void P_Scene::drawLine(const M_Vector3Template<float>& from, const M_Vector3Template<float>& to)
{
    drawLine(from, to, m_lineColor, m_lineColor);
}

void P_Scene::drawLine(const M_Vector3Template<float>& from, const M_Vector3Template<float>& to, const G_FColor& color)
{
    drawLine(from, to, color, color);
}

void P_Scene::drawLine(const M_Vector3Template<float>& from, const M_Vector3Template<float>& to,
                       const G_FColor& fromColor, const G_FColor& toColor)
{
    // Nothing is drawn yet; the line waits for the next render.
    m_lines.push_back({from, to, fromColor, toColor});
}
