#pragma once

// 3x3 rotation in the row-vector convention: a direction d turns into d * M, and rows 0, 1, 2 are the local
// x, y and z axes expressed in the parent frame. Element m[i][j] is component j of row i; the nine values are
// stored row after row, which the engine and the render driver read raw.

#include "M_Vector3Template.h"

#include <cmath>

template <class T> class M_Matrix3Template
{
public:
    M_Vector3Template<T> row[3];

    M_Matrix3Template() : row{{T(1), T(0), T(0)}, {T(0), T(1), T(0)}, {T(0), T(0), T(1)}} {}
    M_Matrix3Template(T m00, T m01, T m02, T m10, T m11, T m12, T m20, T m21, T m22)
        : row{{m00, m01, m02}, {m10, m11, m12}, {m20, m21, m22}}
    {}
    M_Matrix3Template(const M_Vector3Template<T>& r0, const M_Vector3Template<T>& r1, const M_Vector3Template<T>& r2)
        : row{r0, r1, r2}
    {}

    static const M_Matrix3Template& identity();

    M_Vector3Template<T>& operator[](int i) { return row[i]; }
    const M_Vector3Template<T>& operator[](int i) const { return row[i]; }

    bool operator==(const M_Matrix3Template& b) const { return row[0] == b[0] && row[1] == b[1] && row[2] == b[2]; }

    // Product A * B (A first, then B): row i of the result is row i of A times B.
    M_Matrix3Template operator*(const M_Matrix3Template& b) const
    {
        return {rotate(row[0], b), rotate(row[1], b), rotate(row[2], b)};
    }

    static M_Vector3Template<T> rotate(const M_Vector3Template<T>& d, const M_Matrix3Template& m)
    {
        return m.row[0] * d.x + m.row[1] * d.y + m.row[2] * d.z;
    }

    void setIdentity() { *this = identity(); }

    // Clears all nine values, then copies the source's nine values.
    void copyConstruct(const M_Matrix3Template& source)
    {
        row[0] = row[1] = row[2] = M_Vector3Template<T>();
        *this = source;
    }

    M_Matrix3Template transposed() const
    {
        return {row[0].x, row[1].x, row[2].x, row[0].y, row[1].y, row[2].y, row[0].z, row[1].z, row[2].z};
    }

    // In place, by cofactors over the determinant. A singular matrix (determinant 0) is left unchanged so
    // that no NaN enters the transforms built from it.
    void invert();

    // Modified Gram-Schmidt on rows 0, 1, 2 in that order: each row loses its components along the earlier
    // rows (factor 0 when such a row has zero length), then is scaled to unit length with an exact root.
    void orthonormalize();

    // The transpose of the product of the axis rotations Rx(a), Ry(b), Rz(c) named by order: 0 Rz.Ry.Rx,
    // 1 Ry.Rz.Rx, 2 Rz.Rx.Ry, 3 Rx.Rz.Ry, 4 Ry.Rx.Rz, 5 Rx.Ry.Rz. Sines and cosines in extended precision.
    // Any other order leaves the matrix unchanged.
    void setFromEulerAngles(T a, T b, T c, int order);

    // Rotation about axis (normalised first; it must not be zero) by angle in radians.
    void setRotation(const M_Vector3Template<T>& axis, T angle);

    // Rotates every row other than k by the rotation about row k; row k stays exactly as it is.
    void rotateAboutRow(int k, T angle);
};

template <class T> const M_Matrix3Template<T>& M_Matrix3Template<T>::identity()
{
    static const M_Matrix3Template m;
    return m;
}

template <class T> void M_Matrix3Template<T>::invert()
{
    const M_Vector3Template<T>* m = row;
    const T c00 = m[1][1] * m[2][2] - m[1][2] * m[2][1];
    const T c01 = m[1][2] * m[2][0] - m[1][0] * m[2][2];
    const T c02 = m[1][0] * m[2][1] - m[1][1] * m[2][0];
    const T det = m[0][0] * c00 + m[0][1] * c01 + m[0][2] * c02;
    if (det == T(0)) {
        return;
    }
    const T s = T(1) / det;
    M_Matrix3Template inv;
    inv.row[0][0] = c00 * s;
    inv.row[1][0] = c01 * s;
    inv.row[2][0] = c02 * s;
    inv.row[0][1] = (m[0][2] * m[2][1] - m[0][1] * m[2][2]) * s;
    inv.row[1][1] = (m[0][0] * m[2][2] - m[0][2] * m[2][0]) * s;
    inv.row[2][1] = (m[0][1] * m[2][0] - m[0][0] * m[2][1]) * s;
    inv.row[0][2] = (m[0][1] * m[1][2] - m[0][2] * m[1][1]) * s;
    inv.row[1][2] = (m[0][2] * m[1][0] - m[0][0] * m[1][2]) * s;
    inv.row[2][2] = (m[0][0] * m[1][1] - m[0][1] * m[1][0]) * s;
    *this = inv;
}

template <class T> void M_Matrix3Template<T>::orthonormalize()
{
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < i; ++j) {
            const T k = row[j].dot(row[j]);
            const T f = k == T(0) ? T(0) : row[i].dot(row[j]) * (T(1) / k);
            row[i] -= row[j] * f;
        }
        row[i].normalize();
    }
}

template <class T> void M_Matrix3Template<T>::setFromEulerAngles(T a, T b, T c, int order)
{
    if (order < 0 || order > 5) {
        return;
    }
    const long double la = a, lb = b, lc = c;
    const T ca = T(std::cos(la)), sa = T(std::sin(la));
    const T cb = T(std::cos(lb)), sb = T(std::sin(lb));
    const T cc = T(std::cos(lc)), sc = T(std::sin(lc));
    // Column-vector rotations; the row-vector convention takes the transpose of their product.
    const M_Matrix3Template rx(T(1), T(0), T(0), T(0), ca, -sa, T(0), sa, ca);
    const M_Matrix3Template ry(cb, T(0), sb, T(0), T(1), T(0), -sb, T(0), cb);
    const M_Matrix3Template rz(cc, -sc, T(0), sc, cc, T(0), T(0), T(0), T(1));
    static constexpr int kOrders[6][3] = {{2, 1, 0}, {1, 2, 0}, {2, 0, 1}, {0, 2, 1}, {1, 0, 2}, {0, 1, 2}};
    const M_Matrix3Template* axes[3] = {&rx, &ry, &rz};
    const int* o = kOrders[order];
    *this = ((*axes[o[0]] * *axes[o[1]]) * *axes[o[2]]).transposed();
}

template <class T> void M_Matrix3Template<T>::setRotation(const M_Vector3Template<T>& axis, T angle)
{
    const M_Vector3Template<T> n = axis * (T(1) / std::sqrt(axis.dot(axis)));
    const T c = std::cos(angle), s = std::sin(angle), t = T(1) - c;
    row[0] = {n.x * n.x * t + c, n.x * n.y * t + n.z * s, n.x * n.z * t - n.y * s};
    row[1] = {n.x * n.y * t - n.z * s, n.y * n.y * t + c, n.y * n.z * t + n.x * s};
    row[2] = {n.x * n.z * t + n.y * s, n.y * n.z * t - n.x * s, n.z * n.z * t + c};
}

template <class T> void M_Matrix3Template<T>::rotateAboutRow(int k, T angle)
{
    M_Matrix3Template r;
    r.setRotation(row[k], angle);
    for (int i = 0; i < 3; ++i) {
        if (i != k) {
            row[i] = rotate(row[i], r);
        }
    }
}

template <class T> M_Vector3Template<T> operator*(const M_Vector3Template<T>& d, const M_Matrix3Template<T>& m)
{
    return M_Matrix3Template<T>::rotate(d, m);
}

static_assert(sizeof(M_Matrix3Template<float>) == 36, "nine floats, row after row");
