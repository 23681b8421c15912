#pragma once

// The per-material variants of a definition that differs by the surface material it meets (a particle entry,
// a sound variant): a map from material name, ordered regardless of case, to an owned variant. The entry
// "default" serves every material without one of its own. Walking by index goes in map order and costs one
// step per index when the indices rise one by one.

#include "shareddb/X_SharedDBException.h"
#include "shareddb/X_SharedDBSurfaceMaterial.h"

#include "O_String.h"

#include <iterator>
#include <map>
#include <memory>
#include <string_view>

template <class V> class X_SharedDBMaterialVariants
{
public:
    using Map = std::map<std::os, std::unique_ptr<V>, o_stril>;

    X_SharedDBMaterialVariants() : m_cachedPosition(m_map.end()) {}
    X_SharedDBMaterialVariants(const X_SharedDBMaterialVariants&) = delete;
    X_SharedDBMaterialVariants& operator=(const X_SharedDBMaterialVariants&) = delete;

    // The material's own variant, else the "default" one; null only while there is no default.
    V* find(std::string_view material) const;
    bool contains(std::string_view material) const { return m_map.find(material) != m_map.end(); }
    int getCount() const { return static_cast<int>(m_map.size()); }
    // The index-th variant in map order; null for an index outside 0 .. getCount() - 1.
    V* getByIndex(int index) const;
    // Name of the index-th entry in map order ("" outside the range).
    const std::os& getNameByIndex(int index) const;

    // Takes ownership; the caller has made sure the name is new.
    void insert(const std::os& name, std::unique_ptr<V> variant);
    void clear();
    // Points the walk back at the first entry.
    void resetWalk() const;

    // Every entry, "default" included, must name a surface material, else X_SharedDBException_UnknownMaterial
    // with the entry's name and owner (e.g. "Spark in PARTICLES"). Entries whose material is not enabled at the
    // current material variation level are dropped, so that material then gets the default variant.
    void checkMaterials(const X_SharedDBSurfaceMaterialContainer& materials, const std::os& owner);

private:
    Map m_map;
    // The walk's position: a cache that leaves the variants themselves alone.
    mutable typename Map::const_iterator m_cachedPosition;
    mutable int m_cachedIndex = 0;
};

template <class V> V* X_SharedDBMaterialVariants<V>::find(std::string_view material) const
{
    auto it = m_map.find(material);
    if (it == m_map.end()) {
        it = m_map.find(std::string_view("default"));
    }
    return it == m_map.end() ? nullptr : it->second.get();
}

template <class V> V* X_SharedDBMaterialVariants<V>::getByIndex(int index) const
{
    if (index < 0 || index >= getCount()) {
        return nullptr;
    }
    if (m_cachedPosition != m_map.end() && index == m_cachedIndex + 1) {
        ++m_cachedPosition;
    } else if (m_cachedPosition == m_map.end() || index != m_cachedIndex) {
        m_cachedPosition = std::next(m_map.begin(), index);
    }
    m_cachedIndex = index;
    return m_cachedPosition->second.get();
}

template <class V> const std::os& X_SharedDBMaterialVariants<V>::getNameByIndex(int index) const
{
    static const std::os kNone;
    if (!getByIndex(index)) {
        return kNone;
    }
    return m_cachedPosition->first;
}

template <class V> void X_SharedDBMaterialVariants<V>::insert(const std::os& name, std::unique_ptr<V> variant)
{
    m_map.emplace(name, std::move(variant));
    resetWalk();
}

template <class V> void X_SharedDBMaterialVariants<V>::clear()
{
    m_map.clear();
    resetWalk();
}

template <class V> void X_SharedDBMaterialVariants<V>::resetWalk() const
{
    m_cachedPosition = m_map.begin();
    m_cachedIndex = 0;
}

template <class V>
void X_SharedDBMaterialVariants<V>::checkMaterials(const X_SharedDBSurfaceMaterialContainer& materials,
                                                   const std::os& owner)
{
    for (auto it = m_map.begin(); it != m_map.end();) {
        const X_SharedDBSurfaceMaterial* material = materials.find(it->first);
        if (!material) {
            O_Exception::raise<X_SharedDBException_UnknownMaterial>(
                X_SharedDBText::kUnknownMaterial, o_printable(it->first).c_str(), o_printable(owner).c_str());
        }
        it = material->isEnabled() ? std::next(it) : m_map.erase(it);
    }
    resetWalk();
}
