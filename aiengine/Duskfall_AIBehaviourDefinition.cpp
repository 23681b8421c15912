/*
 * Turns the text notation of a behaviour into its state machine. For each state row, build reads
 * the two conditions with a recursive descent reader, makes an action list or, by calling itself,
 * a nested machine, and joins them with the message lists into a state. The machine itself is made
 * last, from the finished states. The reader moves one position through the text and assembles the
 * result with the Duskfall_AICondition builders, so it comes out in postfix order. Names are
 * looked up in two constant tables, and text that cannot be read raises
 * Duskfall_AIException_BadDefinition.
 */
#include "aiengine/Duskfall_AIBehaviourDefinition.h"

#include "aiengine/Duskfall_AIAction.h"
#include "aiengine/Duskfall_AIException.h"
#include "aiengine/Duskfall_AIStateMachine.h"

#include "O_String.h"

#include <array>
#include <cctype>
#include <charconv>

namespace {

struct AILeafName
{
    std::string_view name;
    Duskfall_AILeaf code;
    // The exact number of arguments the text has to give, 0 to 2; readLeaf refuses a different
    // count.
    int arguments;
};

// Names match exactly, case included, so "always" needs a row for each spelling. The array size
// has to equal the number of rows, as a larger one would add entries with an empty name. The
// argument count selects the builder and with it the evaluation operation that is asked, so it has
// to agree with the ranges of Duskfall_AILeaf. A leaf called "not" could not be reached, because
// readNot takes that word first.
constexpr std::array<AILeafName, 37> kAILeafNames{{
    {"always", Duskfall_AILeaf::Always, 0},
    {"Always", Duskfall_AILeaf::Always, 0},
    {"Never", Duskfall_AILeaf::Never, 0},
    {"TargetVisible", Duskfall_AILeaf::TargetVisible, 0},
    {"Alerted", Duskfall_AILeaf::Alerted, 0},
    {"CombatBehaviourBelowOrders", Duskfall_AILeaf::CombatBehaviourBelowOrders, 0},
    {"TargetNear", Duskfall_AILeaf::TargetNear, 0},
    {"TargetOnLeft", Duskfall_AILeaf::TargetOnLeft, 0},
    {"TargetOnRight", Duskfall_AILeaf::TargetOnRight, 0},
    {"TargetOnLeftCoarse", Duskfall_AILeaf::TargetOnLeftCoarse, 0},
    {"TargetOnRightCoarse", Duskfall_AILeaf::TargetOnRightCoarse, 0},
    {"TargetBehind", Duskfall_AILeaf::TargetBehind, 0},
    {"WeaponsEmpty", Duskfall_AILeaf::WeaponsEmpty, 0},
    {"ClipsFull", Duskfall_AILeaf::ClipsFull, 0},
    {"TargetInSameRoom", Duskfall_AILeaf::TargetInSameRoom, 0},
    {"EnemyAiming", Duskfall_AILeaf::EnemyAiming, 0},
    {"AllyAiming", Duskfall_AILeaf::AllyAiming, 0},
    {"CanDodgeRight", Duskfall_AILeaf::CanDodgeRight, 0},
    {"CanDodgeLeft", Duskfall_AILeaf::CanDodgeLeft, 0},
    {"CanDodgeForward", Duskfall_AILeaf::CanDodgeForward, 0},
    {"CanDodgeBackward", Duskfall_AILeaf::CanDodgeBackward, 0},
    {"Ready", Duskfall_AILeaf::Ready, 0},
    {"TargetOrdered", Duskfall_AILeaf::TargetOrdered, 0},
    {"OrderCompleted", Duskfall_AILeaf::OrderCompleted, 0},
    {"TargetCloserThan", Duskfall_AILeaf::TargetCloserThan, 1},
    {"TargetFartherThan", Duskfall_AILeaf::TargetFartherThan, 1},
    {"Chance", Duskfall_AILeaf::Chance, 1},
    {"TimeInState", Duskfall_AILeaf::TimeInState, 1},
    {"TimeInBehaviour", Duskfall_AILeaf::TimeInBehaviour, 1},
    {"TargetWithinAngle", Duskfall_AILeaf::TargetWithinAngle, 1},
    {"TargetOutsideAngle", Duskfall_AILeaf::TargetOutsideAngle, 1},
    {"TargetHealthAtLeast", Duskfall_AILeaf::TargetHealthAtLeast, 1},
    {"TargetHealthAtMost", Duskfall_AILeaf::TargetHealthAtMost, 1},
    {"ShotsFiredAtLeast", Duskfall_AILeaf::ShotsFiredAtLeast, 1},
    {"ShotsFiredAtMost", Duskfall_AILeaf::ShotsFiredAtMost, 1},
    {"Periodic", Duskfall_AILeaf::Periodic, 2},
    {"RandomPick", Duskfall_AILeaf::RandomPick, 2},
}};

struct AIActionName
{
    std::string_view name;
    Duskfall_AIActionCode code;
};

// Both "none" and "Nothing" give code 0. The size has to equal the number of rows here too: a
// spare entry would have an empty name, and parseActions would then accept the empty piece after
// the comma in "Shoot,".
constexpr std::array<AIActionName, 30> kAIActionNames{{
    {"none", Duskfall_AIActionCode::Nothing},
    {"MoveForward", Duskfall_AIActionCode::MoveForward},
    {"WalkForward", Duskfall_AIActionCode::WalkForward},
    {"MoveBackward", Duskfall_AIActionCode::MoveBackward},
    {"MoveForwardStrafeLeft", Duskfall_AIActionCode::MoveForwardStrafeLeft},
    {"MoveBackwardStrafeLeft", Duskfall_AIActionCode::MoveBackwardStrafeLeft},
    {"StrafeLeft", Duskfall_AIActionCode::StrafeLeft},
    {"MoveForwardStrafeRight", Duskfall_AIActionCode::MoveForwardStrafeRight},
    {"MoveBackwardStrafeRight", Duskfall_AIActionCode::MoveBackwardStrafeRight},
    {"StrafeRight", Duskfall_AIActionCode::StrafeRight},
    {"Crouch", Duskfall_AIActionCode::Crouch},
    {"TurnLeft", Duskfall_AIActionCode::TurnLeft},
    {"TurnRight", Duskfall_AIActionCode::TurnRight},
    {"Shoot", Duskfall_AIActionCode::Shoot},
    {"ShootOnSight", Duskfall_AIActionCode::ShootOnSight},
    {"Reserved15", Duskfall_AIActionCode::Reserved15},
    {"Reload", Duskfall_AIActionCode::Reload},
    {"Jump", Duskfall_AIActionCode::Jump},
    {"JumpLeft", Duskfall_AIActionCode::JumpLeft},
    {"JumpRight", Duskfall_AIActionCode::JumpRight},
    {"JumpForward", Duskfall_AIActionCode::JumpForward},
    {"JumpBackward", Duskfall_AIActionCode::JumpBackward},
    {"DodgeLeft", Duskfall_AIActionCode::DodgeLeft},
    {"DodgeRight", Duskfall_AIActionCode::DodgeRight},
    {"DodgeForward", Duskfall_AIActionCode::DodgeForward},
    {"DodgeBackward", Duskfall_AIActionCode::DodgeBackward},
    {"ChaseTarget", Duskfall_AIActionCode::ChaseTarget},
    {"FollowOrder", Duskfall_AIActionCode::FollowOrder},
    {"AcquireTarget", Duskfall_AIActionCode::AcquireTarget},
    {"Nothing", Duskfall_AIActionCode::Nothing},
}};

// Recursive descent over one condition text: or binds loosest, then and, then not; both binary operators group
// to the left, as the tables read.
class AIConditionReader
{
public:
    // Keeps views, not copies, so both texts have to outlive the reader. The position is not reset
    // after a read, so a reader serves one readAll.
    AIConditionReader(std::string_view text, std::string_view behaviour, int state)
        : m_text(text), m_behaviour(behaviour), m_state(state)
    {}

    Duskfall_AICondition readAll()
    {
        Duskfall_AICondition result = readOr();
        skipBlanks();
        // readOr stops at the first thing it cannot join. In "Alerted Ready" it returns after
        // Alerted, and the leftover is refused at character 9. Blanks are skipped first so that
        // trailing ones are accepted.
        if (m_at != m_text.size()) {
            fail("unexpected text");
        }
        return result;
    }

private:
    // Each level reads its operands through the next tighter one, which is what gives the
    // precedence. "Alerted or Ready and TargetNear" becomes the codes 4, 21, 6, 39, 40: the And
    // joins 21 and 6 before the Or takes its result and 4.
    Duskfall_AICondition readOr()
    {
        Duskfall_AICondition left = readAnd();
        while (takeWord("or")) {
            // The builder copies left into a new expression before the assignment, so left can be
            // both operand and target.
            left = Duskfall_AICondition::binary(left, Duskfall_AIOperator::Or, readAnd());
        }
        return left;
    }

    Duskfall_AICondition readAnd()
    {
        Duskfall_AICondition left = readNot();
        while (takeWord("and")) {
            left = Duskfall_AICondition::binary(left, Duskfall_AIOperator::And, readNot());
        }
        return left;
    }

    // Calls itself after "not", so "not not Ready" is accepted, and the negation covers only the
    // operand that follows: "not Ready and Alerted" negates Ready alone. A parenthesis starts
    // again at the loosest level.
    Duskfall_AICondition readNot()
    {
        if (takeWord("not")) {
            return Duskfall_AICondition::unary(Duskfall_AIOperator::Not, readNot());
        }
        if (takeChar('(')) {
            Duskfall_AICondition inner = readOr();
            if (!takeChar(')')) {
                fail("a parenthesis is not closed");
            }
            return inner;
        }
        return readLeaf();
    }

    Duskfall_AICondition readLeaf()
    {
        const std::string_view name = takeName();
        if (name.empty()) {
            // Reached for an empty text and for an operator without a right side: "Alerted and"
            // fails at character 12, one past its end.
            fail("a leaf name is missing");
        }
        const AILeafName* leaf = nullptr;
        for (const AILeafName& entry : kAILeafNames) {
            if (entry.name == name) {
                leaf = &entry;
            }
        }
        if (!leaf) {
            failName("unknown leaf", name);
        }
        float arguments[2] = {0.0f, 0.0f};
        int count = 0;
        // An opening parenthesis demands at least one number, so "Ready()" is refused in
        // takeNumber although Ready takes no arguments.
        if (takeChar('(')) {
            do {
                // Has to come before the write below, as the array holds two values.
                if (count == 2) {
                    failName("too many arguments for", name);
                }
                arguments[count++] = takeNumber(name);
            } while (takeChar(','));
            if (!takeChar(')')) {
                failName("the arguments are not closed for", name);
            }
        }
        // Also catches a leaf written without its parentheses: "Chance" arrives with count 0 where
        // the table asks for 1.
        if (count != leaf->arguments) {
            failName("wrong argument count for", name);
        }
        if (count == 2) {
            return Duskfall_AICondition::leaf(leaf->code, arguments[0], arguments[1]);
        }
        if (count == 1) {
            return Duskfall_AICondition::leaf(leaf->code, arguments[0]);
        }
        return Duskfall_AICondition::leaf(leaf->code);
    }

    void skipBlanks()
    {
        // The cast is needed because std::isspace is undefined for negative values, which a plain
        // char can hold for non-ASCII bytes.
        while (m_at < m_text.size() && std::isspace(static_cast<unsigned char>(m_text[m_at]))) {
            ++m_at;
        }
    }

    bool takeChar(char c)
    {
        skipBlanks();
        if (m_at < m_text.size() && m_text[m_at] == c) {
            ++m_at;
            return true;
        }
        return false;
    }

    // Takes letters and digits only, so it stops at the parenthesis in "Chance(0.6)". The result
    // is empty when something else comes next, and is a view into the text.
    std::string_view takeName()
    {
        skipBlanks();
        const std::size_t start = m_at;
        while (m_at < m_text.size() && std::isalnum(static_cast<unsigned char>(m_text[m_at]))) {
            ++m_at;
        }
        return m_text.substr(start, m_at - start);
    }

    // Compares a whole name, so a word that merely begins with "or" is not taken for the operator.
    // On a mismatch the position goes back to where it was, blanks included, and the caller can
    // try another reading.
    bool takeWord(std::string_view word)
    {
        const std::size_t before = m_at;
        if (takeName() == word) {
            return true;
        }
        m_at = before;
        return false;
    }

    // std::from_chars skips no blanks itself, accepts no leading plus and ignores the locale, so
    // the decimal sign is a point on every system. It stops at the first character that does not
    // belong to the number, leaving the comma or parenthesis to readLeaf. A value out of range for
    // float is refused as well.
    float takeNumber(std::string_view leaf)
    {
        skipBlanks();
        float value = 0.0f;
        const char* first = m_text.data() + m_at;
        const char* last = m_text.data() + m_text.size();
        const auto [end, error] = std::from_chars(first, last, value);
        if (error != std::errc() || end == first) {
            failName("an argument is not a number for", leaf);
        }
        m_at += static_cast<std::size_t>(end - first);
        return value;
    }

    // The position is reported counting from 1. The texts are views without a terminating zero, so
    // they cannot go to %s directly.
    [[noreturn]] void fail(const char* what) const
    {
        O_Exception::raise<Duskfall_AIException_BadDefinition>(
            "AI behaviour \"%s\", state %d: condition \"%s\": %s at character %zu", o_printable(m_behaviour).c_str(),
            m_state, o_printable(m_text).c_str(), what, m_at + 1);
    }

    // Quotes the name instead of a position, since the reader has usually moved past the name by
    // then.
    [[noreturn]] void failName(const char* what, std::string_view name) const
    {
        O_Exception::raise<Duskfall_AIException_BadDefinition>(
            "AI behaviour \"%s\", state %d: condition \"%s\": %s \"%s\"", o_printable(m_behaviour).c_str(), m_state,
            o_printable(m_text).c_str(), what, o_printable(name).c_str());
    }

    std::string_view m_text;
    std::string_view m_behaviour;
    int m_state;
    std::size_t m_at = 0;
};

// Blanks inside the text stay; a text of blanks alone gives an empty view.
std::string_view trimAIText(std::string_view text)
{
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) {
        text.remove_prefix(1);
    }
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) {
        text.remove_suffix(1);
    }
    return text;
}

} // namespace

Duskfall_AICondition Duskfall_AIBehaviourText::parseCondition(std::string_view text, std::string_view behaviour,
                                                              int state)
{
    return AIConditionReader(text, behaviour, state).readAll();
}

// Cuts at the commas and looks up each trimmed piece: "TurnLeft, Shoot, Crouch" gives 11, 13, 10
// in that order. An empty text or a trailing comma yields an empty piece, which is refused as an
// unknown action, so at least one code comes back.
std::vector<Duskfall_AIActionCode> Duskfall_AIBehaviourText::parseActions(std::string_view text,
                                                                          std::string_view behaviour, int state)
{
    std::vector<Duskfall_AIActionCode> codes;
    std::string_view rest = text;
    while (true) {
        const std::size_t comma = rest.find(',');
        const std::string_view name = trimAIText(rest.substr(0, comma));
        const AIActionName* found = nullptr;
        for (const AIActionName& entry : kAIActionNames) {
            if (entry.name == name) {
                found = &entry;
            }
        }
        if (!found) {
            O_Exception::raise<Duskfall_AIException_BadDefinition>(
                "AI behaviour \"%s\", state %d: actions \"%s\": unknown action \"%s\"", o_printable(behaviour).c_str(),
                state, o_printable(text).c_str(), o_printable(name).c_str());
        }
        codes.push_back(found->code);
        if (comma == std::string_view::npos) {
            break;
        }
        rest = rest.substr(comma + 1);
    }
    // Checked after the loop, so an unknown name is reported before an excess of actions. "none"
    // counts as one.
    if (codes.size() > 3) {
        O_Exception::raise<Duskfall_AIException_BadDefinition>(
            "AI behaviour \"%s\", state %d: actions \"%s\": a state runs 1 to 3 actions",
            o_printable(behaviour).c_str(), state, o_printable(text).c_str());
    }
    return codes;
}

std::unique_ptr<Duskfall_AIStateMachine>
Duskfall_AIBehaviourText::build(const Duskfall_AIBehaviourDefinition& definition)
{
    std::vector<std::unique_ptr<Duskfall_AIState>> states;
    std::vector<const Duskfall_AIState*> order;
    // Used for error texts only; the machine below gets the real name, empty or not.
    const std::string_view shown = definition.name.empty() ? std::string_view("(nested)") : definition.name;
    for (std::size_t i = 0; i < definition.states.size(); ++i) {
        const Duskfall_AIStateDefinition& row = definition.states[i];
        const int index = static_cast<int>(i);
        const Duskfall_AICondition entry = parseCondition(row.enterWhen, shown, index);
        const Duskfall_AICondition yield = parseCondition(row.yieldsWhen, shown, index);
        std::unique_ptr<Duskfall_AIActionOutputInterface> action;
        // A nested definition wins and the row's action text is then not even parsed. The
        // recursion needs the nesting to end, so a definition must not contain itself.
        if (row.nested) {
            action = build(*row.nested);
        } else {
            action = std::make_unique<Duskfall_AIAction>(parseActions(row.actions, shown, index));
        }
        const Duskfall_AIMessageList onEntry(row.onEntry);
        const Duskfall_AIMessageList onExit(row.onExit);
        // The action is handed over by reference and destroyed at the end of this pass, so the
        // state has to hold its own copy of it.
        states.push_back(std::make_unique<Duskfall_AIState>(entry, *action, yield, onEntry, onExit));
        // The pointer stays valid while the vector grows, because the states live on the heap and
        // only their owners move.
        order.push_back(states.back().get());
    }
    // The states are freed when build returns, so the machine must not keep these pointers. A bad
    // row throws before this line, so its machine is never constructed.
    return std::make_unique<Duskfall_AIStateMachine>(definition.name, order);
}
