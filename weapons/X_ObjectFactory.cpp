/*
 * Holds the choices that the object factories share: which detail blocks a mesh loads from, how
 * item references are counted, and which loader hooks are installed during a load.
 */
#include "weapons/X_ObjectFactory.h"

#include "kf2/KF_ObjectAnimation.h"
#include "kf2/KF_Texture.h"

#include "O_Script.h"
#include "P_Map.h"

namespace {
class IgnoreUnknownBones final : public KF2::KF_ObjectKeyframeAnimationCallback
{
public:
    void onTrack(int, KF2::KF_NodeKeyframes*) override {}
};

class CharacterTextures final : public KF2::KF_TextureCallback
{
public:
    void onTexture(P_Map* map, const KF2::KF_TextureInfo*) override
    {
        map->m_mapKind = X_ObjectFactory::kCharacterMapKind;
    }
};
} // namespace

void X_ObjectFactory::setLowCharacterDetail(bool low)
{
    sm_lowCharacterDetail = low;
}

bool X_ObjectFactory::isLowCharacterDetail()
{
    return sm_lowCharacterDetail;
}

std::vector<int> X_ObjectFactory::chooseLODBlocks(O_Script& script, const std::os& blockName)
{
    const int count = script.count(blockName.c_str());
    // With low detail, three blocks give the indices of the second and third; a single block is
    // kept, so the mesh still has something to load, and no blocks give an empty list.
    const int first = sm_lowCharacterDetail && count > 1 ? 1 : 0;
    std::vector<int> indices;
    for (int i = first; i < count; ++i) {
        indices.push_back(script.getBlockIndex(blockName.c_str(), i));
    }
    return indices;
}

// The two hooks hold no state: one of each serves every load.
KF2::KF_ObjectKeyframeAnimationCallback* X_ObjectFactory::getIgnoreUnknownBones()
{
    static IgnoreUnknownBones hook;
    return &hook;
}

KF2::KF_TextureCallback* X_ObjectFactory::getCharacterTextures()
{
    static CharacterTextures hook;
    return &hook;
}

void X_ObjectFactory::noteReference(std::vector<bool>& referenced, std::vector<int>& references, int index)
{
    const auto i = static_cast<std::size_t>(index);
    // The bit makes repeated calls count once per factory object; the index must be valid in both
    // vectors.
    if (!referenced[i]) {
        referenced[i] = true;
        ++references[i];
    }
}
