#pragma once

// Several keyframe objects of one kind shown as one, a level of detail each: the engine's LOD object holds the
// levels with the range up to which each is drawn and draws the level the camera's distance chooses, while the
// wrapper answers the keyframe interface for all of them. KF_ObjectAnimationLODs and KF_VertexAnimationLODs are
// the two kinds and say how their levels are loaded and copied; where the keyframe operations go follows from the
// level type (KF_AnimationLODs.cpp).

#include "kf2/KF_VirtualObject.h"

#include "O_Memory.h"
#include "O_String.h"

class O_Script;
class P_LODObject;

namespace KF2 {

class KF_ObjectAnimation;
class KF_VertexAnimation;

template <class Level> class KF_AnimationLODs : public KF_VirtualObject
{
public:
    ~KF_AnimationLODs() override;
    KF_AnimationLODs(const KF_AnimationLODs&) = delete;
    KF_AnimationLODs& operator=(const KF_AnimationLODs&) = delete;

    // Releases the levels and the LOD object; nothing while nothing is loaded.
    void clear();

    // Level i, or null when there is none.
    Level* getLOD(int level) const;
    // The LOD object's number of levels, 0 when empty.
    int getLODCount() const;
    // The engine's level-of-detail object holding the levels, null when empty.
    P_LODObject* getLODObject() const { return m_lodObject; }

    float getBoundingRadius() override;
    const M_Vector3Template<float>& getBoundingBoxMin() override;
    const M_Vector3Template<float>& getBoundingBoxMax() override;
    bool executeAlways() override { return true; }
    void dump(bool recursive) const override;

    KF_VIRTUAL_OBJECT_OPERATIONS;

protected:
    KF_AnimationLODs();

    // Clears, marks the wrapper loaded and runs build inside the "KF Memory Container" memory scope. A failure
    // clears the wrapper again and passes the exception on, so that it is never left half-built.
    template <class Build> void rebuild(Build build);
    // The "geometry" "distance" of each given block of the current block: the range up to which that level is
    // drawn, 0 meaning always.
    static std::ov<float> readRanges(O_Script* script, int levelCount, const int* blockIndices);
    // Appends a new empty level, owned by the wrapper; it is put into the LOD object once it is built.
    Level* addLevel();
    // The level the engine drew last, when it is one of ours.
    Level* getUsedLOD() const;

    P_LODObject* m_lodObject = nullptr;
    std::ov<Level*> m_levels; // owned, level 0 first

private:
    // The level in use, else the highest-numbered level held.
    Level* shownLOD() const;
    // Runs f on every level in order; true when any returned true.
    template <class F> bool everyLOD(F f);
    // Where the animation operations go, by the kind of level.
    Level* animationSource() const;
    Level* poseTarget() const;
    template <class F> bool animate(F f);
    // The object whose fixed bounding volumes stand for the wrapper's.
    KF_ObjectAnimation* boundsSource() const;

    bool m_loaded = false;
};

template <class Level> template <class Build> void KF_AnimationLODs<Level>::rebuild(Build build)
{
    O_MemoryScope scope("KF Memory Container");
    clear();
    try {
        m_loaded = true;
        build();
    } catch (...) {
        clear();
        throw;
    }
}

// The two kinds of level, instantiated once in KF_AnimationLODs.cpp.
extern template class KF_AnimationLODs<KF_ObjectAnimation>;
extern template class KF_AnimationLODs<KF_VertexAnimation>;

} // namespace KF2
