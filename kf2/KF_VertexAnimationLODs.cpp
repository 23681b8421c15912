/*
 * Builds the levels of a skinned character, either from script blocks or from another wrapper,
 * inside the callback handed to rebuild. Level 0 comes first because the further levels borrow its
 * skeleton and bring only a skin of their own. Each level is registered with the LOD object
 * together with its range, then the LOD object and the shared skeleton are attached to the
 * wrapper. Later calls reach the skeleton through level 0 and the skins through the level list.
 */
#include "kf2/KF_VertexAnimationLODs.h"

#include "kf2/KF_ObjectAnimation.h"
#include "kf2/KF_VertexAnimation.h"

#include "O_Script.h"
#include "P_LODObject.h"

namespace KF2 {

void KF_VertexAnimationLODs::load(const KF_ObjectAnimation* skeleton, int levelCount, O_Script* script,
                                  const int* blockIndices)
{
    rebuild([&] {
        clearFlag(FLAG_FIXED_SPHERE);
        const char* firstBlock = levelCount > 0 ? script->getBlockName(blockIndices[0]) : "";
        setName(O_STR("KF_VertexAnimationLODs %s; %s, %s", skeleton ? skeleton->getName() : "", script->staticNesting(),
                      firstBlock));
        const std::ov<float> ranges = readRanges(script, levelCount, blockIndices);
        // With no levels or no skeleton the wrapper keeps its new name but has neither levels nor
        // an LOD object.
        if (levelCount <= 0 || !skeleton) {
            return;
        }
        KF_VertexAnimation* level0 = addLevel();
        level0->load(*skeleton, script, blockIndices[0]);
        level0->setName(O_STR("KF_VertexAnimationLODs %d %s, %s", 0, script->staticNesting(),
                              script->getBlockName(blockIndices[0])));
        m_lodObject = new P_LODObject(levelCount);
        m_lodObject->setLODObject(0, level0, ranges[0]);
        for (int i = 1; i < levelCount; ++i) {
            KF_VertexAnimation* level = addLevel();
            level->loadSkin(*level0, script, blockIndices[i]);
            m_lodObject->setLODObject(i, level, ranges[static_cast<std::size_t>(i)]);
        }
        m_lodObject->addTo(this);
        // The skeleton leaves level 0 for the wrapper: the engine walks only the level it draws, while every
        // level reads the skeleton's world transforms.
        level0->getSkeleton()->addTo(this);
    });
}

void KF_VertexAnimationLODs::copyFrom(const KF_VertexAnimationLODs& source, bool duplicateNodes)
{
    if (&source == this) {
        return;
    }
    rebuild([&] {
        clearFlag(FLAG_FIXED_SPHERE);
        setName(O_STR("%s (clone)", source.getName()));
        setFlags(source.getFlags());
        const P_LODObject* ranges = source.getLODObject();
        // An empty source still passes on its name and flags.
        if (source.m_levels.empty() || !ranges) {
            return;
        }
        m_lodObject = new P_LODObject(ranges->getLevelCount());
        // The copy constructor gives level 0 a skeleton of its own, so the copy animates
        // independently of the source.
        m_levels.push_back(new KF_VertexAnimation(*source.m_levels[0], duplicateNodes));
        KF_VertexAnimation* level0 = m_levels.back();
        m_lodObject->setLODObject(0, level0, ranges->getRange(0));
        for (std::size_t i = 1; i < source.m_levels.size(); ++i) {
            KF_VertexAnimation* level = addLevel();
            // Level 2, for example, takes its skin from the source's level 2 but its skeleton from
            // the new level 0.
            level->combine(*level0, *source.m_levels[i], duplicateNodes);
            m_lodObject->setLODObject(static_cast<int>(i), level, ranges->getRange(static_cast<int>(i)));
        }
        m_lodObject->addTo(this);
        if (level0->getSkeleton()) {
            level0->getSkeleton()->addTo(this);
        }
    });
}

KF_ObjectAnimation* KF_VertexAnimationLODs::getSkeleton() const
{
    // Also null when level 0 exists but has no skeleton.
    return m_levels.empty() ? nullptr : m_levels.front()->getSkeleton();
}

void KF_VertexAnimationLODs::applyToSkins(KF_MemoryContainer* materials)
{
    // Levels don't share skins, so a level left out would show its old textures once drawn.
    for (KF_VertexAnimation* level : m_levels) {
        level->replaceSkinLoadedData(materials);
    }
}

} // namespace KF2
