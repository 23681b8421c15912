/*
 * Checks how an object animation stores, applies and blends node transforms, by comparing the
 * nodes' matrices with ones worked out by hand. The pose and bone set tests build their objects in
 * memory, while the fixture writes mesh and animation files which a test then loads with a chosen
 * cross mode. Blending tests give the nodes known start transforms, run one operation and read the
 * local transforms back. The expected results are plain weighted sums, followed by the finishing
 * pass which the cross mode selects.
 */
#include "kf2/KF_BoneSet.h"
#include "kf2/KF_Exception.h"
#include "kf2/KF_ObjectAnimation.h"
#include "tests/kf2/KFObjectTestSupport.h"

#include "P_VirtualObject.h"

#include <functional>

namespace {

using KF2::KF_BoneReference;
using KF2::KF_BoneSet;
using KF2::KF_ObjectAnimation;
using KF2::KF_Pose;
using kftest::distinct;
using kftest::expectNear;
using kftest::M43;
namespace kw = kfwriter;

// Weighted sum of the rows and the translation, with no renormalizing. The weights need not add up
// to 1: combine(S_hip, 1, A_hip, 0.75f) has a total weight of 1.75.
M43 combine(const M43& a, float wa, const M43& b, float wb)
{
    M43 m;
    for (int r = 0; r < 3; ++r) {
        m.R.row[r] = a.R.row[r] * wa + b.R.row[r] * wb;
    }
    m.t = a.t * wa + b.t * wb;
    return m;
}

// Equal to the M43() key at frame 0 of the moving hip track, so it serves as the expected share of
// animation 3 at that frame.
const M43 kIdentity;

M43 orthonormalized(M43 m)
{
    m.R.orthonormalize();
    return m;
}

// Six nodes under the object, node i holding distinct(10 i).
class SixNodes
{
public:
    SixNodes()
    {
        // Nodes are added in index order, so getNode(i) is the node named "n" plus i; the tests
        // rely on this when they mix indices and names.
        for (int i = 0; i < 6; ++i) {
            auto* node = new P_VirtualObject();
            node->setName(("n" + std::to_string(i)).c_str());
            node->accessLocalTransform() = distinct(10.0f * static_cast<float>(i));
            node->addTo(&object);
            object.addNode(node);
        }
    }
    M43 at(int i) { return object.getNode(i)->getLocalTransform(); }

    KF_ObjectAnimation object;
};

KF_BoneSet setOf(KF_ObjectAnimation& object, std::initializer_list<int> indices)
{
    std::vector<KF_BoneReference> references;
    for (int i : indices) {
        references.push_back(object.getBone(object.getNode(i)->getName()));
    }
    KF_BoneSet set(static_cast<int>(references.size()), references.data());
    // Bound before it is returned, so a caller can pass the set to a pose straight away.
    set.bind(&object);
    return set;
}

TEST(KFBonesAndPoses, poseStoreApplyAndBoneSets)
{
    SixNodes six;
    const M43 before[] = {six.at(0), six.at(1), six.at(2), six.at(3), six.at(4), six.at(5)};

    KF_Pose fresh(6);
    six.object.setPose(fresh);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(six.at(i), before[i]) << "a fresh pose stores nothing";
    }

    KF_BoneSet twoAndFive = setOf(six.object, {2, 5});
    KF_Pose a(6);
    six.object.getPose(a, &twoAndFive);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(a.isStored(i), i == 2 || i == 5) << i;
    }
    // Every slot is filled through the null set, then given values unlike the nodes' own. It is
    // therefore the bone set, not a missing slot, that has to hold b back from the other nodes.
    KF_Pose b(6);
    six.object.getPose(b, nullptr);
    for (int i = 0; i < 6; ++i) {
        b.accessTransform(i) = distinct(100.0f + static_cast<float>(i));
    }
    // The first call overwrites and the second adds, as the last argument tells. Node 2 ends with
    // 0.25 of its old transform plus 0.75 of b. The nodes outside the set are skipped twice: a
    // does not store them, and the set leaves them out for b.
    a.apply(six.object, nullptr, 0.25f, false);
    b.apply(six.object, &twoAndFive, 0.75f, true);
    for (int i = 0; i < 6; ++i) {
        if (i == 2 || i == 5) {
            expectNear(six.at(i), combine(before[i], 0.25f, b.transform(i), 0.75f));
        } else {
            EXPECT_EQ(six.at(i), before[i]) << "outside the set";
        }
    }

    // A pose larger than the object visits only the nodes it has; one node more is never stored.
    KF_Pose larger(8);
    six.object.getPose(larger, nullptr);
    EXPECT_TRUE(larger.isStored(5));
    EXPECT_FALSE(larger.isStored(6));
    // Slot 7 is marked by hand although the object has no node 7. No check follows; setPose only
    // has to get through without reaching for that node.
    larger.setStored(7, true);
    six.object.setPose(larger);
}

TEST(KFBonesAndPoses, boneSetsBindByIndex)
{
    SixNodes first;
    SixNodes second;
    KF_BoneReference head = first.object.getBone("N3");
    EXPECT_TRUE(head.isValid());
    EXPECT_EQ(head.getIndex(), 3);
    EXPECT_EQ(head.getName(), "n3");
    EXPECT_EQ(head.getNode(), nullptr) << "unbound until bound";

    KF_BoneReference beyond;
    beyond.set("ghost", 6);
    const KF_BoneReference references[] = {head, head, beyond};
    KF_BoneSet set(3, references);
    // The reference to node 3 came from the first object. Both objects are built alike, so only
    // the node pointer tells which of them the set is bound to.
    set.bind(&second.object);
    EXPECT_EQ(set.getNodeCount(), 1) << "one node for the duplicate, none for an index the object lacks";
    EXPECT_TRUE(set.contains(second.object.getNode(3)));
    EXPECT_FALSE(set.contains(first.object.getNode(3)));
    EXPECT_EQ(set.reference(2).getNode(), nullptr);

    set.bind(&first.object);
    EXPECT_TRUE(set.contains(first.object.getNode(3)));
    EXPECT_FALSE(set.contains(second.object.getNode(3)));
    set.unbind();
    EXPECT_EQ(set.getNodeCount(), 0);
    EXPECT_EQ(set.reference(0).getObject(), nullptr);
}

class KFPlaybackTest : public kftest::ObjectTest
{
protected:
    // hip under the object, head under hip. Animation 1: both nodes constant; 2: head only; 3: hip moving
    // from (0,0,0) at frame 0 to (30,0,0) at frame 30, 30 frames per second.
    void SetUp() override
    {
        ObjectTest::SetUp();
        kftest::ObjectFiles files;
        files.meshes = {kw::makeNodeMesh("hip", ""), kw::makeNodeMesh("head", "hip")};
        kw::KeyframeDesc move;
        move.header = {.name = "hip", .framesPerSecond = 30};
        // Frames 0 to 30 inclusive make 31. The hip moves one unit per frame, so x equals the
        // frame number: time 0.5 is frame 15 and x 15.
        move.frameCount = 31;
        move.keys = {{0, M43()}, {30, M43(1, 0, 0, 0, 1, 0, 0, 0, 1, 30, 0, 0)}};
        files.animations = {{kftest::constantTrack("hip", A_hip), kftest::constantTrack("head", A_head)},
                            {kftest::constantTrack("head", B_head)},
                            {move}};
        write(files);
    }

    KF_ObjectAnimation& loadWithCrossMode(const char* mode)
    {
        // Each pair holds an animation number, counted from 1, and the index of its track list in
        // SetUp, counted from 0.
        return load(description(std::string("        crossmode = ") + mode + "\n", {{1, 0}, {2, 1}, {3, 2}}));
    }

    // Initialized with the fixture, which googletest constructs before it calls SetUp, so the
    // tracks there can use them. The S values are start transforms which tests put on the nodes
    // themselves.
    const M43 A_hip = distinct(0);
    const M43 A_head = distinct(20);
    const M43 B_head = distinct(40);
    const M43 S_hip = distinct(100);
    const M43 S_head = distinct(200);
};

TEST_F(KFPlaybackTest, blendsPosesAndFinishingPasses)
{
    struct Case
    {
        const char* name;
        const char* crossMode;
        // Sets the nodes up (they start at S_hip and S_head) and runs the operation.
        std::function<bool(KF_ObjectAnimation&, KF_BoneSet& headOnly)> run;
        bool result;
        M43 hip;
        M43 head;
    };
    const M43 doubled(2, 0, 0, 0, 2, 0, 0, 0, 2, 7, 8, 9);
    const M43 halfRows(0.5f, 0, 0, 0, 0, 0.5f, 0, 0.5f, 0, 1, 2, 3);
    const M43 zeroRow(0, 0, 0, 0, 3, 0, 0, 0, 0.5f, 4, 5, 6);
    const M43 skewed(1, 0, 0, 1, 1, 0, 0, 0, 2, 4, 5, 6);
    const Case cases[] = {
        {"two animations with the first weighted 1", "linear",
         [](KF_ObjectAnimation& o, KF_BoneSet&) { return o.blendTwoAnimationsByTime(1, 0.0f, 1.0f, 2, 0.0f, nullptr); },
         true, A_hip, A_head},
        {"a missing first animation changes nothing and still finishes", "normalized",
         [&](KF_ObjectAnimation& o, KF_BoneSet&) {
             // Animation 9 does not exist, so the call returns false and animation 1 is not
             // blended in either. The finishing pass still runs: rows of length 2 become unit
             // rows, while the translation 7, 8, 9 stays.
             o.getNode(0)->accessLocalTransform() = doubled;
             o.getNode(1)->accessLocalTransform() = doubled;
             return o.blendTwoAnimationsByFrame(9, 0.0f, 0.5f, 1, 0.0f, nullptr);
         },
         false, M43(1, 0, 0, 0, 1, 0, 0, 0, 1, 7, 8, 9), M43(1, 0, 0, 0, 1, 0, 0, 0, 1, 7, 8, 9)},
        {"a node with a track only in the second animation", "linear",
         [](KF_ObjectAnimation& o, KF_BoneSet&) {
             // Animation 2 has no hip track, so the hip keeps S_hip whole and then gains 0.75 of
             // A_hip. The head has a track in both and gets 0.25 of B_head plus 0.75 of A_head.
             return o.blendTwoAnimationsByFrame(2, 0.0f, 0.25f, 1, 0.0f, nullptr);
         },
         true, combine(S_hip, 1, A_hip, 0.75f), combine(B_head, 0.25f, A_head, 0.75f)},
        {"three animations", "linear",
         [](KF_ObjectAnimation& o, KF_BoneSet&) {
             // The third animation gets what the others leave: 1 - 0.5 - 0.25 = 0.25. The hip has
             // no track in animation 2 and the head none in animation 3, so each ends with a total
             // weight of 0.75.
             return o.blendThreeAnimationsByFrame(1, 0.0f, 0.5f, 2, 0.0f, 0.25f, 3, 0.0f, nullptr);
         },
         true, combine(A_hip, 0.5f, kIdentity, 0.25f), combine(A_head, 0.5f, B_head, 0.25f)},
        {"three animations stop at the first missing one", "linear",
         [](KF_ObjectAnimation& o, KF_BoneSet&) {
             // With animation 8 missing, the nodes keep the 0.5 share of animation 1 and animation
             // 3 is not reached; otherwise the hip would also hold 0.25 of the identity.
             return o.blendThreeAnimationsByFrame(1, 0.0f, 0.5f, 8, 0.0f, 0.25f, 3, 0.0f, nullptr);
         },
         false, combine(A_hip, 0.5f, kIdentity, 0.0f), combine(A_head, 0.5f, kIdentity, 0.0f)},
        {"time 0.5 at 30 frames per second poses frame 15", "linear",
         [](KF_ObjectAnimation& o, KF_BoneSet&) { return o.setAnimationTime(3, 0.5f, nullptr); }, true,
         M43(1, 0, 0, 0, 1, 0, 0, 0, 1, 15, 0, 0), S_head},
        {"a bone set leaves the other nodes alone", "linear",
         [](KF_ObjectAnimation& o, KF_BoneSet& headOnly) { return o.setAnimationFrame(1, 0.0f, &headOnly); }, true,
         S_hip, A_head},
        {"cross-fade from a pose", "linear",
         [](KF_ObjectAnimation& o, KF_BoneSet&) {
             KF_Pose pose(2);
             o.getPose(pose, nullptr);
             return o.crossFadeAnimationByFrame(pose, 0.5f, 1, 0.0f, nullptr);
         },
         true, combine(S_hip, 0.5f, A_hip, 0.5f), combine(S_head, 0.5f, A_head, 0.5f)},
        {"cross-fade from a pose into two animations", "linear",
         [](KF_ObjectAnimation& o, KF_BoneSet&) {
             KF_Pose pose(2);
             o.getPose(pose, nullptr);
             // Here the last weight is passed in rather than derived. The hip gets only 0.5 +
             // 0.25, as animation 2 has no track for it.
             return o.crossFadeTwoAnimationsByTime(pose, 0.5f, 1, 0.0f, 0.25f, 2, 0.0f, 0.25f, nullptr);
         },
         true, combine(S_hip, 0.5f, A_hip, 0.25f), combine(combine(S_head, 0.5f, A_head, 0.25f), 1.0f, B_head, 0.25f)},
        {"normalized rows become unit rows, a zero row stays zero", "normalized",
         [&](KF_ObjectAnimation& o, KF_BoneSet&) {
             // Fading a pose into itself at weight 1 gives the same pose, so any change comes from
             // the finishing pass. Row (0, 0, 0.5) becomes (0, 0, 1) in its place, and the zero
             // row must not be divided by its length.
             o.getNode(0)->accessLocalTransform() = halfRows;
             o.getNode(1)->accessLocalTransform() = zeroRow;
             KF_Pose p(2);
             o.getPose(p, nullptr);
             return o.crossFadePoses(p, 1.0f, p, nullptr);
         },
         true, M43(1, 0, 0, 0, 0, 1, 0, 1, 0, 1, 2, 3), M43(0, 0, 0, 0, 1, 0, 0, 0, 1, 4, 5, 6)},
        {"orthonormalized rows become a rotation", "orthonormalized",
         [&](KF_ObjectAnimation& o, KF_BoneSet&) {
             // Row 1 is (1, 1, 0) and loses its part along row 0, leaving (0, 1, 0). Row 2 shrinks
             // from length 2 to 1, which completes the identity.
             o.getNode(0)->accessLocalTransform() = skewed;
             KF_Pose p(2);
             o.getPose(p, nullptr);
             return o.crossFadePoses(p, 1.0f, p, nullptr);
         },
         true, M43(1, 0, 0, 0, 1, 0, 0, 0, 1, 4, 5, 6), orthonormalized(S_head)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cross mode comes from the description, so each case loads anew. The start transforms
        // and the bone set refer to the loaded object and must follow.
        KF_ObjectAnimation& object = loadWithCrossMode(c.crossMode);
        object.getNode(0)->accessLocalTransform() = S_hip;
        object.getNode(1)->accessLocalTransform() = S_head;
        KF_BoneSet headOnly = setOf(object, {1});
        EXPECT_EQ(c.run(object, headOnly), c.result);
        expectNear(object.getNode(0)->getLocalTransform(), c.hip, 1e-4f);
        expectNear(object.getNode(1)->getLocalTransform(), c.head, 1e-4f);
    }
}

TEST_F(KFPlaybackTest, relativeCrossFadeAlignsTheSecondPoseOnTheReferenceBone)
{
    KF_ObjectAnimation& object = loadWithCrossMode("linear");
    // 0.36 + 0.64 = 1, so the hip rows are unit length and the transform is rigid.
    const float c = 0.6f;
    const float s = 0.8f;
    const M43 hip(c, s, 0, -s, c, 0, 0, 0, 1, 1, 2, 3);
    const M43 head(0, 0, 1, 0, 1, 0, -1, 0, 0, 0, 4, 0);
    object.getNode(0)->accessLocalTransform() = hip;
    object.getNode(1)->accessLocalTransform() = head;
    KF_Pose p(2);
    object.getPose(p, nullptr);
    // q is p moved as a whole by a rigid transform.
    const M43 move(0, 1, 0, -1, 0, 0, 0, 0, 1, 10, -5, 2);
    KF_Pose q(2);
    object.getPose(q, nullptr);
    for (int i = 0; i < 2; ++i) {
        q.accessTransform(i).multiply(p.transform(i), move);
    }
    object.getNode(0)->accessLocalTransform() = S_hip;
    object.getNode(1)->accessLocalTransform() = S_head;

    const int bone = object.getBone("HEAD").getIndex();
    // Weight 0 for p means the result comes wholly from q after alignment. Lining q up with p on
    // the head bone must undo the common move for the hip as well, so both nodes return to their p
    // transforms.
    EXPECT_TRUE(object.crossFadePosesRelative(p, 0.0f, q, bone, nullptr));
    expectNear(object.getNode(0)->getLocalTransform(), hip, 1e-4f);
    expectNear(object.getNode(1)->getLocalTransform(), head, 1e-4f);

    // With a set only its nodes are blended; the others keep p, which the first step applied.
    KF_BoneSet headOnly = setOf(object, {1});
    object.getNode(0)->accessLocalTransform() = S_hip;
    EXPECT_TRUE(object.crossFadePosesRelative(p, 0.5f, q, bone, &headOnly));
    // The hip is outside the set and keeps S_hip, the value put there just before the call. The
    // head blends p with an aligned q that equals p, so the weight 0.5 does not show.
    expectNear(object.getNode(0)->getLocalTransform(), S_hip, 1e-4f);
    expectNear(object.getNode(1)->getLocalTransform(), head, 1e-4f);
}

TEST_F(KFPlaybackTest, bonesAreFoundRegardlessOfLetterCase)
{
    KF_ObjectAnimation& object = loadWithCrossMode("linear");
    const KF_BoneReference head = object.getBone("HEAD");
    EXPECT_EQ(head.getIndex(), 1);
    EXPECT_EQ(head.getName(), "head");
    const std::string error = kftest::errorOf<KF2::KF_Exception_BoneNotFound>([&] { object.getBone("tail"); });
    EXPECT_EQ(error, "KF2: Bone \"tail\" not found from object \", Thing\"");
    // The control byte must appear in the message as the four printable characters \x1b, not as
    // itself.
    const std::string escaped = kftest::errorOf<KF2::KF_Exception_BoneNotFound>([&] { object.getBone("tail\x1b[2J"); });
    EXPECT_EQ(escaped, "KF2: Bone \"tail\\x1b[2J\" not found from object \", Thing\"");
}

TEST_F(KFPlaybackTest, sequentialPlaybackKeepsItsSearchStartsPerObject)
{
    KF_ObjectAnimation& object = loadWithCrossMode("linear");
    // Rising frames, one of them between whole frames, are followed by a jump back to 5, so a
    // search start left by a later frame must not spoil an earlier one.
    for (float frame : {0.0f, 10.0f, 20.0f, 29.5f, 5.0f}) {
        SCOPED_TRACE(frame);
        EXPECT_TRUE(object.setAnimationFrame(3, frame, nullptr));
        EXPECT_NEAR(object.getNode(0)->getLocalTransform().t.x, frame, 1e-4f);
    }
    EXPECT_EQ(object.getAnimationRecord(3)->searchStarts[1], 0) << "the head has no track";
    EXPECT_FALSE(object.setAnimationFrame(5, 0.0f, nullptr));
}

} // namespace
