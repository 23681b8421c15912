#pragma once

// Plane through point p with normal n: the points x with n . (x - p) = 0; n . (x - p) is the signed distance
// when n has unit length, positive on the side n points to. The class has a virtual table, so it is never
// written to a file as raw bytes.

#include "M_Matrix3Template.h"

template <class T> class M_Plane3Template
{
public:
    M_Plane3Template() : m_normal(T(0), T(1), T(0)) {}
    M_Plane3Template(const M_Vector3Template<T>& normal, const M_Vector3Template<T>& point)
        : m_normal(normal), m_point(point)
    {
        m_normal.normalize();
    }
    // The plane through three points; the normal is (p1 - p0) x (p2 - p0), normalised.
    M_Plane3Template(const M_Vector3Template<T>& p0, const M_Vector3Template<T>& p1, const M_Vector3Template<T>& p2)
        : m_normal((p1 - p0).cross(p2 - p0)), m_point(p0)
    {
        m_normal.normalize();
    }
    M_Plane3Template(const M_Plane3Template&) = default;
    M_Plane3Template& operator=(const M_Plane3Template&) = default;
    virtual ~M_Plane3Template() = default;

    // Slot order of these four is part of the interface.
    virtual void setNormal(const M_Vector3Template<T>& n)
    {
        m_normal = n;
        m_normal.normalize();
    }
    virtual void setRawNormal(const M_Vector3Template<T>& n) { m_normal = n; }
    virtual void rotate(const M_Matrix3Template<T>& m) { m_normal = m_normal * m; }
    // True when q lies in front and d points back toward the plane, or q lies on or behind it and d points out.
    virtual bool movesToward(const M_Vector3Template<T>& q, const M_Vector3Template<T>& d) const
    {
        const T s = m_normal.dot(q - m_point);
        const T e = m_normal.dot(d);
        return (s > T(0) && e < T(0)) || (s <= T(0) && e > T(0));
    }

    void setPoint(const M_Vector3Template<T>& p) { m_point = p; }
    const M_Vector3Template<T>& getNormal() const { return m_normal; }
    const M_Vector3Template<T>& getPoint() const { return m_point; }

    T distance(const M_Vector3Template<T>& x) const { return m_normal.dot(x - m_point); }

    // v minus its component along the normal; the plane's point takes no part.
    M_Vector3Template<T> project(const M_Vector3Template<T>& v) const
    {
        const T nn = m_normal.dot(m_normal);
        if (nn == T(0)) {
            return v;
        }
        return v - m_normal * (m_normal.dot(v) / nn);
    }

private:
    M_Vector3Template<T> m_normal;
    M_Vector3Template<T> m_point;
};
