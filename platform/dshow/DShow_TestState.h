#pragma once

// What dshowtest.h reports and sets, shared by the graph and its outputs.

#include <dshow.h>

#include <cstdint>
#include <functional>
#include <vector>

struct DShow_TestState
{
    LONGLONG clockStep = -1; // the wall clock while negative
    bool recording = false;  // from the first clear on
    std::vector<const char*> calls;
    std::vector<int> shownPictures;
    std::function<void(int)> onPicture;
    bool captureScreen = false;
    int screenWidth = 0;
    int screenHeight = 0;
    std::vector<std::uint8_t> screen;
};

DShow_TestState& dshow_testState();
