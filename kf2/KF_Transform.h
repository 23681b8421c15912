#pragma once

// Blending arithmetic on local transforms: twelve floats, summed and scaled element by element.

#include "M_Matrix4x3Template.h"

namespace KF2::transform {

using M43 = M_Matrix4x3Template<float>;

inline void scale(M43& m, float w)
{
    for (int r = 0; r < 3; ++r) {
        m.R.row[r] = m.R.row[r] * w;
    }
    m.t = m.t * w;
}

inline void add(M43& m, const M43& b)
{
    for (int r = 0; r < 3; ++r) {
        m.R.row[r] += b.R.row[r];
    }
    m.t += b.t;
}

} // namespace KF2::transform
