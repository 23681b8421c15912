#pragma once

// The keyframe object proper: a hierarchy of engine nodes built from one keyframe file, the materials of the
// same file in the object's own container, and keyframe animations read from further files, each stored under
// a caller-chosen index. It loads from a description block (KF_VirtualObject.h); tracks are shared, counted
// objects, so that clones of one object cost one set of animation data. Posing and blending work on the
// nodes' local transforms.

#include "kf2/KF_VirtualObject.h"

#include "M_Vector3Template.h"
#include "O_String.h"

#include <map>

class O_Script;
class P_VirtualObject;

namespace KF2 {

class KF_MemoryContainer;
class KF_MeshCallback;
class KF_NodeKeyframes;

// Consulted when an animation file animates a node the object lacks. The game installs its own before a load
// (items and weapons ignore such bones, the camera path keeps the camera's track).
class KF_ObjectKeyframeAnimationCallback
{
public:
    virtual ~KF_ObjectKeyframeAnimationCallback() = default;
    // The track stays the loader's: take a holder (addHolder) to keep it.
    virtual void onTrack(int animation, KF_NodeKeyframes* track) = 0;
};

// One global hook, null at start.
void setObjectKeyframeAnimationCallback(KF_ObjectKeyframeAnimationCallback* callback);
KF_ObjectKeyframeAnimationCallback* getObjectKeyframeAnimationCallback();

// One loaded animation.
struct KF_AnimationRecord
{
    int frameRate = 0;  // of the first track attached
    int frameCount = 0; // the largest of the attached tracks
    int loopStart = 0;  // of the first track attached
    // By node index; null where the node has no track. Each held through its holder count.
    std::ov<KF_NodeKeyframes*> tracks;
    int trackCount = 0;
    // By node index: the key where the node's next evaluation starts searching, so that playing forward
    // does not search from the first key every frame.
    std::ov<int> searchStarts;
    int loadStamp = 0;
};

class KF_ObjectAnimation : public KF_VirtualObject
{
public:
    // Blend finishing: what the summed rotation rows become.
    static constexpr int kCrossLinear = 0;
    static constexpr int kCrossNormalized = 1;
    static constexpr int kCrossOrthonormalized = 2;

    KF_ObjectAnimation();
    // A clone of the source: copies of its nodes (engine copies) and of its materials, its animations through
    // the source's tracks under their holder counts.
    KF_ObjectAnimation(const KF_ObjectAnimation& source);
    KF_ObjectAnimation& operator=(const KF_ObjectAnimation&) = delete;
    ~KF_ObjectAnimation() override;

    // Makes this object a clone of the source (nothing when the source is this object). duplicateNodes makes
    // the nodes with the engine's duplicate instead of its copy constructor; materials, when given, replaces
    // the source's materials (every mesh instance is bound to the material of the same name in the copy).
    // A failure leaves the object cleared.
    void copyFrom(const KF_ObjectAnimation& source, bool duplicateNodes, const KF_MemoryContainer* materials = nullptr);
    // Reads the "animation" blocks of the named block into an object that already has its nodes (a clone
    // given the animations of one description); nothing when the block is absent. A failure keeps the
    // animations read before it.
    void readScriptParameters(O_Script* script, const char* blockName, bool withFloatKeys = false);
    // Gives the object its own copy of the materials and binds every node's mesh instances to them. A used
    // material the set lacks throws KF_Exception_InvalidGeometry before anything changes.
    void replaceSharedData(const KF_MemoryContainer* materials);
    // Reads only the material lists of a keyframe file into target (a skin's texture set). Throws
    // KF_Exception_MaterialNotFound when the file yields none; the current directory and the reader's
    // handlers are as they were on every exit.
    static void loadMaterials(KF_MemoryContainer* target, const char* path);

    // Loads the object from the named block of the script (a "geometry" block and any "animation" blocks),
    // reading the keyframe files relative to the current directory. meshCallback replaces the mesh handler
    // (skinned objects); withFloatKeys keeps the tracks' float keys. Failures leave the object cleared, the
    // current directory and the reader's handlers as they were, and pass the exception on: the script's own
    // exceptions, the file layer's, KF_Exception_* naming the file.
    void load(O_Script* script, const char* blockName, KF_MeshCallback* meshCallback = nullptr,
              bool withFloatKeys = false);
    // The same for the script's index-th block.
    void loadByIndex(O_Script* script, unsigned blockIndex, KF_MeshCallback* meshCallback = nullptr,
                     bool withFloatKeys = false);
    // Releases nodes, tracks and materials and returns to the empty state.
    void clear();
    bool isLoaded() const { return m_loaded; }

    float getSphereRadius() const { return m_sphereRadius; }
    const float* getBoxMinimum() const { return &m_boxMin.x; }
    const float* getBoxMaximum() const { return &m_boxMax.x; }
    bool hasExplicitSphere() const { return m_explicitSphere; }
    bool hasExplicitBox() const { return m_explicitBox; }
    int getCrossMode() const { return m_crossMode; }
    KF_MemoryContainer* getSharedData() const { return m_sharedData; }

    // Registers a node: its index is its position; its name becomes searchable (the first node of a name
    // wins). The object takes ownership.
    void addNode(P_VirtualObject* node);
    // The node must be registered.
    int getNodeIndex(P_VirtualObject* node) const;
    P_VirtualObject* findNodeNoCase(const std::os& name) const;
    P_VirtualObject* findNodeNoCase(const char* name) const;
    P_VirtualObject* findNode(const std::os& name) const;
    P_VirtualObject* findNode(const char* name) const;

    // Takes a holder of the track for the named node in that animation (replacing the node's former track);
    // false when no node has the name.
    bool attachTrack(const char* nodeName, int animation, KF_NodeKeyframes* track);
    void detachTrack(const char* nodeName, int animation);
    void clearAnimation(int animation);
    // Null for an index that is not loaded.
    const KF_AnimationRecord* getAnimationRecord(int animation) const;

    // P_BaseObject: explicit volumes answer for themselves, the engine's otherwise.
    float getBoundingRadius() override;
    const M_Vector3Template<float>& getBoundingBoxMin() override;
    const M_Vector3Template<float>& getBoundingBoxMax() override;
    const char* getObjectType() const override { return "KF_ObjectAnimation"; }
    bool executeAlways() override;
    void dump(bool recursive) const override;

    KF_VIRTUAL_OBJECT_OPERATIONS;

protected:
    // The steps of a load, for the loaders built on this one.
    void readDescription(O_Script* script, KF_MeshCallback* meshCallback);
    void readAnimations(O_Script* script, bool withFloatKeys);
    // Poses the nodes (of the set) at the animation's frame: weight x the track's transform, added to the
    // node's transform when add. False when the animation is not loaded.
    bool apply(int animation, float frame, float weight, bool add, KF_BoneSet* nodes);
    // Repairs the blended rotation rows of the nodes (of the set) by the cross mode.
    void finish(KF_BoneSet* nodes);

private:
    void clone(const KF_ObjectAnimation& source, bool duplicateNodes, const KF_MemoryContainer* materials);
    void reset();
    void setBoundingVolumes(const KF_ObjectDescription& d);
    KF_AnimationRecord* recordOf(int animation);
    KF_AnimationRecord& createRecord(int animation);
    static void releaseTrack(KF_NodeKeyframes* track);
    void fitToNodes(KF_AnimationRecord& record) const;

    bool m_loaded = false;
    KF_MemoryContainer* m_sharedData = nullptr;
    bool m_ownsSharedData = false;
    std::ov<P_VirtualObject*> m_nodes; // owned
    std::map<std::os, P_VirtualObject*> m_nodesByLowerName;
    std::map<std::os, P_VirtualObject*> m_nodesByName;
    std::map<P_VirtualObject*, int> m_nodeIndices;
    int m_lastAnimationIndex = -1;
    std::ov<KF_AnimationRecord> m_records;
    std::map<int, int> m_positions;
    int m_crossMode = kCrossLinear;
    bool m_explicitSphere = false;
    bool m_explicitBox = false;
    float m_sphereRadius = 0.0f;
    M_Vector3Template<float> m_boxMin;
    M_Vector3Template<float> m_boxMax;
};

} // namespace KF2
