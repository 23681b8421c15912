/*
 * Reads skin scripts and then ties the loaded skins to the other databases. A skin's constructor
 * checks the block counts, reads the properties and the optional blocks, and cuts the texture sets
 * down to a process-wide limit. The container works in two passes: it loads the whole directory,
 * then resolve looks up each skin's skeleton and items by name and merges the skeleton's
 * animations into the skin's own set. Skeletons and skin items must therefore be loaded first, and
 * the texture-set limit must be set before any skin is read.
 */
#include "shareddb/X_SharedDBSkin.h"

#include "shareddb/X_SharedDBAnimationSet.h"
#include "shareddb/X_SharedDBObligatoryIndices.h"
#include "shareddb/X_SharedDBSkeleton.h"
#include "shareddb/X_SharedDBSkinItem.h"
#include "shareddb/X_SharedDBUtility.h"

#include "O_Script.h"
#include "O_String.h"

#include <algorithm>
#include <limits>

// The largest int stands for no limit, because std::min with a block count then yields the count
// itself.
int X_SharedDBSkin::sm_textureSetLimit = std::numeric_limits<int>::max();

namespace {
// Capacity of the text buffers in this file; it goes into the table rows together with the buffer.
constexpr unsigned kSkinNameBuffer = 256;
// The smallest normalised float: a multiplier at or below it would make shooting intervals infinite.
constexpr float kSmallestMultiplier = 1.1754944e-38f;

// Reads a single text value, key, from the index-th block of that name. Blocks are looked up
// within whatever the script is currently locked on, which is how the bones of one target stay
// apart from those of the next.
std::os readString(O_Script& script, const char* key, const char* block, int index)
{
    char value[kSkinNameBuffer] = {};
    const O_Script::Variables table[] = {
        {key, value, nullptr, O_Script::t_string, kSkinNameBuffer},
        {},
    };
    script.parse(table, block, index, true);
    return value;
}
} // namespace

X_SharedDBSkinTarget::X_SharedDBSkinTarget(O_Script& script)
{
    char name[kSkinNameBuffer] = {};
    const O_Script::Variables general[] = {
        {"name", name, nullptr, O_Script::t_string, kSkinNameBuffer},
        {"multiplier", &m_multiplier, nullptr, O_Script::t_float},
        {},
    };
    // The caller has locked the script on one "target" block, so "general" and "bone" are looked
    // up inside it.
    script.parse(general, "general", 0, true);
    m_name = name;
    // No "bone" block gives a count of 0 and a target with an empty bone list, which is accepted
    // here.
    const int bones = script.count("bone");
    m_bones.reserve(static_cast<std::size_t>(bones));
    for (int i = 0; i < bones; ++i) {
        m_bones.push_back(readString(script, "name", "bone", i));
    }
}

X_SharedDBSkinItemAttachment::X_SharedDBSkinItemAttachment(O_Script& script)
{
    char name[kSkinNameBuffer] = {};
    char attachBone[kSkinNameBuffer] = {};
    const O_Script::Variables table[] = {
        {"name", name, nullptr, O_Script::t_string, kSkinNameBuffer},
        {"attachbone", attachBone, nullptr, O_Script::t_string, kSkinNameBuffer},
        {"probability", &m_probability, nullptr, O_Script::t_float},
        {"offset", &m_offset.x, nullptr, O_Script::t_float3},
        {"rotation", &m_rotation.x, nullptr, O_Script::t_float3},
        {},
    };
    // This form of parse takes no block name: the keys stand directly in the locked "item" block.
    // Offset and rotation are stored in the file's units.
    script.parse(table, true);
    m_name = name;
    m_attachBone = attachBone;
}

X_SharedDBSkin::X_SharedDBSkin(const std::os& fileName) : X_SharedDBFileDefinition(fileName)
{
    O_Script& script = *getScript();
    const O_Script::Blocks blocks[] = {
        {"Properties", 1, 1},
        {"TextureSet", 0, O_Script::kAny},
        {"TextureAnimation", 0, O_Script::kAny},
        {"OnDeath", 0, 1},
        {"OnInit", 0, 1},
        {getLODBlockName().c_str(), 1, O_Script::kAny},
        {"item", 0, O_Script::kAny},
        {getModifiersBlockName().c_str(), 0, 1},
        {"AI", 0, 1},
        {"target", 0, O_Script::kAny},
        {},
    };
    // Checked before any reading, so that "Properties" is known to exist exactly once and at least
    // one "LOD" block is present for the character factory. The optional blocks are counted again
    // below before they are used.
    script.blockCheck(blocks, false);
    readProperties(script);

    if (script.count("AI") > 0) {
        // The position of a key is its index in m_ai, and the getters in the header use those
        // numbers: "VisualPerceivingRadius" is key 4 and is returned from m_ai[4]. Insert a key in
        // the middle and each later getter returns its neighbour's value.
        const char* const keys[13] = {
            "AimingSpeed",
            "AimingSpeedCone",
            "TurnLeftRightSpeed",
            "AimUpDownSpeed",
            "VisualPerceivingRadius",
            "GeneralPerceivingRadius",
            "ActivationReactionTime",
            "ShootingCone",
            "PerceivingGroupOneRadius",
            "PerceivingGroupTwoRadius",
            "PerceivingGroupThreeRadius",
            "EnemyInterestTime",
            "ActivateOtherCharactersRadius",
        };
        // One entry more than there are keys; the last stays zeroed and ends the table. The sizes
        // 13 and 14, the loop bound and m_ai must change together.
        O_Script::Variables table[14] = {};
        for (int i = 0; i < 13; ++i) {
            table[i] = {keys[i], &m_ai[i], nullptr, O_Script::t_float};
        }
        script.parse(table, "AI", 0, true);
    }

    if (script.count("modifiers") > 0) {
        O_ScriptLock lock(script, "modifiers");
        m_animationSet = std::make_unique<X_SharedDBAnimationSet>(&script);
    } else {
        // A skin without modifiers still gets an animation set, so the container can merge the
        // skeleton's animations into it without a null test.
        m_animationSet = std::make_unique<X_SharedDBAnimationSet>(nullptr);
    }
    // The count is taken before the first lock, while the script still looks at the file's top
    // level. Each lock ends with its iteration, so the next one starts from the top level again.
    for (int i = 0, n = script.count("target"); i < n; ++i) {
        O_ScriptLock lock(script, "target", i);
        m_targets.push_back(std::make_unique<X_SharedDBSkinTarget>(script));
    }
    for (int i = 0, n = script.count("item"); i < n; ++i) {
        O_ScriptLock lock(script, "item", i);
        m_items.push_back(std::make_unique<X_SharedDBSkinItemAttachment>(script));
    }
    readTextures(script);

    // Shared by both event blocks, whose contents are checked inside their own lock. With a
    // minimum of 0, an empty "OnInit" or "OnDeath" passes and simply yields no lines.
    const O_Script::Blocks messageBlocks[] = {{"message", 0, O_Script::kAny}, {}};
    if (script.count("OnInit") > 0) {
        O_ScriptLock lock(script, "OnInit");
        script.blockCheck(messageBlocks, false);
        m_onInitMessages = X_SharedDBReadMessageLines(script, "message");
    }
    if (script.count("OnDeath") > 0) {
        O_ScriptLock lock(script, "OnDeath");
        script.blockCheck(messageBlocks, false);
        m_onDeathMessages = X_SharedDBReadMessageLines(script, "message");
    }
}

X_SharedDBSkin::~X_SharedDBSkin() = default;

// Parses the flags into unsigned locals, because the parser writes a whole unsigned and would
// overrun a bool member. Any nonzero number counts as true.
void X_SharedDBSkin::readProperties(O_Script& script)
{
    char skeleton[kSkinNameBuffer] = {};
    unsigned randomizeTextureSet = 0;
    unsigned autoAimTarget = 0;
    unsigned shadowsEnabled = 0;
    unsigned canPlayerSwitch = 0;
    unsigned giveTimedModeBonus = 0;
    const O_Script::Variables table[] = {
        {"skeleton", skeleton, nullptr, O_Script::t_string, kSkinNameBuffer},
        {"CapsuleTop", &m_capsuleTop, nullptr, O_Script::t_float},
        {"CapsuleBottom", &m_capsuleBottom, nullptr, O_Script::t_float},
        {"CapsuleRadius", &m_capsuleRadius, nullptr, O_Script::t_float},
        {"RandomizeTextureSet", &randomizeTextureSet, nullptr, O_Script::t_unsigned},
        {"AirborneSpeed", &m_airborneSpeed, nullptr, O_Script::t_float},
        {"CanShootDodgeFrame", &m_canShootDodgeFrame, nullptr, O_Script::t_unsigned},
        {"CanAbortShootDodgeFrame", &m_canAbortShootDodgeFrame, nullptr, O_Script::t_unsigned},
        {"MaximumHealth", &m_maximumHealth, nullptr, O_Script::t_unsigned},
        {"WoundedHealth", &m_woundedHealth, nullptr, O_Script::t_unsigned},
        {"HealthBonusForKiller", &m_healthBonusForKiller, nullptr, O_Script::t_unsigned},
        {"SlowMotionBonusForKiller", &m_slowMotionBonusForKiller, nullptr, O_Script::t_float},
        {"WoundedHealthUpperLimit", &m_woundedHealthUpperLimit, nullptr, O_Script::t_unsigned},
        {"AutoAimTarget", &autoAimTarget, nullptr, O_Script::t_unsigned},
        {"ShootingFrequencyMultiplier", &m_shootingFrequencyMultiplier, nullptr, O_Script::t_float},
        {"ShadowsEnabled", &shadowsEnabled, nullptr, O_Script::t_unsigned},
        {"CanPlayerSwitchToThisSkin", &canPlayerSwitch, nullptr, O_Script::t_unsigned},
        {"GiveTimedModeBonusForKiller", &giveTimedModeBonus, nullptr, O_Script::t_unsigned},
        {},
    };
    script.parse(table, "properties", 0, true);
    m_skeletonName = skeleton;
    m_randomizeTextureSet = randomizeTextureSet != 0;
    m_autoAimTarget = autoAimTarget != 0;
    m_shadowsEnabled = shadowsEnabled != 0;
    m_canPlayerSwitchToThisSkin = canPlayerSwitch != 0;
    m_giveTimedModeBonusForKiller = giveTimedModeBonus != 0;
    // Written as a negated comparison so that NaN is refused along with zero and negative values.
    // The exception leaves the constructor, so a skin with such a multiplier never exists.
    if (!(m_shootingFrequencyMultiplier > kSmallestMultiplier)) {
        const std::os where = o_printable(getFullPath()) + "\\[properties]";
        O_Exception::raise<X_SharedDBException_ZeroShootingFrequencyMultiplier>(
            "X_SharedDB: shooting frequency multiplier must be >0 (\"%s\")\n", where.c_str());
    }
}

void X_SharedDBSkin::readTextures(O_Script& script)
{
    // With a limit of 2 and five "TextureSet" blocks, the first two are kept; with no blocks the
    // result is 0 whatever the limit. The limit is read at this moment, so changing it later does
    // not affect skins already loaded.
    const int kept = std::min(sm_textureSetLimit, script.count("TextureSet"));
    m_textureSets.reserve(static_cast<std::size_t>(kept));
    for (int i = 0; i < kept; ++i) {
        m_textureSets.push_back(readString(script, "ExportData", "TextureSet", i));
    }

    // Buffer and group are reused for each block; emplace_back makes a string from the buffer
    // before the next parse overwrites it.
    char texture[kSkinNameBuffer] = {};
    unsigned group = 0;
    const O_Script::Variables animation[] = {
        {"TextureName", texture, nullptr, O_Script::t_string, kSkinNameBuffer},
        {"GroupIndex", &group, nullptr, O_Script::t_unsigned},
        {},
    };
    for (int i = 0, n = script.count("TextureAnimation"); i < n; ++i) {
        script.parse(animation, "TextureAnimation", i, true);
        // The two vectors run in parallel: entry i of both describes the same animation, so they
        // must grow together. The texture-set limit does not apply here.
        m_textureAnimationTextures.emplace_back(texture);
        m_textureAnimationGroups.push_back(group);
    }
}

void X_SharedDBSkin::setTextureSetLimit(int limit)
{
    // Limits of 0 or -5 both become 1, while 3 stays 3.
    sm_textureSetLimit = std::max(limit, 1);
}

const std::os& X_SharedDBSkin::getLODBlockName()
{
    // A function-local static is created on first use and keeps its address, so the constructor
    // can put its c_str() into the block table.
    static const std::os name = "LOD";
    return name;
}

const std::os& X_SharedDBSkin::getModifiersBlockName()
{
    static const std::os name = "Modifiers";
    return name;
}

X_SharedDBSkinContainer::X_SharedDBSkinContainer(const std::os& directory, const X_SharedDBSkeletonContainer& skeletons,
                                                 const X_SharedDBSkinItemContainer& skinItems,
                                                 const std::os& obligatoryIndicesFile)
{
    // The whole directory must be loaded first, since resolve walks the finished container. An
    // exception from either step leaves no container behind.
    loadFromDirectory(directory);
    resolve(skeletons, skinItems, obligatoryIndicesFile);
}

// Defined here, where X_SharedDBObligatoryIndices is complete, as its unique_ptr requires.
X_SharedDBSkinContainer::~X_SharedDBSkinContainer() = default;

void X_SharedDBSkinContainer::unload()
{
    // After this getObligatoryIndices returns null, so pointers obtained earlier must no longer be
    // used.
    m_obligatoryIndices.reset();
    m_resolved = false;
    X_SharedDBTemplate::unload();
}

void X_SharedDBSkinContainer::resolve(const X_SharedDBSkeletonContainer& skeletons,
                                      const X_SharedDBSkinItemContainer& skinItems,
                                      const std::os& obligatoryIndicesFile)
{
    // Setting the flag before the checks does no harm, because resolve runs only from the
    // constructor: if a check throws, there is no object left to ask.
    m_resolved = true;
    m_obligatoryIndices = std::make_unique<X_SharedDBObligatoryIndices>(obligatoryIndicesFile);
    for (int i = 0; i < getCount(); ++i) {
        X_SharedDBSkin& skin = *getItem(i);
        // The lookup is by name and the pointer is used only within this iteration; the skin
        // stores no link to its skeleton.
        const X_SharedDBSkeleton* skeleton = skeletons.find(skin.getSkeletonName());
        if (!skeleton) {
            const std::os where = "[properties]\\" + o_printable(skin.getFullPath()) + " in SKINS";
            O_Exception::raise<X_SharedDBException_UnknownSkeleton>(
                "X_SharedDB: Skeleton \"%s\" referenced by block\n%s\nNot found in Database\n",
                o_printable(skin.getSkeletonName()).c_str(), where.c_str());
        }
        // Changes the skin's set and takes the skeleton's as the source, so several skins can name
        // the same skeleton. It must run once per skin, after the null test above.
        skin.getAnimationSet()->merge(*skeleton->getAnimationSet());
        for (int j = 0; j < skin.getItemCount(); ++j) {
            const std::os& item = skin.getItem(j)->getName();
            // Only the item's existence matters here; the skin goes on holding the name, and
            // whoever needs the item looks it up again.
            if (!skinItems.find(item)) {
                const std::os where = "[item]\\" + o_printable(skin.getFullPath()) + " in SKINS";
                O_Exception::raise<X_SharedDBException_UnknownSkinItem>(
                    "X_SharedDB: SkinItem \"%s\" referenced by block\n%s\nNot found in Database\n",
                    o_printable(item).c_str(), where.c_str());
            }
        }
    }
}
