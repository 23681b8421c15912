#pragma once

// A bitmap font: an image of 16 x 16 cells holding the characters 0 to 255 (Latin-1), colour and coverage
// (the image's alpha, or an alpha image's grey). Each glyph's width is measured from its coverage when the
// font loads; a line is one cell high. Texts draw with the font's map and material, which the font owns.

#include "M_Vector2Template.h"

#include <memory>

class P_Map;
class P_Material;

class P_Font
{
public:
    struct Glyph
    {
        float u0 = 0.0f, v0 = 0.0f, u1 = 0.0f, v1 = 0.0f; // texture rectangle
        int width = 0;                                    // drawn texels
        int advance = 0;                                  // to the next character
        bool present = false;
    };

    // Loads the images through the graphics library (its exceptions pass; mismatched sizes throw
    // P_DriverException_Failed naming both files).
    explicit P_Font(const char* imageFile);
    P_Font(const char* imageFile, const char* alphaFile);
    ~P_Font();
    P_Font(const P_Font&) = delete;
    P_Font& operator=(const P_Font&) = delete;

    int getLineHeight() const { return m_cellHeight; }
    int getAdvance(unsigned char c) const { return m_glyphs[c].advance; }
    bool hasGlyph(unsigned char c) const { return m_glyphs[c].present; }
    const Glyph& getGlyph(unsigned char c) const { return m_glyphs[c]; }
    // Width and height of a text (lines split at '\n') on the virtual screen.
    M_Vector2Template<float> measure(const char* text) const;

    P_Map* getMap() const { return m_map.get(); }
    P_Material* getMaterial() const { return m_material.get(); }

private:
    void build(const char* imageFile, const char* alphaFile);

    std::unique_ptr<P_Map> m_map;
    std::unique_ptr<P_Material> m_material;
    int m_cellWidth = 0;
    int m_cellHeight = 0;
    Glyph m_glyphs[256];
};
