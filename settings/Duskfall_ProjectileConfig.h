#pragma once

// Settings of block "projectile" of globalconfig.txt: where debris may lie and how the debris limits scale
// with the "Projectile Limits" detail level (0 low, 1 medium, 2 high).

#include <span>

class O_Script;
template <class Record> struct Duskfall_ConfigKey;

class Duskfall_ProjectileConfig
{
public:
    // Reads block "projectile"; a failure passes the exception on unchanged.
    explicit Duskfall_ProjectileConfig(O_Script& script);
    ~Duskfall_ProjectileConfig() = default;
    Duskfall_ProjectileConfig(const Duskfall_ProjectileConfig&) = delete;
    Duskfall_ProjectileConfig& operator=(const Duskfall_ProjectileConfig&) = delete;

    void reset();
    void clear();
    bool isLoaded() const { return m_loaded; }

    float getDebrisMaximumSteepness() const { return m_debrisMaximumSteepness; }
    float getLowDetailLevelDebrisLimitMultiplier() const { return m_lowDetailLevelDebrisLimitMultiplier; }
    float getMediumDetailLevelDebrisLimitMultiplier() const { return m_mediumDetailLevelDebrisLimitMultiplier; }
    float getHighDetailLevelDebrisLimitMultiplier() const { return m_highDetailLevelDebrisLimitMultiplier; }

    // The multiplier of a detail level; levels outside 0..2 count as the nearest one, since the level comes
    // from the user's profile.
    float getDebrisLimitMultiplier(int level) const;

private:
    static std::span<const Duskfall_ConfigKey<Duskfall_ProjectileConfig>> keys();

    float m_debrisMaximumSteepness = 0.0f;
    float m_lowDetailLevelDebrisLimitMultiplier = 0.0f;
    float m_mediumDetailLevelDebrisLimitMultiplier = 0.0f;
    float m_highDetailLevelDebrisLimitMultiplier = 0.0f;
    bool m_loaded = false;
};
