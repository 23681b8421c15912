/*
 * Multiplies and transposes 4 x 4 matrices; each function builds its result in a local matrix and
 * copies it out last, because writing straight into an output that is also an input would spoil
 * elements still to be read.
 */
#include "d3dx8.h"

D3DXMATRIX* D3DXMatrixMultiply(D3DXMATRIX* out, const D3DXMATRIX* m1, const D3DXMATRIX* m2)
{
    D3DXMATRIX product;
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 4; ++column) {
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k)
                sum += m1->m[row][k] * m2->m[k][column];
            product.m[row][column] = sum;
        }
    }
    *out = product;
    return out;
}

D3DXMATRIX* D3DXMatrixTranspose(D3DXMATRIX* out, const D3DXMATRIX* m)
{
    D3DXMATRIX transposed;
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 4; ++column)
            transposed.m[row][column] = m->m[column][row];
    }
    *out = transposed;
    return out;
}
