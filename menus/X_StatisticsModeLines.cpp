// The statistics overlay's lines as each frame writes them, and its SM_ switches.
#include "menus/X_StatisticsMode.h"

#include "messages/X_MessageReceiver.h"
#include "modes/X_VideoInterface.h"
#include "runtime/X_LevelRuntimeRoomStatistics.h"

#include "O_Memory.h"
#include "P_BitmapInterface.h"
#include "P_Text.h"
#include "S_Listener.h"
#include "S_Sound.h"

using Group = X_StatisticsMode::Group;

// Each registration ties one message class to an instantiation of onEnable, which passes the
// message's flag to enableGroup. The three write methods fill the texts from the renderer's
// counters, the sound channels and the level's room statistics. Renderer and sound lines are
// tested for visibility one by one, the runtime lines as a block through their first line. The
// memory line carries state from one write to the next, because it prints differences rather than
// totals.
X_REGISTER_MESSAGE_RECEIVER(X_StatisticsMode, X_StatisticsModeMessage_EnableFPS,
                            (&X_StatisticsMode::onEnable<Group::Fps, X_StatisticsModeMessage_EnableFPS>), nullptr);
// The parentheses around the member pointer are needed: the preprocessor does not treat angle
// brackets as grouping, so the comma between the two template arguments would otherwise split the
// macro argument.
X_REGISTER_MESSAGE_RECEIVER(
    X_StatisticsMode, X_StatisticsModeMessage_EnableExtendedFPS,
    (&X_StatisticsMode::onEnable<Group::ExtendedFps, X_StatisticsModeMessage_EnableExtendedFPS>), nullptr);
X_REGISTER_MESSAGE_RECEIVER(
    X_StatisticsMode, X_StatisticsModeMessage_EnableTextureStatistics,
    (&X_StatisticsMode::onEnable<Group::Textures, X_StatisticsModeMessage_EnableTextureStatistics>), nullptr);
X_REGISTER_MESSAGE_RECEIVER(
    X_StatisticsMode, X_StatisticsModeMessage_EnablePolygonStatistics,
    (&X_StatisticsMode::onEnable<Group::Polygons, X_StatisticsModeMessage_EnablePolygonStatistics>), nullptr);
X_REGISTER_MESSAGE_RECEIVER(
    X_StatisticsMode, X_StatisticsModeMessage_EnableObjectStatistics,
    (&X_StatisticsMode::onEnable<Group::Objects, X_StatisticsModeMessage_EnableObjectStatistics>), nullptr);
X_REGISTER_MESSAGE_RECEIVER(X_StatisticsMode, X_StatisticsModeMessage_EnableSoundStatistics,
                            (&X_StatisticsMode::onEnable<Group::Sound, X_StatisticsModeMessage_EnableSoundStatistics>),
                            nullptr);
X_REGISTER_MESSAGE_RECEIVER(
    X_StatisticsMode, X_StatisticsModeMessage_EnablePrimitiveStatistics,
    (&X_StatisticsMode::onEnable<Group::Primitives, X_StatisticsModeMessage_EnablePrimitiveStatistics>), nullptr);
X_REGISTER_MESSAGE_RECEIVER(
    X_StatisticsMode, X_StatisticsModeMessage_EnableMemoryStatistics,
    (&X_StatisticsMode::onEnable<Group::Memory, X_StatisticsModeMessage_EnableMemoryStatistics>), nullptr);
X_REGISTER_MESSAGE_RECEIVER(X_StatisticsMode, X_StatisticsModeMessage_EnableCoderStatistics,
                            (&X_StatisticsMode::onEnable<Group::Coder, X_StatisticsModeMessage_EnableCoderStatistics>),
                            nullptr);
X_REGISTER_MESSAGE_RECEIVER(
    X_StatisticsMode, X_StatisticsModeMessage_EnableRuntimeObject,
    (&X_StatisticsMode::onEnable<Group::RuntimeObjects, X_StatisticsModeMessage_EnableRuntimeObject>), nullptr);

namespace {
// Turns byte counts into the MB figures of the texture line: 1572864 bytes print as 1.50MB.
constexpr float kBytesPerMegabyte = 1048576.0f;
// 180 divided by pi. The field of view is kept in radians and converted for display only, so
// 1.5707964 prints as 90.00.
constexpr float kDegreesPerRadian = 57.295776f;

// The share of the engine's frame a time took, in percent; a frame of no time has no shares.
float percentOfEngineFrame(float seconds, float frameTime)
{
    // A time of 0.002 s in a frame of 0.016 s gives 12.5. Without the test, a zero frame time
    // would put infinity or NaN into the printed line.
    return frameTime != 0.0f ? seconds * 100.0f / frameTime : 0.0f;
}

// Gives the text back only if it exists and is visible, so a caller can test and bind it in one
// if. Null covers a line that has not been made, and a hidden line keeps its old text without the
// cost of formatting.
P_Text* shownStatisticsLine(P_Text* text)
{
    return text && text->isVisible() ? text : nullptr;
}
} // namespace

// The renderer is dereferenced without a test, so there must be one whenever this runs. Each line
// has its own visibility check, so the lines can be shown in any combination.
void X_StatisticsMode::writeRendererLines()
{
    const X_VideoInterface& r = *getRenderer();
    if (P_Text* text = shownStatisticsLine(getLine(Line::TrianglesProcessed))) {
        text->printf("Tris proc.: %d  sorted: %d", r.getPolygonsInViewVolume(), r.getPolygonsSorted());
    }
    if (P_Text* text = shownStatisticsLine(getLine(Line::TrianglesRendered))) {
        text->printf("Tris rend.: %d", r.getPolygonsRendered());
    }
    if (P_Text* text = shownStatisticsLine(getLine(Line::PrimitivesProcessed))) {
        text->printf("Prim proc.:%3d (avg. %.1f tris)", r.getPrimitivesInViewVolume(),
                     r.getPolygonsPerPrimitiveInViewVolume());
    }
    if (P_Text* text = shownStatisticsLine(getLine(Line::PrimitivesRendered))) {
        text->printf("Prim rend.:%3d (avg. %.1f tris)", r.getPrimitivesRendered(), r.getPolygonsPerPrimitiveRendered());
    }
    if (P_Text* text = shownStatisticsLine(getLine(Line::TexturesUsed))) {
        text->printf("Tex Used #%d %.2fMB VidMem #%d %.2fMB", r.getRenderedTextureCount(),
                     float(r.getRenderedTextureAmount()) / kBytesPerMegabyte, r.getVideoMemoryTextureCount(),
                     float(r.getVideoMemoryTextureAmount()) / kBytesPerMegabyte);
    }
    if (P_Text* text = shownStatisticsLine(getLine(Line::ObjectsAndLights))) {
        text->printf("Objects %d, Lights %d", r.getObjectsInViewVolume(), r.getLightsInViewVolume());
    }
    // These three values are members set through setPlaneInfo, not counters of the renderer, so
    // the line is only as current as the last such call.
    if (P_Text* text = shownStatisticsLine(getLine(Line::CameraPlanes))) {
        text->printf("Front %.2f, Back %.2f, FOV %.2f", m_frontPlane, m_backPlane, m_fieldOfView * kDegreesPerRadian);
    }
    if (P_Text* text = shownStatisticsLine(getLine(Line::TextureChanges))) {
        text->printf("Tex %d, Mat %d changes", r.getTextureChanges(), r.getMaterialChanges());
    }
    if (P_Text* text = shownStatisticsLine(getLine(Line::Memory))) {
        // Both totals are read once, before printf, and the same values are stored afterwards.
        // Allocations made by the formatting itself therefore count towards the next difference
        // instead of being lost.
        const std::int64_t news = O_Memory::getNewCount();
        const std::int64_t deletes = O_Memory::getDeleteCount();
        // The subtraction is done in 64 bits and only the result is narrowed, so the totals may
        // outgrow an int as long as the difference fits. With 1000 stored and 1250 read, the line
        // shows 250 allocs.
        text->printf("Mem: %d allocs, %d frees", static_cast<int>(news - m_lastNewCount),
                     static_cast<int>(deletes - m_lastDeleteCount));
        // Stored only when the line is written: while it is hidden this block is skipped, and the
        // differences go on growing.
        m_lastNewCount = news;
        m_lastDeleteCount = deletes;
    }
    if (P_Text* text = shownStatisticsLine(getCoderLine(0))) {
        text->printf("VB: alloc%d DB%d DBupdate%d OP%d OPused%d", r.getVertexBufferAllocations(),
                     r.getDatabaseVertexBufferCount(), r.getDatabaseVertexBufferUpdates(),
                     r.getOutputVertexBufferCount(), r.getUsedOutputVertexBuffers());
    }
    if (P_Text* text = shownStatisticsLine(getCoderLine(1))) {
        text->printf("TB: alloc%d DB%d DBupdate%d OP%d OPused%d", r.getTriangleBufferAllocations(),
                     r.getDatabaseTriangleBufferCount(), r.getDatabaseTriangleBufferUpdates(),
                     r.getOutputTriangleBufferCount(), r.getUsedOutputTriangleBuffers());
    }
    // In each pair the requests stand before the slash and the calls after it: VS 120/45 means 120
    // requests and 45 calls.
    if (P_Text* text = shownStatisticsLine(getCoderLine(2))) {
        text->printf("Updates: BV %d VN %d Handle changes : VS %d/%d PS %d/%d", r.getBoundingVolumeUpdates(),
                     r.getVertexNormalUpdates(), r.getSetVertexShaderRequests(), r.getSetVertexShaderCalls(),
                     r.getSetPixelShaderRequests(), r.getSetPixelShaderCalls());
    }
    if (P_Text* text = shownStatisticsLine(getCoderLine(3))) {
        // Read once, so the three shares have the same divisor. A lock time of 0.004 s in a frame
        // of 0.020 s shows as 20.0%.
        const float frame = r.getFrameTime();
        text->printf("VBLock %5.1f%% TBLock %5.1f%% Swap %5.1f%% SetRS %d/%d SetTSS %d/%d ",
                     percentOfEngineFrame(r.getVertexBufferLockTime(), frame),
                     percentOfEngineFrame(r.getTriangleBufferLockTime(), frame),
                     percentOfEngineFrame(r.getSwapTime(), frame), r.getSetRenderStateRequests(),
                     r.getSetRenderStateCalls(), r.getSetTextureStageStateRequests(), r.getSetTextureStageStateCalls());
    }
}

// The range of channels follows from the lines that exist, not from a fresh count: 33 lines cover
// channels 0 to 31. With no lines, or with the heading alone, the loop does not run.
void X_StatisticsMode::writeSoundLines()
{
    // Line 0 keeps its "Sounds:"; channel c is line c + 1. No line break at the end: a text anchored at its
    // bottom would stand a line higher for it.
    for (int c = 0; c + 1 < getSoundLineCount(); ++c) {
        P_Text* text = shownStatisticsLine(getSoundLine(c + 1));
        if (!text) {
            continue;
        }
        // A channel without a sound is rewritten too, so the name of a sound that has ended does
        // not stay on screen.
        if (const S_Sound* sound = S_Listener::getSoundOnChannel(c)) {
            text->printf("#%i: %s (P = %6.2f)", c, sound->getFileName(), sound->getInternalPriority());
        } else {
            text->printf("#%i: --", c);
        }
    }
}

// The first line's visibility stands for the whole group. While no line exists nothing is written
// or made here, so the first one has to come from elsewhere.
void X_StatisticsMode::writeRuntimeLines()
{
    if (m_runtimeLines.empty() || !m_runtimeLines.front()->isVisible()) {
        return;
    }
    const X_LevelRuntimeRoomStatistics& statistics = getRoomStatistics();
    // Matched with kLabels by index, so an entry added, removed or moved here needs the same
    // change there. A label left out would be a null pointer handed to %s.
    const int values[kRuntimeLines] = {
        statistics.getObjectsRendered(),         statistics.getObjectsInRoom(),
        statistics.getDynamicCollisionChecks(),  statistics.getCollidableObjectsInRoom(),
        statistics.getMovementListenersInRoom(), statistics.getLevelRooms(),
    };
    static constexpr const char* kLabels[kRuntimeLines] = {
        "RuntimeObjectsRendered: ",
        "ObjectsInCameraRoom: ",
        "TotalObjectsThatCheckedDynamicCollisions: ",
        "CollidableObjectsInCameraRoom: ",
        "MovementListenersInCameraRoom: ",
        "LevelRooms: ",
    };
    for (int i = 0; i < kRuntimeLines; ++i) {
        if (i == getRuntimeLineCount()) {
            m_runtimeLines.push_back(
                makeText(m_runtimeX, m_runtimeY + float(i) * m_lineStep, P_BitmapInterface::REFERENCE_BOTTOM_LEFT));
        }
        m_runtimeLines[static_cast<std::size_t>(i)]->printf("%s%i", kLabels[i], values[i]);
    }
}
