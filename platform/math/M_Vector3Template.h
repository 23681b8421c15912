#pragma once

// Three-component vector for positions and directions. The layout (three T, no virtual table) is read raw by
// the engine, the sound listener and the render driver, so it must stay exactly three packed components.

#include "M_FastInverseSqrt.h"

#include <cmath>

template <class T> class M_Vector3Template
{
public:
    T x, y, z;

    constexpr M_Vector3Template() : x(0), y(0), z(0) {}
    constexpr M_Vector3Template(T x_, T y_, T z_) : x(x_), y(y_), z(z_) {}

    static const M_Vector3Template& zero();
    static const M_Vector3Template& up(); // (0, 1, 0): the world's up direction

    T& operator[](int i) { return i == 0 ? x : (i == 1 ? y : z); }
    T operator[](int i) const { return i == 0 ? x : (i == 1 ? y : z); }

    M_Vector3Template operator+(const M_Vector3Template& b) const { return {x + b.x, y + b.y, z + b.z}; }
    M_Vector3Template operator-(const M_Vector3Template& b) const { return {x - b.x, y - b.y, z - b.z}; }
    M_Vector3Template operator*(T s) const { return {x * s, y * s, z * s}; }
    M_Vector3Template& operator+=(const M_Vector3Template& b)
    {
        x += b.x;
        y += b.y;
        z += b.z;
        return *this;
    }
    M_Vector3Template& operator-=(const M_Vector3Template& b)
    {
        x -= b.x;
        y -= b.y;
        z -= b.z;
        return *this;
    }
    M_Vector3Template& operator*=(T s)
    {
        x *= s;
        y *= s;
        z *= s;
        return *this;
    }
    bool operator==(const M_Vector3Template& b) const { return x == b.x && y == b.y && z == b.z; }
    bool operator!=(const M_Vector3Template& b) const { return !(*this == b); }

    // Flips each sign bit, so a zero component becomes -0 (unlike 0 - x).
    void negate()
    {
        x = -x;
        y = -y;
        z = -z;
    }

    T dot(const M_Vector3Template& b) const { return x * b.x + y * b.y + z * b.z; }

    M_Vector3Template cross(const M_Vector3Template& b) const
    {
        return {y * b.z - z * b.y, z * b.x - x * b.z, x * b.y - y * b.x};
    }

    // Exact square root. A zero vector stays zero rather than turning into NaN, which would spread through
    // every transform built from it.
    M_Vector3Template& normalize()
    {
        const T s = x * x + y * y + z * z;
        if (s != T(0)) {
            *this *= T(1) / std::sqrt(s);
        }
        return *this;
    }

    // Fast length through the table estimate of 1/sqrt refined by one Newton step; 0 for the zero vector.
    T length() const
    {
        const T s = x * x + y * y + z * z;
        if (s == T(0)) {
            return T(0);
        }
        return s * T(M_fastInverseSqrt(float(s)));
    }

    // this = a + (b - a) * t, in exactly the order b; -= a; *= t; += a, which callers' results depend on.
    void lerp(const M_Vector3Template& a, T t, const M_Vector3Template& b)
    {
        *this = b;
        *this -= a;
        *this *= t;
        *this += a;
    }
};

template <class T> const M_Vector3Template<T>& M_Vector3Template<T>::zero()
{
    static const M_Vector3Template v;
    return v;
}

template <class T> const M_Vector3Template<T>& M_Vector3Template<T>::up()
{
    static const M_Vector3Template v(T(0), T(1), T(0));
    return v;
}

static_assert(sizeof(M_Vector3Template<float>) == 12, "engine and driver read vectors as three packed floats");
