// The character animator on the sample skin posed for real: bone-group sets chosen by the requests, the order in
// which the halves start, frame-bound messages of a shared animation sent once, direction root motion, missing
// bones, its chunk; and the chain from a scripted command source through the character input and the animator to
// the messages the skeleton's animations send.

#include "characters/X_CharacterAnimator.h"

#include "audio/X_AudioMessage.h"
#include "characters/X_AimSetup.h"
#include "characters/X_AnimationPairTable.h"
#include "characters/X_AnimationRequest.h"
#include "characters/X_Character.h"
#include "characters/X_CharacterFactory.h"
#include "characters/X_CharacterInput.h"
#include "characters/X_CharacterProperties.h"
#include "kf2/KF_BoneSet.h"
#include "kf2/KF_Exception.h"
#include "kf2/KF_VertexAnimationLODs.h"
#include "messages/X_MessageNameTable.h"
#include "messages/X_MessageReceiver.h"
#include "messages/X_ObjectIDImplementation.h"
#include "messages/X_TimeUpdate.h"
#include "tests/characters/AnimatedCharacterReceiver.h"
#include "tests/characters/CharacterTestContent.h"
#include "tests/characters/ScriptedCharacterInput.h"
#include "tests/engine/recording_driver/RecordingDriver.h"
#include "tests/support/MemoryFileBytes.h"
#include "weapons/X_ProjectileMessage.h"

#include "O_Exception.h"
#include "O_MemoryFile.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using charactertest::CharacterContent;
using Half = X_CharacterAnimator;

// These numbers serve both as animation indices in the requests and, in the last test, as states
// of the scripted source.
constexpr int kWalk = 1;
constexpr int kRun = 2;
constexpr int kPistolShot = 300;
const std::string kFootstep = "A_Play3DSound(Footsteps, Footstep, )";
// The gun in the right hand plays its shot, which fires the bullet from the gun's muzzle.
const std::string kPistolShooting = "WS_AnimateShooting(1,-1)";

// The thug of the sample database: its mesh from the character factory, over the human skeleton, its messages
// sent to a recording receiver bound as "this".
class XCharacterAnimatorTest : public ::testing::Test
{
protected:
    // The edit reaches m_content before the mesh is fetched. Both names lead to the same receiver,
    // so lines sent to the character and to its right-hand weapon land in one list, in the order
    // they were sent.
    explicit XCharacterAnimatorTest(const CharacterContent::Edit& edit = {}) : m_content(edit)
    {
        m_names.bind(m_receiver.getObjectID(), "this");
        m_names.bind(m_receiver.getObjectID(), "RightHandWeapon");
        m_mesh = m_factory.getMesh(m_thugIndex, 0);
    }
    // The mesh is on loan from the factory and goes back while m_factory still exists. Animators
    // made in a test body are locals, so they are gone before this runs.
    ~XCharacterAnimatorTest() override { m_factory.releaseMesh(m_thugIndex, m_mesh); }

    const X_SharedDBSkin* thug() const { return m_content.skins()->getItem(m_thugIndex); }
    const X_SharedDBSkeleton* human() const { return m_content.skeletons()->find("Human"); }
    // An animator is built in two steps, construction and then attachObject. Animators made in one
    // test share m_mesh, so they pose the same object.
    std::unique_ptr<X_CharacterAnimator> makeAnimator()
    {
        auto animator = std::make_unique<X_CharacterAnimator>(m_mesh, human(), thug(), &m_names, X_ObjectID());
        animator->attachObject(m_mesh);
        return animator;
    }
    // The modes used below: 4 begins at the given start time, 5 takes the time of the other half,
    // 2 keeps the time of the animation being left, and 1 fades from a captured pose. The start
    // time is written even when it is 0, so a request object used twice does not keep its earlier
    // one.
    static void request(X_AnimationRequest& r, int animation, int mode, bool twoHanded = false, float start = 0.0f)
    {
        r.requestStart(animation, mode, 0.1f);
        r.setStartTime(start);
        r.setTwoHandedBoneGroups(twoHanded);
    }
    static void advance(X_CharacterAnimator& animator, float seconds, float step = 1.0f / 30.0f)
    {
        // The margin of 1e-4 absorbs the rounding of the summed steps, so 1.0 s gives 30 steps and
        // not a 31st. A length that is no multiple of the step is rounded up: 0.05 s takes two
        // steps, about 0.067 s.
        for (float t = 0.0f; t < seconds - 1e-4f; t += step) {
            const X_TimeUpdate update(step, t, 1.0f);
            animator.advanceLowerBody(update, 0.0f, 1.0f, 0, 0);
            animator.advanceUpperBody(update, 0.0f, 1.0f, 0, 0);
        }
    }

    // Members are built in this order and destroyed in reverse: the engine must exist before the
    // content and the mesh and outlive them, and the factory and m_thugIndex are initialised from
    // m_content.
    RecordingEngine m_engine;
    CharacterContent m_content;
    X_CharacterFactory m_factory{m_content.skeletons(), m_content.skins()};
    const int m_thugIndex = m_content.skinIndex("Thug");
    KF2::KF_VertexAnimationLODs* m_mesh = nullptr;
    AnimatedCharacterReceiver m_receiver;
    X_MessageNameTable m_names;
};

TEST_F(XCharacterAnimatorTest, eitherTwoHandedRequestSelectsTheTwoHandedGroupsForBothHalves)
{
    const auto animator = makeAnimator();
    struct Row
    {
        bool upper, lower;
        int set;
        int upperBones, lowerBones;
    };
    // The two halves share four bones: set 0 splits them 2 and 2, set 1 moves one from the legs to
    // the upper body. The last row repeats the first to show that the set goes back once neither
    // request asks for two hands.
    const Row rows[] = {
        {false, false, 0, 2, 2}, {true, false, 1, 3, 1}, {false, true, 1, 3, 1}, {false, false, 0, 2, 2}};
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.upper) + " " + std::to_string(row.lower));
        X_AnimationRequest upper;
        X_AnimationRequest lower;
        upper.setTwoHandedBoneGroups(row.upper);
        lower.setTwoHandedBoneGroups(row.lower);
        // Neither request asks for a start here, so the set must follow the two-handed flags
        // alone.
        animator->applyRequests(upper, lower, false, false);
        EXPECT_EQ(animator->getSelectedSet(), row.set);
        EXPECT_EQ(animator->getBoneGroup(Half::kUpper)->count(), row.upperBones);
        EXPECT_EQ(animator->getBoneGroup(Half::kLower)->count(), row.lowerBones);
    }
}

TEST_F(XCharacterAnimatorTest, aLowerHalfFollowingTheUpperStartsAfterItAtItsPlaybackTime)
{
    const auto animator = makeAnimator();
    X_AnimationRequest upper;
    X_AnimationRequest lower;
    request(upper, kWalk, 4, false, 0.4f);
    // The lower request's own start time is 0, so the 0.4 expected below can only come from the
    // upper half, which must therefore have started first.
    request(lower, kWalk, 5);
    animator->applyRequests(upper, lower, false, false);
    EXPECT_FLOAT_EQ(animator->getUpperController()->getPlaybackTime(), 0.4f);
    EXPECT_FLOAT_EQ(animator->getLowerController()->getPlaybackTime(), 0.4f);
    EXPECT_EQ(animator->getLowerController()->getCurrentAnimation(), kWalk);
}

TEST_F(XCharacterAnimatorTest, aSharedAnimationSendsItsMessagesOnceAndARestartTakesThePosesTime)
{
    const auto animator = makeAnimator();
    X_AnimationRequest upper;
    X_AnimationRequest lower;
    request(upper, kWalk, 4);
    request(lower, kWalk, 4);
    animator->applyRequests(upper, lower, false, false);
    advance(*animator, 1.0f); // one loop of the walk: footsteps at frames 8 and 20
    // Both halves play the walk, so four lines would appear here if each half sent the messages
    // for itself.
    EXPECT_EQ(m_receiver.lines, (std::vector<std::string>{kFootstep, kFootstep}));

    // The upper half leaves for the run by keeping the walk's time: its messages start where the pose stands.
    request(upper, kRun, 2);
    // The lower request still holds its start from above. Both flags are cleared so that applying
    // it again does not restart the legs or their messages.
    lower.setStartRequested(false);
    lower.setMessageStartRequested(false);
    // The run is already requested but not applied, so these nine steps still play the walk and
    // bring its time to a point that is not zero.
    advance(*animator, 0.3f);
    animator->applyRequests(upper, lower, false, false);
    EXPECT_EQ(animator->getUpperMessagePlayer().getAnimationIndex(), kRun);
    EXPECT_FLOAT_EQ(animator->getUpperMessagePlayer().getTime(), animator->getUpperController()->getPlaybackTime());
    // Without this check the equality above would also hold if pose and messages had both
    // restarted at zero.
    EXPECT_GT(animator->getUpperMessagePlayer().getTime(), 0.0f);
    // The legs keep walking and now send the footsteps themselves.
    m_receiver.lines.clear();
    // One full loop passes each footstep frame once wherever it begins, so two lines are due
    // although the walk is already under way.
    advance(*animator, 1.0f);
    EXPECT_EQ(m_receiver.lines, (std::vector<std::string>{kFootstep, kFootstep}));
}

TEST_F(XCharacterAnimatorTest, aDirectionAnimationOfZeroLeavesTheLowerHalfAlone)
{
    const auto animator = makeAnimator();
    X_AnimationRequest upper;
    X_AnimationRequest lower;
    request(lower, kWalk, 4);
    animator->applyRequests(upper, lower, false, false);
    const X_TimeUpdate step(0.1f, 0.0f, 1.0f);
    animator->advanceLowerBody(step, 0.0f, 1.0f, 0, 0);
    EXPECT_EQ(animator->getLowerController()->getCurrentAnimation(), kWalk);
    EXPECT_GT(animator->getLowerTranslationDelta().z, 0.0f) << "the walk's own root motion";
    // With nonzero direction animations the walk started by the request gives way, and the
    // controller reports the second of the pair as current.
    animator->advanceLowerBody(step, 0.0f, 0.5f, kWalk, kRun);
    EXPECT_EQ(animator->getLowerController()->getCurrentAnimation(), kRun);
}

TEST_F(XCharacterAnimatorTest, theAnimatorSavesAndLoadsAndRefusesWhatACharacterCannotHave)
{
    const auto animator = makeAnimator();
    X_AnimationRequest upper;
    X_AnimationRequest lower;
    // The two-handed flag selects set 1, so the check after loading cannot pass on a new
    // animator's set 0.
    request(upper, kPistolShot, 4, true);
    request(lower, kWalk, 4);
    animator->applyRequests(upper, lower, true, false);
    advance(*animator, 0.2f);
    // A fade from the walk to the run captures the legs' pose, which the chunk carries.
    upper.setStartRequested(false);
    upper.setMessageStartRequested(false);
    request(lower, kRun, 1);
    animator->applyRequests(upper, lower, true, false);
    advance(*animator, 0.05f);
    O_MemoryFile out;
    animator->save(out);
    // The marker directly after the chunk shows that load reads exactly what save wrote; one byte
    // too few or too many would spoil the 77.
    out << 77;

    const auto loaded = makeAnimator();
    O_MemoryFile in(out.getData(), out.getSize());
    loaded->load(in);
    int marker = 0;
    in >> marker;
    EXPECT_EQ(marker, 77);
    EXPECT_EQ(loaded->getSelectedSet(), 1);
    EXPECT_EQ(loaded->getUpperController()->getCurrentAnimation(), kPistolShot);
    EXPECT_FLOAT_EQ(loaded->getLowerController()->getPlaybackTime(), animator->getLowerController()->getPlaybackTime());
    O_MemoryFile again;
    loaded->save(again);
    // The second file has no marker, so its size is the length of the chunk, and the first file is
    // compared only that far.
    EXPECT_EQ(bytesOf(again), std::vector<unsigned char>(out.getData(), out.getData() + again.getSize()));

    // The saved chunk with one value replaced: the version in its header, the count after it, the set at its end.
    const auto patched = [&](unsigned offset, int value) {
        std::vector<unsigned char> bytes(out.getData(), out.getData() + again.getSize());
        std::memcpy(bytes.data() + offset, &value, sizeof value);
        return bytes;
    };
    struct Row
    {
        const char* name;
        std::vector<unsigned char> bytes;
        std::string text;
    };
    // The set is the last four-byte value of the chunk, hence the size less 4.
    const unsigned setAt = again.getSize() - 4;
    const Row rows[] = {
        {"version 2", patched(4, 2), "character animator chunk at byte 0 has version 2"},
        {"three controllers", patched(12, 3), "has 3 controllers"},
        {"bone-group set 2", patched(setAt, 2), "selects bone-group set 2"},
    };
    const auto fresh = makeAnimator();
    O_MemoryFile before;
    fresh->save(before);
    // One animator takes the bad chunks in turn and must save the same bytes after each refusal.
    // The row with the bad set is the strictest: its fault lies at the very end, after values that
    // could already have been taken over.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        O_MemoryFile bad(row.bytes.data(), static_cast<unsigned>(row.bytes.size()));
        try {
            fresh->load(bad);
            ADD_FAILURE() << "loaded";
        } catch (O_Exception* e) {
            EXPECT_NE(std::string(e->getErrorMessage()).find(row.text), std::string::npos) << e->getErrorMessage();
        }
        O_MemoryFile after;
        fresh->save(after);
        EXPECT_EQ(bytesOf(after), bytesOf(before));
    }
}

// The sample skeleton's low and high shots turn the gun arm, so the aim set-up finds real angles in them.
TEST_F(XCharacterAnimatorTest, theSampleShotsAimedLowAndHighGiveTheAimTablesRealSamples)
{
    // The table's settings are static and outlast the test, while the indices come from m_content,
    // which ends with the fixture. They are therefore put back to null and 0 at the end.
    X_AnimationPairTable::setObligatoryIndices(m_content.skins()->getObligatoryIndices());
    X_AnimationPairTable::setWeaponCount(2);
    KF2::KF_BoneReference gun = m_mesh->getBone("RightHand");
    gun.bind(m_mesh);
    {
        // The inner block ends the aim set-up before the static table is cleared.
        X_AimSetup aim(m_mesh, gun.getNode(), thug()->getAnimationSet());
        for (int weapon : {0, 1}) {
            SCOPED_TRACE(weapon);
            // A target 8 up must choose the high shot, 340 or 341 for weapons 0 and 1, and one 6
            // down the low shot, 320 or 321.
            EXPECT_EQ(aim.computeAim(M_Vector3Template<float>(0.0f, 8.0f, 2.0f), weapon), 340 + weapon);
            EXPECT_LT(aim.getBlendWeight(), 0.5f);
            EXPECT_EQ(aim.computeAim(M_Vector3Template<float>(0.0f, -6.0f, 2.0f), weapon), 320 + weapon);
            EXPECT_LT(aim.getBlendWeight(), 0.5f);
        }
    }
    X_AnimationPairTable::setObligatoryIndices(nullptr);
    X_AnimationPairTable::setWeaponCount(0);
}

class XCharacterAnimatorMissingBoneTest : public XCharacterAnimatorTest
{
protected:
    XCharacterAnimatorMissingBoneTest()
        : XCharacterAnimatorTest([](const std::filesystem::path& root) {
              // A second skeleton like the human one whose two-handed legs name a bone the mesh lacks.
              std::filesystem::copy(root / "Skeletons/Human.txt", root / "Skeletons/Broken.txt");
              // The section header is part of the searched text, so that the Pelvis of the
              // two-handed legs is replaced and not one named in another section. Human.txt stays
              // as it is, and makeAnimator still works.
              charactertest::replaceInFile(root / "Skeletons/Broken.txt",
                                           "[TwoHandedLowerBodyBone]\n{\n    name = Pelvis",
                                           "[TwoHandedLowerBodyBone]\n{\n    name = Tail");
          })
    {}
};

TEST_F(XCharacterAnimatorMissingBoneTest, aBoneTheObjectLacksIsNamedAndLeavesTheAnimatorReleased)
{
    // The animator is first set up with the intact skeleton, so the failed init has something to
    // release; it must not fall back to that earlier state.
    const auto animator = makeAnimator();
    EXPECT_TRUE(animator->isInitialised());
    try {
        animator->init(m_mesh, m_content.skeletons()->find("Broken"), thug(), &m_names, X_ObjectID());
        ADD_FAILURE() << "initialised";
    } catch (KF2::KF_Exception_BoneNotFound* e) {
        EXPECT_NE(std::string(e->getErrorMessage()).find("KF2: Bone \"Tail\" not found from object"), std::string::npos)
            << e->getErrorMessage();
    }
    EXPECT_FALSE(animator->isInitialised());
}

// The whole way from commands to messages: the scripted source walks, stops and shoots; the character input turns
// its states into requests, the animator plays them on the thug and sends what the frames carry.
TEST_F(XCharacterAnimatorTest, aScriptedCharacterWalksStopsAndShootsAndItsFramesSendTheirLines)
{
    X_AnimationPairTable::setObligatoryIndices(m_content.skins()->getObligatoryIndices());
    X_AnimationPairTable::setWeaponCount(2);
    X_CharacterProperties properties;
    properties.setCurrentWeaponID(0);
    X_CharacterInput input;
    input.attach(&properties, nullptr);
    input.setAnimationSet(thug()->getAnimationSet());
    ScriptedCharacterInput source;
    input.setInputObject(&source);
    const auto animator = makeAnimator();

    const float step = 1.0f / 30.0f;
    float time = 0.0f;
    // The order within a frame matters: the input turns the states into requests, the animator
    // applies them, and then the halves advance, so a new state is played in the same frame.
    // Unlike in advance, time runs on from one call to the next.
    const auto play = [&](float seconds) {
        for (float t = 0.0f; t < seconds - 1e-4f; t += step, time += step) {
            const X_TimeUpdate update(step, time, 1.0f);
            input.update(update);
            animator->applyRequests(input.getUpperBodyRequest(), input.getLowerBodyRequest(), properties.isAiming(),
                                    properties.isShootDodging());
            animator->advanceLowerBody(update, 0.0f, 1.0f, 0, 0);
            animator->advanceUpperBody(update, 0.0f, 1.0f, 0, 0);
        }
    };
    source.lowerState = kWalk;
    source.upperState = kWalk;
    play(1.0f);
    // The walk state is held for 30 frames but must start the animation once; a restart in each
    // frame would never reach the footsteps.
    EXPECT_EQ(m_receiver.lines, (std::vector<std::string>{kFootstep, kFootstep})) << "one loop of the walk";
    m_receiver.lines.clear();
    source.lowerState = X_CharacterInput::kIdleState;
    source.upperState = X_CharacterInput::kIdleState;
    play(0.5f);
    EXPECT_TRUE(m_receiver.lines.empty());
    // The legs stay idle and only the upper half shoots. The nine frames that follow must carry
    // the shot's line exactly once, and the input must have marked the properties as aiming.
    source.upperState = kPistolShot;
    play(0.3f);
    EXPECT_EQ(m_receiver.lines, (std::vector<std::string>{kPistolShooting}));
    EXPECT_TRUE(properties.isAiming());

    // The input is detached while the properties it was attached to are still alive.
    input.detach();
    X_AnimationPairTable::setObligatoryIndices(nullptr);
    X_AnimationPairTable::setWeaponCount(0);
}

} // namespace
