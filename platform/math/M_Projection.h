#pragma once

// The part of a vector along a direction, for the cameras' and characters' sliding and aiming.

#include "M_Vector3Template.h"

// v becomes n * ((n . v) / (n . n)); the zero vector when n is the zero vector.
template <class T> void projectOnto(M_Vector3Template<T>& v, const M_Vector3Template<T>& n)
{
    const T nn = n.dot(n);
    if (nn == T(0)) {
        v = M_Vector3Template<T>();
        return;
    }
    v = n * (n.dot(v) / nn);
}
