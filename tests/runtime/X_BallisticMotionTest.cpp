/*
 * Runs X_BallisticMotion through a table of short scripts and compares its acceleration, velocity,
 * flags and step displacements with values worked out by hand. The second half writes the motion's
 * chunk inside an owner's chunk, saves it to a real file and loads it back. Good chunks must
 * restore all but the active flag and leave the reader just behind the chunk. Damaged ones must
 * throw an exception that names the file and the bad field, with the motion left as it was.
 */
#include "runtime/X_BallisticMotion.h"

#include "tests/support/ScratchDir.h"

#include "messages/X_TimeUpdate.h"

#include "O_Exception.h"
#include "O_MemoryFile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace {

using V3 = M_Vector3Template<float>;

// Points down the y axis, so in the cases below a negative y velocity moves with the acceleration
// and a positive one against it.
const V3 kGravity(0, -9.81f, 0);

void ballisticMotionExpectNear(const V3& actual, const V3& expected, const std::string& what)
{
    EXPECT_NEAR(actual.x, expected.x, 1e-5f) << what;
    EXPECT_NEAR(actual.y, expected.y, 1e-5f) << what;
    EXPECT_NEAR(actual.z, expected.z, 1e-5f) << what;
}

// Steps the motion by dt and keeps the displacement.
void stepBy(X_BallisticMotion& m, float dt, std::vector<V3>& displacements)
{
    // Preset to a value no case expects, so a step that fails to write its result is noticed.
    V3 d(99, 99, 99);
    m.step(d, X_TimeUpdate(dt, 0.0f, 1.0f));
    displacements.push_back(d);
}

// One script and the state it must end in. Each script gets a new motion, which is active and at
// rest, and has to add one displacement per step it takes.
struct BallisticMotionCase
{
    const char* what;
    std::function<void(X_BallisticMotion&, std::vector<V3>&)> run;
    V3 acceleration;
    V3 velocity;
    bool grounded;
    bool active;
    std::vector<V3> displacements;
};

// The cases pin three rules. A step moves by v·dt + a·dt²/2 and then adds a·dt to the velocity.
// Clear and start behave differently on an active and an inactive motion. Leaving the ground
// cancels a velocity that points along the acceleration.
TEST(XBallisticMotionTest, stepsClearStartAndGroundedRuleGiveTheWorkedValues)
{
    const BallisticMotionCase cases[] = {
        {"a new motion is active and at rest", [](X_BallisticMotion&, std::vector<V3>&) {}, {}, {}, false, true, {}},
        {"dt 0 moves nothing and keeps the velocity",
         [](X_BallisticMotion& m, std::vector<V3>& d) {
             // Start comes before the velocity is set, because starting an active motion resets
             // the velocity to zero.
             m.start(kGravity);
             m.setVelocity(V3(1, 2, 3));
             stepBy(m, 0.0f, d);
         },
         kGravity,
         {1, 2, 3},
         false,
         true,
         {{0, 0, 0}}},
        {"two half-second steps from rest: exact for constant acceleration",
         [](X_BallisticMotion& m, std::vector<V3>& d) {
             // The first step falls 9.81 * 0.25 / 2 = 1.22625 and ends at speed 4.905. The second
             // falls 4.905 * 0.5 + 1.22625 = 3.67875. Together that is 4.905, the same as one full
             // second in a single step.
             m.start(kGravity);
             stepBy(m, 0.5f, d);
             stepBy(m, 0.5f, d);
         },
         kGravity,
         {0, -9.81f, 0},
         false,
         true,
         {{0, -1.22625f, 0}, {0, -3.67875f, 0}}},
        {"an inactive motion still steps with what it holds",
         [](X_BallisticMotion& m, std::vector<V3>& d) {
             // Clear deactivates the new motion, and the setters do not wake it. The step then
             // gives (1, 0, 0) + (0, 0, 2) / 2 = (1, 0, 1) and the velocity (1, 0, 2).
             m.clear();
             m.setAcceleration(V3(0, 0, 2));
             m.setVelocity(V3(1, 0, 0));
             stepBy(m, 1.0f, d);
         },
         {0, 0, 2},
         {1, 0, 2},
         false,
         false,
         {{1, 0, 1}}},
        {"clearing an active motion zeroes it and deactivates it",
         [](X_BallisticMotion& m, std::vector<V3>&) {
             // Every value is made non-zero first, so that each one can be seen to be reset.
             m.start(kGravity);
             m.setVelocity(V3(1, 2, 3));
             m.setGrounded(true);
             m.clear();
         },
         {},
         {},
         false,
         false,
         {}},
        {"clearing an inactive motion keeps its values",
         [](X_BallisticMotion& m, std::vector<V3>&) {
             // The first clear only makes the motion inactive. The second finds it so and must
             // leave the acceleration, velocity and grounded flag alone.
             m.clear();
             m.setAcceleration(kGravity);
             m.setVelocity(V3(1, 2, 3));
             m.setGrounded(true);
             m.clear();
         },
         kGravity,
         {1, 2, 3},
         true,
         false,
         {}},
        {"start after clear keeps the velocity the inactive motion held",
         [](X_BallisticMotion& m, std::vector<V3>&) {
             // Unlike on an active motion, start keeps the velocity here, so a caller can set it
             // before starting.
             m.clear();
             m.setVelocity(V3(4, 0, 0));
             m.start(kGravity);
         },
         kGravity,
         {4, 0, 0},
         false,
         true,
         {}},
        {"start on an active motion starts from rest",
         [](X_BallisticMotion& m, std::vector<V3>&) {
             m.setVelocity(V3(4, 0, 0));
             // Set so that the expected false shows start resetting the grounded flag along with
             // the velocity.
             m.setGrounded(true);
             m.start(kGravity);
         },
         kGravity,
         {},
         false,
         true,
         {}},
        {"leaving the ground while moving with the acceleration stops",
         [](X_BallisticMotion& m, std::vector<V3>&) {
             // The dot product of velocity and acceleration is -2 * -9.81 = 19.62, which is
             // positive, so the whole velocity goes to zero, the sideways 1 included. The flag was
             // already false: the rule acts on the call, not on a change of the flag.
             m.start(kGravity);
             m.setVelocity(V3(1, -2, 0));
             m.setGrounded(false);
         },
         kGravity,
         {},
         false,
         true,
         {}},
        {"leaving the ground with a velocity perpendicular to the acceleration keeps it",
         [](X_BallisticMotion& m, std::vector<V3>&) {
             // The dot product is exactly 0 here, so only a value strictly above zero may stop the
             // motion.
             m.start(kGravity);
             m.setVelocity(V3(3, 0, 0));
             m.setGrounded(false);
         },
         kGravity,
         {3, 0, 0},
         false,
         true,
         {}},
        {"a jump (against the acceleration) keeps its velocity",
         [](X_BallisticMotion& m, std::vector<V3>&) {
             // The dot product is 5 * -9.81, which is negative, so the jump survives leaving the
             // ground.
             m.start(kGravity);
             m.setVelocity(V3(0, 5, 0));
             m.setGrounded(false);
         },
         kGravity,
         {0, 5, 0},
         false,
         true,
         {}},
        {"landing never changes the velocity",
         [](X_BallisticMotion& m, std::vector<V3>&) {
             // The same velocity that is cancelled on leaving the ground must survive when the
             // flag is set to true.
             m.start(kGravity);
             m.setVelocity(V3(1, -2, 0));
             m.setGrounded(true);
         },
         kGravity,
         {1, -2, 0},
         true,
         true,
         {}},
    };
    for (const BallisticMotionCase& c : cases) {
        X_BallisticMotion m;
        std::vector<V3> displacements;
        c.run(m, displacements);
        ballisticMotionExpectNear(m.getAcceleration(), c.acceleration, std::string(c.what) + ": acceleration");
        ballisticMotionExpectNear(m.getVelocity(), c.velocity, std::string(c.what) + ": velocity");
        EXPECT_EQ(m.isGrounded(), c.grounded) << c.what;
        EXPECT_EQ(m.isActive(), c.active) << c.what;
        // Fatal, because the loop below indexes both lists by the size of the first.
        ASSERT_EQ(displacements.size(), c.displacements.size()) << c.what;
        for (std::size_t i = 0; i < displacements.size(); ++i) {
            ballisticMotionExpectNear(displacements[i], c.displacements[i],
                                      std::string(c.what) + ": step " + std::to_string(i));
        }
    }
}

// The motion's chunk written inside an owner's chunk, saved to a file and read back from it, as a save game
// does.
class SavedMotion
{
public:
    // The callback writes the inner chunk, so a test can supply a proper or a damaged one. The
    // number 1234 after it belongs to the owner and shows later whether the load stopped at the
    // right byte.
    explicit SavedMotion(const std::function<void(O_MemoryFile&)>& writeChunk)
    {
        O_MemoryFile out;
        out.createChunk(0x42, 1);
        writeChunk(out);
        out << 1234;
        out.closeChunk();
        m_path = (m_dir.path() / "motion.sav").string();
        // A constructor cannot use the fatal ASSERT macros, so a failed save is recorded here and
        // the test goes on.
        EXPECT_EQ(out.save(m_path.c_str()), 1);
    }

    // Opens the owner's chunk, loads the motion, and reads what the owner wrote after it.
    int loadInto(X_BallisticMotion& m) const
    {
        // Reads from a newly opened file on each call, so calls do not affect one another. If the
        // load throws, the exception goes on to the caller and no number is returned.
        O_MemoryFile in(m_path.c_str());
        in.openChunk(0x42);
        m.load(in);
        int after = 0;
        in >> after;
        // Equals 1234 only if the load consumed the motion's chunk exactly, neither less nor more.
        return after;
    }

    const std::string& path() const { return m_path; }

private:
    // Held as a member so that the directory lives as long as the path that points into it.
    ScratchDir m_dir;
    std::string m_path;
};

TEST(XBallisticMotionTest, saveAndLoadRestoreEverythingButActive)
{
    X_BallisticMotion saved;
    saved.start(kGravity);
    saved.setVelocity(V3(1, 2, 3));
    saved.setGrounded(true);
    const SavedMotion file([&saved](O_MemoryFile& f) { saved.save(f); });

    X_BallisticMotion loaded;
    // The saved motion is active and this one is not, so the final check shows that loading leaves
    // the active flag to its owner.
    loaded.clear();
    EXPECT_EQ(file.loadInto(loaded), 1234);
    EXPECT_EQ(loaded.getAcceleration(), kGravity);
    EXPECT_EQ(loaded.getVelocity(), V3(1, 2, 3));
    EXPECT_TRUE(loaded.isGrounded());
    EXPECT_FALSE(loaded.isActive());
}

// Each case writes one kind of damage and expects a message fragment for it. The motion's earlier
// state must survive, even when the fields before the bad one were readable.
TEST(XBallisticMotionTest, aChunkOfAnotherLayoutIsRefusedAndChangesNothing)
{
    struct Broken
    {
        const char* what;
        std::function<void(O_MemoryFile&)> write;
        const char* text;
    };
    // With the acceleration at byte 24, three floats put the velocity at 36 and the grounded flag
    // at 48. The byte in a message is that of the failing component, not the start of its vector.
    const Broken cases[] = {
        {"short chunk",
         [](O_MemoryFile& f) {
             f.createChunk(0, 1);
             // The flag is left out. The owner's number still follows in the file, yet the message
             // counts 0 bytes left, so the limit is the end of the motion's own chunk.
             f << V3(5, 5, 5) << V3(6, 6, 6);
             f.closeChunk();
         },
         "ballistic-motion chunk 0x0: grounded flag at byte 48 does not fit in the 0 bytes left"},
        {"version 2",
         [](O_MemoryFile& f) {
             // The contents are complete and valid, so the version alone must cause the refusal.
             f.createChunk(0, 2);
             f << V3(5, 5, 5) << V3(6, 6, 6) << false;
             f.closeChunk();
         },
         "version 2"},
        {"version 0",
         [](O_MemoryFile& f) {
             f.createChunk(0, 0);
             f << V3(5, 5, 5) << V3(6, 6, 6) << false;
             f.closeChunk();
         },
         "version 0"},
        // The owner's chunk header and the motion's come first: the acceleration stands at byte 24.
        {"an acceleration beyond any level",
         [](O_MemoryFile& f) {
             f.createChunk(0, 1);
             // The bad value is the y component, one float into the acceleration: 24 + 4 = 28.
             f << V3(0, -1e30f, 0) << V3(6, 6, 6) << false;
             f.closeChunk();
         },
         "ballistic-motion chunk 0x0: acceleration at byte 28 holds -1e+30"},
        {"a velocity not a number after a good acceleration",
         [](O_MemoryFile& f) {
             f.createChunk(0, 1);
             // The bad value is the z component of the velocity: 36 + 8 = 44. The acceleration
             // before it is fine and must still not be taken over.
             f << V3(5, 5, 5) << V3(6, 6, std::nanf("")) << false;
             f.closeChunk();
         },
         "velocity at byte 44 holds nan"},
        {"a grounded flag other than 0 or 1",
         [](O_MemoryFile& f) {
             f.createChunk(0, 1);
             f << V3(5, 5, 5) << V3(6, 6, 6);
             // Written as a raw byte, since a bool could not carry 255.
             f.writeU8(0xFF);
             f.closeChunk();
         },
         "grounded flag at byte 48 holds 255, expected 0 to 1"},
    };
    for (const Broken& c : cases) {
        const SavedMotion file(c.write);
        X_BallisticMotion m;
        // A state that shares no value with the fives and sixes in the chunks, so even a partly
        // applied load would show.
        m.start(kGravity);
        m.setVelocity(V3(1, 2, 3));
        m.setGrounded(true);
        std::string text;
        try {
            file.loadInto(m);
            // Reached only if the load accepts the chunk. It records the failure without leaving
            // the loop, so the other cases still run.
            ADD_FAILURE() << c.what << ": nothing was thrown";
        } catch (O_Exception* e) {
            // The exception is thrown as a pointer and caught by its base type, so the cast checks
            // that it really is the file kind.
            EXPECT_NE(dynamic_cast<O_MemoryFileException*>(e), nullptr) << c.what;
            text = e->getErrorMessage();
        }
        EXPECT_NE(text.find(file.path()), std::string::npos) << c.what << ": " << text;
        EXPECT_NE(text.find(c.text), std::string::npos) << c.what << ": " << text;
        EXPECT_EQ(m.getAcceleration(), kGravity) << c.what;
        EXPECT_EQ(m.getVelocity(), V3(1, 2, 3)) << c.what;
        EXPECT_TRUE(m.isGrounded()) << c.what;
        EXPECT_TRUE(m.isActive()) << c.what;
    }
}

} // namespace
