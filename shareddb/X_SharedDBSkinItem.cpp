/*
 * Loads one skin item from its definition file: it checks which blocks the file may hold and
 * builds the animation set. The "LOD" blocks are only checked here, not read.
 */
#include "shareddb/X_SharedDBSkinItem.h"

#include "shareddb/X_SharedDBAnimationSet.h"

#include "O_Script.h"

X_SharedDBSkinItem::X_SharedDBSkinItem(const std::os& fileName) : X_SharedDBFileDefinition(fileName)
{
    O_Script& script = *getScript();
    const O_Script::Blocks blocks[] = {
        {getAnimationSetBlockName().c_str(), 0, 1},
        {getLODBlockName().c_str(), 1, O_Script::kAny},
        {},
    };
    script.blockCheck(blocks, false);
    if (script.count("animationset") > 0) {
        // The set's constructor reads from this block while the lock holds; the lock ends with the
        // branch.
        O_ScriptLock lock(script, "animationset");
        m_animationSet = std::make_unique<X_SharedDBAnimationSet>(&script);
    } else {
        m_animationSet = std::make_unique<X_SharedDBAnimationSet>(nullptr);
    }
}

X_SharedDBSkinItem::~X_SharedDBSkinItem() = default;

const std::os& X_SharedDBSkinItem::getLODBlockName()
{
    // Static, so the returned reference and the c_str() pointers in the constructor's block table
    // stay valid.
    static const std::os name = "LOD";
    return name;
}

const std::os& X_SharedDBSkinItem::getAnimationSetBlockName()
{
    static const std::os name = "AnimationSet";
    return name;
}

X_SharedDBSkinItemContainer::X_SharedDBSkinItemContainer(const std::os& directory)
{
    loadFromDirectory(directory);
    m_resolved = true;
}

void X_SharedDBSkinItemContainer::unload()
{
    // Cleared first, so isResolved() is already false while the base class unloads.
    m_resolved = false;
    X_SharedDBTemplate::unload();
}
