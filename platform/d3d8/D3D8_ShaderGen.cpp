#include "D3D8_ShaderKey.h"
#include "D3D8_ShaderTranslate.h"
#include "D3D8_UniformBlock.h"

#include "d3d8.h"

#include <sstream>

// Conventions of the generated code. Matrices arrive as Direct3D stores them (rows of a row-vector matrix), which
// GLSL reads as the transposed, column-vector matrix: `M * v` is Direct3D's `v * M`. Camera space is Direct3D's
// (left-handed, +z ahead). Render targets hold rows top first, so clip-space y is negated and window coordinates
// equal Direct3D's screen coordinates. Depth goes through uDepthMap (scale, offset): Direct3D's 0..w becomes OpenGL's
// -w..w, or the viewport's own range where OpenGL's depth range cannot hold it; pre-transformed z is mapped so that
// the depth range gives it back unchanged.

namespace {
const char* kCompare[] = {"false",   "false",    "a < ref",  "a == ref", "a <= ref",
                          "a > ref", "a != ref", "a >= ref", "true"};

std::string texInput(const D3D8_ShaderKey& key, int set, bool intoMatrix)
{
    // Missing components follow Direct3D. Into a texture matrix a 1 comes right after the last one given, zeros
    // beyond, so that the row after the given ones carries the matrix's translation; anywhere else (a pixel shader
    // reads all four) they are zeros with a 1 in w.
    const std::string name = "aTex" + std::to_string(set);
    switch (set < 8 ? key.texSetSize[set] : 0) {
    case 1:
        return intoMatrix ? "vec4(" + name + ".x, 1.0, 0.0, 0.0)" : "vec4(" + name + ".x, 0.0, 0.0, 1.0)";
    case 2:
        return intoMatrix ? "vec4(" + name + ".xy, 1.0, 0.0)" : "vec4(" + name + ".xy, 0.0, 1.0)";
    case 3:
        return "vec4(" + name + ".xyz, 1.0)";
    case 4:
        return name;
    default:
        return "vec4(0.0, 0.0, 0.0, 1.0)";
    }
}

const char* materialColour(std::uint8_t source, const char* material)
{
    switch (source) {
    case D3DMCS_COLOR1:
        return "aDiffuse";
    case D3DMCS_COLOR2:
        return "aSpecular";
    default:
        return material;
    }
}

void declareVertexInputs(std::ostringstream& out, const D3D8_ShaderKey& key)
{
    out << "layout(location = 0) in vec4 aPosition;\n";
    if (key.blendMatrices > 1)
        out << "layout(location = 1) in vec4 aWeights;\n";
    if (key.indexedBlend)
        out << "layout(location = 2) in vec4 aIndices;\n";
    if (key.normal)
        out << "layout(location = 3) in vec3 aNormal;\n";
    if (key.diffuse)
        out << "layout(location = 4) in vec4 aDiffuse;\n";
    if (key.specular)
        out << "layout(location = 5) in vec4 aSpecular;\n";
    for (int set = 0; set < 8; ++set) {
        if (key.texSetSize[set])
            out << "layout(location = " << 6 + set << ") in vec4 aTex" << set << ";\n";
    }
}

void writeBlending(std::ostringstream& out, const D3D8_ShaderKey& key)
{
    out << "    vec4 obj = vec4(aPosition.xyz, 1.0);\n";
    const std::string normalIn = key.normal ? "aNormal" : "vec3(0.0)";
    if (key.blendMatrices == 0) {
        out << "    vec4 world = uWorld0 * obj;\n";
        out << "    vec3 normal = mat3(uNormalMatrix4) * " << normalIn << ";\n";
        return;
    }
    out << "    float weight[4];\n    float last = 1.0;\n";
    for (int k = 0; k + 1 < key.blendMatrices; ++k)
        out << "    weight[" << k << "] = aWeights[" << k << "];\n    last -= weight[" << k << "];\n";
    out << "    weight[" << key.blendMatrices - 1 << "] = last;\n";
    out << "    vec4 world = vec4(0.0);\n    vec3 normal = vec3(0.0);\n";
    for (int k = 0; k < key.blendMatrices; ++k) {
        const std::string index =
            key.indexedBlend ? "int(aIndices[" + std::to_string(k) + "] + 0.5)" : std::to_string(k);
        out << "    {\n        mat4 m = uWorld[" << index << "];\n";
        out << "        world += weight[" << k << "] * (m * obj);\n";
        if (key.lighting || key.normal)
            out << "        normal += weight[" << k << "] * (normalMatrixOf(mat3(uView * m)) * " << normalIn << ");\n";
        out << "    }\n";
    }
}

void writeLighting(std::ostringstream& out, const D3D8_ShaderKey& key)
{
    out << "    vec3 n = " << (key.normalizeNormals ? "normalize(normal)" : "normal") << ";\n";
    out << "    vec3 P = eye.xyz;\n";
    out << "    vec3 V = " << (key.localViewer ? "normalize(-P)" : "vec3(0.0, 0.0, -1.0)") << ";\n";
    out << "    vec4 Cd = " << materialColour(key.diffuseSource, "uMatDiffuse") << ";\n";
    out << "    vec4 Ca = " << materialColour(key.ambientSource, "uMatAmbient") << ";\n";
    out << "    vec4 Cs = " << materialColour(key.specularSource, "uMatSpecular") << ";\n";
    out << "    vec4 Ce = " << materialColour(key.emissiveSource, "uMatEmissive") << ";\n";
    out << "    vec3 ambient = uAmbient.rgb;\n    vec3 diffuse = vec3(0.0);\n    vec3 specular = vec3(0.0);\n";
    for (int i = 0; i < key.lightCount; ++i) {
        const std::string at = "[" + std::to_string(i) + "]";
        out << "    {\n        vec3 L;\n        float f = 1.0;\n";
        if (key.lightTypes[i] == D3DLIGHT_DIRECTIONAL) {
            out << "        L = -uLightDirection" << at << ".xyz;\n";
        } else {
            out << "        vec3 d = uLightPosition" << at << ".xyz - P;\n";
            out << "        float dist = length(d);\n";
            out << "        L = dist > 0.0 ? d / dist : vec3(0.0);\n";
            out << "        vec4 k = uLightAttenuation" << at << ";\n";
            out << "        f = dist > k.w ? 0.0 : 1.0 / max(k.x + k.y * dist + k.z * dist * dist, 1e-20);\n";
            if (key.lightTypes[i] == D3DLIGHT_SPOT) {
                out << "        vec4 cone = uLightSpot" << at << ";\n";
                out << "        float rho = dot(uLightDirection" << at << ".xyz, -L);\n";
                out << "        f *= rho > cone.x ? 1.0 : rho <= cone.y ? 0.0 : "
                       "pow((rho - cone.y) / (cone.x - cone.y), cone.z);\n";
            }
        }
        out << "        ambient += f * uLightAmbient" << at << ".rgb;\n";
        out << "        float nl = max(dot(n, L), 0.0);\n";
        out << "        diffuse += f * nl * uLightDiffuse" << at << ".rgb;\n";
        if (key.specularEnable) {
            out << "        float nh = max(dot(n, normalize(V + L)), 0.0);\n";
            out << "        if (nl > 0.0 && nh > 0.0 && uMisc.x > 0.0)\n";
            out << "            specular += f * pow(nh, uMisc.x) * uLightSpecular" << at << ".rgb;\n";
        }
        out << "    }\n";
    }
    out << "    vDiffuse = vec4(clamp(Ce.rgb + Ca.rgb * ambient + Cd.rgb * diffuse, 0.0, 1.0), clamp(Cd.a, 0.0, "
           "1.0));\n";
    out << "    vSpecular = vec4(clamp(Cs.rgb * specular, 0.0, 1.0), 1.0);\n";
}

void writeFog(std::ostringstream& out, const D3D8_ShaderKey& key)
{
    switch (key.fogMode) {
    case D3DFOG_LINEAR:
        // A fog that starts where it ends has no distance to fade over: everything lies in full fog.
        out << "    vFog = uFog.y != uFog.x ? (uFog.y - eye.z) / (uFog.y - uFog.x) : 0.0;\n";
        break;
    case D3DFOG_EXP:
        out << "    vFog = exp(-uFog.z * eye.z);\n";
        break;
    case D3DFOG_EXP2:
        out << "    vFog = exp(-(uFog.z * eye.z) * (uFog.z * eye.z));\n";
        break;
    default:
        out << "    vFog = " << (key.specular ? "aSpecular.a" : "1.0") << ";\n";
        break;
    }
    out << "    vFog = clamp(vFog, 0.0, 1.0);\n";
}

void writeTexCoords(std::ostringstream& out, const D3D8_ShaderKey& key)
{
    for (int s = 0; s < key.stageCount; ++s) {
        const D3D8_ShaderKey::Stage& stage = key.stages[s];
        if (!stage.textured)
            continue;
        out << "    {\n        vec4 tc = ";
        switch (stage.coordSource) {
        case D3D8_ShaderKey::CameraNormal:
            out << "vec4(normal, 1.0);\n";
            break;
        case D3D8_ShaderKey::CameraPosition:
            out << "vec4(eye.xyz, 1.0);\n";
            break;
        case D3D8_ShaderKey::CameraReflection:
            out << "vec4(reflect(normalize(eye.xyz), normalize(normal)), 1.0);\n";
            break;
        default:
            out << texInput(key, stage.coordSet, stage.transformCount > 0) << ";\n";
            break;
        }
        if (stage.transformCount > 0)
            out << "        tc = uTexMatrix[" << s << "] * tc;\n";
        out << "        vTex" << s << " = tc;\n    }\n";
    }
}

void declareVaryings(std::ostringstream& out, const D3D8_ShaderKey& key, const char* direction)
{
    out << direction << " vec4 vDiffuse;\n" << direction << " vec4 vSpecular;\n" << direction << " float vFog;\n";
    for (int s = 0; s < key.stageCount; ++s) {
        if (key.stages[s].textured)
            out << direction << " vec4 vTex" << s << ";\n";
    }
}

std::string argument(const D3D8_ShaderKey& key, int s, std::uint8_t arg)
{
    std::string value;
    switch (arg & D3DTA_SELECTMASK) {
    case D3DTA_DIFFUSE:
        value = "vDiffuse";
        break;
    case D3DTA_CURRENT:
        value = s == 0 ? "vDiffuse" : "current";
        break;
    case D3DTA_TEXTURE:
        // Only read where the operation does not take it (see readsMissingTexture).
        value = key.stages[s].textured ? "t" + std::to_string(s) : "current";
        break;
    case D3DTA_TFACTOR:
        value = "uTFactor";
        break;
    default:
        value = "vec4(1.0)";
        break;
    }
    if (arg & D3DTA_COMPLEMENT)
        value = "(vec4(1.0) - " + value + ")";
    return value;
}

// Whether an operation takes the texture of a stage that has none. Direct3D then passes the colour the stage was
// given on, whatever the operation: a stage multiplying its missing texture with the diffuse colour gives the
// diffuse colour, not its square.
bool readsMissingTexture(const D3D8_ShaderKey& key, int s, std::uint8_t op, std::uint8_t arg1, std::uint8_t arg2)
{
    if (key.stages[s].textured || op == D3DTOP_DISABLE)
        return false;
    const bool first = (arg1 & D3DTA_SELECTMASK) == D3DTA_TEXTURE && op != D3DTOP_SELECTARG2;
    const bool second = (arg2 & D3DTA_SELECTMASK) == D3DTA_TEXTURE && op != D3DTOP_SELECTARG1;
    return first || second || op == D3DTOP_BLENDTEXTUREALPHA;
}

std::string operation(const D3D8_ShaderKey& key, int s, std::uint8_t op, std::uint8_t arg1, std::uint8_t arg2,
                      const char* swizzle)
{
    if (readsMissingTexture(key, s, op, arg1, arg2))
        return std::string("current") + swizzle;
    const std::string a = argument(key, s, arg1) + swizzle, b = argument(key, s, arg2) + swizzle;
    switch (op) {
    case D3DTOP_SELECTARG2:
        return b;
    case D3DTOP_MODULATE:
        return a + " * " + b;
    case D3DTOP_ADD:
        return "min(" + a + " + " + b + ", 1.0)";
    case D3DTOP_BLENDTEXTUREALPHA: {
        const std::string alpha = argument(key, s, D3DTA_TEXTURE) + ".a";
        return "mix(" + b + ", " + a + ", " + alpha + ")";
    }
    default:
        return a; // SELECTARG1, and what validation refuses
    }
}
// Fog and alpha test after the colour is made, then the output.
void writeFragmentEnd(std::ostringstream& out, const D3D8_ShaderKey& key)
{
    if (key.fogEnable)
        out << "    current.rgb = mix(uFogColor.rgb, current.rgb, vFog);\n";
    if (key.alphaTest) {
        out << "    float a = floor(clamp(current.a, 0.0, 1.0) * 255.0 + 0.5);\n    float ref = uMisc.y;\n";
        out << "    if (!(" << kCompare[key.alphaFunc <= D3DCMP_ALWAYS ? key.alphaFunc : unsigned(D3DCMP_ALWAYS)]
            << "))\n        discard;\n";
    }
    out << "    fragColor = current;\n}\n";
}
} // namespace

std::string D3D8_ShaderGen::vertexSource(const D3D8_ShaderKey& key)
{
    std::ostringstream out;
    out << "#version 330 core\n";
    declareVertexInputs(out, key);
    // Only blending reads the palette: other programs leave its 16 KiB out of every draw's constants.
    if (key.blendMatrices > 0 && !key.transformed)
        out << "layout(std140) uniform Palette { mat4 uWorld[256]; };\n";
    out << D3D8_UniformBlock::kDeclaration;
    declareVaryings(out, key, "out");
    // A world matrix that flattens space has no inverse: its normals are then used as they are, as drivers do,
    // rather than lost.
    out << "mat3 normalMatrixOf(mat3 m)\n{\n"
           "    return abs(determinant(m)) > 1e-20 ? transpose(inverse(m)) : mat3(1.0);\n}\n";
    out << "void main()\n{\n";
    if (key.transformed) {
        // Screen position and reciprocal w; Direct3D's pixel centres lie on integers, OpenGL's half a pixel on.
        out << "    vec4 p = aPosition;\n"
               "    float w = p.w != 0.0 ? 1.0 / p.w : 1.0;\n"
               "    vec2 ndc = (vec2(p.x + 0.5, p.y + 0.5) - uViewport.xy) / uViewport.zw * 2.0 - 1.0;\n"
               "    gl_Position = vec4(ndc, uDepthMap.x * p.z + uDepthMap.y, 1.0) * w;\n"
               "    vec4 eye = vec4(0.0);\n    vec3 normal = vec3(0.0);\n";
        out << "    vDiffuse = " << (key.diffuse ? "aDiffuse" : "vec4(1.0)") << ";\n";
        out << "    vSpecular = " << (key.specular ? "aSpecular" : "vec4(0.0, 0.0, 0.0, 1.0)") << ";\n";
        out << "    vFog = " << (key.specular ? "aSpecular.a" : "1.0") << ";\n";
    } else {
        writeBlending(out, key);
        out << "    vec4 eye = uView * world;\n"
               "    vec4 clip = uProjection * eye;\n"
               "    gl_Position = vec4(clip.x, -clip.y, uDepthMap.x * clip.z + uDepthMap.y * clip.w, clip.w);\n"
               // Direct3D's near and far planes, for viewports whose depth range OpenGL cannot take as it is.
               "    gl_ClipDistance[6] = clip.z;\n    gl_ClipDistance[7] = clip.w - clip.z;\n";
        for (int i = 0; i < 6; ++i) {
            if (key.clipPlanes & (1 << i))
                out << "    gl_ClipDistance[" << i << "] = dot(uClipPlane[" << i << "], world);\n";
        }
        if (key.lighting) {
            writeLighting(out, key);
        } else {
            out << "    vDiffuse = " << (key.diffuse ? "aDiffuse" : "vec4(1.0)") << ";\n";
            out << "    vSpecular = " << (key.specular ? "aSpecular" : "vec4(0.0, 0.0, 0.0, 1.0)") << ";\n";
        }
        writeFog(out, key);
    }
    writeTexCoords(out, key);
    out << "}\n";
    return out.str();
}

std::string D3D8_ShaderGen::fragmentSource(const D3D8_ShaderKey& key)
{
    std::ostringstream out;
    out << "#version 330 core\n";
    declareVaryings(out, key, "in");
    for (int s = 0; s < key.stageCount; ++s) {
        if (key.stages[s].textured)
            out << "uniform sampler2D uSampler" << s << ";\n";
    }
    out << D3D8_UniformBlock::kDeclaration;
    out << "layout(location = 0) out vec4 fragColor;\n"
           "void main()\n{\n    vec4 current = vDiffuse;\n";
    for (int s = 0; s < key.stageCount; ++s) {
        const D3D8_ShaderKey::Stage& stage = key.stages[s];
        out << "    {\n";
        if (stage.textured) {
            std::string coords = "vTex" + std::to_string(s);
            if (stage.projected) {
                static const char* kLast[] = {"x", "x", "y", "z", "w"};
                coords += ".xy / " + coords + "." + kLast[stage.transformCount];
            } else {
                coords += ".xy";
            }
            out << "        vec4 t" << s << " = texture(uSampler" << s << ", " << coords << ");\n";
        }
        out << "        vec3 rgb = " << operation(key, s, stage.colorOp, stage.colorArg1, stage.colorArg2, ".rgb")
            << ";\n";
        if (stage.alphaOp == D3DTOP_DISABLE)
            out << "        float a = current.a;\n";
        else
            out << "        float a = " << operation(key, s, stage.alphaOp, stage.alphaArg1, stage.alphaArg2, ".a")
                << ";\n";
        out << "        current = vec4(rgb, a);\n    }\n";
    }
    if (key.specularEnable)
        out << "    current.rgb = min(current.rgb + vSpecular.rgb, 1.0);\n";
    writeFragmentEnd(out, key);
    return out.str();
}

std::string D3D8_ShaderGen::vertexSource(const D3D8_ShaderKey& key, const D3D8_VertexShader& shader)
{
    std::ostringstream out;
    out << "#version 330 core\n";
    for (const D3D8_VertexDeclaration::Element& e : shader.declaration.elements)
        out << "layout(location = " << e.reg << ") in vec4 aV" << e.reg << ";\n";
    out << D3D8_UniformBlock::kDeclaration << D3D8_ShaderConstantBlock::kDeclaration;
    out << "out vec4 vDiffuse;\nout vec4 vSpecular;\nout float vFog;\n";
    for (int n = 0; n < 8; ++n)
        out << "out vec4 vTex" << n << ";\n";
    out << shader.globals;
    // Fogged, the shader's oFog is the fog factor whatever the vertex fog mode; one it leaves unwritten is 0, so its
    // pixels take the fog colour.
    out << "void main()\n{\n"
           "    vec4 oPos = vec4(0.0, 0.0, 0.0, 1.0), oD0 = vec4(0.0), oD1 = vec4(0.0), oFog = vec4(0.0), "
           "oPts = vec4(0.0);\n";
    for (int n = 0; n < 8; ++n)
        out << "    vec4 oT" << n << " = vec4(0.0, 0.0, 0.0, 1.0);\n";
    out << shader.body;
    // oPos is Direct3D's clip space: y grows downwards on our targets and depth runs from 0 to w.
    out << "    gl_Position = vec4(oPos.x, -oPos.y, uDepthMap.x * oPos.z + uDepthMap.y * oPos.w, oPos.w);\n"
           "    gl_ClipDistance[6] = oPos.z;\n    gl_ClipDistance[7] = oPos.w - oPos.z;\n";
    for (int i = 0; i < 6; ++i) {
        if (key.clipPlanes & (1 << i))
            out << "    gl_ClipDistance[" << i << "] = dot(uClipPlane[" << i << "], oPos);\n";
    }
    out << "    vDiffuse = clamp(oD0, 0.0, 1.0);\n    vSpecular = clamp(oD1, 0.0, 1.0);\n"
           "    vFog = clamp(oFog.x, 0.0, 1.0);\n";
    // A pixel shader reads set n as t<n>; a texture stage reads the set its coordinate index names.
    for (int n = 0; n < 8; ++n) {
        const int set = !key.pixelShader && key.stages[n].textured ? key.stages[n].coordSet : n;
        out << "    vTex" << n << " = oT" << set << ";\n";
    }
    out << "}\n";
    return out.str();
}

std::string D3D8_ShaderGen::fragmentSource(const D3D8_ShaderKey& key, const D3D8_PixelShader& shader)
{
    std::ostringstream out;
    out << "#version 330 core\n";
    out << "in vec4 vDiffuse;\nin vec4 vSpecular;\nin float vFog;\n";
    for (int n = 0; n < 8; ++n)
        out << "in vec4 vTex" << n << ";\n";
    for (int n = 0; n < 8; ++n) {
        if (shader.samplers & (1u << n))
            out << "uniform sampler2D uSampler" << n << ";\n";
    }
    out << D3D8_UniformBlock::kDeclaration << D3D8_ShaderConstantBlock::kDeclaration;
    out << "layout(location = 0) out vec4 fragColor;\n" << shader.globals;
    out << "void main()\n{\n" << shader.body << "    vec4 current = clamp(r0, 0.0, 1.0);\n";
    writeFragmentEnd(out, key);
    return out.str();
}
