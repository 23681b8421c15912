/*
 * Checks how an animation set is read from script text, looked up, resolved through reverts and
 * merged with another set. Small helpers write the blocks as strings, readSet wraps them in [Set]
 * and builds the set from an in-memory script, so no files are needed. The tests then go from an
 * animation number to a position with findAnimation, and from the position to the entry with
 * getAnimation. Broken bodies take the same path, but their exception is caught and compared by
 * class and text.
 */
#include "shareddb/X_SharedDBAnimationSet.h"
#include "tests/shareddb/SharedDBTestSupport.h"

#include "O_Script.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {
// Writes two sibling blocks, since the properties belong to the [animation] block just before
// them. The argument lands inside [properties], which is where nested [movement] and [message]
// blocks go. animation(3) gives index = 3 and Filename = a3.kf with empty properties.
std::string animation(int index, const std::string& properties = "")
{
    return "[animation]\n{\nindex = " + std::to_string(index) + "\nFilename = a" + std::to_string(index) +
           ".kf\n}\n[properties]\n{\n" + properties + "}\n";
}

// Makes the number `from` stand for `to`, which may be an animation or the `from` of another
// revert.
std::string revert(int from, int to)
{
    return "[revert]\n{\nfrom = " + std::to_string(from) + "\nto = " + std::to_string(to) + "\n}\n";
}

// A set read from the block [Set] of an in-memory script.
std::unique_ptr<X_SharedDBAnimationSet> readSet(O_Script& script)
{
    // The constructor reads from the block the lock has entered, so the lock must be taken first
    // and live until the set is built.
    O_ScriptLock lock(script, "Set");
    return std::make_unique<X_SharedDBAnimationSet>(&script);
}

// The script is local here and ends on return, so the set outlives it. Use the other overload when
// the script has to stay alive beside the set.
std::unique_ptr<X_SharedDBAnimationSet> readSet(const std::string& body)
{
    O_Script script("set.txt", "[Set]\n{\n" + body + "}\n");
    return readSet(script);
}

// The body mixes a [properties] with no animation before it, animations 1 and 3 with properties,
// animation 2 without, and a closing [geometry]. Two entries remain, so number 3 sits at position
// 1: positions count entries and are not the script's numbers.
TEST(XSharedDBAnimationSetTest, onlyAnimationsFollowedByPropertiesHaveEntries)
{
    const auto set = readSet("[properties]\n{\n}\n" + animation(1) + "[animation]\n{\nindex = 2\nFilename = a.kf\n}\n" +
                             animation(3) + "[geometry]\n{\n}\n");
    ASSERT_EQ(set->getAnimationCount(), 2);
    int position = -1;
    EXPECT_TRUE(set->findAnimation(position, 1));
    EXPECT_EQ(position, 0);
    EXPECT_TRUE(set->findAnimation(position, 3));
    EXPECT_EQ(position, 1);
    // Preset to a value no lookup here would give, to show that a failed search leaves the
    // caller's position untouched.
    position = 9;
    EXPECT_FALSE(set->findAnimation(position, 2)) << "an animation without properties has no entry";
    EXPECT_EQ(position, 9);
    EXPECT_EQ(set->getAnimation(1)->getIndex(), 3);

    // Both blocks numbered 4 stay as entries, at positions 0 and 1, but the lookup by number leads
    // to the last one read.
    const auto twice = readSet(animation(4) + animation(4));
    EXPECT_EQ(twice->getAnimationCount(), 2);
    EXPECT_TRUE(twice->findAnimation(position, 4));
    EXPECT_EQ(position, 1) << "the later animation of one number takes over";

    // A null script is accepted and gives a set with no animations and no reverts.
    const X_SharedDBAnimationSet empty(nullptr);
    EXPECT_EQ(empty.getAnimationCount(), 0);
    EXPECT_TRUE(empty.getRevertMap().empty());
}

TEST(XSharedDBAnimationSetTest, revertChainsLeadToTheirAnimation)
{
    // Number 6 leads to 5 and 5 leads to 1, so both resolve to 1. A number without a revert, such
    // as 42, comes back unchanged, whether or not an animation has it.
    const auto set = readSet(animation(1) + revert(5, 1) + revert(6, 5));
    EXPECT_EQ(set->resolveRevert(6), 1);
    EXPECT_EQ(set->resolveRevert(5), 1);
    EXPECT_EQ(set->resolveRevert(42), 42);
    // findAnimation follows the reverts itself, so callers need not call resolveRevert first. Both
    // numbers end at the only entry, position 0.
    for (int number : {5, 6}) {
        int position = -1;
        EXPECT_TRUE(set->findAnimation(position, number)) << number;
        EXPECT_EQ(position, 0);
    }
}

TEST(XSharedDBAnimationSetTest, movementAndMessagesAreKeptAsWritten)
{
    // The four animations are numbered 1 to 4 and sit at positions 0 to 3. They cover a movement
    // with one middle position, one with both, one with the second key written twice, and no
    // movement at all.
    const auto set = readSet(
        animation(1, "[movement]\n{\nEndPosition = (1, 2, 3)\nMiddlePosition1 = (4, 5, 6)\n}\n"
                     "[message]\n{\nFrame = 8\nString = this->A_PlaySound( \"Step\" );\n}\n"
                     "[message]\n{\nFrame = 2\nString = this->Two();\n}\n") +
        animation(2, "[movement]\n{\nMiddlePosition1 = (1,1,1)\nMiddlePosition2 = (2,2,2)\nRotation = (0,90,0)\n}\n") +
        animation(3, "[movement]\n{\nMiddlePosition1 = (1,1,1)\nMiddlePosition2 = (2,2,2)\nMiddlePosition2 = "
                     "(3,3,3)\n}\n") +
        animation(4));
    const X_SharedDBAnimationMovement* first = set->getAnimation(0)->getMovement();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->getEndPosition().z, 3.0f);
    EXPECT_EQ(first->getMiddlePosition1().x, 4.0f);
    // True needs exactly one of each middle position key: animation 1 lacks the second, and
    // animation 3 repeats it.
    EXPECT_FALSE(first->hasMiddlePositions()) << "only the first middle position given";
    EXPECT_TRUE(set->getAnimation(1)->getMovement()->hasMiddlePositions());
    EXPECT_EQ(set->getAnimation(1)->getMovement()->getRotation().y, 90.0f);
    EXPECT_FALSE(set->getAnimation(2)->getMovement()->hasMiddlePositions()) << "the second given twice";
    EXPECT_EQ(set->getAnimation(3)->getMovement(), nullptr);
    // An animation without [movement] has a null movement, but its messages object is there with a
    // count of 0, so the count can be read without a null check.
    EXPECT_EQ(set->getAnimation(3)->getMessages()->getCount(), 0);

    const X_SharedDBAnimationMessages* messages = set->getAnimation(0)->getMessages();
    ASSERT_EQ(messages->getCount(), 2);
    EXPECT_EQ(messages->getFrame(0), 8);
    EXPECT_EQ(messages->getText(0), "this->A_PlaySound( \"Step\" );");
    // Messages stay in script order and are not sorted by frame: frame 8 was written first and
    // keeps index 0.
    EXPECT_EQ(messages->getFrame(1), 2);
}

TEST(XSharedDBAnimationSetTest, eachRevertErrorFailsWithItsTextAndTheBlock)
{
    // isExpected points to an instance of isA, which lets one table hold rows that expect
    // different exception classes.
    struct Row
    {
        const char* name;
        std::string body;
        bool (*isExpected)(const O_Exception*);
        const char* fragment;
    };
    // The reported pair is the revert where the search started, not the one that closes the loop.
    // With 1 to 2, 2 to 3 and 3 to 2, number 1 lies outside the loop, yet the text names from = 1;
    // to = 2.
    const Row rows[] = {
        {"revert from an animation", animation(1) + revert(1, 2), isA<X_SharedDBException_FromAlreadyAnimation>,
         "from = 1; to = 2, FROM is already defined as an animation\n[Set]\n"},
        {"two reverts from one number", animation(1) + revert(5, 1) + revert(5, 1),
         isA<X_SharedDBException_FromAlreadyRevert>, "from = 5; to = 1, FROM is already defined as a revert\n[Set]\n"},
        {"a loop of two", animation(9) + revert(1, 2) + revert(2, 1), isA<X_SharedDBException_InfiniteLoopInRevertMap>,
         "Infinite Loop in revert blocks (check from = 1; to = 2)\n[Set]\n"},
        {"a loop further on", animation(9) + revert(1, 2) + revert(2, 3) + revert(3, 2),
         isA<X_SharedDBException_InfiniteLoopInRevertMap>, "(check from = 1; to = 2)"},
        {"a revert to nothing", animation(1) + revert(7, 9), isA<X_SharedDBException_InvalidRevertTo>,
         "from = 7; to = 9, TO is not leading to animation\n or another revert block in block\n[Set]\n"},
        {"two movements", animation(1, "[movement]\n{\n}\n[movement]\n{\n}\n"), isA<O_ScriptException_BlockCount>,
         "[movement] occurs 2 times"},
        {"a message without frame", animation(1, "[message]\n{\nString = x\n}\n"), isA<O_ScriptException_MissingKey>,
         "\"Frame\""},
        {"two geometry blocks", "[geometry]\n{\n}\n[geometry]\n{\n}\n", isA<O_ScriptException_BlockCount>,
         "[geometry]"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const O_Exception* e = failureOf([&] { readSet(row.body); });
        // Has to be an ASSERT, because the checks below read the text through this pointer.
        ASSERT_NE(e, nullptr);
        EXPECT_TRUE(row.isExpected(e)) << e->getErrorMessage();
        EXPECT_NE(std::string(e->getErrorMessage()).find(row.fragment), std::string::npos) << e->getErrorMessage();
    }
}

TEST(XSharedDBAnimationSetTest, aMergeAddsWhatTheSetDoesNotResolveAndKeepsRevertsPure)
{
    // The skeleton has animation 1 with a message, animation 2 without a movement, and a revert
    // from 4 to 1. The skin has its own 2 with a movement, so the movement tells the two versions
    // of 2 apart after the merge.
    O_Script skeletonScript("skeleton.txt", "[Set]\n{\n" + animation(1, "[message]\n{\nFrame = 1\nString = x\n}\n") +
                                                animation(2) + revert(4, 1) + "}\n");
    const auto skeleton = readSet(skeletonScript);
    const auto skin = readSet(animation(2, "[movement]\n{\n}\n"));
    skin->merge(*skeleton);

    ASSERT_EQ(skin->getAnimationCount(), 2) << "the skin's own 2 and a clone of 1; the revert adds no animation";
    int position = -1;
    EXPECT_TRUE(skin->findAnimation(position, 2));
    EXPECT_EQ(position, 0);
    EXPECT_NE(skin->getAnimation(0)->getMovement(), nullptr) << "the skin keeps its own 2";
    EXPECT_TRUE(skin->findAnimation(position, 1));
    EXPECT_EQ(position, 1);
    // Compares pointers, not contents: the merged entry refers to the skeleton's own messages
    // object instead of a copy.
    EXPECT_EQ(skin->getAnimation(1)->getMessages(), skeleton->getAnimation(0)->getMessages()) << "clones share";
    EXPECT_TRUE(skin->findAnimation(position, 4)) << "the merged revert is reachable";
    EXPECT_EQ(position, 1);
    EXPECT_EQ(skin->resolveRevert(4), 1);
    EXPECT_EQ(skin->getRevertMap().count(4), 1u);
    // After a merge a number is either an animation or the start of a revert. If it were both, a
    // lookup could give two answers.
    for (int p = 0; p < skin->getAnimationCount(); ++p) {
        EXPECT_EQ(skin->getRevertMap().count(skin->getAnimation(p)->getIndex()), 0u) << "no number is both";
    }

    // The merged revert leads to the skin's own animation where the skin overrides it.
    const auto ownOne = readSet(animation(1, "[movement]\n{\n}\n"));
    ownOne->merge(*skeleton);
    EXPECT_TRUE(ownOne->findAnimation(position, 4));
    EXPECT_EQ(position, 0);
    // The skeleton's 1 has a message but no movement, so a movement here proves that 4 leads to
    // the set's own 1.
    EXPECT_NE(ownOne->getAnimation(position)->getMovement(), nullptr);
}
} // namespace
