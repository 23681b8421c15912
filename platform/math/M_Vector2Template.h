/*
 * Plain value pair whose operators return new values; equality compares components exactly, with
 * no tolerance, so results that differ only by rounding count as unequal.
 */
#pragma once

// Two-component vector: texture coordinates of level polygons and tessellation work vertices.

template <class T> class M_Vector2Template
{
public:
    T x, y;

    constexpr M_Vector2Template() : x(0), y(0) {}
    constexpr M_Vector2Template(T x_, T y_) : x(x_), y(y_) {}

    M_Vector2Template operator+(const M_Vector2Template& b) const { return {x + b.x, y + b.y}; }
    M_Vector2Template operator-(const M_Vector2Template& b) const { return {x - b.x, y - b.y}; }
    M_Vector2Template operator*(T s) const { return {x * s, y * s}; }
    bool operator==(const M_Vector2Template& b) const { return x == b.x && y == b.y; }
    bool operator!=(const M_Vector2Template& b) const { return !(*this == b); }
};

// Two packed floats: another member or a virtual function would break this size.
static_assert(sizeof(M_Vector2Template<float>) == 8);
