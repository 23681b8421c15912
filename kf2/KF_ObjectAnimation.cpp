// Keyframe objects: loading from a description block, the node registry, track attachment and the explicit
// bounding volumes. Playback and blending are in KF_ObjectAnimationPlayback.cpp.

#include "kf2/KF_ObjectAnimation.h"

#include "kf2/KF_Exception.h"
#include "kf2/KF_FileReader.h"
#include "kf2/KF_MemoryContainer.h"
#include "kf2/KF_NodeKeyframes.h"
#include "kf2/KF_ObjectAnimationCallbacks.h"

#include "M_FastInverseSqrt.h"
#include "O_File.h"
#include "O_Memory.h"
#include "O_Script.h"
#include "O_String.h"
#include "P_VirtualObject.h"

#include <algorithm>
#include <cassert>
#include <cfloat>
#include <cstring>
#include <exception>
#include <memory>

namespace KF2 {

namespace {

// A borrowed pointer: it is stored and handed back but never deleted here, so whoever installs a
// callback must keep it alive until another one or null replaces it.
KF_ObjectKeyframeAnimationCallback* g_targetHook = nullptr;
// Shared by all objects and raised once for each animation block read. The first stamp is
// therefore 1, and 0 marks a record that readAnimations did not fill.
int g_loadCounter = 0;

constexpr const char* kObjectAnimationScope = "KF Memory Container";

// Saves the reader's handlers and clears them for this load; puts the saved set back on every exit path.
class HandlerScope
{
public:
    HandlerScope()
    {
        // Saving must come first: clearing before it would store the empty set, and the destructor
        // would then restore nothing of the caller's.
        saveCallbacks();
        clearCallbacks();
    }
    ~HandlerScope() { restoreCallbacks(); }
    HandlerScope(const HandlerScope&) = delete;
    HandlerScope& operator=(const HandlerScope&) = delete;
};

// A failed read leaves the file cached; it is dropped so that a mended file is read afresh.
class FileScope
{
public:
    // Counting the exceptions in flight, rather than asking whether there is one, keeps a load
    // that runs during another unwinding correct. Started at a count of 1, it ends normally at 1
    // and keeps the file; if the load itself throws, the count is 2 and the file is dropped.
    FileScope() : m_exceptions(std::uncaught_exceptions()) {}
    ~FileScope()
    {
        if (std::uncaught_exceptions() > m_exceptions) {
            closeFile();
        }
    }
    FileScope(const FileScope&) = delete;
    FileScope& operator=(const FileScope&) = delete;

private:
    int m_exceptions;
};

// The directory of a name as the file layer resolves it, and its bare file name.
struct SplitPath
{
    explicit SplitPath(const char* name)
    {
        // Directory and file name are both cut from the resolved name, so they fit together.
        // Callers build this before changing directory, and the full name stays usable for
        // messages afterwards.
        full = File.getFullPathName(name);
        directory = File.getPath(full.c_str());
        file = File.getFilename(full.c_str());
        if (directory.empty()) {
            // A name without a directory part means the current one; the directory change that
            // follows needs something it can enter.
            directory = ".";
        }
    }
    std::os full;
    std::os directory;
    std::os file;
};

float lengthOf(const M_Vector3Template<float>& v)
{
    // The squared length times its inverse square root is the length: (3, 4, 0) gives 25 * 1/5 =
    // 5, within the accuracy of the fast root. Zero is handled apart because it has no inverse
    // root.
    const float w = v.x * v.x + v.y * v.y + v.z * v.z;
    return w > 0.0f ? w * M_fastInverseSqrt(w) : 0.0f;
}

} // namespace

void setObjectKeyframeAnimationCallback(KF_ObjectKeyframeAnimationCallback* callback)
{
    g_targetHook = callback;
}

KF_ObjectKeyframeAnimationCallback* getObjectKeyframeAnimationCallback()
{
    return g_targetHook;
}

KF_ObjectAnimation::KF_ObjectAnimation()
{
    reset();
    // reset leaves the flag false, and clear returns at once while it is false. Setting it here
    // lets the destructor free nodes and tracks that were added by hand, without any load.
    m_loaded = true;
}

KF_ObjectAnimation::KF_ObjectAnimation(const KF_ObjectAnimation& source) : KF_ObjectAnimation()
{
    // The delegated constructor has finished by now, so if this throws, the destructor still runs.
    // copyFrom has already cleared the object by then, which makes that second clear a no-op.
    copyFrom(source, false, nullptr);
}

KF_ObjectAnimation::~KF_ObjectAnimation()
{
    clear();
}

void KF_ObjectAnimation::copyFrom(const KF_ObjectAnimation& source, bool duplicateNodes,
                                  const KF_MemoryContainer* materials)
{
    // Without this test the clear below would empty the source before it could be copied.
    if (&source == this) {
        return;
    }
    // The former contents go before copying starts, so a failed copy leaves an empty object and
    // not the old one.
    clear();
    try {
        clone(source, duplicateNodes, materials);
    } catch (...) {
        clear();
        throw;
    }
}

// Expects an object that has just been cleared: nodes and records are matched to the source's by
// position, which works only when both start at 0. On a throw the partial result stays behind for
// copyFrom to clear.
void KF_ObjectAnimation::clone(const KF_ObjectAnimation& source, bool duplicateNodes,
                               const KF_MemoryContainer* materials)
{
    O_MemoryScope scope(kObjectAnimationScope);
    // Set before anything is allocated; otherwise the clear in copyFrom's handler would return
    // early and leak what had been built.
    m_loaded = true;
    // A given material set wins over the source's own. With neither, an empty container is made,
    // so a clone has one even where its source had none.
    const KF_MemoryContainer* from = materials ? materials : source.m_sharedData;
    m_sharedData = from ? new KF_MemoryContainer(*from) : new KF_MemoryContainer();
    m_ownsSharedData = true;

    setName(O_STR("%s (clone)", source.getName()));
    setFlags(source.getFlags());
    m_crossMode = source.m_crossMode;
    m_explicitSphere = source.m_explicitSphere;
    m_explicitBox = source.m_explicitBox;
    m_sphereRadius = source.m_sphereRadius;
    m_boxMin = source.m_boxMin;
    m_boxMax = source.m_boxMax;
    m_boundingRadius = source.m_boundingRadius;
    m_boundingBoxMin = source.m_boundingBoxMin;
    m_boundingBoxMax = source.m_boundingBoxMax;
    m_lastAnimationIndex = source.m_lastAnimationIndex;

    // Copies are registered in the source's order, so node i here corresponds to node i there. The
    // tracks further down are copied by index and rely on this.
    for (P_VirtualObject* original : source.m_nodes) {
        P_VirtualObject* node = nullptr;
        if (duplicateNodes) {
            node = new P_VirtualObject();
            try {
                node->duplicate(*original);
            } catch (...) {
                // The node is not in m_nodes yet, so clear would not find it; it has to be deleted
                // here.
                delete node;
                throw;
            }
        } else {
            node = new P_VirtualObject(*original);
        }
        // Parents are found by name among the nodes copied so far: the file lists a parent before its children.
        P_ObjectContainer* parent = this;
        // A container whose name is not among the copied nodes, or no container at all, makes the
        // node a direct child of this object.
        if (const P_ObjectContainer* container = original->getContainer()) {
            if (P_VirtualObject* copy = findNode(container->getName())) {
                parent = copy;
            }
        }
        node->addTo(parent);
        addNode(node);
        // Must follow the creation of the clone's container: the copied node is moved from the
        // source's materials to the clone's own.
        m_sharedData->rebindMaterials(node, source.m_sharedData);
    }

    // Records are built blank instead of being copied whole. A plain copy would hold track
    // pointers without having counted them, and a clear after a failure would then release holders
    // that were never taken.
    m_records.assign(source.m_records.size(), KF_AnimationRecord());
    for (std::size_t r = 0; r < source.m_records.size(); ++r) {
        const KF_AnimationRecord& original = source.m_records[r];
        KF_AnimationRecord& record = m_records[r];
        record.frameRate = original.frameRate;
        record.frameCount = original.frameCount;
        record.loopStart = original.loopStart;
        // The clone plays from the first key whatever the source had reached.
        record.tracks.assign(original.tracks.size(), nullptr);
        record.searchStarts.assign(original.tracks.size(), 0);
        record.loadStamp = original.loadStamp;
        for (std::size_t i = 0; i < original.tracks.size(); ++i) {
            // Pointer and holder go in together, so each non-null entry is backed by a count
            // whenever clear may run. The keyframe data itself is shared with the source.
            record.tracks[i] = original.tracks[i];
            if (record.tracks[i]) {
                record.tracks[i]->addHolder();
            }
        }
        record.trackCount = original.trackCount;
    }
    // Positions refer to places in m_records, and the records were copied in the same order, so
    // the map is valid unchanged.
    m_positions = source.m_positions;
}

// Adds to the object without clearing it: nodes, materials and other animations stay, while an
// index that is already in use gets its animation replaced. Only the first block of the given name
// is read.
void KF_ObjectAnimation::readScriptParameters(O_Script* script, const char* blockName, bool withFloatKeys)
{
    O_MemoryScope scope(kObjectAnimationScope);
    // The caller's block sits among others, and its animations carry blocks of their own for other readers.
    const O_Script::Blocks outer[] = {{blockName, 0, O_Script::kAny}, {}};
    script->blockCheck(outer, false);
    // The block is optional (items without an animation set): absent, there is nothing to add.
    if (script->count(blockName) == 0) {
        return;
    }
    O_ScriptLock lock(script, blockName, 0);
    const O_Script::Blocks inner[] = {{"animation", 0, O_Script::kAny}, {}};
    script->blockCheck(inner, false);
    readAnimations(script, withFloatKeys);
}

void KF_ObjectAnimation::replaceSharedData(const KF_MemoryContainer* materials)
{
    if (!materials) {
        return;
    }
    O_MemoryScope scope(kObjectAnimationScope);
    // Held by the smart pointer until the swap, so a throw from a check frees the new container
    // and leaves the object with its old one.
    std::unique_ptr<KF_MemoryContainer> fresh(new KF_MemoryContainer(*materials));
    // Every node is checked before any is rebound, so that a set lacking a used material changes nothing.
    for (P_VirtualObject* node : m_nodes) {
        fresh->checkRebind(node, m_sharedData);
    }
    for (P_VirtualObject* node : m_nodes) {
        fresh->rebindMaterials(node, m_sharedData);
    }
    // The old container goes last because the rebinding above still takes it as the set the nodes
    // are bound to. One that is not owned is only let go.
    if (m_ownsSharedData) {
        delete m_sharedData;
    }
    m_sharedData = fresh.release();
    m_ownsSharedData = true;
}

void KF_ObjectAnimation::loadMaterials(KF_MemoryContainer* target, const char* path)
{
    O_MemoryScope scope(kObjectAnimationScope);
    const SplitPath split(path);
    O_FileDirectoryChange into(split.directory.c_str());
    {
        HandlerScope handlers;
        FileScope file;
        KF_ObjectAnimationMaterialListCallback materials(*target, split.full.c_str());
        setMaterialListCallback(&materials);
        readFile(split.file.c_str(), true);
        // The handler is a local object and must be unregistered before it is destroyed. When the
        // read throws, HandlerScope replaces the registration instead.
        setMaterialListCallback(nullptr);
    }
    if (target->getMaterialCount() == 0) {
        O_Exception::raise<KF_Exception_MaterialNotFound>("KF2: File \"%s\" didn't contain any materials",
                                                          o_printable(path).c_str());
    }
}

// Only forgets: it frees nothing, so clear has to release nodes, tracks and materials first. The
// object's name and flags are left as they are.
void KF_ObjectAnimation::reset()
{
    m_loaded = false;
    m_sharedData = nullptr;
    m_ownsSharedData = false;
    m_nodes.clear();
    m_nodesByLowerName.clear();
    m_nodesByName.clear();
    m_nodeIndices.clear();
    m_lastAnimationIndex = -1;
    m_records.clear();
    m_positions.clear();
    m_crossMode = kCrossLinear;
    m_explicitSphere = false;
    m_explicitBox = false;
    m_sphereRadius = FLT_MAX;
    m_boxMin = M_Vector3Template<float>(FLT_MAX, FLT_MAX, FLT_MAX);
    m_boxMax = m_boxMin;
}

void KF_ObjectAnimation::clear()
{
    if (!m_loaded) {
        return;
    }
    if (m_ownsSharedData) {
        delete m_sharedData;
    }
    m_sharedData = nullptr;
    // Runs from the last node to the first. Parents are registered before their children, so each
    // child is taken out and deleted while its parent still exists. With three nodes i takes 2, 1,
    // 0; with none the body is skipped.
    for (std::size_t i = m_nodes.size(); i-- > 0;) {
        m_nodes[i]->remove();
        delete m_nodes[i];
    }
    m_nodes.clear();
    for (KF_AnimationRecord& record : m_records) {
        for (KF_NodeKeyframes*& track : record.tracks) {
            // Tracks may be shared with clones; this gives up one holder for each entry, and the
            // data is deleted only with the last one.
            releaseTrack(track);
            track = nullptr;
        }
    }
    reset();
}

void KF_ObjectAnimation::load(O_Script* script, const char* blockName, KF_MeshCallback* meshCallback,
                              bool withFloatKeys)
{
    O_MemoryScope scope(kObjectAnimationScope);
    clear();
    try {
        // Set before the first step that can throw, so that the clear in the handler does its work
        // on a half-loaded object.
        m_loaded = true;
        setName(O_STR("%s, %s", script->staticNesting(), blockName));
        // The object's block must stand once; the blocks beside it are the owner's of the file (the other pages of
        // the graphic novel's pages, for one), none of this reader's concern.
        const O_Script::Blocks outer[] = {{blockName, 1, 1}, {}};
        script->blockCheck(outer, false);
        O_ScriptLock lock(script, blockName, 0);
        // Checked after the lock, so it applies to the blocks inside the object's own block and
        // not to its neighbours.
        script->blockCheck(getObjectBlocks(), true);
        // The description has to come before the animations: attachTrack finds nodes by name, and
        // they exist only once the meshes have been read.
        readDescription(script, meshCallback);
        readAnimations(script, withFloatKeys);
    } catch (...) {
        clear();
        throw;
    }
}

// Differs from load in how the block is found: the caller has already chosen it by position, so no
// check on the number of blocks of one name is made, and the object's name uses the name found at
// that position.
void KF_ObjectAnimation::loadByIndex(O_Script* script, unsigned blockIndex, KF_MeshCallback* meshCallback,
                                     bool withFloatKeys)
{
    O_MemoryScope scope(kObjectAnimationScope);
    clear();
    try {
        m_loaded = true;
        const int index = static_cast<int>(blockIndex);
        setName(O_STR("%s, %s", script->staticNesting(), script->getBlockName(index)));
        O_ScriptLock lock(script, index);
        script->blockCheck(getObjectBlocks(), true);
        readDescription(script, meshCallback);
        readAnimations(script, withFloatKeys);
    } catch (...) {
        clear();
        throw;
    }
}

void KF_ObjectAnimation::readDescription(O_Script* script, KF_MeshCallback* meshCallback)
{
    // Fills the description that getObjectDescription returns; the lines below read it, so the
    // parse must come first.
    script->parse(getGeometryVariables(), "geometry", 0, true);
    const KF_ObjectDescription& d = getObjectDescription();
    const SplitPath path(d.exportData);
    O_FileDirectoryChange into(path.directory.c_str());
    {
        HandlerScope handlers;
        FileScope file;
        openFile(path.file.c_str());
        m_sharedData = new KF_MemoryContainer();
        m_ownsSharedData = true;

        // The file is read twice, each time with one handler set. The first pass collects all
        // materials, so they are complete before the second delivers a mesh; unsetting the handler
        // in between keeps the second pass from adding them again.
        KF_ObjectAnimationMaterialListCallback materials(*m_sharedData, path.full.c_str());
        setMaterialListCallback(&materials);
        readFile(path.file.c_str(), false);
        setMaterialListCallback(nullptr);

        KF_ObjectAnimationMeshCallback meshes(*this, path.full.c_str());
        setMeshCallback(meshCallback ? meshCallback : &meshes);
        readFile(path.file.c_str(), false);
        setMeshCallback(nullptr);
        closeFile();
    }

    // The comparison is exact, including case: "Linear" is rejected. It runs after the geometry is
    // read, so on a bad value the object already holds nodes, and the loader's handler clears
    // them.
    if (std::strcmp(d.crossMode, "linear") == 0) {
        m_crossMode = kCrossLinear;
    } else if (std::strcmp(d.crossMode, "normalized") == 0) {
        m_crossMode = kCrossNormalized;
    } else if (std::strcmp(d.crossMode, "orthonormalized") == 0) {
        m_crossMode = kCrossOrthonormalized;
    } else {
        O_Exception::raise<KF_Exception_InvalidScriptParameter>(
            "KF2: Invalid parameter in %s: %s",
            O_STR("%s %s", o_printable(script->getScriptName()).c_str(), o_printable(script->staticNesting()).c_str()),
            "\"CrossMode\" can only take values \"linear\", \"normalized\" and \"orthonormalized\"!");
    }
    setBoundingVolumes(d);
}

// Turns the description into flags and volumes. A value of -1 means unset: an enabled volume left
// unset is automatic, one with values is explicit.
void KF_ObjectAnimation::setBoundingVolumes(const KF_ObjectDescription& d)
{
    m_boxMin = M_Vector3Template<float>(d.boundingBoxMin[0], d.boundingBoxMin[1], d.boundingBoxMin[2]);
    m_boxMax = M_Vector3Template<float>(d.boundingBoxMax[0], d.boundingBoxMax[1], d.boundingBoxMax[2]);
    m_sphereRadius = d.boundingSphereRadius;
    m_explicitBox = false;
    m_explicitSphere = false;
    bool automatic = false;
    if (d.enableBoundingBox == 1) {
        setFlag(FLAG_FIXED_BOX);
        bool allUnset = true;
        for (int i = 0; i < 3; ++i) {
            // All six numbers must be -1 for the box to count as unset. Minimum (-1, -1, -1) with
            // maximum (1, 1, 1) is therefore an explicit box.
            allUnset = allUnset && d.boundingBoxMin[i] == -1.0f && d.boundingBoxMax[i] == -1.0f;
        }
        if (allUnset) {
            automatic = true;
        } else {
            m_explicitBox = true;
        }
    } else {
        clearFlag(FLAG_FIXED_BOX);
    }
    if (d.enableBoundingSphere == 1) {
        setFlag(FLAG_FIXED_SPHERE);
        if (d.boundingSphereRadius == -1.0f) {
            automatic = true;
        } else {
            m_explicitSphere = true;
        }
    } else {
        clearFlag(FLAG_FIXED_SPHERE);
    }
    constexpr std::uint16_t kAutomatic = 0x1000;
    // One automatic volume is enough to stop here, even if the other is explicit; the inherited
    // bounding members are then not written.
    if (automatic) {
        setFlag(kAutomatic);
        return;
    }
    clearFlag(kAutomatic);
    // With just one explicit volume the other is derived from it. A box from (-1, -2, -2) to (2,
    // 4, 4) has corner lengths 3 and 6 and gives radius 6; a sphere of radius 5 gives a box from
    // -5 to 5 on each axis.
    if (m_explicitBox && !m_explicitSphere) {
        m_sphereRadius = std::max(lengthOf(m_boxMin), lengthOf(m_boxMax));
    } else if (m_explicitSphere && !m_explicitBox) {
        const float r = m_sphereRadius;
        m_boxMin = M_Vector3Template<float>(-r, -r, -r);
        m_boxMax = M_Vector3Template<float>(r, r, r);
    }
    setFlag(FLAG_EXPLICIT_SPHERE);
    // A derived volume keeps its explicit flag false, so the getters pass the question to the base
    // class. That is why the values are copied to the inherited members too.
    m_boundingRadius = m_sphereRadius;
    m_boundingBoxMin = m_boxMin;
    m_boundingBoxMax = m_boxMax;
}

void KF_ObjectAnimation::readAnimations(O_Script* script, bool withFloatKeys)
{
    const int n = script->count("animation");
    if (n == 0) {
        return;
    }
    // One record is added for each block, up front. With 2 records and 3 blocks the list grows to
    // 5, and the blocks own places 2, 3 and 4.
    int position = static_cast<int>(m_records.size());
    m_records.resize(m_records.size() + static_cast<std::size_t>(n));

    HandlerScope handlers;
    FileScope file;
    KF_ObjectAnimationKeyframeCallback keyframes(*this, script, withFloatKeys);
    setKeyframeAnimationCallback(&keyframes);
    for (int i = 0; i < n; ++i) {
        int index = 0;
        char fileName[KF_ObjectDescription::kTextCapacity] = {};
        const O_Script::Variables variables[] = {
            {"index", &index, nullptr, O_Script::t_int, 0},
            {"filename", fileName, nullptr, O_Script::t_string, sizeof fileName},
            {},
        };
        script->parse(variables, "animation", i, true);
        const SplitPath path(fileName);
        O_FileDirectoryChange into(path.directory.c_str());
        // Reading an index again replaces it. Releasing the old tracks first keeps nodes that the
        // new file does not animate from holding on to old keys, and a track count of 0 lets the
        // first new track set rate and loop start.
        if (hasAnimation(index)) {
            clearAnimation(index);
        }
        // An index read before keeps its record; the record made for this block stays empty.
        const int at = m_positions.emplace(index, position).first->second;
        KF_AnimationRecord& record = m_records[static_cast<std::size_t>(at)];
        fitToNodes(record);
        // A reused record's search starts could lie beyond the new tracks' keys.
        std::fill(record.searchStarts.begin(), record.searchStarts.end(), 0);
        record.loadStamp = ++g_loadCounter;
        // One handler serves all the files, so it must be told the index and the file before each
        // read.
        keyframes.setAnimation(index, path.full.c_str());
        m_lastAnimationIndex = std::max(m_lastAnimationIndex, index);
        readFile(path.file.c_str(), false);
        // Advances even when the index was known already, so later blocks keep to their own
        // places.
        ++position;
    }
    closeFile();
}

// Grows the per-node lists to the node count and never shrinks them. A record with 10 entries in
// an object of 12 nodes gets two null tracks and two search starts of 0.
void KF_ObjectAnimation::fitToNodes(KF_AnimationRecord& record) const
{
    const std::size_t n = std::max(m_nodes.size(), record.tracks.size());
    record.tracks.resize(n, nullptr);
    record.searchStarts.resize(n, 0);
}

void KF_ObjectAnimation::addNode(P_VirtualObject* node)
{
    // Taken before the node is appended, so it is the node's place in m_nodes. A node must be
    // registered only once: clear deletes each entry of that list.
    const int index = static_cast<int>(m_nodes.size());
    m_nodeIndices.emplace(node, index);
    m_nodes.push_back(node);
    const std::os name = node->getName();
    // emplace keeps an existing entry, so a second node of the same name can be reached by index
    // but not by name. "Head" and "head" are two entries here but share one in the lower-case map,
    // where the first added wins.
    m_nodesByName.emplace(name, node);
    m_nodesByLowerName.emplace(o_strlower(name), node);
}

int KF_ObjectAnimation::getNodeIndex(P_VirtualObject* node) const
{
    const auto it = m_nodeIndices.find(node);
    // An unknown node gives -1, which must not reach a list as an index. attachTrack and
    // detachTrack can skip the test because their node comes from the name map, and addNode fills
    // both.
    return it == m_nodeIndices.end() ? -1 : it->second;
}

int KF_ObjectAnimation::getNodeCount()
{
    return static_cast<int>(m_nodes.size());
}

P_VirtualObject* KF_ObjectAnimation::getNode(int index)
{
    // Callers stay below getNodeCount; the per-frame paths pay for no check in release builds.
    assert(index >= 0 && static_cast<std::size_t>(index) < m_nodes.size());
    return m_nodes[static_cast<std::size_t>(index)];
}

P_VirtualObject* KF_ObjectAnimation::findNodeNoCase(const std::os& name) const
{
    // The name is lowered by the same function that addNode uses for the keys; the two must stay
    // in step.
    const auto it = m_nodesByLowerName.find(o_strlower(name));
    return it == m_nodesByLowerName.end() ? nullptr : it->second;
}

P_VirtualObject* KF_ObjectAnimation::findNodeNoCase(const char* name) const
{
    return findNodeNoCase(std::os(name ? name : ""));
}

P_VirtualObject* KF_ObjectAnimation::findNode(const std::os& name) const
{
    const auto it = m_nodesByName.find(name);
    return it == m_nodesByName.end() ? nullptr : it->second;
}

P_VirtualObject* KF_ObjectAnimation::findNode(const char* name) const
{
    // A string must not be built from a null pointer, so null is looked up as an empty name.
    return findNode(std::os(name ? name : ""));
}

KF_AnimationRecord* KF_ObjectAnimation::recordOf(int animation)
{
    const auto it = m_positions.find(animation);
    return it == m_positions.end() ? nullptr : &m_records[static_cast<std::size_t>(it->second)];
}

const KF_AnimationRecord* KF_ObjectAnimation::getAnimationRecord(int animation) const
{
    // The result points into m_records. Fetch it again after a load, a clear or a track attached
    // under a new index, since these change that list.
    const auto it = m_positions.find(animation);
    return it == m_positions.end() ? nullptr : &m_records[static_cast<std::size_t>(it->second)];
}

KF_AnimationRecord& KF_ObjectAnimation::createRecord(int animation)
{
    if (KF_AnimationRecord* record = recordOf(animation)) {
        return *record;
    }
    // The size before appending is the place the new record will have. The returned reference
    // holds only until the list grows again.
    m_positions.emplace(animation, static_cast<int>(m_records.size()));
    m_records.emplace_back();
    m_lastAnimationIndex = std::max(m_lastAnimationIndex, animation);
    return m_records.back();
}

// Gives up one holder. A count of 1 is the caller's own, so the track is deleted; so is a track
// that nobody has counted yet.
void KF_ObjectAnimation::releaseTrack(KF_NodeKeyframes* track)
{
    if (!track) {
        return;
    }
    if (track->getHolderCount() <= 1) {
        delete track;
    } else {
        track->removeHolder();
    }
}

bool KF_ObjectAnimation::attachTrack(const char* nodeName, int animation, KF_NodeKeyframes* track)
{
    P_VirtualObject* node = findNode(nodeName);
    if (!node || !track) {
        return false;
    }
    // Detaching first also matters for the figures below: if the replaced track was the
    // animation's only one, the count falls to 0 and the new track sets rate and loop start
    // afresh.
    detachTrack(nodeName, animation);
    KF_AnimationRecord& record = createRecord(animation);
    fitToNodes(record);
    const KF_MatrixKeys* keys = track->getKeys();
    if (record.trackCount < 1) {
        record.loopStart = keys ? static_cast<int>(keys->loopStart) : 0;
        record.frameRate = track->getFrameRate();
    }
    // The longest track decides: tracks of 30 and 45 frames give 45. A track without keys counts
    // as 0.
    record.frameCount = std::max(record.frameCount, keys ? keys->frameCount : 0);
    // In range because fitToNodes has just stretched the list to at least the node count.
    record.tracks[static_cast<std::size_t>(getNodeIndex(node))] = track;
    track->addHolder();
    ++record.trackCount;
    return true;
}

void KF_ObjectAnimation::detachTrack(const char* nodeName, int animation)
{
    P_VirtualObject* node = findNode(nodeName);
    KF_AnimationRecord* record = recordOf(animation);
    if (!node || !record) {
        return;
    }
    const std::size_t index = static_cast<std::size_t>(getNodeIndex(node));
    // The record may be older than the node, in which case its list is too short to have an entry
    // for it.
    if (index >= record->tracks.size() || !record->tracks[index]) {
        return;
    }
    // Tests the old count and lowers it in either case; an old value of 1 means the last track is
    // leaving.
    if (record->trackCount-- == 1) {
        record->frameCount = 0;
        record->frameRate = 0;
    }
    releaseTrack(record->tracks[index]);
    record->tracks[index] = nullptr;
    // Starting from 0 lets the length fall: when the 45-frame track leaves one of 30 behind, the
    // result is 30.
    record->frameCount = 0;
    for (const KF_NodeKeyframes* track : record->tracks) {
        if (track && track->getKeys()) {
            record->frameCount = std::max(record->frameCount, track->getKeys()->frameCount);
        }
    }
}

// Empties the animation but keeps its record and its entry in m_positions, so the index can be
// filled again in the same place and getAnimationRecord still returns a record for it.
void KF_ObjectAnimation::clearAnimation(int animation)
{
    KF_AnimationRecord* record = recordOf(animation);
    if (!record) {
        return;
    }
    for (KF_NodeKeyframes*& track : record->tracks) {
        releaseTrack(track);
        track = nullptr;
    }
    record->frameRate = 0;
    record->frameCount = 0;
    record->loopStart = 0;
    record->trackCount = 0;
}

float KF_ObjectAnimation::getBoundingRadius()
{
    // Only a radius given in the description is answered here; one derived from an explicit box
    // comes from the base class.
    return m_explicitSphere ? m_sphereRadius : P_BaseObject::getBoundingRadius();
}

const M_Vector3Template<float>& KF_ObjectAnimation::getBoundingBoxMin()
{
    return m_explicitBox ? m_boxMin : P_BaseObject::getBoundingBoxMin();
}

const M_Vector3Template<float>& KF_ObjectAnimation::getBoundingBoxMax()
{
    return m_explicitBox ? m_boxMax : P_BaseObject::getBoundingBoxMax();
}

bool KF_ObjectAnimation::executeAlways()
{
    // Objects without an explicit volume leave the flag untouched. With one, a missing camera
    // counts as out of view.
    if (m_explicitSphere || m_explicitBox) {
        constexpr std::uint16_t kInView = 0x10;
        P_Camera* camera = getCamera();
        if (camera && isInsideViewVolume(camera)) {
            setFlag(kInView);
        } else {
            clearFlag(kInView);
        }
    }
    return false;
}

void KF_ObjectAnimation::dump(bool recursive) const
{
    for (const P_VirtualObject* node : m_nodes) {
        node->dump(recursive);
    }
    P_BaseObject::dump(recursive);
}

void KF_ObjectAnimation::addToTextureMemory()
{
    // The container is null in an object that was cleared or filled by hand. This and the texture
    // calls below then do nothing or answer false or zero.
    if (m_sharedData) {
        m_sharedData->addTexturesToTextureMemory();
    }
}

bool KF_ObjectAnimation::hasTextureAnimation(const std::os& name)
{
    return m_sharedData && m_sharedData->hasTextureAnimation(name);
}

bool KF_ObjectAnimation::hasTextureAnimationLayer(const std::os& name, int layer)
{
    // What this class calls a layer is an entry in the container; the number is passed on
    // unchanged.
    return m_sharedData && m_sharedData->hasTextureAnimationEntry(name, layer);
}

int KF_ObjectAnimation::getTextureAnimationCount()
{
    return m_sharedData ? m_sharedData->getTextureAnimationCount() : 0;
}

int KF_ObjectAnimation::getTextureAnimationLayerCount(const std::os& name)
{
    return m_sharedData ? m_sharedData->getTextureAnimationEntryCount(name) : 0;
}

int KF_ObjectAnimation::getTextureAnimationFrameCount(const std::os& name, int layer)
{
    return m_sharedData ? m_sharedData->getTextureAnimationFrameCount(name, layer) : 0;
}

float KF_ObjectAnimation::getTextureAnimationLength(const std::os& name, int layer)
{
    return m_sharedData ? m_sharedData->getTextureAnimationLength(name, layer) : 0.0f;
}

float KF_ObjectAnimation::getTextureAnimationFrameRate(const std::os& name, int layer)
{
    return m_sharedData ? m_sharedData->getTextureAnimationFrameRate(name, layer) : 0.0f;
}

void KF_ObjectAnimation::setTextureAnimationFrameRate(const std::os& name, int layer, float rate)
{
    if (m_sharedData) {
        m_sharedData->setTextureAnimationFrameRate(name, layer, rate);
    }
}

bool KF_ObjectAnimation::setTextureAnimationTime(const std::os& name, float time)
{
    // False has two sources: no container, or a false answer from the container itself.
    return m_sharedData && m_sharedData->setTextureAnimationTime(name, time);
}

bool KF_ObjectAnimation::setTextureAnimationFrame(const std::os& name, float frame)
{
    return m_sharedData && m_sharedData->setTextureAnimationFrame(name, frame);
}

} // namespace KF2
