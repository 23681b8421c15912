// Shader text into Direct3D 8 token words through D3DXAssembleShader: every instruction of both languages once,
// the register kinds, modifiers, masks, swizzles, relative addressing, co-issue and def, written as the words
// Direct3D 8 defines; and broken texts, each refused with its line and what is wrong.

#include <d3dx8.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {
// The high word tells the language, 0xFFFE for vertex and 0xFFFF for pixel shaders, and the low
// word holds major and minor version in one byte each, so 0xFFFF0104 is ps.1.4. A stream opens
// with one of these and closes with kEnd.
constexpr DWORD kVs11 = 0xFFFE0101, kVs10 = 0xFFFE0100, kPs11 = 0xFFFF0101, kPs12 = 0xFFFF0102, kPs13 = 0xFFFF0103,
                kPs14 = 0xFFFF0104, kEnd = 0x0000FFFF;

// Everything one assembler call gave back, copied out of its buffers, so a test can compare plain
// values and has nothing to release.
struct Assembled
{
    HRESULT result;
    // Empty both when the call returned no buffer and when it returned one of size zero; words()
    // does not keep the two apart.
    std::vector<DWORD> code;
    // What a vertex shader's def lines become for the declaration, five words per def: one token
    // and four floats. It stays empty for a pixel shader.
    std::vector<DWORD> constants;
    std::string errors;
};

// Copies the buffer into a vector and releases it, so the caller's pointer must not be used
// afterwards. A null buffer is allowed and gives an empty vector.
std::vector<DWORD> words(LPD3DXBUFFER buffer)
{
    std::vector<DWORD> out;
    if (buffer) {
        // The buffer's size is in bytes. The division counts whole words, so bytes beyond the last
        // full word would be dropped.
        out.resize(buffer->GetBufferSize() / sizeof(DWORD));
        // An empty vector may have a null data(), which memcpy must not be given even for zero
        // bytes.
        if (!out.empty()) {
            std::memcpy(out.data(), buffer->GetBufferPointer(), out.size() * sizeof(DWORD));
        }
        // Release returns the references that remain. Zero shows that the assembler handed over
        // the only one and keeps none itself.
        EXPECT_EQ(buffer->Release(), 0u);
    }
    return out;
}

// Runs one source through the assembler with no flags and all three outputs requested. The source
// is a std::string rather than a C string, so that a text with zero bytes inside arrives whole.
Assembled assemble(const std::string& source)
{
    // All three start as null so that an output the call leaves alone reads as "no buffer" below
    // instead of as an indeterminate pointer.
    LPD3DXBUFFER constants = nullptr, code = nullptr, errors = nullptr;
    Assembled out;
    // The length goes in separately and leaves out the terminator, so the assembler has to stop at
    // the count and not at a zero byte.
    out.result = D3DXAssembleShader(source.data(), UINT(source.size()), 0, &constants, &code, &errors);
    out.code = words(code);
    out.constants = words(constants);
    // The message is read as a C string, which relies on the assembler ending it with a zero byte.
    // Without an error buffer, errors stays empty, and the success rows test for that.
    if (errors) {
        out.errors = static_cast<const char*>(errors->GetBufferPointer());
        EXPECT_EQ(errors->Release(), 0u);
    }
    return out;
}

struct Tokens
{
    const char* name;
    const char* source;
    // Includes the version word in front and kEnd behind, so a missing or surplus word anywhere
    // fails the comparison.
    std::vector<DWORD> words; // the whole stream
};

// Register kinds in bits 28-30 (r 0, v 1, c 2, a0 and t 3, oPos/oFog/oPts 4, oD 5, oT 6), write mask in 16-19,
// swizzle in 16-23, source modifier and result shift in 24-27, saturate in bit 20, relative address bit 13.
const Tokens kVertexRows[] = {
    {"mov", "vs.1.1\nmov r0, v0\n", {kVs11, 0x00000001, 0x800F0000, 0x90E40000, kEnd}},
    {"version 1.0, upper case", "VS.1.0\nMOV R0, V0", {kVs10, 0x00000001, 0x800F0000, 0x90E40000, kEnd}},
    {"add with a mask", "vs.1.1\nadd r1.xy, r0, c3", {kVs11, 0x00000002, 0x80030001, 0x80E40000, 0xA0E40003, kEnd}},
    {"sub: negation, full and replicated swizzles",
     "vs.1.1\nsub r2, -r0.yzwx, v1.x",
     {kVs11, 0x00000003, 0x800F0002, 0x81390000, 0x90000001, kEnd}},
    {"a short swizzle repeats its last letter", "vs.1.1\nmov r0, v0.xy", {kVs11, 1, 0x800F0000, 0x90540000, kEnd}},
    {"mad into a colour",
     "vs.1.1\nmad oD0, v0, c0, r1",
     {kVs11, 0x00000004, 0xD00F0000, 0x90E40000, 0xA0E40000, 0x80E40001, kEnd}},
    {"mul through a0.x", "vs.1.1\nmul r0, v0, c[a0.x + 5]", {kVs11, 5, 0x800F0000, 0x90E40000, 0xA0E42005, kEnd}},
    {"relative, offset first", "vs.1.1\nmov r0, c[ 7 + a0.x ]", {kVs11, 1, 0x800F0000, 0xA0E42007, kEnd}},
    {"rcp", "vs.1.1\nrcp r0.w, v0.x", {kVs11, 6, 0x80080000, 0x90000000, kEnd}},
    {"rsq", "vs.1.1\nrsq r0.x, r1.w", {kVs11, 7, 0x80010000, 0x80FF0001, kEnd}},
    {"dp3", "vs.1.1\ndp3 r0.x, v1, c4", {kVs11, 8, 0x80010000, 0x90E40001, 0xA0E40004, kEnd}},
    {"dp4 into oPos", "vs.1.1\ndp4 oPos.x, v0, c0", {kVs11, 9, 0xC0010000, 0x90E40000, 0xA0E40000, kEnd}},
    {"min", "vs.1.1\nmin r3, r1, r2", {kVs11, 10, 0x800F0003, 0x80E40001, 0x80E40002, kEnd}},
    {"max", "vs.1.1\nmax r3, r1, r2", {kVs11, 11, 0x800F0003, 0x80E40001, 0x80E40002, kEnd}},
    {"slt", "vs.1.1\nslt r3, r1, r2", {kVs11, 12, 0x800F0003, 0x80E40001, 0x80E40002, kEnd}},
    {"sge", "vs.1.1\nsge r3, r1, r2", {kVs11, 13, 0x800F0003, 0x80E40001, 0x80E40002, kEnd}},
    {"exp", "vs.1.1\nexp r0, v0.w", {kVs11, 14, 0x800F0000, 0x90FF0000, kEnd}},
    {"log", "vs.1.1\nlog r0, v0.w", {kVs11, 15, 0x800F0000, 0x90FF0000, kEnd}},
    {"lit", "vs.1.1\nlit r0, r1", {kVs11, 16, 0x800F0000, 0x80E40001, kEnd}},
    {"dst", "vs.1.1\ndst r0, r1, r2", {kVs11, 17, 0x800F0000, 0x80E40001, 0x80E40002, kEnd}},
    {"frc", "vs.1.1\nfrc r0.xy, v0", {kVs11, 19, 0x80030000, 0x90E40000, kEnd}},
    {"m4x4", "vs.1.1\nm4x4 oPos, v0, c0", {kVs11, 20, 0xC00F0000, 0x90E40000, 0xA0E40000, kEnd}},
    {"m4x3", "vs.1.1\nm4x3 r0.xyz, v0, c4", {kVs11, 21, 0x80070000, 0x90E40000, 0xA0E40004, kEnd}},
    {"m3x4", "vs.1.1\nm3x4 r0, v1, c8", {kVs11, 22, 0x800F0000, 0x90E40001, 0xA0E40008, kEnd}},
    {"m3x3", "vs.1.1\nm3x3 r0.xyz, v1, c8", {kVs11, 23, 0x80070000, 0x90E40001, 0xA0E40008, kEnd}},
    {"m3x2", "vs.1.1\nm3x2 r0.xy, v1, c8", {kVs11, 24, 0x80030000, 0x90E40001, 0xA0E40008, kEnd}},
    {"expp", "vs.1.1\nexpp r0, v0.x", {kVs11, 78, 0x800F0000, 0x90000000, kEnd}},
    {"logp", "vs.1.1\nlogp r0, v0.x", {kVs11, 79, 0x800F0000, 0x90000000, kEnd}},
    {"nop", "vs.1.1\nnop", {kVs11, 0, kEnd}},
    {"the address register", "vs.1.1\nmov a0.x, r0.x", {kVs11, 1, 0xB0010000, 0x80000000, kEnd}},
    {"outputs",
     "vs.1.1\nmov oT3.xy, v2\nmov oFog.x, r0.z\nmov oPts.x, c1.y\nmov oD1, c2",
     {kVs11, 1, 0xE0030003, 0x90E40002, 1, 0xC0010001, 0x80AA0000, 1, 0xC0010002, 0xA0550001, 1, 0xD00F0001, 0xA0E40002,
      kEnd}},
    {"def",
     "vs.1.1\ndef c10, 1.0, 0.5, -2, 0",
     {kVs11, 81, 0xA00F000A, 0x3F800000, 0x3F000000, 0xC0000000, 0x00000000, kEnd}},
    {"comments and blank lines",
     "; a shader\n\nvs.1.1 // version\n  mov r0, v0 ; copy\n",
     {kVs11, 1, 0x800F0000, 0x90E40000, kEnd}},
};

// The result shift is a signed four-bit number: _x2 is 1 and _x8 is 3, while _d2 is -1, or F, and
// _d8 is -3, or D. Thus dp3_d2 into r0 gives 0x8F0F0000. Saturate adds 0x100000 to the mask, so
// add_sat r0.rgb has 0x17 there. Source modifiers use the same bits 24-27: 1 negates, 2 is _bias,
// 4 _bx2, 5 a negated _bx2, 6 the complement, 7 _x2 and 9 _dz. A co-issued instruction sets bit 30
// of its own instruction word, so "+mov" is 0x40000001. The phase marker is the single word
// 0xFFFD.
const Tokens kPixelRows[] = {
    {"tex", "ps.1.1\ntex t0", {kPs11, 66, 0xB00F0000, kEnd}},
    {"texcoord", "ps.1.1\ntexcoord t1", {kPs11, 64, 0xB00F0001, kEnd}},
    {"texkill", "ps.1.1\ntexkill t2", {kPs11, 65, 0xB00F0002, kEnd}},
    {"texbem", "ps.1.1\ntex t0\ntexbem t1, t0", {kPs11, 66, 0xB00F0000, 67, 0xB00F0001, 0xB0E40000, kEnd}},
    {"texbeml", "ps.1.1\ntexbeml t1, t0", {kPs11, 68, 0xB00F0001, 0xB0E40000, kEnd}},
    {"texreg2ar", "ps.1.1\ntexreg2ar t1, t0", {kPs11, 69, 0xB00F0001, 0xB0E40000, kEnd}},
    {"texreg2gb", "ps.1.1\ntexreg2gb t1, t0", {kPs11, 70, 0xB00F0001, 0xB0E40000, kEnd}},
    {"texm3x2pad and tex",
     "ps.1.1\ntexm3x2pad t1, t0\ntexm3x2tex t2, t0",
     {kPs11, 71, 0xB00F0001, 0xB0E40000, 72, 0xB00F0002, 0xB0E40000, kEnd}},
    {"texm3x3pad and tex",
     "ps.1.1\ntexm3x3pad t1, t0\ntexm3x3pad t2, t0\ntexm3x3tex t3, t0",
     {kPs11, 73, 0xB00F0001, 0xB0E40000, 73, 0xB00F0002, 0xB0E40000, 74, 0xB00F0003, 0xB0E40000, kEnd}},
    {"texm3x3spec", "ps.1.1\ntexm3x3spec t3, t0, c0", {kPs11, 76, 0xB00F0003, 0xB0E40000, 0xA0E40000, kEnd}},
    {"texm3x3vspec", "ps.1.1\ntexm3x3vspec t3, t0", {kPs11, 77, 0xB00F0003, 0xB0E40000, kEnd}},
    {"texreg2rgb", "ps.1.2\ntexreg2rgb t1, t0", {kPs12, 82, 0xB00F0001, 0xB0E40000, kEnd}},
    {"texdp3tex", "ps.1.2\ntexdp3tex t1, t0", {kPs12, 83, 0xB00F0001, 0xB0E40000, kEnd}},
    {"texdp3", "ps.1.2\ntexdp3 t1, t0", {kPs12, 85, 0xB00F0001, 0xB0E40000, kEnd}},
    {"texm3x3", "ps.1.2\ntexm3x3 t3, t0", {kPs12, 86, 0xB00F0003, 0xB0E40000, kEnd}},
    {"texm3x2depth", "ps.1.3\ntexm3x2depth t2, t0", {kPs13, 84, 0xB00F0002, 0xB0E40000, kEnd}},
    {"mul", "ps.1.1\nmul r0, t0, v0", {kPs11, 5, 0x800F0000, 0xB0E40000, 0x90E40000, kEnd}},
    {"saturate, bias and signed negation",
     "ps.1.1\nadd_sat r0.rgb, t0_bias, -v1_bx2",
     {kPs11, 2, 0x80170000, 0xB2E40000, 0x95E40001, kEnd}},
    {"x2, complement and alpha replicated",
     "ps.1.1\nmad_x2 r0, 1-t0, c0, r1.a",
     {kPs11, 4, 0x810F0000, 0xB6E40000, 0xA0E40000, 0x80FF0001, kEnd}},
    {"co-issue",
     "ps.1.1\nmul r0.rgb, t0, v0\n+mov r0.a, c1.b",
     {kPs11, 5, 0x80070000, 0xB0E40000, 0x90E40000, 0x40000001, 0x80080000, 0xA0AA0001, kEnd}},
    {"lrp", "ps.1.1\nlrp r0, v0.a, t0, t1", {kPs11, 18, 0x800F0000, 0x90FF0000, 0xB0E40000, 0xB0E40001, kEnd}},
    {"dp3 halved", "ps.1.1\ndp3_d2 r0, t0_bx2, v0_bx2", {kPs11, 8, 0x8F0F0000, 0xB4E40000, 0x94E40000, kEnd}},
    {"cnd", "ps.1.1\ncnd r0, r0.a, t0, t1", {kPs11, 80, 0x800F0000, 0x80FF0000, 0xB0E40000, 0xB0E40001, kEnd}},
    {"sub", "ps.1.1\nsub r0, t0, t1", {kPs11, 3, 0x800F0000, 0xB0E40000, 0xB0E40001, kEnd}},
    {"cmp", "ps.1.2\ncmp r0, t0, t1, t2", {kPs12, 88, 0x800F0000, 0xB0E40000, 0xB0E40001, 0xB0E40002, kEnd}},
    {"dp4", "ps.1.2\ndp4 r0, t0, t1", {kPs12, 9, 0x800F0000, 0xB0E40000, 0xB0E40001, kEnd}},
    {"def and nop",
     "ps.1.1\ndef c7, 1, 0, 0, 0.5\nnop",
     {kPs11, 81, 0xA00F0007, 0x3F800000, 0, 0, 0x3F000000, 0, kEnd}},
    {"texld", "ps.1.4\ntexld r0, t0", {kPs14, 66, 0x800F0000, 0xB0E40000, kEnd}},
    {"texcrd with .xyz", "ps.1.4\ntexcrd r1.rgb, t1.xyz", {kPs14, 64, 0x80070001, 0xB0A40001, kEnd}},
    {"texld divided by z", "ps.1.4\ntexld r2, t2_dz", {kPs14, 66, 0x800F0002, 0xB9E40002, kEnd}},
    {"texld with .xyw", "ps.1.4\ntexld r3, t3.xyw", {kPs14, 66, 0x800F0003, 0xB0F40003, kEnd}},
    {"texkill on coordinates", "ps.1.4\ntexkill t0", {kPs14, 65, 0xB00F0000, kEnd}},
    {"phase and a dependent read",
     "ps.1.4\ntexcrd r0, t0\nphase\ntexld r1, r0",
     {kPs14, 64, 0x800F0000, 0xB0E40000, 0xFFFD, 66, 0x800F0001, 0x80E40000, kEnd}},
    {"texdepth", "ps.1.4\nphase\ntexdepth r5", {kPs14, 0xFFFD, 87, 0x800F0005, kEnd}},
    {"bem", "ps.1.4\nbem r0.rg, c0, r1", {kPs14, 89, 0x80030000, 0xA0E40000, 0x80E40001, kEnd}},
    {"x8, d8 and source x2",
     "ps.1.4\nmul_x8 r0, r1_x2, -c0\nadd_d8 r2.gb, r1, r0",
     {kPs14, 5, 0x830F0000, 0x87E40001, 0xA1E40000, 2, 0x8D060002, 0x80E40001, 0x80E40000, kEnd}},
};

// Compares whole streams, for the vertex table first and then the pixel table.
TEST(D3DX8AssemblerTest, sourcesBecomeTheirTokenWords)
{
    // A failed ASSERT returns only from the function it stands in. Inside this lambda it ends the
    // one row, and the loops below go on to the next.
    const auto check = [](const Tokens& row) {
        // Adds the row's name to every failure reported until the lambda returns; without it the
        // rows could not be told apart.
        SCOPED_TRACE(row.name);
        const Assembled a = assemble(row.source);
        ASSERT_EQ(a.result, D3D_OK) << a.errors;
        EXPECT_EQ(a.code, row.words);
        EXPECT_TRUE(a.errors.empty());
    };
    for (const Tokens& row : kVertexRows)
        check(row);
    for (const Tokens& row : kPixelRows)
        check(row);
}

// Checks the separate constants buffer: one group of five words per def, in source order, without
// the mov that follows.
TEST(D3DX8AssemblerTest, aVertexShadersDefsAlsoComeAsDeclarationConstants)
{
    // c95 is the last constant the assembler accepts, since c96 is refused among the broken
    // sources below. Its index appears as 0x5F in the low bits of the second token, 0x8200005F.
    const Assembled a = assemble("vs.1.1\ndef c3, 1, 2, 3, 4\ndef c95, 0, 0, 0, -1\nmov oPos, c3");
    ASSERT_EQ(a.result, D3D_OK) << a.errors;
    // D3DVSD_CONST(register, 1): token type 4 in bits 29-31, count 1 in bits 25-28.
    const std::vector<DWORD> constants = {0x82000003, 0x3F800000, 0x40000000, 0x40400000, 0x40800000,
                                          0x8200005F, 0,          0,          0,          0xBF800000};
    EXPECT_EQ(a.constants, constants);
    // A pixel shader's def stays in the code stream only, as the "def and nop" row shows.
    EXPECT_TRUE(assemble("ps.1.1\ndef c0, 1, 1, 1, 1\nmov r0, c0").constants.empty()) << "pixel shaders keep theirs";
}

// A source that must be refused, and how its message must begin.
struct Broken
{
    const char* name;
    // A std::string, unlike the source in Tokens, because one row has zero bytes in the middle of
    // its text and others are built by nops().
    std::string source;
    // Only the start of the message has to match, so a row may stop before details it does not
    // want to fix, as "unknown instruction" without the quoted name does.
    const char* error;
};

std::string nops(int count)
{
    std::string text = "vs.1.1\n";
    for (int i = 0; i < count; ++i)
        text += "nop\n";
    return text;
}

// Every refusal must return D3DXERR_INVALIDDATA, give neither code nor constants, and name the
// line of the fault, with blank and comment lines counted.
TEST(D3DX8AssemblerTest, brokenSourcesNameTheirLineAndFault)
{
    // The register rows use the first index past each range: r12, v16 and c96. The zero byte row
    // passes its length, 20, by hand, because a std::string made from the literal alone would end
    // at the first zero, leaving a plain "mov" without operands and a different error.
    const Broken rows[] = {
        {"unknown instruction", "vs.1.1\nmvo r0, v0", "line 2: unknown instruction 'mvo'"},
        {"a zero byte ending a known name", std::string("vs.1.1\nmov\0\0x r0, v0", 20), "line 2: unknown instruction"},
        {"lines counted through comments", "vs.1.1\n\n; note\nmvo r0, v0", "line 4: unknown instruction 'mvo'"},
        {"a pixel instruction in a vertex shader", "vs.1.1\nlrp r0, v0, v1, v2", "line 2: unknown instruction 'lrp'"},
        {"temporary out of range", "vs.1.1\nmov r12, v0", "line 2: bad register 'r12'"},
        {"input out of range", "vs.1.1\nmov r0, v16", "line 2: bad register 'v16'"},
        {"constant out of range", "vs.1.1\nmov r0, c96", "line 2: bad register 'c96'"},
        {"writing an input", "vs.1.1\nmov v0, r0", "line 2: bad register 'v0'"},
        {"no register at all", "vs.1.1\nmov r0, q1", "line 2: bad register 'q1'"},
        {"no address register in 1.0", "vs.1.0\nmov r0, c[a0.x]", "line 2: bad register 'c[a0.x]'"},
        // The device takes neither: texture registers are the pixel shaders', the address register the vertex
        // shaders', and the two share a type number.
        {"a texture register written in a vertex shader", "vs.1.1\nmov t1.x, v1", "line 2: bad register 't1'"},
        {"a texture register read in a vertex shader", "vs.1.1\nmov r0, t0", "line 2: bad register 't0'"},
        {"the address register in a pixel shader", "ps.1.1\nmov a0, v0", "line 2: bad register 'a0'"},
        {"missing version", "mov r0, v0", "line 1: missing version"},
        {"an empty text", "", "line 1: missing version"},
        {"an unknown version", "vs.2.0\nmov r0, v0", "line 1: missing version"},
        {"two constants in one vertex instruction", "vs.1.1\nadd r0, c0, c1",
         "line 2: too many constant registers in one instruction (1 at most)"},
        {"three constants in one pixel instruction", "ps.1.1\nmad r0, c0, c1, c2",
         "line 2: too many constant registers in one instruction (2 at most)"},
        {"operand count", "vs.1.1\nadd r0, r1", "line 2: 'add' takes 3 operands, found 2"},
        {"a missing last operand", "vs.1.1\nadd r0, r1,", "line 2: an operand is missing"},
        {"write mask", "vs.1.1\nmov r0.xq, v0", "line 2: bad write mask '.xq'"},
        {"write mask out of order", "vs.1.1\nmov r0.yx, v0", "line 2: bad write mask '.yx'"},
        {"swizzle", "vs.1.1\nmov r0, v0.xyzwx", "line 2: bad swizzle '.xyzwx'"},
        {"def number", "vs.1.1\ndef c0, 1, x, 0, 0", "line 2: bad number 'x'"},
        {"texture after arithmetic", "ps.1.1\nmov r0, v0\ntex t0",
         "line 3: texture instruction 'tex' after an arithmetic one"},
        {"five texture reads", "ps.1.1\ntex t0\ntex t1\ntex t2\ntex t3\ntexcoord t0",
         "line 6: too many texture instructions (4 at most)"},
        {"too many vertex slots", nops(129), "line 130: too many instructions (128 slots at most)"},
        {"a lone co-issue", "ps.1.1\n+mov r0.a, v0",
         "line 2: '+' pairs an arithmetic instruction with the arithmetic one before it"},
        {"an x8 before 1.4", "ps.1.1\nmul_x8 r0, v0, v1", "line 2: bad instruction modifier '_x8'"},
        {"a modifier on a vertex instruction", "vs.1.1\nmov_sat r0, v0", "line 2: 'mov' takes no modifier"},
        {"coordinates read by arithmetic in 1.4", "ps.1.4\nmov r0, t0", "line 2: bad register 't0': texture"},
        {"a dependent read before the phase", "ps.1.4\ntexld r1, r0", "line 2: bad register 'r0' for 'texld'"},
        {"a second phase", "ps.1.4\nphase\nphase", "line 3: a second 'phase'"},
        {"a colour-and-green mask before 1.4", "ps.1.1\nmov r0.rg, v0", "line 2: bad write mask '.rg'"},
    };
    // Only EXPECT checks are used in the loop, so one failing row does not keep the others from
    // running.
    for (const Broken& row : rows) {
        SCOPED_TRACE(row.name);
        const Assembled a = assemble(row.source);
        EXPECT_EQ(a.result, D3DXERR_INVALIDDATA);
        EXPECT_TRUE(a.code.empty());
        EXPECT_TRUE(a.constants.empty());
        // rfind with position 0 can match only at the very start, so this is a "begins with" test.
        // A message that holds the text further on gives npos and fails.
        EXPECT_EQ(a.errors.rfind(row.error, 0), 0u) << a.errors;
    }
}

// Calls the assembler directly, since assemble() always asks for all three buffers. Bad arguments
// must give D3DERR_INVALIDCALL, while a bad text gives D3DXERR_INVALIDDATA.
TEST(D3DX8AssemblerTest, buffersAreOptionalExceptTheCode)
{
    const char source[] = "vs.1.1\nmov oPos, v0\n";
    LPD3DXBUFFER code = nullptr;
    // sizeof counts the literal's terminating zero, which is not part of the source, hence the
    // minus one.
    ASSERT_EQ(D3DXAssembleShader(source, sizeof source - 1, 0, nullptr, &code, nullptr), D3D_OK);
    EXPECT_EQ(code->GetBufferSize(), 5 * sizeof(DWORD)) << "version, three words of mov, end";
    // Release frees the buffer but leaves the old address in code. The null checks further down
    // therefore prove that the failing calls cleared the pointer themselves.
    EXPECT_EQ(code->Release(), 0u);
    EXPECT_EQ(D3DXAssembleShader(source, sizeof source - 1, 0, nullptr, nullptr, nullptr), D3DERR_INVALIDCALL);
    // A null source is refused even though the length claims four characters, and the output
    // pointer is still set to null.
    EXPECT_EQ(D3DXAssembleShader(nullptr, 4, 0, nullptr, &code, nullptr), D3DERR_INVALIDCALL);
    EXPECT_EQ(code, nullptr);
    // The 10 is the length of the text: seven characters for the version line with its newline and
    // three for "mvo". With nowhere to put the message, the call must still report the failure
    // through its result.
    EXPECT_EQ(D3DXAssembleShader("vs.1.1\nmvo", 10, 0, nullptr, &code, nullptr), D3DXERR_INVALIDDATA)
        << "a failure without an error buffer";
    EXPECT_EQ(code, nullptr);
}
} // namespace
