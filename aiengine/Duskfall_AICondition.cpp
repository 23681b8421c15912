/*
 * Builds boolean expressions as a flat list of postfix tokens and evaluates them with a stack. The
 * builders start from an empty expression, append the operands in order and put the operator last,
 * copying the tokens of the parts they are given. Evaluation walks the list once: a leaf pushes
 * the answer of the evaluation interface, an operator replaces its operands by its result. Leaves
 * and operators share one code field, so their number ranges must not overlap.
 */
#include "aiengine/Duskfall_AICondition.h"

#include "aiengine/Duskfall_AIException.h"

#include "messages/X_TimeUpdate.h"

namespace {

// An empty stack gives false, so an operator short of operands still gets a value and nothing is
// read from an empty vector.
bool popCondition(std::vector<char>& stack)
{
    if (stack.empty()) {
        return false;
    }
    const bool value = stack.back() != 0;
    stack.pop_back();
    return value;
}

} // namespace

Duskfall_AICondition Duskfall_AICondition::leaf(Duskfall_AILeaf code)
{
    Duskfall_AICondition c;
    c.appendLeaf(code);
    return c;
}

// The flags, not the values, tell evaluate which operation to ask; the unused second argument just
// keeps its filler.
Duskfall_AICondition Duskfall_AICondition::leaf(Duskfall_AILeaf code, float a)
{
    Duskfall_AICondition c;
    c.m_tokens.push_back({static_cast<std::int32_t>(code), 1, 0, a, Duskfall_AIConditionToken::kNoArgument});
    return c;
}

Duskfall_AICondition Duskfall_AICondition::leaf(Duskfall_AILeaf code, float a, float b)
{
    Duskfall_AICondition c;
    c.m_tokens.push_back({static_cast<std::int32_t>(code), 1, 1, a, b});
    return c;
}

Duskfall_AICondition Duskfall_AICondition::unary(Duskfall_AIOperator op, Duskfall_AILeaf code)
{
    Duskfall_AICondition c;
    c.appendLeaf(code);
    c.appendOperator(op);
    return c;
}

// The operator is not checked against the operand count, so it has to be Not: And or Or would pop
// two values where this part leaves one.
Duskfall_AICondition Duskfall_AICondition::unary(Duskfall_AIOperator op, const Duskfall_AICondition& p)
{
    Duskfall_AICondition c;
    c.append(p);
    c.appendOperator(op);
    return c;
}

Duskfall_AICondition Duskfall_AICondition::binary(Duskfall_AILeaf x, Duskfall_AIOperator op, Duskfall_AILeaf y)
{
    Duskfall_AICondition c;
    c.appendLeaf(x);
    c.appendLeaf(y);
    c.appendOperator(op);
    return c;
}

Duskfall_AICondition Duskfall_AICondition::binary(Duskfall_AILeaf x, Duskfall_AIOperator op,
                                                  const Duskfall_AICondition& p)
{
    Duskfall_AICondition c;
    c.appendLeaf(x);
    c.append(p);
    c.appendOperator(op);
    return c;
}

Duskfall_AICondition Duskfall_AICondition::binary(const Duskfall_AICondition& p, Duskfall_AIOperator op,
                                                  Duskfall_AILeaf y)
{
    Duskfall_AICondition c;
    c.append(p);
    c.appendLeaf(y);
    c.appendOperator(op);
    return c;
}

// Both parts are copied into a new expression, so p and q may be the same object. Their order does
// not change the result of And or Or, but it decides which leaves are asked first.
Duskfall_AICondition Duskfall_AICondition::binary(const Duskfall_AICondition& p, Duskfall_AIOperator op,
                                                  const Duskfall_AICondition& q)
{
    Duskfall_AICondition c;
    c.append(p);
    c.append(q);
    c.appendOperator(op);
    return c;
}

void Duskfall_AICondition::appendLeaf(Duskfall_AILeaf code)
{
    m_tokens.push_back({static_cast<std::int32_t>(code), 0, 0, Duskfall_AIConditionToken::kNoArgument,
                        Duskfall_AIConditionToken::kNoArgument});
}

void Duskfall_AICondition::append(const Duskfall_AICondition& part)
{
    // Every built expression leaves one value; only an empty part would leave its operator short.
    if (part.m_tokens.empty()) {
        O_Exception::raise<Duskfall_AIException_BadCondition>(
            "AI condition: an operator is given an empty operand and would find too few values");
    }
    // The part must not be this same object, since a vector cannot insert a range of itself; the
    // builders ensure that by appending to a fresh one.
    m_tokens.insert(m_tokens.end(), part.m_tokens.begin(), part.m_tokens.end());
}

void Duskfall_AICondition::appendOperator(Duskfall_AIOperator op)
{
    m_tokens.push_back({static_cast<std::int32_t>(op), 0, 0, Duskfall_AIConditionToken::kNoArgument,
                        Duskfall_AIConditionToken::kNoArgument});
}

// For "Chance(0.6) and (EnemyAiming or AllyAiming)" with the answers true, false, true the stack
// grows to 1, 0, 1; Or leaves 1, 1 and And leaves 1, so the result is true.
bool Duskfall_AICondition::evaluate(const X_TimeUpdate& behaviourTimer, const X_TimeUpdate& stateTimer,
                                    Duskfall_AIConditionEvaluationInterface& leaves) const
{
    // The stack belongs to the condition, so a leaf must not evaluate this same condition while
    // answering: that would clear the values gathered so far.
    std::vector<char>& stack = m_stack;
    stack.clear();
    for (const Duskfall_AIConditionToken& token : m_tokens) {
        // The bounds are those of Duskfall_AILeaf; a leaf numbered above 36 would be skipped until
        // they are raised, and 38 to 40 are taken by the operators.
        if (token.code >= 1 && token.code <= 36) {
            bool value = false;
            if (token.hasFirstArgument && token.hasSecondArgument) {
                value = leaves.evaluateTwoArguments(behaviourTimer, stateTimer, token.code, token.firstArgument,
                                                    token.secondArgument);
            } else if (token.hasFirstArgument) {
                value = leaves.evaluateOneArgument(behaviourTimer, stateTimer, token.code, token.firstArgument);
            } else {
                value = leaves.evaluateNoArgument(behaviourTimer, stateTimer, token.code);
            }
            stack.push_back(value ? 1 : 0);
        } else if (token.code == static_cast<std::int32_t>(Duskfall_AIOperator::Not)) {
            stack.push_back(popCondition(stack) ? 0 : 1);
        } else if (token.code == static_cast<std::int32_t>(Duskfall_AIOperator::And)) {
            // Both values are popped before they are combined. With the pops inside the && a false
            // value would short-circuit the other pop and leave an operand behind for the next
            // operator.
            const bool second = popCondition(stack);
            const bool first = popCondition(stack);
            stack.push_back(first && second ? 1 : 0);
        } else if (token.code == static_cast<std::int32_t>(Duskfall_AIOperator::Or)) {
            const bool second = popCondition(stack);
            const bool first = popCondition(stack);
            stack.push_back(first || second ? 1 : 0);
        }
    }
    // A well-formed expression leaves exactly one value, so front is also the top.
    return !stack.empty() && stack.front() != 0;
}
