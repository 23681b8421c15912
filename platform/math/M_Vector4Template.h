#pragma once

// Four-component vector: the spline rows of camera paths, kept in save games.

template <class T> class M_Vector4Template
{
public:
    T x, y, z, w;

    constexpr M_Vector4Template() : x(0), y(0), z(0), w(0) {}
    constexpr M_Vector4Template(T x_, T y_, T z_, T w_) : x(x_), y(y_), z(z_), w(w_) {}

    bool operator==(const M_Vector4Template& b) const { return x == b.x && y == b.y && z == b.z && w == b.w; }
    bool operator!=(const M_Vector4Template& b) const { return !(*this == b); }
};

static_assert(sizeof(M_Vector4Template<float>) == 16);
