/*
 * Fills the loading-screen record with its screen names and the progress bar's placement and image
 * names. One key table drives both the reset and the parse, so the two cover the same fields.
 */
#include "settings/Duskfall_LoadingScreenConfig.h"

#include "settings/Duskfall_ConfigTable.h"

#include "O_Script.h"

std::span<const Duskfall_ConfigKey<Duskfall_LoadingScreenConfig>> Duskfall_LoadingScreenConfig::keys()
{
    using R = Duskfall_LoadingScreenConfig;
    // One capacity shared by the text rows of the table; changing it changes the limit of all
    // seven names together.
    constexpr unsigned kText = 256;
    // Static, because callers keep using the returned span after this function has returned.
    static constexpr Duskfall_ConfigKey<R> kKeys[] = {
        {"MenuLoadingScreen", &R::m_menuLoadingScreen, O_Script::t_string, 0.0f, kText},
        {"AINetworkCalculationScreen", &R::m_aiNetworkCalculationScreen, O_Script::t_string, 0.0f, kText},
        {"GameExitScreen", &R::m_gameExitScreen, O_Script::t_string, 0.0f, kText},
        {"ProgressBarScreenX", &R::m_progressBarScreenX, O_Script::t_float},
        {"ProgressBarScreenY", &R::m_progressBarScreenY, O_Script::t_float},
        {"ProgressBarWidth", &R::m_progressBarWidth, O_Script::t_float},
        {"ProgressBarHeight", &R::m_progressBarHeight, O_Script::t_float},
        {"ProgressBar1Filename", &R::m_progressBar1Filename, O_Script::t_string, 0.0f, kText},
        {"ProgressBar1AlphaFilename", &R::m_progressBar1AlphaFilename, O_Script::t_string, 0.0f, kText},
        {"ProgressBar2Filename", &R::m_progressBar2Filename, O_Script::t_string, 0.0f, kText},
        {"ProgressBar2AlphaFilename", &R::m_progressBar2AlphaFilename, O_Script::t_string, 0.0f, kText},
    };
    static_assert(isConsistent(kKeys));
    return kKeys;
}

Duskfall_LoadingScreenConfig::Duskfall_LoadingScreenConfig(O_Script& script)
{
    // The reset ends by clearing m_loaded, so swapping these two lines would leave a parsed record
    // marked as not loaded.
    reset();
    m_loaded = true;
    Duskfall_ConfigReader::checkBlock(script, "loadingscreen");
    parseConfigKeys(script, *this, keys(), "loadingscreen");
}

void Duskfall_LoadingScreenConfig::reset()
{
    resetConfigKeys(*this, keys());
    m_loaded = false;
}

void Duskfall_LoadingScreenConfig::clear()
{
    // A second clear does nothing, as the first one already dropped the flag.
    if (m_loaded) {
        reset();
    }
}
