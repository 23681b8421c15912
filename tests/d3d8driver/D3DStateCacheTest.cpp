// The render-state cache of the loaded plug-in, read through the engine's statistics and the device's states.

#include "tests/d3d8driver/D3DDriverFixture.h"

#include "P_Statistics.h"

namespace {

// Compares, for render states, texture stage states and shaders, how many sets were asked for with
// how many reached the device. A table row holds a lambda of driver calls and the three pairs of
// counts it must leave; the table test opens a window at the row's acceleration level, zeroes the
// statistics, runs the lambda and checks the pairs. The counters are static members shared by the
// whole process, so they must be zeroed before the sets under test. The last test looks at the
// device's own states, to show that the values arrive and not just the counts.
struct Counts
{
    int requests;
    int calls;
    bool operator==(const Counts&) const = default;
};

// Found by the test library when a comparison fails, so the message reads "2 requests, 1 calls"
// instead of raw bytes.
std::ostream& operator<<(std::ostream& os, const Counts& c)
{
    return os << c.requests << " requests, " << c.calls << " calls";
}

struct CacheCase
{
    const char* name;
    int level;
    // Run once, after the statistics are zeroed; it may hold expectations of its own on the
    // driver's return values.
    std::function<void(P_D3D&)> sets;
    Counts renderStates;
    Counts stageStates;
    Counts vertexShaders;
};

void PrintTo(const CacheCase& c, std::ostream* os)
{
    *os << c.name;
}

class D3DStateCacheTable : public D3DDriverTest, public ::testing::WithParamInterface<CacheCase>
{
};

TEST_P(D3DStateCacheTable, countsRequestsAndTheCallsThatReachedTheDevice)
{
    load();
    P_D3D& driver = *firstDriver();
    driver.init(level(driver, GetParam().level));
    m_window = D3D8_Test::createWindow(0, 0, 64, 64);
    driver.setWindowMode(m_window, 64, 64, nullptr, false, P_DisplayMode::MULTISAMPLE_NONE, false);
    // Opening the window sets states too, so the zeroing has to follow it or those sets would be
    // added to the row's counts.
    P_Statistics::reset();

    GetParam().sets(driver);
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    EXPECT_EQ((Counts{P_Statistics::sm_iNumSetRenderStateRequests, P_Statistics::sm_iNumSetRenderStateCalls}),
              GetParam().renderStates);
    EXPECT_EQ(
        (Counts{P_Statistics::sm_iNumSetTextureStageStateRequests, P_Statistics::sm_iNumSetTextureStageStateCalls}),
        GetParam().stageStates);
    EXPECT_EQ((Counts{P_Statistics::sm_iNumSetVertexShaderRequests, P_Statistics::sm_iNumSetVertexShaderCalls}),
              GetParam().vertexShaders);
}

// Bit 0 is clear, which marks a vertex format; Direct3D 8 shader handles have it set.
constexpr DWORD kFvf = 0x142; // position, diffuse, one texture set

INSTANTIATE_TEST_SUITE_P(
    Sets, D3DStateCacheTable,
    ::testing::Values(CacheCase{"sameValueTwiceReachesTheDeviceOnce",
                                4,
                                [](P_D3D& d) {
                                    d.setRenderState(D3DRS_ALPHAREF, 1);
                                    d.setRenderState(D3DRS_ALPHAREF, 1);
                                    d.setTextureStageState(3, D3DTSS_MAXANISOTROPY, 2);
                                    d.setTextureStageState(3, D3DTSS_MAXANISOTROPY, 2);
                                    // A new value goes through: 2, 2, 4 makes three requests and
                                    // two calls.
                                    d.setTextureStageState(3, D3DTSS_MAXANISOTROPY, 4);
                                },
                                {2, 1},
                                {3, 2},
                                {0, 0}},
                      CacheCase{"valuesSetAtCreationAreKnown",
                                4,
                                [](P_D3D& d) { EXPECT_EQ(d.setRenderState(D3DRS_ZENABLE, D3DZB_TRUE), 0); },
                                {1, 0},
                                {0, 0},
                                {0, 0}},
                      CacheCase{"aFailedSetIsSentAgain",
                                3,
                                [](P_D3D& d) {
                                    // Only a mixed device may switch vertex processing; level 3 is a software one.
                                    EXPECT_NE(d.setRenderState(D3DRS_SOFTWAREVERTEXPROCESSING, 0), 0);
                                    // The refused value must not be remembered, or this second set
                                    // would be taken as already done and return success: two
                                    // requests, two calls.
                                    EXPECT_NE(d.setRenderState(D3DRS_SOFTWAREVERTEXPROCESSING, 0), 0);
                                },
                                {2, 2},
                                {0, 0},
                                {0, 0}},
                      CacheCase{"switchingVertexProcessingForgetsTheVertexShader",
                                4,
                                [](P_D3D& d) {
                                    d.setVertexShader(kFvf);
                                    d.setVertexShader(kFvf);
                                    d.setRenderState(D3DRS_SOFTWAREVERTEXPROCESSING, 1);
                                    d.setVertexShader(kFvf);
                                    // The value is already 1, so this set stops at the cache and
                                    // the vertex shader stays known. Of the four shader sets, the
                                    // first and the one after the real switch reach the device:
                                    // {4, 2}.
                                    d.setRenderState(D3DRS_SOFTWAREVERTEXPROCESSING, 1);
                                    d.setVertexShader(kFvf);
                                },
                                {2, 1},
                                {0, 0},
                                {4, 2}},
                      CacheCase{"aResetSendsEveryFirstSetAgain",
                                4,
                                [](P_D3D& d) {
                                    d.setRenderState(D3DRS_ALPHAREF, 9);
                                    d.setVertexShader(kFvf);
                                    d.resetD3DStateInfo();
                                    d.setRenderState(D3DRS_ALPHAREF, 9);
                                    // Creation had set this same value, and without the reset it
                                    // would cost no call, as in valuesSetAtCreationAreKnown. Here
                                    // it is the third render-state call of three.
                                    d.setRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
                                    d.setTextureStageState(0, D3DTSS_MAXANISOTROPY, 8);
                                    d.setVertexShader(kFvf);
                                },
                                {3, 3},
                                {1, 1},
                                {2, 2}},
                      CacheCase{"numbersOutsideTheCacheGoStraightToTheDevice",
                                4,
                                [](P_D3D& d) {
                                    d.setRenderState(256, 0);
                                    d.setRenderState(256, 0);
                                    // Stage 8 and stage state 32 lie past the cached ranges, as
                                    // render state 256 does. They are still counted, and the
                                    // repeats are sent again because nothing was stored to compare
                                    // with.
                                    d.setTextureStageState(8, D3DTSS_MAXANISOTROPY, 1);
                                    d.setTextureStageState(0, 32, 1);
                                    d.setTextureStageState(0, 32, 1);
                                },
                                {2, 2},
                                {3, 3},
                                {0, 0}}),
    [](const ::testing::TestParamInfo<CacheCase>& info) { return std::string(info.param.name); });

TEST_F(D3DDriverTest, cachedValuesAreTheDevicesAndPixelShadersAreCachedToo)
{
    openWindow();
    P_D3D& driver = *firstDriver();
    // An arbitrary pattern, looked up again in the device's own table to show that the set arrived
    // unchanged.
    driver.setRenderState(D3DRS_TEXTUREFACTOR, 0x12345678);
    driver.setTextureStageState(2, D3DTSS_MAXANISOTROPY, 3);
    EXPECT_EQ(deviceState(driver).renderStates[D3DRS_TEXTUREFACTOR], 0x12345678u);
    EXPECT_EQ(deviceState(driver).stageStates[2][D3DTSS_MAXANISOTROPY], 3u);

    P_Statistics::reset();
    // The first 0 is sent although no shader has been set here before; the second is answered from
    // the cache.
    driver.setPixelShader(0);
    driver.setPixelShader(0);
    EXPECT_EQ(P_Statistics::sm_iNumSetPixelShaderRequests, 2);
    EXPECT_EQ(P_Statistics::sm_iNumSetPixelShaderCalls, 1);

    unsigned passes = 0;
    // 0 is the success code; the pass count comes back through the pointer.
    EXPECT_EQ(driver.validateDevice(&passes), 0);
    EXPECT_EQ(passes, 1u);
}

} // namespace
