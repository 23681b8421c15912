#include "scripting/X_LevelRuntimeTrigger.h"

#include "characters/X_Character.h"
#include "runtime/X_LevelRuntimeAreaHit.h"
#include "runtime/X_LevelRuntimeRoom.h"
#include "tests/engine/recording_driver/RecordingDriver.h"
#include "tests/scripting/ScriptTestReceiver.h"
#include "tests/support/ManualClock.h"
#include "tests/support/TestWorld.h"
#include "tests/support/TestWorlds.h"
#include "tests/weapons/ProjectileTestSupport.h"
#include "tools/levelwriter/LevelWriter.h"

#include "leveldb/X_LevelDBTrigger.h"
#include "levelimport/X_LevelDBImportLevel.h"
#include "messages/X_Dump.h"
#include "messages/X_MessageNameTable.h"
#include "messages/X_MessageQueue.h"
#include "messages/X_MessageReceiver.h"
#include "messages/X_ObjectIDImplementation.h"
#include "messages/X_TimeUpdate.h"
#include "projectiles/X_Projectile.h"
#include "projectiles/X_ProjectilePool.h"

#include "O_Exception.h"
#include "O_Memory.h"
#include "O_MemoryFile.h"
#include "tests/support/MemoryFileBytes.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {
using namespace testworld;
namespace lw = levelwriter;
using M3f = M_Matrix3Template<float>;
using M43f = M_Matrix4x3Template<float>;
using V3f = M_Vector3Template<float>;

// A character set off by a trigger writes what it got into the scripting tests' journal under its own name.
void characterGot(X_Character& character, const ScriptTestPlain& message)
{
    ScriptTestReceiver::journal().push_back(
        {character.getName().c_str(), "ST_Plain(" + std::to_string(message.m_value) + ")", -1.0f});
}
} // namespace

X_REGISTER_MESSAGE_RECEIVER(X_Character, ScriptTestPlain, &characterGot, nullptr);

namespace {

class TriggerCapturedDump final : public X_VerboseObjectInterface
{
public:
    TriggerCapturedDump() { X_Dump::setSink(this); }
    ~TriggerCapturedDump() override { X_Dump::setSink(nullptr); }
    void print(const char* text) override { text_ += text; }
    std::string text_;
};

std::vector<ScriptTestDelivery> triggerDeliveries()
{
    std::vector<ScriptTestDelivery> taken;
    taken.swap(ScriptTestReceiver::journal());
    return taken;
}

// The handler every test trigger runs when it goes off: a line to the log, then one to whoever set it off (the
// object the level bound to "activator" when nobody did).
const lw::Texts kActivateLines = {"Log->ST_Lagged(1);", "activator->ST_Plain(2);"};

// Room A of the four-room world with the trigger "Gate" (radius 0.5) at (5, 1, 5); the level binds "activator"
// to "Nobody". The characters stand 3 m from the trigger on both sides and walk into it in 0.5 m steps.
struct TriggerWorld
{
    // The second edit may add more to the world.
    explicit TriggerWorld(int kind, const std::function<void(lw::FSMDesc&)>& edit = {},
                          const std::function<void(WorldDesc&)>& addToWorld = {})
        : world(
              [&] {
                  WorldDesc desc = fourRooms();
                  lw::FSMDesc& gate = desc.addTrigger(0, "Gate", {5, 1, 5}, 0.5f, kind, {"Idle", "Busy"});
                  gate.otherHandlers = {{"T_Activate", {kActivateLines, {}, {}}}};
                  gate.sendHandlers = {{"Ping", {{"Log->ST_Lagged(7);"}, {}, {}}}};
                  if (edit) {
                      edit(gate);
                  }
                  if (addToWorld) {
                      addToWorld(desc);
                  }
                  return desc;
              }(),
              sampleSharedDB())
    {
        rooms.build(&world.level(), {0, 1, 0});
        names.bind(nobody.getObjectID(), "activator");
        triggerDeliveries();
    }
    ~TriggerWorld() { triggerDeliveries(); }

    X_LevelDBTrigger* record(const char* name = "Gate.TRIGGER")
    {
        return world.level().getTriggerContainer()->find(std::os(name));
    }
    X_LevelRuntimeRoom* roomA() { return rooms.findRoomByName("A"); }

    // What the level does: set-up, the handlers parsed with its names, one update without time.
    void setUp(X_LevelRuntimeTrigger& trigger, const char* name = "Gate.TRIGGER")
    {
        trigger.setUp(name, record(name), roomA(), nullptr, nullptr, nullptr);
        trigger.buildMessageLists(&names);
        trigger.computeRelativeFrames(&trigger);
        trigger.update(X_TimeUpdate(0.0f, 0.0f, 1.0f));
    }

    void place(X_Character& character, const char* name, const V3f& at, bool player)
    {
        character.init(name, 0.3f, V3f(0, 0.5f, 0), roomA(), at, facing(at), player);
        character.setUseTriggerAngle(30.0f);
    }
    // Turned towards the trigger along z.
    static M3f facing(const V3f& at) { return at.z < 5.0f ? M3f() : rotation({0, 1, 0}, 3.14159265f); }

    // The trigger's update, then each character's move and its trigger pass, as a frame of the game runs them.
    void frame(X_LevelRuntimeTrigger& trigger, const std::vector<std::pair<X_Character*, V3f>>& moves)
    {
        time.advance(0.1f);
        trigger.update(time);
        for (const auto& move : moves) {
            X_LevelRuntimeCollisionInfo record;
            move.first->moveTo(move.first->getPosition() + move.second, record);
        }
        for (const auto& move : moves) {
            move.first->updateTriggerContacts();
        }
    }

    // Five long steps to the trigger's edge, then short ones: a move meets what its start touches.
    void walkIn(X_LevelRuntimeTrigger& trigger, X_Character& walker, float direction)
    {
        for (int i = 0; i < 5; ++i) {
            frame(trigger, {{&walker, V3f(0, 0, 0.5f * direction)}});
        }
        for (int i = 0; i < 2; ++i) {
            frame(trigger, {{&walker, V3f(0, 0, 0.01f * direction)}});
        }
    }

    // Parsed with the level's names and sent as a script sends it.
    std::optional<std::string> sendLine(const char* line, float lag = 0.0f)
    {
        X_Message* message = nullptr;
        try {
            message = X_Message::parseWithNames(line, names);
            if (auto* lagged = dynamic_cast<X_LaggedMessage*>(message)) {
                lagged->setLag(X_TimeUpdate(lag, 0.0f, 1.0f));
            }
            X_MessageQueue::send(message, X_ObjectID());
        } catch (O_Exception* e) {
            X_Message::release(message);
            return std::string(e->getErrorMessage());
        }
        X_Message::release(message);
        return std::nullopt;
    }

    RecordingEngine engine;
    LoadedWorld world;
    X_LevelRuntimeRoomContainer rooms;
    ManualClock clock;
    X_TimeUpdate time;
    ScriptTestReceiver log{"Log"};
    ScriptTestReceiver nobody{"Nobody"};
    X_MessageNameTable names;
};

std::vector<ScriptTestDelivery> firedBy(const char* activator)
{
    return {{"Log", "ST_Lagged(1)", 0.0f}, {activator, "ST_Plain(2)", -1.0f}};
}

enum class Cause
{
    ActionButton,
    PlayerTouch,
    EnemyTouch,
    ProjectileHit,
    ActivateMessage
};

const char* triggerNameOf(Cause cause)
{
    switch (cause) {
    case Cause::ActionButton:
        return "action button";
    case Cause::PlayerTouch:
        return "player walks in";
    case Cause::EnemyTouch:
        return "enemy walks in";
    case Cause::ProjectileHit:
        return "projectile hit";
    case Cause::ActivateMessage:
        return "T_Activate";
    }
    return "";
}

// Every kind against every cause, enabled and switched off by a script line: who set it off, or nobody.
TEST(XLevelRuntimeTriggerTest, eachKindGoesOffForItsOwnCausesOnlyWhileEnabledButAlwaysOnTActivate)
{
    struct Row
    {
        int kind;
        const char* byActionButton;
        const char* byPlayerTouch;
        const char* byEnemyTouch;
        const char* byProjectile;
    };
    // T_Activate sets every kind off, enabled or not, with nobody as activator.
    const Row rows[] = {
        {0, "Player", nullptr, nullptr, nullptr}, {1, nullptr, "Player", nullptr, nullptr},
        {2, nullptr, nullptr, nullptr, "Nobody"}, {3, nullptr, "Player", "Enemy", nullptr},
        {4, nullptr, "Player", nullptr, nullptr},
    };
    for (const Row& row : rows) {
        for (const bool enabled : {true, false}) {
            for (const Cause cause : {Cause::ActionButton, Cause::PlayerTouch, Cause::EnemyTouch, Cause::ProjectileHit,
                                      Cause::ActivateMessage}) {
                SCOPED_TRACE("kind " + std::to_string(row.kind) + (enabled ? ", enabled, " : ", disabled, ") +
                             triggerNameOf(cause));
                TriggerWorld w(row.kind);
                X_LevelRuntimeTrigger gate(&w.clock);
                w.setUp(gate);
                if (!enabled) {
                    ASSERT_EQ(w.sendLine("Gate.TRIGGER->T_Enable(0);"), std::nullopt);
                }
                X_Character player;
                X_Character enemy;
                w.place(player, "Player", V3f(5, 1, 2), true);
                w.place(enemy, "Enemy", V3f(5, 1, 8), false);

                const char* expected = "Nobody";
                switch (cause) {
                case Cause::ActionButton:
                    w.walkIn(gate, player, 1.0f);
                    triggerDeliveries(); // walking in is the touch rows' business
                    player.useTrigger();
                    expected = row.byActionButton;
                    break;
                case Cause::PlayerTouch:
                case Cause::EnemyTouch: {
                    w.walkIn(gate, cause == Cause::PlayerTouch ? player : enemy,
                             cause == Cause::PlayerTouch ? 1.0f : -1.0f);
                    expected = cause == Cause::PlayerTouch ? row.byPlayerTouch : row.byEnemyTouch;
                    break;
                }
                case Cause::ProjectileHit: {
                    w.frame(gate, {});
                    const V3f centre(5, 1, 5.5f);
                    X_AreaHitDescription hit;
                    hit.centre = &centre;
                    hit.innerRadius = 1.0f;
                    hit.outerRadius = 2.0f;
                    hit.innerValue = 1.0f;
                    applyAreaHit(nullptr, w.roomA(), hit);
                    expected = row.byProjectile;
                    break;
                }
                case Cause::ActivateMessage:
                    w.frame(gate, {});
                    ASSERT_EQ(w.sendLine("Gate.TRIGGER->T_Activate();"), std::nullopt);
                    break;
                }
                if (!enabled && cause != Cause::ActivateMessage) {
                    expected = nullptr;
                }
                EXPECT_EQ(triggerDeliveries(), expected ? firedBy(expected) : std::vector<ScriptTestDelivery>());
            }
        }
    }
}

TEST(XLevelRuntimeTriggerTest, goesOffOnceAFrameHoweverManyWalkInAndAgainInTheNextFrame)
{
    TriggerWorld w(X_LevelRuntimeTrigger::kCharacterCollision);
    X_LevelRuntimeTrigger gate(&w.clock);
    w.setUp(gate);
    X_Character player;
    X_Character enemy;
    X_Character late;
    w.place(player, "Player", V3f(5, 1, 4), true);
    w.place(enemy, "Enemy", V3f(5, 1, 6), false);
    w.place(late, "Late", V3f(4, 1, 3.5f), false);

    // Both are inside after the first step; the second step starts there, and both meet the trigger at once.
    w.frame(gate, {{&player, V3f(0, 0, 0.5f)}, {&enemy, V3f(0, 0, -0.5f)}});
    EXPECT_EQ(triggerDeliveries(), std::vector<ScriptTestDelivery>());
    w.frame(gate, {{&player, V3f(0, 0, 0.1f)}, {&enemy, V3f(0, 0, -0.1f)}});
    EXPECT_EQ(triggerDeliveries(), firedBy("Player")) << "once, for the first to pass its trigger step";
    EXPECT_TRUE(gate.isFired());

    // Standing inside sets nothing off again; a newcomer in the next frame does.
    w.frame(gate, {{&player, V3f(0, 0, 0.1f)}, {&enemy, V3f(0, 0, -0.1f)}, {&late, V3f(0.5f, 0, 1.0f)}});
    EXPECT_EQ(triggerDeliveries(), std::vector<ScriptTestDelivery>());
    w.frame(gate, {{&late, V3f(0, 0, 0.1f)}});
    EXPECT_EQ(triggerDeliveries(), firedBy("Late"));

    // Walking out and in again sets it off again.
    w.frame(gate, {{&late, V3f(0, 0, -3.0f)}});
    w.frame(gate, {{&late, V3f(0, 0, 0.1f)}});
    EXPECT_EQ(player.getTouchedTriggers().count(*gate.getObjectID()), 1u);
    EXPECT_EQ(late.getTouchedTriggers().count(*gate.getObjectID()), 0u);
    w.frame(gate, {{&late, V3f(0, 0, 3.0f)}});
    w.frame(gate, {{&late, V3f(0, 0, 0.1f)}});
    EXPECT_EQ(triggerDeliveries(), firedBy("Late"));
}

// A projectile-collision trigger goes off at the first step whose path crosses it, not again while the shot is
// still inside, and never for debris.
TEST(XLevelRuntimeTriggerTest, aProjectileSetsOffAProjectileTriggerOncePerCrossing)
{
    for (const bool debris : {false, true}) {
        SCOPED_TRACE(debris);
        TriggerWorld w(X_LevelRuntimeTrigger::kProjectileCollision);
        X_LevelRuntimeTrigger gate(&w.clock);
        w.setUp(gate);
        const projectiletest::Descriptions descriptions(
            {{"Shot", projectiletest::record({{"Speed", "0.5"}, {"Debris", debris ? "1" : "0"}})}});
        X_ProjectilePool pool;
        pool.init(descriptions.find("Shot"), nullptr, nullptr, 1.0f);
        X_Projectile& shot = *pool.allocate();
        shot.launch(X_ProjectileInterface::kNoOwner, V3f(), w.roomA(), V3f(5, 1, 4.2f), V3f(5, 1, 4.2f), M3f());
        for (int frame = 0; frame < 4; ++frame) {
            w.time.advance(0.5f);
            gate.update(w.time);
            setGameFrameNumber(50 + frame);
            shot.update(X_TimeUpdate(0.5f, 0.5f * frame, 1.0f));
        }
        setGameFrameNumber(1);
        EXPECT_EQ(triggerDeliveries(), debris ? std::vector<ScriptTestDelivery>() : firedBy("Nobody"));
    }
}

TEST(XLevelRuntimeTriggerTest, triggerMovingOntoACharacterTellsItAndMovingOffTakesTheContactBack)
{
    TriggerWorld w(X_LevelRuntimeTrigger::kPlayerCollision);
    X_LevelRuntimeTrigger gate(&w.clock);
    w.setUp(gate);
    X_Character player;
    X_Character enemy;
    w.place(player, "Player", V3f(5, 1, 8), true);
    w.place(enemy, "Enemy", V3f(5.2f, 1, 8.2f), false);
    w.frame(gate, {});

    X_LevelRuntimeCollisionInfo record;
    gate.setPositionAndUpdate(V3f(5, 1, 7.6f), record, true);
    EXPECT_EQ(triggerDeliveries(), firedBy("Player")) << "the enemy does not set off a player trigger";
    ASSERT_EQ(player.getTouchedTriggers().count(*gate.getObjectID()), 1u);
    EXPECT_EQ(enemy.getTouchedTriggers().count(*gate.getObjectID()), 0u);
    // The contact transform carries the trigger's room frame into the player's: the same room here.
    EXPECT_EQ(player.getTouchedTriggers().at(*gate.getObjectID()), M43f());

    // Moving off from inside still touches at the start; the next move, from outside, does not.
    gate.setPositionAndUpdate(V3f(5, 1, 5), record, true);
    EXPECT_EQ(player.getTouchedTriggers().count(*gate.getObjectID()), 1u);
    gate.setPositionAndUpdate(V3f(5, 1, 4.9f), record, true);
    EXPECT_EQ(player.getTouchedTriggers().count(*gate.getObjectID()), 0u);
    EXPECT_EQ(triggerDeliveries(), std::vector<ScriptTestDelivery>());
}

// A save keeps the character's trigger contacts by the triggers' names; a name the loaded level lacks is refused
// naming its byte, with the character as it was.
TEST(XLevelRuntimeTriggerTest, aSavedContactComesBackByTheTriggersNameAndOneTheLevelLacksIsRefused)
{
    TriggerWorld w(X_LevelRuntimeTrigger::kPlayerCollision);
    X_LevelRuntimeTrigger gate(&w.clock);
    w.setUp(gate);
    X_Character player;
    w.place(player, "Player", V3f(5, 1, 8), true);
    w.frame(gate, {});
    X_LevelRuntimeCollisionInfo record;
    gate.setPositionAndUpdate(V3f(5, 1, 7.6f), record, true);
    ASSERT_EQ(player.getTouchedTriggers().count(*gate.getObjectID()), 1u);
    triggerDeliveries();
    O_MemoryFile saved;
    player.save(saved);
    const std::string bytes(reinterpret_cast<const char*>(saved.getData()), saved.getSize());
    const std::size_t name = bytes.rfind(gate.getName().c_str());
    ASSERT_NE(name, std::string::npos);

    for (const bool renamed : {false, true}) {
        SCOPED_TRACE(renamed ? "a trigger the level lacks" : "the level's trigger");
        std::string copy = bytes;
        if (renamed) {
            copy[name] = '#';
        }
        O_MemoryFile in(reinterpret_cast<const unsigned char*>(copy.data()), static_cast<unsigned>(copy.size()));
        try {
            player.load(in, w.rooms);
            EXPECT_FALSE(renamed) << "read";
        } catch (O_Exception* e) {
            EXPECT_TRUE(renamed) << e->getErrorMessage();
            const std::string text = e->getErrorMessage();
            EXPECT_NE(text.find("trigger contact at byte " + std::to_string(name - 4) + " names \"#"),
                      std::string::npos)
                << text;
            EXPECT_NE(text.find(", which the level lacks"), std::string::npos) << text;
        }
        EXPECT_EQ(player.getTouchedTriggers().count(*gate.getObjectID()), 1u);
        EXPECT_EQ(player.getRoom(), w.roomA());
    }
}

TEST(XLevelRuntimeTriggerTest, actionButtonTakesTheTriggerAheadWithinTheUseAngle)
{
    struct Case
    {
        const char* what;
        V3f at;
        float turn; // about y, radians
        float angle;
        bool used;
        bool zoomed = false;
    };
    const Case cases[] = {
        {"straight ahead", {5, 1, 4.6f}, 0.0f, 30.0f, true},
        {"straight ahead through the scope", {5, 1, 4.6f}, 0.0f, 30.0f, false, true},
        {"its sphere reaching the forward axis", {5.4f, 1, 4.6f}, 0.0f, 5.0f, true},
        {"behind, however close", {5, 1, 5.4f}, 0.0f, 30.0f, false},
        {"turned aside within the angle", {5, 1, 4.4f}, 1.5f, 10.0f, true},
        {"turned aside beyond the angle", {5, 1, 4.4f}, 1.5f, 5.0f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TriggerWorld w(X_LevelRuntimeTrigger::kActionButton);
        X_LevelRuntimeTrigger gate(&w.clock);
        w.setUp(gate);
        X_Character player;
        player.init("Player", 0.3f, V3f(0, 0.5f, 0), w.roomA(), c.at - V3f(0, 0, 0.1f), rotation({0, 1, 0}, c.turn),
                    true);
        player.setUseTriggerAngle(c.angle);
        player.setZoomed(c.zoomed);
        w.frame(gate, {{&player, V3f(0, 0, 0.1f)}});
        w.frame(gate, {{&player, V3f(0, 0, 0.0001f)}});
        ASSERT_EQ(player.getTouchedTriggers().count(*gate.getObjectID()), 1u) << "the action button trigger is touched";
        EXPECT_EQ(triggerDeliveries(), std::vector<ScriptTestDelivery>()) << "touching alone sets nothing off";
        EXPECT_EQ(player.findUseTrigger() == &gate, c.used);
        EXPECT_EQ(player.useTrigger(), c.used);
        EXPECT_EQ(triggerDeliveries(), c.used ? firedBy("Player") : std::vector<ScriptTestDelivery>());
    }
}

// Of two use triggers the character touches, the one on its forward axis wins over one aside that also lies within
// the angle. A limit outside 4 to 180 degrees is reported at each search, which goes on with it: 2 degrees still
// take the trigger straight ahead, not the one 5.7° aside.
TEST(XLevelRuntimeTriggerTest, theUseTriggerOnTheForwardAxisWinsAndAWeirdAngleStillSearches)
{
    struct Case
    {
        float angle;
        bool gateEnabled;
        const char* used;
    };
    const Case cases[] = {
        {30.0f, true, "Gate.TRIGGER"},
        {30.0f, false, "Aside.TRIGGER"},
        {2.0f, true, "Gate.TRIGGER"},
        {2.0f, false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.angle) + (c.gateEnabled ? ", both enabled" : ", only the one aside"));
        // Radius 0.5, 0.6 to the side of the player's axis and ahead of it: 0.1 beyond the axis, atan 0.1 = 5.7°.
        TriggerWorld w(X_LevelRuntimeTrigger::kActionButton, {}, [](WorldDesc& desc) {
            desc.addTrigger(0, "Aside", {5.6f, 1, 4.8f}, 0.5f, X_LevelRuntimeTrigger::kActionButton, {"Idle"});
        });
        X_LevelRuntimeTrigger gate(&w.clock);
        w.setUp(gate);
        X_LevelRuntimeTrigger aside(&w.clock);
        w.setUp(aside, "Aside.TRIGGER");
        X_Character player;
        player.init("Player", 0.3f, V3f(0, 0.5f, 0), w.roomA(), V3f(5, 1, 4.4f), M3f(), true);
        player.setUseTriggerAngle(c.angle);
        // Each trigger's update comes before the moves, as in the level's frame.
        for (const float step : {0.1f, 0.0001f}) {
            aside.update(w.time);
            w.frame(gate, {{&player, V3f(0, 0, step)}});
        }
        ASSERT_EQ(player.getTouchedTriggers().size(), 2u) << "both are touched";
        if (!c.gateEnabled) {
            ASSERT_EQ(w.sendLine("Gate.TRIGGER->T_Enable(0);"), std::nullopt);
        }
        TriggerCapturedDump dump;
        X_LevelRuntimeTrigger* used = player.findUseTrigger();
        EXPECT_EQ(used ? used->getName().c_str() : "(none)", std::string(c.used ? c.used : "(none)"));
        EXPECT_EQ(dump.text_.empty(), c.angle >= 4.0f) << dump.text_;
        triggerDeliveries();
    }
}

TEST(XLevelRuntimeTriggerTest, onlyAnEnabledPlayerTouchTriggerCountsAsTouchedForTheGamesQuery)
{
    for (const int kind : {X_LevelRuntimeTrigger::kPlayerCollision, X_LevelRuntimeTrigger::kCharacterCollision,
                           X_LevelRuntimeTrigger::kPlayerTouch}) {
        SCOPED_TRACE(kind);
        TriggerWorld w(kind);
        X_LevelRuntimeTrigger gate(&w.clock);
        w.setUp(gate);
        X_Character player;
        w.place(player, "Player", V3f(5, 1, 2), true);
        EXPECT_FALSE(player.isTouchingKind4Trigger());
        w.walkIn(gate, player, 1.0f);
        w.frame(gate, {{&player, V3f(0, 0, 0.0001f)}});
        ASSERT_EQ(player.getTouchedTriggers().count(*gate.getObjectID()), 1u);
        EXPECT_EQ(player.isTouchingKind4Trigger(), kind == X_LevelRuntimeTrigger::kPlayerTouch);
        ASSERT_EQ(w.sendLine("Gate.TRIGGER->T_Enable(0);"), std::nullopt);
        EXPECT_FALSE(player.isTouchingKind4Trigger()) << "disabled";
        triggerDeliveries(); // what walking in set off is the kinds test's business
    }
}

TEST(XLevelRuntimeTriggerTest, weirdUseAngleIsReportedAtEverySearch)
{
    TriggerWorld w(X_LevelRuntimeTrigger::kActionButton);
    X_Character player;
    w.place(player, "Player", V3f(5, 1, 2), true);
    player.setUseTriggerAngle(2.0f);
    TriggerCapturedDump dump;
    EXPECT_EQ(player.findUseTrigger(), nullptr);
    EXPECT_EQ(player.findUseTrigger(), nullptr);
    EXPECT_EQ(dump.text_, "Warning: Weird use trigger angle (2.000000)\nWarning: Weird use trigger angle (2.000000)\n");
}

TEST(XLevelRuntimeTriggerTest, enableSwitchesContactsAndColourAndWakesWhoeverStandsInIt)
{
    TriggerWorld w(X_LevelRuntimeTrigger::kPlayerCollision);
    X_LevelRuntimeTrigger gate(&w.clock);
    w.setUp(gate);
    X_Character player;
    w.place(player, "Player", V3f(5, 1, 4.8f), true);
    w.frame(gate, {});
    EXPECT_TRUE(gate.isTouchable());
    EXPECT_TRUE(gate.sensesContacts());
    const G_Color cyan = gate.getDebugColour();
    EXPECT_EQ(cyan.r, 0);
    EXPECT_EQ(cyan.g, 255);
    EXPECT_EQ(cyan.b, 255);

    ASSERT_EQ(w.sendLine("Gate.TRIGGER->T_Enable(0);"), std::nullopt);
    EXPECT_FALSE(gate.isEnabled());
    EXPECT_FALSE(gate.isTouchable());
    EXPECT_FALSE(gate.sensesContacts());
    EXPECT_EQ(gate.getDebugColour().r, 0);
    EXPECT_EQ(gate.getDebugColour().g, 128);
    EXPECT_EQ(gate.getDebugColour().b, 128);
    // The player, standing in it, is not stopped by it and sets nothing off.
    w.frame(gate, {{&player, V3f(0, 0, 0.1f)}});
    w.frame(gate, {{&player, V3f(0, 0, 0.1f)}});
    EXPECT_EQ(triggerDeliveries(), std::vector<ScriptTestDelivery>());
    EXPECT_FALSE(gate.isTouchable()) << "updates keep a disabled trigger out of contact";
    EXPECT_FALSE(player.isMoved());

    // Enabled again, the player looks for contacts at its next move even without moving: the trigger goes off.
    ASSERT_EQ(w.sendLine("Gate.TRIGGER->T_Enable(1);"), std::nullopt);
    EXPECT_EQ(gate.getDebugColour().g, 255);
    EXPECT_EQ(gate.getDebugColour().b, 255);
    EXPECT_TRUE(gate.isTouchable());
    EXPECT_TRUE(player.isMoved());
    w.frame(gate, {{&player, V3f()}});
    EXPECT_EQ(triggerDeliveries(), firedBy("Player"));
}

TEST(XLevelRuntimeTriggerTest, stateMachineMessagesTakeTheShortNameAndTriggerMessagesTheFullOne)
{
    TriggerWorld w(X_LevelRuntimeTrigger::kActionButton);
    X_LevelRuntimeTrigger gate(&w.clock);
    w.setUp(gate);
    EXPECT_EQ(gate.getName(), "Gate.TRIGGER");
    EXPECT_EQ(gate.X_LevelRuntimeFSM::getName(), "Gate");
    EXPECT_EQ(gate.getObjectID(), &gate.getTriggerID());
    EXPECT_EQ(gate.getTriggerID().getClassID(), gate.getClassID());
    EXPECT_NE(gate.getClassID(), X_ObjectIDImplementation<X_LevelRuntimeFSM>::getClassID());

    EXPECT_EQ(w.sendLine("Gate->FSM_Send(Ping);"), std::nullopt);
    EXPECT_EQ(triggerDeliveries(), (std::vector<ScriptTestDelivery>{{"Log", "ST_Lagged(7)", 0.0f}}));
    EXPECT_EQ(w.sendLine("Gate.TRIGGER->T_Activate();", 0.25f), std::nullopt);
    EXPECT_EQ(triggerDeliveries(),
              (std::vector<ScriptTestDelivery>{{"Log", "ST_Lagged(1)", 0.25f}, {"Nobody", "ST_Plain(2)", -1.0f}}))
        << "the handler's messages take the lag of T_Activate";

    // Each name takes only its own object's messages.
    EXPECT_NE(w.sendLine("Gate->T_Activate();"), std::nullopt);
    EXPECT_NE(w.sendLine("Gate.TRIGGER->FSM_Send(Ping);"), std::nullopt);
    EXPECT_EQ(triggerDeliveries(), std::vector<ScriptTestDelivery>());
}

TEST(XLevelRuntimeTriggerTest, activateHandlerSendingTActivateToItsOwnTriggerRunsOnce)
{
    TriggerWorld w(X_LevelRuntimeTrigger::kCharacterCollision, [](lw::FSMDesc& gate) {
        gate.otherHandlers = {{"T_Activate", {{"Log->ST_Lagged(1);", "Gate.TRIGGER->T_Activate();"}, {}, {}}}};
    });
    X_LevelRuntimeTrigger gate(&w.clock);
    w.setUp(gate);
    w.frame(gate, {});
    ASSERT_EQ(w.sendLine("Gate.TRIGGER->T_Activate();"), std::nullopt);
    EXPECT_EQ(triggerDeliveries(), (std::vector<ScriptTestDelivery>{{"Log", "ST_Lagged(1)", 0.0f}}));
    gate.fire(nullptr);
    EXPECT_EQ(triggerDeliveries(), std::vector<ScriptTestDelivery>()) << "fired in this frame";

    w.frame(gate, {});
    gate.fire(nullptr);
    EXPECT_EQ(triggerDeliveries(), (std::vector<ScriptTestDelivery>{{"Log", "ST_Lagged(1)", 0.0f}}));
}

TEST(XLevelRuntimeTriggerTest, triggerWithoutActivateHandlerSetsNothingOffAndSaysSoOnce)
{
    TriggerWorld w(X_LevelRuntimeTrigger::kCharacterCollision, [](lw::FSMDesc& gate) { gate.otherHandlers.clear(); });
    X_LevelRuntimeTrigger gate(&w.clock);
    w.setUp(gate);
    X_Character player;
    w.place(player, "Player", V3f(5, 1, 4.8f), true);
    TriggerCapturedDump dump;
    for (int i = 0; i < 4; ++i) {
        w.frame(gate, {{&player, V3f(0, 0, 0.01f)}});
        gate.fire(nullptr);
    }
    EXPECT_EQ(triggerDeliveries(), std::vector<ScriptTestDelivery>());
    EXPECT_EQ(dump.text_, "Warning: FSM \"Gate\"' does not have handler \"T_Activate\"\n");
}

TEST(XLevelRuntimeTriggerTest, descriptionNamesTheKind)
{
    const std::pair<int, const char*> rows[] = {
        {0, "Gate.TRIGGER (Action Button)"},
        {1, "Gate.TRIGGER (Player Collision)"},
        {2, "Gate.TRIGGER (Projectile Collision)"},
        {3, "Gate.TRIGGER "},
        {4, "Gate.TRIGGER "},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.first);
        TriggerWorld w(row.first);
        X_LevelRuntimeTrigger gate(&w.clock);
        w.setUp(gate);
        EXPECT_EQ(gate.getDescription(), row.second);
        EXPECT_EQ(gate.getActivationType(), row.first);
        EXPECT_EQ(gate.isCollisionKind(), row.first == 1 || row.first == 3 || row.first == 4);
        EXPECT_EQ(gate.isHitTarget(), row.first == 2);
    }
}

TEST(XLevelRuntimeTriggerTest, setUpStandsTheSphereAndReleaseGivesEverythingBack)
{
    TriggerWorld w(X_LevelRuntimeTrigger::kPlayerCollision);
    auto& triggers = X_ObjectIDImplementation<X_LevelRuntimeTrigger>::instance();
    auto& machines = X_ObjectIDImplementation<X_LevelRuntimeFSM>::instance();
    const std::int32_t triggersBefore = triggers.getObjectCount();
    const std::int32_t machinesBefore = machines.getObjectCount();
    X_LevelRuntimeTrigger gate(&w.clock);
    gate.setUp("Gate.TRIGGER", w.record(), w.roomA(), nullptr, nullptr, nullptr);
    EXPECT_EQ(gate.getRoom(), w.roomA());
    EXPECT_FLOAT_EQ(gate.getRadius(), 0.5f);
    EXPECT_FLOAT_EQ(gate.getPosition().z, 5.0f);
    EXPECT_TRUE(gate.isEnabled());
    EXPECT_FALSE(gate.isTouchable()) << "out of contact until time passes";
    EXPECT_FALSE(gate.sensesContacts());
    X_ObjectID found;
    ASSERT_TRUE(X_ObjectIDImplementationBase::getObjectID("gate.trigger", found));
    EXPECT_EQ(found, gate.getTriggerID());
    EXPECT_EQ(triggers.getObjectCount(), triggersBefore + 1);
    EXPECT_EQ(machines.getObjectCount(), machinesBefore + 1);

    // A second set-up starts clean.
    gate.setUp("Gate.TRIGGER", w.record(), w.roomA(), nullptr, nullptr, nullptr);
    EXPECT_EQ(triggers.getObjectCount(), triggersBefore + 1);
    EXPECT_EQ(machines.getObjectCount(), machinesBefore + 1);

    gate.release();
    EXPECT_EQ(triggers.getObjectCount(), triggersBefore);
    EXPECT_EQ(machines.getObjectCount(), machinesBefore);
    EXPECT_FALSE(gate.isInRoom());
    EXPECT_EQ(gate.getName(), "");
    EXPECT_FALSE(X_ObjectIDImplementationBase::getObjectID("Gate.TRIGGER", found));

    // What a set-up with its message lists and an update take is all given back; the first round grows the
    // pools and the message allocators to their size.
    w.setUp(gate);
    gate.release();
    const std::int64_t outstanding = O_Memory::getNewCount() - O_Memory::getDeleteCount();
    w.setUp(gate);
    gate.release();
    EXPECT_EQ(O_Memory::getNewCount() - O_Memory::getDeleteCount(), outstanding) << "nothing made is kept";
}

TEST(XLevelRuntimeTriggerTest, setUpRefusesARecordThatCannotStandAsATrigger)
{
    TriggerWorld w(X_LevelRuntimeTrigger::kPlayerCollision);
    X_LevelDBTrigger withoutMachine;
    struct Case
    {
        const char* what;
        const char* name;
        const X_LevelDBTrigger* record;
        const char* expected;
    };
    const Case cases[] = {
        {"a name without the ending", "Gate", w.record(), "Trigger \"Gate\": the name does not end in \".TRIGGER\""},
        {"the ending alone", ".TRIGGER", w.record(), "Trigger \".TRIGGER\": the name does not end in \".TRIGGER\""},
        {"another letter case", "Gate.trigger", w.record(), "does not end in"},
        {"no state machine", "Gate.TRIGGER", &withoutMachine, "Trigger \"Gate.TRIGGER\" has no state machine"},
        {"a name of unprintable bytes, repeated escaped", "Gate\x1b[2J", w.record(),
         "Trigger \"Gate\\x1b[2J\": the name does not end in \".TRIGGER\""},
    };
    auto& triggers = X_ObjectIDImplementation<X_LevelRuntimeTrigger>::instance();
    const std::int32_t before = triggers.getObjectCount();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        X_LevelRuntimeTrigger gate(&w.clock);
        w.setUp(gate);
        try {
            gate.setUp(c.name, c.record, w.roomA(), nullptr, nullptr, nullptr);
            ADD_FAILURE() << "set up";
        } catch (X_LevelRuntimeTriggerException_InvalidDefinition* e) {
            EXPECT_NE(std::string(e->getErrorMessage()).find(c.expected), std::string::npos) << e->getErrorMessage();
        }
        EXPECT_FALSE(gate.isTriggerInitialised());
        EXPECT_FALSE(gate.isInRoom());
        EXPECT_EQ(triggers.getObjectCount(), before);
    }
}

// ---- save and load

TEST(XLevelRuntimeTriggerTest, saveHoldsTheMachineThenEnabledAndLoadBringsEnabledBackButNotFired)
{
    TriggerWorld w(X_LevelRuntimeTrigger::kCharacterCollision);
    X_LevelRuntimeTrigger gate(&w.clock);
    w.setUp(gate);
    w.frame(gate, {});
    ASSERT_EQ(w.sendLine("Gate.TRIGGER->T_Enable(0);"), std::nullopt);
    ASSERT_EQ(w.sendLine("Gate.TRIGGER->T_Activate();"), std::nullopt);
    ASSERT_TRUE(gate.isFired());

    O_MemoryFile out;
    gate.save(out);
    O_MemoryFile machineOnly;
    gate.X_LevelRuntimeFSM::save(machineOnly);
    O_MemoryFile in(out.getData(), out.getSize());
    ASSERT_EQ(in.openChunk(0), 1u);
    const unsigned machineAt = in.getPosition();
    ASSERT_EQ(in.openChunk(0), X_LevelRuntimeFSM::kChunkVersion) << "the state machine's chunk comes first";
    in.skipChunk();
    EXPECT_EQ(std::vector<unsigned char>(out.getData() + machineAt, out.getData() + in.getPosition()),
              bytesOf(machineOnly));
    bool enabled = true;
    in >> enabled;
    EXPECT_FALSE(enabled);
    EXPECT_EQ(in.getBytesLeft(), 0u);

    X_LevelRuntimeTrigger loaded(&w.clock);
    w.setUp(loaded);
    // The other trigger took the name; this one stands under its state machine only, which is enough here.
    O_MemoryFile again(out.getData(), out.getSize());
    loaded.load(again, w.rooms);
    EXPECT_FALSE(loaded.isEnabled());
    EXPECT_FALSE(loaded.isFired());
    EXPECT_EQ(loaded.getDebugColour().g, 128);
    EXPECT_EQ(loaded.getDebugColour().b, 128);
    O_MemoryFile rewritten;
    loaded.save(rewritten);
    EXPECT_EQ(bytesOf(rewritten), bytesOf(out));
}

TEST(XLevelRuntimeTriggerTest, refusedChunkNamesTheTriggerAndChangesNothing)
{
    TriggerWorld w(X_LevelRuntimeTrigger::kCharacterCollision);
    X_LevelRuntimeTrigger gate(&w.clock);
    w.setUp(gate);
    O_MemoryFile good;
    gate.save(good);
    const std::vector<unsigned char> body(good.getData() + 12, good.getData() + good.getSize());
    ASSERT_EQ(w.sendLine("Gate.TRIGGER->T_Enable(0);"), std::nullopt);

    struct Case
    {
        const char* what;
        std::function<void(O_MemoryFile&)> write;
        std::string expected;
    };
    const auto withVersion = [&body](unsigned version) {
        return [&body, version](O_MemoryFile& f) {
            f.createChunk(0, version);
            f.write(body.data(), static_cast<unsigned>(body.size()));
            f.closeChunk();
        };
    };
    const Case cases[] = {
        {"a newer version", withVersion(2), "trigger \"Gate.TRIGGER\" has a chunk of version 2"},
        {"version 0", withVersion(0), "version 0"},
        {"without the enabled flag",
         [&body](O_MemoryFile& f) {
             f.createChunk(0, 1);
             f.write(body.data(), static_cast<unsigned>(body.size() - 1));
             f.closeChunk();
         },
         ""},
        {"an enabled flag of 255",
         [&body](O_MemoryFile& f) {
             f.createChunk(0, 1);
             f.write(body.data(), static_cast<unsigned>(body.size() - 1));
             f.writeU8(0xFF);
             f.closeChunk();
         },
         "trigger \"Gate.TRIGGER\": enabled flag at byte " + std::to_string(12 + body.size() - 1) +
             " holds 255, expected 0 to 1"},
        {"the state machine's chunk of a newer version",
         [&gate](O_MemoryFile& f) {
             f.createChunk(0, 1);
             f.createChunk(0, 2);
             gate.X_LevelRuntimeSphereObjectBase::save(f);
             f.closeChunk();
             f << true;
             f.closeChunk();
         },
         "version 2"},
        {"another chunk in the state machine's place",
         [](O_MemoryFile& f) {
             f.createChunk(0, 1);
             f.createChunk(5, 1);
             f.closeChunk();
             f << true;
             f.closeChunk();
         },
         "Gate.TRIGGER"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        O_MemoryFile before;
        gate.save(before);
        O_MemoryFile bad;
        c.write(bad);
        O_MemoryFile in(bad.getData(), bad.getSize());
        try {
            gate.load(in, w.rooms);
            ADD_FAILURE() << "the chunk was taken";
        } catch (O_MemoryFileException* e) {
            EXPECT_NE(std::string(e->getErrorMessage()).find(c.expected), std::string::npos) << e->getErrorMessage();
        }
        O_MemoryFile after;
        gate.save(after);
        EXPECT_EQ(bytesOf(after), bytesOf(before));
        EXPECT_FALSE(gate.isEnabled());
        EXPECT_EQ(gate.getDebugColour().g, 128);
    }
}

} // namespace
