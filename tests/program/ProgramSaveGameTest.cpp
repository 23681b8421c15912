// A level reached without the menu: the program's real modes start the docks from the level command, a quick save
// is written through the game's own keys, and the duskfall program started with that save on its command line
// goes straight into the game, loads the level from the save, draws it and ends cleanly.

#include "tests/program/ProgramSaveGameFixture.h"

#include "characters/X_AnimationBlendController.h"
#include "characters/X_CharacterAnimator.h"
#include "characters/X_CharacterShadow.h"
#include "effects/PSFactory.h"
#include "effects/X_ParticleSystemImplementation.h"
#include "player/Duskfall_LocalCharacterInput.h"
#include "player/Duskfall_PlayerInput.h"
#include "weapons/X_ProjectileMessage.h"
#include "weapons/X_WeaponArsenal.h"

#include "P_Primitive.h"

#include <memory>
#include <utility>

namespace {
class ProgramSaveGameTest : public ProgramSaveGameFixture
{
protected:
    struct SavedCharacter
    {
        bool airborne = false;
        X_Character::V3 position;
        X_Character::V3 velocity;
        const X_LevelRuntimeRoom* room = nullptr;
    };
    // The named character as the save file brings it back into the running game, before any frame moves it.
    SavedCharacter loadedFromFile(Duskfall_GameMode& game, const std::string& saveFile, const char* name)
    {
        try {
            modeSwitch().getSaveGames()->loadFile(saveFile.c_str());
        } catch (O_Exception* error) {
            ADD_FAILURE() << saveFile << ": " << error->getErrorMessage();
            return {};
        }
        const Duskfall_GameMode::CharacterInLevel* found = game.findCharacterByName(name);
        if (!found) {
            ADD_FAILURE() << name << " is not in " << saveFile;
            return {};
        }
        const X_Character& character = *found->character;
        return {character.isAirborne(), character.getPosition(), character.getVelocity(), character.getRoom()};
    }
    // At the docks' start, played at the keys and the mouse: the mouse turns the player towards the guard, W held
    // runs it up to the guard with the follow camera behind it, and the mouse turns it a little back to the left,
    // the pistol in its right hand then pointing at the guard.
    void runUpToTheGuard(Duskfall_GameMode& game)
    {
        X_Character& player = *game.getPlayer();
        X_Character& guard = *game.findCharacterByName("Guard")->character;
        for (int i = 0; i < 50 && guard.isAirborne(); ++i) {
            frame();
        }
        const X_WeaponArsenal& arsenal = *player.getWeaponArsenal();
        ASSERT_TRUE(arsenal.hasActiveWeapon()) << "the level's start puts the pistol in the player's hand";
        EXPECT_EQ(arsenal.getActiveWeaponName(), "Pistol");
        using V3 = M_Vector3Template<float>;
        const V3 entry = player.getPosition();
        const V3 startFacing = player.getMatrix().R.row[2];
        const HWND window = app().getGameWindow()->m_hWnd;
        DInput_Test::setFocus(true);
        X_InputSystem::enableAll();

        // A third of a right angle to the right.
        for (int i = 0; i < 10; ++i) {
            DInput_Test::mouseMove(9, 0);
            frame();
        }
        const V3 turnedFacing = player.getMatrix().R.row[2];
        EXPECT_LT(turnedFacing.dot(startFacing), std::cos(0.4f)) << "turned";
        const V3 towardsGuard = (guard.getPosition() - entry).normalize();
        EXPECT_GT(turnedFacing.dot(towardsGuard), startFacing.dot(towardsGuard)) << "towards the guard";
        EXPECT_EQ(player.getPosition(), entry) << "turning on the spot";

        Win32_Test::pushKey(window, 'W', true);
        for (int i = 0; i < 100; ++i) {
            frame();
        }
        Win32_Test::pushKey(window, 'W', false);
        for (int i = 0; i < 10; ++i) {
            frame();
        }
        const V3 ran = player.getPosition() - entry;
        EXPECT_GT(ran.dot(turnedFacing), 8.0f) << "ran forward";
        EXPECT_GT(ran.dot(turnedFacing) / ran.length(), 0.98f) << "straight on";
        EXPECT_LT((player.getPosition() - guard.getPosition()).length(), 5.0f) << "up to the guard";
        ASSERT_EQ(game.getCamera(), &game.getPlayerCamera());
        const V3 fromPlayer = game.getPlayerCamera().getPosition() - player.getPosition();
        EXPECT_LT(fromPlayer.dot(player.getMatrix().R.row[2]), -0.5f) << "the follow camera stays behind the player";

        // The follow camera looks over the player's right shoulder, a little right of the guard: the mouse turns the
        // player left until its crosshair, at the picture's centre, lies on the guard or passes close to it.
        const X_Crosshair& crosshair = player.getCrosshair();
        const auto onGuard = [&] { return crosshair.hasHitCharacter() || crosshair.getAutoAimTarget() == &guard; };
        for (int i = 0; i < 40 && !onGuard(); ++i) {
            DInput_Test::mouseMove(-2, 0);
            frame();
        }
        EXPECT_TRUE(onGuard()) << "the crosshair on the guard";
        DInput_Test::setFocus(false);
    }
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

// The player stands 3 m before the quay's concrete north wall, facing it, and the chimney's state machine behind the
// camera has just fired a pistol bullet over the player's head at the wall before the camera, when the game is saved;
// a second save of the same moment has no bullet. Each save is started in the program with the render-driver
// plug-in: from the save with the bullet, the shot of frame 90 shows a dark bullet hole near the middle of the
// picture that the other save's shot lacks, the statistics of the frame count its triangles on top of the other
// run's, and the hole is still there at frame 200, long after its spark has gone.
TEST_F(ProgramSaveGameTest, aBulletSavedInFlightLeavesADarkHoleInTheQuayWallThatStays)
{
    std::string withBullet;
    std::string withoutBullet;
    const ScratchDir saves;
    {
        Duskfall_GameMode* game = nullptr;
        ASSERT_NO_FATAL_FAILURE(startDocks(game));
        X_Character& player = *game->getPlayer();
        // Facing the north wall (z = 20) as the chimney's machine does, 3 m before it; a little to the west of the
        // bullet's line, so that the camera over the player's shoulder looks at where the bullet will strike.
        player.setInitialPosition(player.getRoom(), {7.65f, 0.9f, 17.0f}, M_Matrix3Template<float>());
        for (int i = 0; i < 60; ++i) {
            frame();
        }
        EXPECT_NEAR(player.getMatrix().R.row[2].z, 1.0f, 0.01f) << "still facing the wall";
        Duskfall_SaveGameInterface& saveGames = *modeSwitch().getSaveGames();
        const int slot = Duskfall_SaveGameInterface::getQuickSaveSlot();
        const std::string quickSave = saveGames.getSlotFileName(slot).c_str();
        ASSERT_TRUE(saveGames.save(slot, "Docks", true));
        // Save games are known by their extension.
        const std::string extension = std::filesystem::path(quickSave).extension().string();
        withoutBullet = (saves.path() / ("without" + extension)).string();
        std::filesystem::copy_file(quickSave, withoutBullet);
        send("Chimney->P_CreateProjectile( PistolBullet, 1 );");
        ASSERT_EQ(game->getProjectiles()->getLiveProjectileCount(), 1);
        ASSERT_TRUE(saveGames.save(slot, "Docks", true));
        withBullet = (saves.path() / ("with" + extension)).string();
        std::filesystem::copy_file(quickSave, withBullet);
        EXPECT_EQ(quitAndRun(), 0);
    }

    const auto darkNearTheMiddle = darkPixelsNearTheMiddle;
    // The shots of a run from the save in the session, with the polygons of each shot's frame.
    const auto runFrom = [](const ProgramSession& session, const std::string& save, const char* frames,
                            std::vector<std::string>& shots, std::vector<int>& polygons) {
        // Without the crosshair's mesh, which would cover the hole.
        session.profile().write("Orrery Entertainment/Duskfall.ini", kNoCrosshairSettings);
        std::vector<std::string> environment = session.environment();
        environment.push_back(std::string("DUSKFALL_SCREENSHOT_FRAMES=") + frames);
        environment.push_back("DUSKFALL_QUIT_FRAME=200");
        // Frames of one length: the bullet has struck by frame 90 and its spark has gone by 200 whatever the load.
        environment.push_back("DUSKFALL_FRAME_SECONDS=0.02");
        ProgramRun run(session, {"-nodialog", "-developer", save}, environment);
        ASSERT_TRUE(run.started());
        ASSERT_EQ(run.exitCode(), 0) << run.output();
        const std::string& output = run.output();
        const std::regex shot("Screenshot frame: ([0-9]+) polygons rendered[^\\n]*\\nScreenshot saved as ([^\\n]+)\\n");
        for (std::sregex_iterator it(output.begin(), output.end(), shot), end; it != end; ++it) {
            polygons.push_back(std::stoi((*it)[1]));
            shots.push_back((*it)[2]);
        }
        ASSERT_FALSE(shots.empty()) << output;
    };
    // The sessions hold the shots until they are read.
    const ProgramSession withoutRun;
    std::vector<std::string> before;
    std::vector<int> polygonsBefore;
    ASSERT_NO_FATAL_FAILURE(runFrom(withoutRun, withoutBullet, "90", before, polygonsBefore));
    const ProgramSession withRun;
    std::vector<std::string> after;
    std::vector<int> polygonsAfter;
    ASSERT_NO_FATAL_FAILURE(runFrom(withRun, withBullet, "90,200", after, polygonsAfter));
    ASSERT_EQ(before.size(), 1u);
    ASSERT_EQ(after.size(), 2u);
    int x = 0;
    int y = 0;
    EXPECT_EQ(darkNearTheMiddle(before[0], x, y), 0) << "no hole without the bullet";
    EXPECT_GT(darkNearTheMiddle(after[0], x, y), 4) << "the hole the bullet left";
    const int holeX = x;
    const int holeY = y;
    EXPECT_GT(darkNearTheMiddle(after[1], x, y), 4) << "and long after";
    EXPECT_NEAR(x, holeX, 2) << "where it was";
    EXPECT_NEAR(y, holeY, 2);
    // The hole's four triangles on top of what the run without it drew.
    EXPECT_GE(polygonsAfter[1] - polygonsBefore[0], 4);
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

// The guard's fall goes on across programs: a quick save taken mid-fall, given to a second duskfall process on its
// command line, is played on there; that program's own quick saves (the game's key, pressed by the input hook) have
// the guard on in the same fall at its first level frames and standing on the quay 250 frames later. Loaded
// back here, the listing GM_DumpActiveObjects asks for comes at the next frame and names the characters that run.
TEST_F(ProgramSaveGameTest, aQuickSaveTakenMidFallGoesOnFallingInASecondProgramAndTheGuardLands)
{
    Duskfall_GameMode* game = nullptr;
    ASSERT_NO_FATAL_FAILURE(enterDocks(game));
    ASSERT_NO_FATAL_FAILURE(skipIntro(*game));
    // Saved high in the fall, so that the second program, whose first frames may be slow, loads it well above the
    // quay.
    press(0x74); // F5
    const std::string firstSave =
        modeSwitch().getSaveGames()->getSlotFileName(Duskfall_SaveGameInterface::getQuickSaveSlot()).c_str();
    for (int i = 0; i < 5 && !std::filesystem::is_regular_file(firstSave); ++i) {
        frame();
    }
    ASSERT_TRUE(std::filesystem::is_regular_file(firstSave)) << firstSave;
    const SavedCharacter saved = loadedFromFile(*game, firstSave, "Guard");
    ASSERT_TRUE(saved.airborne) << "saved mid-fall, at " << saved.position.y;
    ASSERT_GT(saved.position.y, 2.5f);
    ASSERT_LT(saved.velocity.y, 0.0f);

    // The second program draws through the render driver beside it, each frame a fixed stretch of game time
    // (ProgramRun::kScriptedFrameSeconds): it quick-saves at its second frame, within a few hundredths of a second
    // of the load, and at its 250th, well over the half second the rest of the fall takes, then quits.
    const ProgramSession session;
    std::vector<std::string> environment = session.environment("", {session.documentsVariable()});
    environment.push_back("DUSKFALL_INPUT_EVENTS=1:press:0x74;2:release:0x74;250:press:0x74;251:release:0x74");
    environment.push_back("DUSKFALL_QUIT_FRAME=260");
    {
        ProgramRun run(session, {"-nodialog", "-developer", firstSave}, environment);
        ASSERT_TRUE(run.started());
        ASSERT_EQ(run.exitCode(), 0) << run.output();
        EXPECT_NE(run.output().find("HUD: Game loaded\n"), std::string::npos) << run.output();
        const std::regex savedLine("HUD: Game saved\n");
        EXPECT_EQ(std::distance(std::sregex_iterator(run.output().begin(), run.output().end(), savedLine),
                                std::sregex_iterator()),
                  2)
            << run.output();
    }
    // The later quick save pushed the earlier one into the backup slot.
    const std::filesystem::path secondSaves = session.documents() / "Duskfall Savegames";
    const std::filesystem::path slotName = std::filesystem::path(firstSave).filename();
    const std::string early = (secondSaves / "savegame002.dfs").string();
    const std::string late = (secondSaves / slotName).string();
    ASSERT_EQ(slotName, "savegame001.dfs");
    ASSERT_TRUE(std::filesystem::is_regular_file(early)) << early;
    ASSERT_TRUE(std::filesystem::is_regular_file(late)) << late;

    const X_LevelRuntimeRoom* quay = game->getLevel().getRoom(0);
    const SavedCharacter falling = loadedFromFile(*game, early, "Guard");
    EXPECT_TRUE(falling.airborne) << "still in the air, at " << falling.position.y;
    // Not started over: where the save left it or further down, as fast or faster.
    EXPECT_LE(falling.position.y, saved.position.y);
    EXPECT_GT(falling.position.y, 0.95f);
    EXPECT_LE(falling.velocity.y, saved.velocity.y);
    const SavedCharacter landed = loadedFromFile(*game, late, "Guard");
    EXPECT_FALSE(landed.airborne);
    EXPECT_NEAR(landed.position.y, 0.9f, 0.02f) << "on the quay";
    EXPECT_EQ(landed.room, quay);
    for (const SavedCharacter* state : {&falling, &landed}) {
        EXPECT_FLOAT_EQ(state->position.x, saved.position.x) << "straight down";
        EXPECT_FLOAT_EQ(state->position.z, saved.position.z);
    }

    // The listing comes at the next frame, once, under its header: the player and the guard the frame runs.
    DumpCapture dump;
    send("Duskfall_GameMode->GM_DumpActiveObjects();");
    EXPECT_EQ(dump.text().find("Active characters"), std::string::npos) << "not before the next frame";
    frame();
    std::smatch listing;
    const std::string listed = dump.take();
    ASSERT_TRUE(std::regex_search(listed, listing, std::regex("Active characters at frame ([0-9]+)\n"))) << listed;
    EXPECT_EQ(std::stoi(listing[1]), game->getTimeUpdate().getStepCount()) << "this frame's step";
    for (const char* name : {"Guard", "player"}) {
        EXPECT_TRUE(std::regex_search(listed, std::regex("\n[rapswitnf ]{9} - " + std::string(name) + "\n")))
            << name << " in\n"
            << listed;
    }
    frame();
    EXPECT_EQ(dump.text().find("Active characters"), std::string::npos) << "once: " << dump.text();
    EXPECT_EQ(quitAndRun(), 0);
}

// Every message the queue sends, as its text.
class SentLines : public X_MessageQueueVerbose
{
public:
    SentLines() { X_MessageQueue::setSentTraceSink(this); }
    ~SentLines() override { X_MessageQueue::clearSentTraceSink(); }
    SentLines(const SentLines&) = delete;
    SentLines& operator=(const SentLines&) = delete;
    void print(const char* text) override { lines.emplace_back(text); }
    int count(const std::string& text) const
    {
        return static_cast<int>(std::count_if(lines.begin(), lines.end(), [&text](const std::string& line) {
            return line.find(text) != std::string::npos;
        }));
    }
    std::vector<std::string> lines;
};

// The docks played at the keys and the mouse through the game window: the mouse turns the player towards the quay's
// edge, W held runs it there with the follow camera behind it, the mouse puts the crosshair on the guard, and the
// left button fires the pistol in the player's hand: the gun's shot sends pistol bullets toward the crosshair that
// hit the guard until it dies, its death line printing "EnemyDown" on the HUD; the guard's shadows lie under it
// while it lives and go once it lies dead.
TEST_F(ProgramSaveGameTest, inTheDocksThePlayerRunsTurnsAndShootsTheGuardDead)
{
    Duskfall_GameMode* game = nullptr;
    ASSERT_NO_FATAL_FAILURE(startDocks(game));
    ASSERT_NO_FATAL_FAILURE(runUpToTheGuard(*game));
    X_Character& player = *game->getPlayer();
    X_Character& guard = *game->findCharacterByName("Guard")->character;
    const float guardHealth = guard.getHealth();
    // The guard's shadows, those it has and those laid on the quay this frame.
    const auto guardShadows = [&guard] {
        int made = 0;
        int shown = 0;
        for (int i = 0; i < 2; ++i) {
            if (const X_CharacterShadow* shadow = guard.getShadow(i)) {
                ++made;
                shown += shadow->isInRoom() && shadow->getShadowMesh()->getTriangleCount() > 0 ? 1 : 0;
            }
        }
        return std::pair(made, shown);
    };
    const auto [shadowsMade, shadowsShownAlive] = guardShadows();
    EXPECT_GT(shadowsMade, 0) << "its skin casts shadows";
    EXPECT_EQ(shadowsShownAlive, shadowsMade) << "all shown while it lives";
    DInput_Test::setFocus(true);
    const SentLines sent;
    std::vector<float> healthAfterShots;
    for (int shot = 0; shot < 8 && !guard.isDyingOrDead(); ++shot) {
        DInput_Test::mouseButton(0, true, 0);
        frame();
        DInput_Test::mouseButton(0, false, 0);
        for (int i = 0; i < 15; ++i) {
            frame();
        }
        healthAfterShots.push_back(guard.getHealth());
    }
    DInput_Test::setFocus(false);
    EXPECT_EQ(sent.count("->P_CreateProjectile(PistolBullet, 1)"), static_cast<int>(healthAfterShots.size()))
        << "a bullet a click, from the gun's shot: " << (sent.lines.empty() ? "" : sent.lines.front());
    ASSERT_FALSE(healthAfterShots.empty());
    EXPECT_LT(healthAfterShots.front(), guardHealth) << "the first shot hits";
    EXPECT_TRUE(std::is_sorted(healthAfterShots.rbegin(), healthAfterShots.rend())) << "its health only drops";
    EXPECT_TRUE(guard.isDyingOrDead()) << "hit enough, it dies";
    EXPECT_EQ(guard.getHealth(), 0.0f);
    EXPECT_EQ(player.getHealth(), player.getMaximumHealth()) << "nobody shot back";
    EXPECT_EQ(sent.count("->DFHM_Print(EnemyDown)"), 1) << "its death line reaches the HUD";
    // The falling body keeps its shadows; they go once it has lain still for the character timeout (5 s in the
    // sample's global configuration), and stay gone.
    EXPECT_FALSE(guard.isDead()) << "still dying";
    EXPECT_EQ(guardShadows().second, shadowsMade) << "shown while it falls";
    for (int i = 0; i < 400 && !guard.isDead(); ++i) {
        frame();
    }
    ASSERT_TRUE(guard.isDead()) << "the dying ends";
    frame();
    EXPECT_EQ(guardShadows(), std::pair(shadowsMade, 0)) << "kept, but none shown";
    frame();
    EXPECT_EQ(guardShadows().second, 0);
    EXPECT_EQ(quitAndRun(), 0);
}

// A blast at a shot the player fired, reaching both the player and the guard: a blast that spares its attacker leaves
// the shooter whole and hurts the guard; one that does not hurts both.
TEST_F(ProgramSaveGameTest, aBlastAtThePlayersShotSparesThePlayerOnlyWhenItSparesItsAttacker)
{
    Duskfall_GameMode* game = nullptr;
    ASSERT_NO_FATAL_FAILURE(startDocks(game));
    X_Character& player = *game->getPlayer();
    X_Character& guard = *game->findCharacterByName("Guard")->character;
    for (int i = 0; i < 50 && guard.isAirborne(); ++i) {
        frame();
    }
    X_ProjectilePool& bullets = *game->getProjectiles()->findPool("PistolBullet");
    struct Row
    {
        const char* blast; // inner and outer radius and damage, death, directional, spares the attacker, dodges
        bool playerHurt;
    };
    for (const Row& row : {Row{"1, 30, 20, 10, 0, 0, 1, 0", false}, Row{"1, 30, 20, 10, 0, 0, 0, 0", true}}) {
        SCOPED_TRACE(row.blast);
        send("player->C_SetHealth( 1 );");
        send("Guard->C_SetHealth( 1 );");
        const float playerHealth = player.getHealth();
        const float guardHealth = guard.getHealth();
        // Fired from the player's hand along its facing, away from the guard: after its first step it still flies.
        send("player->P_CreateProjectileToBone( PistolBullet, 1, RightHand );");
        ASSERT_EQ(bullets.getLiveCount(), 1);
        X_Projectile& shot = *bullets.firstLive();
        ASSERT_EQ(shot.getOwner(), player.getActivator().getObjectNumber());
        X_ProjectileMessage_Explosion blast;
        blast.parseArguments(row.blast);
        shot.onExplosion(blast);
        EXPECT_LT(guard.getHealth(), guardHealth) << "the guard is hurt";
        EXPECT_EQ(player.getHealth() < playerHealth, row.playerHurt);
        for (int i = 0; i < 20 && bullets.getLiveCount() > 0; ++i) {
            frame();
        }
    }
    EXPECT_EQ(quitAndRun(), 0);
}

// The sound lines a character takes go to the sound part the game's live audio feeds: a sound started at a bone of
// the player plays on it until that bone's sounds are stopped (the bone named in any case).
TEST_F(ProgramSaveGameTest, aCharactersSoundLinesPlayThroughTheGamesAudio)
{
    Duskfall_GameMode* game = nullptr;
    ASSERT_NO_FATAL_FAILURE(startDocks(game));
    X_Character& player = *game->getPlayer();
    const int before = player.getSoundCount();
    const struct
    {
        const char* line;
        int playing; // beyond those before
    } rows[] = {
        {"player->A_Play3DSound( Footsteps, Footstep, RightFoot );", 1},
        {"player->A_Play3DSound( World, DoorOpen, Head );", 2},
        {"player->A_StopAll3DSounds( RIGHTFOOT );", 1},
        {"player->A_StopAll3DSounds( Head );", 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.line);
        send(row.line);
        EXPECT_EQ(player.getSoundCount(), before + row.playing);
    }
    EXPECT_EQ(quitAndRun(), 0);
}

TEST_F(ProgramSaveGameTest, aQuickSaveOnTheCommandLineStartsTheProgramInItsLevel)
{
    std::string saveFile;
    ASSERT_NO_FATAL_FAILURE(writeDocksQuickSave(saveFile));

    const ProgramSession session;
    ProgramRun run(session, {"-nodialog", "-developer", "-dumpfactories", "-debugmem", saveFile},
                   session.environment(DF_SILENT_PLUGIN));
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
    // The pistols in the hands of the player and the docks' three Thugs are the ones lent out as the level ends.
    EXPECT_NE(text.find("X_WeaponFactory dump\n====================\n   4/ 4 - Pistol\n   0/ 1 - Shotgun\n"
                        "   0/ 1 - Painkiller\n   4/ 6 - Total 3 entries\n",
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
        const ProgramSession session;
        session.profile().write("Orrery Entertainment/Duskfall.ini", row.profile);
        const std::string output = (session.profile().path() / "output.raw").string();
        std::vector<std::string> environment = session.environment(DF_SILENT_PLUGIN);
        setVariables(environment, {"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + output});
        // Without the start-up clip, whose own output device would write into the same recording.
        ProgramRun run(session, {"-nodialog", "-developer", "-skipstartup", saveFile}, environment);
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

    const ProgramSession session;
    std::vector<std::string> environment = session.environment();
    environment.push_back("DUSKFALL_SCREENSHOT_FRAMES=150");
    environment.push_back("DUSKFALL_QUIT_FRAME=150");
    ProgramRun run(session, {"-nodialog", "-developer", saveFile}, environment);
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


// The characters' shadows in the program's own shots of the docks, taken at the same frame of the same save with the
// shadows switched off in the advanced settings, with the default detail (one shadow under the whole character) and
// with one under each foot. The player's feet stand below the picture's edge, but the Guard across the quay stands
// in it: on the quay at its feet a shadowed shot is darker than the plain one, in one small patch, and nowhere on
// the quay lighter (above the quay's far edge the smoke drifts differently from run to run).
TEST_F(ProgramSaveGameTest, theDocksShotsShowTheGuardsShadowsOnTheQuayUnlessTheShadowsAreOff)
{
    std::string saveFile;
    ASSERT_NO_FATAL_FAILURE(writeDocksQuickSave(saveFile));

    const auto take = [&](const std::string& settings, std::unique_ptr<G_Image>& image) {
        const ProgramSession session;
        session.profile().write("Orrery Entertainment/Duskfall.ini", settings);
        std::vector<std::string> environment = session.environment();
        environment.push_back("DUSKFALL_SCREENSHOT_FRAMES=150");
        environment.push_back("DUSKFALL_QUIT_FRAME=150");
        // The three runs' frames of one length, so that the characters stand in the same poses at the shot.
        environment.push_back("DUSKFALL_FRAME_SECONDS=0.02");
        ProgramRun run(session, {"-nodialog", "-developer", saveFile}, environment);
        ASSERT_TRUE(run.started());
        ASSERT_EQ(run.exitCode(), 0) << run.output();
        std::smatch saved;
        ASSERT_TRUE(std::regex_search(run.output(), saved, std::regex("Screenshot saved as ([^\n]+)\n")))
            << run.output();
        image = std::make_unique<G_Image>(saved[1].str().c_str());
        std::filesystem::remove(saved[1].str());
    };
    const auto detail = [](int value) {
        return "[\"Advanced Settings\"]\n\"Character Shadows\" = " + std::to_string(value) + "\n";
    };
    std::unique_ptr<G_Image> plain;
    ASSERT_NO_FATAL_FAILURE(take(detail(0), plain));
    struct Row
    {
        std::string settings;
        int darkest; // darkened pixels at least: the two foot shadows far across the quay cover a few pixels
    };
    for (const Row& row : {Row{std::string(), 30}, Row{detail(2), 3}}) {
        const std::string& settings = row.settings;
        SCOPED_TRACE(settings.empty() ? "the default detail" : settings);
        std::unique_ptr<G_Image> shadowed;
        ASSERT_NO_FATAL_FAILURE(take(settings, shadowed));
        ASSERT_EQ(shadowed->getWidth(), plain->getWidth());
        ASSERT_EQ(shadowed->getHeight(), plain->getHeight());

        constexpr int kQuayTop = 260; // the quay's far edge lies a little above the middle of the picture
        int darker = 0;
        int lighter = 0;
        int left = shadowed->getWidth();
        int right = 0;
        int top = shadowed->getHeight();
        int bottom = 0;
        for (int y = kQuayTop; y < shadowed->getHeight(); ++y) {
            for (int x = 0; x < shadowed->getWidth(); ++x) {
                const unsigned char* a = shadowed->getPixel(x, y);
                const unsigned char* b = plain->getPixel(x, y);
                const int change = (a[0] + a[1] + a[2]) - (b[0] + b[1] + b[2]);
                if (change < -30) {
                    ++darker;
                    left = std::min(left, x);
                    right = std::max(right, x);
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                } else if (change > 30) {
                    ++lighter;
                }
            }
        }
        ASSERT_GE(darker, row.darkest) << "a shadow on the quay";
        EXPECT_LE(lighter, darker / 10) << "a shadow only darkens";
        EXPECT_LT(right - left, 100) << "one patch at the Guard's feet, far across the quay";
        EXPECT_LT(bottom - top, 30);
    }
}

// The player's own foot shadows: the mouse pitches the player's aim down before the save, so the follow camera rises
// behind it and looks down on its feet. The shot of frame 150 with one shadow under each foot is darker than the one
// with the shadows switched off in the bottom half of the picture, at the player's feet, and nowhere there lighter.
TEST_F(ProgramSaveGameTest, theDocksShotsShowThePlayersFootShadowsWhenTheCameraLooksDownOnIt)
{
    std::string saveFile;
    ASSERT_NO_FATAL_FAILURE(writeDocksQuickSave(saveFile, [this](Duskfall_GameMode& game) {
        DInput_Test::setFocus(true);
        X_InputSystem::enableAll();
        for (int i = 0; i < 20; ++i) {
            DInput_Test::mouseMove(0, 12);
            frame();
        }
        for (int i = 0; i < 10; ++i) {
            frame();
        }
        DInput_Test::setFocus(false);
        const M_Matrix4x3Template<float>& view = game.getPlayerCamera().getMatrix();
        EXPECT_LT(view.R.row[2].y, -0.5f) << "the camera looks down";
        EXPECT_GT(view.t.y, game.getPlayer()->getPosition().y + 1.0f) << "from above the player";
    }));

    const auto take = [&](int detail, std::unique_ptr<G_Image>& image) {
        const ProgramSession session;
        session.profile().write("Orrery Entertainment/Duskfall.ini",
                                "[\"Advanced Settings\"]\n\"Character Shadows\" = " + std::to_string(detail) + "\n");
        std::vector<std::string> environment = session.environment();
        environment.push_back("DUSKFALL_SCREENSHOT_FRAMES=150");
        environment.push_back("DUSKFALL_QUIT_FRAME=150");
        environment.push_back("DUSKFALL_FRAME_SECONDS=0.02");
        ProgramRun run(session, {"-nodialog", "-developer", saveFile}, environment);
        ASSERT_TRUE(run.started());
        ASSERT_EQ(run.exitCode(), 0) << run.output();
        std::smatch saved;
        ASSERT_TRUE(std::regex_search(run.output(), saved, std::regex("Screenshot saved as ([^\n]+)\n")))
            << run.output();
        image = std::make_unique<G_Image>(saved[1].str().c_str());
        std::filesystem::remove(saved[1].str());
    };
    std::unique_ptr<G_Image> plain;
    std::unique_ptr<G_Image> shadowed;
    ASSERT_NO_FATAL_FAILURE(take(0, plain));
    ASSERT_NO_FATAL_FAILURE(take(2, shadowed));
    const int width = shadowed->getWidth();
    const int height = shadowed->getHeight();
    int darker = 0;
    int lighter = 0;
    int left = width;
    int right = 0;
    for (int y = height / 2; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const unsigned char* a = shadowed->getPixel(x, y);
            const unsigned char* b = plain->getPixel(x, y);
            const int change = (a[0] + a[1] + a[2]) - (b[0] + b[1] + b[2]);
            if (change < -30) {
                ++darker;
                left = std::min(left, x);
                right = std::max(right, x);
            } else if (change > 30) {
                ++lighter;
            }
        }
    }
    EXPECT_GE(darker, 60) << "the feet's shadows below the player";
    EXPECT_LT(right - left, width / 2) << "at its feet: " << left << " to " << right;
    EXPECT_LE(lighter, darker / 10) << "a shadow only darkens";
}
} // namespace

namespace {
// The pictures of the shots the run saved, in the order it saved them (each removed once read).
std::vector<G_Image> savedShots(const std::string& output)
{
    std::vector<G_Image> shots;
    const std::regex saved("Screenshot saved as ([^\n]+)\n");
    for (auto it = std::sregex_iterator(output.begin(), output.end(), saved); it != std::sregex_iterator(); ++it) {
        shots.emplace_back((*it)[1].str().c_str());
        std::filesystem::remove((*it)[1].str());
    }
    return shots;
}

// The duskfall program started with a quick save of the docks taken once the player had run up to the guard,
// headless through the render-driver plug-in and played by the input hook: W walks the player on, the mouse turns
// it and turns it back, and the left button shoots the guard dead. The shots before and after show the docks with
// the characters and differ; the quit hook ends the run with code 0 and every allocation given back.
TEST_F(ProgramSaveGameTest, startedFromTheSaveTheProgramPlaysTheDocksAtTheInputHooksKeysAndMouse)
{
    std::string saveFile;
    ASSERT_NO_FATAL_FAILURE(writeDocksQuickSave(saveFile, [this](Duskfall_GameMode& game) { runUpToTheGuard(game); }));

    const ProgramSession session;
    std::vector<std::string> environment = session.environment();
    environment.push_back("DUSKFALL_SCREENSHOT_FRAMES=140,640");
    environment.push_back("DUSKFALL_QUIT_FRAME=640");
    std::string events = "150:press:W;153:release:W;160:motion:10,0;170:motion:-10,0";
    // A click while the previous shot still plays is lost: the clicks are 40 frames (0.8 s of game time) apart,
    // enough for the shot animation, and more than the three hits the guard takes.
    for (int click = 190; click < 600; click += 40) {
        events += ";" + std::to_string(click) + ":button:0,1;" + std::to_string(click + 1) + ":button:0,0";
    }
    environment.push_back("DUSKFALL_INPUT_EVENTS=" + events);
    ProgramRun run(session, {"-nodialog", "-developer", "-debugmem", saveFile}, environment);
    ASSERT_TRUE(run.started());
    ASSERT_EQ(run.exitCode(), 0) << run.output();
    const std::string& output = run.output();
    const std::size_t drawn = output.find("Mode switch: first frame drawn in game\n");
    ASSERT_NE(drawn, std::string::npos) << output;
    const std::size_t down = output.find("HUD: Enemy down\n");
    ASSERT_NE(down, std::string::npos) << "the guard's death line reaches the HUD\n" << output;
    EXPECT_LT(drawn, down);

    std::vector<int> polygons;
    const std::regex statistics("Screenshot frame: ([0-9]+) polygons rendered");
    for (auto it = std::sregex_iterator(output.begin(), output.end(), statistics); it != std::sregex_iterator(); ++it) {
        polygons.push_back(std::stoi((*it)[1]));
    }
    const std::vector<G_Image> shots = savedShots(output);
    ASSERT_EQ(shots.size(), 2u) << output;
    ASSERT_EQ(polygons.size(), 2u) << output;
    const std::size_t firstShot = output.find("Screenshot saved as");
    EXPECT_LT(drawn, firstShot) << "both shots are of level frames";
    EXPECT_LT(firstShot, down) << "the first before the guard fell";
    for (const int count : polygons) {
        // The sky's dome and each character's detailed skin have 96 triangles, the quay's box 12: more than the
        // rooms alone.
        EXPECT_GT(count, 6 * 8 * 2 + 6 * 2 + 6 * 8 * 2) << output;
    }
    int differing = 0;
    for (const G_Image& shot : shots) {
        ASSERT_EQ(shot.getWidth(), 640);
        ASSERT_EQ(shot.getHeight(), 480);
        std::map<std::uint32_t, int> counts;
        int most = 0;
        for (int p = 0; p < 640 * 480; ++p) {
            const unsigned char* c = shot.getPixels() + 4 * p;
            most = std::max(most, ++counts[std::uint32_t(c[0]) | std::uint32_t(c[1]) << 8 | std::uint32_t(c[2]) << 16]);
        }
        EXPECT_LT(most, 640 * 480 / 2) << "not blank";
    }
    for (int p = 0; p < 640 * 480; ++p) {
        const unsigned char* a = shots[0].getPixels() + 4 * p;
        const unsigned char* b = shots[1].getPixels() + 4 * p;
        differing += std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]) > 30 ? 1 : 0;
    }
    // The guard standing ahead of the player in the first, gone from its place in the second.
    EXPECT_GT(differing, 640 * 480 / 400) << "the guard fell between them";

    std::smatch memory;
    ASSERT_TRUE(std::regex_search(output, memory,
                                  std::regex("debugmem: ([0-9]+) allocations outstanding at start, ([0-9]+) after "
                                             "teardown")))
        << output;
    EXPECT_EQ(memory[1], memory[2]) << "no allocation left";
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
