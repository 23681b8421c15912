#include "control/X_CharacterStateMachineStack.h"

#include "messages/X_Dump.h"
#include "messages/X_SavedNumbers.h"

#include "O_String.h"

#include <string_view>

namespace {
constexpr std::string_view kSingleActionPrefix = "Single";
} // namespace

X_CharacterStateMachineStack::X_CharacterStateMachineStack(const std::os& name) : m_entries{name}
{}

int X_CharacterStateMachineStack::classifyName(const std::os& name)
{
    const std::string_view text = name;
    if (text.size() >= kSingleActionPrefix.size() &&
        o_striequal(text.substr(0, kSingleActionPrefix.size()), kSingleActionPrefix)) {
        return kKindSingleAction;
    }
    if (o_striequal(text, retreatName()) || o_striequal(text, goToName()) || o_striequal(text, goToPlayerName())) {
        return kKindOrder;
    }
    if (o_striequal(text, idleName()) || o_striequal(text, idleUntilEnemySeenName()) ||
        o_striequal(text, nonreactiveName())) {
        return kKindIdleBehaviour;
    }
    return kKindOtherBehaviour;
}

const std::os& X_CharacterStateMachineStack::retreatName()
{
    static const std::os name = "Retreat";
    return name;
}

const std::os& X_CharacterStateMachineStack::goToName()
{
    static const std::os name = "GoTo";
    return name;
}

const std::os& X_CharacterStateMachineStack::goToPlayerName()
{
    static const std::os name = "GoToPlayer";
    return name;
}

const std::os& X_CharacterStateMachineStack::idleName()
{
    static const std::os name = "Idle";
    return name;
}

const std::os& X_CharacterStateMachineStack::nonreactiveName()
{
    static const std::os name = "Nonreactive";
    return name;
}

const std::os& X_CharacterStateMachineStack::idleUntilEnemySeenName()
{
    static const std::os name = "IdleUntilEnemySeen";
    return name;
}

const std::os& X_CharacterStateMachineStack::idleUntilHitName()
{
    static const std::os name = "IdleUntilHit";
    return name;
}

std::os& X_CharacterStateMachineStack::entryFromTop(int n)
{
    return m_entries[m_entries.size() - 1 - static_cast<std::size_t>(n)];
}

void X_CharacterStateMachineStack::replaceTop(const std::os& name)
{
    m_entries.back() = name;
}

void X_CharacterStateMachineStack::push(const std::os& name)
{
    m_entries.push_back(name);
}

void X_CharacterStateMachineStack::insertBelowTop(const std::os& name)
{
    m_entries.push_back(m_entries.back());
    m_entries[m_entries.size() - 2] = name;
}

void X_CharacterStateMachineStack::pop()
{
    // Emptying the stack would leave the AI nothing to run and every walk down it without an end.
    if (m_entries.size() <= 1) {
        X_Dump::printf("State machine stack: \"%s\" is the only entry and stays\n",
                       o_printable(m_entries.back()).c_str());
        return;
    }
    m_entries.pop_back();
}

void X_CharacterStateMachineStack::resetTo(const std::os& name)
{
    m_entries.assign(1, name);
}

void X_CharacterStateMachineStack::save(O_MemoryFile& file) const
{
    file << m_entries;
}

void X_CharacterStateMachineStack::load(O_MemoryFile& file, const Known& known)
{
    const unsigned at = file.getPosition();
    file.readTag(O_MemoryFile::kTagList);
    const unsigned count = file.readCount(4, "state machine stack entries");
    // Each entry is looked up as it is read: a machine the game does not define would be written back by every
    // later save, and the AI would find nothing to run when it came to the top.
    X_SavedValues<X_CharacterStateMachineStackException_UnknownName> values(file, "state machine stack");
    std::ov<std::os> entries;
    entries.reserve(count);
    for (unsigned i = 0; i < count; ++i) {
        entries.push_back(values.readName(
            "entry", [&known](const std::os& name) { return known(name); }, "which no behaviour has"));
    }
    if (entries.empty()) {
        file.seek(static_cast<int>(at), O_MemoryFile::kSeekBegin);
        O_Exception::raise<X_CharacterStateMachineStackException_Empty>(
            "%s: the state machine stack at byte %u has no entries", file.getFilename(), at);
    }
    // Orders and single actions end by returning to what lies beneath them; without a behaviour at the bottom
    // the AI would walk off the stack.
    const int bottomKind = classifyName(entries.front());
    if (bottomKind != kKindIdleBehaviour && bottomKind != kKindOtherBehaviour) {
        entries.insert(entries.begin(), idleName());
    }
    m_entries.swap(entries);
}

void X_CharacterStateMachineStack::dump() const
{
    for (std::size_t i = 0; i < m_entries.size(); ++i) {
        X_Dump::printf("  %s%s\n", o_printable(m_entries[i]).c_str(), i + 1 == m_entries.size() ? " (current)" : "");
    }
}
