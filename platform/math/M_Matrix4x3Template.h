#pragma once

// Rigid transform from a local frame into its parent: rotation R (rows are the local axes) then translation t,
// twelve values in that order. A point x maps to x * R + t; composition A * B means A first, then B.

#include "M_Matrix3Template.h"

template <class T> class M_Matrix4x3Template
{
public:
    M_Matrix3Template<T> R;
    M_Vector3Template<T> t;

    M_Matrix4x3Template() = default;
    M_Matrix4x3Template(const M_Matrix3Template<T>& rotation, const M_Vector3Template<T>& translation)
        : R(rotation), t(translation)
    {}
    M_Matrix4x3Template(T m00, T m01, T m02, T m10, T m11, T m12, T m20, T m21, T m22, T tx, T ty, T tz)
        : R(m00, m01, m02, m10, m11, m12, m20, m21, m22), t(tx, ty, tz)
    {}

    static const M_Matrix4x3Template& identity();

    bool operator==(const M_Matrix4x3Template& b) const { return R == b.R && t == b.t; }

    M_Vector3Template<T> transformPoint(const M_Vector3Template<T>& p) const
    {
        return M_Matrix3Template<T>::rotate(p, R) + t;
    }
    M_Vector3Template<T> rotateDirection(const M_Vector3Template<T>& d) const
    {
        return M_Matrix3Template<T>::rotate(d, R);
    }

    // this = a * b. Built in a temporary first, so this may be a or b.
    void multiply(const M_Matrix4x3Template& a, const M_Matrix4x3Template& b)
    {
        const M_Matrix4x3Template r(a.R * b.R, M_Matrix3Template<T>::rotate(a.t, b.R) + b.t);
        *this = r;
    }

    // Product of the two rotation parts only; the translations take no part.
    M_Matrix3Template<T> operator*(const M_Matrix4x3Template& b) const { return R * b.R; }

    // General inverse: R by the 3x3 cofactor inverse, t' = -(t * R^-1). Works for any invertible R.
    void invert()
    {
        R.invert();
        t = M_Matrix3Template<T>::rotate(t, R);
        t.negate();
    }

    // Inverse of a transform whose rotation is orthonormal: the transposed rotation, t' = -(t * R^T).
    void invertRigid()
    {
        R = R.transposed();
        t = M_Matrix3Template<T>::rotate(t, R);
        t.negate();
    }
};

template <class T> const M_Matrix4x3Template<T>& M_Matrix4x3Template<T>::identity()
{
    static const M_Matrix4x3Template m;
    return m;
}

static_assert(sizeof(M_Matrix4x3Template<float>) == 48, "the rotation's nine floats, then the translation");
