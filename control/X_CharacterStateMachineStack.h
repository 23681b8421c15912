#pragma once

// The names of the AI state machines a character runs: the top is the one running now, the entries below the
// ones to return to once the orders and single actions on top end. The stack only holds names; whether a name
// is a defined machine is its users' business, and a load asks them about every saved entry. It is never empty,
// and loading makes sure its bottom is a behaviour (kind 2 or 3), so every walk from the top downward finds one.
// Main thread only.

#include "O_Exception.h"
#include "O_MemoryFile.h"
#include "O_String.h"

#include <functional>
#include <string_view>

// A saved stack that cannot be one: no entries at all.
class X_CharacterStateMachineStackException_Empty final : public O_MemoryFileException
{
};
// A saved entry that names no behaviour, order or single action the game defines.
class X_CharacterStateMachineStackException_UnknownName final : public O_MemoryFileException
{
};

class X_CharacterStateMachineStack
{
public:
    // Kinds of a name, as classifyName gives them.
    static constexpr int kKindOrder = 0;          // Retreat, GoTo, GoToPlayer
    static constexpr int kKindSingleAction = 1;   // every name that begins with "Single"
    static constexpr int kKindIdleBehaviour = 2;  // Idle, IdleUntilEnemySeen, Nonreactive
    static constexpr int kKindOtherBehaviour = 3; // all others, the empty name too

    explicit X_CharacterStateMachineStack(const std::os& name);
    X_CharacterStateMachineStack(const X_CharacterStateMachineStack&) = delete;
    X_CharacterStateMachineStack& operator=(const X_CharacterStateMachineStack&) = delete;

    // Without regard to letter case.
    static int classifyName(const std::os& name);

    static const std::os& retreatName();
    static const std::os& goToName();
    static const std::os& goToPlayerName();
    static const std::os& idleName();
    static const std::os& nonreactiveName();
    static const std::os& idleUntilEnemySeenName();
    static const std::os& idleUntilHitName();

    // 0 is the top. n must lie below getEntryCount().
    std::os& entryFromTop(int n);
    int getEntryCount() const { return static_cast<int>(m_entries.size()); }

    void replaceTop(const std::os& name);
    void push(const std::os& name);
    // The name goes directly beneath the top; the top stays the top.
    void insertBelowTop(const std::os& name);
    // The last entry stays: a script's request to end the only machine is reported through X_Dump and ignored.
    void pop();
    void resetTo(const std::os& name);

    // Answers whether a name is a machine the game defines.
    using Known = std::function<bool(std::string_view)>;

    // Written inside the character's chunk, with no chunk of its own: tag 28, the count, the names from the
    // bottom. load refuses a wrong tag, a count beyond the bytes left (O_MemoryFileException_WrongTag,
    // O_MemoryFileException_ShortRead), a count of 0 (X_CharacterStateMachineStackException_Empty) and an entry
    // known does not answer (X_CharacterStateMachineStackException_UnknownName), leaving the stack as it was; a
    // loaded stack without a behaviour at the bottom gets "Idle" beneath it.
    void save(O_MemoryFile& file) const;
    void load(O_MemoryFile& file, const Known& known);

    // One line per entry from the bottom, the top marked " (current)".
    void dump() const;

private:
    std::ov<std::os> m_entries; // bottom first
};
