/*
 * Walks the format's bits in the order the elements are stored, keeping a running byte offset: an
 * element that is present records the offset and then advances it, so these steps cannot be
 * reordered. Absent elements keep kNone, and the final offset is the vertex size.
 */
#include "D3D8_VertexLayout.h"

D3D8_VertexLayout D3D8_VertexLayout::fromFvf(DWORD fvf)
{
    D3D8_VertexLayout layout;
    UINT offset = 0;
    const DWORD position = fvf & D3DFVF_POSITION_MASK;
    layout.position = 0;
    if (position == D3DFVF_XYZRHW) {
        layout.transformed = true;
        offset = 16;
    } else {
        offset = 12;
        if (position >= D3DFVF_XYZB1 && position <= D3DFVF_XYZB4) {
            // Position codes rise in steps of 2, so XYZB3 (0x00A) gives (10 - 6) / 2 + 1 = 3
            // values. With the index flag, 2 weights remain and the indices sit at 12 + 2 * 4 =
            // 20.
            UINT betas = (position - D3DFVF_XYZB1) / 2 + 1;
            layout.weightOffset = int(offset);
            if (fvf & D3DFVF_LASTBETA_UBYTE4) {
                layout.matrixIndices = true;
                --betas;
                layout.indicesOffset = int(offset + betas * 4);
            }
            layout.weights = betas;
            offset += (position - D3DFVF_XYZB1) / 2 * 4 + 4;
        }
    }
    if (fvf & D3DFVF_NORMAL) {
        layout.normal = int(offset);
        offset += 12;
    }
    if (fvf & D3DFVF_DIFFUSE) {
        layout.diffuse = int(offset);
        offset += 4;
    }
    if (fvf & D3DFVF_SPECULAR) {
        layout.specular = int(offset);
        offset += 4;
    }
    layout.texCoordSets = (fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT;
    if (layout.texCoordSets > 8)
        layout.texCoordSets = 8;
    for (UINT set = 0; set < layout.texCoordSets; ++set) {
        // Two bits per set above bit 16: 0 two floats, 1 three, 2 four, 3 one.
        static constexpr UINT kFloats[4] = {2, 3, 4, 1};
        const UINT floats = kFloats[(fvf >> (16 + 2 * set)) & 3];
        layout.texCoord[set] = int(offset);
        layout.texCoordSize[set] = floats;
        offset += floats * 4;
    }
    layout.size = offset;
    return layout;
}
