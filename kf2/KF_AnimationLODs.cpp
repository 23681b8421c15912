/*
 * Presents several detail levels of one animated model as a single object with the animation
 * interface of one level. The levels are held twice: m_levels owns them, and m_lodObject, when
 * there is one, knows them by index and picks the one on screen. Questions go to one chosen level
 * and changes go through animate or everyLOD, which decide how many levels are touched. With no
 * level to ask, queries answer with a neutral value, except getBone, which throws. Loading must
 * keep the indices of both holders equal, because clear relies on it.
 */
#include "kf2/KF_AnimationLODs.h"

#include "kf2/KF_Exception.h"
#include "kf2/KF_ObjectAnimation.h"
#include "kf2/KF_VertexAnimation.h"

#include "O_Script.h"
#include "O_String.h"
#include "P_LODObject.h"

#include <cfloat>
#include <type_traits>

namespace KF2 {

namespace {
// Skinned levels all read the skeleton of level 0, so whatever moves or asks about the skeleton goes to level 0
// alone. Object levels each carry their own nodes: they are animated alike, so that a switch of level shows no
// jump, and asked through the level on screen, so that what the game reads matches what it shows.
template <class Level> constexpr bool kSharesSkeleton = std::is_same_v<Level, KF_VertexAnimation>;
} // namespace

template <class Level> KF_AnimationLODs<Level>::KF_AnimationLODs() = default;

template <class Level> KF_AnimationLODs<Level>::~KF_AnimationLODs()
{
    clear();
}

// Releases the levels and the LOD object and returns to the unloaded state, so a second call, such
// as the destructor's after an explicit clear, does nothing.
template <class Level> void KF_AnimationLODs<Level>::clear()
{
    // Nothing is released unless m_loaded is set, so whatever fills m_levels or m_lodObject has to
    // set it as well.
    if (!m_loaded) {
        return;
    }
    // Further levels first: skinned ones share level 0's skeleton, which goes with the last of them.
    for (std::size_t i = m_levels.size(); i-- > 0;) {
        // Taken out of the LOD object before the delete, so that it does not hold a pointer to a
        // deleted level. Going down from the last index also keeps the indices of the remaining
        // levels valid.
        if (m_lodObject) {
            m_lodObject->removeLODObject(static_cast<int>(i));
        }
        delete m_levels[i];
    }
    if (m_lodObject) {
        m_lodObject->remove();
        delete m_lodObject;
    }
    // With the pointer and the list emptied, the queries fall back to their neutral answers until
    // the next load.
    m_loaded = false;
    m_lodObject = nullptr;
    m_levels.clear();
}

template <class Level>
std::ov<float> KF_AnimationLODs<Level>::readRanges(O_Script* script, int levelCount, const int* blockIndices)
{
    // The callers' "LOD" blocks sit among other blocks: level i uses the i-th index given, for its range as for
    // its load.
    std::ov<float> ranges;
    // blockIndices must hold at least levelCount entries; a count of 0 gives an empty list.
    for (int i = 0; i < levelCount; ++i) {
        // Holds the script in this level's block until the end of the pass, so each pass starts
        // from the same enclosing block.
        O_ScriptLock level(script, blockIndices[i]);
        script->parse(getGeometryVariables(), "geometry", 0, true);
        // Taken straight after the parse, as the next pass reads its own values into the same
        // description.
        const float distance = getObjectDescription().distance;
        // A distance of 0 stands for no limit: blocks with 10, 25 and 0 give the ranges 10, 25 and
        // FLT_MAX.
        ranges.push_back(distance == 0.0f ? FLT_MAX : distance);
    }
    return ranges;
}

// The new level belongs to m_levels, and clear deletes it; the caller gets a pointer to fill, not
// to own. Only m_levels learns of it here, so getLOD does not find it until it is also in
// m_lodObject.
template <class Level> Level* KF_AnimationLODs<Level>::addLevel()
{
    m_levels.push_back(new Level());
    return m_levels.back();
}

// Null without an LOD object, and also when the object at that index is not a Level, since the
// cast then fails. Callers have to test the result.
template <class Level> Level* KF_AnimationLODs<Level>::getLOD(int level) const
{
    return m_lodObject ? dynamic_cast<Level*>(m_lodObject->getLODObject(level)) : nullptr;
}

// Counts what the LOD object holds, not m_levels, so it is 0 as long as there is no LOD object.
template <class Level> int KF_AnimationLODs<Level>::getLODCount() const
{
    return m_lodObject ? m_lodObject->getLevelCount() : 0;
}

template <class Level> Level* KF_AnimationLODs<Level>::getUsedLOD() const
{
    return m_lodObject ? dynamic_cast<Level*>(m_lodObject->getUsedLODObject()) : nullptr;
}

// Falls back to the existing level with the highest index when none is in use, so that queries
// still get an answer: with three levels it tries 2, then 1, then 0. Null means that there is no
// level at all.
template <class Level> Level* KF_AnimationLODs<Level>::shownLOD() const
{
    if (Level* used = getUsedLOD()) {
        return used;
    }
    for (int i = getLODCount(); i-- > 0;) {
        if (Level* level = getLOD(i)) {
            return level;
        }
    }
    return nullptr;
}

// Runs f on every owned level, whether or not the LOD object knows it, and tells whether at least
// one call returned true. Without levels the answer is false.
template <class Level> template <class F> bool KF_AnimationLODs<Level>::everyLOD(F f)
{
    bool any = false;
    for (Level* level : m_levels) {
        // The call has to stand before the ||. Turned round, a true from the first level would
        // short-circuit and the remaining levels would not be changed.
        any = f(*level) || any;
    }
    return any;
}

// Meant for reading only. A change made through it would reach a single object level, and the
// others would fall out of step; changes belong in animate.
template <class Level> Level* KF_AnimationLODs<Level>::animationSource() const
{
    if constexpr (kSharesSkeleton<Level>) {
        return getLOD(0);
    } else {
        return shownLOD();
    }
}

// A pose belongs to one set of nodes: the shared skeleton, or the object level in use (none when none is).
template <class Level> Level* KF_AnimationLODs<Level>::poseTarget() const
{
    if constexpr (kSharesSkeleton<Level>) {
        return getLOD(0);
    } else {
        return getUsedLOD();
    }
}

// The changing counterpart of animationSource. For skinned levels f runs once, as running it per
// level would apply the same blend to the one skeleton several times. For object levels a true
// result means that at least one level accepted the change, not that all did.
template <class Level> template <class F> bool KF_AnimationLODs<Level>::animate(F f)
{
    if constexpr (kSharesSkeleton<Level>) {
        Level* level0 = getLOD(0);
        return level0 && f(*level0);
    } else {
        return everyLOD(f);
    }
}

// Level 0 speaks for all levels, so explicit bounds do not jump when the level on screen changes.
// Skinned levels take the skeleton through m_levels and so need no LOD object; object levels go
// through getLOD and do.
template <class Level> KF_ObjectAnimation* KF_AnimationLODs<Level>::boundsSource() const
{
    if constexpr (kSharesSkeleton<Level>) {
        return m_levels.empty() ? nullptr : m_levels.front()->getSkeleton();
    } else {
        return getLOD(0);
    }
}

// Sphere and box are chosen separately: a source with an explicit sphere but no explicit box gives
// its own radius here, while the box comes from P_BaseObject.
template <class Level> float KF_AnimationLODs<Level>::getBoundingRadius()
{
    KF_ObjectAnimation* source = boundsSource();
    return source && source->hasExplicitSphere() ? source->getBoundingRadius() : P_BaseObject::getBoundingRadius();
}

// Makes the same test as getBoundingBoxMax, so that both corners come from the same source; the
// two conditions must be changed together.
template <class Level> const M_Vector3Template<float>& KF_AnimationLODs<Level>::getBoundingBoxMin()
{
    KF_ObjectAnimation* source = boundsSource();
    return source && source->hasExplicitBox() ? source->getBoundingBoxMin() : P_BaseObject::getBoundingBoxMin();
}

template <class Level> const M_Vector3Template<float>& KF_AnimationLODs<Level>::getBoundingBoxMax()
{
    KF_ObjectAnimation* source = boundsSource();
    return source && source->hasExplicitBox() ? source->getBoundingBoxMax() : P_BaseObject::getBoundingBoxMax();
}

template <class Level> void KF_AnimationLODs<Level>::dump(bool recursive) const
{
    P_BaseObject::dump(recursive);
}

template <class Level> void KF_AnimationLODs<Level>::addToTextureMemory()
{
    if constexpr (kSharesSkeleton<Level>) {
        // Level 0 once per level: its skin's textures stand for all, as the levels of one character share them.
        if (Level* level0 = getLOD(0)) {
            for (int i = 0; i < getLODCount(); ++i) {
                level0->addToTextureMemory();
            }
        }
    } else {
        // everyLOD expects a bool from each call; the false is only a filler, and the result is
        // dropped.
        everyLOD([](Level& level) {
            level.addToTextureMemory();
            return false;
        });
    }
}

template <class Level> int KF_AnimationLODs<Level>::getNodeCount()
{
    Level* level = animationSource();
    return level ? level->getNodeCount() : 0;
}

// For object levels the node belongs to the level on screen at the time of the call. After a
// switch of level the pointer still leads to the earlier level's node, so ask again rather than
// keep it.
template <class Level> P_VirtualObject* KF_AnimationLODs<Level>::getNode(int index)
{
    Level* level = animationSource();
    return level ? level->getNode(index) : nullptr;
}

template <class Level> int KF_AnimationLODs<Level>::getAnimationCount()
{
    Level* level = animationSource();
    return level ? level->getAnimationCount() : 0;
}

template <class Level> int KF_AnimationLODs<Level>::getLastAnimationIndex()
{
    Level* level = animationSource();
    // Minus 1 and not 0, because 0 could be taken for the first animation.
    return level ? level->getLastAnimationIndex() : -1;
}

// Asks level 0 for both kinds, so the answer does not depend on the level on screen.
template <class Level> bool KF_AnimationLODs<Level>::hasAnimation(int animation)
{
    Level* level0 = getLOD(0);
    return level0 && level0->hasAnimation(animation);
}

// Without a level, the frame count, the length and the frame rate all come back as 0, so test them
// before dividing by them.
template <class Level> int KF_AnimationLODs<Level>::getAnimationFrameCount(int animation)
{
    Level* level = animationSource();
    return level ? level->getAnimationFrameCount(animation) : 0;
}

template <class Level> float KF_AnimationLODs<Level>::getAnimationLength(int animation)
{
    Level* level = animationSource();
    return level ? level->getAnimationLength(animation) : 0.0f;
}

template <class Level> float KF_AnimationLODs<Level>::getAnimationFrameRate(int animation)
{
    Level* level = animationSource();
    return level ? level->getAnimationFrameRate(animation) : 0.0f;
}

// Reaches every object level, so that all keep the same speed and a switch of level finds them in
// step.
template <class Level> void KF_AnimationLODs<Level>::setAnimationFrameRate(int animation, float rate)
{
    animate([&](Level& level) {
        level.setAnimationFrameRate(animation, rate);
        return false;
    });
}

template <class Level> bool KF_AnimationLODs<Level>::setAnimationTime(int animation, float time, KF_BoneSet* nodes)
{
    return animate([&](Level& level) { return level.setAnimationTime(animation, time, nodes); });
}

template <class Level> bool KF_AnimationLODs<Level>::setAnimationFrame(int animation, float frame, KF_BoneSet* nodes)
{
    return animate([&](Level& level) { return level.setAnimationFrame(animation, frame, nodes); });
}

// With no level to read from, the pose is left exactly as the caller passed it and nothing reports
// this.
template <class Level> void KF_AnimationLODs<Level>::getPose(KF_Pose& pose, KF_BoneSet* nodes)
{
    if (Level* level = poseTarget()) {
        level->getPose(pose, nodes);
    }
}

// Object levels other than the one in use keep the pose they had.
template <class Level> void KF_AnimationLODs<Level>::setPose(const KF_Pose& pose)
{
    if (Level* level = poseTarget()) {
        level->setPose(pose);
    }
}

// There is no neutral bone to hand back, so the lack of a level raises an exception. The raise has
// to leave the function, as no return follows it.
template <class Level> KF_BoneReference KF_AnimationLODs<Level>::getBone(const char* name)
{
    if (Level* level = animationSource()) {
        return level->getBone(name);
    }
    O_Exception::raise<KF_Exception_BoneNotFound>("KF2: Bone \"%s\" not found from object \"%s\"",
                                                  o_printable(name ? name : "").c_str(),
                                                  o_printable(getName()).c_str());
}

// Only forwards, like the blends that follow: which levels are reached is settled in animate.
// Times and weights are neighbouring floats, so swapping two of them in the forwarded call would
// still compile; keep the order of the parameters.
template <class Level>
bool KF_AnimationLODs<Level>::crossFadeTwoAnimationsByTime(KF_Pose& pose, float poseWeight, int a, float timeA,
                                                           float weightA, int b, float timeB, float weightB,
                                                           KF_BoneSet* nodes)
{
    // Capturing by reference is fine, as animate runs the function before it returns and does not
    // store it.
    return animate([&](Level& level) {
        return level.crossFadeTwoAnimationsByTime(pose, poseWeight, a, timeA, weightA, b, timeB, weightB, nodes);
    });
}

template <class Level>
bool KF_AnimationLODs<Level>::crossFadePosesRelative(KF_Pose& p, float weight, KF_Pose& q, int boneIndex,
                                                     KF_BoneSet* nodes)
{
    return animate([&](Level& level) { return level.crossFadePosesRelative(p, weight, q, boneIndex, nodes); });
}

template <class Level>
bool KF_AnimationLODs<Level>::crossFadePoses(KF_Pose& p, float weight, KF_Pose& q, KF_BoneSet* nodes)
{
    return animate([&](Level& level) { return level.crossFadePoses(p, weight, q, nodes); });
}

template <class Level>
bool KF_AnimationLODs<Level>::crossFadeAnimationByTime(KF_Pose& pose, float poseWeight, int animation, float time,
                                                       KF_BoneSet* nodes)
{
    return animate(
        [&](Level& level) { return level.crossFadeAnimationByTime(pose, poseWeight, animation, time, nodes); });
}

// The last animation comes without a weight, here and in the blends of two; the level receives
// weights for the earlier ones only.
template <class Level>
bool KF_AnimationLODs<Level>::blendThreeAnimationsByTime(int a, float timeA, float weightA, int b, float timeB,
                                                         float weightB, int c, float timeC, KF_BoneSet* nodes)
{
    return animate([&](Level& level) {
        return level.blendThreeAnimationsByTime(a, timeA, weightA, b, timeB, weightB, c, timeC, nodes);
    });
}

template <class Level>
bool KF_AnimationLODs<Level>::blendTwoAnimationsByTime(int a, float timeA, float weightA, int b, float timeB,
                                                       KF_BoneSet* nodes)
{
    return animate([&](Level& level) { return level.blendTwoAnimationsByTime(a, timeA, weightA, b, timeB, nodes); });
}

template <class Level>
bool KF_AnimationLODs<Level>::crossFadeTwoAnimationsByFrame(KF_Pose& pose, float poseWeight, int a, float frameA,
                                                            float weightA, int b, float frameB, float weightB,
                                                            KF_BoneSet* nodes)
{
    return animate([&](Level& level) {
        if constexpr (kSharesSkeleton<Level>) {
            // Kept as the character code has always had it: the frame numbers go to the time blend of level 0.
            return level.crossFadeTwoAnimationsByTime(pose, poseWeight, a, frameA, weightA, b, frameB, weightB, nodes);
        } else {
            return level.crossFadeTwoAnimationsByFrame(pose, poseWeight, a, frameA, weightA, b, frameB, weightB, nodes);
        }
    });
}

template <class Level>
bool KF_AnimationLODs<Level>::crossFadeAnimationByFrame(KF_Pose& pose, float poseWeight, int animation, float frame,
                                                        KF_BoneSet* nodes)
{
    return animate(
        [&](Level& level) { return level.crossFadeAnimationByFrame(pose, poseWeight, animation, frame, nodes); });
}

template <class Level>
bool KF_AnimationLODs<Level>::blendThreeAnimationsByFrame(int a, float frameA, float weightA, int b, float frameB,
                                                          float weightB, int c, float frameC, KF_BoneSet* nodes)
{
    return animate([&](Level& level) {
        return level.blendThreeAnimationsByFrame(a, frameA, weightA, b, frameB, weightB, c, frameC, nodes);
    });
}

template <class Level>
bool KF_AnimationLODs<Level>::blendTwoAnimationsByFrame(int a, float frameA, float weightA, int b, float frameB,
                                                        KF_BoneSet* nodes)
{
    return animate([&](Level& level) { return level.blendTwoAnimationsByFrame(a, frameA, weightA, b, frameB, nodes); });
}

// Texture animations live in every level's own materials: queries answer from the level on screen, changes go
// to every level.
template <class Level> bool KF_AnimationLODs<Level>::hasTextureAnimation(const std::os& name)
{
    // shownLOD and not animationSource, which for skinned levels would answer from level 0
    // whatever is on screen.
    Level* level = shownLOD();
    return level && level->hasTextureAnimation(name);
}

template <class Level> bool KF_AnimationLODs<Level>::hasTextureAnimationLayer(const std::os& name, int layer)
{
    Level* level = shownLOD();
    return level && level->hasTextureAnimationLayer(name, layer);
}

template <class Level> int KF_AnimationLODs<Level>::getTextureAnimationCount()
{
    Level* level = shownLOD();
    // A 0 may mean that there is no level or that the level has no texture animations; the caller
    // cannot tell which.
    return level ? level->getTextureAnimationCount() : 0;
}

template <class Level> int KF_AnimationLODs<Level>::getTextureAnimationLayerCount(const std::os& name)
{
    Level* level = shownLOD();
    return level ? level->getTextureAnimationLayerCount(name) : 0;
}

template <class Level> int KF_AnimationLODs<Level>::getTextureAnimationFrameCount(const std::os& name, int layer)
{
    Level* level = shownLOD();
    return level ? level->getTextureAnimationFrameCount(name, layer) : 0;
}

template <class Level> float KF_AnimationLODs<Level>::getTextureAnimationLength(const std::os& name, int layer)
{
    Level* level = shownLOD();
    return level ? level->getTextureAnimationLength(name, layer) : 0.0f;
}

template <class Level> float KF_AnimationLODs<Level>::getTextureAnimationFrameRate(const std::os& name, int layer)
{
    Level* level = shownLOD();
    return level ? level->getTextureAnimationFrameRate(name, layer) : 0.0f;
}

template <class Level>
void KF_AnimationLODs<Level>::setTextureAnimationFrameRate(const std::os& name, int layer, float rate)
{
    // everyLOD and not animate: for skinned levels animate would change level 0 alone, and the
    // others would go on at the old rate.
    everyLOD([&](Level& level) {
        level.setTextureAnimationFrameRate(name, layer, rate);
        return false;
    });
}

// True as soon as one level accepts the time; a level that refuses does not keep the others from
// being set.
template <class Level> bool KF_AnimationLODs<Level>::setTextureAnimationTime(const std::os& name, float time)
{
    return everyLOD([&](Level& level) { return level.setTextureAnimationTime(name, time); });
}

template <class Level> bool KF_AnimationLODs<Level>::setTextureAnimationFrame(const std::os& name, float frame)
{
    return everyLOD([&](Level& level) { return level.setTextureAnimationFrame(name, frame); });
}

// Asked of level 0 for both kinds, as in hasAnimation, and not of the level on screen like the
// length and frame count.
template <class Level> int KF_AnimationLODs<Level>::getAnimationLoopStart(int animation)
{
    Level* level0 = getLOD(0);
    return level0 ? level0->getAnimationLoopStart(animation) : 0;
}

template <class Level> float KF_AnimationLODs<Level>::getAnimationLoopStartTime(int animation)
{
    Level* level0 = getLOD(0);
    return level0 ? level0->getAnimationLoopStartTime(animation) : 0.0f;
}

// The member bodies stand in this source file, so other sources can link only against the types
// instantiated here. A further level type needs its own line, and unless kSharesSkeleton names it,
// it is treated as an object level, whose pointer must convert to KF_ObjectAnimation in
// boundsSource.
template class KF_AnimationLODs<KF_ObjectAnimation>;
template class KF_AnimationLODs<KF_VertexAnimation>;

} // namespace KF2
