// The duskfall program started headless with a save of the docks, the player 3 m before a concrete wall with the
// pistol in hand, the pistol fired by the input hook and the sound the program played written into a file by SDL's
// disk driver: once as the sample content has it, once with the bullet hole's impact sound line left out of its
// decal record, so that what the impact adds to the output stands apart from the shot it follows.

#include "tests/program/ProgramRunningDocks.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr std::size_t kOutputRate = 44100;

// The first frame of interleaved stereo output heard after at least `quiet` frames of silence.
std::optional<std::size_t> firstSoundAfter(const std::vector<float>& samples, std::size_t quiet)
{
    std::size_t silent = 0;
    for (std::size_t i = 0; i < samples.size() / 2; ++i) {
        const float loudest = std::max(std::abs(samples[2 * i]), std::abs(samples[2 * i + 1]));
        if (loudest > 1e-3f && silent >= quiet) {
            return i;
        }
        silent = loudest < 1e-6f ? silent + 1 : 0;
    }
    return std::nullopt;
}

// The energy of frames [first, last) of interleaved stereo, both channels together.
double energy(const std::vector<float>& samples, std::size_t first, std::size_t last)
{
    double sum = 0.0;
    for (std::size_t i = 2 * first; i < 2 * last && i < samples.size(); ++i) {
        sum += double(samples[i]) * samples[i];
    }
    return sum;
}

// An effect's file played alone, unpositioned, at full volume and at its own rate, as the sound library
// resamples it into the output: both channels carry the file.
std::vector<float> effectAlone(const char* file, std::size_t frames)
{
    S_Test::useManualMixing(2, kOutputRate);
    const float globalVolume = S_Listener::getGlobalEffectsVolume();
    S_Listener::setGlobalEffectsVolume(1.0f);
    S_Sound effect;
    effect.construct(file, 0, 1.0f, 1.0f, nullptr, 0.0f);
    effect.play();
    std::vector<float> samples = S_Test::mix(static_cast<int>(frames));
    S_Listener::setGlobalEffectsVolume(globalVolume);
    return samples;
}

// The decal records with the bullet hole's impact sound line taken out (the blood splat's stays); empty when the
// line is not where it is looked for.
std::string decalsWithoutTheBulletHolesImpact(const std::string& decals)
{
    const std::string line =
        "    [message]\n    {\n        String = this->A_PlayFloating3DSound( World, Impact, \"\" );\n"
        "    }\n";
    const std::size_t hole = decals.find("[BulletHole]");
    const std::size_t at = decals.find(line, hole);
    if (hole == std::string::npos || at == std::string::npos || at > decals.find("[BloodSplat]", hole)) {
        return {};
    }
    return decals.substr(0, at) + decals.substr(at + line.size());
}

class ProgramImpactSoundTest : public ProgramRunningDocksTest
{
protected:
    // The player 3 m before the quay's north wall, facing it square with the pistol in hand, the three thugs idle;
    // the application has quit again.
    std::string wallSave()
    {
        Duskfall_GameMode* game = nullptr;
        standInDocks(game, true);
        for (const char* line : {"Guard->C_SetStateMachine( Idle );", "Watchman->C_SetStateMachine( Idle );",
                                 "Foreman->C_SetStateMachine( Idle );"}) {
            send(line);
        }
        X_Character& player = *game->getPlayer();
        player.setInitialPosition(player.getRoom(), {4.0f, 0.9f, 17.0f}, M_Matrix3Template<float>());
        for (int i = 0; i < 60; ++i) {
            frame();
        }
        EXPECT_NEAR(player.getMatrix().R.row[2].z, 1.0f, 0.01f) << "facing the wall square";
        const std::string save = quickSave("wall.dfs");
        EXPECT_EQ(quitAndRun(), 0);
        return save;
    }
    // The decal records a file of the session's own with the given text; everything else stays linked to the
    // staged content.
    void replaceDecals(const std::string& text) { m_session.write("data/SharedDB/Decals/Decals.txt", text); }
    // The sound of a run from the save in which the pistol is fired at frame 60, as floats. Every frame is a
    // fixed stretch of game time: the shot and its bullet come out alike in every run. The frames may run well
    // ahead of the output, which writes at its own pace and loses what is still queued when the program ends: the
    // run goes on long enough for the shot's part to have been written on a fast machine too.
    std::vector<float> shotOutput(const std::string& save)
    {
        const std::string output = (m_session.profile().path() / "output.raw").string();
        std::filesystem::remove(output);
        play(save, "60:button:0,1;63:button:0,0", 700,
             {"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + output, "DUSKFALL_FRAME_SECONDS=0.02"});
        return readFloats(output);
    }
};

// From the same save the pistol is fired at the wall twice: with the sample content, and with the bullet hole's
// impact sound line gone from its decal record. Both outputs are silent for half a second, then carry the same
// shot; what the first carries on top of it, sample by sample from the shot's onset, is the impact: it starts with
// the shot or a frame or two after it (the bullet flies 3 m), and it is heard from the wall throughout, at the
// impact's volume (0.7) and the distance gain of a mark between the impact's hotspot (2 m) and 5 m away, both in
// its first 50 ms and in the tail after them. A sound heard from anywhere else in the level (the origin lies
// 17 m away) keeps a few per cent of that.
TEST_F(ProgramImpactSoundTest, theBulletsImpactOnTheWallIsHeardFromTheWallRightAfterTheShot)
{
    constexpr std::size_t kWindow = kOutputRate * 600 / 1000;
    constexpr std::size_t kHead = kOutputRate * 50 / 1000;
    const std::string save = wallSave();
    std::string decals;
    {
        std::ifstream in(DF_CONTENT_DIR "/data/SharedDB/Decals/Decals.txt");
        std::ostringstream text;
        text << in.rdbuf();
        decals = text.str();
    }
    const std::string withoutImpact = decalsWithoutTheBulletHolesImpact(decals);
    ASSERT_FALSE(withoutImpact.empty()) << "the bullet hole's impact sound line\n" << decals;
    m_session.profile().write("Orrery Entertainment/Duskfall.ini", "[\"Audio Settings\"]\n\"Music Volume\" = 0\n");

    // From the shot's onset on, in each run.
    std::vector<std::vector<float>> heard;
    for (const bool impact : {true, false}) {
        SCOPED_TRACE(impact ? "with the impact" : "without it");
        if (!impact) {
            replaceDecals(withoutImpact);
        }
        const std::vector<float> written = shotOutput(save);
        const std::optional<std::size_t> onset = firstSoundAfter(written, kOutputRate / 2);
        ASSERT_TRUE(onset.has_value()) << written.size() / 2 << " frames written";
        const std::vector<float> samples = withoutOutputGaps(written, *onset, kWindow);
        heard.emplace_back(samples.begin() + static_cast<std::ptrdiff_t>(2 * *onset),
                           samples.begin() + static_cast<std::ptrdiff_t>(2 * (*onset + kWindow)));
    }
    ASSERT_EQ(heard.size(), 2u);

    // The shot alone: the gun is inside its hotspot, at its full volume (its random pitch, the same in both runs,
    // moves its length by a few per cent).
    const std::vector<float> shot = effectAlone(DF_CONTENT_DIR "/data/SharedDB/Sounds/pistol_shot.wav", kWindow);
    EXPECT_NEAR(energy(heard[1], 0, kWindow) / (energy(shot, 0, kWindow) / 2), 1.0, 0.1);

    std::vector<float> added(2 * kWindow);
    for (std::size_t i = 0; i < added.size(); ++i) {
        added[i] = heard[0][i] - heard[1][i];
    }
    // The shot's gains follow the gun a frame at a time, at other moments of the output in each run: what differs
    // by that stays far below the impact's first samples.
    std::size_t start = 0;
    while (start < kWindow && std::max(std::abs(added[2 * start]), std::abs(added[2 * start + 1])) < 0.02f) {
        ++start;
    }
    ASSERT_LT(start, kWindow) << "nothing came with the impact";
    EXPECT_LE(start, kOutputRate * 300 / 1000) << "right after the shot";
    // Linear resampling at the impact's random pitch keeps less of its noise's energy than at its own rate;
    // together with that pitch this moves each part's share by some 20 per cent.
    const std::vector<float> impact = effectAlone(DF_CONTENT_DIR "/data/SharedDB/Sounds/impact_concrete.wav", kWindow);
    const double hotspotGain = 0.7 * 0.7;
    const double fiveMetresGain = hotspotGain * std::pow((20.0 - 5.0) / (20.0 - 2.0), 2.0);
    const struct
    {
        const char* part;
        std::size_t first;
        std::size_t last;
    } parts[] = {{"the first 50 ms", 0, kHead}, {"the tail", kHead, kWindow - 1}};
    for (const auto& part : parts) {
        const double gain = energy(added, start + part.first, std::min(start + part.last, kWindow)) /
                            (energy(impact, part.first, part.last) / 2);
        EXPECT_GT(gain, 0.8 * fiveMetresGain) << part.part;
        EXPECT_LT(gain, 1.1 * hotspotGain) << part.part;
    }
}

} // namespace
