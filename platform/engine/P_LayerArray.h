/*
 * Holds a material's layers as packed 32-bit words in the order they were added, and decodes them
 * by masking.
 */
#pragma once

// The ordered layer words of one material (layout in P_MaterialDefinitions), read by the render driver when
// it validates the material.

#include "P_MaterialDefinitions.h"

#include <cstdint>
#include <vector>

class P_LayerArray
{
public:
    int getLayerCount() const { return static_cast<int>(m_layers.size()); }
    // Indexes are not checked here, in setLayer or in isAssociative; only addLayer makes the array
    // longer.
    std::uint32_t getLayer(int i) const { return m_layers[i]; }
    void setLayer(int i, std::uint32_t word) { m_layers[i] = word; }
    void addLayer(std::uint32_t word) { m_layers.push_back(word); }
    void clear() { m_layers.clear(); }
    bool isAssociative(int i) const { return (m_layers[i] & P_MaterialDefinitions::LAYER_ASSOCIATIVE) != 0; }

    static bool isTextureLayer(std::uint32_t word)
    {
        return (word & P_MaterialDefinitions::LAYER_TYPE_MASK) == P_MaterialDefinitions::LAYER_TYPE_TEXTURE;
    }
    static bool isFogLayer(std::uint32_t word)
    {
        // Type, diffuse and specular bits must all be zero; a zero type alone is not enough.
        return (word & (P_MaterialDefinitions::LAYER_TYPE_MASK | P_MaterialDefinitions::LAYER_DIFFUSE_MASK |
                        P_MaterialDefinitions::LAYER_SPECULAR_MASK)) == 0;
    }
    // The bits stay in place, unshifted, so compare them with constants in the same position.
    static std::uint32_t getBlending(std::uint32_t word) { return word & P_MaterialDefinitions::LAYER_BLENDING_MASK; }

private:
    std::vector<std::uint32_t> m_layers;
};
