// The script lines a character takes, read and delivered as a level script's are: what each check refuses and with
// which text, what each handler changes, and how the AI's state machines stack up. The character is the sample thug
// standing in room A of the four-room world, driven by an input that records the orders it is given.

#include "characters/X_Character.h"

#include "audio/X_AudioImplementation.h"
#include "audio/X_Sound.h"
#include "characters/X_CharacterMessage.h"
#include "control/X_CharacterInputBase.h"
#include "control/X_CharacterStateMachineStack.h"
#include "effects/X_ParticleSystem.h"
#include "effects/X_ParticleSystemImplementation.h"
#include "levelimport/X_LevelDBImportLevel.h"
#include "messages/X_Message.h"
#include "messages/X_MessageQueue.h"
#include "messages/X_ObjectIDImplementation.h"
#include "messages/X_TimeUpdate.h"
#include "runtime/X_LevelRuntimeRoom.h"
#include "tests/characters/ThugSetUp.h"
#include "tests/scripting/ScriptTestReceiver.h"
#include "tests/support/DumpCapture.h"
#include "tests/support/TestWorld.h"
#include "tests/support/TestWorlds.h"
#include "tests/weapons/RecordingProjectiles.h"
#include "weapons/X_WeaponArsenal.h"
#include "weapons/X_WeaponInventoryEntry.h"

#include "shareddb/X_SharedDB.h"
#include "shareddb/X_SharedDBParticle.h"

#include "O_Exception.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using charactertest::ThugSetUp;

// Answers the machines it is told are defined (ignoring case) and writes down every order it is given.
class CharHandlerRecordingInput final : public X_CharacterInputBase
{
public:
    // Reading a C_SetStateMachine or C_RequestStateMachineChange line asks for these names.
    // "Dance" is left out so that it can be refused as not defined; "GoTo" and "Retreat" are in,
    // so their refusal in the check table has to come from another rule.
    std::vector<std::string> defined{"Idle", "GoTo", "Retreat", "GoToPlayer", "Patrolling", "SingleJump"};
    std::vector<std::string> calls;

    void load(O_MemoryFile&, X_LevelRuntimeRoomContainer*) override {}
    void save(O_MemoryFile&) override {}
    void onWeaponChanged(int id) override { calls.push_back("weaponChanged " + std::to_string(id)); }
    void onWeaponPickedUp(int id) override { calls.push_back("pickedUp " + std::to_string(id)); }
    bool isStateMachineDefined(const std::os& name) override
    {
        for (const std::string& known : defined) {
            // The comparison ignores case, which is why the line with "patrolling" is accepted
            // although the list says "Patrolling".
            if (_stricmp(known.c_str(), name.c_str()) == 0) {
                return true;
            }
        }
        return false;
    }
    std::ov<std::os> getStateMachineNames() override { return {}; }
    void setKeepOrientationToPlayer(bool keep) override
    {
        calls.push_back(keep ? "keepOrientation 1" : "keepOrientation 0");
    }
    void patrol(X_LevelRuntimeRoom* room1, const Vector& position1, X_LevelRuntimeRoom*, const Vector&,
                X_LevelRuntimeRoom* room3, const Vector&, float speed) override
    {
        // Only the first and third rooms, the first position's x and the speed are written down; a
        // change in the second waypoint would not show in the recorded text.
        calls.push_back("patrol " + *room1->getName() + " " + *room3->getName() + " " + number(position1.x) + " " +
                        number(speed));
    }
    void goTo(X_LevelRuntimeRoom* room, const Vector& position, const Orientation&, float speed) override
    {
        calls.push_back("goTo " + *room->getName() + " " + number(position.x) + " " + number(speed));
    }
    void moveTo(X_LevelRuntimeRoom*, const Vector&, const Orientation&, float) override { calls.push_back("moveTo"); }
    void goToPlayer(float speed) override { calls.push_back("goToPlayer " + number(speed)); }
    void setStateMachine(const std::os& name, const X_MessageNameTable*, int) override
    {
        calls.push_back("set " + name);
    }
    void restartStateMachine(int) override { calls.push_back("restart"); }
    void requestStateMachineChange(const std::os& name) override { calls.push_back("request " + name); }
    void onTeleported() override { calls.push_back("teleported"); }
    void onHitBy(X_Character*) override {}
    // getName gives the name of the skin, "Thug", and not the name scripts use. Targeting "Bare"
    // is therefore recorded as "target Thug".
    void setTargetCharacter(X_Character* target) override { calls.push_back("target " + target->getName()); }
    void becomeAware(X_Character*) override {}
    void onAlerted() override {}
    bool isArtificial() const override { return true; }
    int getUpperBodyAnimationState() override { return 12; }
    int getLowerBodyAnimationState() override { return 12; }
    void attach(X_CharacterProperties*, X_WeaponArsenal*) override {}
    void detach() override {}
    void resetStates() override {}
    void dump() override {}

    // Writes tenths as a whole number to keep the expected texts free of float formatting: a speed
    // of 1.5 becomes "15" and an x of 8 becomes "80". The cast cuts towards zero, so finer
    // differences than a tenth are lost.
    static std::string number(float value) { return std::to_string(static_cast<int>(value * 10.0f)); }
};

// The four rooms with more waypoints: "Gate" in C (through B), "Beacon" in D (reached from nowhere) and the jump
// point "Entry" in A that is no waypoint.
testworld::WorldDesc charHandlerWorld()
{
    testworld::WorldDesc world = testworld::fourRooms();
    // The first argument is the room's index: 2 is room C and 3 is room D. "Gate" is given here
    // with x 15, while the orders row below expects the input to receive it with x 5, together
    // with room C.
    world.addStartpoint(2, "Gate", {15, 0, 15}, 1);
    world.addStartpoint(3, "Beacon", {105, 0, 5}, 1);
    return world;
}

// The character's state machines, bottom first.
std::vector<std::string> charHandlerStack(const X_Character& character)
{
    std::vector<std::string> names;
    X_CharacterStateMachineStack& machines = *character.getStateMachineStack();
    // entryFromTop(0) is the running machine, so counting down from the last index lists the
    // bottom one first.
    for (int i = machines.getEntryCount() - 1; i >= 0; --i) {
        names.push_back(machines.entryFromTop(i));
    }
    return names;
}

// What reading the line gave: the refusal's class and text, or both empty when it was accepted.
struct CharHandlerOutcome
{
    std::string kind;
    std::string text;
};

// Holds two characters of the same skin: "Hero" with the recording input and "Bare" without any,
// for the refusals that depend on a missing input. ThugSetUp supplies the services, the difficulty
// and the skin index that place() uses. Script lines reach a character by its registered name, so
// a test can add more characters through place() under other names.
class CharacterMessageHandlers : public ::testing::Test, protected ThugSetUp
{
protected:
    CharacterMessageHandlers()
    {
        m_rooms.build(&m_world.level(), {0, 1, 0});
        // Scales the thug's health to a maximum of 200, the number the "half the health" row
        // checks; C_SetHealth( 0.5 ) then has to give 100.
        m_difficulty.enemyHealth = 200.0f / 60.0f;
        place(m_hero, "Hero", &m_input, false);
        place(m_bare, "Bare", nullptr, false);
    }

    void place(X_Character& character, const char* name, X_CharacterInputBase* input, bool developer)
    {
        // The last argument marks a developer's character. It is true only in the test where a
        // teleport without a room connection goes ahead.
        character.init(m_thugIndex, m_services, X_Character::V3(0.0f, -9.81f, 0.0f), charactertest::thugConfig(), false,
                       input, "Shotgun", developer);
        character.placeAt(m_rooms.findRoomByName("A"), X_Character::V3(3.0f, 0.0f, 5.0f), X_Character::M43());
        // Registers the name that script lines address, under the object number of the character's
        // activator. The skin's name stays "Thug" for all of them, which is why some refusals
        // below say "Thug" and others "Hero" or "Bare".
        X_ObjectIDImplementation<X_Character>::instance().setName(character.getActivator().getObjectNumber(), name);
    }

    // Parsing alone runs the checks, so nothing is delivered here. With kept given, the accepted
    // message moves to the caller; without it the message is dropped when the function returns. A
    // refusal leaves kept as it was.
    static CharHandlerOutcome read(const std::string& line, X_MessagePointer* kept = nullptr)
    {
        try {
            X_MessagePointer message(X_Message::parseText(line.c_str()));
            if (kept) {
                *kept = std::move(message);
            }
            return {};
        } catch (O_Exception* e) {
            return {X_ObjectIDImplementationBase::getTypeName(typeid(*e)), e->getErrorMessage()};
        }
    }
    // Reads and delivers the line; a refusal fails the test.
    static void send(const std::string& line)
    {
        X_MessagePointer message;
        const CharHandlerOutcome outcome = read(line, &message);
        // A fatal assertion returns from this helper only: nothing is delivered, and the calling
        // test goes on with its own checks.
        ASSERT_TRUE(message) << line << ": " << outcome.text;
        // The queue gets a plain pointer while the message stays owned here until the function
        // ends. The tests look at the effects straight after send() without running an update, so
        // they count on the delivery having happened by then.
        X_MessageQueue::send(message.get(), X_ObjectID());
    }

    // Looks the ID up in Hero's arsenal, so the tests depend on the weapon's name and not on its
    // number.
    int weapon(const char* name) const { return m_hero.getWeaponArsenal()->getWeaponIDByName(name); }
    X_WeaponInventoryEntry& entry(const char* name) const
    {
        return *m_hero.getWeaponArsenal()->getInventoryEntry(weapon(name));
    }

    // The order of the members matters: the rooms are built from this world's level, and the
    // characters are given pointers to m_input. As later members are destroyed first, the
    // characters go before the input, and the rooms before the world.
    testworld::LoadedWorld m_world{charHandlerWorld(), testworld::sampleSharedDB()};
    X_LevelRuntimeRoomContainer m_rooms;
    CharHandlerRecordingInput m_input;
    X_Character m_hero;
    X_Character m_bare;
    // A named script object that is no character. It shows that C_SetTargetCharacter refuses a
    // name that exists but belongs to something else, with the same text as for an unknown name.
    ScriptTestReceiver m_lamp{"Lamp"};
};

TEST_F(CharacterMessageHandlers, checksRefuseWhatCannotBeCarriedOutWithTheirTexts)
{
    struct Row
    {
        const char* line;
        const char* kind; // "" when accepted
        // Null where only the class of the refusal matters; the text is then not compared.
        const char* text;
    };
    // The numeric rows sit on both sides of each limit: health takes 0 and 1 themselves, idle
    // animations run from 0 to 4, death animations are 1 and 2. In the patrol row two waypoints
    // are missing and the refusal names the first, "Entry". The request rows show that an empty
    // name is accepted, but not for "Bare", whose missing input is refused even then.
    const Row rows[] = {
        {"Hero->C_SetHealth( 0 );", "", ""},
        {"Hero->C_SetHealth( 1 );", "", ""},
        {"Hero->C_SetHealth( 1.5 );", "X_CharacterException_InvalidHealthValue",
         "Health 1.500000 for character \"Thug\" must be within range 0..1"},
        {"Hero->C_SetHealth( -0.5 );", "X_CharacterException_InvalidHealthValue",
         "Health -0.500000 for character \"Thug\" must be within range 0..1"},
        {"Hero->C_AddHealth( -1 );", "X_CharacterException_NegativeHealthValue",
         "Health -1.000000 for character \"Thug\" must be positive"},
        {"Hero->C_AddHealth( 0 );", "", ""},
        {"Hero->C_CauseDamage( -1 );", "X_CharacterException_NegativeHealthValue",
         "Health -1.000000 for character \"Thug\" must be positive"},
        {"Hero->C_CauseDamage( 0 );", "", ""},
        {"Hero->C_SetIdle( 4, 1 );", "", ""},
        {"Hero->C_SetIdle( 5, 0 );", "X_CharacterException_InvalidIdleAnimation",
         "Character \"Hero\" tried to set invalid idle animation (5)\n\nValid animations are 0=stand, 1-4=custom idle "
         "n"},
        {"Hero->C_SetIdle( -1, 0 );", "X_CharacterException_InvalidIdleAnimation",
         "Character \"Hero\" tried to set invalid idle animation (-1)\n\nValid animations are 0=stand, 1-4=custom idle "
         "n"},
        // Both of the one skin: each refusal names the character the line addressed.
        {"Hero->C_Kill( 3 );", "X_CharacterException_InvalidDeathAnimation",
         "Character \"Hero\" tried to set invalid death animation (3)\n\nValid animations are 1=CustomDeath1 and "
         "2=CustomDeath2"},
        {"Bare->C_Kill( 0 );", "X_CharacterException_InvalidDeathAnimation",
         "Character \"Bare\" tried to set invalid death animation (0)\n\nValid animations are 1=CustomDeath1 and "
         "2=CustomDeath2"},
        {"Hero->C_Kill( 1 );", "", ""},
        {"Hero->C_PickupWeapon( pistol );", "", ""},
        {"Hero->C_PickupAmmo( Rocket, 5 );", "X_CharacterException_WeaponNotFound",
         "Character \"Hero\" does not have weapon \"Rocket\" (weapon names are used, not indices)"},
        {"Hero->C_SetStateMachine( gOtO );", "X_CharacterException_CannotSetStateMachine",
         "AI state machine \"gOtO\" cannot be set directly"},
        {"Hero->C_SetStateMachine( RETREAT );", "X_CharacterException_CannotSetStateMachine",
         "AI state machine \"RETREAT\" cannot be set directly"},
        {"Hero->C_SetStateMachine( Dance );", "X_CharacterException_StateMachineNotDefined",
         "State machine \"Dance\" not defined. See AI state machine documentation for a list of valid state machines."},
        {"Hero->C_SetStateMachine( patrolling );", "", ""},
        {"Bare->C_SetStateMachine( Idle );", "X_CharacterException_InputObjectNotSet",
         "Input object has to be set before setting state machine(\"Idle\")"},
        {"Hero->C_RequestStateMachineChange( \"\" );", "", ""},
        {"Hero->C_RequestStateMachineChange( Dance );", "X_CharacterException_StateMachineNotDefined", nullptr},
        {"Bare->C_RequestStateMachineChange( \"\" );", "X_CharacterException_InputObjectNotSet",
         "Input object has to be set before setting state machine(\"\")"},
        {"Hero->C_SetTargetCharacter( bare );", "", ""},
        {"Hero->C_SetTargetCharacter( Nobody );", "X_CharacterException_TargetObjectNotFound",
         "Character \"Nobody\" not found"},
        {"Hero->C_SetTargetCharacter( Lamp );", "X_CharacterException_TargetObjectNotFound",
         "Character \"Lamp\" not found"},
        {"Bare->C_SetTargetCharacter( Hero );", "X_CharacterException_InputObjectNotSet",
         "Input object has to be set before setting target character"},
        {"Hero->C_GoTo( LOOKOUT, 1 );", "", ""},
        {"Hero->C_GoTo( Entry, 1 );", "X_CharacterException_WaypointNotFound", "Waypoint \"Entry\" not found"},
        {"Hero->C_GoToAndShoot( Nowhere, 1 );", "X_CharacterException_WaypointNotFound",
         "Waypoint \"Nowhere\" not found"},
        {"Hero->C_Patrol( Lookout, Entry, Nowhere, 1 );", "X_CharacterException_WaypointNotFound",
         "Waypoint \"Entry\" not found"},
        {"Hero->C_Teleport( gate );", "", ""},
        {"Hero->C_Teleport( Beacon );", "X_CharacterException_RoomsNotConnected",
         "Could not teleport to waypoint \"Beacon\".  There is no connection from room \"A\" to room \"D\""},
        {"Hero->P_CreateProjectileToBone( PistolBullet, 1, Tail );", "X_CharacterException_ProjectileBoneNotFound",
         "Bone \"Tail\" to attach projectile \"PistolBullet\" not found from KFObject of skeleton \"Human\" "},
        {"Hero->P_CreateProjectileToBone( PistolBullet, 1, RightHand );", "", ""},
        // Names from the line are repeated with their unprintable bytes escaped: a control sequence must not reach
        // the player's terminal.
        {"Hero->C_PickupAmmo( Rock\x1b[2Jet, 5 );", "X_CharacterException_WeaponNotFound",
         "Character \"Hero\" does not have weapon \"Rock\\x1b[2Jet\" (weapon names are used, not indices)"},
        {"Hero->C_SetStateMachine( Da\x1b[2Jnce\xff );", "X_CharacterException_StateMachineNotDefined",
         "State machine \"Da\\x1b[2Jnce\\xff\" not defined. See AI state machine documentation for a list of valid "
         "state machines."},
        {"Hero->C_SetTargetCharacter( No\x1b[2Jbody );", "X_CharacterException_TargetObjectNotFound",
         "Character \"No\\x1b[2Jbody\" not found"},
        {"Hero->C_GoTo( Now\x1b[2Jhere, 1 );", "X_CharacterException_WaypointNotFound",
         "Waypoint \"Now\\x1b[2Jhere\" not found"},
        {"Hero->P_CreateProjectileToBone( PistolBullet, 1, Ta\x1b[2Jil );",
         "X_CharacterException_ProjectileBoneNotFound",
         "Bone \"Ta\\x1b[2Jil\" to attach projectile \"PistolBullet\" not found from KFObject of skeleton \"Human\" "},
        // The sound and particle lines are the character's parts' to check.
        {"Hero->A_Play3DSound( Footsteps, Footstep, Tail );", "X_AudioException_ObjectNotFound", nullptr},
        {"Hero->PS_StartEffect( BloodSplash, Tail );", "X_ParticleSystemException_ParentObjectNotFound", nullptr},
        {"Hero->PS_StopAllEmissions( RightHand );", "", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.line);
        // The line is only read, never delivered. An accepted C_Kill( 1 ) or C_Teleport( gate )
        // must therefore leave Hero untouched for the following rows and for the checks after the
        // loop.
        const CharHandlerOutcome outcome = read(row.line);
        EXPECT_EQ(outcome.kind, row.kind);
        if (row.text) {
            EXPECT_EQ(outcome.text, row.text);
        }
        // This holds for rows without an expected text as well, so no refusal in the table may
        // carry the raw byte.
        EXPECT_EQ(outcome.text.find('\x1b'), std::string::npos) << "a raw control byte in the refusal";
    }
    // Nothing a check does changes the character.
    EXPECT_FALSE(m_hero.isDyingOrDead());
    // A teleport becomes pending on delivery, so this would catch a check that already starts the
    // one to "gate".
    EXPECT_FALSE(m_hero.isTeleportPending());
    // The list was never cleared since the fixture placed Hero, so placing a character must not
    // give the input any order either.
    EXPECT_TRUE(m_input.calls.empty());
}

TEST_F(CharacterMessageHandlers, aTeleportToAnUnconnectedRoomGoesAheadForTheDeveloperAfterANote)
{
    X_Character developer;
    place(developer, "Dev", &m_input, true);
    // Capturing starts after the character is placed, so that only output from the teleport line
    // is compared.
    DumpCapture dump;
    send("Dev->C_Teleport( Beacon );");
    // The text is the one an ordinary character's refusal carries, with a line end added; here it
    // is printed and the teleport still becomes pending.
    EXPECT_EQ(dump.text(),
              "Could not teleport to waypoint \"Beacon\".  There is no connection from room \"A\" to room \"D\"\n");
    EXPECT_TRUE(developer.isTeleportPending());
    EXPECT_EQ(m_input.calls, std::vector<std::string>{"teleported"});
}

TEST_F(CharacterMessageHandlers, handlersChangeHealthWeaponsBodyAndOrders)
{
    // One scenario: before prepares the character directly, the lines are then sent in order,
    // check looks at the result, and calls is the complete list of orders the input must have
    // received.
    struct Row
    {
        const char* what;
        // May be empty, and the loop tests for that. The check function is called without a test,
        // so every row needs one; calling an empty std::function throws.
        std::function<void(X_Character&)> before;
        std::vector<std::string> lines;
        std::function<void(X_Character&)> check;
        std::vector<std::string> calls;
    };
    // In the row of empty requests the first one pops "SingleJump" and asks the input for "Idle".
    // The second finds only the bottom machine, which stays, and the input hears nothing, so
    // "request Idle" appears once for two lines.
    const Row rows[] = {
        {"half the health",
         {},
         {"Hero->C_SetHealth( 0.5 );"},
         [](X_Character& hero) {
             EXPECT_NEAR(hero.getMaximumHealth(), 200.0f, 1e-3f);
             EXPECT_NEAR(hero.getHealth(), 100.0f, 1e-3f);
         },
         {}},
        {"none kills the dodge-immortal",
         [](X_Character& hero) { hero.setDodgeImmortal(true); },
         {"Hero->C_SetHealth( 0 );"},
         [](X_Character& hero) { EXPECT_TRUE(hero.isDyingOrDead()); },
         {}},
        {"the immortal keeps a tenth",
         {},
         {"Hero->C_SetImmortal( 1 );", "Hero->C_SetHealth( 0 );"},
         [](X_Character& hero) {
             EXPECT_FALSE(hero.isDyingOrDead());
             // The 0.1 is in health points, the unit of the maximum of 200. It is not a tenth of
             // the maximum, which would be 20.
             EXPECT_FLOAT_EQ(hero.getHealth(), 0.1f);
         },
         {}},
        {"no damage",
         {},
         {"Hero->C_CauseDamage( 0 );"},
         [](X_Character& hero) { EXPECT_FLOAT_EQ(hero.getHealth(), hero.getMaximumHealth()); },
         {}},
        {"damage",
         {},
         {"Hero->C_CauseDamage( 50 );"},
         [](X_Character& hero) { EXPECT_NEAR(hero.getHealth(), hero.getMaximumHealth() - 50.0f, 1e-3f); },
         {}},
        {"a jump at rest",
         [](X_Character& hero) {
             // Any speed left from placing the character is cleared, so the velocity checked
             // afterwards comes from the jump alone.
             hero.getBallisticMotion().setVelocity({0.0f, 0.0f, 0.0f});
         },
         {"Hero->C_Jump( 5 );"},
         [](X_Character& hero) {
             const X_Character::V3 v = hero.getBallisticMotion().getVelocity();
             EXPECT_NEAR(v.x, 0.0f, 1e-5f);
             EXPECT_NEAR(v.y, 5.0f, 1e-5f);
             EXPECT_NEAR(v.z, 0.0f, 1e-5f);
         },
         {}},
        {"no jump without gravity",
         [](X_Character& hero) {
             // With the acceleration set to zero the jump has to leave the motion alone: x keeps
             // its 1 and y stays 0 instead of becoming 5.
             hero.getBallisticMotion().setAcceleration({0.0f, 0.0f, 0.0f});
             hero.getBallisticMotion().setVelocity({1.0f, 0.0f, 0.0f});
         },
         {"Hero->C_Jump( 5 );"},
         [](X_Character& hero) {
             EXPECT_FLOAT_EQ(hero.getBallisticMotion().getVelocity().x, 1.0f);
             EXPECT_FLOAT_EQ(hero.getBallisticMotion().getVelocity().y, 0.0f);
         },
         {}},
        {"a scripted kill",
         {},
         {"Hero->C_Kill( 2 );"},
         [](X_Character& hero) {
             // The number in the line is not the number that is stored: death animation 2 of the
             // script shows up as 8 in the properties. The character is also dead at once, without
             // an update in between.
             EXPECT_EQ(hero.getProperties().getDeathAnimation(), 8);
             EXPECT_TRUE(hero.isDead());
         },
         {}},
        {"orders",
         {},
         {"Hero->C_GoTo( lookout, 2 );", "Hero->C_GoToAndShoot( Gate, 3 );",
          "Hero->C_Patrol( Lookout, Gate, Gate, 1.5 );", "Hero->C_GoToPlayer( 4 );",
          "Hero->C_KeepOrientationToPlayer( 1 );"},
         [](X_Character& hero) {
             EXPECT_TRUE(hero.getProperties().isUpdateRequired());
             // Each order puts its machine in place of the previous one above "Idle", so four
             // orders leave two entries and not five. The recorded calls show the pairing: the
             // machine is set first and the order follows, as in "set GoTo" and then "goTo A 80
             // 20" for x 8 and speed 2.
             EXPECT_EQ(charHandlerStack(hero), (std::vector<std::string>{"Idle", "GoToPlayer"}));
         },
         {"set GoTo", "goTo A 80 20", "set Retreat", "goTo C 50 30", "set GoTo", "patrol A C 80 15", "set GoToPlayer",
          "goToPlayer 40", "keepOrientation 1"}},
        {"an empty request pops",
         [](X_Character& hero) { hero.getStateMachineStack()->push("SingleJump"); },
         {"Hero->C_RequestStateMachineChange( \"\" );", "Hero->C_RequestStateMachineChange( \"\" );"},
         [](X_Character& hero) { EXPECT_EQ(charHandlerStack(hero), std::vector<std::string>{"Idle"}); },
         {"request Idle"}},
        {"a named request pushes",
         {},
         {"Hero->C_RequestStateMachineChange( Patrolling );"},
         [](X_Character& hero) {
             // The named machine goes on top and "Idle" stays below it, so a later empty request
             // can return to it.
             EXPECT_EQ(charHandlerStack(hero), (std::vector<std::string>{"Idle", "Patrolling"}));
         },
         {"request Patrolling"}},
        {"a target",
         {},
         {"Hero->C_SetTargetCharacter( Bare );"},
         [](X_Character& hero) { EXPECT_TRUE(hero.isForcedUpdate()); },
         {"target Thug"}},
        {"a teleport waits for the frame",
         {},
         {"Hero->C_Teleport( Gate );"},
         [](X_Character& hero) {
             // Delivery only marks the teleport: the room is still A here, although the input has
             // already been told.
             EXPECT_TRUE(hero.isTeleportPending());
             EXPECT_EQ(*hero.getRoom()->getName(), "A");
         },
         {"teleported"}},
        {"flags",
         {},
         {"Hero->C_SetIdle( 3, 1 );", "Hero->C_EnableDOCollisions( 0 );", "Hero->C_EnableProjectileCollisions( 0 );",
          "Hero->C_SetInvulnerable( 1 );", "Hero->C_SetDodgeImmortal( 1 );", "Hero->C_ForceUpdate( 2.5 );",
          "Hero->C_DisplayCrosshair( 1 );", "Hero->C_SetWoundedAnimations( 1 );"},
         [](X_Character& hero) {
             // Each check belongs to one of the lines above. The two collision lines pass 0 and
             // switch something off, so their checks expect false; the second argument of
             // C_SetIdle is what makes the idle custom.
             EXPECT_EQ(hero.getProperties().getIdleAnimation(), 3);
             EXPECT_TRUE(hero.getProperties().isCustomIdle());
             EXPECT_FALSE(hero.collidesWithDynamicObjects());
             EXPECT_FALSE(hero.hasProjectileCollisions());
             EXPECT_TRUE(hero.isInvulnerable());
             EXPECT_TRUE(hero.isDodgeImmortal());
             EXPECT_FLOAT_EQ(hero.getForceUpdateTime(), 2.5f);
             EXPECT_TRUE(hero.isCrosshairVisible());
             EXPECT_TRUE(hero.getProperties().isWounded());
         },
         {}},
    };
    // Each row on a new character of that name.
    m_hero.release();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // A new character for every row keeps health, flags and stack entries of one scenario out
        // of the next. It lives inside the loop, so it is gone before the next one takes the name.
        X_Character hero;
        place(hero, "Hero", &m_input, false);
        // All rows share one input, so the calls of the previous row are dropped. This comes
        // before the preparation step: a machine pushed straight onto the stack there must not
        // reach the input.
        m_input.calls.clear();
        if (row.before) {
            row.before(hero);
        }
        for (const std::string& line : row.lines) {
            send(line);
        }
        row.check(hero);
        EXPECT_EQ(m_input.calls, row.calls);
    }
}

TEST_F(CharacterMessageHandlers, ammunitionPickUpsFollowTheDifficultyAndGiveAtLeastOneRound)
{
    m_difficulty.ammoFound = 0.5f;
    struct Row
    {
        int amount, added;
    };
    // With the factor 0.5 the amounts work out as follows: 10 gives 5, 3 gives 1.5 and is cut to
    // 1, and 1 gives 0.5, which would be cut to 0 but is raised to one round. An amount of 0 stays
    // 0, so the raise applies only to a real pick-up.
    for (const Row row : {Row{1, 1}, Row{3, 1}, Row{0, 0}, Row{10, 5}}) {
        SCOPED_TRACE(row.amount);
        // Using up all the rounds empties the entry before each row, so a full pocket cannot limit
        // what is added.
        entry("Shotgun").useAmmo(entry("Shotgun").getAmmo());
        const int before = m_hero.getTotalAmmo(weapon("Shotgun"));
        send("Hero->C_PickupAmmo( Shotgun, " + std::to_string(row.amount) + " );");
        EXPECT_EQ(m_hero.getTotalAmmo(weapon("Shotgun")) - before, row.added);
    }
    EXPECT_TRUE(m_input.calls.empty()) << "ammunition for a weapon not owned tells nothing";
}

// The product of a pick-up and the largest multiplier a difficulty may give lies past what an int holds: the
// pick-up saturates, the pocket takes what it has room for and a pocket already holding rounds does not wrap.
TEST_F(CharacterMessageHandlers, aPickUpPastWhatAnIntHoldsFillsThePocketAndAHugeLossEmptiesIt)
{
    m_difficulty.ammoFound = 100.0f; // the most a difficulty script may give
    X_WeaponInventoryEntry& pocket = entry("Shotgun");
    // Starts from an empty pocket. The first pick-up leaves some rounds in it, so the huge one
    // that follows is added to a count above zero, where a sum could run past the int's range.
    pocket.useAmmo(pocket.getAmmo());
    send("Hero->C_PickupAmmo( Shotgun, 3 );");
    ASSERT_GT(pocket.getAmmo(), 0);
    send("Hero->C_PickupAmmo( Shotgun, 2147483647 );");
    const int full = pocket.getAmmo();
    // More than the 3 asked for first, so the huge pick-up really raised the count and did not
    // turn negative on the way.
    EXPECT_GT(full, 3);
    send("Hero->C_PickupAmmo( Shotgun, 2147483647 );");
    EXPECT_EQ(pocket.getAmmo(), full) << "a full pocket stays full";
    // The smallest int times 100 lies outside the range on the other side. The pocket has to end
    // at exactly 0 and must not go below it or come back positive.
    send("Hero->C_PickupAmmo( Shotgun, -2147483648 );");
    EXPECT_EQ(pocket.getAmmo(), 0);
}

TEST_F(CharacterMessageHandlers, aPickUpTellsTheInputOnlyWhenItMakesTheWeaponUsable)
{
    struct Row
    {
        const char* what;
        bool owned, withAmmo;
        const char* line;
        // Whether the input hears of the pick-up. An owned weapon that already has ammunition is
        // usable before the line arrives, so both kinds of pick-up stay silent for it.
        bool told;
    };
    const Row rows[] = {
        {"new weapon", false, false, "Hero->C_PickupWeapon( Shotgun );", true},
        {"owned with ammunition", true, true, "Hero->C_PickupWeapon( Shotgun );", false},
        {"owned without ammunition", true, false, "Hero->C_PickupWeapon( Shotgun );", true},
        {"ammunition for an owned empty weapon", true, false, "Hero->C_PickupAmmo( Shotgun, 4 );", true},
        {"ammunition for an owned loaded weapon", true, true, "Hero->C_PickupAmmo( Shotgun, 4 );", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Passing false takes the weapon away again. That is needed because each row ends with the
        // shotgun owned, as the check after the line confirms.
        entry("Shotgun").addWeapon(weapon("Shotgun"), row.owned);
        entry("Shotgun").useAmmo(entry("Shotgun").getAmmo());
        if (row.withAmmo) {
            // The rounds go straight into the arsenal and not through a script line; the calls are
            // cleared afterwards, so the setup cannot be counted as a pick-up.
            m_hero.getWeaponArsenal()->addAmmo(weapon("Shotgun"), 4);
        }
        m_input.calls.clear();
        send(row.line);
        EXPECT_TRUE(entry("Shotgun").hasWeapon(weapon("Shotgun")));
        EXPECT_EQ(m_input.calls.size(), row.told ? 1u : 0u);
    }
}

TEST_F(CharacterMessageHandlers, disarmingLeavesOneInfiniteWeaponInHandWithFullClips)
{
    // Ownership, rounds and infinite ammunition are all given to the shotgun first, so that the
    // disarming has each of the three to take away.
    send("Hero->C_PickupWeapon( Shotgun );");
    send("Hero->C_PickupAmmo( Shotgun, 20 );");
    send("Hero->C_SetInfiniteAmmo( Shotgun, 1 );");
    m_input.calls.clear();
    send("Hero->C_RemoveAllWeapons( Pistol );");

    X_WeaponArsenal& arsenal = *m_hero.getWeaponArsenal();
    const int pistol = weapon("Pistol");
    // The highest ID is included, hence the <=. Some IDs may have no entry, so the pointer is
    // tested before it is used.
    for (int id = 0; id <= arsenal.getMaximumWeaponID(); ++id) {
        SCOPED_TRACE(id);
        const X_WeaponInventoryEntry* held = arsenal.getInventoryEntry(id);
        // Entries are compared instead of IDs, so an ID that leads to the pistol's own entry is
        // skipped as well; that entry has to keep its weapon and its infinite ammunition.
        if (!held || held == arsenal.getInventoryEntry(pistol)) {
            continue;
        }
        EXPECT_FALSE(held->hasWeapon(id));
        EXPECT_FALSE(held->isInfinite());
        EXPECT_EQ(held->getAmmo(), 0);
    }
    EXPECT_TRUE(arsenal.getInventoryEntry(pistol)->hasWeapon(pistol));
    EXPECT_TRUE(arsenal.getInventoryEntry(pistol)->isInfinite());
    EXPECT_TRUE(arsenal.areClipsFull());
    // The arsenal and the character each report a weapon in hand, and the two have to agree after
    // the switch.
    EXPECT_EQ(arsenal.getActiveWeaponID(), pistol);
    EXPECT_EQ(m_hero.getCurrentWeaponID(), pistol);
    EXPECT_FALSE(m_hero.getProperties().isAiming());
    // The whole list is compared: the input hears of the change once, and not of any weapon that
    // was removed.
    EXPECT_EQ(m_input.calls, std::vector<std::string>{"weaponChanged " + std::to_string(pistol)});

    // A reload with nothing in hand is no fault.
    send("Bare->C_Reload( );");
}

TEST_F(CharacterMessageHandlers, stateMachinesStackByTheKindsOfTheRunningAndTheNewName)
{
    struct Row
    {
        // The stack to start from. It needs at least one entry, because the loop resets the stack
        // to the first and pushes the rest.
        std::vector<std::string> before; // bottom first
        const char* name;
        std::vector<std::string> after;
        // The one order the input must get: "set" with the name when another machine comes to run
        // on top, "restart" when the change happens below the running one.
        const char* call;
    };
    // With "GoTo" running, "Nonreactive" replaces the "Idle" at the bottom and "Patrolling" slips
    // in between, so the top stays and is restarted. "Retreat" takes the place of "GoTo" itself.
    // With only "Idle" there, "SingleJump" and "GoTo" go on top of it, while "IdleUntilEnemySeen"
    // replaces it.
    const Row rows[] = {
        {{"Idle", "GoTo"}, "Nonreactive", {"Nonreactive", "GoTo"}, "restart"},
        {{"Idle", "GoTo"}, "Patrolling", {"Idle", "Patrolling", "GoTo"}, "restart"},
        {{"Idle", "GoTo"}, "Retreat", {"Idle", "Retreat"}, "set Retreat"},
        {{"Idle"}, "SingleJump", {"Idle", "SingleJump"}, "set SingleJump"},
        {{"Idle"}, "IdleUntilEnemySeen", {"IdleUntilEnemySeen"}, "set IdleUntilEnemySeen"},
        {{"Idle"}, "GoTo", {"Idle", "GoTo"}, "set GoTo"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        X_CharacterStateMachineStack& machines = *m_hero.getStateMachineStack();
        machines.resetTo(row.before.front());
        for (std::size_t i = 1; i < row.before.size(); ++i) {
            machines.push(row.before[i]);
        }
        m_input.calls.clear();
        // Called directly and not through a line, since reading a line would refuse "GoTo" and
        // "Retreat". "Nonreactive" and "IdleUntilEnemySeen" are not among the names the input
        // knows, so this method has to do its work without that check.
        m_hero.changeStateMachine(row.name);
        EXPECT_EQ(charHandlerStack(m_hero), row.after);
        EXPECT_EQ(m_input.calls, std::vector<std::string>{row.call});
    }
    m_bare.changeStateMachine("GoTo");
    EXPECT_EQ(charHandlerStack(m_bare), std::vector<std::string>{"Idle"}) << "nothing without an input object";
}

TEST_F(CharacterMessageHandlers, aShotFromABoneStartsAtTheHandAimedInTheLevelsCommonAxesAndOwnedByTheShooter)
{
    RecordingProjectiles projectiles(testworld::sampleSharedDB()->getProjectiles());
    // The services are pointed at the recorder before the shooter is placed with them, so its shot
    // is written down instead of flying.
    m_services.projectiles = &projectiles;
    // Room B's frame is turned a quarter about the up axis, so the room's axes and the level's differ.
    X_LevelRuntimeRoom* b = m_rooms.findRoomByName("B");
    X_Character shooter;
    place(shooter, "Shooter", &m_input, false);
    shooter.placeAt(b, X_Character::M3::rotate(X_Character::V3(5.0f, 0.0f, 5.0f), *b->getTransform()),
                    X_Character::M43());
    // Attached to the scene the character has posed bones, which the shot needs to start at the
    // hand. The matching detach stands at the end of the test.
    shooter.attachToScene();

    send("Shooter->P_CreateProjectileToBone( PistolBullet, 1, RightHand );");
    // A fatal check, because front() on an empty list is undefined.
    ASSERT_EQ(projectiles.getCreateRequests().size(), 1u);
    const RecordingProjectiles::CreateRequest& shot = projectiles.getCreateRequests().front();
    EXPECT_EQ(shot.projectileName, "PistolBullet");
    EXPECT_EQ(shot.owner, shooter.getActivator().getObjectNumber());
    EXPECT_EQ(shot.room, b);
    // The centre of the shooter is passed along beside the start at the hand, so the request holds
    // two different points.
    EXPECT_EQ(shot.validPosition, shooter.getPosition());
    const X_Character::V3 reach = shot.startPosition - shooter.getPosition();
    EXPECT_GT(reach.dot(reach), 0.01f) << "the hand, not the centre";
    // These are squared lengths: the hand has to be more than 0.1 and less than about 1.41 away
    // from the shooter's position.
    EXPECT_LT(reach.dot(reach), 2.0f);
    EXPECT_FALSE(shot.sniperMode);
    // Turned back into the room, the aim is the hand's rotation there.
    X_Character::M43 hand;
    shooter.getBoneTransform("RightHand", hand, false);
    // The bone's transform is relative to the character, so its rotation is combined with the
    // character's own to get the hand's rotation in the room.
    const X_Character::M3 inRoom = hand.R * shooter.getMatrix().R;
    // The aim is given in the level's axes, and room B's transform takes it into the room's. In an
    // unturned room the two would be equal, and a mix-up of the axes would go unnoticed.
    const X_Character::M3 back = shot.aim * *b->getTransform();
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            EXPECT_NEAR(back[i][j], inRoom[i][j], 1e-4f) << i << j;
        }
    }
    shooter.detachFromScene(true);
    // The recorder is local to this test while the services belong to the fixture, so the pointer
    // is taken back before the recorder goes.
    m_services.projectiles = nullptr;
}

// The footstep lines of the sample skeleton name no part: the sound and the effect stand at the character itself,
// whether it is drawn (posed bones) or not, and a named bone offsets them by that bone.
TEST_F(CharacterMessageHandlers, soundsAndEffectsNamingNoPartStartAtTheCharacterDrawnOrNot)
{
    X_SharedDB& db = *testworld::sampleSharedDB();
    X_AudioImplementation audio(db.getSoundCategories(), db.getMusic());
    X_ParticleSystemImplementation particles(db.getParticles(), DF_CONTENT_DIR "/data/Particles/Combination.rps",
                                             false);
    // The detail level is a static setting shared by all tests in the process. It is remembered
    // here and put back at the end.
    const int detail = X_SharedDBParticle::getParticleDetailLevel();
    X_SharedDBParticle::setParticleDetailLevel(2);
    m_services.audio = &audio;
    m_services.particleSystems = &particles;
    struct Row
    {
        bool drawn;
        // Pasted into the script line as it stands, so "no part" is written as a pair of quotes.
        const char* part;
    };
    for (const Row row : {Row{false, "\"\""}, Row{true, "\"\""}, Row{true, "Head"}}) {
        SCOPED_TRACE(std::string(row.part) + (row.drawn ? " drawn" : " not drawn"));
        X_Character walker;
        place(walker, "Walker", &m_input, false);
        if (row.drawn) {
            walker.attachToScene();
        }
        send(std::string("Walker->A_Play3DSound( Footsteps, Footstep, ") + row.part + " );");
        send(std::string("Walker->PS_StartEffect( BloodSplash, ") + row.part + " );");
        // The offset expected when no part is named: identity, meaning the character's own place.
        X_Character::M43 expected = X_Character::M43::identity();
        // A leading quote marks the row that names no part; only a bare name is looked up as a
        // bone.
        if (row.part[0] != '"') {
            walker.getBoneTransform(row.part, expected, false);
            EXPECT_GT(expected.t.dot(expected.t), 0.01f) << "the bone is away from the character's origin";
        }
        ASSERT_EQ(walker.getSoundCount(), 1);
        // Through this base reference getCount counts the character's effects; its sounds are
        // counted separately.
        const X_ParticleSystemReceiver& effects = walker;
        ASSERT_EQ(effects.getCount(), 1);
        const X_SoundOmni& sound = *walker.getSounds().getFirstChild();
        const X_ParticleSystem& effect = *effects.getFirstSystem();
        // The matrix stays at the character's position even for the head. The bone shows up only
        // in the separate offset, which the loop below compares for the sound and the effect
        // alike.
        EXPECT_EQ(sound.getMatrix().t, walker.getPosition());
        EXPECT_EQ(effect.getMatrix().t, walker.getPosition());
        for (const X_Character::M43* offset : {&sound.getAttachment(), &effect.getOffsetMatrix()}) {
            for (int i = 0; i < 3; ++i) {
                for (int j = 0; j < 3; ++j) {
                    EXPECT_NEAR(offset->R[i][j], expected.R[i][j], 1e-5f) << i << j;
                }
                EXPECT_NEAR(offset->t[i], expected.t[i], 1e-5f) << i;
            }
        }
        if (row.drawn) {
            walker.detachFromScene(true);
        }
    }
    // The sounds are released while the audio object still exists. Both service pointers are then
    // cleared, because the objects behind them are local and go before the fixture does.
    audio.releaseAllSounds();
    m_services.audio = nullptr;
    m_services.particleSystems = nullptr;
    X_SharedDBParticle::setParticleDetailLevel(detail);
}

TEST_F(CharacterMessageHandlers, theDumpListsSkinMeshHealthAndStack)
{
    m_hero.getStateMachineStack()->push("GoTo");
    // A quarter of the maximum, so the dump's normalized health reads 0.25 whatever the difficulty
    // makes of the maximum.
    m_hero.getProperties().setHealth(m_hero.getMaximumHealth() * 0.25f);
    DumpCapture dump;
    send("Hero->C_Dump( );");
    // The stack is listed bottom first, with the running machine last and marked as current.
    const std::string expected = "X_Character\n"
                                 "-----------\n"
                                 " Skin:                     Thug\n"
                                 " Skeleton:                 Human\n"
                                 " Character Mesh acquired:  no\n"
                                 " Normalized health:        0.25\n"
                                 " Normalized health regen:  0.00\n"
                                 "\n"
                                 "State machine stack:\n"
                                 "  Idle\n"
                                 "  GoTo (current)\n"
                                 "\n";
    // Only the start of the dump is compared, so changes in the sections that follow do not break
    // this test. If the dump is shorter than expected, substr returns what there is and the
    // comparison fails.
    EXPECT_EQ(dump.text().substr(0, expected.size()), expected);
    EXPECT_GT(dump.text().size(), expected.size()) << "the properties, input and arsenal follow";
}

} // namespace
