/*
 * Moves a skinned mesh with the bones of a skeleton. An instance holds a skin object with the
 * meshes, its KF_SkinData and a reference-counted skeleton that several instances may share; load,
 * loadSkin, combine and copyFrom put these together and end in bindSkin, which poses both at frame
 * 0 and stores the inverse bind matrices. Animation calls then move only the bones, and
 * executeAlways turns the bones' transforms into the matrices the meshes read. Texture animation
 * goes to the skin object instead. KF_SkinMeshCallback writes each vertex's bone indices and
 * weights while the skin loads.
 */
#include "kf2/KF_VertexAnimation.h"

#include "kf2/KF_Exception.h"
#include "kf2/KF_MemoryContainer.h"
#include "kf2/KF_ObjectAnimation.h"
#include "kf2/KF_ObjectAnimationCallbacks.h"
#include "kf2/KF_SkinData.h"

#include "O_Memory.h"
#include "O_Script.h"
#include "O_String.h"
#include "O_System.h"
#include "P_Camera.h"
#include "P_DriverException.h"
#include "P_Primitive.h"
#include "P_VertexFormat.h"
#include "P_VirtualObject.h"

#include <algorithm>

namespace KF2 {

namespace {

constexpr const char* kVertexAnimationScope = "KF Memory Container";
using M43 = M_Matrix4x3Template<float>;

[[noreturn]] void invalidGeometry(const char* what)
{
    O_Exception::raise<KF_Exception_InvalidGeometry>("KF2: Invalid Geometry: %s", what);
}

// The node's world transform and its inverse, recomputed when the engine marked them stale.
const M43& worldOf(P_BaseObject* node)
{
    node->calculateObjectToWorldMatrix();
    return node->getObjectToWorld();
}

const M43& inverseWorldOf(P_BaseObject* node)
{
    node->calculateObjectToWorldMatrix();
    return node->getWorldToObject();
}

} // namespace

KF_VertexAnimation::KF_VertexAnimation() = default;

// Delegates to the default constructor, so the object counts as constructed before copyFrom runs
// and its destructor is called if copyFrom throws.
KF_VertexAnimation::KF_VertexAnimation(const KF_VertexAnimation& source, bool duplicateNodes) : KF_VertexAnimation()
{
    copyFrom(source, duplicateNodes);
}

KF_VertexAnimation::~KF_VertexAnimation()
{
    clear();
}

void KF_VertexAnimation::clear()
{
    // The loading methods set m_loaded before they acquire anything; set later, a failure part way
    // would return here and keep the parts.
    if (!m_loaded) {
        return;
    }
    releaseSkeleton();
    releaseSkin();
    m_loaded = false;
    m_inverseBind.clear();
    m_boneMatrices.clear();
}

// Gives up one share. The holder and the skeleton go only with the last share, so other levels
// using the same bones keep them.
void KF_VertexAnimation::releaseSkeleton()
{
    if (!m_skeleton) {
        return;
    }
    if (--m_skeleton->references == 0) {
        m_skeleton->skeleton->remove();
        delete m_skeleton->skeleton;
        delete m_skeleton;
    }
    m_skeleton = nullptr;
}

void KF_VertexAnimation::releaseSkin()
{
    if (m_skin) {
        m_skin->remove();
        delete m_skin;
        m_skin = nullptr;
    }
    delete m_skinData;
    m_skinData = nullptr;
}

void KF_VertexAnimation::setSkeleton(const KF_ObjectAnimation& source)
{
    releaseSkeleton();
    auto* holder = new KF_SharedSkeleton();
    try {
        holder->skeleton = new KF_ObjectAnimation(source);
    } catch (...) {
        // m_skeleton does not point at the holder yet, so clear() could not free it.
        delete holder;
        throw;
    }
    holder->references = 1;
    m_skeleton = holder;
    // The bones only carry transforms; they are never drawn.
    KF_ObjectAnimation* skeleton = holder->skeleton;
    skeleton->enable(false);
    for (int i = 0; i < skeleton->getNodeCount(); ++i) {
        skeleton->getNode(i)->enable(false);
    }
    skeleton->addTo(this);
}

// Takes a share in the other's skeleton, not a copy: posing it through one object poses it for all
// who share it. If the other has none, this one ends with none.
void KF_VertexAnimation::shareSkeleton(const KF_VertexAnimation& other)
{
    releaseSkeleton();
    m_skeleton = other.m_skeleton;
    if (m_skeleton) {
        ++m_skeleton->references;
    }
}

// Builds a level with its own copy of the skeleton, the skin from the script block and then the
// binding. The skeleton has to come before readSkin, whose checks compare the skin data with it.
void KF_VertexAnimation::load(const KF_ObjectAnimation& skeletonSource, O_Script* script, int blockIndex)
{
    O_MemoryScope scope(kVertexAnimationScope);
    clear();
    try {
        m_loaded = true;
        setName(O_STR("KF_VertexAnimation %s %s %s", skeletonSource.getName(), script->staticNesting(),
                      script->getBlockName(blockIndex)));
        clearFlag(FLAG_FIXED_SPHERE);
        setSkeleton(skeletonSource);
        readSkin(script, blockIndex);
        bindSkin();
    } catch (...) {
        clear();
        throw;
    }
}

// Builds a further level on the bones of an existing one. A level without a skeleton fails in
// readSkin, as validateSkinData demands one. The level must be another object than this, because
// clear() runs before it is read.
void KF_VertexAnimation::loadSkin(const KF_VertexAnimation& level, O_Script* script, int blockIndex)
{
    O_MemoryScope scope(kVertexAnimationScope);
    clear();
    try {
        m_loaded = true;
        shareSkeleton(level);
        readSkin(script, blockIndex);
        setName(O_STR("KF_VertexAnimation %s %s", getSkeleton() ? getSkeleton()->getName() : "", m_skin->getName()));
        // Reading the skin may have marked a fixed sphere; a further level never keeps it.
        clearFlag(FLAG_FIXED_SPHERE);
        bindSkin();
    } catch (...) {
        clear();
        throw;
    }
}

// Pairs the skeleton of one object with a copy of the skin of another. validateSkinData is not run
// here, so the caller must choose two whose bones agree in number and order. Either part may be
// missing, in which case bindSkin does nothing. Both arguments must be other objects than this,
// since clear() comes first.
void KF_VertexAnimation::combine(const KF_VertexAnimation& skeletonOwner, const KF_VertexAnimation& skinSource,
                                 bool duplicateNodes)
{
    O_MemoryScope scope(kVertexAnimationScope);
    clear();
    try {
        m_loaded = true;
        shareSkeleton(skeletonOwner);
        copySkin(skinSource, duplicateNodes);
        setName(O_STR("KF_VertexAnimation %s %s", getSkeleton() ? getSkeleton()->getName() : "",
                      m_skin ? m_skin->getName() : ""));
        clearFlag(FLAG_FIXED_SPHERE);
        bindSkin();
    } catch (...) {
        clear();
        throw;
    }
}

void KF_VertexAnimation::copyFrom(const KF_VertexAnimation& source, bool duplicateNodes)
{
    // clear() would destroy the parts about to be copied.
    if (&source == this) {
        return;
    }
    O_MemoryScope scope(kVertexAnimationScope);
    clear();
    try {
        m_loaded = true;
        const char* name = source.getName();
        setName(name[0] ? O_STR("%s (clone)", name) : "KF_VertexAnimation clone(no name)");
        setFlags(source.getFlags());
        if (source.getSkeleton()) {
            // A clone gets bones of its own, so it can be posed apart from the source.
            setSkeleton(*source.getSkeleton());
        }
        copySkin(source, duplicateNodes);
        // bindSkin computes both again when skeleton and skin are present; the copies last only
        // when one is missing.
        m_inverseBind = source.m_inverseBind;
        m_boneMatrices = source.m_boneMatrices;
        bindSkin();
    } catch (...) {
        clear();
        throw;
    }
}

// Reads the skin's influences, then its meshes, from one script block. The order is fixed:
// createMesh asks for the skin data while loadByIndex runs, and validateSkinData needs the loaded
// nodes.
void KF_VertexAnimation::readSkin(O_Script* script, int blockIndex)
{
    // Stored in the member at once, so the caller's clear() frees it if a later step throws.
    m_skin = new KF_ObjectAnimation();
    {
        // The inner braces end the lock before loadByIndex is given the same block.
        O_ScriptLock lock(script, blockIndex);
        script->blockCheck(getObjectBlocks(), true);
        script->parse(getGeometryVariables(), "geometry", 0, true);
        const char* skinData = getObjectDescription().skinData;
        if (skinData[0] == '\0') {
            // Validation and the skin meshes need the influences.
            invalidGeometry(O_STR("%s %s: the \"geometry\" block names no skindata",
                                  o_printable(script->getScriptName()).c_str(),
                                  o_printable(script->staticNesting()).c_str()));
        }
        m_skinData = new KF_SkinData(skinData);
    }
    KF_SkinMeshCallback meshes(*m_skin, *this, script->getScriptName());
    m_skin->loadByIndex(script, static_cast<unsigned>(blockIndex), &meshes);
    m_skin->addTo(this);
    validateSkinData();
    setBoundingFlags();
}

void KF_VertexAnimation::copySkin(const KF_VertexAnimation& source, bool duplicateNodes)
{
    if (!source.m_skin) {
        return;
    }
    m_skin = new KF_ObjectAnimation();
    m_skin->copyFrom(*source.m_skin, duplicateNodes);
    m_skin->accessLocalTransform() = source.m_skin->getLocalTransform();
    // The transform was written straight into the matrix, so the derived matrices have to be
    // marked stale by hand; the same goes for each node below.
    m_skin->invalidateMatrices();
    for (int i = 0; i < m_skin->getNodeCount(); ++i) {
        m_skin->getNode(i)->accessLocalTransform() = source.m_skin->getNode(i)->getLocalTransform();
        m_skin->getNode(i)->invalidateMatrices();
    }
    if (source.m_skinData) {
        m_skinData = new KF_SkinData(*source.m_skinData);
    }
    m_skin->addTo(this);
}

// Takes explicit bounds from the loaded parts, the skin's before the skeleton's. The flags are
// cleared first, so marks left by loading do not survive when neither part has explicit bounds.
void KF_VertexAnimation::setBoundingFlags()
{
    constexpr std::uint16_t kAutomatic = 0x1000;
    clearFlag(FLAG_FIXED_SPHERE | FLAG_FIXED_BOX | kAutomatic);
    KF_ObjectAnimation* skeleton = getSkeleton();
    const auto take = [this](KF_ObjectAnimation& from) {
        m_boundingRadius = from.getSphereRadius();
        m_boundingBoxMin =
            M_Vector3Template<float>(from.getBoxMinimum()[0], from.getBoxMinimum()[1], from.getBoxMinimum()[2]);
        m_boundingBoxMax =
            M_Vector3Template<float>(from.getBoxMaximum()[0], from.getBoxMaximum()[1], from.getBoxMaximum()[2]);
    };
    if (m_skin->hasExplicitSphere() || (skeleton && skeleton->hasExplicitSphere())) {
        setFlag(FLAG_FIXED_SPHERE | FLAG_EXPLICIT_SPHERE);
        take(m_skin->hasExplicitSphere() ? *m_skin : *skeleton);
    }
    if (m_skin->hasExplicitBox() || (skeleton && skeleton->hasExplicitBox())) {
        setFlag(FLAG_FIXED_BOX | FLAG_EXPLICIT_SPHERE);
        take(m_skin->hasExplicitBox() ? *m_skin : *skeleton);
    }
}

// Makes sure the file, the skin and the skeleton list the same objects in the same order. Order
// matters because a bone index in the skin data is used directly as the index of a matrix: a file
// with hip, knee is refused for a skeleton with knee, hip.
void KF_VertexAnimation::validateSkinData() const
{
    KF_ObjectAnimation* skeleton = getSkeleton();
    if (!m_skinData || !m_skin || !skeleton) {
        invalidGeometry(O_STR("\"%s\" has no skin data, skin or skeleton", o_printable(getName()).c_str()));
    }
    // Object count and name count come from separate places in the file, so both are compared. A
    // single-object file always counts as one object and so fits only a skin with one node.
    if (m_skin->getNodeCount() != m_skinData->getSkinObjectCount() ||
        m_skin->getNodeCount() != m_skinData->getSkinObjectNameCount()) {
        invalidGeometry(O_STR("Skin mesh \"%s\" and SKD number of skin objects don't match(skin %d, skd %d)",
                              o_printable(m_skin->getName()).c_str(), m_skin->getNodeCount(),
                              m_skinData->getSkinObjectNameCount()));
    }
    if (skeleton->getNodeCount() != m_skinData->getBoneCount()) {
        invalidGeometry(
            O_STR("Skeleton mesh \"%s\" and SKD number of skeleton objects don't match(skeleton %d, skd %d)",
                  o_printable(skeleton->getName()).c_str(), skeleton->getNodeCount(), m_skinData->getBoneCount()));
    }
    // The counts are equal by now, so one index is in range on both sides.
    for (int i = 0; i < m_skin->getNodeCount(); ++i) {
        if (m_skinData->getSkinObjectName(i) != m_skin->getNode(i)->getName()) {
            invalidGeometry(O_STR("Skin mesh \"%s\" objects' names and .SKD object names don't match(skin \"%s\", "
                                  "skd \"%s\")",
                                  o_printable(m_skin->getName()).c_str(),
                                  o_printable(m_skin->getNode(i)->getName()).c_str(),
                                  o_printable(m_skinData->getSkinObjectName(i)).c_str()));
        }
    }
    for (int i = 0; i < skeleton->getNodeCount(); ++i) {
        if (m_skinData->getBoneName(i) != skeleton->getNode(i)->getName()) {
            invalidGeometry(O_STR("Skeleton mesh objects names and .SKD object names don't match(skeleton %s, bone "
                                  "%s, skd %s)",
                                  o_printable(skeleton->getName()).c_str(),
                                  o_printable(skeleton->getNode(i)->getName()).c_str(),
                                  o_printable(m_skinData->getBoneName(i)).c_str()));
        }
    }
}

// Records where each bone stands relative to the skin's first node at frame 0 of animation 0.
// executeAlways later applies the inverse, so a bone that has not moved yields the identity. With
// translations along one axis only, a bone at 5 and a skin at 2 give bind 3 and inverse -3.
void KF_VertexAnimation::bindSkin()
{
    KF_ObjectAnimation* skeleton = getSkeleton();
    if (!skeleton || !m_skin) {
        return;
    }
    const std::size_t bones = static_cast<std::size_t>(skeleton->getNodeCount());
    m_boneMatrices.resize(bones, M43::identity());
    std::ov<M43*> pointers;
    for (M43& matrix : m_boneMatrices) {
        // The nodes are given these addresses, so they are collected after the resize; resizing
        // m_boneMatrices later would leave dangling pointers unless bindSkin ran again.
        pointers.push_back(&matrix);
    }
    for (int i = 0; i < m_skin->getNodeCount(); ++i) {
        m_skin->getNode(i)->setBoneMatrices(pointers);
    }

    // Both objects are put in a known pose first, as the matrices below are measured from it. On a
    // shared skeleton this resets the pose for the other levels too.
    skeleton->setAnimationFrame(0, 0.0f, nullptr);
    skeleton->setLocalTransform(M43::identity());
    m_skin->setAnimationFrame(0, 0.0f, nullptr);
    m_skin->setLocalTransform(M43::identity());

    m_inverseBind.resize(bones);
    P_BaseObject* skin0 = m_skin->getNodeCount() > 0 ? m_skin->getNode(0) : nullptr;
    for (std::size_t j = 0; j < bones; ++j) {
        M43 bind = worldOf(skeleton->getNode(static_cast<int>(j)));
        if (skin0) {
            // multiply writes into bind while reading its operands, hence the copy.
            bind.multiply(M43(bind), inverseWorldOf(skin0));
        }
        m_inverseBind[j] = bind;
        m_inverseBind[j].invert();
        // The engine runs executeAlways before every draw, so the skin never shows this value.
        m_boneMatrices[j] = bind;
    }
}

void KF_VertexAnimation::replaceSkinLoadedData(const KF_MemoryContainer* materials)
{
    O_MemoryScope scope(kVertexAnimationScope);
    if (m_skin) {
        m_skin->replaceSharedData(materials);
    }
}

// Prepares the skin for one draw: tests whether it can be seen and, if so, computes the bone
// matrices. The result is false on every path; the outcome shows in the enabled state of the first
// skin node.
bool KF_VertexAnimation::executeAlways()
{
    KF_ObjectAnimation* skeleton = getSkeleton();
    if (!m_skinData || !m_skin || !skeleton || m_skin->getNodeCount() == 0) {
        return false;
    }
    P_VirtualObject* skin0 = m_skin->getNode(0);
    // Off until the matrices are written, so each early return below leaves the node disabled.
    skin0->enable(false);
    P_Camera* camera = getCamera();
    // Explicit bounds on the skin can reject it at once, but passing them is not enough: the bone
    // test follows either way.
    if ((m_skin->hasExplicitSphere() || m_skin->hasExplicitBox()) && (!camera || !m_skin->isInsideViewVolume(camera))) {
        return false;
    }
    bool seen = false;
    // One visible bone is enough, and the search stops there.
    for (int j = 0; j < skeleton->getNodeCount() && !seen; ++j) {
        seen = skeleton->getNode(j)->isInsideViewVolume(camera);
    }
    if (!seen) {
        return false;
    }
    const M43& toSkin = inverseWorldOf(skin0);
    for (std::size_t j = 0; j < m_boneMatrices.size() && j < m_inverseBind.size(); ++j) {
        M43 boneToWorld;
        // Goes from skin space to the bone's own space by the inverse bind, to world space by the
        // bone's present transform, then back to skin space. Continuing the numbers of bindSkin, a
        // bone moved from 5 to 7 gives -3 + 7 - 2 = 2, the distance it has moved.
        boneToWorld.multiply(m_inverseBind[j], worldOf(skeleton->getNode(static_cast<int>(j))));
        m_boneMatrices[j].multiply(boneToWorld, toSkin);
    }
    skin0->enable(true);
    return false;
}

// Looks for an explicit sphere at each call, the skin's before the skeleton's; only without one
// does the base class answer.
float KF_VertexAnimation::getBoundingRadius()
{
    if (m_skin && m_skin->hasExplicitSphere()) {
        return m_skin->getBoundingRadius();
    }
    if (getSkeleton() && getSkeleton()->hasExplicitSphere()) {
        return getSkeleton()->getBoundingRadius();
    }
    return P_BaseObject::getBoundingRadius();
}

// The same order as for the radius, but decided by the explicit box, so sphere and box can come
// from different objects.
const M_Vector3Template<float>& KF_VertexAnimation::getBoundingBoxMin()
{
    if (m_skin && m_skin->hasExplicitBox()) {
        return m_skin->getBoundingBoxMin();
    }
    if (getSkeleton() && getSkeleton()->hasExplicitBox()) {
        return getSkeleton()->getBoundingBoxMin();
    }
    return P_BaseObject::getBoundingBoxMin();
}

// Must choose its source as getBoundingBoxMin does, or the two corners would belong to different
// boxes.
const M_Vector3Template<float>& KF_VertexAnimation::getBoundingBoxMax()
{
    if (m_skin && m_skin->hasExplicitBox()) {
        return m_skin->getBoundingBoxMax();
    }
    if (getSkeleton() && getSkeleton()->hasExplicitBox()) {
        return getSkeleton()->getBoundingBoxMax();
    }
    return P_BaseObject::getBoundingBoxMax();
}

void KF_VertexAnimation::dump(bool recursive) const
{
    Sys.verbose("Skin object:\n");
    if (m_skin) {
        m_skin->dump(recursive);
    }
    Sys.verbose("Skeleton object:\n");
    if (getSkeleton()) {
        getSkeleton()->dump(recursive);
    }
    P_BaseObject::dump(recursive);
}

// The skin object answers for its materials, the skeleton for everything that moves.
void KF_VertexAnimation::addToTextureMemory()
{
    if (m_skin) {
        m_skin->addToTextureMemory();
    }
}

// This and the animation calls below forward to bones() and mostly answer with a neutral value
// such as 0, false or null when there is none.
int KF_VertexAnimation::getNodeCount()
{
    return bones() ? bones()->getNodeCount() : 0;
}

P_VirtualObject* KF_VertexAnimation::getNode(int index)
{
    return bones() ? bones()->getNode(index) : nullptr;
}

int KF_VertexAnimation::getAnimationCount()
{
    return bones() ? bones()->getAnimationCount() : 0;
}

// The answer without bones is -1, because 0 is a real animation index: bindSkin poses with it.
int KF_VertexAnimation::getLastAnimationIndex()
{
    return bones() ? bones()->getLastAnimationIndex() : -1;
}

bool KF_VertexAnimation::hasAnimation(int animation)
{
    return bones() && bones()->hasAnimation(animation);
}

int KF_VertexAnimation::getAnimationFrameCount(int animation)
{
    return bones() ? bones()->getAnimationFrameCount(animation) : 0;
}

float KF_VertexAnimation::getAnimationLength(int animation)
{
    return bones() ? bones()->getAnimationLength(animation) : 0.0f;
}

float KF_VertexAnimation::getAnimationFrameRate(int animation)
{
    return bones() ? bones()->getAnimationFrameRate(animation) : 0.0f;
}

void KF_VertexAnimation::setAnimationFrameRate(int animation, float rate)
{
    if (bones()) {
        bones()->setAnimationFrameRate(animation, rate);
    }
}

// Poses the bones only; the mesh follows when executeAlways next computes the matrices.
bool KF_VertexAnimation::setAnimationTime(int animation, float time, KF_BoneSet* nodes)
{
    return bones() && bones()->setAnimationTime(animation, time, nodes);
}

bool KF_VertexAnimation::setAnimationFrame(int animation, float frame, KF_BoneSet* nodes)
{
    return bones() && bones()->setAnimationFrame(animation, frame, nodes);
}

// Without bones the pose is left as the caller passed it.
void KF_VertexAnimation::getPose(KF_Pose& pose, KF_BoneSet* nodes)
{
    if (bones()) {
        bones()->getPose(pose, nodes);
    }
}

void KF_VertexAnimation::setPose(const KF_Pose& pose)
{
    if (bones()) {
        bones()->setPose(pose);
    }
}

// Without bones this throws, unlike its neighbours, which return a neutral value or do nothing. A
// null name is printed as an empty one in the message.
KF_BoneReference KF_VertexAnimation::getBone(const char* name)
{
    if (bones()) {
        return bones()->getBone(name);
    }
    O_Exception::raise<KF_Exception_BoneNotFound>("KF2: Bone \"%s\" not found from object \"%s\"",
                                                  o_printable(name ? name : "").c_str(),
                                                  o_printable(getName()).c_str());
}

// The cross-fades and blends below do no arithmetic here; the object behind bones() does it, and
// without one they return false and change nothing.
bool KF_VertexAnimation::crossFadeTwoAnimationsByTime(KF_Pose& pose, float poseWeight, int a, float timeA,
                                                      float weightA, int b, float timeB, float weightB,
                                                      KF_BoneSet* nodes)
{
    return bones() &&
           bones()->crossFadeTwoAnimationsByTime(pose, poseWeight, a, timeA, weightA, b, timeB, weightB, nodes);
}

bool KF_VertexAnimation::crossFadePosesRelative(KF_Pose& p, float weight, KF_Pose& q, int boneIndex, KF_BoneSet* nodes)
{
    return bones() && bones()->crossFadePosesRelative(p, weight, q, boneIndex, nodes);
}

bool KF_VertexAnimation::crossFadePoses(KF_Pose& p, float weight, KF_Pose& q, KF_BoneSet* nodes)
{
    return bones() && bones()->crossFadePoses(p, weight, q, nodes);
}

bool KF_VertexAnimation::crossFadeAnimationByTime(KF_Pose& pose, float poseWeight, int animation, float time,
                                                  KF_BoneSet* nodes)
{
    return bones() && bones()->crossFadeAnimationByTime(pose, poseWeight, animation, time, nodes);
}

bool KF_VertexAnimation::blendThreeAnimationsByTime(int a, float timeA, float weightA, int b, float timeB,
                                                    float weightB, int c, float timeC, KF_BoneSet* nodes)
{
    return bones() && bones()->blendThreeAnimationsByTime(a, timeA, weightA, b, timeB, weightB, c, timeC, nodes);
}

bool KF_VertexAnimation::blendTwoAnimationsByTime(int a, float timeA, float weightA, int b, float timeB,
                                                  KF_BoneSet* nodes)
{
    return bones() && bones()->blendTwoAnimationsByTime(a, timeA, weightA, b, timeB, nodes);
}

bool KF_VertexAnimation::crossFadeTwoAnimationsByFrame(KF_Pose& pose, float poseWeight, int a, float frameA,
                                                       float weightA, int b, float frameB, float weightB,
                                                       KF_BoneSet* nodes)
{
    return bones() &&
           bones()->crossFadeTwoAnimationsByFrame(pose, poseWeight, a, frameA, weightA, b, frameB, weightB, nodes);
}

bool KF_VertexAnimation::crossFadeAnimationByFrame(KF_Pose& pose, float poseWeight, int animation, float frame,
                                                   KF_BoneSet* nodes)
{
    return bones() && bones()->crossFadeAnimationByFrame(pose, poseWeight, animation, frame, nodes);
}

bool KF_VertexAnimation::blendThreeAnimationsByFrame(int a, float frameA, float weightA, int b, float frameB,
                                                     float weightB, int c, float frameC, KF_BoneSet* nodes)
{
    return bones() && bones()->blendThreeAnimationsByFrame(a, frameA, weightA, b, frameB, weightB, c, frameC, nodes);
}

bool KF_VertexAnimation::blendTwoAnimationsByFrame(int a, float frameA, float weightA, int b, float frameB,
                                                   KF_BoneSet* nodes)
{
    return bones() && bones()->blendTwoAnimationsByFrame(a, frameA, weightA, b, frameB, nodes);
}

// Materials and their textures belong to the skin object, so the texture animation calls ask
// m_skin, not bones().
bool KF_VertexAnimation::hasTextureAnimation(const std::os& name)
{
    return m_skin && m_skin->hasTextureAnimation(name);
}

bool KF_VertexAnimation::hasTextureAnimationLayer(const std::os& name, int layer)
{
    return m_skin && m_skin->hasTextureAnimationLayer(name, layer);
}

int KF_VertexAnimation::getTextureAnimationCount()
{
    return m_skin ? m_skin->getTextureAnimationCount() : 0;
}

int KF_VertexAnimation::getTextureAnimationLayerCount(const std::os& name)
{
    return m_skin ? m_skin->getTextureAnimationLayerCount(name) : 0;
}

int KF_VertexAnimation::getTextureAnimationFrameCount(const std::os& name, int layer)
{
    return m_skin ? m_skin->getTextureAnimationFrameCount(name, layer) : 0;
}

float KF_VertexAnimation::getTextureAnimationLength(const std::os& name, int layer)
{
    return m_skin ? m_skin->getTextureAnimationLength(name, layer) : 0.0f;
}

float KF_VertexAnimation::getTextureAnimationFrameRate(const std::os& name, int layer)
{
    return m_skin ? m_skin->getTextureAnimationFrameRate(name, layer) : 0.0f;
}

void KF_VertexAnimation::setTextureAnimationFrameRate(const std::os& name, int layer, float rate)
{
    if (m_skin) {
        m_skin->setTextureAnimationFrameRate(name, layer, rate);
    }
}

bool KF_VertexAnimation::setTextureAnimationTime(const std::os& name, float time)
{
    return m_skin && m_skin->setTextureAnimationTime(name, time);
}

bool KF_VertexAnimation::setTextureAnimationFrame(const std::os& name, float frame)
{
    return m_skin && m_skin->setTextureAnimationFrame(name, frame);
}

int KF_VertexAnimation::getAnimationLoopStart(int animation)
{
    return bones() ? bones()->getAnimationLoopStart(animation) : 0;
}

float KF_VertexAnimation::getAnimationLoopStartTime(int animation)
{
    return bones() ? bones()->getAnimationLoopStartTime(animation) : 0.0f;
}

// The skin meshes: the influences of each vertex written into its bone slots.
KF_SkinMeshCallback::KF_SkinMeshCallback(KF_ObjectAnimation& object, KF_VertexAnimation& skin, const char* fileName)
    : KF_ObjectAnimationMeshCallback(object, fileName), m_skin(skin)
{}

// Builds one skin mesh during loadByIndex: finds which skin vertex each mesh vertex stands for,
// sizes the vertex format by the largest influence count among them, then writes bone indices and
// weights. The checks on the skin data come before createSkinMesh, so refused data leaves no mesh
// on the node.
P_TriangleMeshBase* KF_SkinMeshCallback::createMesh(P_VirtualObject* node, int primitive, unsigned formatCode,
                                                    int faceCount, int vertexCount, const std::ov<int>* vertexSources)
{
    const KF_SkinData* skin = m_skin.getSkinData();
    const std::os where =
        O_STR("%s, mesh \"%s\"", o_printable(m_fileName).c_str(), o_printable(node->getName()).c_str());
    if (!skin) {
        invalidGeometry(O_STR("%s: no skin data", where.c_str()));
    }
    // With a source list the vertices all belong to skin object 0: sources 4, 4, 7 make three mesh
    // vertices, of which two carry the influences of skin vertex 4. Without one, the primitive
    // number picks the object and mesh vertex i is skin vertex i.
    const bool mapped = vertexSources && !vertexSources->empty();
    const int object = mapped ? 0 : primitive;
    if (object >= skin->getSkinObjectCount()) {
        invalidGeometry(O_STR("%s: primitive %d has no skin object in the skin data (%d)", where.c_str(), primitive,
                              skin->getSkinObjectCount()));
    }
    const int available = skin->getVertexCount(object);
    std::ov<int> vertices(static_cast<std::size_t>(vertexCount));
    for (int i = 0; i < vertexCount; ++i) {
        const int v = mapped ? (*vertexSources)[static_cast<std::size_t>(i)] : i;
        if (v < 0 || v >= available) {
            invalidGeometry(O_STR("%s: vertex %d is beyond the %d vertices of skin object %d", where.c_str(), v,
                                  available, object));
        }
        vertices[static_cast<std::size_t>(i)] = v;
    }
    int most = 0;
    for (const int v : vertices) {
        most = std::max(most, skin->getInfluenceCount(object, v));
    }
    if (most > 4) {
        O_Exception::raise<P_DriverException_TooManyBonesPerVertex>("DirectX allows only 4 bones per vertex");
    }
    // The influence count is added to the format code in units of 256: with at most 3 per vertex
    // the code grows by 768, that is 0x300.
    P_SkinMesh* mesh = node->createSkinMesh(
        primitive, nullptr,
        P_VertexFormat::constructFromOldVertexFormat(formatCode + static_cast<unsigned>(most) * 256u));
    mesh->allocate(faceCount, vertexCount, false);
    mesh->lock();
    for (int i = 0; i < vertexCount; ++i) {
        const int v = vertices[static_cast<std::size_t>(i)];
        for (int k = 0; k < skin->getInfluenceCount(object, v); ++k) {
            // The index needs no translation: validateSkinData holds the file's bone order to that
            // of the skeleton, and bindSkin lays out the matrices in the same order.
            mesh->setMatrixIndex(i, k, skin->getBoneIndex(object, v, k));
            mesh->setWeight(i, k, skin->getWeight(object, v, k));
        }
    }
    mesh->unlock();
    return mesh;
}

} // namespace KF2
