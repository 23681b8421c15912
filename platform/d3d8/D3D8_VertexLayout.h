#pragma once

// Where each element of a vertex sits for a flexible vertex format: positions, blend weights and matrix indices,
// normal, colours and texture-coordinate sets, as Direct3D 8 packs them in that order.

#include "d3d8types.h"

struct D3D8_VertexLayout
{
    static constexpr int kNone = -1;

    bool transformed = false;   // XYZRHW: screen position and reciprocal w
    UINT weights = 0;           // blend weights stored (0..4), the matrix indices not counted
    bool matrixIndices = false; // the last blend value holds four matrix indices (D3DFVF_LASTBETA_UBYTE4)
    int position = kNone;
    int weightOffset = kNone;
    int indicesOffset = kNone;
    int normal = kNone;
    int diffuse = kNone;
    int specular = kNone;
    UINT texCoordSets = 0;
    int texCoord[8] = {kNone, kNone, kNone, kNone, kNone, kNone, kNone, kNone};
    UINT texCoordSize[8] = {}; // floats per set: 1 to 4
    UINT size = 0;             // bytes per vertex

    static D3D8_VertexLayout fromFvf(DWORD fvf);
};
