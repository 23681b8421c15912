/*
 * Plays one graphic novel page as a keyframed object whose tracks drive the opacity of its meshes.
 * setupCamera loads the object and its camera on first need and puts the object into the scene.
 * From there a single clock rules: restart sets it to 0, advance moves it and writes the alpha
 * values, and isAnimating compares it with the animation's length plus a fade-out time shared by
 * all pages. stop takes the object out of the scene and can unload it, while the progress flags
 * and the clock live on in the page and are what save and load carry.
 */
#include "hud/Duskfall_GraphicNovelPage.h"

#include "hud/Duskfall_GraphicNovelMode.h"
#include "kf2/KF_NodeHeaderData.h"
#include "kf2/KF_NodeKeyframes.h"
#include "kf2/KF_VirtualObject.h"
#include "messages/X_Message.h"
#include "messages/X_MessageQueue.h"
#include "messages/X_SavedNumbers.h"
#include "settings/DuskfallParentalLock.h"
#include "shareddb/X_SharedDBGraphicNovelPage.h"

#include "O_ChunkVersions.h"
#include "O_Exception.h"
#include "O_File.h"
#include "O_MemoryFile.h"
#include "O_String.h"
#include "P_Camera.h"
#include "P_Map.h"
#include "P_Material.h"
#include "P_Primitive.h"
#include "P_Scene.h"
#include "P_VirtualObject.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr const char* kPageReporterName = "Duskfall_GraphicNovelPage";
constexpr int kPageMapKind = 1;             // never scaled by the texture-detail setting
constexpr int kPageAlphaSource = 1;         // vertex alpha
constexpr int kPageLightingColorSource = 4; // diffuse from the vertex colour
// Past every fade: an overtime of at least 10 s shows the fade mesh at full alpha again.
constexpr float kPageLoadedEndOvertime = 11.0f;
// The length of an unloaded page is unknown, so the clock is set far ahead. For any animation of
// up to 10000 s this still leaves the overtime of 10 s that advance wants once the page is loaded.
constexpr float kPageUnloadedEndTime = 10010.0f;
constexpr float kPageFadeWindow = 10.0f;

// Installs the page's four keyframe hooks for one load and takes them all away on every exit path, so that no
// later load calls into a page.
class PageHookScope
{
public:
    PageHookScope(KF2::KF_ObjectKeyframeAnimationCallback* animation, KF2::KF_MaterialCallback* material,
                  KF2::KF_TextureCallback* texture)
    {
        KF2::setObjectKeyframeAnimationCallback(animation);
        KF2::setMaterialCallback(material);
        KF2::setTextureCallback(texture);
    }
    ~PageHookScope()
    {
        KF2::setObjectKeyframeAnimationCallback(nullptr);
        KF2::setMaterialCallback(nullptr);
        KF2::setTextureCallback(nullptr);
        // The constructor does not set the camera hook; loadAnimation does so right after it, and
        // it is cleared here with the others.
        KF2::setCameraCallback(nullptr);
    }
    // A copy would clear the hooks when it died, in the middle of the load they were installed
    // for.
    PageHookScope(const PageHookScope&) = delete;
    PageHookScope& operator=(const PageHookScope&) = delete;
};

// The object's loader keeps the file reader's own hooks to itself, so the camera chunk is read in a pass of its
// own over the geometry file, with only the camera hook installed.
void readPageCamera(const char* geometryFile, KF2::KF_CameraCallback* camera)
{
    // Resolved before the directory changes, since a relative path would afterwards point
    // somewhere else.
    const std::os full = File.getFullPathName(geometryFile);
    std::os directory = File.getPath(full.c_str());
    const O_FileDirectoryChange into(directory.empty() ? "." : directory.c_str());
    // The hooks in place are set aside and put back on both the normal and the failing path, so
    // PageHookScope finds its own again.
    KF2::saveCallbacks();
    try {
        KF2::clearCallbacks();
        KF2::setCameraCallback(camera);
        KF2::readFile(File.getFilename(full.c_str()).c_str(), true);
    } catch (...) {
        KF2::closeFile();
        KF2::restoreCallbacks();
        throw;
    }
    KF2::restoreCallbacks();
}

// Sends with a default object ID, where the mode's button messages carry the mode's own.
void sendPageMessages(const std::ov<X_Message*>& messages)
{
    for (X_Message* message : messages) {
        X_MessageQueue::send(message, X_ObjectID());
    }
}
} // namespace

// Copies the values out so that setupCamera can apply them long after the file has been read. If
// the file holds several cameras, the last one read stays.
void Duskfall_GraphicNovelPage::CameraCallback::onChunk(KF2::KF_CameraData& camera)
{
    transform = camera.header.transform;
    frontPlane = camera.frontPlane;
    backPlane = camera.backPlane;
    fieldOfView = camera.fieldOfView;
}

void Duskfall_GraphicNovelPage::TextureCallback::onTexture(P_Map* map, const KF2::KF_TextureInfo*)
{
    map->m_mapKind = kPageMapKind;
}

// Takes alpha and diffuse from the vertices; without this the vertex alpha that advance writes
// would not show.
void Duskfall_GraphicNovelPage::MaterialCallback::onMaterial(P_Material* material, const KF2::KF_MaterialData*)
{
    material->setAlphaSource(kPageAlphaSource);
    material->setLightingColorSource(kPageLightingColorSource);
}

void Duskfall_GraphicNovelPage::MaterialCallback::onLayerCounts(int*, int*, const KF2::KF_MaterialData*)
{}

// Nothing is done with a track while loading; advance evaluates the tracks itself.
void Duskfall_GraphicNovelPage::IgnoreAnimation::onTrack(int, KF2::KF_NodeKeyframes*)
{}

// Shared by all pages, so a change also moves the point at which a page already playing counts as
// finished.
void Duskfall_GraphicNovelPage::setPageFadeOutTime(float seconds)
{
    sm_pageFadeOutTime = seconds;
}

float Duskfall_GraphicNovelPage::getPageFadeOutTime()
{
    return sm_pageFadeOutTime;
}

// With an empty name no mesh gets the page or mode fade, and each node shows its track value
// alone.
void Duskfall_GraphicNovelPage::setPageFadeMeshName(const std::os& name)
{
    sm_pageFadeMeshName = name;
}

const std::os& Duskfall_GraphicNovelPage::getPageFadeMeshName()
{
    return sm_pageFadeMeshName;
}

Duskfall_GraphicNovelPage::Duskfall_GraphicNovelPage(const X_SharedDBGraphicNovelPage& definition, P_Scene* scene,
                                                     const X_MessageNameTable& names)
    : m_definition(definition), m_object(std::make_unique<KF2::KF_ObjectAnimation>()), m_scene(scene)
{
    // The destructor does not run for an object whose constructor throws, so the messages parsed
    // so far are released here.
    try {
        for (int i = 0; i < definition.getOnInitMessageCount(); ++i) {
            m_startMessages.push_back(
                X_Message::parseOrReportWithNames(definition.getOnInitMessage(i).c_str(), names, kPageReporterName));
        }
        for (int i = 0; i < definition.getOnExitMessageCount(); ++i) {
            m_endMessages.push_back(
                X_Message::parseOrReportWithNames(definition.getOnExitMessage(i).c_str(), names, kPageReporterName));
        }
    } catch (...) {
        releaseMessages();
        throw;
    }
}

Duskfall_GraphicNovelPage::~Duskfall_GraphicNovelPage()
{
    // The scene must let go of the object before the page destroys it.
    if (m_object->getContainer()) {
        m_object->remove();
    }
    releaseMessages();
}

void Duskfall_GraphicNovelPage::releaseMessages()
{
    for (X_Message* message : m_startMessages) {
        X_Message::release(message);
    }
    for (X_Message* message : m_endMessages) {
        X_Message::release(message);
    }
    // Emptying the lists keeps a second call from releasing the same messages again.
    m_startMessages.clear();
    m_endMessages.clear();
}

// Does nothing when already loaded. m_loaded is set last, after both the object and its camera
// have been read, so a failed load can be tried again.
void Duskfall_GraphicNovelPage::loadAnimation()
{
    if (m_loaded) {
        return;
    }
    const O_FileDirectoryChange into(m_definition.getDirectory().c_str());
    IgnoreAnimation ignore;
    MaterialCallback materials;
    TextureCallback textures;
    // Declared after the three callbacks and so destroyed before them: the hooks are gone before
    // the objects they point to.
    const PageHookScope hooks(&ignore, &materials, &textures);
    KF2::setCameraCallback(&m_camera);
    m_object->load(m_definition.getScript(), m_definition.getName().c_str(), nullptr, true);
    try {
        readPageCamera(KF2::getObjectDescription().exportData, &m_camera);
    } catch (...) {
        // Without its camera the page counts as not loaded, so the half-finished object is emptied
        // before the error goes on.
        m_object->clear();
        throw;
    }
    m_loaded = true;
}

void Duskfall_GraphicNovelPage::setupCamera(P_Camera& camera)
{
    loadAnimation();
    camera.setLocalTransform(m_camera.transform);
    camera.invalidateMatrices();
    camera.setFrontPlane(m_camera.frontPlane);
    camera.setBackPlane(m_camera.backPlane);
    camera.setFOV(m_camera.fieldOfView);
    // Called again for a page already in the scene, this sets the camera but does not add the
    // object twice.
    if (!m_object->getContainer()) {
        m_object->addTo(m_scene);
    }
}

// Sends the start messages on each replay. It does not load the page, so isAnimating stays false
// until setupCamera has run.
void Duskfall_GraphicNovelPage::restart()
{
    sendPageMessages(m_startMessages);
    m_time = 0.0f;
}

void Duskfall_GraphicNovelPage::sendEndMessages()
{
    sendPageMessages(m_endMessages);
}

float Duskfall_GraphicNovelPage::getLength()
{
    // A page file without animations has nothing to play.
    return m_loaded && m_object->hasAnimation(0) ? m_object->getAnimationLength(0) : 0.0f;
}

// A length of 5 s and a fade-out of 2 s give true up to, but not including, 7 s. A loaded page
// without animation has length 0 and lasts for the fade-out alone.
bool Duskfall_GraphicNovelPage::isAnimating()
{
    return m_loaded && getLength() + sm_pageFadeOutTime > m_time;
}

// With a length of 5 s and a fade-out of 2 s, a loaded page is set to 5 + 2 + 11 = 18 s, an
// overtime of 13 s; an unloaded one is set to 10012 s.
void Duskfall_GraphicNovelPage::setEndState()
{
    m_time = m_loaded ? getLength() + sm_pageFadeOutTime + kPageLoadedEndOvertime
                      : sm_pageFadeOutTime + kPageUnloadedEndTime;
}

bool Duskfall_GraphicNovelPage::isInScene() const
{
    return m_object->getContainer() != nullptr;
}

void Duskfall_GraphicNovelPage::stop(bool unload)
{
    // setEndState needs the animation's length, so it comes before the unloading below. A page
    // outside the scene keeps its clock as it is.
    if (m_object->getContainer()) {
        setEndState();
        m_object->remove();
    }
    if (unload && m_loaded) {
        m_object->clear();
        m_loaded = false;
    }
}

// The clock moves even when the page is not loaded; the rest needs the loaded object.
void Duskfall_GraphicNovelPage::advance(float dt, float modeFade)
{
    m_time += dt;
    if (!m_loaded) {
        return;
    }
    const float length = getLength();
    float fade = 1.0f;
    if (m_time > length) {
        // With a fade-out of 2 s, an overtime of 0.5 s gives 0.75, 3 s gives 0 and 10 s or more
        // gives 1. The window is tested first, so a fade-out longer than 10 s is cut short there.
        const float overtime = m_time - length;
        if (overtime >= kPageFadeWindow) {
            fade = 1.0f;
        } else if (overtime < sm_pageFadeOutTime) {
            fade = 1.0f - overtime / sm_pageFadeOutTime;
        } else {
            // Also a fade-out time of 0: no division, the mesh is out until the window closes.
            fade = 0.0f;
        }
    }
    if (!m_object->hasAnimation(0)) {
        return;
    }
    m_object->setAnimationTime(0, m_time, nullptr);
    // Tracks are evaluated by frame, not by seconds: at 30 frames per second, 2 s is frame 60.
    const float frame = m_object->getAnimationFrameRate(0) * m_time;
    const KF2::KF_AnimationRecord* record = m_object->getAnimationRecord(0);
    const std::os& fadeName = sm_pageFadeMeshName;
    for (std::size_t i = 0; i < record->tracks.size(); ++i) {
        KF2::KF_NodeKeyframes* track = record->tracks[i];
        // Track i belongs to node i. A node without a track keeps the vertex alpha it has.
        if (!track) {
            continue;
        }
        float value = track->evaluateFloat(frame);
        P_VirtualObject* node = m_object->getNode(static_cast<int>(i));
        if (!fadeName.empty() && o_striequal(node->getName(), fadeName)) {
            // Only the fade mesh is dimmed by the mode and the page. A track value of 1, a mode
            // fade of 0.5 and a page fade of 0.75 give 0.375, stored as alpha 96.
            value = modeFade * value * fade;
        }
        for (int p = 0; p < node->getPrimitiveCount(); ++p) {
            auto* mesh = dynamic_cast<P_TriangleMeshBase*>(node->getPrimitive(p));
            if (!mesh || !mesh->getFormat().hasDiffuse()) {
                continue;
            }
            mesh->lock();
            // Clamped before scaling because the result must fit a byte: a value of 1.2 would
            // become 306 and wrap to 50.
            const float alpha = std::clamp(value, 0.0f, 1.0f) * 255.0f;
            for (int v = 0; v < mesh->getVertexCount(); ++v) {
                // Read back first so that the vertex keeps its red, green and blue and only alpha
                // changes.
                G_Color colour = mesh->getDiffuseRGBA(v);
                colour.a = static_cast<unsigned char>(std::lround(alpha));
                mesh->setDiffuseRGBA(v, colour);
            }
            mesh->unlock();
        }
    }
}

void Duskfall_GraphicNovelPage::save(O_MemoryFile& file) const
{
    file.createChunk(kStateChunk, kStateVersion);
    // load reads these fields back in the same order, so the two must change together, along with
    // kStateVersion.
    file << m_found << m_read << m_available << m_time;
    file.closeChunk();
}

// Copies the same four values that save writes; the loaded animation and the scene are not
// touched.
void Duskfall_GraphicNovelPage::copyProgress(const Duskfall_GraphicNovelPage& other)
{
    m_found = other.m_found;
    m_read = other.m_read;
    m_available = other.m_available;
    m_time = other.m_time;
}

void Duskfall_GraphicNovelPage::load(O_MemoryFile& file)
{
    // Taken before the chunk is opened, so an error message names the byte where the chunk begins.
    const unsigned at = file.getPosition();
    const std::os subject = O_STR("graphic-novel page \"%s\"", o_printable(m_definition.getName()).c_str());
    const unsigned version = O_ChunkVersions::only(kStateVersion)
                                 .open<Duskfall_GraphicNovelModeException_Version>(file, kStateChunk, subject.c_str());
    try {
        X_SavedValues<Duskfall_GraphicNovelModeException_Version> values(file, subject.c_str());
        // Read into locals and stored after skipChunk has succeeded, so a damaged chunk leaves the
        // page's earlier progress as it was.
        const bool found = values.readFlag("found flag");
        const bool read = values.readFlag("read flag");
        const bool available = values.readFlag("available flag");
        float time = 0.0f;
        // The page's clock, set past its end from the settings' fade-out time when the page stops.
        values.read(time, "time");
        file.skipChunk();
        m_found = found;
        m_read = read;
        m_available = available;
        m_time = time;
        // A save made with the lock off may hold an adult page as found; loading it with the lock
        // on clears the three flags, while the clock keeps the saved time.
        if (isParentalLockOn() && m_definition.isAdultContent()) {
            m_found = m_read = m_available = false;
        }
    } catch (O_MemoryFileException* e) {
        // Read errors are turned into the same exception type that a wrong version raises, so a
        // caller has one type to catch, with the file, byte and version in its text.
        O_Exception::raiseWrapping<Duskfall_GraphicNovelModeException_Version>(
            *e, "%s: graphic-novel page chunk at byte %u, version %u, cannot be read: %s", file.getFilename(), at,
            version, e->getErrorMessage());
    }
}
