/*
 * Checks that shader keys and generated shader source match one to one: two device states get
 * equal keys exactly when the generator writes equal source for them. States are built up from one
 * common starting state, and a single helper turns each into a key together with its source. The
 * first test makes one small change at a time and compares both sides, ending with a pair whose
 * keys must differ. The second runs a long pseudo-random stream of states through two maps, one
 * per direction, and counts the mismatches.
 */
#include "D3D8_ShaderKey.h"

#include "D3D8_VertexLayout.h"
#include "d3d8test.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <map>
#include <string>
#include <unordered_map>

namespace {
// Places a count of texture coordinate sets in its field of an FVF code, so texSets(2) is 0x200.
// It is a count, not an index: texSets(1) provides set 0 only.
constexpr DWORD texSets(DWORD sets)
{
    return sets << D3DFVF_TEXCOUNT_SHIFT;
}

// The state the key reads, as a device starts: one textured stage modulating its texture with the diffuse colour.
D3D8_DeviceState keyStartingState()
{
    D3D8_DeviceState state{};
    DWORD* rs = state.renderStates;
    rs[D3DRS_LIGHTING] = TRUE;
    rs[D3DRS_CLIPPING] = TRUE;
    rs[D3DRS_COLORVERTEX] = TRUE;
    rs[D3DRS_DIFFUSEMATERIALSOURCE] = D3DMCS_COLOR1;
    rs[D3DRS_SPECULARMATERIALSOURCE] = D3DMCS_COLOR2;
    rs[D3DRS_ALPHAFUNC] = D3DCMP_ALWAYS;
    // Only stage 0 is on, which is why the table's changes to stage 0 are enough to alter the
    // program. The arguments of the disabled stages are still filled in, so enabling one gives it
    // defined inputs.
    for (int s = 0; s < D3D8_DeviceState::kStages; ++s) {
        DWORD* ts = state.stageStates[s];
        ts[D3DTSS_COLOROP] = s == 0 ? D3DTOP_MODULATE : D3DTOP_DISABLE;
        ts[D3DTSS_ALPHAOP] = s == 0 ? D3DTOP_SELECTARG1 : D3DTOP_DISABLE;
        ts[D3DTSS_COLORARG1] = ts[D3DTSS_ALPHAARG1] = D3DTA_TEXTURE;
        ts[D3DTSS_COLORARG2] = ts[D3DTSS_ALPHAARG2] = D3DTA_CURRENT;
        ts[D3DTSS_TEXCOORDINDEX] = DWORD(s);
    }
    // A row that replaces this format has to repeat the flags it does not mean to change, or it
    // would test several differences at once.
    state.vertexShader = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | texSets(1);
    return state;
}

struct GeneratedProgram
{
    D3D8_ShaderKey key;
    std::string source; // vertex and fragment
};

GeneratedProgram generatedProgram(const D3D8_DeviceState& state, unsigned texturedStages = 1)
{
    bool textured[D3D8_ShaderKey::kStages];
    for (int s = 0; s < D3D8_ShaderKey::kStages; ++s) {
        // Bit s of the mask says whether stage s has a texture: 5 (binary 101) binds one to stages
        // 0 and 2.
        textured[s] = (texturedStages >> s) & 1;
    }
    const D3D8_ShaderKey key = D3D8_ShaderKey::build(state, D3D8_VertexLayout::fromFvf(state.vertexShader), textured);
    // Both shaders are joined into one string so that a single comparison covers the whole
    // program, with a separator marking where the vertex source ends.
    return {key, D3D8_ShaderGen::vertexSource(key) + "\n----\n" + D3D8_ShaderGen::fragmentSource(key)};
}

// One case of the table. The first change may be null, but the second is called unchecked and must
// be set. Both are plain function pointers, so the lambdas given here cannot capture.
struct SameSourceRow
{
    const char* name;
    bool textured;                         // a texture is bound to the first stage
    void (*both)(D3D8_DeviceState& state); // the state both sides share, null for the starting state
    void (*one)(D3D8_DeviceState& state);  // the change on one side
};

void unlit(D3D8_DeviceState& s)
{
    s.renderStates[D3DRS_LIGHTING] = FALSE;
}

// Each change leaves the generated source as it was, so it must leave the key as it was: one program, compiled once.
const SameSourceRow kSameSource[] = {
    {"the argument a selection does not read", true,
     [](D3D8_DeviceState& s) { s.stageStates[0][D3DTSS_COLOROP] = D3DTOP_SELECTARG1; },
     [](D3D8_DeviceState& s) { s.stageStates[0][D3DTSS_COLORARG2] = D3DTA_TFACTOR; }},
    {"either selection of one argument", true,
     [](D3D8_DeviceState& s) { s.stageStates[0][D3DTSS_COLOROP] = D3DTOP_SELECTARG1; },
     [](D3D8_DeviceState& s) {
         // Operation and argument must change together. The starting second argument is the
         // current colour, so only with the texture there does selecting it read the same input as
         // selecting the first.
         s.stageStates[0][D3DTSS_COLOROP] = D3DTOP_SELECTARG2;
         s.stageStates[0][D3DTSS_COLORARG2] = D3DTA_TEXTURE;
     }},
    {"the arguments of an alpha operation that is off", true,
     [](D3D8_DeviceState& s) { s.stageStates[0][D3DTSS_ALPHAOP] = D3DTOP_DISABLE; },
     [](D3D8_DeviceState& s) { s.stageStates[0][D3DTSS_ALPHAARG1] = D3DTA_TFACTOR; }},
    {"the first stage's current colour and its diffuse colour", true, nullptr,
     [](D3D8_DeviceState& s) { s.stageStates[0][D3DTSS_COLORARG2] = D3DTA_DIFFUSE; }},
    {"any operation taking a missing texture", false, nullptr,
     [](D3D8_DeviceState& s) { s.stageStates[0][D3DTSS_COLOROP] = D3DTOP_ADD; }},
    {"the components a texture matrix keeps, without projection", true,
     [](D3D8_DeviceState& s) { s.stageStates[0][D3DTSS_TEXTURETRANSFORMFLAGS] = D3DTTFF_COUNT2; },
     [](D3D8_DeviceState& s) { s.stageStates[0][D3DTSS_TEXTURETRANSFORMFLAGS] = D3DTTFF_COUNT3; }},
    {"the set a camera-space stage does not read", true,
     [](D3D8_DeviceState& s) { s.stageStates[0][D3DTSS_TEXCOORDINDEX] = D3DTSS_TCI_CAMERASPACEPOSITION; },
     [](D3D8_DeviceState& s) { s.stageStates[0][D3DTSS_TEXCOORDINDEX] = D3DTSS_TCI_CAMERASPACEPOSITION | 1; }},
    {"which set the vertex lacks", true, [](D3D8_DeviceState& s) { s.stageStates[0][D3DTSS_TEXCOORDINDEX] = 2; },
     [](D3D8_DeviceState& s) { s.stageStates[0][D3DTSS_TEXCOORDINDEX] = 3; }},
    {"a coordinate set no stage reads", true, nullptr,
     [](D3D8_DeviceState& s) { s.vertexShader = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | texSets(3); }},
    {"normals an unlit draw does not read", true, unlit,
     [](D3D8_DeviceState& s) { s.vertexShader = D3DFVF_XYZ | D3DFVF_DIFFUSE | texSets(1); }},
    {"blend weights a draw without blending does not read", true, nullptr,
     [](D3D8_DeviceState& s) { s.vertexShader = D3DFVF_XYZB2 | D3DFVF_NORMAL | D3DFVF_DIFFUSE | texSets(1); }},
    {"the local viewer without specular highlights", true, nullptr,
     [](D3D8_DeviceState& s) { s.renderStates[D3DRS_LOCALVIEWER] = TRUE; }},
};

TEST(D3D8ShaderKeyTest, aStateChangeTheSourceDoesNotReadKeepsTheKey)
{
    for (const SameSourceRow& row : kSameSource) {
        SCOPED_TRACE(row.name);
        D3D8_DeviceState base = keyStartingState();
        if (row.both) {
            row.both(base);
        }
        // Copied after the shared change, so the two sides differ by the row's own change and
        // nothing else.
        D3D8_DeviceState changed = base;
        row.one(changed);
        const GeneratedProgram before = generatedProgram(base, row.textured ? 1 : 0);
        const GeneratedProgram after = generatedProgram(changed, row.textured ? 1 : 0);
        // Tests the row itself first: if the sources differed, equal keys would be the wrong thing
        // to expect below.
        EXPECT_EQ(after.source, before.source) << "the row changes nothing the source reads";
        EXPECT_TRUE(after.key == before.key);
    }

    // A vertex shader writes every set and passes on the one each stage names, present in the layout or not.
    D3D8_DeviceState first = keyStartingState();
    // Bit 0 is reserved in an FVF code, so an odd value such as 3 is not a valid fixed-function
    // format.
    first.vertexShader = 3; // a shader's handle
    D3D8_DeviceState second = first;
    // The opposite of the table's row about sets the vertex lacks, where naming 2 or 3 gives one
    // key: here 0 and 5 must give two.
    second.stageStates[0][D3DTSS_TEXCOORDINDEX] = 5;
    EXPECT_FALSE(generatedProgram(first).key == generatedProgram(second).key);
}

// A simple generator of varied states: the one seeded stream of the test, so every run sees the same states.
class StateStream
{
public:
    // Returns a value from 0 to count - 1; count must not be zero. The multiplication wraps modulo
    // 2^64 by design, and the shift keeps the upper 31 bits because the low bits of such a
    // generator repeat after short periods.
    unsigned next(unsigned count)
    {
        m_seed = m_seed * 6364136223846793005ull + 1442695040888963407ull;
        return unsigned(m_seed >> 33) % count;
    }

private:
    std::uint64_t m_seed = 7;
};

// Overwrites parts of the starting state with draws from the caller's stream. Each draw advances
// that stream, so adding, removing or moving one changes the states that follow it.
D3D8_DeviceState variedState(StateStream& random)
{
    static const DWORD kFvfs[] = {
        D3DFVF_XYZ | D3DFVF_DIFFUSE | texSets(1),
        D3DFVF_XYZ | D3DFVF_NORMAL | texSets(1),
        D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | texSets(2),
        D3DFVF_XYZ | D3DFVF_NORMAL | texSets(2) | D3DFVF_TEXCOORDSIZE3(1),
        D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | texSets(1),
        D3DFVF_XYZB1 | D3DFVF_NORMAL | texSets(1),
        D3DFVF_XYZB3 | D3DFVF_LASTBETA_UBYTE4 | D3DFVF_NORMAL | D3DFVF_DIFFUSE | texSets(1),
    };
    static const DWORD kOps[] = {D3DTOP_SELECTARG1, D3DTOP_SELECTARG2, D3DTOP_MODULATE, D3DTOP_ADD,
                                 D3DTOP_BLENDTEXTUREALPHA};
    static const DWORD kArgs[] = {D3DTA_DIFFUSE, D3DTA_CURRENT, D3DTA_TEXTURE, D3DTA_TFACTOR,
                                  D3DTA_TEXTURE | D3DTA_COMPLEMENT};
    static const DWORD kTransforms[] = {D3DTTFF_DISABLE, D3DTTFF_COUNT2, D3DTTFF_COUNT3,
                                        D3DTTFF_COUNT3 | D3DTTFF_PROJECTED, D3DTTFF_COUNT4 | D3DTTFF_PROJECTED};
    D3D8_DeviceState state = keyStartingState();
    DWORD* rs = state.renderStates;
    state.vertexShader = kFvfs[random.next(std::size(kFvfs))];
    rs[D3DRS_LIGHTING] = random.next(2);
    rs[D3DRS_SPECULARENABLE] = random.next(2);
    rs[D3DRS_LOCALVIEWER] = random.next(2);
    rs[D3DRS_NORMALIZENORMALS] = random.next(2);
    rs[D3DRS_FOGENABLE] = random.next(2);
    rs[D3DRS_FOGVERTEXMODE] = random.next(4);
    rs[D3DRS_ALPHATESTENABLE] = random.next(2);
    // Comparison functions are numbered 1 to 8, hence the offset; light types below start at 1
    // too.
    rs[D3DRS_ALPHAFUNC] = 1 + random.next(8);
    // Drawn independently of the vertex format, so blending also meets vertices that carry no
    // weights.
    rs[D3DRS_VERTEXBLEND] = random.next(4);
    rs[D3DRS_INDEXEDVERTEXBLENDENABLE] = random.next(2);
    rs[D3DRS_DIFFUSEMATERIALSOURCE] = random.next(3);
    // 5 enables planes 0 and 2, leaving a gap between them.
    rs[D3DRS_CLIPPLANEENABLE] = random.next(2) ? 5 : 0;
    for (DWORD light = 0, lights = random.next(3); light < lights; ++light) {
        D3D8_LightState& entry = state.lights[light];
        entry.light.Type = D3DLIGHTTYPE(1 + random.next(3));
        entry.enabled = true;
    }
    // One to three stages are varied. The colour operations offered do not include the disabled
    // one, so these stages are all on, and later ones stay off as in the starting state.
    const int stages = 1 + int(random.next(3));
    for (int s = 0; s < stages; ++s) {
        DWORD* ts = state.stageStates[s];
        ts[D3DTSS_COLOROP] = kOps[random.next(std::size(kOps))];
        ts[D3DTSS_COLORARG1] = kArgs[random.next(std::size(kArgs))];
        ts[D3DTSS_COLORARG2] = kArgs[random.next(std::size(kArgs))];
        ts[D3DTSS_ALPHAOP] = random.next(4) ? kOps[random.next(std::size(kOps))] : DWORD(D3DTOP_DISABLE);
        ts[D3DTSS_ALPHAARG1] = kArgs[random.next(std::size(kArgs))];
        ts[D3DTSS_ALPHAARG2] = kArgs[random.next(std::size(kArgs))];
        // The low half names a set from 0 to 2 and the high half a coordinate generation mode from
        // 0 to 3. Set 2 is missing from every format above, so lacking sets are covered as well.
        ts[D3DTSS_TEXCOORDINDEX] = random.next(3) | random.next(4) << 16;
        ts[D3DTSS_TEXTURETRANSFORMFLAGS] = kTransforms[random.next(std::size(kTransforms))];
    }
    return state;
}

// Thousands of states of every kind the device accepts: wherever two make the same source, they make the same key,
// so no program is ever compiled twice; and the other way round, one key never stands for two sources.
TEST(D3D8ShaderKeyTest, twoStatesMakeTheSameKeyExactlyWhenTheyMakeTheSameSource)
{
    StateStream random;
    std::map<std::string, D3D8_ShaderKey> keyOfSource;
    // Relies on equal keys hashing alike; otherwise a repeated key could be stored as a new entry
    // and its second source go unnoticed.
    std::unordered_map<D3D8_ShaderKey, std::string, D3D8_ShaderKeyHash> sourceOfKey;
    int twoKeys = 0;
    int twoSources = 0;
    for (int i = 0; i < 6000; ++i) {
        // Eight masks cover each combination of textures on the three stages that can be varied.
        const GeneratedProgram program = generatedProgram(variedState(random), random.next(8));
        // An existing entry is kept and returned, so each later program is compared with the first
        // one seen under its key.
        const auto byKey = sourceOfKey.emplace(program.key, program.source).first;
        // The count rises only on a mismatch, and only the first is printed, since one fault could
        // otherwise dump thousands of shaders.
        if (byKey->second != program.source && twoSources++ == 0) {
            ADD_FAILURE() << "one key makes two programs, the second:\n" << program.source;
        }
        const auto bySource = keyOfSource.emplace(program.source, program.key).first;
        if (!(bySource->second == program.key) && twoKeys++ == 0) {
            ADD_FAILURE() << "two keys make this program:\n" << program.source;
        }
    }
    EXPECT_EQ(twoKeys, 0);
    EXPECT_EQ(twoSources, 0);
    // Guards against an empty success: if the 6000 states gave only a few sources, both counts
    // could be zero without proving much.
    EXPECT_GT(keyOfSource.size(), 1000u) << "the states are varied enough to tell";
}
} // namespace
