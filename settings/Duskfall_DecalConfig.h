#pragma once

// Settings of block "Decal" of globalconfig.txt: the decal budgets and how they scale with the "Decal Limits"
// detail level (0 low, 1 medium, 2 high). The multipliers start at 1.0, so a record that is not loaded leaves
// the budgets as they are.

#include <span>

class O_Script;
template <class Record> struct Duskfall_ConfigKey;

class Duskfall_DecalConfig
{
public:
    // Reads block "Decal"; a failure passes the exception on unchanged.
    explicit Duskfall_DecalConfig(O_Script& script);
    ~Duskfall_DecalConfig() = default;
    Duskfall_DecalConfig(const Duskfall_DecalConfig&) = delete;
    Duskfall_DecalConfig& operator=(const Duskfall_DecalConfig&) = delete;

    void reset();
    void clear();
    bool isLoaded() const { return m_loaded; }

    unsigned getMaximumDecalTrianglesPerRoom() const { return m_maximumDecalTrianglesPerRoom; }
    unsigned getMaximumDecalTrianglesPerDynamicObject() const { return m_maximumDecalTrianglesPerDynamicObject; }
    unsigned getAllocationGranularity() const { return m_allocationGranularity; }
    float getLowDetailLevelMultiplier() const { return m_lowDetailLevelMultiplier; }
    float getMediumDetailLevelMultiplier() const { return m_mediumDetailLevelMultiplier; }
    float getHighDetailLevelMultiplier() const { return m_highDetailLevelMultiplier; }

    // The multiplier of a detail level; levels outside 0..2 count as the nearest one, since the level comes
    // from the user's profile.
    float getDetailLevelMultiplier(int level) const;

private:
    static std::span<const Duskfall_ConfigKey<Duskfall_DecalConfig>> keys();

    unsigned m_maximumDecalTrianglesPerRoom = 0;
    unsigned m_maximumDecalTrianglesPerDynamicObject = 0;
    unsigned m_allocationGranularity = 0;
    float m_lowDetailLevelMultiplier = 1.0f;
    float m_mediumDetailLevelMultiplier = 1.0f;
    float m_highDetailLevelMultiplier = 1.0f;
    bool m_loaded = false;
};
