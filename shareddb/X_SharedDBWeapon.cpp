/*
 * Builds a weapon from its definition file and prepares the container that looks weapons up by ID.
 * Construction first checks the script's blocks, then reads the animation set, the attributes and
 * the crosshair limits, converting raw values on the way. Once all weapons of a directory are
 * loaded, the container sorts them by WeaponID, records the largest IDs and the index map, and
 * compares pocket sizes. Bad IDs or pockets raise an exception out of the constructor, so a
 * container that exists has passed these checks.
 */
#include "shareddb/X_SharedDBWeapon.h"

#include "shareddb/X_SharedDBAnimationSet.h"

#include "O_Script.h"
#include "O_String.h"

#include <algorithm>

namespace {
// Shake strengths are written in a script-friendly unit; the camera shake uses them scaled by this.
constexpr float kShakeFactor = 0.0004f;
} // namespace

X_SharedDBWeapon::X_SharedDBWeapon(const std::os& fileName) : X_SharedDBFileDefinition(fileName)
{
    O_Script& script = *getScript();
    const O_Script::Blocks blocks[] = {
        {getLODBlockName().c_str(), 1, O_Script::kAny},
        {getAnimationSetBlockName().c_str(), 1, 1},
        {"Attributes", 1, 1},
        {"CrosshairAttributes", 1, 1},
        {getCrosshairBlockName().c_str(), 1, 1},
        {},
    };
    // Runs before any block is read, so the reads below can count on the blocks listed above.
    script.blockCheck(blocks, false);
    {
        // The inner scope releases the lock before the attribute blocks are looked up from the
        // script's outer level.
        O_ScriptLock lock(script, "animationset");
        m_animationSet = std::make_unique<X_SharedDBAnimationSet>(&script);
    }
    readAttributes(script);
    readCrosshairAttributes(script);
}

// Defined here because the header only forward-declares X_SharedDBAnimationSet, and unique_ptr
// needs the complete type to delete it.
X_SharedDBWeapon::~X_SharedDBWeapon() = default;

void X_SharedDBWeapon::readAttributes(O_Script& script)
{
    // The table reads switches as unsigned numbers, so they land here first and any nonzero value
    // becomes true after the parse.
    unsigned flags[7] = {};
    const O_Script::Variables table[] = {
        {"TwoHandedBones", &flags[0], nullptr, O_Script::t_unsigned},
        {"TwoHandedAnimation", &flags[1], nullptr, O_Script::t_unsigned},
        {"UseMultipleGunBones", &flags[2], nullptr, O_Script::t_unsigned},
        {"ShootDodgeAllowed", &flags[3], nullptr, O_Script::t_unsigned},
        {"AutoAimingAllowed", &flags[4], nullptr, O_Script::t_unsigned},
        {"SlotIndex", &m_slotIndex, nullptr, O_Script::t_int},
        {"InventoryID", &m_inventoryID, nullptr, O_Script::t_int},
        {"WeaponID", &m_weaponID, nullptr, O_Script::t_int},
        {"ClipSize", &m_clipSize, nullptr, O_Script::t_int},
        {"PocketSize", &m_pocketSize, nullptr, O_Script::t_int},
        {"ReloadAmount", &m_reloadAmount, nullptr, O_Script::t_int},
        {"ProjectileOffset", &m_projectileOffset.x, nullptr, O_Script::t_float3},
        {"MaximumShootingFrequency", &m_maximumShootingFrequency, nullptr, O_Script::t_float},
        {"DefaultShootingFrequency", &m_defaultShootingFrequency, nullptr, O_Script::t_float},
        {"ShootingFrequencyMultiplier", &m_shootingFrequencyMultiplier, nullptr, O_Script::t_float},
        {"SidewaysAimingMultiplier", &m_sidewaysAimingMultiplier, nullptr, O_Script::t_float},
        {"UseModeSwitchAnimation", &flags[5], nullptr, O_Script::t_unsigned},
        {"FOVMultiplier", &m_fovMultiplier, nullptr, O_Script::t_float},
        {"ShakeLength", &m_shakeLength, nullptr, O_Script::t_float},
        {"ShakeStrengthX", &m_shakeStrengthX, nullptr, O_Script::t_float},
        {"ShakeStrengthY", &m_shakeStrengthY, nullptr, O_Script::t_float},
        {"CrouchingShakeLength", &m_crouchingShakeLength, nullptr, O_Script::t_float},
        {"CrouchingShakeStrengthX", &m_crouchingShakeStrengthX, nullptr, O_Script::t_float},
        {"CrouchingShakeStrengthY", &m_crouchingShakeStrengthY, nullptr, O_Script::t_float},
        {"UsesLowerActivationGroup", &flags[6], nullptr, O_Script::t_unsigned},
        {},
    };
    script.parse(table, "Attributes", 0, true);
    m_twoHandedBones = flags[0] != 0;
    m_twoHandedAnimation = flags[1] != 0;
    m_useMultipleGunBones = flags[2] != 0;
    m_shootDodgeAllowed = flags[3] != 0;
    m_autoAimingAllowed = flags[4] != 0;
    m_useModeSwitchAnimation = flags[5] != 0;
    m_usesLowerActivationGroup = flags[6] != 0;
    // Has to follow the parse, which supplies both values: ClipSize 30 with ReloadAmount -1 gives
    // 30. Any other amount stays as written.
    if (m_reloadAmount == -1) {
        m_reloadAmount = m_clipSize;
    }
    // A strength of 50 in the file becomes 0.02. The shake lengths are not scaled.
    m_shakeStrengthX *= kShakeFactor;
    m_shakeStrengthY *= kShakeFactor;
    m_crouchingShakeStrengthX *= kShakeFactor;
    m_crouchingShakeStrengthY *= kShakeFactor;
    // 0 is a valid ID. When both are negative, WeaponID is the one reported, as it is checked
    // first.
    for (const auto& [key, value] : {std::pair{"WeaponID", m_weaponID}, std::pair{"InventoryID", m_inventoryID}}) {
        if (value < 0) {
            O_Exception::raise<X_SharedDBException_NegativeWeaponID>(
                "X_SharedDB: %s %d of weapon \"%s\" is below 0\n%s\\[Attributes]\n", key, value,
                o_printable(getName()).c_str(), o_printable(getFullPath()).c_str());
        }
    }
}

void X_SharedDBWeapon::readCrosshairAttributes(O_Script& script)
{
    unsigned smallProjectile = 0;
    float front = 0;
    float back = 0;
    const O_Script::Variables table[] = {
        {"CastLength", &m_castLength, nullptr, O_Script::t_float},
        {"SphereRadius", &m_sphereRadius, nullptr, O_Script::t_float},
        {"SmallProjectile", &smallProjectile, nullptr, O_Script::t_unsigned},
        {"ScreenSizeFrontLimit", &front, nullptr, O_Script::t_float},
        {"ScreenSizeBackLimit", &back, nullptr, O_Script::t_float},
        {},
    };
    script.parse(table, "CrosshairAttributes", 0, true);
    m_smallProjectile = smallProjectile != 0;
    // The two limits may be written in either order: front 40 and back 10 give minimum 10 and
    // maximum 40.
    m_screenSizeMinimum = std::min(front, back);
    m_screenSizeMaximum = std::max(front, back);
}

const std::os& X_SharedDBWeapon::getLODBlockName()
{
    // A static string outlives every caller, so the returned reference, and the c_str pointers the
    // constructor puts into its block table, stay valid.
    static const std::os name = "LOD";
    return name;
}

const std::os& X_SharedDBWeapon::getAnimationSetBlockName()
{
    static const std::os name = "AnimationSet";
    return name;
}

const std::os& X_SharedDBWeapon::getCrosshairBlockName()
{
    static const std::os name = "Crosshair";
    return name;
}

X_SharedDBWeaponContainer::X_SharedDBWeaponContainer(const std::os& directory)
{
    // Loading comes first because resolve works on the complete set of items. If either raises,
    // the base class destructor still frees the items already loaded.
    loadFromDirectory(directory);
    resolve();
}

void X_SharedDBWeaponContainer::unload()
{
    m_resolved = false;
    m_maximumWeaponID = 0;
    m_maximumInventoryID = 0;
    m_weaponIndexMap.clear();
    // The base unload is hidden by this one and not virtual, so it is called by its qualified
    // name; the fields above are unknown to it.
    X_SharedDBTemplate::unload();
}

bool X_SharedDBWeaponContainer::findIndexByWeaponID(int& index, int weaponID) const
{
    const auto it = m_weaponIndexMap.find(weaponID);
    if (it == m_weaponIndexMap.end()) {
        return false;
    }
    index = it->second;
    return true;
}

// Works in three steps whose order matters: sorting settles the indices, the map then records
// them, and the pocket check names its weapons in sorted order.
void X_SharedDBWeaponContainer::resolve()
{
    m_resolved = true;
    const int count = getCount();
    // An exchange sort, so that two weapons with one ID are reported as the pair the sort meets first.
    for (int a = 0; a < count - 1; ++a) {
        for (int j = a + 1; j < count; ++j) {
            // Both references are fetched again on each pass because a swap puts another weapon at
            // position a. With IDs 5, 3, 1 the first round goes to 3, 5, 1 and then 1, 5, 3; the
            // second round ends at 1, 3, 5.
            const X_SharedDBWeapon& first = *getItem(a);
            const X_SharedDBWeapon& second = *getItem(j);
            if (first.getWeaponID() == second.getWeaponID()) {
                O_Exception::raise<X_SharedDBException_SameWeaponID>(
                    "X_SharedDB: Weapons \"%s\" and \"%s\" had same ID\n", o_printable(first.getName()).c_str(),
                    o_printable(second.getName()).c_str());
            }
            if (first.getWeaponID() > second.getWeaponID()) {
                // swapItems also repoints the name map, so lookups by name survive the sort.
                swapItems(a, j);
            }
        }
    }
    for (int i = 0; i < count; ++i) {
        const X_SharedDBWeapon& weapon = *getItem(i);
        // Starting from 0 is enough, since the weapon constructor rejects negative IDs.
        m_maximumWeaponID = std::max(m_maximumWeaponID, weapon.getWeaponID());
        m_maximumInventoryID = std::max(m_maximumInventoryID, weapon.getInventoryID());
        // The stored index holds only while the items keep this order; moving them later would
        // leave the map pointing at the wrong weapons.
        m_weaponIndexMap[weapon.getWeaponID()] = i;
    }
    for (int j = 0; j < count; ++j) {
        for (int k = 0; k < count; ++k) {
            const X_SharedDBWeapon& a = *getItem(j);
            const X_SharedDBWeapon& b = *getItem(k);
            // Two weapons with InventoryID 3 and pocket sizes 60 and 90 raise here, while equal
            // sizes pass. The scan meets a mismatched pair first with j below k, so the message
            // names the weapon with the lower WeaponID first.
            if (j != k && a.getInventoryID() == b.getInventoryID() && a.getPocketSize() != b.getPocketSize()) {
                O_Exception::raise<X_SharedDBException_InconsistentPocketSize>(
                    "X_SharedDB: Weapons with same inventory ID must have same pocket size. Weapon '%s' pocket size is "
                    "%i and weapon '%s' pocket size is %i.\n",
                    o_printable(a.getName()).c_str(), a.getPocketSize(), o_printable(b.getName()).c_str(),
                    b.getPocketSize());
            }
        }
    }
}
