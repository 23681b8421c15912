#pragma once

// The detail limits that the mode-switch build derives once from the "Advanced Settings" values and that the
// content factories, the game mode and the characters read afterwards. Each keeps its default until set.
// Main thread only.

class Duskfall_DecalConfig;
class Duskfall_ProjectileConfig;

// "Character Detail" is low: the mesh factories' texture callbacks pick the low-detail textures.
bool getLowCharacterDetail(); // false by default
void setLowCharacterDetail(bool low);

// Multiplier of the decal limits ("Decal Limits" through the decal settings record).
float getDecalDetailFactor(); // 1 by default
void setDecalDetailFactor(float factor);

// Multiplier of the debris limits ("Projectile Limits" through the projectile settings record).
float getDetailFactorB(); // 1 by default
void setDetailFactorB(float factor);

// Texture sets a skin may use; 0x7FFFFFFF by default (no limit).
int getCharacterVariationLimit();
void setCharacterVariationLimit(int limit);
// The limit a "Character Variations" setting stands for: 0 -> 0, 1 -> 1, 2 -> no limit. Any other value leaves
// the limit as it is.
void setCharacterVariations(int setting);

// Variants a sound may use; 0x7FFFFFFF by default (no limit).
int getSoundVariationLimit();
void setSoundVariationLimit(int limit);
// The limit a "Sound Variations" setting stands for: 0 -> 1, 1 -> 2, 2 -> no limit. Any other value leaves the
// limit as it is.
void setSoundVariations(int setting);

// "Material Variations" as stored, 0..2; 2 by default.
int getMaterialVariationLevel();
void setMaterialVariationLevel(int level);

// "Character Shadows" as stored, 0..2; 2 by default.
int getCharacterShadowDetail();
void setCharacterShadowDetail(int detail);

// Sets every value above from the "Advanced Settings" values, as the game applies them once at start-up; the decal
// and debris multipliers of the chosen limits come from their settings records.
void applyAdvancedDetailSettings(const Duskfall_DecalConfig& decal, const Duskfall_ProjectileConfig& projectile);
