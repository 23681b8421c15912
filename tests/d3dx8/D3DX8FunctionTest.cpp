/*
 * Checks D3DX helpers that need no device: naming an HRESULT, reporting a shader assembly error,
 * and multiplying and transposing matrices. The tests share no state. A table of codes and names
 * drives the first, and numbered matrices feed the last, so that a misplaced element shows up as a
 * wrong number.
 */
#include <d3dx8.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {
struct Named
{
    HRESULT result;
    const char* name;
};

constexpr Named kNames[] = {
    {D3D_OK, "D3D_OK"},
    {D3DERR_OUTOFVIDEOMEMORY, "D3DERR_OUTOFVIDEOMEMORY"},
    {E_OUTOFMEMORY, "E_OUTOFMEMORY"},
    {D3DERR_INVALIDCALL, "D3DERR_INVALIDCALL"},
    {D3DERR_DEVICELOST, "D3DERR_DEVICELOST"},
    {D3DERR_UNSUPPORTEDTEXTUREFILTER, "D3DERR_UNSUPPORTEDTEXTUREFILTER"},
    {D3DERR_CONFLICTINGTEXTUREPALETTE, "D3DERR_CONFLICTINGTEXTUREPALETTE"},
    {E_FAIL, "E_FAIL"},
    {D3DXERR_INVALIDDATA, "D3DXERR_INVALIDDATA"},
};

TEST(D3DX8FunctionTest, errorStringsNameTheResult)
{
    for (const Named& row : kNames) {
        char buffer[256];
        ASSERT_EQ(D3DXGetErrorString(row.result, buffer, sizeof buffer), D3D_OK);
        EXPECT_STREQ(buffer, row.name);
    }
    EXPECT_EQ(D3DERR_OUTOFVIDEOMEMORY, static_cast<HRESULT>(0x8876017Cu));
    // Eight bytes leave room for seven characters and the terminating zero, which is exactly
    // "D3DERR_". A cut name still counts as success.
    char small[8];
    ASSERT_EQ(D3DXGetErrorString(D3DERR_DEVICELOST, small, sizeof small), D3D_OK);
    EXPECT_STREQ(small, "D3DERR_") << "cut to fit and terminated";
    char buffer[256] = "untouched";
    EXPECT_EQ(D3DXGetErrorString(static_cast<HRESULT>(0x80001234u), buffer, sizeof buffer), D3DERR_INVALIDCALL);
    EXPECT_EQ(D3DXGetErrorString(D3D_OK, nullptr, 256), D3DERR_INVALIDCALL);
}

TEST(D3DX8FunctionTest, assemblyFailsWithAReason)
{
    const char source[] = "vs.1.1\nmov oPos, q0\n";
    // The outputs start as a non-null marker, so finding null afterwards proves that the failed
    // call cleared them. The marker must never be dereferenced or released.
    LPD3DXBUFFER constants = reinterpret_cast<LPD3DXBUFFER>(1);
    LPD3DXBUFFER code = reinterpret_cast<LPD3DXBUFFER>(1);
    LPD3DXBUFFER errors = nullptr;
    EXPECT_TRUE(FAILED(D3DXAssembleShader(source, sizeof source - 1, 0, &constants, &code, &errors)));
    EXPECT_EQ(constants, nullptr);
    EXPECT_EQ(code, nullptr);
    ASSERT_NE(errors, nullptr);
    EXPECT_STREQ(static_cast<const char*>(errors->GetBufferPointer()), "line 2: bad register 'q0'");
    EXPECT_EQ(errors->GetBufferSize(), std::strlen("line 2: bad register 'q0'") + 1);
    EXPECT_EQ(errors->Release(), 0u);
}

// Element (row, column) becomes start + 4 * row + column, so no two elements of a matrix are
// equal.
D3DXMATRIX counting(float start)
{
    D3DXMATRIX m;
    for (int i = 0; i < 16; ++i)
        m.m[i / 4][i % 4] = start + float(i);
    return m;
}

TEST(D3DX8FunctionTest, matrixProductsAreRowMajorAndMayAlias)
{
    D3DXMATRIX translate{};
    translate._11 = translate._22 = translate._33 = translate._44 = 1.0f;
    translate._41 = 5.0f;
    D3DXMATRIX scale{};
    scale._11 = 2.0f;
    scale._22 = scale._33 = scale._44 = 1.0f;
    D3DXMATRIX product;
    D3DXMatrixMultiply(&product, &translate, &scale);
    // Row 4 of translate is (5, 0, 0, 1) and column 1 of scale is (2, 0, 0, 0), giving 10. In the
    // other order the 5 is added after scaling and stays 5.
    EXPECT_EQ(product._41, 10.0f) << "translate, then scale: row vectors multiply on the left";
    D3DXMatrixMultiply(&product, &scale, &translate);
    EXPECT_EQ(product._41, 5.0f);

    D3DXMATRIX a = counting(0.0f);
    const D3DXMATRIX b = counting(1.0f);
    D3DXMATRIX expected;
    D3DXMatrixMultiply(&expected, &a, &b);
    EXPECT_EQ(expected._11, 0 * 1 + 1 * 5 + 2 * 9 + 3 * 13.0f);
    EXPECT_EQ(D3DXMatrixMultiply(&a, &a, &b), &a);
    EXPECT_EQ(std::memcmp(&a, &expected, sizeof a), 0) << "the output may be the first input";

    D3DXMATRIX t = counting(0.0f);
    D3DXMatrixTranspose(&t, &t);
    EXPECT_EQ(t._12, 4.0f);
    // Copying in place without saving the old value would leave 12 here instead of 3.
    EXPECT_EQ(t._41, 3.0f);
    EXPECT_EQ(t._44, 15.0f);
}
} // namespace
