/*
 * Checks how a state machine picks its current state on each update, what it runs and sends on a
 * change, and how it is saved and loaded. Scripted leaves decide which conditions hold, and
 * execute() then chooses a state, runs its action and sends the exit and entry messages. In the
 * fixture the actions and the messages write to one log, which makes their order testable. The
 * other tests build machines from text definitions and look at timers, nesting, refused chunks and
 * the limits on the number of states.
 */
#include "aiengine/Duskfall_AIStateMachine.h"

#include "aiengine/Duskfall_AIBehaviourDefinition.h"
#include "aiengine/Duskfall_AIException.h"
#include "tests/aiengine/AIBehaviourTestSupport.h"
#include "tests/support/DumpCapture.h"

#include "O_MemoryFile.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using L = Duskfall_AILeaf;

// An action that writes "run <n>" and "stop <n>" into the receiver's log, so that its calls and the messages the
// states send stand in one order.
class LoggedAction final : public Duskfall_AIActionOutputInterface
{
public:
    // The log is borrowed and must outlive this action and its clones.
    LoggedAction(std::vector<std::string>* log, int state) : m_log(log), m_state(state) {}
    // The action holds no messages, so there is nothing to bind in either form.
    void bindMessages(const X_MessageNameTable&) override {}
    void bindMessagesAndSender(const X_MessageNameTable&) override {}
    void stop() override { m_log->push_back("stop " + std::to_string(m_state)); }
    void execute(const X_TimeUpdate&, Duskfall_AIOutputInterface&, Duskfall_AIConditionEvaluationInterface&) override
    {
        m_log->push_back("run " + std::to_string(m_state));
    }
    std::unique_ptr<Duskfall_AIActionOutputInterface> clone() const override
    {
        // Copies the log pointer along with the number, so the action of a cloned machine writes
        // to the same log as the original.
        return std::make_unique<LoggedAction>(*this);
    }
    void dump(const char* prefix) const override { X_Dump::printf("%sLogged %d\n", prefix, m_state); }
    // Skips exactly the one empty chunk that save() writes. The two have to match, or the machine
    // would read the next action from the wrong place.
    void load(O_MemoryFile& file) override { file.skipChunk(); }
    void save(O_MemoryFile& file) const override
    {
        file.createChunk(0, 1);
        file.closeChunk();
    }

private:
    std::vector<std::string>* m_log;
    int m_state;
};

// States A, B, C: A enters on TargetVisible, B on Alerted, C always; C yields on EnemyAiming, A and B always.
// Each sends "enter <x>" and "leave <x>" to the receiver.
class ThreeStateMachine : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Index i in the three arrays describes one state, and a lower index means a higher
        // priority. C enters on "always", so an update finds a state even when no leaf is set.
        const char* enter[] = {"TargetVisible", "Alerted", "always"};
        const char* yield[] = {"always", "always", "EnemyAiming"};
        const char* letter[] = {"A", "B", "C"};
        std::vector<std::unique_ptr<Duskfall_AIState>> states;
        std::vector<const Duskfall_AIState*> order;
        for (int i = 0; i < 3; ++i) {
            const std::string onEntry = std::string("this->C_RequestStateMachineChange( enter") + letter[i] + " );";
            const std::string onExit = std::string("this->C_RequestStateMachineChange( leave") + letter[i] + " );";
            const Duskfall_AIMessageList entryList(onEntry);
            const Duskfall_AIMessageList exitList(onExit);
            states.push_back(std::make_unique<Duskfall_AIState>(
                Duskfall_AIBehaviourText::parseCondition(enter[i], "Abc", i), LoggedAction(&m_enemy.received, i),
                Duskfall_AIBehaviourText::parseCondition(yield[i], "Abc", i), entryList, exitList));
            order.push_back(states.back().get());
        }
        const Duskfall_AIStateMachine definition("", order);
        // The definition and its states are local and end with SetUp(), so the tests run on a
        // clone that has to own all it needs. The clone is then bound to the enemy, whose log
        // receives its messages.
        m_machine = definition.cloneMachine();
        m_machine->bindMessagesAndSender(m_enemy.names());
    }

    void update(float seconds = 0.1f) { m_machine->execute(behaviourFrame(seconds), m_output, m_leaves); }

    // C current, the log emptied.
    void reachC()
    {
        // With no leaf set, A and B do not enter and C is picked. Clearing the log drops C's own
        // "run 2" and entry message, so a test sees only what follows. A failed ASSERT leaves just
        // this helper, not the test that called it.
        update();
        ASSERT_EQ(m_machine->getCurrentState(), 2);
        m_enemy.received.clear();
    }

    // The machine is declared last and so destroyed first, while the log that its actions point to
    // still exists.
    BehaviourTestReceiver m_enemy;
    ScriptedLeaves m_leaves;
    RecordingOutput m_output;
    std::unique_ptr<Duskfall_AIStateMachine> m_machine;
};

// Which conditions hold while C is current, and the index expected after one more update.
struct PriorityCase
{
    const char* name;
    bool aHolds;
    bool bHolds;
    bool cYields;
    int current;
};

TEST_F(ThreeStateMachine, onlyStatesTwoPlacesAheadTakeOverUnlessTheCurrentOneYields)
{
    // From C at index 2, only index 0 is two places ahead. While C holds on, B at index 1 is
    // therefore passed over even though its condition holds, and A is not. Once C yields, B may
    // take over as well; if neither holds, C is chosen again through its own "always".
    const PriorityCase cases[] = {
        {"C holds on, B holds", false, true, false, 2},     {"C holds on, A holds", true, false, false, 0},
        {"C holds on, both hold", true, true, false, 0},    {"C yields, B holds", false, true, true, 1},
        {"C yields, neither holds", false, false, true, 2},
    };
    for (const PriorityCase& c : cases) {
        m_machine->stop();
        // Leaves set by the previous case would still hold in reachC(): with TargetVisible left
        // true, the update there would pick A and not C.
        m_leaves = ScriptedLeaves();
        reachC();
        m_leaves.set(L::TargetVisible, c.aHolds);
        m_leaves.set(L::Alerted, c.bHolds);
        m_leaves.set(L::EnemyAiming, c.cYields);
        update();
        EXPECT_EQ(m_machine->getCurrentState(), c.current) << c.name;
    }
}

TEST_F(ThreeStateMachine, stayingCurrentSendsNothingAndTheStateTimerRuns)
{
    reachC();
    // C now yields on each update but is the only state that can enter, so it is picked again.
    // That counts as staying: no message is sent and the state timer is not reset.
    m_leaves.set(L::EnemyAiming, true);
    update(0.25f);
    update(0.25f);
    update(0.25f);
    EXPECT_EQ(m_machine->getCurrentState(), 2);
    EXPECT_EQ(m_enemy.received, (std::vector<std::string>{"run 2", "run 2", "run 2"}));
    // The timer lags by one step: 0.1 from reachC() + 0.25 + 0.25 = 0.6. The third 0.25 is still
    // held as the delta.
    EXPECT_FLOAT_EQ(m_machine->getStateTimer().getTime(), 0.6f);
}

TEST_F(ThreeStateMachine, aChangeRunsTheNewActionThenLeavesTheOldStateThenEntersTheNew)
{
    reachC();
    // A is two places ahead of C, so it takes over although C does not yield.
    m_leaves.set(L::TargetVisible, true);
    update();
    EXPECT_EQ(m_enemy.received, (std::vector<std::string>{"run 0", "C_RequestStateMachineChange(leaveC)", "stop 2",
                                                          "C_RequestStateMachineChange(enterA)"}));
}

TEST_F(ThreeStateMachine, theFirstUpdateOfAFreshCloneEntersWithoutLeaving)
{
    update();
    // Nothing was current before, so the log has neither a leave message nor a "stop".
    EXPECT_EQ(m_enemy.received, (std::vector<std::string>{"run 2", "C_RequestStateMachineChange(enterC)"}));
}

TEST_F(ThreeStateMachine, aResetStopsTheCurrentActionAndSendsNothing)
{
    reachC();
    m_machine->stop();
    EXPECT_EQ(m_enemy.received, (std::vector<std::string>{"stop 2"}));
    // None selected is stored as the number of states plus one, here 3 + 1 = 4. Code that uses the
    // index has to rule this value out first.
    EXPECT_EQ(m_machine->getCurrentState(), 4);
    EXPECT_EQ(m_machine->getBehaviourTimer().getTime(), 0.0f);
}

TEST_F(ThreeStateMachine, theDumpShowsTheCurrentStateAndItsAction)
{
    DumpCapture dump;
    // A fresh clone has no current state, so no action follows in its dump. The prefix stands
    // before both lines, and an action is dumped with two more spaces.
    m_machine->cloneMachine()->dump("> ");
    EXPECT_EQ(dump.take(), "> State machine: \n>   Current state:  not selected\n\n");
    reachC();
    m_machine->dump("");
    EXPECT_EQ(dump.take(), "State machine: \n  Current state:  2\n  Logged 2\n\n");
}

TEST_F(ThreeStateMachine, savedAndLoadedItGoesOnWithoutEnteringAgain)
{
    reachC();
    // Gives the state timer a time of 0.1 and a pending delta of 0.5. Both must survive the save,
    // because the next update adds the delta to the time.
    update(0.5f);
    O_MemoryFile file;
    m_machine->save(file);

    const std::unique_ptr<Duskfall_AIStateMachine> loaded = m_machine->cloneMachine();
    // Bound before loading, so that an entry message sent by mistake after the load would show up
    // in the log.
    loaded->bindMessagesAndSender(m_enemy.names());
    file.seek(0, O_MemoryFile::kSeekBegin);
    loaded->load(file);
    // The load must end exactly behind the chunk, or whatever is read next from a save would be
    // out of step.
    EXPECT_EQ(file.getPosition(), file.getSize());
    EXPECT_EQ(loaded->getCurrentState(), 2);
    EXPECT_EQ(loaded->getStateTimer().getTime(), m_machine->getStateTimer().getTime());
    EXPECT_EQ(loaded->getStateTimer().getDelta(), m_machine->getStateTimer().getDelta());
    EXPECT_EQ(loaded->getBehaviourTimer().getTime(), m_machine->getBehaviourTimer().getTime());

    m_enemy.received.clear();
    loaded->execute(behaviourFrame(0.1f), m_output, m_leaves);
    EXPECT_EQ(m_enemy.received, (std::vector<std::string>{"run 2"}));
}

// A chunk of the machine with a name, current index and version of the test's choosing.
void writeMachineChunk(O_MemoryFile& file, unsigned version, const char* name, int current, int actions)
{
    // The order of the writes is the layout the load expects: name, behaviour timer, state timer,
    // current index, then one chunk for each state's action.
    file.createChunk(0, version);
    file << std::os(name);
    // The two times differ, 2.0 for the behaviour and 1.0 for the state, so a load that swaps the
    // timers is noticed.
    X_TimeUpdate(0.1f, 2.0f, 1.0f).save(file);
    X_TimeUpdate(0.1f, 1.0f, 1.0f).save(file);
    file << current;
    for (int i = 0; i < actions; ++i) {
        file.createChunk(0, 1);
        file.closeChunk();
    }
    file.closeChunk();
}

// One altered chunk and the part of the refusal text that has to name the reason.
struct RefusedChunkCase
{
    const char* name;
    unsigned version;
    const char* behaviour;
    int current;
    int actions;
    const char* why;
};

TEST(DuskfallAIStateMachineTest, aForeignOrBrokenChunkIsRefusedAndChangesNothing)
{
    const std::unique_ptr<Duskfall_AIStateMachine> machine = Duskfall_AIBehaviourText::build(
        {"LoadTarget", {{"Alerted", "Crouch", "always"}, {"always", "none", "always"}}});
    // Each case breaks one thing in an otherwise good chunk. Version 1 is the one accepted. With
    // two states the valid indexes are 0 and 1, and 3 means none selected, so 2 is refused
    // although it lies between them.
    const RefusedChunkCase cases[] = {
        {"version 0", 0, "LoadTarget", 1, 2, "has version 0"},
        {"version 2", 2, "LoadTarget", 1, 2, "has version 2"},
        {"another behaviour", 1, "Idle", 1, 2,
         "Duskfall_AIStateMachine chunk: behaviour at byte 12 names \"Idle\", which is not \"LoadTarget\""},
        // A name from the save is repeated with its unprintable bytes escaped.
        {"a behaviour named with control bytes", 1, "Id\x1b[2Jle\xff", 1, 2,
         "behaviour at byte 12 names \"Id\\x1b[2Jle\\xff\", which is not \"LoadTarget\""},
        {"current 9", 1, "LoadTarget", 9, 2, "has current state 9"},
        {"current 2 (neither a state nor none)", 1, "LoadTarget", 2, 2, "has current state 2"},
        {"current -1", 1, "LoadTarget", -1, 2, "has current state -1"},
        {"an action missing", 1, "LoadTarget", 1, 1, "ends before the action of state 1"},
    };
    ScriptedLeaves leaves;
    RecordingOutput output;
    for (const RefusedChunkCase& c : cases) {
        const std::unique_ptr<Duskfall_AIStateMachine> running = machine->cloneMachine();
        // One update gives the machine values that the chunk does not have: a behaviour delta of
        // 0.2 against 0.1, and a time of 0 against 2.0. Anything taken over from a refused chunk
        // would show in the checks below.
        running->execute(behaviourFrame(0.2f), output, leaves);
        O_MemoryFile file;
        writeMachineChunk(file, c.version, c.behaviour, c.current, c.actions);
        file.seek(0, O_MemoryFile::kSeekBegin);
        try {
            running->load(file);
            ADD_FAILURE() << "accepted: " << c.name;
        } catch (O_MemoryFileException* e) {
            const std::string text = e->getErrorMessage();
            EXPECT_NE(text.find(c.why), std::string::npos) << c.name << ": " << text;
            EXPECT_NE(text.find("Duskfall_AIStateMachine chunk at byte 0"), std::string::npos) << text;
            EXPECT_EQ(text.find('\x1b'), std::string::npos) << c.name << ": a raw control byte in the refusal";
        }
        // This must hold even when the last action is missing, by which point the name, timers and
        // index have been read. A load may therefore change the machine only after the whole chunk
        // has proved good.
        EXPECT_EQ(running->getCurrentState(), 1) << c.name;
        EXPECT_FLOAT_EQ(running->getBehaviourTimer().getDelta(), 0.2f) << c.name;
        EXPECT_EQ(running->getBehaviourTimer().getTime(), 0.0f) << c.name;
    }
}

TEST(DuskfallAIStateMachineTest, aChunkCutShortIsRefusedNamingTheClassAndChangesNothing)
{
    const std::unique_ptr<Duskfall_AIStateMachine> machine = Duskfall_AIBehaviourText::build(
        {"LoadTarget", {{"Alerted", "Crouch", "always"}, {"always", "none", "always"}}});
    O_MemoryFile whole;
    writeMachineChunk(whole, 1, "LoadTarget", 0, 2);
    // Every cut inside the chunk: its header, its name, its timers, its index, its actions.
    for (unsigned size = 1; size < whole.getSize(); ++size) {
        O_MemoryFile cut(whole.getData(), size);
        try {
            machine->load(cut);
            ADD_FAILURE() << "accepted " << size << " bytes";
        } catch (O_MemoryFileException* e) {
            EXPECT_NE(std::string(e->getErrorMessage()).find("Duskfall_AIStateMachine chunk at byte 0"),
                      std::string::npos)
                << size << ": " << e->getErrorMessage();
        }
        EXPECT_FALSE(machine->hasCurrentState()) << size;
        EXPECT_EQ(machine->getBehaviourTimer().getTime(), 0.0f) << size;
    }
}

TEST(DuskfallAIStateMachineTest, theLoadedNameMayDifferInLetterCaseAndNoneSelectedIsAccepted)
{
    const std::unique_ptr<Duskfall_AIStateMachine> machine = Duskfall_AIBehaviourText::build(
        {"LoadTarget", {{"Alerted", "Crouch", "always"}, {"always", "none", "always"}}});
    O_MemoryFile file;
    // Index 3 is the number of states plus one, hence none selected. The timers are taken over all
    // the same, as the checks show.
    writeMachineChunk(file, 1, "LOADTARGET", 3, 2);
    file.seek(0, O_MemoryFile::kSeekBegin);
    machine->load(file);
    EXPECT_FALSE(machine->hasCurrentState());
    EXPECT_FLOAT_EQ(machine->getBehaviourTimer().getTime(), 2.0f);
    EXPECT_FLOAT_EQ(machine->getStateTimer().getTime(), 1.0f);
}

TEST(DuskfallAIStateMachineTest, timeInStateSeesEveryStepButTheLatest)
{
    // Entered in the first update; 0.3 + 0.7 have passed after the second, but the third still reads 0.3.
    const std::unique_ptr<Duskfall_AIStateMachine> definition =
        Duskfall_AIBehaviourText::build({"", {{"TimeInState(1)", "Shoot", "always"}, {"always", "none", "always"}}});
    const std::unique_ptr<Duskfall_AIStateMachine> machine = definition->cloneMachine();
    ScriptedLeaves leaves;
    RecordingOutput output;
    // The condition reads 0 in the second update, 0.3 in the third and 1.0 in the fourth, where it
    // holds because reaching the limit is enough. State 0 is only one place ahead, so it also
    // needs state 1 to yield, which that state always does.
    const float steps[] = {0.3f, 0.7f, 0.1f, 0.1f};
    std::vector<int> current;
    for (const float step : steps) {
        machine->execute(behaviourFrame(step), output, leaves);
        current.push_back(machine->getCurrentState());
    }
    EXPECT_EQ(current, (std::vector<int>{1, 1, 1, 0}));
}

TEST(DuskfallAIStateMachineTest, aNestedMachineStepsOnItsParentsBehaviourTimerAndResetsWhenLeft)
{
    const Duskfall_AIBehaviourDefinition inner{
        "", {{"TimeInState(0.5)", "Crouch", "always"}, {"always", "none", "always"}}};
    const std::unique_ptr<Duskfall_AIStateMachine> definition = Duskfall_AIBehaviourText::build(
        {"", {{"Alerted", "", "always", {}, {}, &inner}, {"always", "none", "always"}}});
    const std::unique_ptr<Duskfall_AIStateMachine> machine = definition->cloneMachine();
    ScriptedLeaves leaves;
    leaves.set(L::Alerted, true);
    // The parent's behaviour timer steps one frame late, the nested state timer one step later again: in the
    // first round the nested state reads 0, 0, 0, 0.25, 0.5. Back in after a reset, the parent's timer is already
    // running, so the nested one reads 0, 0, 0.25, 0.5; the change to the crouch resets the time the condition
    // reads, so the next update falls back.
    std::string crouched;
    for (int round = 0; round < 2; ++round) {
        for (int i = 0; i < 5; ++i) {
            // A new recorder for each update, so 'c' means that the crouch gave output in this
            // very step and '.' that it did not.
            RecordingOutput output;
            machine->execute(behaviourFrame(0.25f), output, leaves);
            crouched += output.calls.empty() ? '.' : 'c';
        }
        // Leaving the nested machine resets it: back in, it waits its full time again.
        leaves.set(L::Alerted, false);
        RecordingOutput output;
        // One update with the alert off moves the parent to its second state and so leaves the
        // nested machine. Its output is not noted; only the '|' marks the end of the round.
        machine->execute(behaviourFrame(0.25f), output, leaves);
        crouched += '|';
        leaves.set(L::Alerted, true);
    }
    // The crouch comes at the fifth update in the first round and at the fourth in the second. The
    // last '.' is the fall back: the crouch yields, and its own time condition no longer holds.
    EXPECT_EQ(crouched, "....c|...c.|");
}

TEST(DuskfallAIStateMachineTest, aMachineHasOneToEightStates)
{
    const Duskfall_AIState state(Duskfall_AICondition::leaf(L::Always),
                                 Duskfall_AIAction{Duskfall_AIActionCode::Nothing},
                                 Duskfall_AICondition::leaf(L::Always));
    const std::vector<const Duskfall_AIState*> none;
    // The same state is listed repeatedly because only the number matters here: 0 and 9 are
    // refused, 8 is the most allowed.
    const std::vector<const Duskfall_AIState*> nine(9, &state);
    const std::vector<const Duskfall_AIState*> eight(8, &state);
    // The exception is thrown as a pointer, so the expected type has to be the pointer type.
    EXPECT_THROW(Duskfall_AIStateMachine("", none), Duskfall_AIException_BadDefinition*);
    EXPECT_THROW(Duskfall_AIStateMachine("", nine), Duskfall_AIException_BadDefinition*);
    EXPECT_EQ(Duskfall_AIStateMachine("", eight).getStateCount(), 8);
}

} // namespace
