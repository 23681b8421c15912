/*
 * Turns decoded Direct3D 8 vertex and pixel shaders into GLSL text, leaving helper functions in
 * the shader's globals and the statements in its body. Both kinds share Translator, which first
 * scans the whole instruction list for constant definitions and relative addressing, then spells
 * registers and source operands. Vertex instructions each become an expression that is written
 * through the destination mask. Pixel instructions go through PixelTranslation, where texture
 * instructions append their own statements and arithmetic ones return an expression to be scaled,
 * clamped and written. The pixel path also records which stages are sampled and whether depth is
 * written.
 */
#include "D3D8_ShaderTranslate.h"

#include <cstdio>
#include <map>
#include <sstream>

// Every register is a vec4 and every result is computed whole, then written through the destination's mask, as
// Direct3D describes its instructions. Pixel-shader values stay within the range the device reports
// (MaxPixelShaderValue, 8) and constants within -1 to 1. Co-issued instructions read the registers as they were
// before the pair.

namespace {
constexpr const char* kMaxFloat = "3.402823466e38";
constexpr float kPixelRange = 8.0f;

// Spells a float as a GLSL literal. Nine significant digits are enough to bring back the same
// 32-bit value, so 0.1f becomes 0.100000001.
std::string number(float value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", double(value));
    std::string out = text;
    // A whole number prints without a point, and GLSL would read it as an integer: 1 becomes 1.0.
    // Text with an exponent, such as 1e+10, is already a float literal, and the n in the set keeps
    // inf and nan from gaining a suffix.
    if (out.find_first_of(".eEn") == std::string::npos)
        out += ".0";
    // GLSL has no literals for these words. Infinity becomes the largest finite float with its
    // sign kept, and a plain nan becomes zero.
    if (out == "inf" || out == "-inf" || out == "nan" || out == "-nan")
        return out[0] == '-' ? std::string("-") + kMaxFloat : out == "inf" ? kMaxFloat : "0.0";
    return out;
}

std::string vec4(const float (&values)[4])
{
    return "vec4(" + number(values[0]) + ", " + number(values[1]) + ", " + number(values[2]) + ", " +
           number(values[3]) + ")";
}

// Each component takes two bits, lowest first, selecting x, y, z or w. For example 0xE4 gives
// .xyzw and 0 gives .xxxx. There are four letters in every case, so the result stays a vec4 and a
// further .w or .xyz can be appended.
std::string swizzleText(DWORD swizzle)
{
    std::string out = ".";
    for (int i = 0; i < 4; ++i)
        out += "xyzw"[(swizzle >> (2 * i)) & 3];
    return out;
}

// Bit 0 stands for x up to bit 3 for w, so 5 gives .xz. At least one bit has to be set, since a
// lone dot is not GLSL. The same text is put on both sides of an assignment, which keeps the
// component counts equal.
std::string maskText(DWORD mask)
{
    std::string out = ".";
    for (int i = 0; i < 4; ++i) {
        if (mask & (1u << i))
            out += "xyzw"[i];
    }
    return out;
}

class Translator
{
public:
    explicit Translator(const D3D8_ShaderCode& code) : m_code(code)
    {
        // The whole stream is scanned before any text is made, because spelling a constant depends
        // on whether a def exists for it, and the cRelative helper is emitted only if some source
        // uses relative addressing.
        for (const D3D8_ShaderInstruction& in : code.instructions) {
            if (in.opcode == D3DSIO_DEF)
                m_defined[in.destination.number] = in;
            for (int i = 0; i < in.sourceCount; ++i)
                m_relative = m_relative || in.sources[i].relative;
        }
    }

    // A constant register of a vertex shader: its def, else the device's.
    std::string vertexConstant(DWORD n) const
    {
        return m_defined.count(n) ? "cD" + std::to_string(n) : "uC[" + std::to_string(n) + "]";
    }

    // Gives the GLSL variable or expression for a register. The offset is added before the name is
    // made, so it works for relative reads too: c[a0 + 4] with offset 2 becomes cRelative(a0 + 6).
    // Pixel constants need no def lookup here, because PixelTranslation::run declares a local c0
    // to c7 that already holds the right value.
    std::string registerName(const D3D8_ShaderParameter& p, DWORD offset = 0) const
    {
        const DWORD n = p.number + offset;
        switch (p.type) {
        case D3DSPR_TEMP:
            return "r" + std::to_string(n);
        case D3DSPR_INPUT:
            return "v" + std::to_string(n);
        case D3DSPR_CONST:
            if (m_code.pixel)
                return "c" + std::to_string(n);
            return p.relative ? "cRelative(a0 + " + std::to_string(n) + ")" : vertexConstant(n);
        case 3: // address register of vertex shaders, texture register of pixel shaders
            // The integer a0 is widened to a vec4 so that a swizzle can follow it as with other
            // registers. That form can be read but not assigned, which is why the vertex
            // translation handles writes to the address register separately.
            return m_code.pixel ? "t" + std::to_string(n) : "vec4(float(a0))";
        case D3DSPR_RASTOUT:
            return n == D3DSRO_POSITION ? "oPos" : n == D3DSRO_FOG ? "oFog" : "oPts";
        case D3DSPR_ATTROUT:
            return "oD" + std::to_string(n);
        default:
            return "oT" + std::to_string(n);
        }
    }

    // A source as a vec4 expression: register, swizzle, modifier. `row` reads the register `row` places on (the
    // matrix instructions).
    std::string source(const D3D8_ShaderParameter& p, DWORD row = 0) const
    {
        const std::string value = registerName(p, row) + swizzleText(p.swizzle);
        // The parameter keeps its modifier shifted down, while the D3DSPSM_ constants sit at their
        // place in the token, so it is shifted back for the comparison. Modified values are
        // wrapped in parentheses because callers append .w or .xyz and join them with operators.
        // With the sign modifier, 0.75 becomes 2 * 0.75 - 1 = 0.5.
        switch (p.modifier << D3DSP_SRCMOD_SHIFT) {
        case D3DSPSM_NEG:
            return "(-" + value + ")";
        case D3DSPSM_BIAS:
            return "(" + value + " - 0.5)";
        case D3DSPSM_BIASNEG:
            return "(0.5 - " + value + ")";
        case D3DSPSM_SIGN:
            return "(2.0 * " + value + " - 1.0)";
        case D3DSPSM_SIGNNEG:
            return "(1.0 - 2.0 * " + value + ")";
        case D3DSPSM_COMP:
            return "(1.0 - " + value + ")";
        case D3DSPSM_X2:
            return "(2.0 * " + value + ")";
        case D3DSPSM_X2NEG:
            return "(-2.0 * " + value + ")";
        default:
            return value;
        }
    }

    std::string src(const D3D8_ShaderInstruction& in, int i) const { return source(in.sources[i]); }

    bool relative() const { return m_relative; }
    const std::map<DWORD, D3D8_ShaderInstruction>& defined() const { return m_defined; }

private:
    // Held by reference, so the decoded code must outlive the translator. The defs below are
    // copies, ordered by register number, which makes the emitted declarations come out in the
    // same order for the same shader.
    const D3D8_ShaderCode& m_code;
    std::map<DWORD, D3D8_ShaderInstruction> m_defined; // the last def of each constant register
    bool m_relative = false;
};

// The result of a vertex-shader instruction as a vec4 expression; empty for those that write nothing.
std::string vertexResult(const Translator& t, const D3D8_ShaderInstruction& in)
{
    const auto a = [&] { return t.src(in, 0); };
    const auto b = [&] { return t.src(in, 1); };
    // Scalar instructions read w after the swizzle. A replicated swizzle therefore picks its own
    // component: r1.xxxx.w is r1.x.
    const auto scalar = [&] { return a() + ".w"; };
    // Expands a matrix instruction into one product per row, each reading the constant register
    // one further on. With two rows starting at c4 the result is vec4(dot3(a, c4), dot3(a, c5),
    // 0.0, 0.0). The zeros fill out the vec4 and reach the destination only if its mask includes
    // them.
    const auto rows = [&](int count, const char* product) {
        std::string out = "vec4(";
        for (int row = 0; row < 4; ++row) {
            out += row ? ", " : "";
            out += row < count ? std::string(product) + "(" + a() + ", " + t.source(in.sources[1], DWORD(row)) + ")"
                               : std::string("0.0");
        }
        return out + ")";
    };
    switch (in.opcode) {
    case D3DSIO_MOV:
        return a();
    case D3DSIO_ADD:
        return a() + " + " + b();
    case D3DSIO_SUB:
        return a() + " - " + b();
    case D3DSIO_MAD:
        return a() + " * " + b() + " + " + t.src(in, 2);
    case D3DSIO_MUL:
        return a() + " * " + b();
    case D3DSIO_RCP:
        return "vec4(reciprocal(" + scalar() + "))";
    case D3DSIO_RSQ:
        return "vec4(reciprocalRoot(" + scalar() + "))";
    case D3DSIO_DP3:
        return "vec4(dot(" + a() + ".xyz, " + b() + ".xyz))";
    case D3DSIO_DP4:
        return "vec4(dot(" + a() + ", " + b() + "))";
    case D3DSIO_MIN:
        return "min(" + a() + ", " + b() + ")";
    case D3DSIO_MAX:
        return "max(" + a() + ", " + b() + ")";
    case D3DSIO_SLT:
        // The comparison gives a bvec4, and the vec4 constructor turns true into 1.0 and false
        // into 0.0, component by component.
        return "vec4(lessThan(" + a() + ", " + b() + "))";
    case D3DSIO_SGE:
        return "vec4(greaterThanEqual(" + a() + ", " + b() + "))";
    case D3DSIO_EXP:
        return "vec4(exp2(" + scalar() + "))";
    case D3DSIO_LOG:
        return "vec4(logarithm(" + scalar() + "))";
    case D3DSIO_EXPP:
        return "partialExp(" + scalar() + ")";
    case D3DSIO_LOGP:
        return "partialLog(" + scalar() + ")";
    case D3DSIO_LIT:
        return "lighting(" + a() + ")";
    case D3DSIO_DST:
        return "vec4(1.0, " + a() + ".y * " + b() + ".y, " + a() + ".z, " + b() + ".w)";
    case D3DSIO_FRC:
        return "fract(" + a() + ")";
    case D3DSIO_M4x4:
        return rows(4, "dot");
    case D3DSIO_M4x3:
        return rows(3, "dot");
    case D3DSIO_M3x4:
        return rows(4, "dot3");
    case D3DSIO_M3x3:
        return rows(3, "dot3");
    case D3DSIO_M3x2:
        return rows(2, "dot3");
    default:
        return std::string();
    }
}

// Helpers for results that plain GLSL leaves undefined or lacks. Zero gives the largest float, or
// its negative for logarithms, instead of an undefined value. Roots and logarithms take the
// absolute value, so reciprocalRoot(-4) is 0.5. partialLog splits its input into exponent and
// mantissa: 12 gives exponent 3, mantissa 12 / 8 = 1.5 and a full logarithm near 3.585. partialExp
// does the reverse split, so 2.5 gives 4, 0.5 and about 5.657.
constexpr const char* kVertexHelpers =
    "float reciprocal(float x) { return x == 0.0 ? 3.402823466e38 : 1.0 / x; }\n"
    "float reciprocalRoot(float x) { return x == 0.0 ? 3.402823466e38 : inversesqrt(abs(x)); }\n"
    "float logarithm(float x) { return x == 0.0 ? -3.402823466e38 : log2(abs(x)); }\n"
    "float dot3(vec4 a, vec4 b) { return dot(a.xyz, b.xyz); }\n"
    "vec4 partialExp(float x) { float f = floor(x); return vec4(exp2(f), x - f, exp2(x), 1.0); }\n"
    "vec4 partialLog(float x)\n{\n"
    "    float m = abs(x);\n"
    "    if (m == 0.0) return vec4(-3.402823466e38, 1.0, -3.402823466e38, 1.0);\n"
    "    float e = floor(log2(m));\n"
    "    return vec4(e, m / exp2(e), log2(m), 1.0);\n}\n"
    // Direct3D's lit: the power is held within +-(128 - 1/256).
    "vec4 lighting(vec4 s)\n{\n"
    "    vec4 d = vec4(1.0, 0.0, 0.0, 1.0);\n"
    "    float power = clamp(s.w, -127.9961, 127.9961);\n"
    "    if (s.x > 0.0) {\n        d.y = s.x;\n        if (s.y > 0.0) d.z = pow(s.y, power);\n    }\n"
    "    return d;\n}\n";
} // namespace

void D3D8_ShaderTranslate::translate(D3D8_VertexShader& shader)
{
    const D3D8_ShaderCode& code = shader.code;
    const Translator t(code);
    std::ostringstream globals, body;
    // The order matters, since GLSL needs a name declared before its use: cRelative, added further
    // down, refers to the cD constants. The uniform array uC is not declared here, so the source
    // these globals are put into has to declare it ahead of them.
    globals << kVertexHelpers;
    for (const auto& [n, def] : t.defined())
        globals << "const vec4 cD" << n << " = " << vec4(def.values) << ";\n";
    if (t.relative()) {
        // Out of the 96 registers reads give 0, as on the reference device.
        globals << "vec4 cRelative(int i)\n{\n";
        // Defined constants are tested first so that they win over the device's value in uC, just
        // as vertexConstant prefers them for direct reads.
        for (const auto& [n, def] : t.defined())
            globals << "    if (i == " << n << ") return cD" << n << ";\n";
        globals << "    return i >= 0 && i < 96 ? uC[i] : vec4(0.0);\n}\n";
    }
    for (int n = 0; n < 16; ++n) {
        // Only inputs the shader reads get a local copy, so the body never names an aV attribute
        // that it does not need.
        if (code.inputsRead & (1u << n))
            body << "    vec4 v" << n << " = aV" << n << ";\n";
    }
    // GLSL leaves uninitialised locals undefined, so the twelve temporaries and a0 start at zero.
    body << "    vec4 r0 = vec4(0.0)";
    for (int n = 1; n < 12; ++n)
        body << ", r" << n << " = vec4(0.0)";
    body << ";\n    int a0 = 0;\n";
    for (const D3D8_ShaderInstruction& in : code.instructions) {
        const std::string result = vertexResult(t, in);
        // Instructions without a result, such as def and nop, end here. The defs were already
        // collected by Translator and emitted as constants above.
        if (result.empty())
            continue;
        const D3D8_ShaderParameter& d = in.destination;
        // Rounding down differs from int() alone for negative values: -1.5 must give -2, whereas
        // the cast would cut it to -1.
        if (d.type == D3DSPR_ADDR) {
            // vs.1.1 moves into the address register rounding down.
            body << "    a0 = int(floor((" << result << ").x));\n";
            continue;
        }
        const std::string mask = maskText(d.mask);
        // The full result goes into res first, so a destination that is also a source is read
        // before it changes, and the mask applies to the whole expression rather than to its last
        // operand. The braces give each instruction its own res.
        body << "    { vec4 res = " << result << "; " << t.registerName(d) << mask << " = res" << mask << "; }\n";
    }
    shader.globals = globals.str();
    shader.body = body.str();
}

namespace {
// The stage a texture instruction samples, with coordinates given as a vec2 expression.
std::string sample(DWORD stage, const std::string& coordinates, unsigned& samplers)
{
    // Every sampling expression is built here, so the mask gathers exactly the stages that the
    // body samples. Sampling stages 0 and 2 leaves it at 5.
    samplers |= 1u << stage;
    return "texture(uSampler" + std::to_string(stage) + ", " + coordinates + ")";
}

std::string coordinates(DWORD set)
{
    return "vTex" + std::to_string(set);
}

// Builds the body of one pixel shader. Statements are appended in instruction order to m_body,
// while samplers and writesDepth are updated in the shader as the texture instructions are met. An
// object serves for one run, since the text and the pad count carry over.
class PixelTranslation
{
public:
    PixelTranslation(const D3D8_ShaderCode& code, D3D8_PixelShader& shader) : m_code(code), m_shader(shader), m_t(code)
    {}

    void run()
    {
        std::ostringstream& out = m_body;
        out << "    vec4 v0 = vDiffuse, v1 = vSpecular;\n";
        out << "    vec4 r0 = vec4(0.0)";
        for (int n = 1; n < 6; ++n)
            out << ", r" << n << " = vec4(0.0)";
        out << ";\n    vec4 t0 = vec4(0.0)";
        for (int n = 1; n < 6; ++n)
            out << ", t" << n << " = vec4(0.0)";
        out << ";\n    float padU = 0.0, padV = 0.0, padW = 0.0;\n";
        for (int n = 0; n < 8; ++n) {
            const auto def = m_t.defined().find(DWORD(n));
            const std::string value =
                def != m_t.defined().end() ? vec4(def->second.values) : "uPC[" + std::to_string(n) + "]";
            // Definitions and device constants end up in the same local names, so later reads need
            // not tell them apart. Clamping once here also covers every read.
            out << "    vec4 c" << n << " = clamp(" << value << ", -1.0, 1.0);\n";
        }
        const auto& instructions = m_code.instructions;
        for (std::size_t i = 0; i < instructions.size(); ++i) {
            const D3D8_ShaderInstruction& in = instructions[i];
            // Texture instructions have already appended their statements when this returns true.
            // Arithmetic ones come back as expressions, because they still need the shift, the
            // clamp and possibly a partner.
            if (texture(in))
                continue;
            const std::string result = arithmetic(in);
            if (result.empty())
                continue;
            // A co-issued partner is computed from the same registers before either result is written.
            const D3D8_ShaderInstruction* partner = nullptr;
            if (i + 1 < instructions.size() && instructions[i + 1].coissue) {
                partner = &instructions[i + 1];
                // Steps over the partner, which would otherwise be translated again as an
                // instruction of its own.
                ++i;
            }
            out << "    {\n        vec4 res0 = " << finish(in, result) << ";\n";
            if (partner)
                out << "        vec4 res1 = " << finish(*partner, arithmetic(*partner)) << ";\n";
            write(in, "res0");
            if (partner)
                write(*partner, "res1");
            out << "    }\n";
        }
        // The body is put together only now because writesDepth is known once all instructions are
        // through. The leading assignment gives gl_FragDepth the ordinary depth of the fragment
        // until a depth instruction replaces it.
        m_shader.body = (m_shader.writesDepth ? "    gl_FragDepth = gl_FragCoord.z;\n" : "") + out.str();
        m_shader.globals.clear();
    }

private:
    bool v14() const { return m_code.minor == 4; }

    // Applies the destination modifiers in order, first the scale and then the clamp. A shift of 2
    // multiplies by 4.0 and a shift of -1 divides by 2.0. The parentheses make the scale cover the
    // whole expression: a sum of 0.75 with shift 1 gives 1.5, which saturation then cuts to 1.
    std::string finish(const D3D8_ShaderInstruction& in, const std::string& result) const
    {
        const D3D8_ShaderParameter& d = in.destination;
        std::string value = "(" + result + ")";
        if (d.shift > 0)
            value += " * " + number(float(1 << d.shift));
        else if (d.shift < 0)
            value += " / " + number(float(1 << -d.shift));
        return d.saturate ? "clamp(" + value + ", 0.0, 1.0)"
                          : "clamp(" + value + ", " + number(-kPixelRange) + ", " + number(kPixelRange) + ")";
    }

    void write(const D3D8_ShaderInstruction& in, const char* result)
    {
        const std::string mask = maskText(in.destination.mask);
        m_body << "        " << m_t.registerName(in.destination) << mask << " = " << result << mask << ";\n";
    }

    std::string arithmetic(const D3D8_ShaderInstruction& in) const
    {
        const auto s = [&](int i) { return m_t.src(in, i); };
        switch (in.opcode) {
        case D3DSIO_MOV:
            return s(0);
        case D3DSIO_ADD:
            return s(0) + " + " + s(1);
        case D3DSIO_SUB:
            return s(0) + " - " + s(1);
        case D3DSIO_MUL:
            return s(0) + " * " + s(1);
        case D3DSIO_MAD:
            return s(0) + " * " + s(1) + " + " + s(2);
        case D3DSIO_LRP:
            // GLSL's mix takes the value for weight 0 first, so the sources go in reverse order.
            // With a weight of 0.25, a second source of 1 and a third of 0, the result is 0.25.
            return "mix(" + s(2) + ", " + s(1) + ", " + s(0) + ")";
        case D3DSIO_DP3:
            return "vec4(dot(" + s(0) + ".xyz, " + s(1) + ".xyz))";
        case D3DSIO_DP4:
            return "vec4(dot(" + s(0) + ", " + s(1) + "))";
        case D3DSIO_CND:
            // The comparison becomes a weight of 0 or 1 per component, so mix selects instead of
            // blending: the second source where the first is above 0.5, else the third. Exactly
            // 0.5 takes the third. The cmp case below works alike, but there a value of exactly 0
            // takes the second.
            return "mix(" + s(2) + ", " + s(1) + ", vec4(greaterThan(" + s(0) + ", vec4(0.5))))";
        case D3DSIO_CMP:
            return "mix(" + s(2) + ", " + s(1) + ", vec4(greaterThanEqual(" + s(0) + ", vec4(0.0))))";
        case D3DSIO_BEM: {
            // The destination number picks the stage whose matrix is used. The matrix is packed as
            // a vec4, with x and z feeding the first coordinate, y and w the second. With matrix
            // (0.5, 0, 0, 0.5), base (0.2, 0.3) and offset (0.4, 0.2) the result is (0.4, 0.4).
            const std::string m = "uBumpMatrix[" + std::to_string(in.destination.number) + "]";
            return "vec4(" + s(0) + ".x + " + m + ".x * " + s(1) + ".x + " + m + ".z * " + s(1) + ".y, " + s(0) +
                   ".y + " + m + ".y * " + s(1) + ".x + " + m + ".w * " + s(1) + ".y, 0.0, 0.0)";
        }
        default:
            return std::string();
        }
    }

    // The coordinates a ps.1.4 texture instruction reads: a texture coordinate set or, after the phase, a
    // register; .xyw takes w for z; _dz and _dw divide by z or w.
    std::string coordinates14(const D3D8_ShaderParameter& p) const
    {
        const std::string base = p.type == D3DSPR_TEXTURE ? coordinates(p.number) : "r" + std::to_string(p.number);
        // Four characters are the dot and three letters, which makes the expression a vec3 as the
        // projected helper requires.
        const std::string xyz = base + swizzleText(p.swizzle).substr(0, 4);
        switch (p.modifier << D3DSP_SRCMOD_SHIFT) {
        case D3DSPSM_DZ:
            return "projected(" + xyz + ")";
        case D3DSPSM_DW:
            return "projected(" + base + ".xyw)";
        default:
            return xyz;
        }
    }

    // Writes the texture instructions' code; false for an arithmetic one.
    bool texture(const D3D8_ShaderInstruction& in)
    {
        std::ostringstream& out = m_body;
        // For versions before 1.4 the destination number does triple duty: it names the t register
        // written, the stage sampled and the texture-coordinate set read.
        const DWORD d = in.destination.number;
        const std::string dst = m_t.registerName(in.destination);
        const std::string src = in.sourceCount > 0 ? m_t.registerName(in.sources[0]) : std::string();
        const std::string tc = coordinates(d);
        unsigned& samplers = m_shader.samplers;
        // Computes one row of a texture matrix: this stage's coordinates dotted with the source
        // register. The result stays in a pad variable for the instruction that ends the matrix,
        // so rows must be translated in stream order.
        const auto dotRow = [&](const char* into) {
            out << "    " << into << " = dot(" << tc << ".xyz, " << src << ".xyz);\n";
        };
        switch (in.opcode) {
        case D3DSIO_TEX:
            if (v14())
                out << "    " << dst << " = " << sample(d, coordinates14(in.sources[0]) + ".xy", samplers) << ";\n";
            else
                out << "    " << dst << " = " << sample(d, tc + ".xy", samplers) << ";\n";
            return true;
        case D3DSIO_TEXCOORD:
            if (v14())
                out << "    " << dst << maskText(in.destination.mask) << " = vec4(" << coordinates14(in.sources[0])
                    << ", 1.0)" << maskText(in.destination.mask) << ";\n";
            else
                out << "    " << dst << " = vec4(clamp(" << tc << ".xyz, 0.0, 1.0), 1.0);\n";
            return true;
        case D3DSIO_TEXKILL: {
            // In ps.1.4 the test can be on a temporary register. Otherwise it reads the
            // interpolated coordinates directly, so negative values are still there to be seen and
            // have not been clamped.
            const std::string killed =
                v14() && in.destination.type == D3DSPR_TEMP ? dst : coordinates(in.destination.number);
            out << "    if (any(lessThan(" << killed << ".xyz, vec3(0.0)))) discard;\n";
            return true;
        }
        case D3DSIO_TEXBEM:
        case D3DSIO_TEXBEML: {
            const std::string m = "uBumpMatrix[" + std::to_string(d) + "]";
            out << "    " << dst << " = "
                << sample(d,
                          tc + ".xy + vec2(" + m + ".x * " + src + ".x + " + m + ".z * " + src + ".y, " + m + ".y * " +
                              src + ".x + " + m + ".w * " + src + ".y)",
                          samplers)
                << ";\n";
            // Luminance scales only the colour, leaving alpha as sampled. With a source z of 0.5,
            // a scale of 1 and an offset of 0.25 the factor is 0.75.
            if (in.opcode == D3DSIO_TEXBEML)
                out << "    " << dst << ".xyz *= clamp(" << src << ".z * uBumpLuminance[" << d
                    << "].x + uBumpLuminance[" << d << "].y, 0.0, 1.0);\n";
            return true;
        }
        case D3DSIO_TEXREG2AR:
            out << "    " << dst << " = " << sample(d, src + ".wx", samplers) << ";\n";
            return true;
        case D3DSIO_TEXREG2GB:
            out << "    " << dst << " = " << sample(d, src + ".yz", samplers) << ";\n";
            return true;
        case D3DSIO_TEXREG2RGB:
            out << "    " << dst << " = " << sample(d, src + ".xy", samplers) << ";\n";
            return true;
        case D3DSIO_TEXM3x2PAD:
            dotRow("padU");
            return true;
        case D3DSIO_TEXM3x3PAD:
            // A 3x3 matrix has two pad rows before the last one. The count sends the first to padU
            // and the second to padV, and the closing instruction resets it for the next matrix.
            dotRow(m_pads++ % 2 == 0 ? "padU" : "padV");
            return true;
        case D3DSIO_TEXM3x2TEX:
            dotRow("padV");
            out << "    " << dst << " = " << sample(d, "vec2(padU, padV)", samplers) << ";\n";
            return true;
        case D3DSIO_TEXM3x2DEPTH:
            dotRow("padV");
            // The two rows give depth as a quotient. A zero divisor yields the far value 1.0
            // instead of a division by zero.
            out << "    gl_FragDepth = padV == 0.0 ? 1.0 : clamp(padU / padV, 0.0, 1.0);\n";
            m_shader.writesDepth = true;
            return true;
        case D3DSIO_TEXM3x3TEX:
        case D3DSIO_TEXM3x3:
        case D3DSIO_TEXM3x3SPEC:
        case D3DSIO_TEXM3x3VSPEC: {
            m_pads = 0;
            dotRow("padW");
            const std::string normal = "vec3(padU, padV, padW)";
            if (in.opcode == D3DSIO_TEXM3x3) {
                out << "    " << dst << " = vec4(" << normal << ", 1.0);\n";
                return true;
            }
            std::string lookup = normal;
            if (in.opcode != D3DSIO_TEXM3x3TEX) {
                // The eye vector is either a constant register or the w components of the three
                // rows' coordinates. For stage 3 these are vTex1.w, vTex2.w and vTex3.w, so the
                // stage must be at least 2 for the subtraction not to wrap around.
                const std::string eye = in.opcode == D3DSIO_TEXM3x3SPEC ? m_t.registerName(in.sources[1]) + ".xyz"
                                                                        : "vec3(" + coordinates(d - 2) + ".w, " +
                                                                              coordinates(d - 1) + ".w, " + tc + ".w)";
                lookup = "reflection(" + normal + ", " + eye + ")";
            }
            // Without cube maps the device samples the 2D texture at the vector's x and y.
            out << "    " << dst << " = " << sample(d, lookup + ".xy", samplers) << ";\n";
            return true;
        }
        case D3DSIO_TEXDP3TEX:
            dotRow("padU");
            out << "    " << dst << " = " << sample(d, "vec2(padU, 0.0)", samplers) << ";\n";
            return true;
        case D3DSIO_TEXDP3:
            dotRow("padU");
            out << "    " << dst << " = vec4(padU);\n";
            return true;
        case D3DSIO_TEXDEPTH:
            out << "    gl_FragDepth = r5.y == 0.0 ? 1.0 : clamp(r5.x / r5.y, 0.0, 1.0);\n";
            m_shader.writesDepth = true;
            return true;
        case D3DSIO_DEF:
        case D3DSIO_NOP:
        case D3DSIO_PHASE:
            // Counts as handled without emitting anything: defs already went into the c locals,
            // and the other two have no effect on the generated statements.
            return true;
        default:
            return false;
        }
    }

    const D3D8_ShaderCode& m_code;
    D3D8_PixelShader& m_shader;
    const Translator m_t;
    std::ostringstream m_body;
    int m_pads = 0; // texm3x3pad rows seen since the last texm3x3 of any kind
};

// Both helpers guard their divisor. projected leaves x and y undivided when the third component is
// 0. reflection divides by the squared length, so the normal need not be of unit length: normal
// (0, 0, 2) and eye (1, 0, 1) give (-1, 0, 1).
constexpr const char* kPixelHelpers =
    "vec3 projected(vec3 c) { return c.z == 0.0 ? vec3(c.xy, 1.0) : vec3(c.xy / c.z, 1.0); }\n"
    "vec3 reflection(vec3 n, vec3 e) { float nn = dot(n, n); return nn == 0.0 ? -e : 2.0 * n * dot(n, e) / nn - e; }\n";
} // namespace

void D3D8_ShaderTranslate::translate(D3D8_PixelShader& shader)
{
    // Sampling only adds bits and a depth instruction only sets the flag, so both are cleared
    // first; otherwise translating the same shader again would keep old results.
    shader.samplers = 0;
    shader.writesDepth = false;
    PixelTranslation(shader.code, shader).run();
    // Must follow run, which clears the globals.
    shader.globals = kPixelHelpers;
}
