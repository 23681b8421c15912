/*
 * Checks that a single reset clears both the engine's counters and the driver's, which are static
 * and so keep their values from one test to the next.
 */
#include "P_Statistics.h"

#include <gtest/gtest.h>

namespace {

TEST(PStatisticsTest, resetZeroesTheEngineAndTheDriverCounters)
{
    // An earlier test may have left counts behind; without this first reset the sums 12 and 30
    // below could come out higher.
    P_Statistics::reset();
    P_Statistics::addPolygonsRendered(12);
    P_Statistics::addPolygonsInViewVolume(30);
    P_Statistics::m_polygonsSorted = 4;
    P_Statistics::m_materialChanges = 3;
    P_Statistics::sm_iNumSetRenderStateCalls = 9;
    P_Statistics::sm_iNumSetPixelShaderRequests = 2;
    P_Statistics::m_vertexBufferLockTime = 0.5f;
    P_Statistics::m_swapTime = 0.01f;
    EXPECT_EQ(P_Statistics::m_polygonsRendered, 12);
    EXPECT_EQ(P_Statistics::m_polygonsInViewVolume, 30);

    P_Statistics::reset();
    EXPECT_EQ(P_Statistics::m_polygonsRendered, 0);
    EXPECT_EQ(P_Statistics::m_polygonsInViewVolume, 0);
    EXPECT_EQ(P_Statistics::m_polygonsSorted, 0);
    EXPECT_EQ(P_Statistics::m_materialChanges, 0);
    EXPECT_EQ(P_Statistics::sm_iNumSetRenderStateCalls, 0);
    EXPECT_EQ(P_Statistics::sm_iNumSetPixelShaderRequests, 0);
    EXPECT_EQ(P_Statistics::m_vertexBufferLockTime, 0.0f);
    EXPECT_EQ(P_Statistics::m_swapTime, 0.0f);
}

} // namespace
