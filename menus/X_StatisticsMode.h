#pragma once

// The statistics overlay: text lines over the current mode with the frame rate, the engine's counters of the
// frame (triangles, primitives, textures, objects and lights, state changes, buffers, lock times), the
// allocations since the memory line was last written, the sound channels and the level's object counts. Each
// group of lines is switched by its SM_ message, received under the object name "X_StatisticsMode". The game's
// overlay builds it from its description and adds lines of its own. Main thread only.

#include "menus/X_StatisticsModeMessage.h"
#include "modes/X_OverlaidModeBase.h"

#include "messages/X_ObjectID.h"

#include "O_Exception.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class O_Script;
class P_Font;
class P_Scene;
class P_Text;
class X_Camera;

class X_StatisticsModeException : public O_Exception
{
};
// A value of statistics.txt the overlay cannot work with: the text names the file, the block and the key.
class X_StatisticsModeException_BadValue final : public X_StatisticsModeException
{
};

class X_StatisticsMode : public X_OverlaidModeBase
{
public:
    static constexpr float kFadeTime = 0.05f; // seconds
    static constexpr int kCoderLines = 4;
    static constexpr int kRuntimeLines = 6;
    // The FPS ring is sized by the script; beyond this it would be an allocation the file should not steer.
    static constexpr float kMaximumAveragedFrames = 10000.0f;

    // The single lines, in the order they are made.
    enum class Line
    {
        Fps,
        ExtendedFps,
        TrianglesProcessed,
        TrianglesRendered,
        TexturesUsed,
        TextureChanges,
        Memory,
        ObjectsAndLights,
        CameraPlanes,
        PrimitivesProcessed,
        PrimitivesRendered,
    };
    static constexpr int kLineCount = 11;

    // What one SM_ message switches.
    enum class Group
    {
        Fps,
        ExtendedFps,
        Textures,
        Polygons,
        Objects,
        Sound,
        Primitives,
        Memory,
        Coder,
        RuntimeObjects,
    };

    // Not loaded until initialize.
    X_StatisticsMode();
    ~X_StatisticsMode() override;

    // Reads the "general" block of the open script (its current directory holding the font) and builds the
    // lines; only the frame rate shows. The renderer and the audio are observed and outlive the overlay. Throws
    // the script's exceptions, X_StatisticsModeException_BadValue and O_MemoryException_Allocation; the overlay
    // is deinitialised then.
    void initialize(O_Script& script, X_VideoInterface* renderer, X_AudioImplementation* audio, HINSTANCE instance,
                    HWND window);
    void deinitialize();
    bool isLoaded() const { return m_loaded; }

    float getFadeInTime() override { return kFadeTime; }
    float getFadeOutTime() override { return kFadeTime; }
    // Every hide starts the frame rate's minimum and maximum afresh.
    void fadeOut(float t) override;
    // The frame rate from the mode clock; its two lines are rewritten at most 12.5 times a second.
    void update(float frameTime) override;
    // Writes every shown line from the renderer's snapshot of the frame so far, then draws them.
    void render() override;

    // The camera planes line's values: the planes and the field of view in radians.
    void setPlaneInfo(float frontPlane, float backPlane, float fieldOfView);
    void enableGroup(Group group, bool on);
    template <Group G, class M> void onEnable(const M& message) { enableGroup(G, message.isOn()); }

    float getCurrentFPS() const { return m_currentFPS; }
    float getMinimumFPS() const { return m_minimumFPS; }
    float getMaximumFPS() const { return m_maximumFPS; }
    // The mean of the filled entries of the FPS ring; 0 while it is empty.
    float getAverageFPS() const;
    int getFPSRingCapacity() const { return static_cast<int>(m_fpsRing.size()); }

    // Null while not loaded.
    P_Text* getLine(Line line) const { return m_lines[static_cast<int>(line)].get(); }
    P_Text* getCoderLine(int i) const { return m_coderLines[static_cast<std::size_t>(i)].get(); }
    int getSoundLineCount() const { return static_cast<int>(m_soundLines.size()); }
    P_Text* getSoundLine(int i) const { return m_soundLines[static_cast<std::size_t>(i)].get(); }
    int getRuntimeLineCount() const { return static_cast<int>(m_runtimeLines.size()); }
    P_Text* getRuntimeLine(int i) const { return m_runtimeLines[static_cast<std::size_t>(i)].get(); }
    X_Camera* getCamera() const { return m_camera.get(); }
    const X_ObjectID* getObjectID() const { return &m_objectID; }

protected:
    P_Font* getFont() const { return m_font.get(); }
    P_Scene* getScene() const { return m_scene.get(); }
    // A text on the overlay's font at (x, y) of the 640 x 480 screen, its reference point there, in the scene.
    std::unique_ptr<P_Text> makeText(float x, float y, int referencePoint) const;

private:
    struct Settings;

    void load(O_Script& script);
    void makeLines(const Settings& settings);
    void resetFrameRate();
    void writeFrameRateLines();
    void writeRendererLines();
    void writeSoundLines();
    void writeRuntimeLines();
    void showLine(Line line, bool on);

    std::unique_ptr<P_Font> m_font;
    std::unique_ptr<P_Scene> m_scene;
    bool m_loaded = false;
    std::unique_ptr<X_Camera> m_camera;
    std::array<std::unique_ptr<P_Text>, kLineCount> m_lines;
    std::array<std::unique_ptr<P_Text>, kCoderLines> m_coderLines;
    std::vector<std::unique_ptr<P_Text>> m_soundLines;   // "Sounds:", then one per channel counted at load
    std::vector<std::unique_ptr<P_Text>> m_runtimeLines; // made when first switched on or drawn
    float m_runtimeX = 0.0f;
    float m_runtimeY = 0.0f;
    float m_lineStep = 0.0f; // the font's height and a pixel: the spacing of multi-line groups

    float m_minimumFPS = 0.0f;
    float m_maximumFPS = 0.0f;
    std::vector<float> m_fpsRing;
    int m_fpsWriteIndex = 0;
    int m_fpsFillCount = 0;
    std::array<float, 10> m_deltaHistory{};
    int m_deltaHistoryCount = 0;
    float m_lastTextUpdate = -1.0f; // mode-clock seconds
    float m_currentFPS = 0.0f;

    float m_frontPlane = 0.0f;
    float m_backPlane = 0.0f;
    float m_fieldOfView = 0.0f;
    // The memory line shows the differences since its last write; the library's counts are never reset, as
    // the allocation report at exit and the profiler read them too.
    std::int64_t m_lastNewCount = 0;
    std::int64_t m_lastDeleteCount = 0;
    X_ObjectID m_objectID;
};
