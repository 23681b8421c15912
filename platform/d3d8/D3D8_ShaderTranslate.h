#pragma once

// Vertex and pixel shaders as GLSL. A shader's instructions are translated once, when the device creates it; the
// programs that draw with it (D3D8_ShaderGen) put that text between the parts that depend on the rest of the
// device state: the vertex inputs, fog, alpha test and, beside a fixed-function half, the texture stages.

#include "D3D8_ShaderCode.h"

#include <string>

struct D3D8_VertexShader
{
    D3D8_VertexDeclaration declaration;
    D3D8_ShaderCode code;
    // GLSL: `globals` at file scope, then `body` inside main, which reads v<n> and the constant block and writes
    // oPos, oD0, oD1, oT0 to oT7 and oFog (four components each).
    std::string globals;
    std::string body;
};

struct D3D8_PixelShader
{
    D3D8_ShaderCode code;
    // GLSL: `globals` at file scope, then `body` inside main, which reads vDiffuse, vSpecular, vTex0 to vTex7, the
    // samplers uSampler<n> and the constant block and leaves the colour in r0.
    std::string globals;
    std::string body;
    unsigned samplers = 0; // bit n: stage n is sampled
    bool writesDepth = false;
};

class D3D8_ShaderTranslate final
{
public:
    D3D8_ShaderTranslate() = delete;

    static void translate(D3D8_VertexShader& shader);
    static void translate(D3D8_PixelShader& shader);
};
