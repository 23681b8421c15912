#pragma once

// Settings of block "cinematic" of globalconfig.txt: the pitch multipliers of 2D sounds, 3D sounds and music as
// the game speed nears 0 (the pitch rises linearly to 1 at full speed), and the picture height of wide screen
// (1.0 is the full picture; exactly 1 is refused, since the wide-screen fade divides by 1 minus it).

#include <span>

class O_Script;
template <class Record> struct Duskfall_ConfigKey;

class Duskfall_CinematicConfig
{
public:
    // Reads block "cinematic"; a failure passes the exception on unchanged.
    explicit Duskfall_CinematicConfig(O_Script& script);
    ~Duskfall_CinematicConfig() = default;
    Duskfall_CinematicConfig(const Duskfall_CinematicConfig&) = delete;
    Duskfall_CinematicConfig& operator=(const Duskfall_CinematicConfig&) = delete;

    void reset();
    void clear();
    bool isLoaded() const { return m_loaded; }

    float get2DSoundMinimumPitchMultiplier() const { return m_2DSoundMinimumPitchMultiplier; }
    float get3DSoundMinimumPitchMultiplier() const { return m_3DSoundMinimumPitchMultiplier; }
    float getMusicMinimumPitchMultiplier() const { return m_musicMinimumPitchMultiplier; }
    float getWideScreenMultiplier() const { return m_wideScreenMultiplier; }

private:
    static std::span<const Duskfall_ConfigKey<Duskfall_CinematicConfig>> keys();

    float m_2DSoundMinimumPitchMultiplier = 0.0f;
    float m_3DSoundMinimumPitchMultiplier = 0.0f;
    float m_musicMinimumPitchMultiplier = 0.0f;
    float m_wideScreenMultiplier = 0.0f;
    bool m_loaded = false;
};
