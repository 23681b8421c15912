#include "menus/Duskfall_StatisticsMode.h"

#include "O_Compat.h"
#include "O_Profile.h"

Duskfall_StatisticsMode::Duskfall_StatisticsMode(X_VideoInterface* renderer, X_AudioImplementation* audio,
                                                 HINSTANCE instance, HWND window, Duskfall_GameInfo*)
    : X_OverlaidModeBase(renderer, audio, instance, window), m_camera(X_Camera::forAudio(audio))
{
    m_profileLines.reserve(kProfileLines);
}

Duskfall_StatisticsMode::~Duskfall_StatisticsMode() = default;

void Duskfall_StatisticsMode::updateProfileDisplay()
{
    m_profileLines.clear();
    // The walk over the records always runs to its end, so that the next one starts at the first record.
    while (const O_ProfileRecord* record = O_Profile::request()) {
        if (m_profileLines.size() == kProfileLines) {
            continue;
        }
        char line[128];
        _snprintf(line, sizeof line, "%s: %.2f ms, %d calls", record->name, record->seconds * 1000.0f,
                  record->callCount);
        m_profileLines.emplace_back(line);
    }
}
