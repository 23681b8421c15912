#pragma once

// Shader token streams and vertex-shader declarations as the device reads them: CreateVertexShader and
// CreatePixelShader refuse what does not read, and the GLSL translation works from what does. Any stream may come
// in (the caller is outside code), so reading checks every opcode, register and count against the language.

#include "D3D8_ShaderOpcodes.h"

#include <cstddef>
#include <vector>

struct D3D8_ShaderParameter
{
    DWORD type = 0;
    DWORD number = 0;
    DWORD mask = 0xF;      // destinations: x, y, z, w as bits 0 to 3
    DWORD swizzle = 0xE4;  // sources: two bits a component, x lowest
    DWORD modifier = 0;    // sources: D3DSPSM_ shifted down
    bool relative = false; // sources: c[a0.x + number]
    bool saturate = false; // destinations
    int shift = 0;         // destinations: the result times 2 to this power, -3 to 3
};

struct D3D8_ShaderInstruction
{
    DWORD opcode = 0;
    bool coissue = false;
    bool hasDestination = false;
    int sourceCount = 0;
    D3D8_ShaderParameter destination;
    D3D8_ShaderParameter sources[3];
    float values[4] = {}; // def
};

struct D3D8_ShaderCode
{
    bool pixel = false;
    DWORD minor = 0; // the major version is 1
    std::vector<D3D8_ShaderInstruction> instructions;
    std::vector<DWORD> tokens; // as given, through the end token
    unsigned inputsRead = 0;   // vertex shaders: bit n for v<n>

    // False when `tokens` holds no whole shader of the vertex language 1.0 or 1.1 (`pixel` false) or the pixel
    // language 1.0 to 1.4 within `limit` tokens.
    [[nodiscard]] static bool read(const DWORD* tokens, std::size_t limit, bool pixel, D3D8_ShaderCode& code);
};

// Where the vertex registers come from in stream 0, and the constants the declaration loads.
struct D3D8_VertexDeclaration
{
    struct Element
    {
        DWORD reg;
        DWORD type; // D3DVSDT_
        UINT offset;
    };
    struct Constant
    {
        DWORD reg;
        float values[4];
    };

    std::vector<DWORD> tokens; // as given, through D3DVSD_END
    std::vector<Element> elements;
    std::vector<Constant> constants;
    UINT size = 0;         // bytes of one vertex
    unsigned declared = 0; // bit n for v<n>

    // False unless the tokens declare stream 0 only, registers below 16 each once, known types, constants within
    // the 96 registers, and end within `limit` tokens.
    [[nodiscard]] static bool read(const DWORD* tokens, std::size_t limit, D3D8_VertexDeclaration& declaration);
    static UINT bytesOf(DWORD type);
};
