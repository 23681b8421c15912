#pragma once

// Settings of block "loadingscreen" of globalconfig.txt: the pictures of the start-up, AI-calculation and exit
// loading screens and the layout of the progress bar (in screen units; a width or height of -1 takes the size
// of bar 1's picture). Bar 1 is the finished part, bar 2 the part still to come. Texts hold at most 255
// characters.

#include "O_String.h"

#include <span>

class O_Script;
template <class Record> struct Duskfall_ConfigKey;

class Duskfall_LoadingScreenConfig
{
public:
    // Reads block "loadingscreen"; a failure passes the exception on unchanged.
    explicit Duskfall_LoadingScreenConfig(O_Script& script);
    ~Duskfall_LoadingScreenConfig() = default;
    Duskfall_LoadingScreenConfig(const Duskfall_LoadingScreenConfig&) = delete;
    Duskfall_LoadingScreenConfig& operator=(const Duskfall_LoadingScreenConfig&) = delete;

    void reset();
    void clear();
    bool isLoaded() const { return m_loaded; }

    const std::os& getMenuLoadingScreen() const { return m_menuLoadingScreen; }
    const std::os& getAINetworkCalculationScreen() const { return m_aiNetworkCalculationScreen; }
    const std::os& getGameExitScreen() const { return m_gameExitScreen; }
    float getProgressBarScreenX() const { return m_progressBarScreenX; }
    float getProgressBarScreenY() const { return m_progressBarScreenY; }
    float getProgressBarWidth() const { return m_progressBarWidth; }
    float getProgressBarHeight() const { return m_progressBarHeight; }
    const std::os& getProgressBar1Filename() const { return m_progressBar1Filename; }
    const std::os& getProgressBar1AlphaFilename() const { return m_progressBar1AlphaFilename; }
    const std::os& getProgressBar2Filename() const { return m_progressBar2Filename; }
    const std::os& getProgressBar2AlphaFilename() const { return m_progressBar2AlphaFilename; }

private:
    static std::span<const Duskfall_ConfigKey<Duskfall_LoadingScreenConfig>> keys();

    std::os m_menuLoadingScreen;
    std::os m_aiNetworkCalculationScreen;
    std::os m_gameExitScreen;
    float m_progressBarScreenX = 0.0f;
    float m_progressBarScreenY = 0.0f;
    float m_progressBarWidth = 0.0f;
    float m_progressBarHeight = 0.0f;
    std::os m_progressBar1Filename;
    std::os m_progressBar1AlphaFilename;
    std::os m_progressBar2Filename;
    std::os m_progressBar2AlphaFilename;
    bool m_loaded = false;
};
