#pragma once

// Per-frame counters of the engine and the render driver. Every counter is reset by reset() at the start of
// a frame; the renderer snapshots them afterwards. Main thread only.

#include "O_Timer.h"

class P_Statistics
{
public:
    // Zeroes every counter (the driver's state-cache counters too) and the per-frame times; the video-memory
    // gauges are recounted from the maps that are on the device.
    static void reset();

    static void addPolygonsRendered(int n) { m_polygonsRendered += n; }
    static void addPolygonsInViewVolume(int n) { m_polygonsInViewVolume += n; }

    // Textures drawn this frame (maps whose use counter rose since reset) and their bytes.
    static int getRenderedTextureCount();
    static int getRenderedTextureAmount();

    static int m_polygonsInViewVolume;
    static int m_polygonsRendered;
    static int m_primitivesInViewVolume;
    static int m_primitivesRendered;
    static int m_polygonsSorted;
    static int m_objectsInViewVolume;
    static int m_lightsInViewVolume;
    static int m_textureChanges;
    static int m_materialChanges;
    static int m_textureUploads;
    static int m_textureRemoves;
    static int m_videoMemoryTextureCount;
    static int m_videoMemoryTextureAmount;
    static int m_boundingVolumeUpdates;
    static int m_vertexNormalUpdates;
    static int m_databaseVertexBufferCount;
    static int m_outputVertexBufferCount;
    static int m_vertexBufferAllocations;
    static int m_databaseVertexBufferUpdates;
    static int m_usedOutputVertexBuffers;
    static int m_databaseTriangleBufferCount;
    static int m_outputTriangleBufferCount;
    static int m_triangleBufferAllocations;
    static int m_databaseTriangleBufferUpdates;
    static int m_usedOutputTriangleBuffers;
    static int m_clippedPlanesObject;
    static int m_verticesInViewVolume;
    static int m_verticesTransformed;

    static int sm_iNumSetRenderStateRequests;
    static int sm_iNumSetRenderStateCalls;
    static int sm_iNumSetTextureStageStateRequests;
    static int sm_iNumSetTextureStageStateCalls;
    static int sm_iNumSetVertexShaderRequests;
    static int sm_iNumSetVertexShaderCalls;
    static int sm_iNumSetPixelShaderRequests;
    static int sm_iNumSetPixelShaderCalls;

    // The frame timer is sampled once per P_Driver::beginScene; its delta is the frame time. Tests replace it
    // with a timer on their own clock.
    static O_Timer m_frameTimer;
    static O_Timer m_vertexBufferLockTimer;
    static O_Timer m_triangleBufferLockTimer;
    static float m_vertexBufferLockTime;   // seconds this frame
    static float m_triangleBufferLockTime; // seconds this frame
    static float m_swapTime;               // seconds of the last swap
};
