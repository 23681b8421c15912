#pragma once

// Skin items: objects a character carries on one of its bones (a holster, a bag), each with its own keyframe
// mesh ("LOD" blocks) and an optional animation set. One file per item in "Skin_Items"; skins name the items
// their characters may carry, and the skin-item factory builds the meshes from the kept script.

#include "shareddb/X_SharedDBFileDefinition.h"
#include "shareddb/X_SharedDBTemplate.h"

#include "O_String.h"

#include <memory>

class X_SharedDBAnimationSet;

class X_SharedDBSkinItem final : public X_SharedDBFileDefinition
{
public:
    // fileName: in the "Skin_Items" directory, which is current.
    explicit X_SharedDBSkinItem(const std::os& fileName);
    ~X_SharedDBSkinItem();

    // Never null: empty when the file has no "AnimationSet" block.
    X_SharedDBAnimationSet* getAnimationSet() const { return m_animationSet.get(); }

    static const std::os& getLODBlockName();
    static const std::os& getAnimationSetBlockName();

private:
    std::unique_ptr<X_SharedDBAnimationSet> m_animationSet;
};

class X_SharedDBSkinItemContainer final : public X_SharedDBTemplate<X_SharedDBSkinItem>
{
public:
    explicit X_SharedDBSkinItemContainer(const std::os& directory);

    void unload();
    bool isResolved() const { return m_resolved; }

private:
    bool m_resolved = false;
};
