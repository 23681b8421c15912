// Saves taken from real play, not forged: the docks and the training room are played through the program's real
// modes at the keys and the mouse, frame by frame at a fixed step, and at every frame at which the game lets the
// player save, the whole game state (the game mode's, written by the writer the quick save calls, then the graphic
// novel's and the HUD's) is kept in memory. Once a second of play every state kept since is loaded into the running
// level through the game's own load, oldest first, the last being the frame's own; a refusal fails the test at once,
// naming the frame and the last hit before it. The frame's own state is then saved, loaded and saved once more (a
// load reads the effects and sounds of a list back in the reverse of their written order, so the second load puts
// them back) and must come out as it went in, but for what a load plans anew (an enemy's chase and path, planned again
// from where everyone stands) and for what reads the wall clock (a state machine's idle time). The sounds are mixed a
// frame's stretch a frame, so that where each plays is the game's own.
//
// What the play must have reached is checked at its end, so that the script cannot drift into one that hits nothing:
// hits on each enemy and on the player, an enemy's death and the player's, the effects of hits on every kind of
// surface the level has and on a character, marks on the door, the shotgun's pellets in flight, pick-ups, bullet time
// and a shoot-dodge, and a state compared about every second (a moment with the weapon choice open is passed over,
// since a load closes it).

#include "tests/program/ProgramSaveGameFixture.h"
#include "tests/program/ProgramStateDifference.h"

#include "effects/X_DecalMeshCombination.h"
#include "effects/X_ParticleSystem.h"
#include "levelitems/X_LevelItemImplementation.h"
#include "messages/X_LoadingScreenInterface.h"
#include "messages/X_MaterialDependentMessageBase.h"
#include "messages/X_ObjectIDImplementation.h"
#include "modes/X_GraphicNovelMode.h"
#include "modes/X_HUDMode.h"
#include "runtime/X_LevelRuntimeRoom.h"
#include "scripting/X_LevelItem.h"
#include "tests/engine/recording_driver/RecordingDriver.h"
#include "weapons/X_WeaponArsenal.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {
using V3 = M_Vector3Template<float>;

// The fixture's frames are 0.02 s of play.
constexpr int kFramesPerSecond = 50;
constexpr int kSamplesPerSecond = 8000;
constexpr int kSamplesPerFrame = kSamplesPerSecond / kFramesPerSecond;

// Thrown by a frame once a save was refused: the load may have taken the level down, and the play stops there.
struct PlayStopped
{
};

// A loading screen that shows nothing, installed while a second's saves are loaded one after another: each load
// begins the game's screen, whose picture is no part of what is checked here and would cost most of each load.
class BlankLoadingScreen final : public X_LoadingScreenInterface
{
public:
    BlankLoadingScreen() : m_previous(install(this)) {}
    ~BlankLoadingScreen() override { install(m_previous); }
    BlankLoadingScreen(const BlankLoadingScreen&) = delete;
    BlankLoadingScreen& operator=(const BlankLoadingScreen&) = delete;

    void begin(const LoadingPhaseTable*) override {}
    void step(const char*, float) override {}
    void end() override {}

private:
    X_LoadingScreenInterface* m_previous;
};

// What the play reached, gathered at every frame.
struct Reached
{
    std::map<std::string, int> hits; // by the character's name: frames at which its health dropped
    std::set<std::string> dead;      // the characters that died
    std::set<std::string> materials; // of the effects hits started (the decals' sparks and the like)
    std::set<std::string> pickedUp;  // the placed items taken
    std::set<std::string> inHand;    // the weapons the player held
    bool doorMarked = false;         // a hit left a mark on the door
    int mostPellets = 0;             // the shotgun's pellets in flight at once
    int bulletTimeUses = 0;
    int shootDodges = 0;
    int saves = 0;    // states written and loaded back
    int compared = 0; // states saved again after their load and compared
};

class ProgramPlaySaveTest : public ProgramSaveGameFixture
{
protected:
    // Thousands of frames are drawn: the recording driver keeps none of their calls, which no check here reads.
    ProgramPlaySaveTest() { RecordingLog::instance().setEnabled(false); }
    ~ProgramPlaySaveTest() override
    {
        DInput_Test::setFocus(false);
        RecordingLog::instance().setEnabled(true);
    }

    // ---- the level and its parts
    // The level started from the level command through the program's real modes, its intro skipped.
    void enterLevel(const char* level)
    {
        commandLine({"-nodialog"});
        ASSERT_TRUE(start());
        frame();
        send("Duskfall_GameMode->GM_SetGameLevel( normal );");
        send((std::string("Duskfall_GameMode->GM_Init( ") + level + " );").c_str());
        send("X_ModeSwitch->S_ModeSwitch( \"game\" );");
        m_game = dynamic_cast<Duskfall_GameMode*>(modeSwitch().findMode("game"));
        ASSERT_NE(m_game, nullptr);
        for (int i = 0; i < 300 && !(m_game->isLevelRunning() && modeSwitch().getCurrentMode() == m_game); ++i) {
            frame();
        }
        ASSERT_TRUE(m_game->isLevelRunning());
        m_novel = dynamic_cast<X_GraphicNovelMode*>(modeSwitch().findMode("graphicnovel"));
        m_hud = dynamic_cast<X_HUDMode*>(modeSwitch().findMode("HUD"));
        ASSERT_NE(m_novel, nullptr);
        ASSERT_NE(m_hud, nullptr);
        // The sounds play a frame's stretch a frame, so that where each stands is part of the game's state, not of
        // the wall clock's.
        S_Test::useManualMixing(2, kSamplesPerSecond);
        DInput_Test::setFocus(true);
        X_InputSystem::enableAll();
        if (m_game->isCameraPathRunning()) {
            press('E');
        }
        ASSERT_FALSE(m_game->isCameraPathRunning());
        sampleHealth();
    }
    X_Character& player() { return *m_game->getPlayer(); }
    X_Character& character(const char* name) { return *m_game->findCharacterByName(name)->character; }
    X_LevelRuntimeRoomContainer& rooms() { return *m_game->getLevel().getRoomContainer(); }
    HWND window() { return app().getGameWindow()->m_hWnd; }
    // The console's line, sent as the console sends it; a health it sets is no hit.
    void console(const char* line)
    {
        send(line);
        sampleHealth();
    }

    // ---- a frame of play, its save and the loads
    // One frame, and the state written at its end if the game lets the player save then. Once a second the states
    // written since are loaded.
    void step()
    {
        frame();
        if (HasFatalFailure()) {
            throw PlayStopped();
        }
        S_Test::mix(kSamplesPerFrame);
        ++m_frame;
        observe();
        if (!m_game->canSaveNow()) {
            return;
        }
        m_pending.push_back({m_frame, writeState()});
        // A loaded game starts with the weapon choice closed: the states are loaded at a frame without one open.
        const bool choosing = m_game->isWeaponSelectionStep() || m_game->isWeaponSelectionAccepted() ||
                              m_game->isWeaponSelectionClosed() || m_game->isNewWeaponChosen();
        if (m_frame - m_lastLoads >= kFramesPerSecond && !choosing) {
            loadPending(true);
        }
    }
    void steps(int count)
    {
        for (int i = 0; i < count; ++i) {
            step();
        }
    }
    // The state as the quick save writes it after the save's header: the game mode's (through the writer F5's save
    // calls), the graphic novel's and the HUD's, in that order.
    WrittenState writeState()
    {
        O_MemoryFile file;
        WrittenState state;
        file.logFloatsTo(&state.floats);
        try {
            m_game->saveGameState(file);
            m_novel->save(file);
            m_hud->save(file);
        } catch (O_Exception* error) {
            ADD_FAILURE() << "frame " << m_frame << ": the state cannot be written: " << error->getErrorMessage();
            throw PlayStopped();
        }
        file.logFloatsTo(nullptr);
        state.bytes.assign(file.getData(), file.getData() + file.getSize());
        return state;
    }
    // The floats of the state that a second write of the same frame, a moment later, changes: those that read the
    // wall clock (a state machine's idle time) rather than the game's.
    std::vector<unsigned> wallClockFloats(const WrittenState& state)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        const WrittenState later = writeState();
        std::vector<unsigned> found;
        if (later.bytes.size() == state.bytes.size()) {
            for (const unsigned at : state.floats) {
                if (!std::equal(state.bytes.begin() + at, state.bytes.begin() + at + 4, later.bytes.begin() + at)) {
                    found.push_back(at);
                }
            }
        }
        return found;
    }
    // The state read into the running level as the game's load reads a save's states; the refusal's text, or empty.
    std::string readState(int frameNumber, const std::vector<unsigned char>& bytes)
    {
        O_MemoryFile file(bytes.data(), static_cast<unsigned>(bytes.size()));
        const std::string name = "frame " + std::to_string(frameNumber);
        file.setFilename(name.c_str());
        std::string refusal;
        try {
            m_game->loadGameState(file);
            m_novel->load(file);
            m_hud->load(file);
        } catch (O_Exception* error) {
            refusal = error->getErrorMessage();
        }
        endLoadingScreen();
        return refusal;
    }
    // Every state written since the last loads, oldest first, each read into the running level; a refusal stops the
    // play. When compare is set the last one is the running frame's own: it is read back, written and read once
    // more (the effects and sounds of a list come back in the reverse of their written order, so a second reading
    // puts them back as they were) and written again, and must be what it was.
    void loadPending(bool compare)
    {
        const BlankLoadingScreen blank;
        m_lastLoads = m_frame;
        std::vector<std::pair<int, WrittenState>> pending;
        pending.swap(m_pending);
        const std::vector<unsigned> volatiles =
            compare && !pending.empty() ? wallClockFloats(pending.back().second) : std::vector<unsigned>();
        for (const auto& [frameNumber, state] : pending) {
            const std::string refusal = readState(frameNumber, state.bytes);
            ++m_reached.saves;
            if (!refusal.empty()) {
                ADD_FAILURE() << "the save of frame " << frameNumber << " is refused"
                              << (m_lastHit.empty() ? std::string()
                                                    : ", " + std::to_string(frameNumber - m_lastHitFrame) +
                                                          " frames after a hit on " + m_lastHit)
                              << ": " << refusal;
                throw PlayStopped();
            }
        }
        if (!compare || pending.empty() || pending.back().first != m_frame) {
            return;
        }
        const WrittenState& saved = pending.back().second;
        const std::string reread = readState(m_frame, writeState().bytes);
        if (!reread.empty()) {
            ADD_FAILURE() << "frame " << m_frame << ": the state loaded and saved again is refused: " << reread;
            throw PlayStopped();
        }
        const std::vector<unsigned char> again = writeState().bytes;
        const std::string difference = firstDifference(saved, again, volatiles, nameOf(*m_game->getPlayerNode()));
        ++m_reached.compared;
        if (!difference.empty()) {
            ADD_FAILURE() << "frame " << m_frame << ": the state loaded and saved again differs, " << difference;
        }
        sampleHealth();
    }
    // Whatever is still waiting is loaded at the play's end.
    void finish() { loadPending(false); }

    // ---- what the play reached
    void sampleHealth()
    {
        for (const Duskfall_GameMode::CharacterInLevel& node : m_game->getCharacters()) {
            m_health[node.character] = node.character->getHealth();
        }
    }
    static std::string nameOf(const Duskfall_GameMode::CharacterInLevel& node)
    {
        const char* name = node.id.isValid() ? X_ObjectIDImplementationBase::getObjectName(node.id) : nullptr;
        return name ? name : "";
    }
    void observe()
    {
        for (const Duskfall_GameMode::CharacterInLevel& node : m_game->getCharacters()) {
            const X_Character& c = *node.character;
            const auto known = m_health.find(node.character);
            if (known != m_health.end() && c.getHealth() < known->second) {
                ++m_reached.hits[nameOf(node)];
                m_lastHit = nameOf(node);
                m_lastHitFrame = m_frame;
            }
            m_health[node.character] = c.getHealth();
            if (c.isDyingOrDead()) {
                m_reached.dead.insert(nameOf(node));
            }
        }
        X_DecalImplementation& decals = *m_game->getDecals();
        for (X_ParticleSystem* system = decals.getFirstSystem(); system; system = system->getNextSibling()) {
            m_reached.materials.insert(system->getMaterialName());
        }
        if (X_LevelRuntimeObjectBase* door = rooms().findObjectByName("Door")) {
            const X_DecalMeshCombination* marks = decals.getObjectMarks(door);
            m_reached.doorMarked = m_reached.doorMarked || (marks && marks->getTriangleCount() > 0);
        }
        if (X_ProjectilePool* pellets = m_game->getProjectiles()->findPool("ShotgunPellet")) {
            m_reached.mostPellets = std::max(m_reached.mostPellets, pellets->getLiveCount());
        }
        for (const char* item : {"QuayShotgun", "QuayShells", "QuayMedkit"}) {
            const X_LevelItem* placed = m_game->getLevelItems()->findPlacedItem(item);
            if (placed && !placed->isInRoom()) {
                m_reached.pickedUp.insert(item);
            }
        }
        if (const X_WeaponArsenal* arsenal = player().getWeaponArsenal(); arsenal && arsenal->hasActiveWeapon()) {
            m_reached.inHand.insert(arsenal->getActiveWeaponName().c_str());
        }
        m_reached.bulletTimeUses = m_game->getBulletTimeUses();
        m_reached.shootDodges = m_game->getShootDodges();
    }

    // ---- the controls
    // A point of the room `from` (the docks' quay and the training room have the world's frame) in the player's room.
    V3 fromWorld(const V3& point, X_LevelRuntimeRoom* from)
    {
        X_LevelRuntimeRoom* here = player().getRoom();
        M_Matrix4x3Template<float> path;
        return from && from != here && from->getRoomPath(here, path) ? path.transformPoint(point) : point;
    }
    static float yawOf(const V3& d) { return std::atan2(d.x, d.z); }
    static float pitchOf(const V3& d) { return std::atan2(d.y, std::sqrt(d.x * d.x + d.z * d.z)); }
    static float turn(float angle) { return std::remainder(angle, 6.2831853f); }
    // The mouse's move towards an angle (radians, about 0.006 a step): half the way, so that the view's own easing
    // does not overshoot.
    static int mouseSteps(float angle, float tolerance)
    {
        const int move = static_cast<int>(std::clamp(angle / 0.012f, -30.0f, 30.0f));
        return move == 0 && std::fabs(angle) >= tolerance ? (angle > 0 ? 1 : -1) : move;
    }
    // Turns the view onto the point (in the player's room), a frame a step, at most for the frames given: until the
    // crosshair, where the view's cast from the camera stops and the shots go, lies in the point's direction.
    bool aimAt(const std::function<V3()>& point, int frames)
    {
        constexpr float kTolerance = 0.01f;
        const X_LevelRuntimeCamera& camera = m_game->getPlayerCamera();
        const X_Crosshair& crosshair = player().getCrosshair();
        for (int i = 0; i < frames; ++i) {
            const V3 origin = fromWorld(camera.getPosition(), camera.getRoom());
            const V3 aim = fromWorld(crosshair.getPosition(), crosshair.getRoom()) - origin;
            const V3 wanted = point() - origin;
            const float yaw = turn(yawOf(wanted) - yawOf(aim));
            const float pitch = pitchOf(wanted) - pitchOf(aim);
            if (std::fabs(yaw) < kTolerance && std::fabs(pitch) < kTolerance) {
                return true;
            }
            DInput_Test::mouseMove(mouseSteps(yaw, kTolerance), -mouseSteps(pitch, kTolerance));
            step();
        }
        return false;
    }
    bool aimAtPoint(const V3& world, int frames = 80)
    {
        X_LevelRuntimeRoom* frameRoom = rooms().getRoom(0);
        return aimAt([&] { return fromWorld(world, frameRoom); }, frames);
    }
    bool aimAtCharacter(const char* name, int frames)
    {
        X_Character& target = character(name);
        return aimAt([&] { return fromWorld(target.getPosition() + V3(0.0f, 0.3f, 0.0f), target.getRoom()); }, frames);
    }
    void holdRun(bool down)
    {
        if (down != m_running) {
            Win32_Test::pushKey(window(), 'W', down);
            m_running = down;
        }
    }
    // Runs until the player stands within `within` of the world point, turning towards it on the way.
    bool runTo(const V3& world, float within, int frames)
    {
        X_LevelRuntimeRoom* frameRoom = rooms().getRoom(0);
        for (int i = 0; i < frames; ++i) {
            V3 to = fromWorld(world, frameRoom) - player().getPosition();
            to.y = 0.0f;
            if (to.length() < within) {
                holdRun(false);
                return true;
            }
            const float yaw = turn(yawOf(to) - yawOf(player().getMatrix().R.row[2]));
            DInput_Test::mouseMove(mouseSteps(yaw, 0.02f), 0);
            holdRun(std::fabs(yaw) < 0.6f);
            step();
        }
        holdRun(false);
        return false;
    }
    // A mouse button (0 fires, 1 is bullet time) clicked, and the frames after it played.
    void click(int button, int after)
    {
        DInput_Test::mouseButton(button, true, 0);
        step();
        DInput_Test::mouseButton(button, false, 0);
        steps(after);
    }
    void tap(int key, int after)
    {
        Win32_Test::pushKey(window(), key, true);
        step();
        Win32_Test::pushKey(window(), key, false);
        steps(after);
    }
    // Aimed shots at the character until one hits, at most `shots`.
    void shootUntilHit(const char* name, int shots)
    {
        X_Character& target = character(name);
        const float health = target.getHealth();
        for (int i = 0; i < shots && target.getHealth() == health; ++i) {
            aimAtCharacter(name, 60);
            click(0, 12);
        }
    }
    // An aimed shot at the world point.
    void shootAt(const V3& at)
    {
        aimAtPoint(at);
        click(0, 14);
    }
    // Aimed shots at the world point until what they are meant to do is done, at most `shots`.
    void shootAtUntil(const V3& at, int shots, const std::function<bool()>& done)
    {
        for (int i = 0; i < shots && !done(); ++i) {
            shootAt(at);
        }
    }
    bool effectShown(const char* material) const { return m_reached.materials.count(material) > 0; }
    void shootDown(const char* name, int shots)
    {
        X_Character& target = character(name);
        for (int i = 0; i < shots && !target.isDyingOrDead(); ++i) {
            aimAtCharacter(name, 10);
            click(0, 10);
        }
    }

    Duskfall_GameMode* m_game = nullptr;
    X_GraphicNovelMode* m_novel = nullptr;
    X_HUDMode* m_hud = nullptr;
    int m_frame = 0;
    int m_lastLoads = 0;
    std::vector<std::pair<int, WrittenState>> m_pending; // frame, state
    std::map<const X_Character*, float> m_health;
    std::string m_lastHit;
    int m_lastHitFrame = 0;
    bool m_running = false;
    Reached m_reached;
};

// The docks' three thugs fought in turn, each waiting idle until then: the guard on the quay, the watchman in the
// warehouse, the foreman behind the office door. The player is hit by a bullet the level's own state machine fires
// (the thugs fire as their behaviours have it), and ends at a tenth of its health by the foreman's shot or, should he
// hold his fire, by the console's damage.
// On the way the player takes the shotgun and its shells and fires the shotgun at the bollard and the floor, the
// pistol at the quay's wall and sky, at the warehouse's wall and crate, at the door and, through the doorway, at the
// office's pane, and takes the medical kit. A shot meant for a surface is fired again, a few times at most, until
// its effect shows: where the player stands after a fight is the fight's to decide.
TEST_F(ProgramPlaySaveTest, everyStateOfAFightInTheDocksLoadsBackAndSavesAgainAsItWas)
{
    ASSERT_NO_FATAL_FAILURE(enterLevel("Docks"));
    // The others wait for their turn.
    console("Watchman->C_SetStateMachine( Idle );");
    console("Foreman->C_SetStateMachine( Idle );");
    try {
        steps(30);
        // A step to the left into the line of fire of the level's own state machine, which fires a bullet.
        runTo({2.0f, 0.0f, 4.5f}, 0.2f, 100);
        console("LevelStart->P_CreateProjectile( PistolBullet, 1 );");
        steps(20);
        // The guard is hit, then shot down in bullet time, which is switched off again.
        shootUntilHit("Guard", 6);
        click(1, 2);
        shootDown("Guard", 12);
        click(1, 20);
        // The shotgun and its shells ahead of the entry: the shotgun comes into the hand and is fired at the
        // bollard and the floor; then the pistol again, at the quay's wall and sky.
        runTo({1.5f, 0.0f, 6.2f}, 0.4f, 200);
        runTo({0.9f, 0.0f, 8.0f}, 0.4f, 150);
        steps(60);
        shootAtUntil({4.5f, 0.5f, 14.0f}, 3, [this] { return effectShown("metal"); });
        shootAt({3.0f, 0.0f, 10.0f});
        tap('2', 10);
        click(0, 80);
        shootAtUntil({0.0f, 2.0f, 12.0f}, 3, [this] { return effectShown("concrete"); });
        shootAtUntil({3.0f, 8.0f, 10.0f}, 3, [this] { return effectShown("sky"); });
        // Half the player's health taken, and the medical kit on the quay.
        console("player->C_SetHealth( 0.5 );");
        runTo({10.0f, 0.0f, 6.0f}, 0.4f, 300);
        // Into the warehouse: the watchman is hit, then a shoot-dodge forward fires at it and aimed shots follow
        // until it falls.
        runTo({17.0f, 0.0f, 10.0f}, 0.5f, 300);
        runTo({23.0f, 0.0f, 10.0f}, 0.5f, 300);
        console("Watchman->C_SetStateMachine( StandAndShoot );");
        shootUntilHit("Watchman", 6);
        holdRun(true);
        steps(4);
        click(1, 2);
        for (int i = 0; i < 5; ++i) {
            aimAtCharacter("Watchman", 2);
            click(0, 8);
        }
        holdRun(false);
        shootDown("Watchman", 20);
        // From the middle of the warehouse: its wall, the crate and the door; the clip refilled.
        runTo({26.0f, 0.0f, 10.0f}, 0.5f, 300);
        shootAt({40.0f, 3.0f, 10.0f});
        shootAtUntil({34.0f, 1.0f, 4.5f}, 3, [this] { return effectShown("wood"); });
        shootAtUntil({30.0f, 1.5f, 19.75f}, 3, [this] { return m_reached.doorMarked; });
        tap('R', 60);
        // The switch opens the door; the office's pane is shot through the doorway. The foreman, set on the player,
        // comes to the doorway and may fire at the player; he is hit there, and the player, left at a tenth of its
        // health, falls to his next shot or, should he hold his fire, to the console's damage.
        runTo({27.0f, 0.0f, 17.6f}, 0.3f, 300);
        console("player->C_SetHealth( 1 );");
        tap('E', 150);
        shootAtUntil({35.0f, 1.5f, 27.0f}, 3, [this] { return effectShown("glass"); });
        console("Foreman->C_SetStateMachine( MobsterCombat );");
        const float health = player().getHealth();
        for (int i = 0; i < 300 && player().getHealth() == health; ++i) {
            aimAtCharacter("Foreman", 1);
            step();
        }
        shootUntilHit("Foreman", 12);
        console("player->C_SetHealth( 0.1 );");
        for (int i = 0; i < 100 && !player().isDyingOrDead(); ++i) {
            aimAtCharacter("Foreman", 1);
            step();
        }
        if (!player().isDyingOrDead()) {
            console("player->C_CauseDamage( 100 );");
        }
        steps(30);
        finish();
    } catch (const PlayStopped&) {
        return;
    }
    holdRun(false);
    const auto hit = [this](const char* name) { return m_reached.hits.count(name) > 0; };
    const auto effect = [this](const char* material) { return effectShown(material); };
    const struct
    {
        const char* what;
        bool reached;
    } reached[] = {
        {"the guard hit", hit("Guard")},
        {"the watchman hit", hit("Watchman")},
        {"the foreman hit", hit("Foreman")},
        {"the player hit", hit("player")},
        {"an enemy dead", m_reached.dead.count("Guard") + m_reached.dead.count("Watchman") > 0},
        {"the player dead", m_reached.dead.count("player") > 0},
        {"an effect of a hit on a character", effect(X_MaterialDependentMessageBase::kCharacterMaterial)},
        {"an effect of a hit on concrete", effect("concrete")},
        {"an effect of a hit on metal", effect("metal")},
        {"an effect of a hit on wood", effect("wood")},
        {"an effect of a hit on glass", effect("glass")},
        {"an effect of a hit on the sky", effect("sky")},
        {"marks on the door", m_reached.doorMarked},
        {"the shotgun's pellets", m_reached.mostPellets > 1},
        {"the shotgun in hand", m_reached.inHand.count("Shotgun") > 0},
        {"the shotgun, its shells and the medical kit taken", m_reached.pickedUp.size() == 3},
        {"bullet time", m_reached.bulletTimeUses > 0},
        {"a shoot-dodge", m_reached.shootDodges > 0},
        {"a state compared at least every two seconds", m_reached.compared * 2 * kFramesPerSecond >= m_reached.saves},
    };
    for (const auto& [what, done] : reached) {
        EXPECT_TRUE(done) << what;
    }
    EXPECT_EQ(quitAndRun(), 0);
}

// The training room, which has no enemies: the pistol and the shotgun handed to the player, the pistol fired at the
// room's walls, floor and ceiling and at the wooden step, the shotgun at a wall in bullet time, a shoot-dodge, and
// the player's end by the console's damage.
TEST_F(ProgramPlaySaveTest, everyStateOfPlayInTheTrainingRoomLoadsBackAndSavesAgainAsItWas)
{
    ASSERT_NO_FATAL_FAILURE(enterLevel("Tutorial"));
    try {
        steps(10);
        console("player->C_PickupWeapon( Pistol );");
        console("player->C_PickupAmmo( Pistol, 48 );");
        console("player->C_DisplayCrosshair( 1 );");
        steps(100);
        for (const V3& at :
             {V3(2.0f, 2.0f, 12.0f), V3(12.0f, 2.0f, 6.0f), V3(4.0f, 0.0f, 6.0f), V3(5.0f, 5.0f, 6.0f)}) {
            shootAt(at);
        }
        // The step's side, from in front of it.
        runTo({6.0f, 0.0f, 9.5f}, 0.4f, 200);
        shootAtUntil({8.0f, 0.25f, 9.5f}, 3, [this] { return effectShown("wood"); });
        console("player->C_PickupWeapon( Shotgun );");
        console("player->C_PickupAmmo( Shotgun, 12 );");
        steps(100);
        aimAtPoint({0.0f, 2.0f, 8.0f});
        click(0, 40);
        click(1, 2);
        aimAtPoint({6.0f, 1.0f, 12.0f});
        click(0, 40);
        click(1, 20);
        holdRun(true);
        steps(4);
        click(1, 2);
        for (int i = 0; i < 3; ++i) {
            click(0, 8);
        }
        holdRun(false);
        steps(40);
        console("player->C_CauseDamage( 1000 );");
        steps(30);
        finish();
    } catch (const PlayStopped&) {
        return;
    }
    const struct
    {
        const char* what;
        bool reached;
    } reached[] = {
        {"an effect of a hit on concrete", effectShown("concrete")},
        {"an effect of a hit on wood", effectShown("wood")},
        {"the pistol in hand", m_reached.inHand.count("Pistol") > 0},
        {"the shotgun in hand", m_reached.inHand.count("Shotgun") > 0},
        {"the shotgun's pellets", m_reached.mostPellets > 1},
        {"bullet time", m_reached.bulletTimeUses > 0},
        {"a shoot-dodge", m_reached.shootDodges > 0},
        {"the player dead", m_reached.dead.count("player") > 0},
        {"a state compared at least every two seconds", m_reached.compared * 2 * kFramesPerSecond >= m_reached.saves},
    };
    for (const auto& [what, done] : reached) {
        EXPECT_TRUE(done) << what;
    }
    EXPECT_EQ(quitAndRun(), 0);
}
} // namespace
