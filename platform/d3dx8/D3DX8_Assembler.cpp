/*
 * Turns the text of a Direct3D 8 vertex or pixel shader into its token stream in a single pass,
 * one statement per line. `assemble` builds a fresh `Assembler`, whose `run` reads the version
 * line first, since the language and minor version set there decide which instructions, registers
 * and modifiers later lines may use. A statement is split into name and operands, checked against
 * the opcode table and the instruction limits, then written as an opcode token, a destination
 * token and source tokens. State carried from line to line covers the instruction counts, the
 * phase and whether the previous instruction can be paired. An error is thrown as a `Failure` from
 * wherever it is found, and `assemble` turns it into an error text with empty output.
 */
#include "D3DX8_Assembler.h"

#include "D3D8_ShaderOpcodes.h"

#include <algorithm>
#include <bit>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <set>

namespace {
using Op = D3D8_ShaderOpcode;

constexpr int kVertexSlots = 128;
constexpr int kPixelTextureInstructions = 4;
// Applies to each phase of a ps.1.4 shader: `count` starts again from zero at `phase`.
constexpr int kPixel14TextureInstructions = 6;
// Counts pairs, not instructions: one joined to its predecessor with '+' is free. In ps.1.4 the
// limit holds for each phase.
constexpr int kPixelArithmeticInstructions = 8;

// Thrown inside the assembler only, with the finished text.
struct Failure
{
    std::string text;
};

// Names are matched in lower case, so "oPos" and "OPOS" are the same register. The cast matters
// because `tolower` is undefined for a negative `char`.
std::string lower(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Returns a view into the caller's text, so the source has to outlive the statement being parsed.
// Text that is all spaces comes back empty.
std::string_view trim(std::string_view text)
{
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
        text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.remove_suffix(1);
    return text;
}

// The text of a line up to a comment (";" or "//").
std::string_view uncommented(std::string_view line)
{
    const std::size_t semicolon = line.find(';');
    const std::size_t slashes = line.find("//");
    // `find` gives `npos`, the largest value, when there is no match, so the minimum is the
    // earlier comment mark, or the whole line if there is none.
    return line.substr(0, std::min(semicolon, slashes));
}

// Reads an unsigned decimal of one to four digits. The length limit keeps the value at 9999 or
// less, so the sum cannot overflow; signs, spaces and empty text give null, which callers report
// as a bad register or address.
std::optional<DWORD> number(std::string_view digits)
{
    if (digits.empty() || digits.size() > 4)
        return std::nullopt;
    DWORD value = 0;
    for (char c : digits) {
        if (!std::isdigit(static_cast<unsigned char>(c)))
            return std::nullopt;
        value = value * 10 + DWORD(c - '0');
    }
    return value;
}

// The component letters of a mask or swizzle: x, y, z, w or r, g, b, a, not mixed. Null for any other text.
std::optional<std::vector<int>> components(std::string_view letters)
{
    static constexpr std::string_view kXyzw = "xyzw", kRgba = "rgba";
    if (letters.empty() || letters.size() > 4)
        return std::nullopt;
    // The first letter picks the alphabet and the rest must come from it: "ba" gives {2, 3}, while
    // "xg" is refused because g is not in "xyzw". A first letter found in neither set falls to
    // "rgba" and fails in the loop.
    const std::string_view set = kXyzw.find(letters[0]) != std::string_view::npos ? kXyzw : kRgba;
    std::vector<int> out;
    for (char c : letters) {
        const std::size_t at = set.find(c);
        if (at == std::string_view::npos)
            return std::nullopt;
        out.push_back(int(at));
    }
    return out;
}

// A parsed register name, before `exists` has checked that the shader version has it. The type is
// the unshifted `D3DSPR_` value.
struct Register
{
    DWORD type = 0;
    // For a relative constant this is the fixed offset added to the address register, so
    // `c[a0.x+5]` holds 5.
    DWORD number = 0;
    bool relative = false;
};

// Holds the state of one shader's assembly. Tokens are appended to the result as statements are
// parsed, so after a `Failure` the result holds a partial stream, which the caller has to discard.
class Assembler
{
public:
    explicit Assembler(D3DX8_Assembler::Result& result) : m_result(result) {}

    void run(std::string_view source)
    {
        int lineNumber = 0;
        bool versionSeen = false;
        while (!source.empty() || lineNumber == 0) {
            ++lineNumber;
            const std::size_t end = source.find('\n');
            const std::string_view line = source.substr(0, end);
            source.remove_prefix(end == std::string_view::npos ? source.size() : end + 1);
            // Set before anything is parsed, because `fail` puts this number in front of its
            // message.
            m_line = lineNumber;
            const std::string_view text = trim(uncommented(line));
            if (text.empty())
                continue;
            // The first line with text must be the version and nothing else. Blank and comment
            // lines may come before it, and they still count in the line numbers.
            if (!versionSeen) {
                version(lower(text));
                versionSeen = true;
                continue;
            }
            statement(text);
        }
        if (!versionSeen) {
            m_line = std::max(lineNumber, 1);
            fail("missing version: a shader starts with vs.1.0, vs.1.1 or ps.1.0 to ps.1.4");
        }
        m_result.code.push_back(D3DSIO_END);
    }

private:
    // Does not return, which is why `registerOf` and `sourceModifier` can end in a call to it
    // without a return value. The arguments go through `vsnprintf`, so a `string_view` has to be
    // passed as `std::string(...).c_str()`; that temporary lives until the call is over. Longer
    // messages are cut to fit the buffer.
    [[noreturn]] void fail(const char* format, ...)
    {
        char text[512];
        va_list arguments;
        va_start(arguments, format);
        std::vsnprintf(text, sizeof text, format, arguments);
        va_end(arguments);
        char line[32];
        std::snprintf(line, sizeof line, "line %d: ", m_line);
        throw Failure{std::string(line) + text};
    }

    bool vertex() const { return m_language == Op::kVertex; }
    bool pixel14() const { return m_language == Op::kPixel14; }

    // Needs the whole line in lower case, and it must match a table entry exactly. ps.1.4 is a
    // language of its own, while ps.1.0 to ps.1.3 share `kPixel` and differ by `m_minor`. The
    // version token becomes the first one in the code.
    void version(const std::string& text)
    {
        static constexpr struct
        {
            const char* text;
            Op::Language language;
            DWORD token;
        } kVersions[] = {
            {"vs.1.0", Op::kVertex, D3DVS_VERSION(1, 0)},  {"vs.1.1", Op::kVertex, D3DVS_VERSION(1, 1)},
            {"ps.1.0", Op::kPixel, D3DPS_VERSION(1, 0)},   {"ps.1.1", Op::kPixel, D3DPS_VERSION(1, 1)},
            {"ps.1.2", Op::kPixel, D3DPS_VERSION(1, 2)},   {"ps.1.3", Op::kPixel, D3DPS_VERSION(1, 3)},
            {"ps.1.4", Op::kPixel14, D3DPS_VERSION(1, 4)},
        };
        for (const auto& v : kVersions) {
            if (text == v.text) {
                m_language = v.language;
                m_minor = D3DSHADER_VERSION_MINOR(v.token);
                m_result.code.push_back(v.token);
                return;
            }
        }
        fail("missing version: a shader starts with vs.1.0, vs.1.1 or ps.1.0 to ps.1.4, not '%.40s'",
             std::string(text).c_str());
    }

    // Checks and emits one instruction. The order matters: `modifiers` and the pairing test need
    // the table entry, the operand count must be right before `operands` is indexed, and `count`
    // must run before the operands are encoded because it sets `m_phase`, which
    // `checkTextureSource` reads.
    void statement(std::string_view text)
    {
        bool coissue = false;
        if (text.front() == '+') {
            coissue = true;
            text = trim(text.substr(1));
        }
        std::size_t nameEnd = 0;
        while (nameEnd < text.size() && !std::isspace(static_cast<unsigned char>(text[nameEnd])))
            ++nameEnd;
        const std::string word = lower(text.substr(0, nameEnd));
        std::vector<std::string_view> operands;
        // Splits at commas and keeps empty operands, so that they are reported and not silently
        // dropped. "r0, r1," gives "r0", "r1" and an empty one, added by the check after the last
        // comma; `add` would then have its three operands, and `source` reports the missing one.
        for (std::string_view rest = trim(text.substr(nameEnd)); !rest.empty();) {
            const std::size_t comma = rest.find(',');
            operands.push_back(trim(rest.substr(0, comma)));
            if (comma == std::string_view::npos)
                break;
            rest = rest.substr(comma + 1);
            if (trim(rest).empty())
                operands.push_back(std::string_view());
        }
        // Everything after the first underscore is modifiers: "mul_x2_sat" becomes the name "mul"
        // and the text "x2_sat".
        const std::size_t underscore = word.find('_');
        const std::string name = word.substr(0, underscore);
        // `def` is handled before the table lookup because its operands are numbers, not
        // registers. It is not counted as an instruction.
        if (name == "def") {
            if (coissue || underscore != std::string::npos)
                fail("'def' takes no modifier");
            define(operands);
            return;
        }
        const Op* op = Op::find(name.data(), name.size(), m_language, m_minor);
        if (!op)
            fail("unknown instruction '%s'", std::string(text.substr(0, nameEnd)).c_str());
        DWORD shift = 0, saturate = 0;
        if (underscore != std::string::npos)
            modifiers(word.substr(underscore + 1), *op, shift, saturate);
        // A pair has exactly two members: `m_lastCoissued` refuses a second '+' in a row. Both
        // must be pixel shader arithmetic instructions with a destination, so a texture
        // instruction or a `def` in between breaks the pairing.
        if (coissue && (vertex() || op->texture || !op->destination || !m_lastArithmetic || m_lastCoissued))
            fail("'+' pairs an arithmetic instruction with the arithmetic one before it");
        const std::size_t wanted = op->sources + (op->destination ? 1 : 0);
        if (operands.size() != wanted)
            fail("'%s' takes %zu operands, found %zu", op->name, wanted, operands.size());
        count(*op, coissue);

        m_result.code.push_back(op->opcode | (coissue ? D3DSI_COISSUE : 0u));
        // The shift and saturate bits have fields of their own in the destination token, so they
        // can be combined with the register and mask by OR.
        if (op->destination)
            m_result.code.push_back(destination(operands[0], *op) | shift | saturate);
        // Collects the different constant registers read, since the limit is on registers and not
        // on reads: `mul r0, c1, c1` counts one. A relative read is entered as `~0u`, which no
        // masked register number can equal, so in a vertex shader `c[a0.x]` together with `c0`
        // makes two and is refused.
        std::set<DWORD> constants;
        for (std::size_t i = 0; i < op->sources; ++i) {
            const DWORD token = source(operands[i + 1], *op);
            if (((token & D3DSP_REGTYPE_MASK) >> D3DSP_REGTYPE_SHIFT) == D3DSPR_CONST)
                constants.insert((token & D3DVS_ADDRMODE_RELATIVE) ? ~0u : (token & D3DSP_REGNUM_MASK));
            m_result.code.push_back(token);
        }
        const std::size_t ports = vertex() ? 1 : 2;
        if (constants.size() > ports)
            fail("too many constant registers in one instruction (%zu at most)", ports);
        // Remembered for a '+' on the next instruction. One without a destination, such as `nop`,
        // cannot be the first half of a pair.
        m_lastArithmetic = !op->texture && op->destination;
        m_lastCoissued = coissue;
    }

    // Parses the part after the instruction name, such as "x2_sat", in either order. At most one
    // shift and one `_sat` are accepted: zero in `shift` or `saturate` means not yet given, so a
    // repeat matches nothing and ends as a bad modifier. Both must be zero on entry.
    void modifiers(const std::string& text, const Op& op, DWORD& shift, DWORD& saturate)
    {
        if (vertex() || op.texture || !op.destination)
            fail("'%s' takes no modifier", op.name);
        std::string_view rest = text;
        while (!rest.empty()) {
            const std::size_t next = rest.find('_');
            const std::string_view modifier = rest.substr(0, next);
            rest = next == std::string_view::npos ? std::string_view() : rest.substr(next + 1);
            // The shift field is a signed four-bit power of two, so the divisions are negative
            // numbers: d2 is -1, stored as 15, d4 is -2, stored as 14, and d8 is -3, stored as 13.
            static constexpr struct
            {
                std::string_view name;
                DWORD shift;
                bool only14;
            } kShifts[] = {{"x2", 1, false}, {"x4", 2, false}, {"d2", 15, false},
                           {"x8", 3, true},  {"d4", 14, true}, {"d8", 13, true}};
            if (modifier == "sat" && !saturate) {
                saturate = D3DSPDM_SATURATE;
                continue;
            }
            bool known = false;
            for (const auto& s : kShifts) {
                if (modifier == s.name && !shift && (!s.only14 || pixel14())) {
                    shift = s.shift << D3DSP_DSTSHIFT_SHIFT;
                    known = true;
                }
            }
            if (!known)
                fail("bad instruction modifier '_%s'", std::string(modifier).c_str());
        }
    }

    // Slot counts and the order of texture and arithmetic instructions.
    void count(const Op& op, bool coissue)
    {
        // Vertex shaders are limited by slots and not by instructions, as a table entry may take
        // more than one.
        if (vertex()) {
            m_slots += op.slots;
            if (m_slots > kVertexSlots)
                fail("too many instructions (%d slots at most)", kVertexSlots);
            return;
        }
        if (op.opcode == D3DSIO_PHASE) {
            if (m_phase)
                fail("a second 'phase'");
            m_phase = true;
            // Clearing the arithmetic count is also what allows texture instructions again after
            // `phase`, since the order check below tests that count.
            m_textures = m_arithmetic = 0;
            return;
        }
        if (op.opcode == D3DSIO_NOP)
            return;
        if (op.texture) {
            if (m_arithmetic > 0)
                fail("texture instruction '%s' after an arithmetic one", op.name);
            const int limit = pixel14() ? kPixel14TextureInstructions : kPixelTextureInstructions;
            if (++m_textures > limit)
                fail("too many texture instructions (%d at most)", limit);
            return;
        }
        if (op.opcode == D3DSIO_BEM && m_phase)
            fail("'bem' after 'phase'");
        // The test of `coissue` comes first so that the second half of a pair never reaches the
        // increment. Eight pairs, sixteen instructions, therefore still fit.
        if (!coissue && ++m_arithmetic > kPixelArithmeticInstructions)
            fail("too many arithmetic instructions (%d at most)", kPixelArithmeticInstructions);
    }

    // Turns a name without mask, swizzle or modifier into type and number. It checks that the name
    // belongs to the language but not that the number is in range, so callers follow it with
    // `exists` or, in `define`, their own limit. Anything starting with "c[" is left to
    // `relativeConstant`.
    Register registerOf(std::string_view text)
    {
        const std::string name = lower(text);
        Register r;
        if (name.size() >= 2 && name[0] == 'c' && name[1] == '[') {
            relativeConstant(name, r);
            return r;
        }
        // The address register of vertex shaders and the texture registers of pixel shaders share a type
        // number: each name belongs to its own language, or "t1" would assemble in a vertex shader as an address
        // register that does not exist.
        enum class In { kBoth, kVertex, kPixel };
        static constexpr struct
        {
            std::string_view prefix;
            DWORD type;
            DWORD number; // for the named ones
            bool numbered;
            In language;
        } kNames[] = {{"opos", D3DSPR_RASTOUT, D3DSRO_POSITION, false, In::kVertex},
                      {"ofog", D3DSPR_RASTOUT, D3DSRO_FOG, false, In::kVertex},
                      {"opts", D3DSPR_RASTOUT, D3DSRO_POINT_SIZE, false, In::kVertex},
                      {"a0", D3DSPR_ADDR, 0, false, In::kVertex},
                      {"od", D3DSPR_ATTROUT, 0, true, In::kVertex},
                      {"ot", D3DSPR_TEXCRDOUT, 0, true, In::kVertex},
                      {"r", D3DSPR_TEMP, 0, true, In::kBoth},
                      {"v", D3DSPR_INPUT, 0, true, In::kBoth},
                      {"c", D3DSPR_CONST, 0, true, In::kBoth},
                      {"t", D3DSPR_TEXTURE, 0, true, In::kPixel}};
        // No prefix in the table begins another one, so the first match settles it, and a failed
        // check can leave the loop and go straight to the error.
        for (const auto& n : kNames) {
            if (name.compare(0, n.prefix.size(), n.prefix) != 0)
                continue;
            if (n.language != In::kBoth && (n.language == In::kVertex) != vertex())
                break;
            if (!n.numbered) {
                // A named register must match in full: "opos1" is an error.
                if (name.size() != n.prefix.size())
                    break;
                r.type = n.type;
                r.number = n.number;
                return r;
            }
            const std::optional<DWORD> index = number(std::string_view(name).substr(n.prefix.size()));
            if (!index)
                break;
            r.type = n.type;
            r.number = *index;
            return r;
        }
        fail("bad register '%s'", std::string(text).c_str());
    }

    // Parses the inside of `c[...]` as a sum of terms in any order, with at most one `a0.x`:
    // `c[a0.x+5+3]` and `c[8+a0.x]` both give a relative register with offset 8. Without `a0.x`
    // the result is a plain constant, so `c[5]` is the same as `c5`.
    void relativeConstant(const std::string& name, Register& r)
    {
        r.type = D3DSPR_CONST;
        if (name.back() != ']')
            fail("bad register '%s'", name.c_str());
        // Drops "c[" and "]": the nine characters of "c[a0.x+5]" leave the six of "a0.x+5". The
        // check for ']' above makes the length at least three, so the subtraction cannot wrap.
        std::string inside = name.substr(2, name.size() - 3);
        inside.erase(std::remove_if(inside.begin(), inside.end(), [](char c) { return std::isspace(c); }),
                     inside.end());
        DWORD offset = 0;
        bool address = false;
        std::string_view rest = inside;
        while (!rest.empty()) {
            const std::size_t plus = rest.find('+');
            const std::string_view term = rest.substr(0, plus);
            rest = plus == std::string_view::npos ? std::string_view() : rest.substr(plus + 1);
            // A second `a0.x` fails this test, is then tried as a number and ends as a bad
            // address.
            if (term == "a0.x" && !address) {
                address = true;
            } else if (const std::optional<DWORD> n = number(term)) {
                offset += *n;
            } else {
                fail("bad relative address 'c[%s]'", inside.c_str());
            }
        }
        // Relative addressing exists in vs.1.1 alone among these versions; vs.1.0 and the pixel
        // shaders have no address register.
        if (address && (vertex() ? m_minor < 1 : true))
            fail("bad register 'c[%s]': no address register in this version", inside.c_str());
        r.relative = address;
        r.number = offset;
    }

    // Whether a register of that type and number exists in this language, as a destination or as a source.
    bool exists(const Register& r, bool asDestination) const
    {
        if (vertex()) {
            switch (r.type) {
            case D3DSPR_TEMP:
                return r.number < 12;
            case D3DSPR_INPUT:
                return !asDestination && r.number < 16;
            case D3DSPR_CONST:
                // For a relative constant this limits the fixed offset; the value of the address
                // register is not known here.
                return !asDestination && r.number < 96;
            case D3DSPR_ADDR:
                // The address register cannot be an operand that is read: as a source it appears
                // inside `c[...]`, which `relativeConstant` handles.
                return asDestination && m_minor >= 1 && r.number == 0;
            case D3DSPR_RASTOUT:
                return asDestination && r.number <= D3DSRO_POINT_SIZE;
            case D3DSPR_ATTROUT:
                return asDestination && r.number < 2;
            case D3DSPR_TEXCRDOUT:
                return asDestination && r.number < 8;
            default:
                return false;
            }
        }
        switch (r.type) {
        case D3DSPR_TEMP:
            return r.number < (pixel14() ? 6u : 2u);
        case D3DSPR_INPUT:
            return !asDestination && r.number < 2;
        case D3DSPR_CONST:
            return !asDestination && r.number < 8 && !r.relative;
        case D3DSPR_TEXTURE:
            return r.number < (pixel14() ? 6u : 4u) && !(pixel14() && asDestination);
        default:
            return false;
        }
    }

    // Encodes the register and write mask of the first operand, then applies the rules that depend
    // on the instruction. Without a mask, all four components are written.
    DWORD destination(std::string_view text, const Op& op)
    {
        const std::size_t dot = text.find('.');
        const std::string_view name = text.substr(0, dot);
        const Register r = registerOf(name);
        // ps.1.4 kills on a texture register's coordinates as well as on a temporary register.
        const bool killsCoordinates = pixel14() && op.opcode == D3DSIO_TEXKILL && r.type == D3DSPR_TEXTURE;
        // Asking as a source is what lets `texkill` name t0 to t5 in ps.1.4, where `exists`
        // refuses texture registers as destinations.
        if (!exists(r, !killsCoordinates) || r.relative)
            fail("bad register '%s'", std::string(name).c_str());
        DWORD mask = D3DSP_WRITEMASK_ALL;
        if (dot != std::string_view::npos) {
            const std::string letters = lower(text.substr(dot + 1));
            const std::optional<std::vector<int>> c = components(letters);
            // The letters must be in component order without repeats: ".xz" gives {0, 2} and
            // passes, ".zx" and ".xx" fail. A mask is a set of bits, so it could not express an
            // order anyway.
            if (!c || !std::is_sorted(c->begin(), c->end()) || std::adjacent_find(c->begin(), c->end()) != c->end())
                fail("bad write mask '.%s'", letters.c_str());
            mask = 0;
            for (int i : *c)
                mask |= D3DSP_WRITEMASK_0 << i;
            // Before 1.4 a pixel shader writes colour, alpha or both.
            if (m_language == Op::kPixel && mask != D3DSP_WRITEMASK_ALL && mask != D3DSP_WRITEMASK_3 &&
                mask != (D3DSP_WRITEMASK_ALL & ~D3DSP_WRITEMASK_3))
                fail("bad write mask '.%s'", letters.c_str());
        }
        if (!vertex() && op.texture) {
            // The texture instructions write a texture register before 1.4 and a temporary one (texkill either,
            // texdepth r5 only) from 1.4 on; all four components.
            const bool wantTemp = pixel14() && op.opcode != D3DSIO_TEXKILL;
            // For `texkill` in ps.1.4 the type needs no further test, as `exists` has already
            // limited it to a temporary or texture register.
            const bool ok = wantTemp ? r.type == D3DSPR_TEMP : (r.type == D3DSPR_TEXTURE || pixel14());
            if (!ok || (op.opcode == D3DSIO_TEXDEPTH && r.number != 5))
                fail("bad register '%s' for '%s'", std::string(name).c_str(), op.name);
            if (pixel14() && op.opcode != D3DSIO_TEXCOORD && mask != D3DSP_WRITEMASK_ALL)
                fail("bad write mask for '%s'", op.name);
        }
        // A plain `mov a0` is refused too, since leaving out the mask means all four components.
        if (vertex() && r.type == D3DSPR_ADDR && (op.opcode != D3DSIO_MOV || mask != D3DSP_WRITEMASK_0))
            fail("the address register is written by 'mov a0.x' only");
        if (op.opcode == D3DSIO_BEM && mask != (D3DSP_WRITEMASK_0 | D3DSP_WRITEMASK_1))
            fail("'bem' writes .rg only");
        return D3DSP_PARAMETER | (r.type << D3DSP_REGTYPE_SHIFT) | r.number | mask;
    }

    // Encodes one read operand: an optional "-" or "1-", the register, then modifier and swizzle.
    // Both "r0_bias.a" and "r0.a_bias" are understood. Vertex shaders have negation but neither
    // "1-" nor the underscore modifiers.
    DWORD source(std::string_view text, const Op& op)
    {
        if (text.empty())
            fail("an operand is missing");
        DWORD modifier = D3DSPSM_NONE;
        bool negate = false, complement = false;
        if (text.front() == '-') {
            negate = true;
            text = trim(text.substr(1));
        } else if (!vertex() && text.size() > 2 && text[0] == '1' && trim(text.substr(1)).front() == '-') {
            complement = true;
            text = trim(trim(text.substr(1)).substr(1));
        }
        // The register, then any of "_modifier" and ".swizzle".
        std::size_t end = 0;
        // A bracketed constant is taken up to its ']', because the dot in `c[a0.x].y` would
        // otherwise end the name too early. If the bracket is missing, the whole text goes to
        // `registerOf`, which rejects it.
        if (text.size() >= 2 && (text[0] == 'c' || text[0] == 'C') && text[1] == '[') {
            end = text.find(']');
            end = end == std::string_view::npos ? text.size() : end + 1;
        } else {
            while (end < text.size() && text[end] != '.' && text[end] != '_')
                ++end;
        }
        const std::string_view name = text.substr(0, end);
        const Register r = registerOf(name);
        DWORD swizzle = D3DVS_NOSWIZZLE;
        std::string suffix;
        for (std::string_view rest = text.substr(end); !rest.empty();) {
            const char kind = rest.front();
            std::size_t next = 1;
            while (next < rest.size() && rest[next] != '.' && rest[next] != '_')
                ++next;
            const std::string part = lower(rest.substr(1, next - 1));
            rest = rest.substr(next);
            if (kind == '.') {
                swizzle = swizzleOf(part, op);
            } else if (suffix.empty() && !vertex()) {
                suffix = part;
            } else {
                fail("bad source modifier '_%s'", part.c_str());
            }
        }
        if (!exists(r, false))
            fail("bad register '%s'", std::string(name).c_str());
        // Called even without a suffix, because "-" and "1-" are encoded there as well.
        if (!vertex())
            modifier = sourceModifier(suffix, negate, complement, op);
        else if (negate)
            modifier = D3DSPSM_NEG;
        checkTextureSource(r, op, name);
        return D3DSP_PARAMETER | (r.type << D3DSP_REGTYPE_SHIFT) | r.number | swizzle | modifier |
               (r.relative ? D3DVS_ADDRMODE_RELATIVE : 0u);
    }

    DWORD swizzleOf(const std::string& letters, const Op& op)
    {
        const std::optional<std::vector<int>> c = components(letters);
        if (!c)
            fail("bad swizzle '.%s'", letters.c_str());
        if (!vertex()) {
            // Pixel shaders replicate one component; the 1.4 texture instructions read .xyz or .xyw.
            const bool replicate = c->size() == 1;
            const bool coordinates = pixel14() && op.texture && c->size() == 3 && (*c)[0] == 0 && (*c)[1] == 1 &&
                                     ((*c)[2] == 2 || (*c)[2] == 3);
            const bool identity = *c == std::vector<int>{0, 1, 2, 3};
            if (!replicate && !coordinates && !identity)
                fail("bad swizzle '.%s'", letters.c_str());
        }
        // Packs four two-bit component numbers, the first in the lowest bits, and repeats the last
        // given letter to fill up. ".xy" reads x, y, y, y, which is 0 + 4 + 16 + 64 = 0x54 before
        // the shift; ".w" gives 0xFF.
        DWORD swizzle = 0;
        for (int i = 0; i < 4; ++i)
            swizzle |= DWORD((*c)[std::min<std::size_t>(std::size_t(i), c->size() - 1)])
                       << (D3DVS_SWIZZLE_SHIFT + 2 * i);
        return swizzle;
    }

    // Negation and suffix share one field of the token, so each allowed combination has its own
    // code and the two cannot simply be combined by OR. "-r0_bx2" becomes `D3DSPSM_SIGNNEG`.
    DWORD sourceModifier(const std::string& suffix, bool negate, bool complement, const Op& op)
    {
        if (complement && !suffix.empty())
            fail("'1-' takes no other modifier");
        if (complement)
            return D3DSPSM_COMP;
        if (suffix.empty())
            return negate ? D3DSPSM_NEG : D3DSPSM_NONE;
        if (suffix == "bias")
            return negate ? D3DSPSM_BIASNEG : D3DSPSM_BIAS;
        if (suffix == "bx2")
            return negate ? D3DSPSM_SIGNNEG : D3DSPSM_SIGN;
        if (suffix == "x2" && pixel14())
            return negate ? D3DSPSM_X2NEG : D3DSPSM_X2;
        // Dividing by a component is for ps.1.4 texture instructions and cannot be negated. The
        // suffixes follow both alphabets, so `_dz` and `_db` mean the third component, `_dw` and
        // `_da` the fourth.
        const bool projection = pixel14() && op.texture && !negate;
        if (projection && (suffix == "dz" || suffix == "db"))
            return D3DSPSM_DZ;
        if (projection && (suffix == "dw" || suffix == "da"))
            return D3DSPSM_DW;
        fail("bad source modifier '_%s'", suffix.c_str());
    }

    // Which registers the texture instructions read.
    void checkTextureSource(const Register& r, const Op& op, std::string_view name)
    {
        if (vertex())
            return;
        if (op.texture) {
            bool ok = r.type == D3DSPR_TEXTURE;
            if (op.opcode == D3DSIO_TEXM3x3SPEC && r.type == D3DSPR_CONST)
                ok = true;
            // ps.1.4 reads a temporary register's coordinates after the phase: a dependent read.
            if (pixel14() && r.type == D3DSPR_TEMP && m_phase && op.opcode == D3DSIO_TEX)
                ok = true;
            if (!ok)
                fail("bad register '%s' for '%s'", std::string(name).c_str(), op.name);
        } else if (pixel14() && r.type == D3DSPR_TEXTURE) {
            fail("bad register '%s': texture coordinates are read by 'texcrd' and 'texld'", std::string(name).c_str());
        }
    }

    // Encodes a constant definition as six DWORDs: the opcode, the register token and the bit
    // patterns of four floats, 1.0 being 0x3F800000.
    void define(const std::vector<std::string_view>& operands)
    {
        if (operands.size() != 5)
            fail("'def' takes 5 operands, found %zu", operands.size());
        const Register r = registerOf(operands[0]);
        const DWORD limit = vertex() ? 96 : 8;
        if (r.type != D3DSPR_CONST || r.relative || r.number >= limit)
            fail("bad register '%s' for 'def'", std::string(operands[0]).c_str());
        float values[4];
        for (int i = 0; i < 4; ++i) {
            // The copy supplies the terminating null that `strtof` needs; a view into the source
            // has none.
            const std::string text(operands[std::size_t(i) + 1]);
            char* end = nullptr;
            values[i] = std::strtof(text.c_str(), &end);
            // Requires the number to use up the whole operand, so "1.0f" is refused. Empty text
            // needs its own test: there `strtof` stops at the start, which is also the end.
            if (text.empty() || end != text.c_str() + text.size())
                fail("bad number '%s'", text.c_str());
        }
        const DWORD token = D3DSP_PARAMETER | (D3DSPR_CONST << D3DSP_REGTYPE_SHIFT) | r.number | D3DSP_WRITEMASK_ALL;
        m_result.code.push_back(D3DSIO_DEF);
        m_result.code.push_back(token);
        for (float v : values)
            m_result.code.push_back(std::bit_cast<DWORD>(v));
        // Vertex shader constants are also returned as declaration data: a token for loading one
        // register, followed by its four values. Several `def` lines simply follow one another.
        if (vertex()) {
            m_result.constants.push_back(D3DVSD_CONST(r.number, 1));
            for (float v : values)
                m_result.constants.push_back(std::bit_cast<DWORD>(v));
        }
        // A '+' on the next line must not pair across the definition.
        m_lastArithmetic = false;
    }

    D3DX8_Assembler::Result& m_result;
    int m_line = 0;
    Op::Language m_language = Op::kVertex;
    // Tells apart versions of the same language: vertex shaders have `a0` from minor version 1 on,
    // and `Op::find` gets it for the lookup.
    DWORD m_minor = 0;
    int m_slots = 0;      // vertex shaders
    int m_textures = 0;   // pixel shaders, this phase
    int m_arithmetic = 0; // pixel shaders, this phase
    // Set by `phase` and never cleared. It refuses a second `phase` and a later `bem`, and allows
    // `texld` to read temporary registers.
    bool m_phase = false;
    bool m_lastArithmetic = false;
    bool m_lastCoissued = false;
};
} // namespace

bool D3DX8_Assembler::assemble(std::string_view source, Result& result)
{
    // Starting from an empty result means one object can be reused without tokens or an error from
    // an earlier call remaining.
    result = Result();
    try {
        Assembler(result).run(source);
        return true;
    } catch (const Failure& failure) {
        result.code.clear();
        result.constants.clear();
        result.error = failure.text;
        return false;
    }
}
