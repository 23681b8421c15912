/*
 * Loads projectiles, one script file each. The name length is checked before the base class
 * receives the file, then the block counts, and after that come the animation set, the attributes,
 * the texture names and three groups of message lines. The counts are checked first because the
 * later steps rely on them, such as exactly one "attributes" block and at most one animation set.
 * The container reads a directory of such files and is resolved once all have loaded.
 */
#include "shareddb/X_SharedDBProjectile.h"

#include "shareddb/X_SharedDBAnimationSet.h"
#include "shareddb/X_SharedDBUtility.h"

#include "O_Script.h"

namespace {
constexpr int kProjectileNameLimit = 27;
constexpr unsigned kProjectileNameBuffer = 256;

// The name is checked before the file is opened as a script.
const std::os& checkedFileName(const std::os& fileName)
{
    // The limit of 27 applies to the item name derived from the file name. Returning the same
    // reference lets the check sit inside the base class initializer, the one place that runs
    // before the base constructor.
    X_SharedDBCheckNameLength("Projectile", X_SharedDBFileItemName(fileName), kProjectileNameLimit);
    return fileName;
}
} // namespace

X_SharedDBProjectile::X_SharedDBProjectile(const std::os& fileName)
    : X_SharedDBFileDefinition(checkedFileName(fileName))
{
    O_Script& script = *getScript();
    const O_Script::Blocks blocks[] = {
        {"attributes", 1, 1},
        {"textureanimation", 0, O_Script::kAny},
        {"decal", 0, O_Script::kAny},
        {"sniper", 0, O_Script::kAny},
        {"characterhit", 0, O_Script::kAny},
        {getAnimationSetBlockName().c_str(), 0, 1},
        {getLODBlockName().c_str(), 1, O_Script::kAny},
        {},
    };
    script.blockCheck(blocks, false);
    // The block is optional, but the object is not: without the block the set is built from a null
    // script, so m_animationSet is filled either way. With it, the lock lasts just for the set's
    // constructor, so the attributes are then read from outside that block.
    if (script.count(getAnimationSetBlockName().c_str()) > 0) {
        O_ScriptLock lock(script, getAnimationSetBlockName().c_str());
        m_animationSet = std::make_unique<X_SharedDBAnimationSet>(&script);
    } else {
        m_animationSet = std::make_unique<X_SharedDBAnimationSet>(nullptr);
    }
    readAttributes(script);

    char name[kProjectileNameBuffer] = {};
    const O_Script::Variables frame[] = {
        {"TextureName", name, nullptr, O_Script::t_string, kProjectileNameBuffer},
        {},
    };
    // Blocks are visited by rising index, so the texture names keep the script's block order. The
    // one buffer is refilled on every pass.
    for (int i = 0, n = script.count("textureanimation"); i < n; ++i) {
        script.parse(frame, "textureanimation", i, true);
        m_textureAnimation.emplace_back(name);
    }
    // These lines are read by block name with no lock held, and all three groups may be absent.
    m_decalMessages = X_SharedDBReadMessageLines(script, "decal");
    m_sniperMessages = X_SharedDBReadMessageLines(script, "sniper");
    m_characterHitMessages = X_SharedDBReadMessageLines(script, "characterhit");
}

// Defined here because a unique_ptr can delete its object only where the type is complete, and the
// animation set's header is included above.
X_SharedDBProjectile::~X_SharedDBProjectile() = default;

void X_SharedDBProjectile::readAttributes(O_Script& script)
{
    // Flags are read as unsigned numbers and turned into bools below. The slot numbers link the
    // two lists: "UseLookAt" is written to flags[7] and read back from flags[7]. A new flag needs
    // a larger array and its own slot in both.
    unsigned flags[11] = {};
    // "Direction" passes the address of m_direction.x for a t_float3, so the vector's three floats
    // must lie next to each other in memory.
    const O_Script::Variables table[] = {
        {"Speed", &m_speed, nullptr, O_Script::t_float},
        {"Damage", &m_damage, nullptr, O_Script::t_float},
        {"RicochetMaximumAngle", &m_ricochetMaximumAngle, nullptr, O_Script::t_float},
        {"RicochetSpeedMultiplier", &m_ricochetSpeedMultiplier, nullptr, O_Script::t_float},
        {"RicochetMinimumSpeed", &m_ricochetMinimumSpeed, nullptr, O_Script::t_float},
        {"RicochetUntilOnGround", &flags[0], nullptr, O_Script::t_unsigned},
        {"VisibilityMaximumSpeed", &m_visibilityMaximumSpeed, nullptr, O_Script::t_float},
        {"Debris", &flags[1], nullptr, O_Script::t_unsigned},
        {"Direction", &m_direction.x, nullptr, O_Script::t_float3},
        {"Accuracy", &m_accuracy, nullptr, O_Script::t_float},
        {"SpeedRandom", &m_speedRandom, nullptr, O_Script::t_float},
        {"CollisionExplosion", &flags[2], nullptr, O_Script::t_unsigned},
        {"DelayedExplosion", &flags[3], nullptr, O_Script::t_unsigned},
        {"ExplosionDelay", &m_explosionDelay, nullptr, O_Script::t_float},
        {"RandomizeDirection", &flags[4], nullptr, O_Script::t_unsigned},
        {"RandomizeRotation", &flags[5], nullptr, O_Script::t_unsigned},
        {"GravityMultiplier", &m_gravityMultiplier, nullptr, O_Script::t_float},
        {"SmallProjectile", &flags[6], nullptr, O_Script::t_unsigned},
        {"UseLookAt", &flags[7], nullptr, O_Script::t_unsigned},
        {"DamagesCharacter", &flags[8], nullptr, O_Script::t_unsigned},
        {"ItemsToCache", &m_itemsToCache, nullptr, O_Script::t_int},
        {"MeshesToCache", &m_meshesToCache, nullptr, O_Script::t_int},
        {"DeathCause", &m_deathCause, nullptr, O_Script::t_int},
        {"AdultContent", &flags[9], nullptr, O_Script::t_unsigned},
        {"BloodProjectile", &flags[10], nullptr, O_Script::t_unsigned},
        {},
    };
    script.parse(table, "attributes", 0, true);
    {
        // The cache checks get the script but no block name, so the block is locked around them;
        // parse above found it by name and needed no lock.
        const O_ScriptLock attributes(script, "attributes");
        X_SharedDBCheckItemsToCache(script, m_itemsToCache);
        X_SharedDBCheckMeshesToCache(script, m_meshesToCache);
    }
    m_ricochetUntilOnGround = flags[0] != 0;
    m_debris = flags[1] != 0;
    m_collisionExplosion = flags[2] != 0;
    m_delayedExplosion = flags[3] != 0;
    m_randomizeDirection = flags[4] != 0;
    m_randomizeRotation = flags[5] != 0;
    m_smallProjectile = flags[6] != 0;
    m_useLookAt = flags[7] != 0;
    m_damagesCharacter = flags[8] != 0;
    m_adultContent = flags[9] != 0;
    m_bloodProjectile = flags[10] != 0;
}

const std::os& X_SharedDBProjectile::getLODBlockName()
{
    // A static string keeps its characters in place, so the c_str() pointer put in the
    // constructor's block table stays valid.
    static const std::os name = "LOD";
    return name;
}

const std::os& X_SharedDBProjectile::getAnimationSetBlockName()
{
    static const std::os name = "AnimationSet";
    return name;
}

X_SharedDBProjectileContainer::X_SharedDBProjectileContainer(const std::os& directory)
{
    loadFromDirectory(directory);
    // Reached only if every file loaded; an exception from the load leaves no container behind.
    m_resolved = true;
}

void X_SharedDBProjectileContainer::unload()
{
    // Cleared before the items are released, so isResolved() is already false while the base class
    // unloads.
    m_resolved = false;
    X_SharedDBTemplate::unload();
}
