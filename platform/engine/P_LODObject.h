#pragma once

// Levels of detail: objects of one thing at different detail, each with the distance up to which it is drawn.
// The scene render draws only the level the camera's distance chooses; the level objects are children of the
// LOD object (they move with it) and stay owned by whoever made them.

#include "P_BaseObject.h"

#include <vector>

class P_LODObject : public P_BaseObject
{
public:
    explicit P_LODObject(int levelCount);
    ~P_LODObject() override; // the level objects are removed, not deleted

    int getLevelCount() const { return static_cast<int>(m_levels.size()); }
    // Puts object in level i (it is added to this object) with the distance up to which it is drawn.
    void setLODObject(int level, P_BaseObject* object, float range);
    P_BaseObject* getLODObject(int level) const;
    float getRange(int level) const;
    void removeLODObject(int level);

    // Chooses the level for a camera at that distance: the one with the smallest range (times the range
    // multiplier) that still reaches it; none beyond every range.
    P_BaseObject* chooseLevel(float distance);
    // The level chosen by the last render, or null.
    P_BaseObject* getUsedLODObject() const { return m_used; }

    // Scales every range of every LOD object.
    static void setRangeMultiplier(float multiplier);
    static float getRangeMultiplier();

    const char* getObjectType() const override;

private:
    struct Level
    {
        P_BaseObject* object = nullptr;
        float range = 0.0f;
    };
    std::vector<Level> m_levels;
    P_BaseObject* m_used = nullptr;
};
