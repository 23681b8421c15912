#pragma once

// The instructions of the vertex-shader language 1.0 and 1.1 and the pixel-shader language 1.0 to 1.4: their
// names, opcodes and parameter counts. A token stream does not say how many parameters an instruction has, so the
// assembler that writes streams and the device that reads them both go by this table. Header only.

#include "d3d8types.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

struct D3D8_ShaderOpcode
{
    // The languages an instruction belongs to.
    enum Language : std::uint8_t
    {
        kVertex = 1,  // vs.1.0 and vs.1.1
        kPixel = 2,   // ps.1.0 to ps.1.3
        kPixel14 = 4, // ps.1.4
        kAnyPixel = kPixel | kPixel14,
    };

    const char* name;
    DWORD opcode;
    std::uint8_t languages;
    std::uint8_t sources;    // source parameters after the destination
    bool destination;        // a destination parameter comes first
    bool texture;            // a pixel shader's texture-addressing instruction
    std::uint8_t firstMinor; // ps.1.x: the first minor version that has it
    std::uint8_t slots;      // vertex shaders: instruction slots used (macros expand)

    // The entry of `opcode` in `language`, whose minor version is `minor`; null when it has none.
    static const D3D8_ShaderOpcode* find(DWORD opcode, Language language, DWORD minor);
    // The entry named `name` (lower case) in `language`; null when it has none.
    static const D3D8_ShaderOpcode* find(const char* name, std::size_t length, Language language, DWORD minor);
};

inline constexpr D3D8_ShaderOpcode kD3D8ShaderOpcodes[] = {
    // Shared arithmetic.
    {"nop", D3DSIO_NOP, D3D8_ShaderOpcode::kVertex | D3D8_ShaderOpcode::kAnyPixel, 0, false, false, 0, 1},
    {"mov", D3DSIO_MOV, D3D8_ShaderOpcode::kVertex | D3D8_ShaderOpcode::kAnyPixel, 1, true, false, 0, 1},
    {"add", D3DSIO_ADD, D3D8_ShaderOpcode::kVertex | D3D8_ShaderOpcode::kAnyPixel, 2, true, false, 0, 1},
    {"sub", D3DSIO_SUB, D3D8_ShaderOpcode::kVertex | D3D8_ShaderOpcode::kAnyPixel, 2, true, false, 0, 1},
    {"mad", D3DSIO_MAD, D3D8_ShaderOpcode::kVertex | D3D8_ShaderOpcode::kAnyPixel, 3, true, false, 0, 1},
    {"mul", D3DSIO_MUL, D3D8_ShaderOpcode::kVertex | D3D8_ShaderOpcode::kAnyPixel, 2, true, false, 0, 1},
    {"dp3", D3DSIO_DP3, D3D8_ShaderOpcode::kVertex | D3D8_ShaderOpcode::kAnyPixel, 2, true, false, 0, 1},
    {"dp4", D3DSIO_DP4, D3D8_ShaderOpcode::kVertex | D3D8_ShaderOpcode::kAnyPixel, 2, true, false, 2, 1},
    // Vertex shaders.
    {"rcp", D3DSIO_RCP, D3D8_ShaderOpcode::kVertex, 1, true, false, 0, 1},
    {"rsq", D3DSIO_RSQ, D3D8_ShaderOpcode::kVertex, 1, true, false, 0, 1},
    {"min", D3DSIO_MIN, D3D8_ShaderOpcode::kVertex, 2, true, false, 0, 1},
    {"max", D3DSIO_MAX, D3D8_ShaderOpcode::kVertex, 2, true, false, 0, 1},
    {"slt", D3DSIO_SLT, D3D8_ShaderOpcode::kVertex, 2, true, false, 0, 1},
    {"sge", D3DSIO_SGE, D3D8_ShaderOpcode::kVertex, 2, true, false, 0, 1},
    {"exp", D3DSIO_EXP, D3D8_ShaderOpcode::kVertex, 1, true, false, 0, 10},
    {"log", D3DSIO_LOG, D3D8_ShaderOpcode::kVertex, 1, true, false, 0, 10},
    {"expp", D3DSIO_EXPP, D3D8_ShaderOpcode::kVertex, 1, true, false, 0, 1},
    {"logp", D3DSIO_LOGP, D3D8_ShaderOpcode::kVertex, 1, true, false, 0, 1},
    {"lit", D3DSIO_LIT, D3D8_ShaderOpcode::kVertex, 1, true, false, 0, 3},
    {"dst", D3DSIO_DST, D3D8_ShaderOpcode::kVertex, 2, true, false, 0, 1},
    {"frc", D3DSIO_FRC, D3D8_ShaderOpcode::kVertex, 1, true, false, 0, 3},
    {"m4x4", D3DSIO_M4x4, D3D8_ShaderOpcode::kVertex, 2, true, false, 0, 4},
    {"m4x3", D3DSIO_M4x3, D3D8_ShaderOpcode::kVertex, 2, true, false, 0, 3},
    {"m3x4", D3DSIO_M3x4, D3D8_ShaderOpcode::kVertex, 2, true, false, 0, 4},
    {"m3x3", D3DSIO_M3x3, D3D8_ShaderOpcode::kVertex, 2, true, false, 0, 3},
    {"m3x2", D3DSIO_M3x2, D3D8_ShaderOpcode::kVertex, 2, true, false, 0, 2},
    // Pixel-shader arithmetic.
    {"lrp", D3DSIO_LRP, D3D8_ShaderOpcode::kAnyPixel, 3, true, false, 0, 1},
    {"cnd", D3DSIO_CND, D3D8_ShaderOpcode::kAnyPixel, 3, true, false, 0, 1},
    {"cmp", D3DSIO_CMP, D3D8_ShaderOpcode::kAnyPixel, 3, true, false, 2, 1},
    {"bem", D3DSIO_BEM, D3D8_ShaderOpcode::kPixel14, 2, true, false, 0, 1},
    {"phase", D3DSIO_PHASE, D3D8_ShaderOpcode::kPixel14, 0, false, false, 0, 0},
    // Texture addressing, ps.1.0 to ps.1.3.
    {"tex", D3DSIO_TEX, D3D8_ShaderOpcode::kPixel, 0, true, true, 0, 1},
    {"texcoord", D3DSIO_TEXCOORD, D3D8_ShaderOpcode::kPixel, 0, true, true, 0, 1},
    {"texkill", D3DSIO_TEXKILL, D3D8_ShaderOpcode::kAnyPixel, 0, true, true, 0, 1},
    {"texbem", D3DSIO_TEXBEM, D3D8_ShaderOpcode::kPixel, 1, true, true, 0, 1},
    {"texbeml", D3DSIO_TEXBEML, D3D8_ShaderOpcode::kPixel, 1, true, true, 0, 1},
    {"texreg2ar", D3DSIO_TEXREG2AR, D3D8_ShaderOpcode::kPixel, 1, true, true, 0, 1},
    {"texreg2gb", D3DSIO_TEXREG2GB, D3D8_ShaderOpcode::kPixel, 1, true, true, 0, 1},
    {"texm3x2pad", D3DSIO_TEXM3x2PAD, D3D8_ShaderOpcode::kPixel, 1, true, true, 0, 1},
    {"texm3x2tex", D3DSIO_TEXM3x2TEX, D3D8_ShaderOpcode::kPixel, 1, true, true, 0, 1},
    {"texm3x3pad", D3DSIO_TEXM3x3PAD, D3D8_ShaderOpcode::kPixel, 1, true, true, 0, 1},
    {"texm3x3tex", D3DSIO_TEXM3x3TEX, D3D8_ShaderOpcode::kPixel, 1, true, true, 0, 1},
    {"texm3x3spec", D3DSIO_TEXM3x3SPEC, D3D8_ShaderOpcode::kPixel, 2, true, true, 0, 1},
    {"texm3x3vspec", D3DSIO_TEXM3x3VSPEC, D3D8_ShaderOpcode::kPixel, 1, true, true, 0, 1},
    {"texreg2rgb", D3DSIO_TEXREG2RGB, D3D8_ShaderOpcode::kPixel, 1, true, true, 2, 1},
    {"texdp3tex", D3DSIO_TEXDP3TEX, D3D8_ShaderOpcode::kPixel, 1, true, true, 2, 1},
    {"texdp3", D3DSIO_TEXDP3, D3D8_ShaderOpcode::kPixel, 1, true, true, 2, 1},
    {"texm3x3", D3DSIO_TEXM3x3, D3D8_ShaderOpcode::kPixel, 1, true, true, 2, 1},
    {"texm3x2depth", D3DSIO_TEXM3x2DEPTH, D3D8_ShaderOpcode::kPixel, 1, true, true, 3, 1},
    // Texture addressing, ps.1.4: the destination register names the stage sampled.
    {"texld", D3DSIO_TEX, D3D8_ShaderOpcode::kPixel14, 1, true, true, 0, 1},
    {"texcrd", D3DSIO_TEXCOORD, D3D8_ShaderOpcode::kPixel14, 1, true, true, 0, 1},
    {"texdepth", D3DSIO_TEXDEPTH, D3D8_ShaderOpcode::kPixel14, 0, true, true, 0, 1},
};

inline const D3D8_ShaderOpcode* D3D8_ShaderOpcode::find(DWORD opcode, Language language, DWORD minor)
{
    for (const D3D8_ShaderOpcode& entry : kD3D8ShaderOpcodes) {
        if (entry.opcode == opcode && (entry.languages & language) && (language != kPixel || minor >= entry.firstMinor))
            return &entry;
    }
    return nullptr;
}

inline const D3D8_ShaderOpcode* D3D8_ShaderOpcode::find(const char* name, std::size_t length, Language language,
                                                        DWORD minor)
{
    // Compared as whole texts: a name may hold a zero byte, which must not end it early.
    const std::string_view wanted(name, length);
    for (const D3D8_ShaderOpcode& entry : kD3D8ShaderOpcodes) {
        if (wanted == entry.name && (entry.languages & language) && (language != kPixel || minor >= entry.firstMinor))
            return &entry;
    }
    return nullptr;
}
