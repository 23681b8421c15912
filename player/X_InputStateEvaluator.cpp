/*
 * Keeps one machine's kinds, transition matrix and current and next choice, and the flags and
 * saving its input states share. A round has fixed steps: evaluate fills a row of bits from the
 * states' answers, select turns a row into a next index and animation state, and commit makes
 * those current. None of the three tells a state that it starts or stops. The caller does that
 * with leaveCurrent before commit and enterCurrent or resumeCurrent after it, because those act on
 * the current index. Loading reads and checks into locals first and assigns last.
 */
#include "player/X_InputStateEvaluator.h"

#include "characters/X_AnimationPairTable.h"
#include "messages/X_Dump.h"
#include "messages/X_SavedNumbers.h"

#include "O_ChunkVersions.h"
#include "O_Exception.h"
#include "O_MemoryFile.h"
#include "O_String.h"

#include <string>

namespace {
constexpr unsigned kInputStateChunk = 0;
// Shared by the base state's chunk and the machine's, and openInputStateChunk accepts no other, so
// a new layout for one of them changes the version demanded of both.
constexpr unsigned kInputStateVersion = 1;
constexpr const char* kMachineClass = "X_InputStateEvaluator";
// hasSelection, then four uint32.
constexpr unsigned kMachineBytes = 1 + 4 * 4;
// finished, active, animation state.
constexpr unsigned kStateBaseBytes = 1 + 1 + 4;
} // namespace

// The count itself is already outside. With a count of 50, 0 to 49 pass and 50 and -1 fail, while
// kNoAnimationState passes by the first test.
bool isLoadableAnimationState(std::int32_t animationState)
{
    return animationState == X_InputStateEvaluator::kNoAnimationState ||
           (animationState >= 0 && animationState < X_AnimationPairTable::kAnimationCount);
}

// The position is taken before the chunk is opened, so the result and the error text name where
// the chunk begins. A bytes of 0 leaves only the check of number and version, for a caller whose
// parts check their own size.
unsigned openInputStateChunk(O_MemoryFile& file, const char* className, unsigned bytes)
{
    const unsigned at = file.getPosition();
    // Another layout read as this one would steer the character from garbage.
    O_ChunkVersions::only(kInputStateVersion)
        .open<O_MemoryFileException_WrongChunk>(file, kInputStateChunk, O_STR("%s chunk", className));
    requireInputStateBytes(file, className, at, bytes);
    return at;
}

void requireInputStateBytes(O_MemoryFile& file, const char* className, unsigned at, unsigned bytes)
{
    // Exactly bytes left is enough. Testing before the first read keeps a short chunk from filling
    // only some of the values.
    if (file.getBytesLeft() < bytes) {
        O_Exception::raise<O_MemoryFileException_WrongChunk>(
            "%s: %s chunk at byte %u, version %u, is short: %u bytes left, %u needed", file.getFilename(), className,
            at, file.getVersion(), file.getBytesLeft(), bytes);
    }
}

// ---- StateBase

void X_InputStateEvaluator::StateBase::load(O_MemoryFile& file)
{
    const unsigned at = openInputStateChunk(file, getClassName(), kStateBaseBytes);
    const std::string subject = std::string(getClassName()) + " chunk";
    X_SavedValues<O_MemoryFileException_WrongChunk> values(file, subject.c_str());
    const bool finished = values.readFlag("finished flag");
    const bool active = values.readFlag("active flag");
    unsigned animationState = 0;
    file >> animationState;
    // The value was saved as unsigned; the cast back turns a stored 4294967295 into -1, which is
    // refused here.
    if (!isLoadableAnimationState(static_cast<std::int32_t>(animationState))) {
        O_Exception::raise<O_MemoryFileException_WrongChunk>(
            "%s: %s chunk at byte %u has animation state %d, outside the pair table", file.getFilename(),
            getClassName(), at, static_cast<std::int32_t>(animationState));
    }
    file.skipChunk();
    // Assigned only after the last read and check, so a throw above leaves the state as it was.
    m_finished = finished;
    m_active = active;
    m_animationState = static_cast<std::int32_t>(animationState);
}

void X_InputStateEvaluator::StateBase::save(O_MemoryFile& file)
{
    // Two flags and a four-byte animation state make the 6 bytes that load asks for, in the order
    // it reads them.
    file.createChunk(kInputStateChunk, kInputStateVersion);
    file << m_finished << m_active << static_cast<unsigned>(m_animationState);
    file.closeChunk();
}

// Clears a finish left over from an earlier run, since leave does not.
void X_InputStateEvaluator::StateBase::enter(std::int32_t animationState)
{
    m_finished = false;
    m_animationState = animationState;
    m_active = true;
}

// The animation state goes back to 0, not to kNoAnimationState, so only isActive tells a left
// state from one running animation state 0. The finished flag stays until the next enter, resume
// or reset.
void X_InputStateEvaluator::StateBase::leave(std::int32_t)
{
    m_animationState = 0;
    m_active = false;
}

// The state plays on: the active flag and the animation state stay as enter set them, and the
// argument is not recorded.
void X_InputStateEvaluator::StateBase::resume(std::int32_t)
{
    m_finished = false;
}

void X_InputStateEvaluator::StateBase::onAnimationFinished(std::int32_t)
{
    m_finished = true;
}

void X_InputStateEvaluator::StateBase::reset()
{
    m_finished = false;
    m_active = false;
    m_animationState = 0;
}

// ---- the machine

void X_InputStateEvaluator::init(int count)
{
    // Without this a second init would keep the old indices and selection, which the lines below
    // do not touch.
    deinit();
    m_initialized = true;
    m_stateCount = count;
    const auto size = static_cast<std::size_t>(count);
    m_kinds.assign(size, StateKind::Owned);
    // The slots start as null and evaluate and select call through them unchecked, so each index
    // needs its state before the first round.
    m_states.assign(size, nullptr);
    // One row per state left, one bit per state that may follow: 11 states give 11 rows of 11
    // bits.
    m_transitions.assign(size, BitRow(size, false));
}

void X_InputStateEvaluator::deinit()
{
    if (!m_initialized) {
        return;
    }
    m_initialized = false;
    m_stateCount = 0;
    m_currentIndex = 0;
    m_currentAnimationState = kNoAnimationState;
    m_hasSelection = false;
    m_nextIndex = 0;
    m_nextAnimationState = kNoAnimationState;
    m_kinds.clear();
    m_states.clear();
    m_transitions.clear();
}

// No state is told. One that is running keeps its active flag until the caller leaves or resets
// it.
void X_InputStateEvaluator::reset()
{
    m_hasSelection = false;
    m_nextIndex = 0;
    m_nextAnimationState = kNoAnimationState;
    m_currentIndex = 0;
    m_currentAnimationState = kNoAnimationState;
}

// The index is not checked: it must lie in 0 to count - 1, and init must have run. A later init
// wipes the entry.
void X_InputStateEvaluator::setState(int index, StateBase* state, StateKind kind)
{
    m_states[static_cast<std::size_t>(index)] = state;
    m_kinds[static_cast<std::size_t>(index)] = kind;
}

// One direction only: allowing 2 to 5 says nothing about 5 to 2.
void X_InputStateEvaluator::allowTransition(int from, int to)
{
    m_transitions[static_cast<std::size_t>(from)][static_cast<std::size_t>(to)] = true;
}

void X_InputStateEvaluator::forbidTransition(int from, int to)
{
    m_transitions[static_cast<std::size_t>(from)][static_cast<std::size_t>(to)] = false;
}

bool X_InputStateEvaluator::isTransitionAllowed(int from, int to) const
{
    return m_transitions[static_cast<std::size_t>(from)][static_cast<std::size_t>(to)];
}

// Writes each bit whatever it held before, so the row needs no clearing, but it must already hold
// m_stateCount bits.
void X_InputStateEvaluator::evaluate(BitRow& allowed)
{
    // The states are asked for their wish only; what they would play is not kept here.
    std::int32_t scratch = kNoAnimationState;
    StateBase* current = getCurrentState();
    int lastOwned = -1;
    for (int i = 0; i < m_stateCount; ++i) {
        const auto bit = static_cast<std::size_t>(i);
        const StateKind kind = kindOf(i);
        if (kind == StateKind::Common || kind == StateKind::Follower) {
            allowed[bit] = true;
            continue;
        }
        // An interruptible current state makes the matrix irrelevant: each Owned or FullBody state
        // is simply asked.
        if (current->isInterruptible()) {
            allowed[bit] = getState(i)->evaluate(scratch);
        } else if (i == m_currentIndex) {
            // The running state keeps its bit without being asked and without a matrix entry to
            // itself.
            allowed[bit] = true;
        } else if (isTransitionAllowed(m_currentIndex, i)) {
            allowed[bit] = getState(i)->evaluate(scratch);
        } else {
            allowed[bit] = false;
        }
        // Example: Owned states 3 and 5 both get a bit. At 3 lastOwned becomes 3; at 5 bit 3 is
        // cleared and lastOwned becomes 5. The running state can lose its bit to a higher Owned
        // one in the same way.
        if (allowed[bit] && kind == StateKind::Owned) {
            if (lastOwned >= 0) {
                allowed[static_cast<std::size_t>(lastOwned)] = false;
            }
            lastOwned = i;
        }
    }
}

// Walks all indices upward without stopping at a yes, so a later one overwrites an earlier one. If
// nothing qualifies, hasSelection stays false and the next index equals the current one, but the
// next animation state is none.
void X_InputStateEvaluator::select(const BitRow& allowed)
{
    m_hasSelection = false;
    m_nextIndex = m_currentIndex;
    m_nextAnimationState = kNoAnimationState;
    for (int i = 0; i < m_stateCount; ++i) {
        // A state entered in this loop's evaluate may change whether the running one lets go.
        if (!getCurrentState()->isInterruptible() && !isTransitionAllowed(m_currentIndex, i)) {
            // This holds for the running state too: without a matrix entry to itself it is not
            // asked again, and if nothing else qualifies it runs on.
            continue;
        }
        if (!allowed[static_cast<std::size_t>(i)]) {
            continue;
        }
        StateBase* state = getState(i);
        // The answer goes straight into m_nextAnimationState. A state that refuses must leave the
        // argument alone, or a refusal at 8 would spoil the choice already made at 3.
        const bool answer = state->evaluate(m_nextAnimationState);
        if (kindOf(i) == StateKind::Follower && state->isActive()) {
            m_nextIndex = i;
            // An active follower is taken even when it refuses; its own animation state then fills
            // in, so this half joins what is already running.
            if (!answer) {
                m_nextAnimationState = state->getAnimationState();
            }
            m_hasSelection = true;
        } else if (answer) {
            m_nextIndex = i;
            m_hasSelection = true;
        }
    }
}

// Clears the selection flag, so a caller that needs hasSelection reads it first. The next index
// and animation state keep their values until the following select.
void X_InputStateEvaluator::commit()
{
    m_currentAnimationState = m_nextAnimationState;
    m_currentIndex = m_nextIndex;
    m_hasSelection = false;
}

void X_InputStateEvaluator::enterCurrent()
{
    getCurrentState()->enter(m_currentAnimationState);
}

void X_InputStateEvaluator::resumeCurrent()
{
    getCurrentState()->resume(m_currentAnimationState);
}

void X_InputStateEvaluator::leaveCurrent()
{
    getCurrentState()->leave(m_currentAnimationState);
}

// The kind is this machine's own: a state that is Follower here but Owned in the other machine can
// still be told through that one.
void X_InputStateEvaluator::notifyAnimationFinished()
{
    if (kindOf(m_currentIndex) != StateKind::Follower) {
        getCurrentState()->onAnimationFinished(m_currentAnimationState);
    }
}

void X_InputStateEvaluator::save(O_MemoryFile& file) const
{
    file.createChunk(kInputStateChunk, kInputStateVersion);
    // One flag and four values make 17 bytes, the next pair before the current pair, as load reads
    // them.
    file << m_hasSelection << static_cast<unsigned>(m_nextIndex) << static_cast<unsigned>(m_nextAnimationState)
         << static_cast<unsigned>(m_currentIndex) << static_cast<unsigned>(m_currentAnimationState);
    file.closeChunk();
}

void X_InputStateEvaluator::load(O_MemoryFile& file)
{
    const unsigned at = openInputStateChunk(file, kMachineClass, kMachineBytes);
    const bool hasSelection =
        X_SavedValues<O_MemoryFileException_WrongChunk>(file, "X_InputStateEvaluator chunk").readFlag("selection flag");
    unsigned values[4] = {};
    file >> values[0] >> values[1] >> values[2] >> values[3];
    const auto nextIndex = static_cast<std::int32_t>(values[0]);
    const auto nextAnimationState = static_cast<std::int32_t>(values[1]);
    const auto currentIndex = static_cast<std::int32_t>(values[2]);
    const auto currentAnimationState = static_cast<std::int32_t>(values[3]);
    // A saved index picks the state every later call goes to.
    for (const std::int32_t index : {nextIndex, currentIndex}) {
        // Checked against the states this machine has now, so init must come first: with 0 states
        // even index 0 is refused.
        if (index < 0 || index >= m_stateCount) {
            O_Exception::raise<O_MemoryFileException_WrongChunk>(
                "%s: %s chunk at byte %u has state index %d, the machine has %d states", file.getFilename(),
                kMachineClass, at, index, m_stateCount);
        }
    }
    // kNoAnimationState passes, as it must: a machine saved before its first selection holds it in
    // both fields.
    for (const std::int32_t animationState : {nextAnimationState, currentAnimationState}) {
        if (!isLoadableAnimationState(animationState)) {
            O_Exception::raise<O_MemoryFileException_WrongChunk>(
                "%s: %s chunk at byte %u has animation state %d, outside the pair table", file.getFilename(),
                kMachineClass, at, animationState);
        }
    }
    file.skipChunk();
    m_hasSelection = hasSelection;
    m_nextIndex = nextIndex;
    m_nextAnimationState = nextAnimationState;
    m_currentIndex = currentIndex;
    m_currentAnimationState = currentAnimationState;
}

// A row is the state being left and a column the one that would follow; X marks an allowed step.
void X_InputStateEvaluator::dump() const
{
    X_Dump::printf("  ");
    for (int i = 0; i < m_stateCount; ++i) {
        X_Dump::printf("%d", i);
    }
    X_Dump::printf("\n\n");
    for (int from = 0; from < m_stateCount; ++from) {
        X_Dump::printf("%d ", from);
        for (int to = 0; to < m_stateCount; ++to) {
            X_Dump::printf("%s", isTransitionAllowed(from, to) ? "X" : " ");
        }
        X_Dump::printf("\n");
    }
    X_Dump::printf("\n");
}
