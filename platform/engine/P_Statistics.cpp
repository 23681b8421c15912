/*
 * Holds the static storage of the engine's counters and derives the texture figures from the list
 * of maps. reset() starts a new counting period: it zeroes the counters, clears the use counter of
 * each listed map and recounts the maps on the device. The two getRendered functions walk the same
 * list and read those use counters, so their results cover the time since the last reset() and
 * must be fetched before the next one.
 */
#include "P_Statistics.h"

#include "P_Map.h"

int P_Statistics::m_polygonsInViewVolume = 0;
int P_Statistics::m_polygonsRendered = 0;
int P_Statistics::m_primitivesInViewVolume = 0;
int P_Statistics::m_primitivesRendered = 0;
int P_Statistics::m_polygonsSorted = 0;
int P_Statistics::m_objectsInViewVolume = 0;
int P_Statistics::m_lightsInViewVolume = 0;
int P_Statistics::m_textureChanges = 0;
int P_Statistics::m_materialChanges = 0;
int P_Statistics::m_textureUploads = 0;
int P_Statistics::m_textureRemoves = 0;
int P_Statistics::m_videoMemoryTextureCount = 0;
int P_Statistics::m_videoMemoryTextureAmount = 0;
int P_Statistics::m_boundingVolumeUpdates = 0;
int P_Statistics::m_vertexNormalUpdates = 0;
int P_Statistics::m_databaseVertexBufferCount = 0;
int P_Statistics::m_outputVertexBufferCount = 0;
int P_Statistics::m_vertexBufferAllocations = 0;
int P_Statistics::m_databaseVertexBufferUpdates = 0;
int P_Statistics::m_usedOutputVertexBuffers = 0;
int P_Statistics::m_databaseTriangleBufferCount = 0;
int P_Statistics::m_outputTriangleBufferCount = 0;
int P_Statistics::m_triangleBufferAllocations = 0;
int P_Statistics::m_databaseTriangleBufferUpdates = 0;
int P_Statistics::m_usedOutputTriangleBuffers = 0;
int P_Statistics::m_clippedPlanesObject = 0;
int P_Statistics::m_verticesInViewVolume = 0;
int P_Statistics::m_verticesTransformed = 0;
int P_Statistics::sm_iNumSetRenderStateRequests = 0;
int P_Statistics::sm_iNumSetRenderStateCalls = 0;
int P_Statistics::sm_iNumSetTextureStageStateRequests = 0;
int P_Statistics::sm_iNumSetTextureStageStateCalls = 0;
int P_Statistics::sm_iNumSetVertexShaderRequests = 0;
int P_Statistics::sm_iNumSetVertexShaderCalls = 0;
int P_Statistics::sm_iNumSetPixelShaderRequests = 0;
int P_Statistics::sm_iNumSetPixelShaderCalls = 0;
// reset() leaves the three timers alone and clears only the float times below.
O_Timer P_Statistics::m_frameTimer;
O_Timer P_Statistics::m_vertexBufferLockTimer;
O_Timer P_Statistics::m_triangleBufferLockTimer;
float P_Statistics::m_vertexBufferLockTime = 0.0f;
float P_Statistics::m_triangleBufferLockTime = 0.0f;
float P_Statistics::m_swapTime = 0.0f;

void P_Statistics::reset()
{
    // The counters are separate statics, so they are cleared through a list of their addresses. A
    // new counter must be added here too, or it keeps growing from frame to frame. The two
    // video-memory gauges are absent because they are recomputed below.
    for (int* counter : {&m_polygonsInViewVolume,
                         &m_polygonsRendered,
                         &m_primitivesInViewVolume,
                         &m_primitivesRendered,
                         &m_polygonsSorted,
                         &m_objectsInViewVolume,
                         &m_lightsInViewVolume,
                         &m_textureChanges,
                         &m_materialChanges,
                         &m_textureUploads,
                         &m_textureRemoves,
                         &m_boundingVolumeUpdates,
                         &m_vertexNormalUpdates,
                         &m_databaseVertexBufferCount,
                         &m_outputVertexBufferCount,
                         &m_vertexBufferAllocations,
                         &m_databaseVertexBufferUpdates,
                         &m_usedOutputVertexBuffers,
                         &m_databaseTriangleBufferCount,
                         &m_outputTriangleBufferCount,
                         &m_triangleBufferAllocations,
                         &m_databaseTriangleBufferUpdates,
                         &m_usedOutputTriangleBuffers,
                         &m_clippedPlanesObject,
                         &m_verticesInViewVolume,
                         &m_verticesTransformed,
                         &sm_iNumSetRenderStateRequests,
                         &sm_iNumSetRenderStateCalls,
                         &sm_iNumSetTextureStageStateRequests,
                         &sm_iNumSetTextureStageStateCalls,
                         &sm_iNumSetVertexShaderRequests,
                         &sm_iNumSetVertexShaderCalls,
                         &sm_iNumSetPixelShaderRequests,
                         &sm_iNumSetPixelShaderCalls}) {
        *counter = 0;
    }
    // These are floats and cannot go through the int pointers above.
    m_vertexBufferLockTime = 0.0f;
    m_triangleBufferLockTime = 0.0f;
    m_swapTime = 0.0f;

    // The gauges describe what is on the device now, not what happened during a frame, so they are
    // rebuilt from zero. Two maps on the device with sizes 1000 and 500 give a count of 2 and an
    // amount of 1500.
    m_videoMemoryTextureCount = 0;
    m_videoMemoryTextureAmount = 0;
    for (P_Map* map = P_Map::getFirstMap(); map; map = P_Map::getNextMap(map)) {
        // Cleared whatever the map's state, since the getRendered functions look at the use
        // counter alone.
        map->m_useCounter = 0;
        if (map->getState() == P_Map::STATE_ON_DEVICE) {
            ++m_videoMemoryTextureCount;
            m_videoMemoryTextureAmount += static_cast<int>(map->getSize());
        }
    }
}

int P_Statistics::getRenderedTextureCount()
{
    int count = 0;
    for (const P_Map* map = P_Map::getFirstMap(); map; map = P_Map::getNextMap(map)) {
        // Counts maps, not uses: use counters of 0, 3 and 1 give 2.
        count += map->m_useCounter > 0 ? 1 : 0;
    }
    return count;
}

int P_Statistics::getRenderedTextureAmount()
{
    int amount = 0;
    for (const P_Map* map = P_Map::getFirstMap(); map; map = P_Map::getNextMap(map)) {
        // A used map adds its size once, however often it was used: sizes 1000 and 500 with use
        // counters 3 and 0 give 1000. The map's state is not consulted, so a listed map that was
        // used and has since left the device still counts.
        amount += map->m_useCounter > 0 ? static_cast<int>(map->getSize()) : 0;
    }
    return amount;
}
