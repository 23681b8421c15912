/*
 * Builds a keyframe object with several levels of detail, either from script blocks or by cloning
 * another one. Both ways run inside rebuild, create one P_LODObject, fill its slots with levels
 * and their ranges, and attach it to this object as the last step.
 */
#include "kf2/KF_ObjectAnimationLODs.h"

#include "kf2/KF_ObjectAnimation.h"

#include "O_Script.h"
#include "P_LODObject.h"

namespace KF2 {

// Delegating to the default constructor completes the object first, so its destructor runs if
// copyFrom throws.
KF_ObjectAnimationLODs::KF_ObjectAnimationLODs(const KF_ObjectAnimationLODs& source) : KF_ObjectAnimationLODs()
{
    copyFrom(source);
}

void KF_ObjectAnimationLODs::load(O_Script* script, int levelCount, const int* blockIndices, bool withFloatKeys)
{
    rebuild([&] {
        // Entry i belongs to blockIndices[i]; the ranges are read before any level is created.
        const std::ov<float> ranges = readRanges(script, levelCount, blockIndices);
        setName(O_STR("KF_ObjectAnimationLODs %s %s", script->staticNesting(),
                      levelCount > 0 ? script->getBlockName(blockIndices[0]) : ""));
        clearFlag(FLAG_FIXED_SPHERE);

        m_lodObject = new P_LODObject(levelCount);
        for (int i = 0; i < levelCount; ++i) {
            KF_ObjectAnimation* level = addLevel();
            level->loadByIndex(script, static_cast<unsigned>(blockIndices[i]), nullptr, withFloatKeys);
            m_lodObject->setLODObject(i, level, ranges[static_cast<std::size_t>(i)]);
        }
        m_lodObject->addTo(this);
    });
}

void KF_ObjectAnimationLODs::copyFrom(const KF_ObjectAnimationLODs& source)
{
    // Has to come before rebuild, which would replace the very levels being copied.
    if (&source == this) {
        return;
    }
    rebuild([&] {
        const char* name = source.getName();
        setName(name[0] ? O_STR("%s (clone)", name) : "Clone of KF_ObjectAnimationLODs(no name)");
        setFlags(source.getFlags());
        const int levelCount = source.getLODCount();
        m_lodObject = new P_LODObject(levelCount);
        for (int i = 0; i < levelCount; ++i) {
            const KF_ObjectAnimation* original = source.getLOD(i);
            // An empty level is skipped but slot numbers are kept: with source levels 0 and 2,
            // m_levels holds two entries while the slots used are still 0 and 2.
            if (!original) {
                continue;
            }
            m_levels.push_back(new KF_ObjectAnimation(*original));
            m_lodObject->setLODObject(i, m_levels.back(), source.getLODObject()->getRange(i));
        }
        m_lodObject->addTo(this);
    });
}

} // namespace KF2
