/*
 * Hands out sprite materials as copies of one validated prototype per blending mode, so a mode's
 * layer setup runs once while the cache lives. Registrations, requests and the prototype count
 * share one state behind a static pointer. Registrations count themselves up and down, and the
 * state goes when the count falls to zero.
 */
#include "modes/SpriteMaterialCache.h"

#include "kf2/KF_MaterialCopy.h"

#include "P_Material.h"

#include <map>

namespace {
struct CacheState
{
    std::map<int, std::unique_ptr<P_Material>> prototypes;
    int registrations = 0;
};

// A plain pointer, so that nothing of the cache is destroyed at exit behind the sprites' backs.
CacheState*& cacheState()
{
    static CacheState* state = nullptr;
    return state;
}

CacheState& cache()
{
    CacheState*& state = cacheState();
    if (!state) {
        state = new CacheState;
    }
    return *state;
}
} // namespace

SpriteMaterialCache::Registration::Registration() : m_registered(true)
{
    ++cache().registrations;
}

SpriteMaterialCache::Registration::~Registration()
{
    if (!m_registered) {
        return;
    }
    m_registered = false;
    CacheState*& state = cacheState();
    // With two registrations the count goes 2, 1, 0 and the second departure deletes the state;
    // the pointer is cleared so that a later use makes a new one.
    if (state && --state->registrations <= 0) {
        delete state;
        state = nullptr;
    }
}

std::unique_ptr<P_Material> SpriteMaterialCache::getMaterial(int blendingMode)
{
    auto& prototypes = cache().prototypes;
    auto found = prototypes.find(blendingMode);
    if (found == prototypes.end()) {
        std::unique_ptr<P_Material> prototype = newMaterial();
        prototype->init(1, 1);
        prototype->addTextureLayer(0, 0, static_cast<P_Material::BLENDING_MODE>(blendingMode),
                                   static_cast<P_Material::FILTER_MODE>(kFilterMode),
                                   static_cast<P_Material::TEXTURE_ADDRESS_MODE>(kAddressMode));
        if (blendingMode == P_Material::BLEND_VERTEX_TEXTURE_ALPHA || blendingMode == P_Material::BLEND_VERTEX_ALPHA) {
            prototype->setAlphaSource(1);
        }
        prototype->enableFogging(false);
        prototype->validate();
        // Stored only after validation, so a prototype whose setup throws is dropped and the next
        // request starts over.
        found = prototypes.emplace(blendingMode, std::move(prototype)).first;
    }
    return newMaterialCopy(*found->second);
}

int SpriteMaterialCache::getPrototypeCount()
{
    // Reads the pointer directly, because cache() would create a state just to count it.
    const CacheState* state = cacheState();
    return state ? static_cast<int>(state->prototypes.size()) : 0;
}

std::unique_ptr<P_Material> newMaterial()
{
    return std::make_unique<P_Material>();
}
