/*
 * Keeps a fixed number of level slots and picks one by distance. Filling a slot also makes the
 * object a child of this one, and emptying it undoes that, so slots and tree stay in step. The
 * range multiplier is shared by all LOD objects and applied when choosing, which leaves the stored
 * ranges unchanged.
 */
#include "P_LODObject.h"

#include <algorithm>

namespace {
float s_rangeMultiplier = 1.0f;
}

P_LODObject::P_LODObject(int levelCount) : m_levels(std::size_t(std::max(levelCount, 0)))
{}

P_LODObject::~P_LODObject()
{
    for (int i = 0; i < getLevelCount(); ++i) {
        removeLODObject(i);
    }
}

void P_LODObject::setLODObject(int level, P_BaseObject* object, float range)
{
    if (level < 0 || level >= getLevelCount()) {
        return;
    }
    // Detaches the previous occupant first. A null object leaves the slot empty, and chooseLevel
    // skips it.
    removeLODObject(level);
    m_levels[level] = {object, range};
    if (object) {
        object->addTo(this);
    }
}

P_BaseObject* P_LODObject::getLODObject(int level) const
{
    return (level >= 0 && level < getLevelCount()) ? m_levels[level].object : nullptr;
}

float P_LODObject::getRange(int level) const
{
    return (level >= 0 && level < getLevelCount()) ? m_levels[level].range : 0.0f;
}

void P_LODObject::removeLODObject(int level)
{
    if (level < 0 || level >= getLevelCount() || !m_levels[level].object) {
        return;
    }
    P_BaseObject* object = m_levels[level].object;
    m_levels[level] = {};
    if (m_used == object) {
        m_used = nullptr;
    }
    // The object may have been moved to another container since; then it stays there.
    if (object->getContainer() == this) {
        object->remove();
    }
}

P_BaseObject* P_LODObject::chooseLevel(float distance)
{
    m_used = nullptr;
    float best = 0.0f;
    for (const Level& level : m_levels) {
        const float reach = level.range * s_rangeMultiplier;
        // With ranges 10, 50 and 200 and multiplier 1, distance 30 picks 50; with multiplier 0.5
        // the reaches are 5, 25 and 100, so it picks 200. On equal reach the earlier level wins.
        if (level.object && distance <= reach && (!m_used || reach < best)) {
            m_used = level.object;
            best = reach;
        }
    }
    return m_used;
}

void P_LODObject::setRangeMultiplier(float multiplier)
{
    s_rangeMultiplier = multiplier;
}

float P_LODObject::getRangeMultiplier()
{
    return s_rangeMultiplier;
}

const char* P_LODObject::getObjectType() const
{
    return "P_LODObject";
}
