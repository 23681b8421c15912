// One body half's machine over stub states that answer from a table and record every call.

#include "player/X_InputStateEvaluator.h"

#include "O_MemoryFile.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace {
using Kind = X_InputStateEvaluator::StateKind;

// Logs evaluate, enter and leave in one log shared by the four stubs, so a test can check which
// state was called and in what order. isInterruptible is not logged: an empty log does not show
// that nobody asked it.
class StubInputState final : public X_InputStateEvaluator::StateBase
{
public:
    StubInputState(int name, std::vector<std::string>* log) : m_name(name), m_log(log) {}
    bool wants = false;
    std::int32_t output = 0;
    bool interruptible = false;

    // A refusal leaves the caller's animationState untouched, so output reaches the machine just
    // when wants is set.
    bool evaluate(std::int32_t& animationState) override
    {
        m_log->push_back("evaluate " + std::to_string(m_name));
        if (wants) {
            animationState = output;
        }
        return wants;
    }
    bool isInterruptible() override { return interruptible; }
    void enter(std::int32_t a) override
    {
        // The base call has to stay: the tests read isActive() and the remembered animation state
        // from what StateBase keeps, not from the log.
        StateBase::enter(a);
        m_log->push_back("enter " + std::to_string(m_name));
    }
    void leave(std::int32_t a) override
    {
        StateBase::leave(a);
        m_log->push_back("leave " + std::to_string(m_name));
    }

private:
    int m_name;
    std::vector<std::string>* m_log;
};

class XInputStateEvaluatorTest : public ::testing::Test
{
protected:
    // Four states of the given kinds; no transitions unless a test allows them.
    void build(const std::array<Kind, 4>& kinds)
    {
        // init comes before the setters, which need a slot for each index. A second build rewires
        // the machine but not the stubs: wants, output and interruptible keep what a test gave
        // them.
        m_machine.init(4);
        for (int i = 0; i < 4; ++i) {
            X_InputStateEvaluator::StateBase* state = &m_states[static_cast<std::size_t>(i)];
            switch (kinds[static_cast<std::size_t>(i)]) {
            case Kind::Owned:
                m_machine.setOwnedState(i, state);
                break;
            case Kind::Common:
                m_machine.setCommonState(i, state);
                break;
            case Kind::Follower:
                m_machine.setFollowerState(i, state);
                break;
            case Kind::FullBody:
                m_machine.setFullBodyState(i, state);
                break;
            }
        }
    }
    StubInputState& state(int i) { return m_states[static_cast<std::size_t>(i)]; }

    // The order of the members matters. The stubs point to the log and the machine points to the
    // stubs, so the machine is destroyed first and the log last.
    std::vector<std::string> m_log;
    std::array<StubInputState, 4> m_states{StubInputState{0, &m_log}, StubInputState{1, &m_log},
                                           StubInputState{2, &m_log}, StubInputState{3, &m_log}};
    X_InputStateEvaluator m_machine;
};

TEST_F(XInputStateEvaluatorTest, evaluateKeepsOnlyTheHighestOwnedStateAndAllowsCommonAndFollowerUnasked)
{
    build({Kind::Common, Kind::Owned, Kind::Follower, Kind::Owned});
    // Index 0 is the running state after init. No transition is allowed by build, so without this
    // flag neither 1 nor 3 could be considered.
    state(0).interruptible = true;
    state(1).wants = true;
    state(3).wants = true;
    X_InputStateEvaluator::BitRow allowed(4, false);
    m_machine.evaluate(allowed);
    // Both owned states want to run and both are asked, in rising order, but 3 beats 1, which
    // gives {true, false, true, true}.
    EXPECT_EQ(allowed, (X_InputStateEvaluator::BitRow{true, false, true, true}));
    EXPECT_EQ(m_log, (std::vector<std::string>{"evaluate 1", "evaluate 3"})) << "common and follower are not asked";
}

TEST_F(XInputStateEvaluatorTest, aNonSuccessorIsBlockedUnlessTheRunningStateIsInterruptible)
{
    struct Case
    {
        bool interruptible;
        bool transition;
        bool chosen;
    };
    // Neither condition blocks state 2; a listed transition or an interruptible running state is
    // enough by itself.
    for (const Case c : {Case{false, false, false}, Case{false, true, true}, Case{true, false, true}}) {
        m_log.clear();
        build({Kind::Common, Kind::FullBody, Kind::FullBody, Kind::FullBody});
        state(0).interruptible = c.interruptible;
        state(2).wants = true;
        state(2).output = 7;
        if (c.transition) {
            m_machine.allowTransition(0, 2);
        }
        X_InputStateEvaluator::BitRow allowed(4, false);
        m_machine.evaluate(allowed);
        EXPECT_EQ(allowed[2], c.chosen) << c.interruptible << c.transition;
        EXPECT_EQ(allowed[0], true) << "the running common state stays allowed";
        // The row passed here is all true rather than the one evaluate filled, so a refusal must
        // come from select's own look at the transition and the running state.
        m_machine.select(X_InputStateEvaluator::BitRow(4, true));
        EXPECT_EQ(m_machine.hasSelection(), c.chosen);
        EXPECT_EQ(m_machine.getNextAnimationState(), c.chosen ? 7 : X_InputStateEvaluator::kNoAnimationState);
    }
}

TEST_F(XInputStateEvaluatorTest, anActiveFollowerIsChosenWithItsOwnAnimationStateEvenWhenItAnswersNo)
{
    build({Kind::Common, Kind::Follower, Kind::FullBody, Kind::FullBody});
    state(0).interruptible = true;
    // Entered directly and not through this machine, as if the other half had started it. Its
    // wants stays false, so 45 can only come from what enter stored.
    state(1).enter(45);
    m_machine.select(X_InputStateEvaluator::BitRow(4, true));
    EXPECT_TRUE(m_machine.hasSelection());
    EXPECT_EQ(m_machine.getNextIndex(), 1);
    EXPECT_EQ(m_machine.getNextAnimationState(), 45);
}

TEST_F(XInputStateEvaluatorTest, theHighestQualifyingIndexWinsAndASelectOfNothingCallsNoState)
{
    build({Kind::Common, Kind::FullBody, Kind::FullBody, Kind::FullBody});
    state(0).interruptible = true;
    state(1).wants = true;
    state(1).output = 5;
    state(3).wants = true;
    state(3).output = 9;
    // The row admits 1 and 3, and both want to run. The higher index wins, so 9 becomes the
    // animation state and not 5.
    m_machine.select(X_InputStateEvaluator::BitRow{false, true, false, true});
    // select fills just the next index, commit makes it the current one and enterCurrent then
    // enters that state. The calls depend on this order.
    m_machine.commit();
    m_machine.enterCurrent();
    EXPECT_EQ(m_machine.getCurrentIndex(), 3);
    EXPECT_EQ(m_machine.getCurrentAnimationState(), 9);
    EXPECT_TRUE(state(3).isActive());

    // The running state 3 has no successors and does not let go: nothing is asked, nothing changes.
    m_log.clear();
    // States 1 and 3 still have wants set, so the empty log shows that they were not asked, not
    // that they declined.
    m_machine.select(X_InputStateEvaluator::BitRow(4, true));
    EXPECT_FALSE(m_machine.hasSelection());
    EXPECT_TRUE(m_log.empty());
    m_machine.commit();
    EXPECT_EQ(m_machine.getCurrentIndex(), 3);
}

TEST_F(XInputStateEvaluatorTest, aFinishedAnimationReachesTheRunningStateUnlessItFollows)
{
    build({Kind::Common, Kind::Follower, Kind::FullBody, Kind::FullBody});
    m_machine.notifyAnimationFinished();
    EXPECT_TRUE(state(0).isFinished());
    state(0).interruptible = true;
    // An active follower can be selected without wanting to run; this is what makes state 1 the
    // running one after the commit.
    state(1).enter(3);
    m_machine.select(X_InputStateEvaluator::BitRow(4, true));
    m_machine.commit();
    m_machine.notifyAnimationFinished();
    EXPECT_FALSE(state(1).isFinished()) << "the half that entered it reports its end";
}

// The machine's chunk round-trips; an index or animation state this machine cannot hold, another version or a
// short chunk is refused naming the file and the class, and the machine keeps what it had.
TEST_F(XInputStateEvaluatorTest, theChunkRoundTripsAndBadOnesAreRefusedUnchanged)
{
    build({Kind::Common, Kind::FullBody, Kind::FullBody, Kind::FullBody});
    state(0).interruptible = true;
    state(2).wants = true;
    state(2).output = 44;
    m_machine.select(X_InputStateEvaluator::BitRow(4, true));
    m_machine.commit();
    O_MemoryFile out;
    m_machine.save(out);

    X_InputStateEvaluator other;
    // The other machine gets a size but no states: load needs the count to judge the index, not
    // the states themselves.
    other.init(4);
    O_MemoryFile in(out.getData(), out.getSize());
    other.load(in);
    EXPECT_EQ(other.getCurrentIndex(), 2);
    EXPECT_EQ(other.getCurrentAnimationState(), 44);

    struct Bad
    {
        const char* what;
        unsigned version;
        std::vector<unsigned> values; // index then animation state
        bool shortChunk;
    };
    // Each row breaks one thing and keeps the rest valid. Index 4 is one past the last of four
    // states, and the short chunk lacks both the index and the animation state.
    for (const Bad& bad : {Bad{"state index", 1, {4, 12}, false}, Bad{"animation state", 1, {1, 450}, false},
                           Bad{"version", 2, {1, 12}, false}, Bad{"is short", 1, {1, 12}, true}}) {
        O_MemoryFile file;
        file.createChunk(0, bad.version);
        // These three values precede the index and the animation state in the chunk, 17 bytes in
        // all. They are well formed, so a refusal is due to the row.
        file << false << 0u << 12u;
        if (!bad.shortChunk) {
            file << bad.values[0] << bad.values[1];
        }
        file.closeChunk();
        O_MemoryFile read(file.getData(), file.getSize());
        try {
            other.load(read);
            ADD_FAILURE() << bad.what << " read";
        } catch (const O_MemoryFileException_WrongChunk* e) {
            const std::string text = e->getErrorMessage();
            EXPECT_NE(text.find("X_InputStateEvaluator"), std::string::npos) << text;
            EXPECT_NE(text.find(bad.what), std::string::npos) << text;
        }
        EXPECT_EQ(other.getCurrentIndex(), 2) << bad.what;
        EXPECT_EQ(other.getCurrentAnimationState(), 44) << bad.what;
    }
}

TEST_F(XInputStateEvaluatorTest, stateChunksRefuseAnAnimationStateOutsideThePairTable)
{
    O_MemoryFile file;
    file.createChunk(0, 1);
    // Two flags, then the animation state. Both flags are true, so the state would show as active
    // below if load applied them before checking the number.
    file << true << true << 9999u;
    file.closeChunk();
    O_MemoryFile read(file.getData(), file.getSize());
    // The exception is thrown as a pointer, so the expected type needs the star; without it the
    // throw would not match.
    EXPECT_THROW(state(1).load(read), O_MemoryFileException_WrongChunk*);
    EXPECT_FALSE(state(1).isActive());
}
} // namespace
