#include "modes/LoadingScreen.h"

#include "modes/X_AdvSprite.h"
#include "modes/X_PictureViewer.h"

#include "O_ProcessTimes.h"
#include "O_String.h"
#include "O_System.h"
#include "O_Timer.h"
#include "P_Driver.h"
#include "P_Scene.h"

#include <algorithm>
#include <memory>

namespace {
struct LoadingScreen
{
    const LoadingScreenLayout* layout = nullptr;
    const LoadingPhaseTable* table = nullptr;
    int phaseCount = 0;
    float totalWeight = 0.0f;
    std::unique_ptr<X_PictureViewer> picture;
    std::unique_ptr<X_AdvSprite> bar1;
    std::unique_ptr<X_AdvSprite> bar2;
    float barWidth = 0.0f;
    float barHeight = 0.0f;
    float lastDrawnProgress = 0.0f;
    O_Timer sinceDraw;
};

class ModesLoadingScreen final : public X_LoadingScreenInterface
{
public:
    ModesLoadingScreen() { X_LoadingScreenInterface::install(this); }
    ~ModesLoadingScreen() override
    {
        if (X_LoadingScreenInterface::get() == this) {
            X_LoadingScreenInterface::install(nullptr);
        }
    }
    ModesLoadingScreen(const ModesLoadingScreen&) = delete;
    ModesLoadingScreen& operator=(const ModesLoadingScreen&) = delete;

    void begin(const LoadingPhaseTable* table) override;
    void step(const char* phase, float fraction) override;
    void end() override;

    LoadingScreen& state() { return m_state; }

private:
    LoadingScreen m_state;
};

// Every program that links the modes reports its loading to this screen.
ModesLoadingScreen installedLoadingScreen;

LoadingScreen& screen()
{
    return installedLoadingScreen.state();
}

P_Driver* drawingDriver()
{
    P_Driver* driver = P_Driver::m_initializedDriver;
    return driver && driver->getState() == P_Driver::STATE_DISPLAY_MODE ? driver : nullptr;
}

// Each draw is a whole frame through the render driver; more than one per display refresh is never seen.
constexpr float kRefreshSeconds = 0.016f;
constexpr int kPictureMapKind = 4;
constexpr int kOpaque = 0;

void layBars(LoadingScreen& s, float p)
{
    if (!s.bar1 || !s.bar2 || !s.layout) {
        return;
    }
    const float split = s.layout->x + p * s.barWidth;
    s.bar1->setPosition(s.layout->x, s.layout->y);
    s.bar1->setSize(p * s.barWidth, s.barHeight);
    s.bar1->setTextureCoordinates(0.0f, 0.0f, p, 1.0f);
    s.bar2->setPosition(split, s.layout->y);
    s.bar2->setSize((1.0f - p) * s.barWidth, s.barHeight);
    s.bar2->setTextureCoordinates(p, 0.0f, 1.0f, 1.0f);
}

void drawLoadingScreen(float progress)
{
    LoadingScreen& s = screen();
    P_Driver* driver = drawingDriver();
    if (!s.picture || !s.table || !driver) {
        return;
    }
    layBars(s, std::clamp(progress, 0.0f, 1.0f));
    // The operation may be in the middle of a frame: that scene is closed, the screen presented, and a new
    // scene opened so that the interrupted frame can go on.
    const bool sceneWasOpen = driver->isInScene();
    if (!sceneWasOpen) {
        driver->beginScene();
    }
    s.picture->render();
    driver->endScene();
    driver->swapScreen();
    if (sceneWasOpen) {
        driver->beginScene();
    }
    s.sinceDraw.restart();
}

} // namespace

void setLoadingScreenLayout(const LoadingScreenLayout* layout)
{
    screen().layout = layout;
}

void ModesLoadingScreen::begin(const LoadingPhaseTable* table)
{
    LoadingScreen& s = screen();
    if (s.picture) {
        end();
    }
    // Without an open display mode there is nothing to draw on (the window was closed, or a fatal report gave
    // the mode back): the operation runs without a screen, and its steps and end find none running.
    if (!drawingDriver()) {
        return;
    }
    // Nor is there anything to show without a picture (a game saved between levels names no level).
    const char* picture = table->picture ? table->picture : "";
    if (!picture[0]) {
        return;
    }
    s.table = table;
    s.phaseCount = 0;
    s.totalWeight = 0.0f;
    for (const LoadingPhase* row = table->phases; row && row->name && s.phaseCount < LoadingPhaseTable::kMaxPhases;
         ++row) {
        ++s.phaseCount;
        s.totalWeight += row->weight;
    }
    s.picture = std::make_unique<X_PictureViewer>(picture, "", kPictureMapKind, kOpaque);
    if (const LoadingScreenLayout* layout = s.layout) {
        const int filter = SpriteMaterialCache::getFilterMode();
        const int address = SpriteMaterialCache::getAddressMode();
        s.bar1 =
            std::make_unique<X_AdvSprite>(layout->bar1File, layout->bar1AlphaFile, kOpaque, filter, address, false);
        s.bar2 =
            std::make_unique<X_AdvSprite>(layout->bar2File, layout->bar2AlphaFile, kOpaque, filter, address, false);
        // Bar 2 is stretched over the rest of bar 1's width, whatever its own size.
        s.barWidth = layout->width == -1.0f ? static_cast<float>(s.bar1->getMapWidth()) : layout->width;
        s.barHeight = layout->height == -1.0f ? static_cast<float>(s.bar1->getMapHeight()) : layout->height;
        s.bar1->addTo(s.picture->getScene());
        s.bar2->addTo(s.picture->getScene());
    }
    s.lastDrawnProgress = 0.0f;
    drawLoadingScreen(0.0f);
}

void ModesLoadingScreen::step(const char* phase, float fraction)
{
    LoadingScreen& s = screen();
    if (!s.picture || !s.table || !phase) {
        return;
    }
    float sum = 0.0f;
    bool found = false;
    for (int i = 0; i < s.phaseCount; ++i) {
        const LoadingPhase& row = s.table->phases[i];
        if (o_striequal(row.name, phase)) {
            sum += fraction * row.weight;
            found = true;
            if (fraction >= 1.0f) {
                Sys.verbose("Loading screen: %s done\n", row.name);
                O_ProcessTimes::report(row.name);
            }
            break;
        }
        sum += row.weight;
    }
    if (!found) {
        return;
    }
    // A table without weight shows no progress until a phase is reported complete, rather than dividing by 0.
    const float progress = s.totalWeight > 0.0f ? sum / s.totalWeight : (fraction >= 1.0f ? 1.0f : 0.0f);
    // A move that comes sooner than the next refresh waits for a later report; the end never waits.
    if (progress >= 1.0f || (progress > s.lastDrawnProgress + 0.01f && s.sinceDraw.getAge() >= kRefreshSeconds)) {
        drawLoadingScreen(progress);
        s.lastDrawnProgress = progress;
    }
}

void setLoadingScreenClock(const O_Clock* clock)
{
    screen().sinceDraw = O_Timer(clock);
}

void ModesLoadingScreen::end()
{
    LoadingScreen& s = screen();
    for (std::unique_ptr<X_AdvSprite>* bar : {&s.bar1, &s.bar2}) {
        if (*bar) {
            (*bar)->remove();
            bar->reset();
        }
    }
    s.picture.reset();
    s.table = nullptr;
    s.phaseCount = 0;
    s.totalWeight = 0.0f;
    s.lastDrawnProgress = 0.0f;
}
