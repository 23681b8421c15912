// What a character does with the script lines addressed to it (C_ lines, and the sound, particle and projectile
// lines its skeleton's animations send): each line's check when it is read, against the character as it is then,
// and its handler when it arrives. Checks refuse with an X_CharacterException; handlers throw nothing of their own,
// and an order that needs the input object, the arsenal or a waypoint gone meanwhile is ignored.

#include "characters/X_Character.h"

#include "characters/X_CharacterMessage.h"
#include "characters/X_DifficultyLevelInterface.h"
#include "control/X_CharacterInputBase.h"
#include "control/X_CharacterStateMachineStack.h"
#include "weapons/X_ProjectileMessage.h"
#include "weapons/X_ProjectileReceiver.h"
#include "weapons/X_WeaponArsenal.h"
#include "weapons/X_WeaponInventoryEntry.h"

#include "audio/X_AudioMessage.h"
#include "audio/X_Receiver3DSoundRegistration.h"
#include "effects/X_ParticleSystemMessage.h"

#include "leveldb/X_LevelDBLevel.h"
#include "leveldb/X_LevelDBRoom.h"
#include "leveldb/X_LevelDBStartpoint.h"
#include "runtime/X_LevelRuntimeRoom.h"
#include "scripting/X_LevelRuntimeTrigger.h"
#include "shareddb/X_SharedDBSkeleton.h"
#include "shareddb/X_SharedDBSkin.h"

#include "messages/X_Dump.h"
#include "messages/X_MessageReceiver.h"
#include "messages/X_ObjectIDImplementation.h"

#include "O_Exception.h"
#include "O_String.h"

#include <algorithm>
#include <cmath>

namespace {

// The name the character's number is registered under, which scripts address it by; escaped, as the refusals
// repeat it.
std::os charMsgObjectName(const X_Character& character)
{
    // The registry may have no name for the number; that becomes an empty text, so a refusal can
    // still be worded instead of building a string from a null pointer.
    const char* name = X_ObjectIDImplementationBase::getObjectName(character.getActivator());
    return o_printable(name ? name : "");
}

// The level's name for the room, escaped for the refusals that repeat it.
std::os charMsgRoomName(const X_LevelRuntimeRoom* room)
{
    // Both a missing room and a room without a name give an empty text, so callers may pass a null
    // room.
    const std::os* name = room ? room->getName() : nullptr;
    return o_printable(name ? *name : std::os());
}

} // namespace

// The checks and handlers, with the character's own state at hand.
class X_CharacterMessageHandlers
{
public:
    using V3 = X_Character::V3;
    using M3 = X_Character::M3;
    using M43 = X_Character::M43;

    // A waypoint resolved to where it lies now. Position and orientation mean something only
    // together with the room, as they are in that room's frame; a null room marks one that has not
    // been found.
    struct Waypoint
    {
        X_LevelRuntimeRoom* room = nullptr;
        V3 position{0.0f, 0.0f, 0.0f};
        M3 orientation;
    };

    // A start point of the level of the character's room, of the waypoint kind and in a room the level runs;
    // names compare ignoring case.
    static bool findWaypoint(const X_Character& character, const std::os& name, Waypoint& out)
    {
        // The way from the character to the start points goes through its current room, and each
        // step passes a null on. A character outside all rooms, or a room without a level, thus
        // ends as a name that is not found.
        X_LevelRuntimeRoom* here = character.getRoom();
        const X_LevelDBRoom* dbRoom = here ? here->getLevelDBRoom() : nullptr;
        // Qualified so that the version of getLevel from this base class is called, whatever else
        // the room class offers under that name.
        const X_LevelDBLevel* level = dbRoom ? dbRoom->X_LevelDBLevelPointerImplementation::getLevel() : nullptr;
        const X_LevelDBStartpointContainer* points = level ? level->getStartpointContainer() : nullptr;
        const X_LevelDBStartpoint* point = points ? points->find(name) : nullptr;
        // A start point of another kind is treated just like an unknown name, even if the name
        // matches.
        if (!point || !point->isWaypoint()) {
            return false;
        }
        // The database knows the room the point was placed in; what the character can move to is
        // the running counterpart. The character's own room does that translation, and it is not
        // null here, because without it no point would have been found.
        X_LevelRuntimeRoom* room = here->getRuntimeRoomOf(point->getRoom());
        if (!room) {
            return false;
        }
        // Written only once nothing can fail any more, so on a false return the caller's waypoint
        // is left as it was.
        out.room = room;
        out.position = point->getTransform().t;
        out.orientation = point->getTransform().R;
        return true;
    }

    // The refusing form of findWaypoint, for use while a line is read. Handlers call findWaypoint
    // itself, because by the time they run a failure is to be ignored and not thrown. What is
    // returned is valid for the moment of the check, so handlers look the name up again.
    static Waypoint checkWaypoint(const X_Character& character, const std::os& name)
    {
        Waypoint waypoint;
        if (!findWaypoint(character, name, waypoint)) {
            O_Exception::raise<X_CharacterException_WaypointNotFound>("Waypoint \"%s\" not found",
                                                                      o_printable(name).c_str());
        }
        return waypoint;
    }

    // ---- weapons
    static int checkWeaponName(const X_Character& character, const std::os& weaponName)
    {
        const X_WeaponArsenal* arsenal = character.m_weaponArsenal.get();
        // A character without an arsenal gets the same -1 as an unknown name, so both are refused
        // with the same text.
        const int id = arsenal ? arsenal->getWeaponIDByName(weaponName) : -1;
        if (id == -1) {
            O_Exception::raise<X_CharacterException_WeaponNotFound>(
                "Character \"%s\" does not have weapon \"%s\" (weapon names are used, not indices)",
                charMsgObjectName(character).c_str(), o_printable(weaponName).c_str());
        }
        return id;
    }
    // One check for the messages that name a weapon: PickupWeapon, RemoveAllWeapons, PickupAmmo
    // and SetInfiniteAmmo. It is a template because the four share an accessor name but no common
    // base declaring it; the registrations below pick the instance for their class.
    template <class M> static void checkWeapon(X_Character& character, const M& message)
    {
        checkWeaponName(character, message.getWeaponName());
    }
    // The weapon's ID and inventory entry; false when the character has no such weapon (nor arsenal) any more.
    static bool lookUpWeapon(X_Character& character, const std::os& weaponName, int& id, X_WeaponInventoryEntry*& entry)
    {
        X_WeaponArsenal* arsenal = character.m_weaponArsenal.get();
        id = arsenal ? arsenal->getWeaponIDByName(weaponName) : -1;
        // Asks the arsenal only when the ID is valid, and the ID is valid only when there is an
        // arsenal, so the pointer is not null here. Both results are written on failure too: -1 or
        // the found ID, and a null entry.
        entry = id == -1 ? nullptr : arsenal->getInventoryEntry(id);
        return entry != nullptr;
    }
    static bool notifiesPickUp(const X_Character& character)
    {
        // The input object is told of a pick-up only while automatic weapon selection is on, a
        // setting shared by all characters. A true result also promises that there is an input
        // object, which the callers use without testing it again.
        return X_Character::isAutoWeaponSelectOn() && character.m_inputObject;
    }

    static void reload(X_Character& character, const X_CharacterMessage_Reload&)
    {
        X_WeaponArsenal* arsenal = character.m_weaponArsenal.get();
        // With no weapon in hand there is nothing to reload and the line does nothing. It has no
        // check, so it is accepted from any character.
        if (arsenal && arsenal->getActiveWeapon()) {
            arsenal->reloadOnce();
        }
    }

    static void pickupWeapon(X_Character& character, const X_CharacterMessage_PickupWeapon& message)
    {
        int id = -1;
        X_WeaponInventoryEntry* entry = nullptr;
        if (!lookUpWeapon(character, message.getWeaponName(), id, entry)) {
            return;
        }
        // Must be worked out before the weapon is added, since afterwards the character owns it in
        // any case. Owning the weapon without ammunition counts as not usable: picking it up again
        // then still reports it, while a second copy of a loaded weapon does not.
        const bool newlyUsable = !(entry->hasWeapon(id) && character.m_weaponArsenal->hasAmmo(id));
        entry->addWeapon(id, true);
        if (notifiesPickUp(character) && newlyUsable) {
            character.m_inputObject->onWeaponPickedUp(id);
        }
    }

    static void pickupAmmo(X_Character& character, const X_CharacterMessage_PickupAmmo& message)
    {
        int id = -1;
        X_WeaponInventoryEntry* entry = nullptr;
        if (!lookUpWeapon(character, message.getWeaponName(), id, entry)) {
            return;
        }
        X_WeaponArsenal& arsenal = *character.m_weaponArsenal;
        // Both are read before the rounds go in; afterwards hasAmmo could no longer tell whether
        // the weapon had been empty.
        const bool owned = entry->hasWeapon(id);
        const bool hadAmmo = arsenal.hasAmmo(id);
        const X_DifficultyLevelInterface* difficulty = character.m_services.difficultyLevels;
        // The difficulty scales what is found, and without a difficulty service the amount stays
        // as written. With a multiplier of 1.5, 25 rounds become 37.5 and the conversion below
        // cuts them to 37; with 0.25, 3 rounds become 0.75 and are raised to 1. An amount of 0 or
        // less is not raised.
        float rounds =
            static_cast<float>(message.getAmount()) * (difficulty ? difficulty->getAmmoFoundMultiplier() : 1.0f);
        // A positive pick-up always gives at least one round.
        if (message.getAmount() > 0 && std::trunc(rounds) < 1.0f) {
            rounds = 1.0f;
        }
        // A product past what an int holds saturates (2147483647 itself is not a float: the largest below it is
        // the bound); the pocket cuts it to its size anyway.
        constexpr float kMostRounds = 2147483520.0f;
        // The clamp comes before the conversion because turning a float beyond the range of int
        // into an int is undefined behaviour.
        arsenal.addAmmo(id, static_cast<int>(std::clamp(rounds, -kMostRounds, kMostRounds)));
        // Reported only when the rounds make an owned weapon usable again. Ammunition for a weapon
        // the character does not have is stored without a word to the input object.
        if (notifiesPickUp(character) && owned && !hadAmmo) {
            character.m_inputObject->onWeaponPickedUp(id);
        }
    }

    static void setInfiniteAmmo(X_Character& character, const X_CharacterMessage_SetInfiniteAmmo& message)
    {
        int id = -1;
        X_WeaponInventoryEntry* entry = nullptr;
        if (lookUpWeapon(character, message.getWeaponName(), id, entry)) {
            entry->setInfinite(message.isInfinite());
        }
    }

    // The character keeps that weapon alone, in hand, with ammunition without end and full clips.
    static void removeAllWeapons(X_Character& character, const X_CharacterMessage_RemoveAllWeapons& message)
    {
        int id = -1;
        X_WeaponInventoryEntry* kept = nullptr;
        if (!lookUpWeapon(character, message.getWeaponName(), id, kept)) {
            return;
        }
        X_WeaponArsenal& arsenal = *character.m_weaponArsenal;
        // The highest ID is included, and IDs without an entry are skipped. The kept weapon is
        // stripped along with the rest and given back afterwards, which saves a special case in
        // the loop.
        for (int i = 0; i <= arsenal.getMaximumWeaponID(); ++i) {
            if (X_WeaponInventoryEntry* entry = arsenal.getInventoryEntry(i)) {
                // The endless supply is ended first, so that the next call uses up a plain count:
                // exactly what the entry reports to hold.
                entry->setInfinite(false);
                entry->useAmmo(entry->getAmmo());
                entry->setAllOwned(false);
            }
        }
        arsenal.emptyWeaponSets();
        arsenal.setDefaultCapacities();
        // Fetched again after the sets were emptied and the capacities reset, so nothing below
        // rests on the pointer from the start still being the right one.
        kept = arsenal.getInventoryEntry(id);
        kept->addWeapon(id, true);
        kept->setInfinite(true);
        // The character is asked to take the weapon only once it owns it again, and the input
        // object hears of the change after that, so it does not go on with a weapon that was just
        // taken away.
        character.requestWeapon(id);
        if (character.m_inputObject) {
            character.m_inputObject->onWeaponChanged(id);
        }
        character.m_properties.setAiming(false);
        // Comes last, when the weapon is owned, its supply is endless and the capacities are back
        // at their defaults, as the clips are filled according to that state.
        arsenal.fillClips();
    }

    // ---- health
    static void checkSetHealth(X_Character& character, const X_CharacterMessage_SetHealth& message)
    {
        const float health = message.getHealth();
        // Written as a negated range so that a value that is not a number is refused too: it fails
        // both comparisons. Both ends are accepted, so 0 and 1 are valid.
        if (!(health >= 0.0f && health <= 1.0f)) {
            O_Exception::raise<X_CharacterException_InvalidHealthValue>(
                "Health %f for character \"%s\" must be within range 0..1", static_cast<double>(health),
                o_printable(character.getName()).c_str());
        }
    }
    static void checkNotNegative(const X_Character& character, float value)
    {
        // Shared by healing and damage. Zero passes, and the negated comparison also refuses a
        // value that is not a number.
        if (!(value >= 0.0f)) {
            O_Exception::raise<X_CharacterException_NegativeHealthValue>(
                "Health %f for character \"%s\" must be positive", static_cast<double>(value),
                o_printable(character.getName()).c_str());
        }
    }
    static void checkAddHealth(X_Character& character, const X_CharacterMessage_AddHealth& message)
    {
        checkNotNegative(character, message.getHealth());
    }
    static void checkCauseDamage(X_Character& character, const X_CharacterMessage_CauseDamage& message)
    {
        checkNotNegative(character, message.getDamage());
    }
    static void setHealth(X_Character& character, const X_CharacterMessage_SetHealth& message)
    {
        // The line gives a fraction of the maximum, as its check demands: 0.5 for a character with
        // a maximum of 200 sets 100. AddHealth and CauseDamage pass their numbers on unscaled, so
        // the same 0.5 there means half a point.
        character.setHealthInternal(message.getHealth() * character.getMaximumHealth(), X_Character::kHitPlain, true);
    }
    static void addHealth(X_Character& character, const X_CharacterMessage_AddHealth& message)
    {
        character.addHealth(message.getHealth());
    }
    static void causeDamage(X_Character& character, const X_CharacterMessage_CauseDamage& message)
    {
        character.takeDamage(message.getDamage(), X_Character::kHitPlain);
    }

    // ---- body and flags
    static void jump(X_Character& character, const X_CharacterMessage_Jump& message)
    {
        // Up is taken as the direction against gravity, so the jump works whichever way gravity
        // points. With gravity (0, -10, 0) and speed 5, the factor is 0.5 and (0, 5, 0) is added
        // to the velocity. A character already falling at (0, -3, 0) ends up rising at (0, 2, 0),
        // as the speed is added and does not replace the motion.
        X_BallisticMotion& motion = character.m_ballisticMotion;
        const V3& gravity = motion.getAcceleration();
        const float length = std::sqrt(gravity.dot(gravity));
        // Without gravity there is no up to jump along.
        if (!(length > 0.0f)) {
            return;
        }
        motion.setVelocity(motion.getVelocity() - gravity * (message.getSpeed() / length));
        // Without this pause the lower-body update would see the character just above the ground
        // in the first steps and pull it back down onto it. That update counts the value down by
        // its time step.
        character.setDragDownSuppressTime(0.5f);
    }
    static void setWoundedAnimations(X_Character& character, const X_CharacterMessage_SetWoundedAnimations& message)
    {
        character.m_properties.setWounded(message.isEnabled());
    }
    static void setInputVisualization(X_Character& character, const X_CharacterMessage_SetInputVisualization& message)
    {
        character.m_properties.setInputVisualization(message.isEnabled());
    }
    static void setAnimationDumping(X_Character& character, const X_CharacterMessage_SetAnimationDumping& message)
    {
        character.m_animationDumping = message.isEnabled();
    }
    static void displayCrosshair(X_Character& character, const X_CharacterMessage_DisplayCrosshair& message)
    {
        character.m_crosshair.setVisible(message.isEnabled());
    }
    static void use(X_Character& character, const X_CharacterMessage_Use&) { character.useTrigger(); }
    static void sendSpecial(X_Character& character, const X_CharacterMessage_SendSpecial&)
    {
        character.sendSpecialMessages();
    }
    static void forceUpdateFor(X_Character& character, const X_CharacterMessage_ForceUpdate& message)
    {
        // Replaces what was left of an earlier request; the times do not add up.
        character.m_forceUpdateTime = message.getTime();
    }
    static void setImmortal(X_Character& character, const X_CharacterMessage_SetImmortal& message)
    {
        character.m_immortal = message.isEnabled();
    }
    static void setDodgeImmortal(X_Character& character, const X_CharacterMessage_SetDodgeImmortal& message)
    {
        character.m_dodgeImmortal = message.isEnabled();
    }
    static void setInvulnerable(X_Character& character, const X_CharacterMessage_SetInvulnerable& message)
    {
        character.m_invulnerable = message.isEnabled();
    }
    static void enableProjectileCollisions(X_Character& character,
                                           const X_CharacterMessage_EnableProjectileCollisions& message)
    {
        // The argument is read as a number, so any value other than 0 switches the collisions on,
        // -1 included.
        character.m_projectileCollisions = message.getEnabled() != 0;
    }
    static void enableDOCollisions(X_Character& character, const X_CharacterMessage_EnableDOCollisions& message)
    {
        character.m_collidesWithDynamicObjects = message.getEnabled() != 0;
    }
    static void checkSetIdle(X_Character& character, const X_CharacterMessage_SetIdle& message)
    {
        const int idle = message.getIdleAnimation();
        // Both ends are valid: 0 and 4 pass, -1 and 5 are refused. The handler stores the number
        // without testing it again and so depends on this check.
        if (idle < 0 || idle > 4) {
            O_Exception::raise<X_CharacterException_InvalidIdleAnimation>(
                "Character \"%s\" tried to set invalid idle animation (%i)\n\nValid animations are 0=stand, 1-4=custom "
                "idle n",
                charMsgObjectName(character).c_str(), idle);
        }
    }
    static void setIdle(X_Character& character, const X_CharacterMessage_SetIdle& message)
    {
        // The two settings travel in one line and are replaced together, so an earlier custom idle
        // does not outlast a new number.
        character.m_properties.setIdleAnimation(message.getIdleAnimation());
        character.m_properties.setCustomIdle(message.isCustomIdle());
    }

    // ---- the AI's orders and state machines
    static void checkSetTargetCharacter(X_Character& character, const X_CharacterMessage_SetTargetCharacter& message)
    {
        // Tested before the name, so a character without an input object is refused for that
        // reason even when the target does not exist either.
        if (!character.m_inputObject) {
            O_Exception::raise<X_CharacterException_InputObjectNotSet>(
                "Input object has to be set before setting target character");
        }
        // Only a character can be aimed at: another object of that name is as good as none.
        if (!findCharacter(message.getCharacterName())) {
            O_Exception::raise<X_CharacterException_TargetObjectNotFound>(
                "Character \"%s\" not found", o_printable(message.getCharacterName()).c_str());
        }
    }
    // Goes from the name to an ID and from the ID to the object. The class is compared before the
    // number is used, because the number is looked up among the characters alone: the number of
    // another kind of object could otherwise pick a character that has nothing to do with the
    // name. Returns null when any step finds nothing.
    static X_Character* findCharacter(const std::os& name)
    {
        X_ObjectID id;
        if (!X_ObjectIDImplementationBase::getObjectID(name.c_str(), id) ||
            id.getClassID() != X_ObjectIDImplementation<X_Character>::getClassID()) {
            return nullptr;
        }
        return X_ObjectIDImplementation<X_Character>::instance().getObject(id.getObjectNumber());
    }
    static void setTargetCharacter(X_Character& character, const X_CharacterMessage_SetTargetCharacter& message)
    {
        // Looked up anew, since the target may have been removed after the line was checked; the
        // order is then dropped and the old target stays.
        X_Character* target = findCharacter(message.getCharacterName());
        if (!character.m_inputObject || !target) {
            return;
        }
        character.m_inputObject->setTargetCharacter(target);
        // Called after the new target is in place, so the update it forces already works with that
        // target.
        character.forceUpdate();
    }

    static void checkInputForStateMachine(const X_Character& character, const std::os& name)
    {
        if (!character.m_inputObject) {
            O_Exception::raise<X_CharacterException_InputObjectNotSet>(
                "Input object has to be set before setting state machine(\"%s\")", o_printable(name).c_str());
        }
    }
    // Shared by the two state machine checks so that both refuse with the same words. It does not
    // return, so callers need no branch after it.
    [[noreturn]] static void raiseNotDefined(const std::os& name)
    {
        O_Exception::raise<X_CharacterException_StateMachineNotDefined>(
            "State machine \"%s\" not defined. See AI state machine documentation for a list of valid state machines.",
            o_printable(name).c_str());
    }
    static void checkSetStateMachine(X_Character& character, const X_CharacterMessage_SetStateMachine& message)
    {
        const std::os& name = message.getStateMachineName();
        checkInputForStateMachine(character, name);
        // Comes before the test for the order names, so an unknown name is refused as undefined
        // and not as one that cannot be set directly.
        if (!character.m_inputObject->isStateMachineDefined(name)) {
            raiseNotDefined(name);
        }
        // These three need a destination or a speed that a bare name does not carry, which the
        // GoTo, GoToAndShoot, Patrol and GoToPlayer handlers hand over right after the change. The
        // comparison ignores case, so another spelling of the same name does not slip through.
        for (const std::os* order :
             {&X_CharacterStateMachineStack::retreatName(), &X_CharacterStateMachineStack::goToName(),
              &X_CharacterStateMachineStack::goToPlayerName()}) {
            if (_stricmp(name.c_str(), order->c_str()) == 0) {
                O_Exception::raise<X_CharacterException_CannotSetStateMachine>(
                    "AI state machine \"%s\" cannot be set directly", o_printable(name).c_str());
            }
        }
    }
    static void setStateMachine(X_Character& character, const X_CharacterMessage_SetStateMachine& message)
    {
        character.changeStateMachine(message.getStateMachineName());
    }
    static void checkRequestStateMachineChange(X_Character& character,
                                               const X_CharacterMessage_RequestStateMachineChange& message)
    {
        const std::os& name = message.getStateMachineName();
        checkInputForStateMachine(character, name);
        // An empty name is accepted here, unlike in SetStateMachine: it asks to return to the
        // machine beneath the present one.
        if (!name.empty() && !character.m_inputObject->isStateMachineDefined(name)) {
            raiseNotDefined(name);
        }
    }
    static void requestStateMachineChange(X_Character& character,
                                          const X_CharacterMessage_RequestStateMachineChange& message)
    {
        // Works on the stack directly and skips the ranking of changeStateMachine: a named machine
        // goes on top even of a running order. With A at the bottom and B above it, an empty name
        // leaves A, while the name C gives A, B, C.
        X_CharacterStateMachineStack* stack = character.m_stateMachineStack.get();
        if (!character.m_inputObject || !stack) {
            return;
        }
        const std::os& name = message.getStateMachineName();
        if (name.empty()) {
            // The machine at the bottom has nothing beneath it to return to.
            if (stack->getEntryCount() < 2) {
                return;
            }
            stack->pop();
        } else {
            stack->push(name);
        }
        // After a push the top is the requested machine, after a pop the one that lay beneath. The
        // input object is told that name in both cases, so it and the stack agree.
        character.m_inputObject->requestStateMachineChange(stack->entryFromTop(0));
    }

    static void checkTeleport(X_Character& character, const X_CharacterMessage_Teleport& message)
    {
        const Waypoint waypoint = checkWaypoint(character, message.getWaypointName());
        // Needs no test for null: the waypoint is found by way of this room, so checkWaypoint has
        // already thrown if there is none.
        X_LevelRuntimeRoom* here = character.getRoom();
        M43 path;
        // Asked only whether the two rooms are connected; the path itself is filled in by the call
        // and then dropped.
        if (here->getRoomPath(waypoint.room, path)) {
            return;
        }
        const char* format = "Could not teleport to waypoint \"%s\".  There is no connection from room \"%s\" to room "
                             "\"%s\"";
        const std::os waypointName = o_printable(message.getWaypointName());
        // For a developer's character a missing connection is reported in the dump and the line is
        // still accepted, so the handler will carry it out. For any other character the same words
        // become an exception and the line is refused.
        if (character.m_developer) {
            X_Dump::printf("Could not teleport to waypoint \"%s\".  There is no connection from room \"%s\" to room "
                           "\"%s\"\n",
                           waypointName.c_str(), charMsgRoomName(here).c_str(), charMsgRoomName(waypoint.room).c_str());
            return;
        }
        O_Exception::raise<X_CharacterException_RoomsNotConnected>(
            format, waypointName.c_str(), charMsgRoomName(here).c_str(), charMsgRoomName(waypoint.room).c_str());
    }
    static void teleport(X_Character& character, const X_CharacterMessage_Teleport& message)
    {
        Waypoint waypoint;
        if (!findWaypoint(character, message.getWaypointName(), waypoint)) {
            return;
        }
        // The waypoint's rotation and position are joined again into one transform in the frame of
        // its room, which is why the room goes along with it. The input object hears of the
        // teleport after the request has been made.
        character.requestTeleport(waypoint.room, M43(waypoint.orientation, waypoint.position));
        if (character.m_inputObject) {
            character.m_inputObject->onTeleported();
        }
    }

    // The check for messages with a single waypoint and no further condition, GoTo and
    // GoToAndShoot. The result is dropped, as only the exception matters.
    template <class M> static void checkOneWaypoint(X_Character& character, const M& message)
    {
        checkWaypoint(character, message.getWaypointName());
    }
    // The common part of GoTo and GoToAndShoot, which differ only in the state machine they run.
    // Everything that can fail is tested before anything changes, so an order that has to be
    // ignored leaves the state stack untouched.
    static void moveOrder(X_Character& character, const std::os& waypointName, float speed, const std::os& stateMachine)
    {
        Waypoint waypoint;
        if (!character.m_inputObject || !findWaypoint(character, waypointName, waypoint)) {
            return;
        }
        // The machine is switched first and given its destination afterwards, so the destination
        // reaches the machine that is to use it and not the one being left.
        character.changeStateMachine(stateMachine);
        character.m_inputObject->goTo(waypoint.room, waypoint.position, waypoint.orientation, speed);
        character.m_properties.setUpdateRequired(true);
    }
    static void goTo(X_Character& character, const X_CharacterMessage_GoTo& message)
    {
        moveOrder(character, message.getWaypointName(), message.getSpeed(), X_CharacterStateMachineStack::goToName());
    }
    static void goToAndShoot(X_Character& character, const X_CharacterMessage_GoToAndShoot& message)
    {
        moveOrder(character, message.getWaypointName(), message.getSpeed(),
                  X_CharacterStateMachineStack::retreatName());
    }
    // Lets the check and the handler go over the three names in the same order. The index must be
    // 0 to 2, and the pointers refer to the message's own members, so they last as long as the
    // message does.
    static const std::os* patrolNames(const X_CharacterMessage_Patrol& message, int i)
    {
        const std::os* names[] = {&message.getWaypointName1(), &message.getWaypointName2(),
                                  &message.getWaypointName3()};
        return names[i];
    }
    // The first name that fails is the one refused.
    static void checkPatrol(X_Character& character, const X_CharacterMessage_Patrol& message)
    {
        for (int i = 0; i < 3; ++i) {
            checkWaypoint(character, *patrolNames(message, i));
        }
    }
    static void patrol(X_Character& character, const X_CharacterMessage_Patrol& message)
    {
        Waypoint points[3];
        if (!character.m_inputObject) {
            return;
        }
        // All three points are resolved before the state machine changes: if the last one has
        // gone, the character keeps what it was doing and does not start on half a patrol.
        for (int i = 0; i < 3; ++i) {
            if (!findWaypoint(character, *patrolNames(message, i), points[i])) {
                return;
            }
        }
        // A patrol runs on the same machine as a plain GoTo; what differs is the call on the input
        // object. The orientations of the waypoints are not handed over, so only the places count.
        character.changeStateMachine(X_CharacterStateMachineStack::goToName());
        character.m_inputObject->patrol(points[0].room, points[0].position, points[1].room, points[1].position,
                                        points[2].room, points[2].position, message.getSpeed());
        character.m_properties.setUpdateRequired(true);
    }
    static void goToPlayer(X_Character& character, const X_CharacterMessage_GoToPlayer& message)
    {
        // The line names no waypoint, so it has no check when read, and a character without an
        // input object is dealt with here by ignoring it.
        if (!character.m_inputObject) {
            return;
        }
        character.changeStateMachine(X_CharacterStateMachineStack::goToPlayerName());
        character.m_inputObject->goToPlayer(message.getSpeed());
        character.m_properties.setUpdateRequired(true);
    }
    static void keepOrientationToPlayer(X_Character& character,
                                        const X_CharacterMessage_KeepOrientationToPlayer& message)
    {
        if (character.m_inputObject) {
            character.m_inputObject->setKeepOrientationToPlayer(message.isEnabled());
        }
    }

    // ---- a shot from a bone of the skeleton
    static void checkCreateProjectileToBone(X_Character& character,
                                            const X_ProjectileMessage_CreateProjectileToBone& message)
    {
        if (!character.hasAttachmentPoint(message.getBoneName().c_str())) {
            O_Exception::raise<X_CharacterException_ProjectileBoneNotFound>(
                "Bone \"%s\" to attach projectile \"%s\" not found from KFObject of skeleton \"%s\" ",
                o_printable(message.getBoneName()).c_str(), o_printable(message.getProjectileName()).c_str(),
                o_printable(character.m_skeleton ? character.m_skeleton->getName() : std::os()).c_str());
        }
        // A world set up without the projectile service (a tool's, a test's) fires nothing: only the bone counts.
        if (character.m_services.projectiles) {
            // A thin receiver is made for the call and tied to the shared service, so the rest of
            // the message is checked by the same code as other projectile lines. It comes after
            // the bone, whose refusal therefore takes precedence.
            X_ProjectileReceiver receiver;
            receiver.setImplementation(character.m_services.projectiles);
            receiver.checkCreateProjectile(message);
        }
    }
    static void createProjectileToBone(X_Character& character,
                                       const X_ProjectileMessage_CreateProjectileToBone& message)
    {
        X_LevelRuntimeRoom* room = character.getRoom();
        // Without a room there is no frame to fire in and no inverse transform for the aim below,
        // so the shot is dropped.
        if (!character.m_services.projectiles || !room) {
            return;
        }
        // No bone named: from the character's own place.
        M43 bone;
        if (!message.getBoneName().empty()) {
            character.getBoneTransform(message.getBoneName().c_str(), bone, false);
        }
        M43 world;
        // Chains the bone's place within the character with the character's place in the room, in
        // that order; the product's translation is the point the shot leaves from, in the room's
        // frame.
        world.multiply(bone, character.getMatrix());
        // The projectiles aim in the level's common axes; positions stay in the room's frame.
        const M3 aim = world.R * *room->getInverseTransform();
        // Both are needed: the view zoomed in, and the crosshair resting on a character.
        const bool sniper = character.m_zoomed && character.m_crosshair.hasHitCharacter();
        X_ProjectileReceiver receiver;
        receiver.setImplementation(character.m_services.projectiles);
        // The shooter is passed by its object number and not by pointer. Its position and the
        // starting point go along separately, as a bone such as a hand can lie well away from the
        // character's own position.
        receiver.createProjectile(message, character.m_id.getObjectNumber(), room, character.getPosition(), world.t,
                                  aim, sniper);
    }

    // ---- the dump
    static void dump(X_Character& character, const X_CharacterMessage_Dump&)
    {
        // May be null; its names are then printed as empty, so a character that is only partly set
        // up can be dumped too.
        const X_SharedDBSkin* skin = character.m_skin;
        X_Dump::printf("X_Character\n");
        X_Dump::printf("-----------\n");
        X_Dump::printf(" Skin:                     %s\n", o_printable(skin ? skin->getName() : std::os()).c_str());
        X_Dump::printf(" Skeleton:                 %s\n",
                       o_printable(skin ? skin->getSkeletonName() : std::os()).c_str());
        X_Dump::printf(" Character Mesh acquired:  %s\n", character.m_mesh ? "yes" : "no");
        X_Dump::printf(" Normalized health:        %.2f\n", static_cast<double>(character.getNormalizedHealth()));
        X_Dump::printf(" Normalized health regen:  %.2f\n", static_cast<double>(character.getNormalizedHealthRegen()));
        X_Dump::printf("\n");
        X_Dump::printf("State machine stack:\n");
        if (character.m_stateMachineStack) {
            character.m_stateMachineStack->dump();
        }
        X_Dump::printf("\n");
        character.m_properties.dump();
        character.m_input.dump();
        if (character.m_weaponArsenal) {
            character.m_weaponArsenal->dump();
        }
    }
};

// A new order replaces a running order or goes over a running behaviour; a single action goes over anything; an
// idle behaviour replaces the whole stack, keeping a running order or single action on top of it; any other
// behaviour slips under a running order or single action, or goes over a running behaviour.
void X_Character::changeStateMachine(const std::os& name)
{
    X_CharacterStateMachineStack* stack = m_stateMachineStack.get();
    if (!m_inputObject || !stack) {
        return;
    }
    // A copy on purpose: resetting the stack below removes this entry, and it is pushed back
    // afterwards.
    const std::os old = stack->entryFromTop(0);
    const int current = X_CharacterStateMachineStack::classifyName(old);
    const int next = X_CharacterStateMachineStack::classifyName(name);
    // This splits the cases: a running order or single action is not to be cut short by a
    // behaviour, while a running behaviour gives way to whatever comes.
    const bool runningOrderOrAction = current == X_CharacterStateMachineStack::kKindOrder ||
                                      current == X_CharacterStateMachineStack::kKindSingleAction;
    bool restart = false;
    if (runningOrderOrAction) {
        switch (next) {
        case X_CharacterStateMachineStack::kKindOrder:
            // The old order is dropped, not kept for later: with Idle below and order A on top,
            // order B gives Idle, B. Once B is done, the character does not go back to A.
            stack->replaceTop(name);
            break;
        case X_CharacterStateMachineStack::kKindSingleAction:
            // The order waits beneath the action: Idle, A becomes Idle, A, action, so A is on top
            // again once the action is popped.
            stack->push(name);
            break;
        case X_CharacterStateMachineStack::kKindIdleBehaviour:
            // What lay under the running entry is thrown away: Idle, Behaviour, A with the new
            // idle behaviour N becomes N, A. The character finishes A and then falls back to N.
            stack->resetTo(name);
            stack->push(old);
            restart = true;
            break;
        default:
            // The running entry stays on top: Idle, A with behaviour B becomes Idle, B, A, so B
            // takes its turn when A is over.
            stack->insertBelowTop(name);
            restart = true;
            break;
        }
    } else if (next == X_CharacterStateMachineStack::kKindIdleBehaviour) {
        // Nothing that must be finished is running, so the new idle behaviour becomes the only
        // entry and no earlier behaviour is returned to.
        stack->resetTo(name);
    } else {
        stack->push(name);
    }
    // In the two restart cases the top of the stack has the same name as before and just what lies
    // beneath it changed, so the running machine is restarted. In the others a new name is on top,
    // and the input object is given that one.
    if (restart) {
        m_inputObject->restartStateMachine(0);
    } else {
        m_inputObject->setStateMachine(stack->entryFromTop(0), &m_localNames, 0);
    }
}

using CharMsgHandlers = X_CharacterMessageHandlers;

// A registration names the receiving class, the message, the handler and the check. A null check
// means the line is not tested against the character when it is read, so that handler has to cope
// with whatever state it finds.
X_REGISTER_MESSAGE_RECEIVER(X_Character, X_CharacterMessage_Dump, &CharMsgHandlers::dump, nullptr);
X_REGISTER_MESSAGE_RECEIVER(X_Character, X_CharacterMessage_Reload, &CharMsgHandlers::reload, nullptr);
// The check is a template instance for exactly this message class, since the registration takes
// the address of one concrete function. A new message that names a weapon needs its own instance
// here.
X_REGISTER_MESSAGE_RECEIVER(X_Character, X_CharacterMessage_PickupWeapon, &CharMsgHandlers::pickupWeapon,
                            &CharMsgHandlers::checkWeapon<X_CharacterMessage_PickupWeapon>);
X_REGISTER_MESSAGE_RECEIVER(X_Character, X_CharacterMessage_RemoveAllWeapons, &CharMsgHandlers::removeAllWeapons,
                            &CharMsgHandlers::checkWeapon<X_CharacterMessage_RemoveAllWeapons>);
X_REGISTER_MESSAGE_RECEIVER(X_Character, X_CharacterMessage_PickupAmmo, &CharMsgHandlers::pickupAmmo,
                            &CharMsgHandlers::checkWeapon<X_CharacterMessage_PickupAmmo>);
X_REGISTER_MESSAGE_RECEIVER(X_Character, X_CharacterMessage_SetInfiniteAmmo, &CharMsgHandlers::setInfiniteAmmo,
                            &CharMsgHandlers::checkWeapon<X_CharacterMessage_SetInfiniteAmmo>);
X_REGISTER_MESSAGE_RECEIVER(X_Character, X_CharacterMessage_SetWoundedAnimations,
                            &CharMsgHandlers::setWoundedAnimations, nullptr);
X_REGISTER_MESSAGE_RECEIVER(X_Character, X_CharacterMessage_SetInputVisualization,
                            &CharMsgHandlers::setInputVisualization, nullptr);
X_REGISTER_MESSAGE_RECEIVER(X_Character, X_CharacterMessage_Jump, &CharMsgHandlers::jump, nullptr);
X_REGISTER_MESSAGE_RECEIVER(X_Character, X_CharacterMessage_SetAnimationDumping, &CharMsgHandlers::setAnimationDumping,
                            nullptr);
X_REGISTER_MESSAGE_RECEIVER(X_Character, X_CharacterMessage_DisplayCrosshair, &CharMsgHandlers::displayCrosshair,
                            nullptr);
X_REGISTER_MESSAGE_RECEIVER(X_Character, X_CharacterMessage_SetHealth, &CharMsgHandlers::setHealth,
                            &CharMsgHandlers::checkSetHealth);
// AddHealth and CauseDamage have separate small checks around one shared test, because their
// values are read through accessors of different names.
X_REGISTER_MESSAGE_RECEIVER(X_Character, X_CharacterMessage_AddHealth, &CharMsgHandlers::addHealth,
                            &CharMsgHandlers::checkAddHealth);
X_REGISTER_MESSAGE_RECEIVER(X_Character, X_CharacterMessage_CauseDamage, &CharMsgHandlers::causeDamage,
                            &CharMsgHandlers::checkCauseDamage);
X_REGISTER_MESSAGE_RECEIVER(X_Character, X_CharacterMessage_Use, &CharMsgHandlers::use, nullptr);
X_REGISTER_MESSAGE_RECEIVER(X_Character, X_CharacterMessage_SendSpecial, &CharMsgHandlers::sendSpecial, nullptr);
X_REGISTER_MESSAGE_RECEIVER(X_Character, X_CharacterMessage_ForceUpdate, &CharMsgHandlers::forceUpdateFor, nullptr);
X_REGISTER_MESSAGE_RECEIVER(X_Character, X_CharacterMessage_SetTargetCharacter, &CharMsgHandlers::setTargetCharacter,
                            &CharMsgHandlers::checkSetTargetCharacter);
X_REGISTER_MESSAGE_RECEIVER(X_Character, X_CharacterMessage_SetStateMachine, &CharMsgHandlers::setStateMachine,
                            &CharMsgHandlers::checkSetStateMachine);
X_REGISTER_MESSAGE_RECEIVER(X_Character, X_CharacterMessage_RequestStateMachineChange,
                            &CharMsgHandlers::requestStateMachineChange,
                            &CharMsgHandlers::checkRequestStateMachineChange);
X_REGISTER_MESSAGE_RECEIVER(X_Character, X_CharacterMessage_SetImmortal, &CharMsgHandlers::setImmortal, nullptr);
X_REGISTER_MESSAGE_RECEIVER(X_Character, X_CharacterMessage_SetDodgeImmortal, &CharMsgHandlers::setDodgeImmortal,
                            nullptr);
X_REGISTER_MESSAGE_RECEIVER(X_Character, X_CharacterMessage_SetInvulnerable, &CharMsgHandlers::setInvulnerable,
                            nullptr);
X_REGISTER_MESSAGE_RECEIVER(X_Character, X_CharacterMessage_Teleport, &CharMsgHandlers::teleport,
                            &CharMsgHandlers::checkTeleport);
X_REGISTER_MESSAGE_RECEIVER(X_Character, X_CharacterMessage_GoTo, &CharMsgHandlers::goTo,
                            &CharMsgHandlers::checkOneWaypoint<X_CharacterMessage_GoTo>);
X_REGISTER_MESSAGE_RECEIVER(X_Character, X_CharacterMessage_GoToAndShoot, &CharMsgHandlers::goToAndShoot,
                            &CharMsgHandlers::checkOneWaypoint<X_CharacterMessage_GoToAndShoot>);
X_REGISTER_MESSAGE_RECEIVER(X_Character, X_CharacterMessage_GoToPlayer, &CharMsgHandlers::goToPlayer, nullptr);
X_REGISTER_MESSAGE_RECEIVER(X_Character, X_CharacterMessage_EnableProjectileCollisions,
                            &CharMsgHandlers::enableProjectileCollisions, nullptr);
X_REGISTER_MESSAGE_RECEIVER(X_Character, X_CharacterMessage_EnableDOCollisions, &CharMsgHandlers::enableDOCollisions,
                            nullptr);
X_REGISTER_MESSAGE_RECEIVER(X_Character, X_CharacterMessage_Patrol, &CharMsgHandlers::patrol,
                            &CharMsgHandlers::checkPatrol);
X_REGISTER_MESSAGE_RECEIVER(X_Character, X_CharacterMessage_KeepOrientationToPlayer,
                            &CharMsgHandlers::keepOrientationToPlayer, nullptr);
X_REGISTER_MESSAGE_RECEIVER(X_Character, X_CharacterMessage_SetIdle, &CharMsgHandlers::setIdle,
                            &CharMsgHandlers::checkSetIdle);
// Handler and check are members of the character itself and not of the handler class above, as a
// kill does not come from scripts alone.
X_REGISTER_MESSAGE_RECEIVER(X_Character, X_CharacterMessage_Kill, &X_Character::receiveKill, &X_Character::checkKill);

// The sound and particle lines go to the character's own parts unchanged.
X_REGISTER_3D_SOUND_MESSAGES(X_Character);
// The functions belong to X_ParticleSystemReceiver and bear other names than the messages:
// PlayAnimation starts an effect, and StopEmission below stops all emissions.
X_REGISTER_MESSAGE_RECEIVER(X_Character, X_ParticleSystemMessage_PlayAnimation,
                            &X_ParticleSystemReceiver::receiveStartEffect, &X_ParticleSystemReceiver::checkStartEffect);
X_REGISTER_MESSAGE_RECEIVER(X_Character, X_ParticleSystemMessage_StopEmission,
                            &X_ParticleSystemReceiver::receiveStopAllEmissions,
                            &X_ParticleSystemReceiver::checkStopAllEmissions);
// Unlike the particle lines, this one does not go straight to its receiver: the bone has to be
// resolved against this character's skeleton first, so the check and the handler above stand in
// between.
X_REGISTER_MESSAGE_RECEIVER(X_Character, X_ProjectileMessage_CreateProjectileToBone,
                            &CharMsgHandlers::createProjectileToBone, &CharMsgHandlers::checkCreateProjectileToBone);
