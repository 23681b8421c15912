#pragma once

// The conditions of the enemies' behaviours: small boolean expressions over numbered leaf tests (the target is
// visible, a chance succeeds, the state has run for a time) joined with not, and, or, kept in postfix order. The
// expression knows nothing of characters: every leaf goes to an evaluation interface together with the two
// timers of the machine that asks. Main thread only.

#include <cstdint>
#include <limits>
#include <vector>

class X_TimeUpdate;

// The leaf tests, by the numbers the evaluation interface answers. 1-23 take no argument, 24-34 one, 35-36 two.
enum class Duskfall_AILeaf : std::int32_t
{
    Always = 1,
    Never = 2,
    TargetVisible = 3,
    Alerted = 4,
    CombatBehaviourBelowOrders = 5,
    TargetNear = 6,
    TargetOnLeft = 7,
    TargetOnRight = 8,
    TargetOnLeftCoarse = 9,
    TargetOnRightCoarse = 10,
    TargetBehind = 11,
    WeaponsEmpty = 12,
    ClipsFull = 13,
    TargetInSameRoom = 14,
    EnemyAiming = 15,
    AllyAiming = 16,
    CanDodgeRight = 17,
    CanDodgeLeft = 18,
    CanDodgeForward = 19,
    CanDodgeBackward = 20,
    Ready = 21,
    TargetOrdered = 22,
    OrderCompleted = 23,
    TargetCloserThan = 24,
    TargetFartherThan = 25,
    Chance = 26,
    TimeInState = 27,
    TimeInBehaviour = 28,
    TargetWithinAngle = 29,
    TargetOutsideAngle = 30,
    TargetHealthAtLeast = 31,
    TargetHealthAtMost = 32,
    ShotsFiredAtLeast = 33,
    ShotsFiredAtMost = 34,
    Periodic = 35,
    RandomPick = 36,
};

enum class Duskfall_AIOperator : std::int32_t
{
    Not = 38,
    And = 39,
    Or = 40,
};

struct Duskfall_AIConditionToken
{
    static constexpr float kNoArgument = std::numeric_limits<float>::max();

    std::int32_t code = 0;
    std::uint8_t hasFirstArgument = 0;
    std::uint8_t hasSecondArgument = 0;
    float firstArgument = kNoArgument;
    float secondArgument = kNoArgument;

    bool operator==(const Duskfall_AIConditionToken&) const = default;
};

// Answers the leaves. The timers are the evaluating machine's: the behaviour timer runs since the machine was
// reset, the state timer since its current state was entered. A code asked through the wrong operation is false.
class Duskfall_AIConditionEvaluationInterface
{
public:
    virtual ~Duskfall_AIConditionEvaluationInterface() = default;
    virtual bool evaluateTwoArguments(const X_TimeUpdate& behaviourTimer, const X_TimeUpdate& stateTimer,
                                      std::int32_t code, float firstArgument, float secondArgument) = 0;
    virtual bool evaluateOneArgument(const X_TimeUpdate& behaviourTimer, const X_TimeUpdate& stateTimer,
                                     std::int32_t code, float firstArgument) = 0;
    virtual bool evaluateNoArgument(const X_TimeUpdate& behaviourTimer, const X_TimeUpdate& stateTimer,
                                    std::int32_t code) = 0;
};

class Duskfall_AICondition
{
public:
    // Empty: evaluates false, and a builder given it refuses it.
    Duskfall_AICondition() = default;

    // The nine builders. Leaves given by code alone carry no argument; a leaf with arguments enters a larger
    // expression only as a whole expression. The unary and binary builders throw
    // Duskfall_AIException_BadCondition when a part they are given is empty.
    static Duskfall_AICondition leaf(Duskfall_AILeaf code);
    static Duskfall_AICondition leaf(Duskfall_AILeaf code, float a);
    static Duskfall_AICondition leaf(Duskfall_AILeaf code, float a, float b);
    static Duskfall_AICondition unary(Duskfall_AIOperator op, Duskfall_AILeaf code);
    static Duskfall_AICondition unary(Duskfall_AIOperator op, const Duskfall_AICondition& p);
    static Duskfall_AICondition binary(Duskfall_AILeaf x, Duskfall_AIOperator op, Duskfall_AILeaf y);
    static Duskfall_AICondition binary(Duskfall_AILeaf x, Duskfall_AIOperator op, const Duskfall_AICondition& p);
    static Duskfall_AICondition binary(const Duskfall_AICondition& p, Duskfall_AIOperator op, Duskfall_AILeaf y);
    static Duskfall_AICondition binary(const Duskfall_AICondition& p, Duskfall_AIOperator op,
                                       const Duskfall_AICondition& q);

    void release() { m_tokens.clear(); }

    // Every leaf is asked on every evaluation, whatever the operators make of it: a chance draws each time.
    // Codes 37 and above 40 are skipped; an empty expression answers false. Allocates nothing once the shared
    // stack has grown to the deepest expression.
    bool evaluate(const X_TimeUpdate& behaviourTimer, const X_TimeUpdate& stateTimer,
                  Duskfall_AIConditionEvaluationInterface& leaves) const;

    const std::vector<Duskfall_AIConditionToken>& getTokens() const { return m_tokens; }
    bool isEmpty() const { return m_tokens.empty(); }

private:
    void appendLeaf(Duskfall_AILeaf code);
    void append(const Duskfall_AICondition& part);
    void appendOperator(Duskfall_AIOperator op);

    std::vector<Duskfall_AIConditionToken> m_tokens;
    // The evaluation's stack, kept so that its storage stays between frames.
    mutable std::vector<char> m_stack;
};
