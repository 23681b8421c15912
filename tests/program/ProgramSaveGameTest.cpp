// A level reached without the menu: the program's real modes start the docks from the level command, a quick save
// is written through the game's own keys, and the duskfall program started with that save on its command line
// goes straight into the game, loads the level from the save, draws it and ends cleanly.

#include "tests/program/ProgramSaveGameFixture.h"

#include "effects/PSFactory.h"
#include "effects/X_ParticleSystemImplementation.h"

namespace {
class ProgramSaveGameTest : public ProgramSaveGameFixture
{
};

TEST_F(ProgramSaveGameTest, aStateMachinesShotFliesInTheRunningDocksAndStopsInTheLevelWithItsDecal)
{
    Duskfall_GameMode* game = nullptr;
    ASSERT_NO_FATAL_FAILURE(startDocks(game));
    X_ProjectileImplementation& projectiles = *game->getProjectiles();
    const int decals = game->getDecals()->getCreateCount();
    // The door's machine fires from its own place, along its own axes.
    send("Door->P_CreateProjectile( PistolBullet, 1 );");
    ASSERT_EQ(projectiles.findPool("PistolBullet")->getLiveCount(), 1);
    for (int i = 0; i < 20 && projectiles.getLiveProjectileCount() > 0; ++i) {
        frame();
    }
    EXPECT_EQ(projectiles.getLiveProjectileCount(), 0) << "the frame flew the bullet until it stopped";
    EXPECT_EQ(game->getDecals()->getCreateCount(), decals + 1) << "where it stopped";
    EXPECT_EQ(quitAndRun(), 0);
}

TEST_F(ProgramSaveGameTest, aShotSavedInFlightComesBackFlyingAndStopsInTheWallAgain)
{
    Duskfall_GameMode* game = nullptr;
    ASSERT_NO_FATAL_FAILURE(startDocks(game));
    X_ProjectileImplementation& projectiles = *game->getProjectiles();
    send("Door->P_CreateProjectile( PistolBullet, 1 );");
    X_ProjectilePool& bullets = *projectiles.findPool("PistolBullet");
    ASSERT_EQ(bullets.getLiveCount(), 1);
    const X_Projectile& fired = *bullets.firstLive();
    const X_Projectile::V3 firedAt = fired.getPosition();
    const X_Projectile::V3 firedVelocity = fired.getMotion().getVelocity();
    const X_LevelRuntimeRoom* firedIn = fired.getRoom();
    O_MemoryFile saved;
    game->saveGameState(saved, true);
    for (int i = 0; i < 20 && projectiles.getLiveProjectileCount() > 0; ++i) {
        frame();
    }
    ASSERT_EQ(projectiles.getLiveProjectileCount(), 0) << "stopped before the load";

    O_MemoryFile in(saved.getData(), saved.getSize());
    try {
        game->loadGameState(in);
    } catch (O_Exception* error) {
        FAIL() << error->getErrorMessage();
    }
    ASSERT_EQ(bullets.getLiveCount(), 1) << "the bullet flies again";
    const X_Projectile& loaded = *bullets.firstLive();
    EXPECT_FALSE(loaded.isFinished());
    EXPECT_EQ(loaded.getAnimation(), X_Projectile::kFlight);
    EXPECT_EQ(loaded.getPosition(), firedAt);
    EXPECT_EQ(loaded.getMotion().getVelocity(), firedVelocity);
    EXPECT_EQ(loaded.getRoom(), firedIn) << "in the room it was fired in";
    const int decals = game->getDecals()->getCreateCount();
    for (int i = 0; i < 20 && projectiles.getLiveProjectileCount() > 0; ++i) {
        frame();
    }
    EXPECT_EQ(projectiles.getLiveProjectileCount(), 0) << "it reached the wall again";
    EXPECT_EQ(game->getDecals()->getCreateCount(), decals + 1);
    EXPECT_EQ(quitAndRun(), 0);
}

// The docks' guard is placed 2 m above the quay: the running level drops it onto the quay within a second, and a
// save taken mid-fall brings it back at the same height and speed, falling on to the same landing.
TEST_F(ProgramSaveGameTest, theDocksGuardFallsOntoTheQuayAndASaveTakenMidFallContinuesTheFall)
{
    Duskfall_GameMode* game = nullptr;
    ASSERT_NO_FATAL_FAILURE(enterDocks(game));
    const X_Character& guard = *game->findCharacterByName("Guard")->character;
    const X_LevelRuntimeRoom* quay = game->getLevel().getRoom(0);
    const auto dumpedHeight = [] {
        DumpCapture dump;
        send("Duskfall_GameMode->GM_Dump();");
        std::smatch height;
        EXPECT_TRUE(std::regex_search(dump.text(), height,
                                      std::regex(R"(Name: Guard\n.*\n  Position: +10\.00 +([-0-9.]+) +17\.00\n)")))
            << dump.text();
        return height.empty() ? -1.0f : std::stof(height[1]);
    };
    EXPECT_GT(dumpedHeight(), 2.5f) << "the level starts with the guard in the air";
    EXPECT_GT(guard.getPosition().y, 2.5f);

    // Until it is well on its way down.
    int frames = 0;
    for (; frames < 50 && guard.getPosition().y > 1.9f; ++frames) {
        frame();
    }
    ASSERT_TRUE(guard.isAirborne()) << "after " << frames << " frames, at " << guard.getPosition().y;
    ASSERT_LT(guard.getVelocity().y, -1.0f);
    const auto savedAt = guard.getPosition();
    const auto savedVelocity = guard.getVelocity();
    O_MemoryFile saved;
    game->saveGameState(saved, true);

    const auto landed = [&](const X_Character& character, int limit) {
        int taken = 0;
        for (; taken < limit && character.isAirborne(); ++taken) {
            frame();
        }
        EXPECT_FALSE(character.isAirborne());
        EXPECT_NEAR(character.getPosition().y, 0.9f, 0.02f) << "on the quay";
        EXPECT_EQ(character.getRoom(), quay);
        EXPECT_FLOAT_EQ(character.getPosition().x, 10.0f) << "straight down";
        EXPECT_FLOAT_EQ(character.getPosition().z, 17.0f);
        return taken;
    };
    const int fallFrames = frames + landed(guard, 50);
    EXPECT_LE(fallFrames, 50) << "down within a second of 0.02 s frames";
    EXPECT_NEAR(dumpedHeight(), 0.9f, 0.02f);

    O_MemoryFile in(saved.getData(), saved.getSize());
    try {
        game->loadGameState(in);
    } catch (O_Exception* error) {
        FAIL() << error->getErrorMessage();
    }
    const X_Character& loaded = *game->findCharacterByName("Guard")->character;
    EXPECT_TRUE(loaded.isAirborne()) << "the load puts it back in mid-fall";
    EXPECT_EQ(loaded.getPosition(), savedAt);
    EXPECT_EQ(loaded.getVelocity(), savedVelocity);
    EXPECT_EQ(frames + landed(loaded, 50), fallFrames) << "the rest of the same fall";
    EXPECT_EQ(quitAndRun(), 0);
}

TEST_F(ProgramSaveGameTest, aQuickSaveOnTheCommandLineStartsTheProgramInItsLevel)
{
    std::string saveFile;
    ASSERT_NO_FATAL_FAILURE(writeDocksQuickSave(saveFile));

    const ScratchDir profile;
    ProgramRun run(DF_CONTENT_DIR, {"-nodialog", "-developer", "-dumpfactories", "-debugmem", saveFile},
                   headless(profile, DF_SILENT_PLUGIN));
    ASSERT_TRUE(run.started());
    ASSERT_TRUE(run.waitFor("Mode switch: game is the current mode\n")) << run.output();
    ASSERT_TRUE(run.waitFor("Mode switch: first frame drawn in game\n")) << run.output();
    run.signal(SIGTERM);
    ASSERT_EQ(run.exitCode(), 0) << run.output();

    // The level started from its files behind the load's screen, then took the saved state.
    const std::vector<std::string> phases = loadingPhases(run.output());
    const auto at = [&phases](const char* phase) {
        return std::find(phases.begin(), phases.end(), phase) - phases.begin();
    };
    EXPECT_LT(at("DF_GM_AINETINIT"), at("DF_GM_LOAD1")) << run.output();
    EXPECT_LT(at("DF_GM_LOAD1"), at("DF_GM_LOAD2"));
    EXPECT_LT(at("DF_GM_LOAD2"), at("DF_GM_LOAD3"));
    EXPECT_LT(at("DF_GM_LOAD3"), static_cast<long>(phases.size()));
    EXPECT_EQ(std::count(phases.begin(), phases.end(), "DF_GM_SENDONINIT"), 1) << "the step, not its messages";

    std::smatch frames;
    ASSERT_TRUE(std::regex_search(run.output(), frames, std::regex("tearing down after ([0-9]+) frames")));
    EXPECT_GT(std::stoll(frames[1]), 0);
    std::smatch memory;
    ASSERT_TRUE(std::regex_search(run.output(), memory,
                                  std::regex("debugmem: ([0-9]+) allocations outstanding at start, ([0-9]+) after "
                                             "teardown")))
        << run.output();
    EXPECT_EQ(memory[1], memory[2]) << "every allocation of the program is released by its end, the meshes the "
                                       "factories lent and cached included";
}

TEST_F(ProgramSaveGameTest, theEndOfALevelDumpsTheFactoriesWithTheWeaponsCachedAtTheStart)
{
    commandLine({"-nodialog", "-developer", "-dumpfactories"});
    ASSERT_TRUE(start());
    frame();
    auto* game = dynamic_cast<Duskfall_GameMode*>(modeSwitch().findMode("game"));
    ASSERT_NE(game, nullptr);
    const auto runLevel = [&] {
        send("Duskfall_GameMode->GM_Init( Docks );");
        send("X_ModeSwitch->S_ModeSwitch( \"game\" );");
        const auto started = [&] {
            return game->getPendingOperation() == 0 && game->isLevelRunning() && modeSwitch().getCurrentMode() == game;
        };
        for (int i = 0; i < 300 && !started(); ++i) {
            frame();
        }
        ASSERT_TRUE(started());
    };
    runLevel();
    runLevel(); // the first level ends here

    auto* console = dynamic_cast<X_ConsoleMode*>(modeSwitch().findMode("console"));
    ASSERT_NE(console, nullptr);
    const X_ScrollingTextWindow& window = *console->getWindow();
    std::string text;
    for (int i = window.getStoredLineCount() - 1; i >= 0; --i) {
        text += window.getStoredLine(i);
    }
    const std::size_t end = text.find("DumpFactories from deiniting level \"Docks\"");
    ASSERT_NE(end, std::string::npos) << text;
    EXPECT_NE(text.find("X_WeaponFactory dump\n====================\n   0/ 1 - Pistol\n   0/ 1 - Shotgun\n"
                        "   0/ 1 - Painkiller\n   0/ 3 - Total 3 entries\n",
                        end),
              std::string::npos)
        << text;
    EXPECT_EQ(quitAndRun(), 0);
}

TEST_F(ProgramSaveGameTest, theLevelsMusicPlaysOnFromASaveAtTheStoredMusicVolume)
{
    std::string saveFile;
    ASSERT_NO_FATAL_FAILURE(writeDocksQuickSave(saveFile));
    constexpr int kRate = 44100;
    // Whole notes of the sample arpeggio: the power of such a stretch does not depend on where it starts.
    constexpr std::size_t kWindow = 2 * kRate;
    const auto full = channelRms(decodedMusic(DF_CONTENT_DIR "/data/SharedDB/Music/combat.ogg", kWindow), 0, kWindow);

    struct Row
    {
        const char* name;
        const char* profile;
        double volume;
    };
    const Row rows[] = {
        {"the default music volume", "", 0.5},
        {"a stored music volume", "[\"Audio Settings\"]\n\"Music Volume\" = 2500\n", 0.25},
        {"no audio", "[\"Advanced Settings\"]\n\"Audio\" = 0\n", 0.0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const ScratchDir profile;
        profile.write("Orrery Entertainment/Duskfall.ini", row.profile);
        const std::string output = (profile.path() / "output.raw").string();
        std::vector<std::string> environment = headless(profile, DF_SILENT_PLUGIN);
        std::replace(environment.begin(), environment.end(), std::string("SDL_AUDIODRIVER=dummy"),
                     std::string("SDL_AUDIODRIVER=disk"));
        environment.push_back("SDL_DISKAUDIOFILE=" + output);
        ProgramRun run(DF_CONTENT_DIR, {"-nodialog", "-developer", saveFile}, environment);
        ASSERT_TRUE(run.started());
        ASSERT_TRUE(run.waitFor("Mode switch: first frame drawn in game\n")) << run.output();
        const auto written = [&] {
            std::error_code error;
            const std::uintmax_t size = std::filesystem::file_size(output, error);
            return error ? 0 : size;
        };
        // The output runs at its real rate. A system too busy to feed it in time leaves it silent (both channels
        // exactly 0, which the music never is for long), so the measure takes a stretch the output was fed
        // throughout, well past the game's fade-in (half a second of game time, longer on a slow machine).
        const std::size_t fadedIn = written() / (2 * sizeof(float)) + 2 * kRate;
        std::vector<float> samples;
        std::optional<std::size_t> stretch;
        std::uintmax_t checked = 0;
        if (row.volume > 0.0) {
            ASSERT_TRUE(run.waitUntil([&] {
                if (written() < checked + kRate * sizeof(float)) {
                    return false;
                }
                checked = written();
                samples = readFloats(output);
                stretch = fedStretch(samples, fadedIn, kWindow);
                return stretch.has_value();
            })) << run.output();
        }
        run.signal(SIGTERM);
        ASSERT_EQ(run.exitCode(), 0) << run.output();
        if (row.volume == 0.0) {
            EXPECT_EQ(written(), 0u) << "the null device plays into nothing";
            continue;
        }
        const auto heard = channelRms(samples, *stretch, kWindow);
        EXPECT_NEAR(heard.first / full.first, row.volume, 0.05 * row.volume) << "left";
        EXPECT_NEAR(heard.second / full.second, row.volume, 0.05 * row.volume) << "right, at the same gain";
    }
}

// The same save started with the render-driver plug-in beside the program, headless: a level frame's shot shows the
// docks with the player seen from behind by the follow camera and the HUD's bullet-time bar over them, its
// statistics count the player's skin on top of the sky and the quay, and the run ends by the quit hook with code 0.
TEST_F(ProgramSaveGameTest, startedFromTheSaveTheProgramDrawsTheDocksThroughTheRenderDriver)
{
    std::string saveFile;
    ASSERT_NO_FATAL_FAILURE(writeDocksQuickSave(saveFile));

    const ScratchDir profile;
    std::vector<std::string> environment = headless(profile, "");
    environment.push_back("DUSKFALL_SCREENSHOT_FRAMES=150");
    environment.push_back("DUSKFALL_QUIT_FRAME=150");
    ProgramRun run(DF_CONTENT_DIR, {"-nodialog", "-developer", saveFile}, environment);
    ASSERT_TRUE(run.started());
    ASSERT_EQ(run.exitCode(), 0) << run.output();
    const std::string& output = run.output();
    std::smatch shot;
    ASSERT_TRUE(std::regex_search(output, shot, std::regex("Screenshot saved as ([^\n]+)\n"))) << output;
    const std::size_t drawn = output.find("Mode switch: first frame drawn in game\n");
    ASSERT_NE(drawn, std::string::npos) << output;
    EXPECT_LT(drawn, static_cast<std::size_t>(shot.position(0))) << "the shot is of a level frame";
    std::smatch statistics;
    ASSERT_TRUE(std::regex_search(output, statistics, std::regex("Screenshot frame: ([0-9]+) polygons rendered")))
        << output;
    // The sky's dome has 6 rings of 8 segments, two triangles each; the player's detailed skin as many (6 bands
    // of 8 quads); the quay's box alone has 6 sides.
    EXPECT_GT(std::stoi(statistics[1]), 6 * 8 * 2 + 6 * 8 * 2 + 6 * 2) << output;

    const G_Image image(shot[1].str().c_str());
    std::filesystem::remove(shot[1].str());
    ASSERT_EQ(image.getWidth(), 640);
    // The player's clothes are the one dark blue of the level (the quay's stone is grey, the sky warm, the medical
    // kit's blue leans to green): standing just ahead of the camera, the player fills a tall band left of the middle
    // of the picture, from near its centre (the camera looks on from above the head) down to near its bottom.
    int clothes = 0;
    int top = image.getHeight();
    int bottom = 0;
    long columns = 0;
    for (int y = 0; y < image.getHeight(); ++y) {
        for (int x = 0; x < image.getWidth(); ++x) {
            const unsigned char* c = image.getPixel(x, y); // B, G, R, A
            if (c[0] >= c[2] + 18 && c[0] >= c[1] + 15) {
                ++clothes;
                columns += x;
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    }
    ASSERT_GT(clothes, 640 * 480 / 40) << "the player is in the picture";
    const long middle = columns / clothes;
    EXPECT_GT(middle, 640 / 4);
    EXPECT_LT(middle, 640 / 2) << "over the player's shoulder, the camera sits to its right";
    EXPECT_LT(top, 480 * 5 / 8);
    EXPECT_GT(bottom, 480 * 3 / 4);
    std::map<std::uint32_t, int> counts;
    const int pixels = image.getWidth() * image.getHeight();
    for (int p = 0; p < pixels; ++p) {
        const unsigned char* c = image.getPixels() + 4 * p;
        ++counts[std::uint32_t(c[0]) | std::uint32_t(c[1]) << 8 | std::uint32_t(c[2]) << 16];
    }
    int most = 0;
    for (const auto& [colour, count] : counts) {
        most = std::max(most, count);
    }
    EXPECT_LT(most, pixels / 2) << "no one colour covers half the picture";

    // The HUD over it: the bullet-time bar's lowest lines, inside the rectangle hud.txt gives the bar, in its normal
    // yellow (0xe0c040 over the grey picture), which the docks' greys are not.
    int yellow = 0;
    for (int y = 444; y < 458; ++y) {
        for (int x = 54; x < 74; ++x) {
            const unsigned char* c = image.getPixel(x, y); // B, G, R, A
            yellow += c[2] - c[0] > 40 && c[1] - c[0] > 30 ? 1 : 0;
        }
    }
    EXPECT_GT(yellow, 20 * 14 * 3 / 4) << "the bullet-time bar";
}
} // namespace

namespace {

// Systems of the level's particle pools that are still handed out, over every factory.
int particleSystemsInUse()
{
    int used = 0;
    for (const auto& [name, factory] : X_ParticleSystemImplementation::getFactories()) {
        for (const auto& [file, record] : factory->getPools()) {
            used += record.pool ? record.pool->getUsedCount() : 0;
        }
    }
    return used;
}

// The level's end gives every effect back: with the chimney smoking and a shot's spark running at its bullet hole,
// the clean-up leaves the decals' receiver without a system and no pool with one handed out.
TEST_F(ProgramSaveGameTest, theLevelsEndGivesEveryEffectBackAlsoTheDecalsSparks)
{
    Duskfall_GameMode* game = nullptr;
    ASSERT_NO_FATAL_FAILURE(startDocks(game));
    X_DecalImplementation& decals = *game->getDecals();
    const int created = decals.getCreateCount();
    send("Door->P_CreateProjectile( PistolBullet, 1 );");
    for (int i = 0; i < 20 && decals.getCreateCount() == created; ++i) {
        frame();
    }
    ASSERT_EQ(decals.getCreateCount(), created + 1) << "the bullet hole";
    EXPECT_GT(decals.X_ParticleSystemReceiver::getCount(), 0) << "its spark runs";
    EXPECT_GT(particleSystemsInUse(), decals.X_ParticleSystemReceiver::getCount()) << "and the chimney smokes";

    game->levelDeinit();
    EXPECT_EQ(decals.X_ParticleSystemReceiver::getCount(), 0);
    EXPECT_EQ(particleSystemsInUse(), 0);
    EXPECT_EQ(quitAndRun(), 0);
}

} // namespace
