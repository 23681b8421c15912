/*
 * Holds one process-wide set of detail limits behind free getters and setters and fills it from
 * the advanced dialog's values. The apply function at the end reads the dialog, turns some values
 * into multipliers through the two configuration records, maps others through small tables and
 * stores the rest as they are. Getters called before that answer the defaults. Nothing here locks,
 * so the shared state relies on callers staying on one thread.
 */
#include "settings/Duskfall_DetailSettings.h"

#include "settings/DuskfallAdvancedDialog.h"
#include "settings/Duskfall_DecalConfig.h"
#include "settings/Duskfall_ProjectileConfig.h"

namespace {
// The largest 32-bit signed value, so code can compare a count with the limit without a special
// case for "unlimited".
constexpr int kNoLimit = 0x7FFFFFFF;

// The defaults stand for full detail: factors of 1, no variation limits and the top level, 2.
struct DetailSettings
{
    bool lowCharacterDetail = false;
    float decalDetailFactor = 1.0f;
    float detailFactorB = 1.0f;
    int characterVariationLimit = kNoLimit;
    int soundVariationLimit = kNoLimit;
    int materialVariationLevel = 2;
    int characterShadowDetail = 2;
};

// The process's one set of the header's limits, behind its free functions: the mode-switch build writes them,
// the factories, the game mode and the characters read them. Made on first use.
DetailSettings& settings()
{
    // A function-local static is built at the first call, so even a caller running during static
    // initialization finds the defaults in place.
    static DetailSettings s;
    return s;
}
} // namespace

bool getLowCharacterDetail()
{
    return settings().lowCharacterDetail;
}

void setLowCharacterDetail(bool low)
{
    settings().lowCharacterDetail = low;
}

float getDecalDetailFactor()
{
    return settings().decalDetailFactor;
}

void setDecalDetailFactor(float factor)
{
    settings().decalDetailFactor = factor;
}

float getDetailFactorB()
{
    return settings().detailFactorB;
}

void setDetailFactorB(float factor)
{
    settings().detailFactorB = factor;
}

int getCharacterVariationLimit()
{
    return settings().characterVariationLimit;
}

void setCharacterVariationLimit(int limit)
{
    settings().characterVariationLimit = limit;
}

void setCharacterVariations(int setting)
{
    constexpr int kLimits[] = {0, 1, kNoLimit};
    // The check guards the table index: -1 or 3 would read outside the three entries. A rejected
    // value keeps whatever limit was set before, which need not be the default.
    if (setting >= 0 && setting <= 2) {
        setCharacterVariationLimit(kLimits[setting]);
    }
}

int getSoundVariationLimit()
{
    return settings().soundVariationLimit;
}

void setSoundVariationLimit(int limit)
{
    settings().soundVariationLimit = limit;
}

void setSoundVariations(int setting)
{
    // The lowest setting still leaves one variant, whereas the character table starts at 0.
    constexpr int kLimits[] = {1, 2, kNoLimit};
    if (setting >= 0 && setting <= 2) {
        setSoundVariationLimit(kLimits[setting]);
    }
}

int getMaterialVariationLevel()
{
    return settings().materialVariationLevel;
}

void setMaterialVariationLevel(int level)
{
    // Stored without a range check, so the caller has to keep to 0..2.
    settings().materialVariationLevel = level;
}

int getCharacterShadowDetail()
{
    return settings().characterShadowDetail;
}

void setCharacterShadowDetail(int detail)
{
    settings().characterShadowDetail = detail;
}

void applyAdvancedDetailSettings(const Duskfall_DecalConfig& decal, const Duskfall_ProjectileConfig& projectile)
{
    // Only the value 0 counts as low; 1 and 2 both store false.
    setLowCharacterDetail(DuskfallAdvancedDialog::getCharacterDetail() == 0);
    // The records answer the nearest level's multiplier for a level outside 0..2.
    setDecalDetailFactor(decal.getDetailLevelMultiplier(DuskfallAdvancedDialog::getDecalLimits()));
    setDetailFactorB(projectile.getDebrisLimitMultiplier(DuskfallAdvancedDialog::getProjectileLimits()));
    setCharacterVariations(DuskfallAdvancedDialog::getCharacterVariations());
    setSoundVariations(DuskfallAdvancedDialog::getSoundVariations());
    setMaterialVariationLevel(DuskfallAdvancedDialog::getMaterialVariations());
    setCharacterShadowDetail(DuskfallAdvancedDialog::getCharacterShadows());
}
