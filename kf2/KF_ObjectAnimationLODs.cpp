#include "kf2/KF_ObjectAnimationLODs.h"

#include "kf2/KF_Exception.h"
#include "kf2/KF_ObjectAnimation.h"

#include "O_Memory.h"
#include "O_Script.h"
#include "P_LODObject.h"

#include <cfloat>

namespace KF2 {

namespace {
constexpr const char* kObjectAnimationLODsScope = "KF Memory Container";
}

KF_ObjectAnimationLODs::KF_ObjectAnimationLODs() = default;

KF_ObjectAnimationLODs::KF_ObjectAnimationLODs(const KF_ObjectAnimationLODs& source) : KF_ObjectAnimationLODs()
{
    copyFrom(source);
}

KF_ObjectAnimationLODs::~KF_ObjectAnimationLODs()
{
    clear();
}

void KF_ObjectAnimationLODs::load(O_Script* script, int levelCount, const int* blockIndices, bool withFloatKeys)
{
    O_MemoryScope scope(kObjectAnimationLODsScope);
    clear();
    try {
        m_loaded = true;
        // The callers' "LOD" blocks sit among other blocks: level i uses the i-th index given, for its range
        // as for its load.
        std::ov<float> ranges;
        for (int i = 0; i < levelCount; ++i) {
            O_ScriptLock level(script, blockIndices[i]);
            script->parse(getGeometryVariables(), "geometry", 0, true);
            const float distance = getObjectDescription().distance;
            ranges.push_back(distance == 0.0f ? FLT_MAX : distance);
        }
        setName(O_STR("KF_ObjectAnimationLODs %s %s", script->staticNesting(),
                      levelCount > 0 ? script->getBlockName(blockIndices[0]) : ""));
        clearFlag(FLAG_FIXED_SPHERE);

        m_lodObject = new P_LODObject(levelCount);
        for (int i = 0; i < levelCount; ++i) {
            m_lods.push_back(new KF_ObjectAnimation());
            m_lods.back()->loadByIndex(script, static_cast<unsigned>(blockIndices[i]), nullptr, withFloatKeys);
            m_lodObject->setLODObject(i, m_lods.back(), ranges[static_cast<std::size_t>(i)]);
        }
        m_lodObject->addTo(this);
        m_count = levelCount;
    } catch (...) {
        clear();
        throw;
    }
}

void KF_ObjectAnimationLODs::copyFrom(const KF_ObjectAnimationLODs& source)
{
    if (&source == this) {
        return;
    }
    O_MemoryScope scope(kObjectAnimationLODsScope);
    clear();
    try {
        m_loaded = true;
        const char* name = source.getName();
        setName(name[0] ? O_STR("%s (clone)", name) : "Clone of KF_ObjectAnimationLODs(no name)");
        setFlags(source.getFlags());
        m_lodObject = new P_LODObject(source.m_count);
        for (int i = 0; i < source.m_count; ++i) {
            const KF_ObjectAnimation* original = source.getLOD(i);
            if (!original) {
                continue;
            }
            m_lods.push_back(new KF_ObjectAnimation(*original));
            m_lodObject->setLODObject(i, m_lods.back(), source.m_lodObject->getRange(i));
        }
        m_lodObject->addTo(this);
        m_count = source.m_count;
    } catch (...) {
        clear();
        throw;
    }
}

void KF_ObjectAnimationLODs::clear()
{
    if (!m_loaded) {
        return;
    }
    for (std::size_t i = 0; i < m_lods.size(); ++i) {
        if (m_lodObject) {
            m_lodObject->removeLODObject(static_cast<int>(i));
        }
        delete m_lods[i];
    }
    if (m_lodObject) {
        m_lodObject->remove();
        delete m_lodObject;
    }
    m_loaded = false;
    m_lodObject = nullptr;
    m_count = 0;
    m_lods.clear();
}

KF_ObjectAnimation* KF_ObjectAnimationLODs::getLOD(int level) const
{
    return m_lodObject ? dynamic_cast<KF_ObjectAnimation*>(m_lodObject->getLODObject(level)) : nullptr;
}

KF_ObjectAnimation* KF_ObjectAnimationLODs::usedLOD() const
{
    return m_lodObject ? dynamic_cast<KF_ObjectAnimation*>(m_lodObject->getUsedLODObject()) : nullptr;
}

KF_ObjectAnimation* KF_ObjectAnimationLODs::shownLOD() const
{
    if (KF_ObjectAnimation* used = usedLOD()) {
        return used;
    }
    for (int i = m_lodObject ? m_lodObject->getLevelCount() : 0; i-- > 0;) {
        if (KF_ObjectAnimation* lod = getLOD(i)) {
            return lod;
        }
    }
    return nullptr;
}

template <class F> bool KF_ObjectAnimationLODs::everyLOD(F f)
{
    bool any = false;
    for (KF_ObjectAnimation* lod : m_lods) {
        any = f(*lod) || any;
    }
    return any;
}

float KF_ObjectAnimationLODs::getBoundingRadius()
{
    KF_ObjectAnimation* first = getLOD(0);
    return first && first->hasExplicitSphere() ? first->getBoundingRadius() : P_BaseObject::getBoundingRadius();
}

const M_Vector3Template<float>& KF_ObjectAnimationLODs::getBoundingBoxMin()
{
    KF_ObjectAnimation* first = getLOD(0);
    return first && first->hasExplicitBox() ? first->getBoundingBoxMin() : P_BaseObject::getBoundingBoxMin();
}

const M_Vector3Template<float>& KF_ObjectAnimationLODs::getBoundingBoxMax()
{
    KF_ObjectAnimation* first = getLOD(0);
    return first && first->hasExplicitBox() ? first->getBoundingBoxMax() : P_BaseObject::getBoundingBoxMax();
}

void KF_ObjectAnimationLODs::dump(bool recursive) const
{
    P_BaseObject::dump(recursive);
}

void KF_ObjectAnimationLODs::addToTextureMemory()
{
    everyLOD([](KF_ObjectAnimation& lod) {
        lod.addToTextureMemory();
        return false;
    });
}

int KF_ObjectAnimationLODs::getNodeCount()
{
    KF_ObjectAnimation* lod = shownLOD();
    return lod ? lod->getNodeCount() : 0;
}

P_VirtualObject* KF_ObjectAnimationLODs::getNode(int index)
{
    KF_ObjectAnimation* lod = shownLOD();
    return lod ? lod->getNode(index) : nullptr;
}

int KF_ObjectAnimationLODs::getAnimationCount()
{
    KF_ObjectAnimation* lod = shownLOD();
    return lod ? lod->getAnimationCount() : 0;
}

int KF_ObjectAnimationLODs::getLastAnimationIndex()
{
    KF_ObjectAnimation* lod = shownLOD();
    return lod ? lod->getLastAnimationIndex() : -1;
}

bool KF_ObjectAnimationLODs::hasAnimation(int animation)
{
    KF_ObjectAnimation* first = getLOD(0);
    return first && first->hasAnimation(animation);
}

int KF_ObjectAnimationLODs::getAnimationFrameCount(int animation)
{
    KF_ObjectAnimation* lod = shownLOD();
    return lod ? lod->getAnimationFrameCount(animation) : 0;
}

float KF_ObjectAnimationLODs::getAnimationLength(int animation)
{
    KF_ObjectAnimation* lod = shownLOD();
    return lod ? lod->getAnimationLength(animation) : 0.0f;
}

float KF_ObjectAnimationLODs::getAnimationFrameRate(int animation)
{
    KF_ObjectAnimation* lod = shownLOD();
    return lod ? lod->getAnimationFrameRate(animation) : 0.0f;
}

void KF_ObjectAnimationLODs::setAnimationFrameRate(int animation, float rate)
{
    everyLOD([&](KF_ObjectAnimation& lod) {
        lod.setAnimationFrameRate(animation, rate);
        return false;
    });
}

bool KF_ObjectAnimationLODs::setAnimationTime(int animation, float time, KF_BoneSet* nodes)
{
    return everyLOD([&](KF_ObjectAnimation& lod) { return lod.setAnimationTime(animation, time, nodes); });
}

bool KF_ObjectAnimationLODs::setAnimationFrame(int animation, float frame, KF_BoneSet* nodes)
{
    return everyLOD([&](KF_ObjectAnimation& lod) { return lod.setAnimationFrame(animation, frame, nodes); });
}

void KF_ObjectAnimationLODs::getPose(KF_Pose& pose, KF_BoneSet* nodes)
{
    if (KF_ObjectAnimation* lod = usedLOD()) {
        lod->getPose(pose, nodes);
    }
}

void KF_ObjectAnimationLODs::setPose(const KF_Pose& pose)
{
    if (KF_ObjectAnimation* lod = usedLOD()) {
        lod->setPose(pose);
    }
}

KF_BoneReference KF_ObjectAnimationLODs::getBone(const char* name)
{
    if (KF_ObjectAnimation* lod = shownLOD()) {
        return lod->getBone(name);
    }
    O_Exception::raise<KF_Exception_BoneNotFound>("KF2: Bone \"%s\" not found from object \"%s\"", name ? name : "",
                                                  getName());
}

bool KF_ObjectAnimationLODs::crossFadeTwoAnimationsByTime(KF_Pose& pose, float poseWeight, int a, float timeA,
                                                          float weightA, int b, float timeB, float weightB,
                                                          KF_BoneSet* nodes)
{
    return everyLOD([&](KF_ObjectAnimation& lod) {
        return lod.crossFadeTwoAnimationsByTime(pose, poseWeight, a, timeA, weightA, b, timeB, weightB, nodes);
    });
}

bool KF_ObjectAnimationLODs::crossFadePosesRelative(KF_Pose& p, float weight, KF_Pose& q, int boneIndex,
                                                    KF_BoneSet* nodes)
{
    return everyLOD(
        [&](KF_ObjectAnimation& lod) { return lod.crossFadePosesRelative(p, weight, q, boneIndex, nodes); });
}

bool KF_ObjectAnimationLODs::crossFadePoses(KF_Pose& p, float weight, KF_Pose& q, KF_BoneSet* nodes)
{
    return everyLOD([&](KF_ObjectAnimation& lod) { return lod.crossFadePoses(p, weight, q, nodes); });
}

bool KF_ObjectAnimationLODs::crossFadeAnimationByTime(KF_Pose& pose, float poseWeight, int animation, float time,
                                                      KF_BoneSet* nodes)
{
    return everyLOD([&](KF_ObjectAnimation& lod) {
        return lod.crossFadeAnimationByTime(pose, poseWeight, animation, time, nodes);
    });
}

bool KF_ObjectAnimationLODs::blendThreeAnimationsByTime(int a, float timeA, float weightA, int b, float timeB,
                                                        float weightB, int c, float timeC, KF_BoneSet* nodes)
{
    return everyLOD([&](KF_ObjectAnimation& lod) {
        return lod.blendThreeAnimationsByTime(a, timeA, weightA, b, timeB, weightB, c, timeC, nodes);
    });
}

bool KF_ObjectAnimationLODs::blendTwoAnimationsByTime(int a, float timeA, float weightA, int b, float timeB,
                                                      KF_BoneSet* nodes)
{
    return everyLOD(
        [&](KF_ObjectAnimation& lod) { return lod.blendTwoAnimationsByTime(a, timeA, weightA, b, timeB, nodes); });
}

bool KF_ObjectAnimationLODs::crossFadeTwoAnimationsByFrame(KF_Pose& pose, float poseWeight, int a, float frameA,
                                                           float weightA, int b, float frameB, float weightB,
                                                           KF_BoneSet* nodes)
{
    return everyLOD([&](KF_ObjectAnimation& lod) {
        return lod.crossFadeTwoAnimationsByFrame(pose, poseWeight, a, frameA, weightA, b, frameB, weightB, nodes);
    });
}

bool KF_ObjectAnimationLODs::crossFadeAnimationByFrame(KF_Pose& pose, float poseWeight, int animation, float frame,
                                                       KF_BoneSet* nodes)
{
    return everyLOD([&](KF_ObjectAnimation& lod) {
        return lod.crossFadeAnimationByFrame(pose, poseWeight, animation, frame, nodes);
    });
}

bool KF_ObjectAnimationLODs::blendThreeAnimationsByFrame(int a, float frameA, float weightA, int b, float frameB,
                                                         float weightB, int c, float frameC, KF_BoneSet* nodes)
{
    return everyLOD([&](KF_ObjectAnimation& lod) {
        return lod.blendThreeAnimationsByFrame(a, frameA, weightA, b, frameB, weightB, c, frameC, nodes);
    });
}

bool KF_ObjectAnimationLODs::blendTwoAnimationsByFrame(int a, float frameA, float weightA, int b, float frameB,
                                                       KF_BoneSet* nodes)
{
    return everyLOD(
        [&](KF_ObjectAnimation& lod) { return lod.blendTwoAnimationsByFrame(a, frameA, weightA, b, frameB, nodes); });
}

bool KF_ObjectAnimationLODs::hasTextureAnimation(const std::os& name)
{
    KF_ObjectAnimation* lod = shownLOD();
    return lod && lod->hasTextureAnimation(name);
}

bool KF_ObjectAnimationLODs::hasTextureAnimationLayer(const std::os& name, int layer)
{
    KF_ObjectAnimation* lod = shownLOD();
    return lod && lod->hasTextureAnimationLayer(name, layer);
}

int KF_ObjectAnimationLODs::getTextureAnimationCount()
{
    KF_ObjectAnimation* lod = shownLOD();
    return lod ? lod->getTextureAnimationCount() : 0;
}

int KF_ObjectAnimationLODs::getTextureAnimationLayerCount(const std::os& name)
{
    KF_ObjectAnimation* lod = shownLOD();
    return lod ? lod->getTextureAnimationLayerCount(name) : 0;
}

int KF_ObjectAnimationLODs::getTextureAnimationFrameCount(const std::os& name, int layer)
{
    KF_ObjectAnimation* lod = shownLOD();
    return lod ? lod->getTextureAnimationFrameCount(name, layer) : 0;
}

float KF_ObjectAnimationLODs::getTextureAnimationLength(const std::os& name, int layer)
{
    KF_ObjectAnimation* lod = shownLOD();
    return lod ? lod->getTextureAnimationLength(name, layer) : 0.0f;
}

float KF_ObjectAnimationLODs::getTextureAnimationFrameRate(const std::os& name, int layer)
{
    KF_ObjectAnimation* lod = shownLOD();
    return lod ? lod->getTextureAnimationFrameRate(name, layer) : 0.0f;
}

void KF_ObjectAnimationLODs::setTextureAnimationFrameRate(const std::os& name, int layer, float rate)
{
    everyLOD([&](KF_ObjectAnimation& lod) {
        lod.setTextureAnimationFrameRate(name, layer, rate);
        return false;
    });
}

bool KF_ObjectAnimationLODs::setTextureAnimationTime(const std::os& name, float time)
{
    return everyLOD([&](KF_ObjectAnimation& lod) { return lod.setTextureAnimationTime(name, time); });
}

bool KF_ObjectAnimationLODs::setTextureAnimationFrame(const std::os& name, float frame)
{
    return everyLOD([&](KF_ObjectAnimation& lod) { return lod.setTextureAnimationFrame(name, frame); });
}

int KF_ObjectAnimationLODs::getAnimationLoopStart(int animation)
{
    KF_ObjectAnimation* first = getLOD(0);
    return first ? first->getAnimationLoopStart(animation) : 0;
}

float KF_ObjectAnimationLODs::getAnimationLoopStartTime(int animation)
{
    KF_ObjectAnimation* first = getLOD(0);
    return first ? first->getAnimationLoopStartTime(animation) : 0.0f;
}

} // namespace KF2
