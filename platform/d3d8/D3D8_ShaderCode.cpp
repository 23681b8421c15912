/*
 * Checks and decodes Direct3D 8 shader token streams and vertex declarations into structures the
 * rest of the program can use without parsing tokens again. Both readers clear their output, walk
 * the tokens once with an index that is checked against the limit, and succeed only on reaching
 * the end token, when they also copy the raw tokens. Shader instructions take their length from
 * the opcode table, and each parameter is decoded and then checked against the registers its
 * language has. After a failure the output may be partly filled, so callers must look at the
 * result first.
 */
#include "D3D8_ShaderCode.h"

#include <bit>
#include <cstring>

namespace {
using Op = D3D8_ShaderOpcode;

constexpr DWORD kVertexConstants = 96;

bool isParameter(DWORD token)
{
    return (token & D3DSP_PARAMETER) != 0;
}

// Whether a register of this type and number exists in the language, as a destination or as a source.
bool registerExists(Op::Language language, DWORD type, DWORD number, bool destination)
{
    // Vertex shaders read inputs and constants but never write them, and write the address,
    // position and colour outputs but never read them. The address register therefore takes effect
    // only through a source's relative flag.
    if (language == Op::kVertex) {
        switch (type) {
        case D3DSPR_TEMP:
            return number < 12;
        case D3DSPR_INPUT:
            return !destination && number < 16;
        case D3DSPR_CONST:
            return !destination && number < kVertexConstants;
        case D3DSPR_ADDR:
            return destination && number == 0;
        case D3DSPR_RASTOUT:
            return destination && number <= D3DSRO_POINT_SIZE;
        case D3DSPR_ATTROUT:
            return destination && number < 2;
        case D3DSPR_TEXCRDOUT:
            return destination && number < 8;
        default:
            return false;
        }
    }
    // Version 1.4 has six temporaries and six texture registers, where earlier pixel versions have
    // two and four.
    const bool v14 = language == Op::kPixel14;
    switch (type) {
    case D3DSPR_TEMP:
        return number < (v14 ? 6u : 2u);
    case D3DSPR_INPUT:
        return !destination && number < 2;
    case D3DSPR_CONST:
        return !destination && number < 8;
    case D3DSPR_TEXTURE:
        return number < (v14 ? 6u : 4u);
    default:
        return false;
    }
}

bool readDestination(DWORD token, Op::Language language, D3D8_ShaderParameter& p)
{
    p.type = (token & D3DSP_REGTYPE_MASK) >> D3DSP_REGTYPE_SHIFT;
    p.number = token & D3DSP_REGNUM_MASK;
    p.mask = (token & D3DSP_WRITEMASK_ALL) >> 16;
    p.saturate = (token & D3DSP_DSTMOD_MASK) == D3DSPDM_SATURATE;
    const DWORD shift = (token & D3DSP_DSTSHIFT_MASK) >> D3DSP_DSTSHIFT_SHIFT;
    // The shift is a four-bit signed number: 1 stays 1, while 15 becomes -1 and 13 becomes -3. A
    // raw 8 becomes -8 and fails the range check below.
    p.shift = shift < 8 ? int(shift) : int(shift) - 16;
    // Saturate is the one destination modifier accepted; with its bit removed, anything left in
    // the field is refused.
    if ((token & D3DSP_DSTMOD_MASK) & ~D3DSPDM_SATURATE)
        return false;
    if (p.shift < -3 || p.shift > 3 || p.mask == 0)
        return false;
    // Saturation and result shifts belong to pixel shaders alone.
    if (language == Op::kVertex && (p.saturate || p.shift != 0))
        return false;
    return registerExists(language, p.type, p.number, true);
}

bool readSource(DWORD token, Op::Language language, D3D8_ShaderParameter& p)
{
    p.type = (token & D3DSP_REGTYPE_MASK) >> D3DSP_REGTYPE_SHIFT;
    p.number = token & D3DSP_REGNUM_MASK;
    p.swizzle = (token & D3DVS_SWIZZLE_MASK) >> D3DVS_SWIZZLE_SHIFT;
    p.modifier = (token & D3DSP_SRCMOD_MASK) >> D3DSP_SRCMOD_SHIFT;
    p.relative = (token & D3DVS_ADDRMODE_RELATIVE) != 0;
    // Relative addressing exists only for vertex shader constants. The range check at the end
    // covers just the base number, because the address register's value is not known until the
    // shader runs.
    if (p.relative && (language != Op::kVertex || p.type != D3DSPR_CONST))
        return false;
    // Vertex sources may be plain or negated. Modifiers are compared after shifting down, so this
    // admits the values 0 and 1.
    if (language == Op::kVertex && p.modifier > (D3DSPSM_NEG >> D3DSP_SRCMOD_SHIFT))
        return false;
    if (p.modifier > (D3DSPSM_DW >> D3DSP_SRCMOD_SHIFT))
        return false;
    return registerExists(language, p.type, p.number, false);
}
} // namespace

bool D3D8_ShaderCode::read(const DWORD* tokens, std::size_t limit, bool pixel, D3D8_ShaderCode& code)
{
    code = D3D8_ShaderCode();
    if (!tokens || limit == 0)
        return false;
    const DWORD version = tokens[0];
    const DWORD kind = version & 0xFFFF0000u;
    // The high word tells pixel from vertex code and must agree with what the caller asked for, so
    // a shader of the other kind is refused here.
    if (kind != (pixel ? 0xFFFF0000u : 0xFFFE0000u) || D3DSHADER_VERSION_MAJOR(version) != 1)
        return false;
    code.pixel = pixel;
    code.minor = D3DSHADER_VERSION_MINOR(version);
    if (code.minor > (pixel ? 4u : 1u))
        return false;
    // Minor version 4 gets its own language because its registers and opcodes differ from the
    // earlier pixel versions.
    const Op::Language language = !pixel ? Op::kVertex : code.minor == 4 ? Op::kPixel14 : Op::kPixel;
    std::size_t at = 1;
    const auto next = [&](DWORD& token) {
        if (at >= limit)
            return false;
        token = tokens[at++];
        return true;
    };
    for (;;) {
        DWORD token = 0;
        if (!next(token))
            return false;
        if (token == D3DSIO_END)
            break;
        const DWORD opcode = token & D3DSI_OPCODE_MASK;
        if (opcode == D3DSIO_COMMENT) {
            const std::size_t words = (token & D3DSI_COMMENTSIZE_MASK) >> D3DSI_COMMENTSIZE_SHIFT;
            // Compared with what remains rather than added to the index first, so a large comment
            // size cannot carry the index past the limit.
            if (words > limit - at)
                return false;
            at += words;
            continue;
        }
        // An instruction token may hold just its opcode and the co-issue bit. A parameter token
        // here means the previous instruction had more operands than the table gives it.
        if (isParameter(token) || (token & ~(D3DSI_OPCODE_MASK | D3DSI_COISSUE)))
            return false;
        D3D8_ShaderInstruction instruction;
        instruction.opcode = opcode;
        instruction.coissue = (token & D3DSI_COISSUE) != 0;
        if (instruction.coissue && !pixel)
            return false;
        if (opcode == D3DSIO_DEF) {
            DWORD destination = 0;
            // The constant goes through readSource because registerExists refuses constants as
            // destinations. The write mask is cleared first, as its bits overlap the swizzle field
            // that readSource decodes.
            if (!next(destination) || !isParameter(destination) ||
                !readSource(destination & ~D3DSP_WRITEMASK_ALL, language, instruction.destination) ||
                instruction.destination.type != D3DSPR_CONST)
                return false;
            instruction.hasDestination = true;
            for (float& value : instruction.values) {
                DWORD bits = 0;
                if (!next(bits))
                    return false;
                // The four literals are raw float bits, so they bypass the parameter check;
                // 0x3F800000 becomes 1.0.
                value = std::bit_cast<float>(bits);
            }
            code.instructions.push_back(instruction);
            continue;
        }
        // The lookup depends on language and minor version, so an opcode the declared version
        // lacks fails here, before its operands are read.
        const Op* op = Op::find(opcode, language, code.minor);
        if (!op)
            return false;
        instruction.hasDestination = op->destination;
        instruction.sourceCount = op->sources;
        if (op->destination) {
            DWORD destination = 0;
            if (!next(destination) || !isParameter(destination) ||
                !readDestination(destination, language, instruction.destination))
                return false;
        }
        for (int i = 0; i < op->sources; ++i) {
            DWORD source = 0;
            if (!next(source) || !isParameter(source) || !readSource(source, language, instruction.sources[i]))
                return false;
            // One bit for each input register that is read: reading register 3 sets bit 3, value
            // 8.
            if (!pixel && instruction.sources[i].type == D3DSPR_INPUT)
                code.inputsRead |= 1u << instruction.sources[i].number;
        }
        code.instructions.push_back(instruction);
    }
    // The index is already past the end token, so the copy includes it.
    code.tokens.assign(tokens, tokens + at);
    return true;
}

UINT D3D8_VertexDeclaration::bytesOf(DWORD type)
{
    switch (type) {
    case D3DVSDT_FLOAT1:
    case D3DVSDT_D3DCOLOR:
    case D3DVSDT_UBYTE4:
    case D3DVSDT_SHORT2:
        return 4;
    case D3DVSDT_FLOAT2:
    case D3DVSDT_SHORT4:
        return 8;
    case D3DVSDT_FLOAT3:
        return 12;
    case D3DVSDT_FLOAT4:
        return 16;
    default:
        // Zero marks an unknown type, which the declaration reader relies on to refuse it.
        return 0;
    }
}

bool D3D8_VertexDeclaration::read(const DWORD* tokens, std::size_t limit, D3D8_VertexDeclaration& declaration)
{
    declaration = D3D8_VertexDeclaration();
    if (!tokens)
        return false;
    std::size_t at = 0;
    bool streamSeen = false;
    while (at < limit) {
        const DWORD token = tokens[at++];
        if (token == D3DVSD_END()) {
            declaration.tokens.assign(tokens, tokens + at);
            return true;
        }
        switch ((token & D3DVSD_TOKENTYPEMASK) >> D3DVSD_TOKENTYPESHIFT) {
        case D3DVSD_TOKEN_NOP:
            // The no-op type is itself zero, so a valid no-op token is zero throughout.
            if (token != 0)
                return false;
            break;
        case D3DVSD_TOKEN_STREAM:
            // One stream: the device draws from stream 0 alone.
            if ((token & ~D3DVSD_TOKENTYPEMASK) != 0)
                return false;
            streamSeen = true;
            break;
        case D3DVSD_TOKEN_STREAMDATA: {
            // Elements and skips need a stream to belong to, so one must have been selected first.
            if (!streamSeen)
                return false;
            if (token & (1u << D3DVSD_DATALOADTYPESHIFT)) {
                // Skips count DWORDs: a skip of 3 moves the next element's offset on by 12 bytes.
                declaration.size += 4 * ((token & D3DVSD_SKIPCOUNTMASK) >> D3DVSD_SKIPCOUNTSHIFT);
                break;
            }
            const DWORD reg = token & D3DVSD_VERTEXREGMASK;
            const DWORD type = (token & D3DVSD_DATATYPEMASK) >> D3DVSD_DATATYPESHIFT;
            // Each of the 16 input registers may be loaded once; the declared mask catches a
            // repeat. Bits outside the type and register fields are refused.
            if (reg >= 16 || bytesOf(type) == 0 || (declaration.declared & (1u << reg)) ||
                (token & ~(D3DVSD_TOKENTYPEMASK | D3DVSD_DATATYPEMASK | D3DVSD_VERTEXREGMASK)))
                return false;
            // The running size is the element's offset, so it is recorded before it grows. A
            // FLOAT3 followed by a D3DCOLOR gives offsets 0 and 12 and a size of 16.
            declaration.elements.push_back({reg, type, declaration.size});
            declaration.declared |= 1u << reg;
            declaration.size += bytesOf(type);
            break;
        }
        case D3DVSD_TOKEN_CONSTMEM: {
            const DWORD count = (token & D3DVSD_CONSTCOUNTMASK) >> D3DVSD_CONSTCOUNTSHIFT;
            const DWORD address = token & D3DVSD_CONSTADDRESSMASK;
            // The block must fit both the constant registers and the remaining tokens, four per
            // constant. Address 92 with count 4 just fits, ending at 96; count 5 is refused.
            if (address + count > kVertexConstants || 4 * std::size_t(count) > limit - at)
                return false;
            for (DWORD i = 0; i < count; ++i) {
                Constant constant{address + i, {}};
                std::memcpy(constant.values, tokens + at, sizeof constant.values);
                at += 4;
                declaration.constants.push_back(constant);
            }
            break;
        }
        default:
            return false;
        }
    }
    // The tokens ran out before an end token, which also covers a limit of zero.
    return false;
}
