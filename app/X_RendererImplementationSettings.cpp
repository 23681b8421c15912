/*
 * Converts four settings in the range 0 to 1 into engine parameters, stores them in the
 * application profile, copies the engine's counters and shrinks texture maps. Loading goes through
 * the same setters as a live change, so a stored value is range-checked and applied in one step.
 * Saving writes the fields those setters left behind. The snapshot and the scaling callback share
 * no state with the settings.
 */
#include "X_RendererImplementation.h"

#include "app/Duskfall_FrameTimeRing.h"

#include "P_Driver.h"
#include "P_LODObject.h"
#include "P_Map.h"
#include "P_Statistics.h"

#include <afxwin.h>

#include <algorithm>
#include <cmath>

// Truncated from the fractions the settings were designed around (0.7142857 gives a ring of six frames).
const int X_RendererImplementation::kDefaultFramerateSmoothness = static_cast<int>(7142.857f);
const int X_RendererImplementation::kDefaultMipmapBias = static_cast<int>(5000.0f);
// Truncated to 3333, which setLODBias() turns into a range multiplier just under 1.
const int X_RendererImplementation::kDefaultLODBias = static_cast<int>(3333.333f);
const int X_RendererImplementation::kDefaultGamma = static_cast<int>(3000.0f);

// Both details start at 2, so no map is scaled until a lower one is set.
X_RendererImplementation::MapScalingCallback X_RendererImplementation::sm_mapScalingCallback;

namespace {
constexpr const char* kRendererVideoSection = "Video Settings";
constexpr float kStoredScale = 10000.0f;
constexpr float kFromStored = 0.0001f;

bool inUnitRange(float value)
{
    return value >= 0.0f && value <= 1.0f; // false for NaN too
}

// Replaces an out-of-range value by the default instead of clamping it: a gamma of 1.2 gives 0.3,
// not 1.
float orDefault(float value, int storedDefault)
{
    return inUnitRange(value) ? value : static_cast<float>(storedDefault) * kFromStored;
}

// Stored values and ring sizes round half to even, as the default rounding mode does.
int roundToInt(float value)
{
    return static_cast<int>(std::lrint(value));
}

// The lower bound keeps a side of 1 at 1, where the division would give 0.
int halved(int side)
{
    return std::max(side / 2, 1);
}
} // namespace

// The ring gets 1 to 8 frames; the default 0.7142 gives 4.9994, rounded to 5, plus 1. Without a
// ring the value is only remembered.
void X_RendererImplementation::setFramerateSmoothness(float value)
{
    m_framerateSmoothness = orDefault(value, kDefaultFramerateSmoothness);
    if (m_frameTimeRing) {
        m_frameTimeRing->reset(roundToInt(m_framerateSmoothness * 7.0f) + 1);
    }
}

// The scale is inverted: 0 gives an engine bias of 1, 0.5 gives 0 and 1 gives -1.
void X_RendererImplementation::setMipmapBias(float value)
{
    m_mipmapBias = orDefault(value, kDefaultMipmapBias);
    const float bias = (1.0f - m_mipmapBias) * 2.0f - 1.0f;
    P_Map::m_defaultLODBias = bias;
    // Changing the default alone would leave the maps already in the engine's list with their old
    // bias.
    for (P_Map* map = P_Map::getFirstMap(); map; map = P_Map::getNextMap(map)) {
        map->m_lodBias = bias;
    }
}

// The range 0 to 1 becomes a multiplier of 0.5 to 2.
void X_RendererImplementation::setLODBias(float value)
{
    m_lodBias = orDefault(value, kDefaultLODBias);
    P_LODObject::setRangeMultiplier(m_lodBias * 1.5f + 0.5f);
}

// The driver receives 0.2 to 3. Without a selected driver only the field changes, so a stored
// gamma reaches the driver only if the settings are loaded after it is selected.
void X_RendererImplementation::setGamma(float value)
{
    m_gamma = orDefault(value, kDefaultGamma);
    if (m_driver) {
        m_driver->setGamma(m_gamma * 2.8f + 0.2f);
    }
}

void X_RendererImplementation::loadVideoSettings()
{
    CWinApp* app = AfxGetApp();
    // With a version below 1, or none, the entries are ignored and the defaults apply.
    const bool stored =
        app && static_cast<int>(app->GetProfileInt(kRendererVideoSection, "Video Settings Version", 0)) >= 1;
    // GetProfileInt() returns an unsigned number; the cast to int keeps a stored -1 negative, so
    // the setter replaces it by the default.
    const auto value = [&](const char* entry, int fallback) {
        return static_cast<float>(stored ? static_cast<int>(app->GetProfileInt(kRendererVideoSection, entry, fallback))
                                         : fallback) *
               kFromStored;
    };
    setFramerateSmoothness(value("Framerate Smoothness", kDefaultFramerateSmoothness));
    setMipmapBias(value("Mipmap Bias", kDefaultMipmapBias));
    setLODBias(value("LOD Bias", kDefaultLODBias));
    setGamma(value("Gamma", kDefaultGamma));
    // Lets saveVideoSettings() write; before a load the fields may still hold their initial zeros.
    m_videoSettingsLoaded = true;
}

void X_RendererImplementation::saveVideoSettings()
{
    CWinApp* app = AfxGetApp();
    if (!m_videoSettingsLoaded || !app) {
        return;
    }
    app->WriteProfileInt(kRendererVideoSection, "Video Settings Version", 1);
    app->WriteProfileInt(kRendererVideoSection, "Framerate Smoothness",
                         roundToInt(m_framerateSmoothness * kStoredScale));
    app->WriteProfileInt(kRendererVideoSection, "Mipmap Bias", roundToInt(m_mipmapBias * kStoredScale));
    app->WriteProfileInt(kRendererVideoSection, "LOD Bias", roundToInt(m_lodBias * kStoredScale));
    app->WriteProfileInt(kRendererVideoSection, "Gamma", roundToInt(m_gamma * kStoredScale));
}

// Copies the engine's static counters, so the getters keep returning the same figures while the
// engine goes on counting.
void X_RendererImplementation::takeStatisticsSnapshot()
{
    using S = P_Statistics;
    Statistics& s = m_statistics;
    s.polygonsInViewVolume = S::m_polygonsInViewVolume;
    s.polygonsRendered = S::m_polygonsRendered;
    s.primitivesInViewVolume = S::m_primitivesInViewVolume;
    s.primitivesRendered = S::m_primitivesRendered;
    s.polygonsSorted = S::m_polygonsSorted;
    // A frame without primitives has no average.
    s.polygonsPerPrimitiveInViewVolume =
        s.primitivesInViewVolume ? float(s.polygonsInViewVolume) / float(s.primitivesInViewVolume) : 0.0f;
    // Divides the counts copied above, so those must come first: 1200 polygons in 40 primitives
    // give 30.
    s.polygonsPerPrimitiveRendered =
        s.primitivesRendered ? float(s.polygonsRendered) / float(s.primitivesRendered) : 0.0f;
    s.renderedTextureAmount = S::getRenderedTextureAmount();
    s.renderedTextureCount = S::getRenderedTextureCount();
    s.objectsInViewVolume = S::m_objectsInViewVolume;
    s.lightsInViewVolume = S::m_lightsInViewVolume;
    s.textureChanges = S::m_textureChanges;
    s.materialChanges = S::m_materialChanges;
    s.textureUploads = S::m_textureUploads;
    s.textureRemoves = S::m_textureRemoves;
    s.videoMemoryTextureCount = S::m_videoMemoryTextureCount;
    s.videoMemoryTextureAmount = S::m_videoMemoryTextureAmount;
    s.boundingVolumeUpdates = S::m_boundingVolumeUpdates;
    s.vertexNormalUpdates = S::m_vertexNormalUpdates;
    s.databaseVertexBufferCount = S::m_databaseVertexBufferCount;
    s.outputVertexBufferCount = S::m_outputVertexBufferCount;
    s.vertexBufferAllocations = S::m_vertexBufferAllocations;
    s.databaseVertexBufferUpdates = S::m_databaseVertexBufferUpdates;
    s.usedOutputVertexBuffers = S::m_usedOutputVertexBuffers;
    s.databaseTriangleBufferCount = S::m_databaseTriangleBufferCount;
    s.outputTriangleBufferCount = S::m_outputTriangleBufferCount;
    s.triangleBufferAllocations = S::m_triangleBufferAllocations;
    s.databaseTriangleBufferUpdates = S::m_databaseTriangleBufferUpdates;
    s.usedOutputTriangleBuffers = S::m_usedOutputTriangleBuffers;
    s.setRenderStateRequests = S::sm_iNumSetRenderStateRequests;
    s.setRenderStateCalls = S::sm_iNumSetRenderStateCalls;
    s.setTextureStageStateRequests = S::sm_iNumSetTextureStageStateRequests;
    s.setTextureStageStateCalls = S::sm_iNumSetTextureStageStateCalls;
    s.setVertexShaderRequests = S::sm_iNumSetVertexShaderRequests;
    s.setVertexShaderCalls = S::sm_iNumSetVertexShaderCalls;
    s.setPixelShaderRequests = S::sm_iNumSetPixelShaderRequests;
    s.setPixelShaderCalls = S::sm_iNumSetPixelShaderCalls;
    s.frameTime = S::m_frameTimer.getDelta();
    s.vertexBufferLockTime = S::m_vertexBufferLockTime;
    s.triangleBufferLockTime = S::m_triangleBufferLockTime;
    s.swapTime = S::m_swapTime;
}

void X_RendererImplementation::MapScalingCallback::scaleMap(P_Map* map, int, int& width, int& height)
{
    constexpr int kSmallSide = 32;
    switch (map->m_mapKind) {
    case 0:
    case 2: {
        const int detail = map->m_mapKind == 2 ? m_levelTextureDetail : m_otherTextureDetail;
        // Low detail tests each side separately: 256x32 becomes 128x32, and a side of 33 becomes
        // 16.
        if (detail == 0) {
            width = width > kSmallSide ? width / 2 : width;
            height = height > kSmallSide ? height / 2 : height;
        } else if (detail == 1) {
            // Medium detail halves one side, the width on a tie: 256x256 becomes 128x256.
            int& larger = width >= height ? width : height;
            larger = larger > kSmallSide ? larger / 2 : larger;
        }
        break;
    }
    case 5:
        // Weapon textures shrink whatever their size, but a side never reaches 0.
        if (m_otherTextureDetail == 0) {
            width = halved(width);
            height = halved(height);
        } else if (m_otherTextureDetail == 1) {
            // Medium detail halves the height even where the width is larger.
            height = halved(height);
        }
        break;
    default:
        break;
    }
}
