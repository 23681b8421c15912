#pragma once

// Colours as the game, the engine and the render driver exchange them. G_Color is four bytes stored blue,
// green, red, alpha (read as a little-endian word it is 0xAARRGGBB, the vertex-colour order of the driver);
// G_FColor is four floats red, green, blue, alpha on a 0 to 255 scale.

#include "M_Vector3Template.h"

#include <cstdint>

class G_FColor;

class G_Color
{
public:
    unsigned char b;
    unsigned char g;
    unsigned char r;
    unsigned char a;

    constexpr G_Color() : b(0), g(0), r(0), a(255) {} // opaque black
    constexpr G_Color(int red, int green, int blue, int alpha)
        : b(static_cast<unsigned char>(blue)), g(static_cast<unsigned char>(green)), r(static_cast<unsigned char>(red)),
          a(static_cast<unsigned char>(alpha))
    {}

    // Red, green and blue from x, y and z on 0 to 255, rounded and clamped; alpha is kept.
    G_Color& operator=(const M_Vector3Template<float>& rgb);
    // All four channels, rounded and clamped.
    G_Color& operator=(const G_FColor& colour);
    G_Color& operator/=(int divisor); // byte-wise integer division

    bool operator==(const G_Color& o) const { return b == o.b && g == o.g && r == o.r && a == o.a; }
    bool operator!=(const G_Color& o) const { return !(*this == o); }

    std::uint32_t toARGB() const
    {
        return std::uint32_t(a) << 24 | std::uint32_t(r) << 16 | std::uint32_t(g) << 8 | std::uint32_t(b);
    }

    // Round to nearest and clamp to 0..255: every float-to-byte conversion of colours goes through here, so
    // CPU-side and device-side copies of a colour agree.
    static unsigned char toByte(float value);
};

class G_FColor
{
public:
    float r;
    float g;
    float b;
    float a;

    constexpr G_FColor() : r(0.0f), g(0.0f), b(0.0f), a(255.0f) {}
    constexpr G_FColor(float red, float green, float blue, float alpha) : r(red), g(green), b(blue), a(alpha) {}
    constexpr explicit G_FColor(const G_Color& c) : r(c.r), g(c.g), b(c.b), a(c.a) {}

    bool operator==(const G_FColor& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
    bool operator!=(const G_FColor& o) const { return !(*this == o); }

    // Each channel limited to 0..255.
    G_FColor clamped() const;
};

static_assert(sizeof(G_Color) == 4, "vertex colours and particle records hold G_Color as four bytes");
static_assert(sizeof(G_FColor) == 16);
