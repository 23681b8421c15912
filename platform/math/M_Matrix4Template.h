#pragma once

// Full 4x4 matrix, sixteen values row-major. It only crosses the engine's interface (projections, texture
// matrices) and is stored and copied; the game does no arithmetic with it.

template <class T> class M_Matrix4Template
{
public:
    T m[4][4];

    M_Matrix4Template()
        : m{{T(1), T(0), T(0), T(0)}, {T(0), T(1), T(0), T(0)}, {T(0), T(0), T(1), T(0)}, {T(0), T(0), T(0), T(1)}}
    {}

    T* operator[](int i) { return m[i]; }
    const T* operator[](int i) const { return m[i]; }

    bool operator==(const M_Matrix4Template& b) const
    {
        for (int i = 0; i < 4; ++i) {
            for (int j = 0; j < 4; ++j) {
                if (m[i][j] != b.m[i][j]) {
                    return false;
                }
            }
        }
        return true;
    }
};

static_assert(sizeof(M_Matrix4Template<float>) == 64);
