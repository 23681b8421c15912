/*
 * Converts float colours to bytes and limits or divides channels; both float assignments go
 * through toByte, so they round alike.
 */
#include "G_Color.h"

#include <cmath>

unsigned char G_Color::toByte(float value)
{
    if (!(value > 0.0f)) { // also catches NaN
        return 0;
    }
    if (value >= 255.0f) {
        return 255;
    }
    // Halves round away from zero: 127.5 becomes 128.
    return static_cast<unsigned char>(std::lround(value));
}

G_Color& G_Color::operator=(const M_Vector3Template<float>& rgb)
{
    r = toByte(rgb.x);
    g = toByte(rgb.y);
    b = toByte(rgb.z);
    return *this;
}

G_Color& G_Color::operator=(const G_FColor& colour)
{
    r = toByte(colour.r);
    g = toByte(colour.g);
    b = toByte(colour.b);
    a = toByte(colour.a);
    return *this;
}

G_Color& G_Color::operator/=(int divisor)
{
    // A zero divisor leaves the colour unchanged. Alpha is divided too, so 255 by 2 gives 127.
    if (divisor != 0) {
        b = static_cast<unsigned char>(b / divisor);
        g = static_cast<unsigned char>(g / divisor);
        r = static_cast<unsigned char>(r / divisor);
        a = static_cast<unsigned char>(a / divisor);
    }
    return *this;
}

G_FColor G_FColor::clamped() const
{
    // The negated test sends NaN to 0, as in toByte, but fractions are kept.
    auto clamp = [](float v) { return !(v > 0.0f) ? 0.0f : (v > 255.0f ? 255.0f : v); };
    return {clamp(r), clamp(g), clamp(b), clamp(a)};
}
