// The console's text window from the sample console.txt (4,000 lines kept, 20 rows shown): 1,000 lines of 100
// characters printed into it, and the per-frame update after Page Up brings a page of older rows into view, and
// with nothing new. Goals: under 2 ms for the 1,000 prints, under 0.3 ms for the update of a page, under
// 10 microseconds for an update with nothing new.

#include "menus/X_ConsoleWords.h"
#include "menus/X_ScrollingTextWindow.h"

#include "O_File.h"
#include "O_Script.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace {
constexpr int kPageUp = 33;
constexpr int kEnd = 35;
constexpr int kCtrl = 1;

std::unique_ptr<X_ScrollingTextWindow> sampleWindow()
{
    const O_FileDirectoryChange folder(DF_CONTENT_DIR "/data/console");
    O_Script script("console.txt");
    auto window = std::make_unique<X_ScrollingTextWindow>(script);
    for (const char* message : {"GM_GodMode", "S_ModeSwitch", "CM_Help"}) {
        window->addKnownWord(message, X_ConsoleWords::kMessageName);
    }
    return window;
}

// 100 characters of the kinds a console shows: names, numbers, strings, operators.
std::string line(int i)
{
    std::string text =
        "Duskfall_GameMode->GM_GodMode( " + std::to_string(i) + " ); S_ModeSwitch( \"menu\" ) 0xff -2.5 ";
    text.resize(100, 'x');
    return text + "\n";
}

// The sample window holding the 1,000 lines, drawn once.
std::unique_ptr<X_ScrollingTextWindow> filledWindow()
{
    auto window = sampleWindow();
    for (int i = 0; i < 1000; ++i) {
        window->print(line(i).c_str());
    }
    window->update();
    return window;
}

void printLines(benchmark::State& state)
{
    const auto window = sampleWindow();
    std::string lines[1000];
    for (int i = 0; i < 1000; ++i) {
        lines[i] = line(i);
    }
    for (auto _ : state) {
        for (const std::string& text : lines) {
            window->print(text.c_str());
        }
        state.PauseTiming();
        window->clear();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(printLines)->Unit(benchmark::kMillisecond);

void updateAfterPageUp(benchmark::State& state)
{
    const auto window = filledWindow();
    for (auto _ : state) {
        state.PauseTiming();
        if (window->getScrollOffset() == window->getMaximumScroll()) {
            window->handleKey(kEnd, 0, kCtrl);
            window->update();
        }
        window->handleKey(kPageUp, 0, 0);
        state.ResumeTiming();
        window->update();
    }
}
BENCHMARK(updateAfterPageUp)->Unit(benchmark::kMicrosecond);

void updateWithNothingNew(benchmark::State& state)
{
    const auto window = filledWindow();
    for (auto _ : state) {
        window->update();
    }
}
BENCHMARK(updateWithNothingNew)->Unit(benchmark::kMicrosecond);
} // namespace
