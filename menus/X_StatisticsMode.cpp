/*
 * Runs an overlay of statistics texts, placed by the "general" block of a script. initialize()
 * takes down what an earlier call made, then load() reads the block, makes font, scene and camera,
 * and has makeLines() create the texts with just the frame rate group switched on. Each update()
 * records the frame's delta and rate and rewrites the frame rate lines at a limited pace. render()
 * takes the renderer's snapshot, has the other lines written and then draws the scene. The font
 * and the scene must outlive the texts, which sets the order both of loading and of taking down.
 */
#include "menus/X_StatisticsMode.h"

#include "cameras/X_Camera.h"
#include "modes/X_VideoInterface.h"

#include "messages/X_ObjectIDImplementation.h"

#include "G_Color.h"
#include "O_Compat.h"
#include "O_Memory.h"
#include "O_Script.h"
#include "P_BitmapInterface.h"
#include "P_Font.h"
#include "P_Scene.h"
#include "P_Text.h"
#include "S_Listener.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {
constexpr const char* kStatisticsObjectName = "X_StatisticsMode";
constexpr const char* kStatisticsMemoryScope = "X_StatisticsMode";
constexpr unsigned kStatisticsFileNameCapacity = 260;
// One step is 80 milliseconds; update() compares step numbers to decide whether to rewrite the
// frame rate lines.
constexpr float kTextUpdatesPerSecond = 12.5f;
constexpr float kShortestFrameDelta = 0.0001f; // seconds; shorter frames count as none in the mean
constexpr int kInitialFPSRingCapacity = 4;

using Line = X_StatisticsMode::Line;

// Does not return: it raises the mode's bad value exception with the script's name and the key, so
// callers need no path after it.
[[noreturn]] void refuseStatisticsValue(const O_Script& script, const char* key, const char* problem)
{
    O_Exception::raise<X_StatisticsModeException_BadValue>("%s: key \"%s\" in block [general]: %s",
                                                           script.getScriptName(), key, problem);
}
} // namespace

// The "general" block as read.
struct X_StatisticsMode::Settings
{
    char filename[kStatisticsFileNameCapacity] = {};
    char alphaFilename[kStatisticsFileNameCapacity] = {};
    float averagedFrames = 0.0f;
    // Indexed by Line, like m_lines. The script type fills three floats, of which makeLines() uses
    // the first two as x and y.
    float lines[kLineCount][3] = {};
    float runtimeObjects[3] = {};
    float sound[3] = {};
    float coder[3] = {};
};

// The ring has entries from the start because update() indexes it and takes a remainder by its
// size. The rates are reset here directly, as deinitialize() does so only after a load.
X_StatisticsMode::X_StatisticsMode() : m_fpsRing(kInitialFPSRingCapacity, 0.0f)
{
    resetFrameRate();
    deinitialize();
}

X_StatisticsMode::~X_StatisticsMode()
{
    deinitialize();
}

void X_StatisticsMode::initialize(O_Script& script, X_VideoInterface* renderer, X_AudioImplementation* audio,
                                  HINSTANCE instance, HWND window)
{
    deinitialize();
    try {
        X_OverlaidModeBase::reinit(renderer, audio, instance, window);
        // A load that fails halfway is taken down by the handler below, and the same exception
        // goes on to the caller.
        load(script);
    } catch (O_Exception*) {
        deinitialize();
        throw;
    }
}

void X_StatisticsMode::deinitialize()
{
    // Without a load there is nothing to drop here, while the base is shut down on each call.
    if (m_loaded) {
        // The texts draw with the font and sit in the scene: they go first.
        m_lines = {};
        m_coderLines = {};
        m_soundLines.clear();
        m_runtimeLines.clear();
        m_font.reset();
        m_camera.reset();
        m_scene.reset();
        // load() sets m_loaded before it has an ID, so a failure in between arrives here without a
        // valid one.
        if (m_objectID.isValid()) {
            X_ObjectIDImplementation<X_StatisticsMode>::instance().freeID(m_objectID);
        }
        m_objectID.invalidate();
        m_loaded = false;
        resetFrameRate();
        m_frontPlane = m_backPlane = m_fieldOfView = 0.0f;
    }
    X_OverlaidModeBase::deinit();
}

void X_StatisticsMode::resetFrameRate()
{
    // The largest float lets the first measured rate become the minimum, just as 0 lets it become
    // the maximum.
    m_minimumFPS = std::numeric_limits<float>::max();
    m_maximumFPS = 0.0f;
    std::fill(m_fpsRing.begin(), m_fpsRing.end(), 0.0f);
    m_fpsWriteIndex = 0;
    m_fpsFillCount = 0;
    m_deltaHistory.fill(0.0f);
    m_deltaHistoryCount = 0;
    // A time before the clock's start, so that the first update falls in another step and writes
    // the lines at once: -1 gives step -12, time 0 gives step 0.
    m_lastTextUpdate = -1.0f;
    m_currentFPS = 0.0f;
}

void X_StatisticsMode::load(O_Script& script)
{
    const O_MemoryScope scope(kStatisticsMemoryScope);
    // Set before anything is acquired, since deinitialize() cleans up only when it is set.
    m_loaded = true;
    auto& pool = X_ObjectIDImplementation<X_StatisticsMode>::instance();
    m_objectID = pool.allocateID(this);
    pool.setName(m_objectID.getObjectNumber(), kStatisticsObjectName);

    static const O_Script::Blocks blocks[] = {{"general", 1, 1}, {}};
    script.blockCheck(blocks, false);
    Settings s;
    using S = O_Script;
    const char* origin = "(0,0,0)";
    // Each position is stored at the index of its Line value, where makeLines() looks it up, so
    // the order of these entries need not follow the enum.
    const O_Script::Variables variables[] = {
        {"filename", s.filename, nullptr, S::t_string, kStatisticsFileNameCapacity},
        {"alphaFilename", s.alphaFilename, "", S::t_string, kStatisticsFileNameCapacity},
        {"AveragedFrames", &s.averagedFrames, nullptr, S::t_float},
        {"runtimeObjectPosition", s.runtimeObjects, origin, S::t_float3},
        {"fpsPosition", s.lines[int(Line::Fps)], origin, S::t_float3},
        {"fpsExtPosition", s.lines[int(Line::ExtendedFps)], origin, S::t_float3},
        {"polygonsInViewconePosition", s.lines[int(Line::TrianglesProcessed)], origin, S::t_float3},
        {"trianglesRenderedPosition", s.lines[int(Line::TrianglesRendered)], origin, S::t_float3},
        {"renderedTextureAmountPosition", s.lines[int(Line::TexturesUsed)], origin, S::t_float3},
        {"objectsInViewVolumePosition", s.lines[int(Line::ObjectsAndLights)], origin, S::t_float3},
        {"soundStatisticsPosition", s.sound, origin, S::t_float3},
        {"primitivesInViewVolumePosition", s.lines[int(Line::PrimitivesProcessed)], origin, S::t_float3},
        {"primitivesRenderedPosition", s.lines[int(Line::PrimitivesRendered)], origin, S::t_float3},
        {"textureChangesPosition", s.lines[int(Line::TextureChanges)], origin, S::t_float3},
        {"memoryStatPosition", s.lines[int(Line::Memory)], origin, S::t_float3},
        {"coderStatPosition", s.coder, origin, S::t_float3},
        {"planeTextPosition", s.lines[int(Line::CameraPlanes)], origin, S::t_float3},
        {},
    };
    script.parse(variables, "general", 0, true);
    // Written as a negated comparison so that a NaN, which compares false with everything, is
    // refused too.
    if (!(s.averagedFrames <= kMaximumAveragedFrames)) {
        refuseStatisticsValue(script, "AveragedFrames",
                              O_STR("%g frames, at most %g", s.averagedFrames, kMaximumAveragedFrames));
    }

    try {
        // Exactly empty: the font takes the image's own alpha.
        m_font = s.alphaFilename[0] ? std::make_unique<P_Font>(s.filename, s.alphaFilename)
                                    : std::make_unique<P_Font>(s.filename);
    } catch (O_MemoryException_Allocation*) {
        // Running out of memory passes through unchanged; the handler below would report it as a
        // bad "filename".
        throw;
    } catch (O_Exception* e) {
        refuseStatisticsValue(script, "filename", e->getErrorMessage()); // the text names the picture that failed
    }
    // The scene has to exist before makeLines(), as makeText() adds each text to it.
    m_scene = std::make_unique<P_Scene>();
    m_camera = X_Camera::forAudio(getAudio());
    m_camera->addTo(m_scene.get());
    // One unit more than the font's line height, to part stacked lines; makeLines() needs it set.
    m_lineStep = static_cast<float>(m_font->getLineHeight() + 1);

    // A ring of at least one entry: fewer frames than one would leave nothing to average.
    m_fpsRing.assign(static_cast<std::size_t>(s.averagedFrames < 1.0f ? 1 : static_cast<int>(s.averagedFrames)), 0.0f);
    makeLines(s);
    // Taken at the end, so the allocations made by this load are already part of the starting
    // counts.
    m_lastNewCount = O_Memory::getNewCount();
    m_lastDeleteCount = O_Memory::getDeleteCount();
}

// The caller owns the text while the scene also refers to it. Font and scene must both be there,
// so this may run only once load() has made them.
std::unique_ptr<P_Text> X_StatisticsMode::makeText(float x, float y, int referencePoint) const
{
    auto text = std::make_unique<P_Text>(m_font.get(), referencePoint);
    text->setPosition(x, y);
    text->addTo(m_scene.get());
    return text;
}

void X_StatisticsMode::makeLines(const Settings& s)
{
    constexpr int kBottomLeft = P_BitmapInterface::REFERENCE_BOTTOM_LEFT;
    for (int i = 0; i < kLineCount; ++i) {
        m_lines[static_cast<std::size_t>(i)] = makeText(s.lines[i][0], s.lines[i][1], kBottomLeft);
    }
    for (int i = 0; i < kCoderLines; ++i) {
        m_coderLines[static_cast<std::size_t>(i)] =
            makeText(s.coder[0], s.coder[1] + float(i) * m_lineStep, kBottomLeft);
    }
    // The channels are counted once: the sound device is set up before the overlay and kept.
    const int channels = std::max(S_Listener::getChannelCount(), 0);
    // One text more than there are channels, the first being the heading. It is made even with no
    // channel, so front() below has something to return.
    for (int i = 0; i <= channels; ++i) {
        m_soundLines.push_back(makeText(s.sound[0], s.sound[1] + float(i) * m_lineStep, kBottomLeft));
    }
    m_soundLines.front()->print("Sounds:");
    // Kept because the settings end with load(), while the first runtime text is made when its
    // group is first switched on.
    m_runtimeX = s.runtimeObjects[0];
    m_runtimeY = s.runtimeObjects[1];
    for (const Group group : {Group::ExtendedFps, Group::Textures, Group::Polygons, Group::Objects, Group::Sound,
                              Group::Primitives, Group::Memory, Group::Coder, Group::RuntimeObjects}) {
        enableGroup(group, false);
    }
    enableGroup(Group::Fps, true);
}

// Restarts the minimum and maximum; the ring behind the average and the delta history keep their
// values.
void X_StatisticsMode::fadeOut(float t)
{
    m_minimumFPS = std::numeric_limits<float>::max();
    m_maximumFPS = 0.0f;
    X_OverlaidModeBase::fadeOut(t);
}

void X_StatisticsMode::update(float frameTime)
{
    X_OverlaidModeBase::update(frameTime);
    const X_TimeUpdate& clock = getTimeUpdate();

    // The rate shown is that of the frames before this one, over the last ten of them.
    float sum = 0.0f;
    for (int i = 0; i < m_deltaHistoryCount; ++i) {
        sum += m_deltaHistory[static_cast<std::size_t>(i)];
    }
    // The rate is the inverse of the mean delta: deltas of 0.01 and 0.02 give a mean of 0.015 and
    // about 66.7 frames per second. Without history, or with a mean of 0, it shows 0.
    const float mean = m_deltaHistoryCount > 0 ? sum / static_cast<float>(m_deltaHistoryCount) : 0.0f;
    m_currentFPS = mean != 0.0f ? 1.0f / mean : 0.0f;

    const float delta = clock.getDelta();
    // Moves the deltas one place towards the end, dropping the oldest of a full history. Source
    // and target overlap, so the copy has to run from the back.
    std::copy_backward(m_deltaHistory.begin(), m_deltaHistory.end() - 1, m_deltaHistory.end());
    m_deltaHistory[0] = delta < kShortestFrameDelta ? 0.0f : delta;
    m_deltaHistoryCount = std::min(m_deltaHistoryCount + 1, static_cast<int>(m_deltaHistory.size()));

    // Uses the delta as it came, without the cut-off for short frames; a delta of 0 gives rate 0
    // instead of a division by zero.
    const float rate = delta != 0.0f ? 1.0f / delta : 0.0f;
    m_fpsRing[static_cast<std::size_t>(m_fpsWriteIndex)] = rate;
    // Once the ring is full the index wraps and each new rate replaces the oldest.
    m_fpsWriteIndex = (m_fpsWriteIndex + 1) % static_cast<int>(m_fpsRing.size());
    m_fpsFillCount = std::min(m_fpsFillCount + 1, static_cast<int>(m_fpsRing.size()));
    m_minimumFPS = std::min(m_minimumFPS, rate);
    m_maximumFPS = std::max(m_maximumFPS, rate);

    // Both times are rounded to whole steps, and equal steps mean no rewrite: 1.02 and 1.05
    // seconds both give 13, 1.10 gives 14. The samples above are recorded either way.
    if (std::lrint(m_lastTextUpdate * kTextUpdatesPerSecond) == std::lrint(clock.getTime() * kTextUpdatesPerSecond)) {
        return;
    }
    writeFrameRateLines();
    m_lastTextUpdate = clock.getTime();
}

float X_StatisticsMode::getAverageFPS() const
{
    // Nothing is recorded yet after a reset, and the division below would be by zero.
    if (m_fpsFillCount == 0) {
        return 0.0f;
    }
    float sum = 0.0f;
    // The ring fills from index 0, so the first m_fpsFillCount entries are the recorded ones. This
    // averages rates, not deltas: 100 and 50 give 75, where the mean delta in update() gives about
    // 66.7.
    for (int i = 0; i < m_fpsFillCount; ++i) {
        sum += m_fpsRing[static_cast<std::size_t>(i)];
    }
    return sum / static_cast<float>(m_fpsFillCount);
}

void X_StatisticsMode::writeFrameRateLines()
{
    // Hidden lines are not formatted; one switched on gets its new text at the next rewrite.
    if (P_Text* fps = getLine(Line::Fps); fps && fps->isVisible()) {
        fps->printf("FPS: %4.2f", m_currentFPS);
    }
    if (P_Text* extended = getLine(Line::ExtendedFps); extended && extended->isVisible()) {
        extended->printf("FPS: Min %5.2f Avg %5.2f Max %5.2f", m_minimumFPS, getAverageFPS(), m_maximumFPS);
    }
}

void X_StatisticsMode::render()
{
    if (!m_loaded || !getRenderer()) {
        return;
    }
    // Taken before the overlay draws its own scene and before the lines below are written.
    getRenderer()->takeStatisticsSnapshot();
    writeRendererLines();
    writeSoundLines();
    writeRuntimeLines();
    renderScene(m_scene.get(), m_camera.get(), true, 3, G_Color(0, 0, 0, 255));
}

void X_StatisticsMode::setPlaneInfo(float frontPlane, float backPlane, float fieldOfView)
{
    m_frontPlane = frontPlane;
    m_backPlane = backPlane;
    m_fieldOfView = fieldOfView;
}

void X_StatisticsMode::showLine(Line line, bool on)
{
    // A line not made yet has no text, so switching it before a load does nothing.
    if (P_Text* text = getLine(line)) {
        text->enable(on);
    }
}

void X_StatisticsMode::enableGroup(Group group, bool on)
{
    switch (group) {
    case Group::Fps:
        showLine(Line::Fps, on);
        break;
    case Group::ExtendedFps:
        showLine(Line::ExtendedFps, on);
        break;
    case Group::Textures:
        showLine(Line::TexturesUsed, on);
        showLine(Line::TextureChanges, on);
        break;
    case Group::Polygons:
        showLine(Line::TrianglesRendered, on);
        showLine(Line::TrianglesProcessed, on);
        break;
    case Group::Objects:
        showLine(Line::ObjectsAndLights, on);
        showLine(Line::CameraPlanes, on);
        break;
    case Group::Primitives:
        showLine(Line::PrimitivesProcessed, on);
        showLine(Line::PrimitivesRendered, on);
        break;
    case Group::Memory:
        showLine(Line::Memory, on);
        break;
    case Group::Coder:
        for (const auto& text : m_coderLines) {
            // These slots are a fixed array and are null until makeLines() fills them, unlike the
            // sound lines, which are added only once made.
            if (text) {
                text->enable(on);
            }
        }
        break;
    case Group::Sound:
        for (const auto& text : m_soundLines) {
            text->enable(on);
        }
        break;
    case Group::RuntimeObjects:
        // The first text is made on demand, and only after a load, since makeText() needs the font
        // and the scene. Later calls find the list filled and just switch it.
        if (on && m_loaded && m_runtimeLines.empty()) {
            m_runtimeLines.push_back(makeText(m_runtimeX, m_runtimeY, P_BitmapInterface::REFERENCE_BOTTOM_LEFT));
        }
        for (const auto& text : m_runtimeLines) {
            text->enable(on);
        }
        break;
    }
}
