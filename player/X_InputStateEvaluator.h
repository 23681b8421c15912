#pragma once

// One body half's choice of action: a machine over a fixed set of input states, each of a kind that says how this
// half treats it, with a matrix of which state may follow which while the running one has not finished. The
// evaluator runs two of them, lower and upper body, over the same state objects; each half chooses only among the
// states the other half allows (evaluate fills the row the other half selects from). The machine observes its
// states. Main thread only.

#include <cstdint>
#include <vector>

class O_MemoryFile;

class X_InputStateEvaluator
{
public:
    // No animation state chosen or running: the largest int32.
    static constexpr std::int32_t kNoAnimationState = 2147483647;

    enum class StateKind : std::int32_t
    {
        // Asked; of all allowed, only the highest index stays allowed.
        Owned = 0,
        // Always allowed, never asked in evaluate.
        Common = 1,
        // Always allowed; chosen also while active (entered by the other half).
        Follower = 2,
        // Asked, not exclusive.
        FullBody = 3,
    };

    using BitRow = std::vector<bool>;

    // An input state: asked whether it wants to run (and with which animation state), told when it is entered,
    // resumed, left and when its animation finished. Lives by value in its owner; not deleted through this.
    class StateBase
    {
    public:
        StateBase() = default;
        StateBase(const StateBase&) = delete;
        StateBase& operator=(const StateBase&) = delete;

        // Chunk 0, version 1: finished, active, animation state. load refuses another version, a short chunk or
        // an animation state outside the pair table with O_MemoryFileException_WrongChunk naming the file, the
        // byte and the class; nothing changes then.
        virtual void load(O_MemoryFile& file);
        virtual void save(O_MemoryFile& file);
        // Writes animationState only when it answers true.
        virtual bool evaluate(std::int32_t& animationState) = 0;
        virtual bool isInterruptible() = 0;
        virtual void enter(std::int32_t animationState);
        virtual void leave(std::int32_t animationState);
        virtual void resume(std::int32_t animationState);
        virtual void onAnimationFinished(std::int32_t animationState);
        virtual void reset();

        bool isFinished() const { return m_finished; }
        bool isActive() const { return m_active; }
        std::int32_t getAnimationState() const { return m_animationState; }

    protected:
        ~StateBase() = default;
        // The name errors give.
        virtual const char* getClassName() const { return "X_InputStateEvaluator::StateBase"; }

    private:
        bool m_finished = false;
        bool m_active = false;
        std::int32_t m_animationState = 0;
    };

    X_InputStateEvaluator() = default;
    X_InputStateEvaluator(const X_InputStateEvaluator&) = delete;
    X_InputStateEvaluator& operator=(const X_InputStateEvaluator&) = delete;

    // deinit, then count states, no transitions; sizes every table now, so nothing allocates afterwards.
    void init(int count);
    void deinit();
    // Back to index 0 with no animation state; the tables stay.
    void reset();

    void setOwnedState(int index, StateBase* state) { setState(index, state, StateKind::Owned); }
    void setCommonState(int index, StateBase* state) { setState(index, state, StateKind::Common); }
    void setFollowerState(int index, StateBase* state) { setState(index, state, StateKind::Follower); }
    void setFullBodyState(int index, StateBase* state) { setState(index, state, StateKind::FullBody); }
    StateBase* getState(int index) const { return m_states[static_cast<std::size_t>(index)]; }
    StateBase* getCurrentState() const { return getState(m_currentIndex); }
    StateBase* getNextState() const { return getState(m_nextIndex); }
    int getStateCount() const { return m_stateCount; }
    bool isOwnedState(int index) const { return kindOf(index) == StateKind::Owned; }
    bool isFollowerState(int index) const { return kindOf(index) == StateKind::Follower; }
    bool isFullBodyState(int index) const { return kindOf(index) == StateKind::FullBody; }
    void allowTransition(int from, int to);
    void forbidTransition(int from, int to);
    bool isTransitionAllowed(int from, int to) const;

    // One bit per state into allowed (sized to the state count): what this half lets the other choose.
    void evaluate(BitRow& allowed);
    // Chooses among the states the other half allows; the highest qualifying index wins.
    void select(const BitRow& allowed);
    void commit();
    void enterCurrent();
    void resumeCurrent();
    void leaveCurrent();
    // Unless the running state only follows the other half.
    void notifyAnimationFinished();

    bool isInitialized() const { return m_initialized; }
    bool hasSelection() const { return m_hasSelection; }
    int getCurrentIndex() const { return m_currentIndex; }
    int getNextIndex() const { return m_nextIndex; }
    std::int32_t getNextAnimationState() const { return m_nextAnimationState; }
    std::int32_t getCurrentAnimationState() const { return m_currentAnimationState; }

    // Chunk 0, version 1: the selection and both indices and animation states. The kinds, states and matrix are
    // rebuilt by init, not saved. load refuses another version, a short chunk, an index outside the states or an
    // animation state outside the pair table (O_MemoryFileException_WrongChunk naming file, byte and class),
    // changing nothing.
    void load(O_MemoryFile& file);
    void save(O_MemoryFile& file) const;
    // The transition matrix through X_Dump.
    void dump() const;

private:
    void setState(int index, StateBase* state, StateKind kind);
    StateKind kindOf(int index) const { return m_kinds[static_cast<std::size_t>(index)]; }

    bool m_initialized = false;
    bool m_hasSelection = false;
    std::int32_t m_nextIndex = 0;
    std::int32_t m_nextAnimationState = kNoAnimationState;
    std::int32_t m_currentIndex = 0;
    std::int32_t m_currentAnimationState = kNoAnimationState;
    std::int32_t m_stateCount = 0;
    std::vector<StateKind> m_kinds;
    std::vector<StateBase*> m_states;
    std::vector<BitRow> m_transitions;
};

// A saved animation state this game can play: one of the pair table's indices, or none.
bool isLoadableAnimationState(std::int32_t animationState);
// Opens chunk 0 of version 1 holding at least bytes more; anything else is refused naming the file, the byte and
// the class. Returns the chunk's position.
unsigned openInputStateChunk(O_MemoryFile& file, const char* className, unsigned bytes);
// Inside an open chunk that began at byte at: at least bytes more, or the same refusal.
void requireInputStateBytes(O_MemoryFile& file, const char* className, unsigned at, unsigned bytes);
