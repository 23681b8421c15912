#include "kf2/KF_VertexAnimationLODs.h"

#include "kf2/KF_Exception.h"
#include "kf2/KF_ObjectAnimation.h"
#include "kf2/KF_VertexAnimation.h"

#include "O_Memory.h"
#include "O_Script.h"
#include "P_LODObject.h"

#include <cfloat>

namespace KF2 {

namespace {
constexpr const char* kVertexAnimationLODsScope = "KF Memory Container";
}

KF_VertexAnimationLODs::KF_VertexAnimationLODs() = default;

KF_VertexAnimationLODs::~KF_VertexAnimationLODs()
{
    clear();
}

void KF_VertexAnimationLODs::load(const KF_ObjectAnimation* skeleton, int levelCount, O_Script* script,
                                  const int* blockIndices)
{
    O_MemoryScope scope(kVertexAnimationLODsScope);
    clear();
    try {
        clearFlag(FLAG_FIXED_SPHERE);
        m_loaded = true;
        const char* firstBlock = levelCount > 0 ? script->getBlockName(blockIndices[0]) : "";
        setName(O_STR("KF_VertexAnimationLODs %s; %s, %s", skeleton ? skeleton->getName() : "", script->staticNesting(),
                      firstBlock));
        // The character factory passes the indices of the skin's "LOD" blocks, which sit among other blocks:
        // level i uses the i-th index given, for its range as for its load.
        std::ov<float> ranges;
        for (int i = 0; i < levelCount; ++i) {
            O_ScriptLock level(script, blockIndices[i]);
            script->parse(getGeometryVariables(), "geometry", 0, true);
            const float distance = getObjectDescription().distance;
            ranges.push_back(distance == 0.0f ? FLT_MAX : distance);
        }
        if (levelCount <= 0 || !skeleton) {
            m_count = 0;
            return;
        }
        m_levels.push_back(new KF_VertexAnimation());
        KF_VertexAnimation* level0 = m_levels.back();
        level0->load(*skeleton, script, blockIndices[0]);
        level0->setName(O_STR("KF_VertexAnimationLODs %d %s, %s", 0, script->staticNesting(),
                              script->getBlockName(blockIndices[0])));
        m_lodObject = new P_LODObject(levelCount);
        m_lodObject->setLODObject(0, level0, ranges[0]);
        for (int i = 1; i < levelCount; ++i) {
            m_levels.push_back(new KF_VertexAnimation());
            m_levels.back()->loadSkin(*level0, script, blockIndices[i]);
            m_lodObject->setLODObject(i, m_levels.back(), ranges[static_cast<std::size_t>(i)]);
        }
        m_lodObject->addTo(this);
        // The skeleton leaves level 0 for the wrapper: the engine walks only the level it draws, while every
        // level reads the skeleton's world transforms.
        level0->getSkeleton()->addTo(this);
        m_count = levelCount;
    } catch (...) {
        clear();
        throw;
    }
}

void KF_VertexAnimationLODs::copyFrom(const KF_VertexAnimationLODs& source, bool duplicateNodes)
{
    if (&source == this) {
        return;
    }
    O_MemoryScope scope(kVertexAnimationLODsScope);
    clear();
    try {
        clearFlag(FLAG_FIXED_SPHERE);
        m_loaded = true;
        setName(O_STR("%s (clone)", source.getName()));
        setFlags(source.getFlags());
        if (source.m_levels.empty() || !source.m_lodObject) {
            return;
        }
        m_lodObject = new P_LODObject(source.m_lodObject->getLevelCount());
        m_levels.push_back(new KF_VertexAnimation(*source.m_levels[0], duplicateNodes));
        KF_VertexAnimation* level0 = m_levels.back();
        m_lodObject->setLODObject(0, level0, source.m_lodObject->getRange(0));
        for (std::size_t i = 1; i < source.m_levels.size(); ++i) {
            m_levels.push_back(new KF_VertexAnimation());
            m_levels.back()->combine(*level0, *source.m_levels[i], duplicateNodes);
            m_lodObject->setLODObject(static_cast<int>(i), m_levels.back(),
                                      source.m_lodObject->getRange(static_cast<int>(i)));
        }
        m_lodObject->addTo(this);
        if (level0->getSkeleton()) {
            level0->getSkeleton()->addTo(this);
        }
        m_count = source.m_count;
    } catch (...) {
        clear();
        throw;
    }
}

void KF_VertexAnimationLODs::clear()
{
    if (!m_loaded) {
        return;
    }
    // Further levels first: they share level 0's skeleton, which goes with the last of them.
    for (std::size_t i = m_levels.size(); i-- > 0;) {
        if (m_lodObject) {
            m_lodObject->removeLODObject(static_cast<int>(i));
        }
        delete m_levels[i];
    }
    if (m_lodObject) {
        m_lodObject->remove();
        delete m_lodObject;
    }
    m_loaded = false;
    m_lodObject = nullptr;
    m_count = 0;
    m_levels.clear();
}

KF_VertexAnimation* KF_VertexAnimationLODs::getLOD(int level) const
{
    return m_lodObject ? dynamic_cast<KF_VertexAnimation*>(m_lodObject->getLODObject(level)) : nullptr;
}

KF_VertexAnimation* KF_VertexAnimationLODs::getUsedLOD() const
{
    return m_lodObject ? dynamic_cast<KF_VertexAnimation*>(m_lodObject->getUsedLODObject()) : nullptr;
}

int KF_VertexAnimationLODs::getLODCount() const
{
    return m_lodObject ? m_lodObject->getLevelCount() : 0;
}

KF_ObjectAnimation* KF_VertexAnimationLODs::getSkeleton() const
{
    return m_levels.empty() ? nullptr : m_levels.front()->getSkeleton();
}

void KF_VertexAnimationLODs::applyToSkins(KF_MemoryContainer* materials)
{
    for (KF_VertexAnimation* level : m_levels) {
        level->replaceSkinLoadedData(materials);
    }
}

KF_VertexAnimation* KF_VertexAnimationLODs::first() const
{
    return getLOD(0);
}

KF_VertexAnimation* KF_VertexAnimationLODs::shownLOD() const
{
    if (KF_VertexAnimation* used = getUsedLOD()) {
        return used;
    }
    return getLOD(getLODCount() - 1);
}

template <class F> bool KF_VertexAnimationLODs::everyLOD(F f)
{
    bool any = false;
    for (KF_VertexAnimation* level : m_levels) {
        any = f(*level) || any;
    }
    return any;
}

float KF_VertexAnimationLODs::getBoundingRadius()
{
    KF_ObjectAnimation* skeleton = getSkeleton();
    return skeleton && skeleton->hasExplicitSphere() ? skeleton->getBoundingRadius()
                                                     : P_BaseObject::getBoundingRadius();
}

const M_Vector3Template<float>& KF_VertexAnimationLODs::getBoundingBoxMin()
{
    KF_ObjectAnimation* skeleton = getSkeleton();
    return skeleton && skeleton->hasExplicitBox() ? skeleton->getBoundingBoxMin() : P_BaseObject::getBoundingBoxMin();
}

const M_Vector3Template<float>& KF_VertexAnimationLODs::getBoundingBoxMax()
{
    KF_ObjectAnimation* skeleton = getSkeleton();
    return skeleton && skeleton->hasExplicitBox() ? skeleton->getBoundingBoxMax() : P_BaseObject::getBoundingBoxMax();
}

void KF_VertexAnimationLODs::dump(bool recursive) const
{
    P_BaseObject::dump(recursive);
}

// Level 0 once per level: its skin's textures stand for all, as the levels of one character share them.
void KF_VertexAnimationLODs::addToTextureMemory()
{
    if (KF_VertexAnimation* level = first()) {
        for (int i = 0; i < getLODCount(); ++i) {
            level->addToTextureMemory();
        }
    }
}

int KF_VertexAnimationLODs::getNodeCount()
{
    return first() ? first()->getNodeCount() : 0;
}

P_VirtualObject* KF_VertexAnimationLODs::getNode(int index)
{
    return first() ? first()->getNode(index) : nullptr;
}

int KF_VertexAnimationLODs::getAnimationCount()
{
    return first() ? first()->getAnimationCount() : 0;
}

int KF_VertexAnimationLODs::getLastAnimationIndex()
{
    return first() ? first()->getLastAnimationIndex() : -1;
}

bool KF_VertexAnimationLODs::hasAnimation(int animation)
{
    return first() && first()->hasAnimation(animation);
}

int KF_VertexAnimationLODs::getAnimationFrameCount(int animation)
{
    return first() ? first()->getAnimationFrameCount(animation) : 0;
}

float KF_VertexAnimationLODs::getAnimationLength(int animation)
{
    return first() ? first()->getAnimationLength(animation) : 0.0f;
}

float KF_VertexAnimationLODs::getAnimationFrameRate(int animation)
{
    return first() ? first()->getAnimationFrameRate(animation) : 0.0f;
}

void KF_VertexAnimationLODs::setAnimationFrameRate(int animation, float rate)
{
    if (first()) {
        first()->setAnimationFrameRate(animation, rate);
    }
}

bool KF_VertexAnimationLODs::setAnimationTime(int animation, float time, KF_BoneSet* nodes)
{
    return first() && first()->setAnimationTime(animation, time, nodes);
}

bool KF_VertexAnimationLODs::setAnimationFrame(int animation, float frame, KF_BoneSet* nodes)
{
    return first() && first()->setAnimationFrame(animation, frame, nodes);
}

void KF_VertexAnimationLODs::getPose(KF_Pose& pose, KF_BoneSet* nodes)
{
    if (first()) {
        first()->getPose(pose, nodes);
    }
}

void KF_VertexAnimationLODs::setPose(const KF_Pose& pose)
{
    if (first()) {
        first()->setPose(pose);
    }
}

KF_BoneReference KF_VertexAnimationLODs::getBone(const char* name)
{
    if (first()) {
        return first()->getBone(name);
    }
    O_Exception::raise<KF_Exception_BoneNotFound>("KF2: Bone \"%s\" not found from object \"%s\"", name ? name : "",
                                                  getName());
}

bool KF_VertexAnimationLODs::crossFadeTwoAnimationsByTime(KF_Pose& pose, float poseWeight, int a, float timeA,
                                                          float weightA, int b, float timeB, float weightB,
                                                          KF_BoneSet* nodes)
{
    return first() &&
           first()->crossFadeTwoAnimationsByTime(pose, poseWeight, a, timeA, weightA, b, timeB, weightB, nodes);
}

bool KF_VertexAnimationLODs::crossFadePosesRelative(KF_Pose& p, float weight, KF_Pose& q, int boneIndex,
                                                    KF_BoneSet* nodes)
{
    return first() && first()->crossFadePosesRelative(p, weight, q, boneIndex, nodes);
}

bool KF_VertexAnimationLODs::crossFadePoses(KF_Pose& p, float weight, KF_Pose& q, KF_BoneSet* nodes)
{
    return first() && first()->crossFadePoses(p, weight, q, nodes);
}

bool KF_VertexAnimationLODs::crossFadeAnimationByTime(KF_Pose& pose, float poseWeight, int animation, float time,
                                                      KF_BoneSet* nodes)
{
    return first() && first()->crossFadeAnimationByTime(pose, poseWeight, animation, time, nodes);
}

bool KF_VertexAnimationLODs::blendThreeAnimationsByTime(int a, float timeA, float weightA, int b, float timeB,
                                                        float weightB, int c, float timeC, KF_BoneSet* nodes)
{
    return first() && first()->blendThreeAnimationsByTime(a, timeA, weightA, b, timeB, weightB, c, timeC, nodes);
}

bool KF_VertexAnimationLODs::blendTwoAnimationsByTime(int a, float timeA, float weightA, int b, float timeB,
                                                      KF_BoneSet* nodes)
{
    return first() && first()->blendTwoAnimationsByTime(a, timeA, weightA, b, timeB, nodes);
}

// Kept as the character code has always had it: the frame numbers go to the time blend of level 0.
bool KF_VertexAnimationLODs::crossFadeTwoAnimationsByFrame(KF_Pose& pose, float poseWeight, int a, float frameA,
                                                           float weightA, int b, float frameB, float weightB,
                                                           KF_BoneSet* nodes)
{
    return first() &&
           first()->crossFadeTwoAnimationsByTime(pose, poseWeight, a, frameA, weightA, b, frameB, weightB, nodes);
}

bool KF_VertexAnimationLODs::crossFadeAnimationByFrame(KF_Pose& pose, float poseWeight, int animation, float frame,
                                                       KF_BoneSet* nodes)
{
    return first() && first()->crossFadeAnimationByFrame(pose, poseWeight, animation, frame, nodes);
}

bool KF_VertexAnimationLODs::blendThreeAnimationsByFrame(int a, float frameA, float weightA, int b, float frameB,
                                                         float weightB, int c, float frameC, KF_BoneSet* nodes)
{
    return first() && first()->blendThreeAnimationsByFrame(a, frameA, weightA, b, frameB, weightB, c, frameC, nodes);
}

bool KF_VertexAnimationLODs::blendTwoAnimationsByFrame(int a, float frameA, float weightA, int b, float frameB,
                                                       KF_BoneSet* nodes)
{
    return first() && first()->blendTwoAnimationsByFrame(a, frameA, weightA, b, frameB, nodes);
}

bool KF_VertexAnimationLODs::hasTextureAnimation(const std::os& name)
{
    KF_VertexAnimation* level = shownLOD();
    return level && level->hasTextureAnimation(name);
}

bool KF_VertexAnimationLODs::hasTextureAnimationLayer(const std::os& name, int layer)
{
    KF_VertexAnimation* level = shownLOD();
    return level && level->hasTextureAnimationLayer(name, layer);
}

int KF_VertexAnimationLODs::getTextureAnimationCount()
{
    KF_VertexAnimation* level = shownLOD();
    return level ? level->getTextureAnimationCount() : 0;
}

int KF_VertexAnimationLODs::getTextureAnimationLayerCount(const std::os& name)
{
    KF_VertexAnimation* level = shownLOD();
    return level ? level->getTextureAnimationLayerCount(name) : 0;
}

int KF_VertexAnimationLODs::getTextureAnimationFrameCount(const std::os& name, int layer)
{
    KF_VertexAnimation* level = shownLOD();
    return level ? level->getTextureAnimationFrameCount(name, layer) : 0;
}

float KF_VertexAnimationLODs::getTextureAnimationLength(const std::os& name, int layer)
{
    KF_VertexAnimation* level = shownLOD();
    return level ? level->getTextureAnimationLength(name, layer) : 0.0f;
}

float KF_VertexAnimationLODs::getTextureAnimationFrameRate(const std::os& name, int layer)
{
    KF_VertexAnimation* level = shownLOD();
    return level ? level->getTextureAnimationFrameRate(name, layer) : 0.0f;
}

void KF_VertexAnimationLODs::setTextureAnimationFrameRate(const std::os& name, int layer, float rate)
{
    everyLOD([&](KF_VertexAnimation& level) {
        level.setTextureAnimationFrameRate(name, layer, rate);
        return false;
    });
}

bool KF_VertexAnimationLODs::setTextureAnimationTime(const std::os& name, float time)
{
    return everyLOD([&](KF_VertexAnimation& level) { return level.setTextureAnimationTime(name, time); });
}

bool KF_VertexAnimationLODs::setTextureAnimationFrame(const std::os& name, float frame)
{
    return everyLOD([&](KF_VertexAnimation& level) { return level.setTextureAnimationFrame(name, frame); });
}

int KF_VertexAnimationLODs::getAnimationLoopStart(int animation)
{
    return first() ? first()->getAnimationLoopStart(animation) : 0;
}

float KF_VertexAnimationLODs::getAnimationLoopStartTime(int animation)
{
    return first() ? first()->getAnimationLoopStartTime(animation) : 0.0f;
}

} // namespace KF2
