#include "aiengine/Duskfall_AICondition.h"

#include "aiengine/Duskfall_AIBehaviourDefinition.h"
#include "aiengine/Duskfall_AIException.h"
#include "tests/aiengine/AIBehaviourTestSupport.h"

#include "messages/X_TimeUpdate.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using L = Duskfall_AILeaf;
using Op = Duskfall_AIOperator;

// "code" or "code(a)" or "code(a,b)" per token, joined with blanks.
std::string tokensOf(const Duskfall_AICondition& condition)
{
    std::string text;
    for (const Duskfall_AIConditionToken& t : condition.getTokens()) {
        if (!text.empty()) {
            text += ' ';
        }
        text += std::to_string(t.code);
        // The flags decide what is printed, not the argument values, so a wrongly set flag shows
        // up in the text. Chance with 0.6 prints as "26(0.6)", a plain Alerted as "4".
        if (t.hasFirstArgument) {
            char arguments[64];
            if (t.hasSecondArgument) {
                std::snprintf(arguments, sizeof arguments, "(%g,%g)", static_cast<double>(t.firstArgument),
                              static_cast<double>(t.secondArgument));
            } else {
                std::snprintf(arguments, sizeof arguments, "(%g)", static_cast<double>(t.firstArgument));
            }
            text += arguments;
        }
    }
    return text;
}

// A builder call kept as a function, so that it runs inside the loop, with the name that
// identifies it in a failure.
struct BuilderCase
{
    const char* name;
    std::function<Duskfall_AICondition()> build;
    const char* tokens;
};

TEST(DuskfallAIConditionTest, everyBuilderMakesItsPostfixTokens)
{
    // The lambdas below capture p and q by reference, so both must outlive the table.
    const Duskfall_AICondition p = Duskfall_AICondition::leaf(L::Chance, 0.6f);
    const Duskfall_AICondition q = Duskfall_AICondition::leaf(L::Periodic, 1.0f, 2.0f);
    const BuilderCase cases[] = {
        {"leaf", [] { return Duskfall_AICondition::leaf(L::Alerted); }, "4"},
        {"leaf with one argument", [&] { return p; }, "26(0.6)"},
        {"leaf with two arguments", [&] { return q; }, "35(1,2)"},
        {"unary on a leaf", [] { return Duskfall_AICondition::unary(Op::Not, L::Alerted); }, "4 38"},
        {"unary on an expression", [&] { return Duskfall_AICondition::unary(Op::Not, p); }, "26(0.6) 38"},
        {"binary on two leaves", [] { return Duskfall_AICondition::binary(L::EnemyAiming, Op::Or, L::AllyAiming); },
         "15 16 40"},
        {"leaf and expression", [&] { return Duskfall_AICondition::binary(L::Alerted, Op::And, p); }, "4 26(0.6) 39"},
        {"expression and leaf", [&] { return Duskfall_AICondition::binary(p, Op::And, L::Alerted); }, "26(0.6) 4 39"},
        {"two expressions", [&] { return Duskfall_AICondition::binary(p, Op::Or, q); }, "26(0.6) 35(1,2) 40"},
    };
    for (const BuilderCase& c : cases) {
        const Duskfall_AICondition built = c.build();
        EXPECT_EQ(tokensOf(built), c.tokens) << c.name;
        for (const Duskfall_AIConditionToken& t : built.getTokens()) {
            // An argument whose flag is off must still hold the fixed filler value. This covers
            // operator tokens too, such as the 38 in "4 38".
            if (!t.hasFirstArgument) {
                EXPECT_EQ(t.firstArgument, Duskfall_AIConditionToken::kNoArgument) << c.name;
            }
            if (!t.hasSecondArgument) {
                EXPECT_EQ(t.secondArgument, Duskfall_AIConditionToken::kNoArgument) << c.name;
            }
        }
    }
}

TEST(DuskfallAIConditionTest, aCopyKeepsTheTokensWhenTheOriginalIsReleased)
{
    Duskfall_AICondition original = Duskfall_AICondition::unary(Op::Not, L::Alerted);
    const Duskfall_AICondition copy = original;
    // A copy that shared its tokens with the original would lose them here.
    original.release();
    EXPECT_TRUE(original.isEmpty());
    EXPECT_EQ(tokensOf(copy), "4 38");
}

TEST(DuskfallAIConditionTest, anOperatorGivenAnEmptyPartIsRefusedWhenBuilt)
{
    const Duskfall_AICondition empty;
    // The exceptions are thrown as pointers, so the expected type needs the star; naming the class
    // alone would not match. The three calls put the empty part under a unary operator, then left
    // and right of a binary one.
    EXPECT_THROW((void)Duskfall_AICondition::unary(Op::Not, empty), Duskfall_AIException_BadCondition*);
    EXPECT_THROW((void)Duskfall_AICondition::binary(empty, Op::And, L::Alerted), Duskfall_AIException_BadCondition*);
    EXPECT_THROW((void)Duskfall_AICondition::binary(L::Alerted, Op::Or, empty), Duskfall_AIException_BadCondition*);
}

TEST(DuskfallAIConditionTest, everyLeafIsAskedOnEveryEvaluation)
{
    // The chance would decide nothing once it fails, but it must still draw: no short-circuit.
    const Duskfall_AICondition condition =
        Duskfall_AIBehaviourText::parseCondition("Chance(0.6) and (EnemyAiming or AllyAiming)", "Test", 0);
    ScriptedLeaves leaves;
    const X_TimeUpdate timer;
    // With nothing scripted, Chance answers false, which already settles the "and". A
    // short-circuit would leave the two aiming leaves at 0 questions instead of 2 after both
    // evaluations.
    EXPECT_FALSE(condition.evaluate(timer, timer, leaves));
    EXPECT_FALSE(condition.evaluate(timer, timer, leaves));
    EXPECT_EQ(leaves.asked(L::Chance), 2);
    EXPECT_EQ(leaves.asked(L::EnemyAiming), 2);
    EXPECT_EQ(leaves.asked(L::AllyAiming), 2);

    // EnemyAiming stays false, so the result is true and (false or true), which is true.
    leaves.set(L::Chance, true);
    leaves.set(L::AllyAiming, true);
    EXPECT_TRUE(condition.evaluate(timer, timer, leaves));
}

// Answers every leaf true through whichever question it is asked, and counts the questions.
class AnswerAll final : public Duskfall_AIConditionEvaluationInterface
{
public:
    // Counted by the number of arguments in the question, whatever the code was.
    int none = 0, one = 0, two = 0;
    bool evaluateTwoArguments(const X_TimeUpdate&, const X_TimeUpdate&, std::int32_t, float, float) override
    {
        ++two;
        return true;
    }
    bool evaluateOneArgument(const X_TimeUpdate&, const X_TimeUpdate&, std::int32_t, float) override
    {
        ++one;
        return true;
    }
    bool evaluateNoArgument(const X_TimeUpdate&, const X_TimeUpdate&, std::int32_t) override
    {
        ++none;
        return true;
    }
};

TEST(DuskfallAIConditionTest, theArgumentFlagsChooseTheQuestion)
{
    AnswerAll leaves;
    const X_TimeUpdate timer;
    // The three leaf overloads set no flag, the first flag, or both, and each must lead to its own
    // question. As the leaves all answer true, the counters are what tells the questions apart.
    EXPECT_TRUE(Duskfall_AICondition::leaf(L::Alerted).evaluate(timer, timer, leaves));
    EXPECT_TRUE(Duskfall_AICondition::leaf(L::Chance, 0.5f).evaluate(timer, timer, leaves));
    EXPECT_TRUE(Duskfall_AICondition::leaf(L::Periodic, 1.0f, 1.0f).evaluate(timer, timer, leaves));
    EXPECT_EQ(leaves.none, 1);
    EXPECT_EQ(leaves.one, 1);
    EXPECT_EQ(leaves.two, 1);
}

TEST(DuskfallAIConditionTest, aCodeAskedTheWrongWayIsFalse)
{
    ScriptedLeaves leaves;
    // The scripted value is true for both calls below. Without its argument the leaf goes to the
    // no-argument question, which ScriptedLeaves answers from the script only for codes 1 to 23,
    // so the second call is false.
    leaves.set(L::TargetCloserThan, true);
    const X_TimeUpdate timer;
    EXPECT_TRUE(Duskfall_AICondition::leaf(L::TargetCloserThan, 9.6f).evaluate(timer, timer, leaves));
    EXPECT_FALSE(Duskfall_AICondition::leaf(L::TargetCloserThan).evaluate(timer, timer, leaves));
}

TEST(DuskfallAIConditionTest, codesOutsideTheLeavesAndOperatorsAreSkipped)
{
    // 37 and 41 ask nothing and leave nothing on the stack: an expression of them alone is false.
    AnswerAll leaves;
    const X_TimeUpdate timer;
    // 37 lies between the last leaf, 36, and the first operator, 38; 41 is one past the last
    // operator, 40.
    const Duskfall_AICondition skipped[] = {
        Duskfall_AICondition::leaf(static_cast<L>(37)),
        Duskfall_AICondition::leaf(static_cast<L>(41)),
    };
    for (const Duskfall_AICondition& c : skipped) {
        // AnswerAll would say true if it were asked, so false shows that the code was skipped.
        EXPECT_FALSE(c.evaluate(timer, timer, leaves));
    }
    EXPECT_EQ(leaves.none, 0);
}

// Answers every leaf true; asked for EnemyAiming, it first evaluates another condition, as a leaf that consults a
// second behaviour would.
class NestingLeaves final : public Duskfall_AIConditionEvaluationInterface
{
public:
    // Keeps a reference, so the inner condition must outlive this object.
    explicit NestingLeaves(const Duskfall_AICondition& inner) : m_inner(inner) {}
    // Starts as true so that the false expected by the test can only come from the inner
    // evaluation.
    bool innerResult = true;
    bool evaluateTwoArguments(const X_TimeUpdate&, const X_TimeUpdate&, std::int32_t, float, float) override
    {
        return true;
    }
    bool evaluateOneArgument(const X_TimeUpdate&, const X_TimeUpdate&, std::int32_t, float) override { return true; }
    bool evaluateNoArgument(const X_TimeUpdate& behaviourTimer, const X_TimeUpdate& stateTimer,
                            std::int32_t code) override
    {
        // In "Alerted and EnemyAiming" the answer for Alerted is already waiting on the stack when
        // this question comes. If evaluations shared one stack, the inner one could disturb that
        // answer.
        if (code == static_cast<std::int32_t>(L::EnemyAiming)) {
            // A separate set of leaves, so the inner evaluation does not come back into this
            // object. Alerted is true there, and "not Alerted" gives false.
            AnswerAll plain;
            innerResult = m_inner.evaluate(behaviourTimer, stateTimer, plain);
        }
        return true;
    }

private:
    const Duskfall_AICondition& m_inner;
};

TEST(DuskfallAIConditionTest, aConditionEvaluatedInsideAnotherLeavesTheOuterOnesPartsAlone)
{
    const Duskfall_AICondition outer = Duskfall_AIBehaviourText::parseCondition("Alerted and EnemyAiming", "Test", 0);
    const Duskfall_AICondition inner = Duskfall_AIBehaviourText::parseCondition("not Alerted", "Test", 1);
    NestingLeaves leaves(inner);
    const X_TimeUpdate timer;
    EXPECT_TRUE(outer.evaluate(timer, timer, leaves)) << "Alerted was still waiting for its partner";
    EXPECT_FALSE(leaves.innerResult);
}

TEST(DuskfallAIConditionTest, anEmptyExpressionIsFalse)
{
    AnswerAll leaves;
    const X_TimeUpdate timer;
    // Even leaves that are all true cannot help: without tokens there is no result to read.
    EXPECT_FALSE(Duskfall_AICondition().evaluate(timer, timer, leaves));
}

struct TextCase
{
    const char* text;
    const char* tokens;
};

TEST(DuskfallAIConditionTest, theTablesNotationBecomesTheBuildersTokens)
{
    // The rows fix the binding rules. "and" binds tighter than "or", so "3 4 2 39 40" joins
    // Alerted with Never first; equal operators group from the left, as in "3 4 39 2 39"; "not"
    // applies to the leaf or parenthesis right after it. Parentheses leave no token and only
    // change the order.
    const TextCase cases[] = {
        {"always", "1"},
        {"not Alerted", "4 38"},
        {"Alerted and not TargetVisible", "4 3 38 39"},
        {"ClipsFull and TimeInState(20)", "13 27(20) 39"},
        {"Chance(0.99) and (EnemyAiming or AllyAiming)", "26(0.99) 15 16 40 39"},
        {"TargetVisible or Alerted and Never", "3 4 2 39 40"},
        {"TargetVisible and Alerted and Never", "3 4 39 2 39"},
        {"not not ( Ready )", "21 38 38"},
        {"RandomPick(1, 2)", "36(1,2)"},
        {"TimeInBehaviour(0.5)", "28(0.5)"},
    };
    for (const TextCase& c : cases) {
        EXPECT_EQ(tokensOf(Duskfall_AIBehaviourText::parseCondition(c.text, "Test", 0)), c.tokens) << c.text;
    }
}

struct RefusalCase
{
    const char* text;
    const char* why;
};

TEST(DuskfallAIConditionTest, aBrokenConditionTextIsRefusedNamingBehaviourAndState)
{
    // Each row breaks one rule, and the second string is a part of the message that must appear.
    // Chance without a number and Alerted with one fail the same count check from opposite sides.
    const RefusalCase cases[] = {
        {"A or B", "unknown leaf \"A\""},
        {"(Alerted and Ready", "a parenthesis is not closed"},
        {"Alerted)", "unexpected text"},
        {"Alerted and", "a leaf name is missing"},
        {"", "a leaf name is missing"},
        {"Chance", "wrong argument count for \"Chance\""},
        {"Alerted(1)", "wrong argument count for \"Alerted\""},
        {"Periodic(1, 2, 3)", "too many arguments for \"Periodic\""},
        {"Chance(x)", "an argument is not a number for \"Chance\""},
        {"Chance(0.5", "the arguments are not closed for \"Chance\""},
        // The text is repeated with its unprintable bytes escaped.
        {"Alerted or Re\x1b[2Jady", "condition \"Alerted or Re\\x1b[2Jady\": unknown leaf \"Re\""},
    };
    for (const RefusalCase& c : cases) {
        try {
            (void)Duskfall_AIBehaviourText::parseCondition(c.text, "Crouch", 3);
            ADD_FAILURE() << "accepted: " << c.text;
        } catch (Duskfall_AIException_BadDefinition* e) {
            // The behaviour name and state number passed to the parser must come back in the
            // message, since they tell the reader which table entry is broken.
            const std::string text = e->getErrorMessage();
            EXPECT_NE(text.find("AI behaviour \"Crouch\", state 3"), std::string::npos) << text;
            EXPECT_NE(text.find(c.why), std::string::npos) << text;
            // The escape byte in the last row may appear only as the visible text "\x1b", so that
            // printing the message cannot send a control sequence to a terminal.
            EXPECT_EQ(text.find('\x1b'), std::string::npos) << "a raw control byte in the refusal";
        }
    }
}

TEST(DuskfallAIConditionTest, anUnknownActionOrTooManyAreRefused)
{
    using C = Duskfall_AIActionCode;
    EXPECT_EQ(Duskfall_AIBehaviourText::parseActions("TurnLeft, Shoot, Crouch", "X", 0),
              (std::vector<C>{C::TurnLeft, C::Shoot, C::Crouch}));
    // "none" gives a list holding the one code Nothing, not an empty list.
    EXPECT_EQ(Duskfall_AIBehaviourText::parseActions("none", "X", 0), (std::vector<C>{C::Nothing}));
    EXPECT_THROW((void)Duskfall_AIBehaviourText::parseActions("Crouch, Sing", "X", 0),
                 Duskfall_AIException_BadDefinition*);
    // Three actions are accepted above and four are refused here. All four names are valid, so the
    // count alone causes the refusal.
    EXPECT_THROW((void)Duskfall_AIBehaviourText::parseActions("Crouch, Crouch, Crouch, Crouch", "X", 0),
                 Duskfall_AIException_BadDefinition*);
}

} // namespace
