#pragma once

// The values every generated program reads, in one std140 uniform block that all programs share: a draw uploads
// only the bytes whose source changed since the last draw, in one buffer update, and switching programs uploads
// nothing. Only vec4 and mat4 members, so that the C++ layout is the std140 one without padding rules.
// The blending palette of 256 world matrices is a block of its own, bound only for programs that blend.

struct D3D8_UniformBlock
{
    static constexpr unsigned kBinding = 1;

    float world[16]; // world matrix 0, rows as Direct3D stores them
    float view[16];
    float projection[16];
    float normalMatrix[16]; // the upper 3 x 3 holds world x view, inverted and transposed
    float viewport[4];      // x, y, width, height
    float depthMap[4];      // scale and offset of z into OpenGL's clip space
    float matDiffuse[4], matAmbient[4], matSpecular[4], matEmissive[4];
    float misc[4]; // material power, alpha reference
    float ambient[4];
    float lightDiffuse[8][4], lightSpecular[8][4], lightAmbient[8][4];
    float lightPosition[8][4], lightDirection[8][4], lightAttenuation[8][4], lightSpot[8][4];
    float fog[4]; // start, end, density
    float fogColor[4];
    float tfactor[4];
    float clipPlane[6][4];
    float texMatrix[8][16];

    // The block as the generated GLSL declares it, member for member.
    static constexpr const char* kDeclaration =
        "layout(std140) uniform State {\n"
        "    mat4 uWorld0;\n    mat4 uView;\n    mat4 uProjection;\n    mat4 uNormalMatrix4;\n"
        "    vec4 uViewport;\n    vec4 uDepthMap;\n"
        "    vec4 uMatDiffuse;\n    vec4 uMatAmbient;\n    vec4 uMatSpecular;\n    vec4 uMatEmissive;\n"
        "    vec4 uMisc;\n    vec4 uAmbient;\n"
        "    vec4 uLightDiffuse[8];\n    vec4 uLightSpecular[8];\n    vec4 uLightAmbient[8];\n"
        "    vec4 uLightPosition[8];\n    vec4 uLightDirection[8];\n    vec4 uLightAttenuation[8];\n"
        "    vec4 uLightSpot[8];\n"
        "    vec4 uFog;\n    vec4 uFogColor;\n    vec4 uTFactor;\n    vec4 uClipPlane[6];\n    mat4 uTexMatrix[8];\n"
        "};\n";
};

static_assert(sizeof(D3D8_UniformBlock) == 1936, "the block's std140 size");

// The shader constants and the stages' bump-mapping states, for programs made from vertex and pixel shaders: a
// block of its own, uploaded when one of them changed.
struct D3D8_ShaderConstantBlock
{
    static constexpr unsigned kBinding = 2;

    float vertex[96][4];
    float pixel[8][4];
    float bumpMatrix[8][4];    // per stage: BUMPENVMAT00, 01, 10, 11
    float bumpLuminance[8][4]; // per stage: BUMPENVLSCALE, BUMPENVLOFFSET

    static constexpr const char* kDeclaration =
        "layout(std140) uniform Constants {\n"
        "    vec4 uC[96];\n    vec4 uPC[8];\n    vec4 uBumpMatrix[8];\n    vec4 uBumpLuminance[8];\n"
        "};\n";
};

static_assert(sizeof(D3D8_ShaderConstantBlock) == 1920, "the block's std140 size");
