#pragma once

// What the render driver needs to know of a material besides its layers, and what its validation reports
// back (pass count, flags, opacity). Owned by the material; the driver's material info reads and writes it.

#include "P_MaterialDefinitions.h"

#include <cstdint>

class P_MaterialInfo
{
public:
    static constexpr int kCoordinateSets = 8;

    // Texture-coordinate source of a set: 0 or 1 the vertex's own, 3 position, 4 normal, 5 reflection.
    int getTextureCoordinateSource(int set) const;
    bool usesTextureTransformation(int set) const;
    bool usesTextureProjection(int set) const;
    void setTextureCoordinateSource(int set, int source);
    void enableTextureTransformation(int set, bool on);
    void enableTextureProjection(int set, bool on);

    // Written by the driver's validation.
    int m_passCount = 0;
    std::uint32_t m_flags = 0;
    bool m_opaque = true;
    std::uint32_t m_textureCoordinateWords[2] = {};

    // Set by the material before validation.
    bool m_fog = false;
    bool m_alphaTest = false;
    bool m_blendingAllowed = true;
    bool m_fogLayer = false; // the driver clears it when the fog layer is not needed

private:
    int m_coordinateSources[kCoordinateSets] = {};
    bool m_transformation[kCoordinateSets] = {};
    bool m_projection[kCoordinateSets] = {};
};
