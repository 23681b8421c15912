/*
 * Turns tables of message names, scan formats and argument fields into one small class per script
 * line, so a plain message is added as a row instead of a written class. The tables are expanded
 * below with a class-building macro for their argument count; Kill, AnimateTexture and Patrol
 * follow by hand because they need a constructor or take more than two arguments. A class keeps
 * the values of its line in private members, gives them out through const accessors and does no
 * work itself. The tables and X_CHARACTER_MESSAGE_CLASSES stay defined for including code, while
 * the building macros are undefined again.
 */
#pragma once

// The script messages addressed to one character (C_): 34 classes X_CharacterMessage_<Name> with the script
// name "C_<Name>". Most are rows of the tables below (no argument, one, or two), the rest are written out. None
// is broadcast: a line always names its character. Text arguments are scanned into 260 bytes, so a text of 260
// characters or more refuses the line rather than being cut into another name. A class can be parsed from a line
// only once a receiver is registered for it: X_Character registers every class with its check
// (characters/X_CharacterMessages.cpp, X_REGISTER_MESSAGE_RECEIVER, docs/messages.md).

#include "messages/X_LaggedMessage.h"
#include "messages/X_MessageTemplate.h"

#include "O_String.h"

#include <cstddef>
#include <type_traits>

// Adds no members of its own. It is the family type that X_CHARACTER_MESSAGE_BASE passes to the
// template for the table rows and the written-out classes alike, so a change here reaches all of
// them.
class X_CharacterMessage : public X_MessageFamily<X_LaggedMessage>
{
};

// How an argument is read back: texts by reference, the rest by value.
template <class T> using X_CharacterMessageRead = std::conditional_t<std::is_same_v<T, std::os>, const T&, T>;

// name, format
#define X_CHARACTER_MESSAGES_WITHOUT_ARGUMENTS(ROW)                                                                    \
    ROW(Dump, "")                                                                                                      \
    ROW(Reload, "")                                                                                                    \
    ROW(Use, "")                                                                                                       \
    ROW(SendSpecial, "")

// name, format, type, accessor, member
#define X_CHARACTER_MESSAGES_WITH_ONE_ARGUMENT(ROW)                                                                    \
    ROW(PickupWeapon, "%s", std::os, getWeaponName, m_weaponName)                                                      \
    ROW(RemoveAllWeapons, "%s", std::os, getWeaponName, m_weaponName)                                                  \
    ROW(SetWoundedAnimations, "%d", bool, isEnabled, m_enabled)                                                        \
    ROW(SetInputVisualization, "%d", bool, isEnabled, m_enabled)                                                       \
    ROW(Jump, "%f", float, getSpeed, m_speed)                                                                          \
    ROW(SetAnimationDumping, "%d", bool, isEnabled, m_enabled)                                                         \
    ROW(DisplayCrosshair, "%d", bool, isEnabled, m_enabled)                                                            \
    ROW(SetHealth, "%f", float, getHealth, m_health)                                                                   \
    ROW(AddHealth, "%f", float, getHealth, m_health)                                                                   \
    ROW(CauseDamage, "%f", float, getDamage, m_damage)                                                                 \
    ROW(ForceUpdate, "%f", float, getTime, m_time)                                                                     \
    ROW(SetTargetCharacter, "%s", std::os, getCharacterName, m_characterName)                                          \
    ROW(SetStateMachine, "%s", std::os, getStateMachineName, m_stateMachineName)                                       \
    ROW(RequestStateMachineChange, "%s", std::os, getStateMachineName, m_stateMachineName)                             \
    ROW(SetImmortal, "%i", bool, isEnabled, m_enabled)                                                                 \
    ROW(SetDodgeImmortal, "%i", bool, isEnabled, m_enabled)                                                            \
    ROW(SetInvulnerable, "%i", bool, isEnabled, m_enabled)                                                             \
    ROW(Teleport, "%s", std::os, getWaypointName, m_waypointName)                                                      \
    ROW(GoToPlayer, "%f", float, getSpeed, m_speed)                                                                    \
    ROW(EnableProjectileCollisions, "%i", int, getEnabled, m_enabled)                                                  \
    ROW(EnableDOCollisions, "%i", int, getEnabled, m_enabled)                                                          \
    ROW(KeepOrientationToPlayer, "%d", bool, isEnabled, m_enabled)

// name, format, then type, accessor and member of each argument in format order
#define X_CHARACTER_MESSAGES_WITH_TWO_ARGUMENTS(ROW)                                                                   \
    ROW(PickupAmmo, "%s, %d", std::os, getWeaponName, m_weaponName, int, getAmount, m_amount)                          \
    ROW(SetInfiniteAmmo, "%s, %d", std::os, getWeaponName, m_weaponName, bool, isInfinite, m_infinite)                 \
    ROW(GoTo, "%s, %f", std::os, getWaypointName, m_waypointName, float, getSpeed, m_speed)                            \
    ROW(GoToAndShoot, "%s, %f", std::os, getWaypointName, m_waypointName, float, getSpeed, m_speed)                    \
    ROW(SetIdle, "%d, %d", int, getIdleAnimation, m_idleAnimation, bool, isCustomIdle, m_customIdle)

// Every class by its name, for code that goes over all 34: ROW(name, ...).
#define X_CHARACTER_MESSAGE_CLASSES(ROW)                                                                               \
    X_CHARACTER_MESSAGES_WITHOUT_ARGUMENTS(ROW)                                                                        \
    X_CHARACTER_MESSAGES_WITH_ONE_ARGUMENT(ROW)                                                                        \
    X_CHARACTER_MESSAGES_WITH_TWO_ARGUMENTS(ROW)                                                                       \
    ROW(Kill)                                                                                                          \
    ROW(AnimateTexture)                                                                                                \
    ROW(Patrol)

// Builds the base class from a row's name and format: Jump with "%f" becomes
// X_MessageTemplate<X_CharacterMessage_Jump, X_CharacterMessage, "C_Jump", "%f">. The class passes
// itself as the first argument, and the adjacent literals "C_" and "Jump" are joined by the
// compiler, so renaming a row also renames the script line. It is undefined later than the other
// building macros because the classes written out by hand use it too.
#define X_CHARACTER_MESSAGE_BASE(name, format)                                                                         \
    X_MessageTemplate<X_CharacterMessage_##name, X_CharacterMessage, "C_" #name, format>

// The body stays empty: with the format "" there is nothing to store or to list in
// X_MESSAGE_ARGUMENTS, and the class serves as a distinct type to register a handler for.
#define X_CHARACTER_MESSAGE_WITHOUT_ARGUMENTS(name, format)                                                            \
    class X_CharacterMessage_##name final : public X_CHARACTER_MESSAGE_BASE(name, format)                              \
    {                                                                                                                  \
    };

// The row SetHealth, "%f", float, getHealth, m_health yields a private float m_health and a public
// float getHealth() const. The braces on the member value-initialise it, so a message built
// without a line holds 0, false or an empty text. The string capacity is emitted for number rows
// as well, which spares the tables a separate macro for texts.
#define X_CHARACTER_MESSAGE_WITH_ONE_ARGUMENT(name, format, type, accessor, member)                                    \
    class X_CharacterMessage_##name final : public X_CHARACTER_MESSAGE_BASE(name, format)                              \
    {                                                                                                                  \
    public:                                                                                                            \
        static constexpr std::size_t kStringCapacity = 260;                                                            \
        X_CharacterMessageRead<type> accessor() const { return member; }                                               \
        X_MESSAGE_ARGUMENTS(&X_CharacterMessage_##name::member)                                                        \
                                                                                                                       \
    private:                                                                                                           \
        type member{};                                                                                                 \
    };

// The member pointers are listed in the order of the row, which has to be the order of the
// conversions in the format: PickupAmmo with "%s, %d" lists m_weaponName first and m_amount
// second. A row with its two arguments swapped would pair the text conversion with the number. The
// second type may differ from the first, and each accessor picks reference or value for itself.
#define X_CHARACTER_MESSAGE_WITH_TWO_ARGUMENTS(name, format, type1, accessor1, member1, type2, accessor2, member2)     \
    class X_CharacterMessage_##name final : public X_CHARACTER_MESSAGE_BASE(name, format)                              \
    {                                                                                                                  \
    public:                                                                                                            \
        static constexpr std::size_t kStringCapacity = 260;                                                            \
        X_CharacterMessageRead<type1> accessor1() const { return member1; }                                            \
        X_CharacterMessageRead<type2> accessor2() const { return member2; }                                            \
        X_MESSAGE_ARGUMENTS(&X_CharacterMessage_##name::member1, &X_CharacterMessage_##name::member2)                  \
                                                                                                                       \
    private:                                                                                                           \
        type1 member1{};                                                                                               \
        type2 member2{};                                                                                               \
    };

// The classes come into being here. The expansion has to stand after the building macros and
// before their #undef, and it takes no semicolons because each expanded class ends with its own. A
// row must have exactly the fields its macro expects: two without arguments, five with one and
// eight with two; a missing field stops the build.
X_CHARACTER_MESSAGES_WITHOUT_ARGUMENTS(X_CHARACTER_MESSAGE_WITHOUT_ARGUMENTS)
X_CHARACTER_MESSAGES_WITH_ONE_ARGUMENT(X_CHARACTER_MESSAGE_WITH_ONE_ARGUMENT)
X_CHARACTER_MESSAGES_WITH_TWO_ARGUMENTS(X_CHARACTER_MESSAGE_WITH_TWO_ARGUMENTS)

#undef X_CHARACTER_MESSAGE_WITHOUT_ARGUMENTS
#undef X_CHARACTER_MESSAGE_WITH_ONE_ARGUMENT
#undef X_CHARACTER_MESSAGE_WITH_TWO_ARGUMENTS

// The custom death animation to play, 1 or 2. The character's own frame update also builds one, with 1, when the
// character leaves its room's bounds.
class X_CharacterMessage_Kill final : public X_CHARACTER_MESSAGE_BASE(Kill, "%d")
{
public:
    // Has to be asked for, since declaring the constructor below takes away the implicit one. A
    // message built this way holds animation 0 until an argument is read into it.
    X_CharacterMessage_Kill() = default;
    // For messages built in code instead of read from a script line; explicit, so that a plain int
    // never turns into a kill order by conversion.
    explicit X_CharacterMessage_Kill(int deathAnimation) : m_deathAnimation(deathAnimation)
    {
        // No line is scanned on this path, so the constructor has to mark the argument as present
        // itself; otherwise the message would hold a number without saying that it was given one.
        setArgumentPresent(true);
    }

    int getDeathAnimation() const { return m_deathAnimation; }
    X_MESSAGE_ARGUMENTS(&X_CharacterMessage_Kill::m_deathAnimation)

private:
    // Zero is neither of the two animations, so a message that was given no number can be told
    // from one that was. The range is not enforced in this class: the constructor stores what it
    // gets.
    int m_deathAnimation = 0;
};

// Shows a frame of a texture group of the character's skin; after duration seconds (when above 0) the group
// goes back to frame 0.
class X_CharacterMessage_AnimateTexture final : public X_CHARACTER_MESSAGE_BASE(AnimateTexture, "%d,%d,%f")
{
public:
    int getGroup() const { return m_group; }
    int getFrame() const { return m_frame; }
    float getDuration() const { return m_duration; }
    // Follows the format, not the order of the members below, where the duration is declared
    // between group and frame. The line arguments 2,5,1.5 therefore mean group 2, frame 5 and 1.5
    // seconds; listing the members as declared would pair the second %d with the float.
    X_MESSAGE_ARGUMENTS(&X_CharacterMessage_AnimateTexture::m_group, &X_CharacterMessage_AnimateTexture::m_frame,
                        &X_CharacterMessage_AnimateTexture::m_duration)

private:
    int m_group = 0;
    float m_duration = 0.0f;
    int m_frame = 0;
};

// An AI order: patrol over the three waypoints at that speed.
class X_CharacterMessage_Patrol final : public X_CHARACTER_MESSAGE_BASE(Patrol, "%s, %s, %s, %f")
{
public:
    // A class outside the tables has to state its text capacity itself. It covers all three
    // waypoint names; Kill and AnimateTexture have no text and so leave it out.
    static constexpr std::size_t kStringCapacity = 260;
    // The three name accessors return references to the members, and the patrol code relies on it:
    // it gathers their addresses to go over the names by index, which could not be done with
    // returned copies.
    const std::os& getWaypointName1() const { return m_waypointName1; }
    const std::os& getWaypointName2() const { return m_waypointName2; }
    const std::os& getWaypointName3() const { return m_waypointName3; }
    float getSpeed() const { return m_speed; }
    // Names first and speed last, as in the format. The order of the names is kept through to the
    // patrol order given to the input object, so the first name on the line is the first point of
    // the patrol.
    X_MESSAGE_ARGUMENTS(&X_CharacterMessage_Patrol::m_waypointName1, &X_CharacterMessage_Patrol::m_waypointName2,
                        &X_CharacterMessage_Patrol::m_waypointName3, &X_CharacterMessage_Patrol::m_speed)

private:
    std::os m_waypointName1;
    std::os m_waypointName2;
    std::os m_waypointName3;
    float m_speed = 0.0f;
};

#undef X_CHARACTER_MESSAGE_BASE
