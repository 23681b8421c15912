// The checks of a skin, its skeleton and its animations, run on the sample thug over the human skeleton: the
// shipped records pass; each broken copy of a record fails with the exception and the text that names the fault.

#include "characters/X_CharacterSkinValidation.h"

#include "characters/X_AnimationPairTable.h"
#include "characters/X_CharacterAnimator.h"
#include "characters/X_CharacterException.h"
#include "characters/X_CharacterFactory.h"
#include "characters/X_CharacterTextureAnimation.h"
#include "kf2/KF_VertexAnimationLODs.h"
#include "messages/X_MessageNameTable.h"
#include "messages/X_ObjectID.h"
#include "tests/characters/AnimatedCharacterReceiver.h"
#include "tests/characters/CharacterTestContent.h"
#include "tests/engine/recording_driver/RecordingDriver.h"
#include "tools/kfwriter/KFWriter.h"

#include "O_Exception.h"
#include "O_MemoryFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <functional>
#include <string>
#include <typeindex>
#include <typeinfo>
#include <vector>

namespace {

using charactertest::CharacterContent;
using charactertest::replaceInFile;
namespace fs = std::filesystem;

const fs::path kHumanRecord = "Skeletons/Human.txt";
const fs::path kThugRecord = "Skins/Thug.txt";

// The thug's mesh and animator from a copy of the sample characters, changed by the edit first. The weapon
// ranges of the sample's obligatory indices count the sample's three weapons, as its skeleton animates.
class SkinChecks
{
public:
    // The edit runs while m_content stages the copy, so the factory, the skins and the skeletons
    // below see the changed records. The pair table's obligatory indices and weapon count are
    // static, and they are set before the table is constructed. The animator is left out here;
    // checkShootDodges() makes it.
    explicit SkinChecks(const CharacterContent::Edit& edit) : m_content(edit)
    {
        // The records' messages address their receiver by name, as in "this->C_Reload();". The
        // animator gets this table, so both names lead to the one test receiver.
        m_names.bind(m_receiver.getObjectID(), "this");
        m_names.bind(m_receiver.getObjectID(), "RightHandWeapon");
        X_AnimationPairTable::setObligatoryIndices(m_content.skins()->getObligatoryIndices());
        X_AnimationPairTable::setWeaponCount(3);
        m_pairTable = std::make_unique<X_AnimationPairTable>();
        m_mesh = m_factory.getMesh(m_thugIndex, 0);
    }
    // The body runs before the members are destroyed, while m_content and m_factory still exist.
    // The animator was built on the mesh, so it goes before the mesh is handed back.
    ~SkinChecks()
    {
        m_animator.reset();
        m_factory.releaseMesh(m_thugIndex, m_mesh);
        // The static pointer refers to a list obtained from m_content, which is destroyed right
        // after this body. Clearing it and the count keeps the next fixture, or another test in
        // the same program, from starting with this one's settings.
        X_AnimationPairTable::setObligatoryIndices(nullptr);
        X_AnimationPairTable::setWeaponCount(0);
    }
    // A copy would hold the same mesh pointer, and its destructor would release that mesh to a
    // factory a second time.
    SkinChecks(const SkinChecks&) = delete;
    SkinChecks& operator=(const SkinChecks&) = delete;

    const X_SharedDBSkin& thug() const { return *m_content.skins()->getItem(m_thugIndex); }
    const X_SharedDBSkeleton* human() const { return m_content.skeletons()->find("Human"); }

    // Every check in the order the set-up runs them, at the thug's own capsule limits.
    void runAll()
    {
        // Taking the limits from the thug itself means that this check passes on equality, so a
        // broken record gets through to the check its row is about.
        const X_CharacterSkinValidation::CapsuleLimits limits{thug().getCapsuleTop(), thug().getCapsuleBottom(),
                                                              thug().getCapsuleRadius()};
        X_CharacterSkinValidation::checkCapsule(thug(), limits);
        X_CharacterSkinValidation::checkTextureAnimations(m_factory, m_thugIndex, thug());
        X_CharacterSkinValidation::checkItemAttachBones(thug(), *m_mesh);
        X_CharacterSkinValidation::checkAnimationContent(thug(), *m_mesh, *m_pairTable);
        X_CharacterSkinValidation::checkSkeletonBones(*human(), *m_mesh);
        checkShootDodges();
    }

    // The animator comes after the skeleton's checks, as in the set-up: it needs the bone groups' bones.
    void checkShootDodges()
    {
        // Assigning replaces an animator left from an earlier call. The empty object ID is enough
        // here, since the names the messages need come from m_names.
        m_animator = std::make_unique<X_CharacterAnimator>(m_mesh, human(), &thug(), &m_names, X_ObjectID());
        X_CharacterSkinValidation::checkShootDodges(thug(), *m_mesh, *m_animator);
    }
    void checkAnimationDefinitions(int weaponCount)
    {
        // The weapon count is handed over by the caller and is separate from the static count of 3
        // set in the constructor. A test can therefore claim more or fewer weapons than the sample
        // animates.
        X_CharacterSkinValidation::checkAnimationDefinitions(thug(), *m_mesh,
                                                             *m_content.skins()->getObligatoryIndices(), weaponCount);
    }
    X_CharacterFactory& factory() { return m_factory; }
    int thugIndex() const { return m_thugIndex; }

private:
    // Members are built from here downwards and destroyed in reverse. The factory's and the
    // index's initialisers both read m_content, so m_content has to stay above them, and the
    // engine outlives everything that follows it.
    RecordingEngine m_engine;
    CharacterContent m_content;
    X_CharacterFactory m_factory{m_content.skeletons(), m_content.skins()};
    const int m_thugIndex = m_content.skinIndex("Thug");
    std::unique_ptr<X_AnimationPairTable> m_pairTable;
    // Lent by the factory, not owned: the destructor gives it back through releaseMesh().
    KF2::KF_VertexAnimationLODs* m_mesh = nullptr;
    AnimatedCharacterReceiver m_receiver;
    X_MessageNameTable m_names;
    std::unique_ptr<X_CharacterAnimator> m_animator;
};

using charactertest::Outcome;
using charactertest::outcomeOf;

// The strings and the path are captured by value because the edit runs later, when a fixture
// stages its copy and knows the root. By then the arguments of this call are gone.
CharacterContent::Edit editFile(fs::path file, std::string what, std::string with)
{
    return [=](const fs::path& root) { replaceInFile(root / file, what, with); };
}

// Keyframe files beside the human skeleton that turn the head alone, played at the given indices; properties
// is the text of the animation's properties block.
struct AddedAnimation
{
    // The length in seconds is frames divided by framesPerSecond: 3 frames at 30 last 0.10. A rate
    // of 0 is used below for an animation that has no length at all.
    int index;
    int framesPerSecond;
    unsigned frames;
    // Goes into the block as it stands, so text that is not empty must end in a line break for the
    // closing brace to get a line of its own.
    std::string properties;
};
// Each animation gets a keyframe file and an entry in the skeleton's record. An index already in
// the record is changed in place and written back at once; the others are gathered in blocks and
// put in together ahead of the reverts.
CharacterContent::Edit addAnimations(std::vector<AddedAnimation> animations)
{
    return [animations](const fs::path& root) {
        std::string blocks;
        for (const AddedAnimation& added : animations) {
            // The index is part of the file name, so several added animations do not overwrite
            // each other's keyframes.
            const std::string file = "added" + std::to_string(added.index) + ".kf";
            O_MemoryFile keyframes;
            kfwriter::writeKeyframe(keyframes,
                                    kfwriter::makeTurnKeyframe("Head", added.framesPerSecond, added.frames, 0.2f));
            // A failed assertion returns from this lambda alone: the remaining animations and the
            // gathered blocks are then not written, while the test that staged the copy carries on
            // with the failure recorded.
            ASSERT_TRUE(keyframes.save((root / "Skeletons/Human" / file).string().c_str()));
            // An index the staged skeleton defines itself takes the added file and properties in its own block: a
            // second block of the index would come after it and go unread.
            const fs::path record = root / kHumanRecord;
            std::string text;
            {
                // The inner scope closes the input before the same path is opened for writing
                // further down.
                std::ifstream in(record);
                text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
            }
            // The line break straight after the number keeps index 3 from matching 300 or 321. The
            // pattern expects Filename as the next line, then the closing brace and the properties
            // block; the four groups hold the indentation so that it can be put back. An index
            // whose block has another shape is treated as new.
            const std::regex own("index = " + std::to_string(added.index) +
                                 R"(\n(\s*)Filename = [^\n]+\n(\s*)\}\n(\s*)\[properties\]\n(\s*)\{\n)");
            if (std::regex_search(text, own)) {
                // The match ends at the opening brace of the properties, so the block's former
                // properties and its closing brace stay behind the added text. The replacement is
                // a format string: a dollar sign in the properties would be read as a group
                // reference.
                text = std::regex_replace(text, own,
                                          "index = " + std::to_string(added.index) + "\n$1Filename = " + file +
                                              "\n$2}\n$3[properties]\n$4{\n" + added.properties,
                                          std::regex_constants::format_first_only);
                // The temporary stream is flushed and closed at the end of this statement, so the
                // next round of the loop reads the complete record.
                std::ofstream(record) << text;
                continue;
            }
            // Unlike the replacement above, this writes a whole block and so closes the properties
            // itself.
            blocks += "[animation]\n{\nindex = " + std::to_string(added.index) + "\nFilename = " + file +
                      "\n}\n[properties]\n{\n" + added.properties + "}\n";
        }
        // The marker is written back after the blocks, which leaves it in place for a later edit
        // of the same record. With no new index, blocks is empty and the text stays as it was.
        replaceInFile(root / kHumanRecord, "    [revert]", blocks + "    [revert]");
    };
}
// Three frames at 30 per second: shorter than the usual blend.
CharacterContent::Edit addNodAnimation(int index)
{
    // At 3 / 30 = 0.10 seconds it falls under the blend of 0.30 that the findings report for index
    // 5.
    return addAnimations({{index, 30, 3, ""}});
}

// The thug with a holster hung from the bone.
CharacterContent::Edit holsterOn(const std::string& bone)
{
    // The item goes in front of the AI section, whose heading is repeated at the end because the
    // replacement consumes it. The bone's name is inserted unchanged, control bytes included.
    return editFile(kThugRecord, "[AI]",
                    "[item]\n{\nname = Holster\nattachbone = " + bone +
                        "\nprobability = 1\noffset = (0, 0, 0)\nrotation = (0, 0, 0)\n}\n[AI]");
}

std::string missingBone(const char* what, const char* bone)
{
    // The label is passed in because the checks word it differently: "Gun bone" with a space, but
    // "DeadBodyMidpointBone" as one word.
    return std::string(what) + " \"" + bone + "\" in Skeleton \"Human\" not found from KFObject";
}

} // namespace

TEST(XCharacterSkinValidation, theSampleThugPassesEveryCheck)
{
    // An empty edit leaves the staged copy as shipped.
    SkinChecks checks({});
    const Outcome outcome = outcomeOf([&] { checks.runAll(); });
    // An outcome of type void means that nothing was thrown. The text is printed on failure to
    // show which check objected.
    EXPECT_EQ(outcome.type, std::type_index(typeid(void))) << outcome.text;
}

TEST(XCharacterSkinValidation, aCapsuleBeyondAnyLimitIsRefusedNamingAllSix)
{
    SkinChecks checks({});
    // Three different limits, each failing alone, so that a swapped comparison or argument shows.
    struct Row
    {
        X_CharacterSkinValidation::CapsuleLimits limits; // top, bottom, radius
        bool refused;
    };
    const Row rows[] = {
        {{1.8f, 0.0f, 0.35f}, false}, // the thug's own values: equality passes
        {{1.9f, 0.1f, 0.5f}, true},   // bottom below its limit
        {{1.7f, -0.2f, 0.5f}, true},  // top above
        {{1.9f, -0.2f, 0.3f}, true},  // radius above
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.limits.top) + " " + std::to_string(row.limits.bottom));
        // Called directly, since runAll() would put the thug's own values in place of the row's
        // limits.
        const Outcome outcome = outcomeOf([&] { X_CharacterSkinValidation::checkCapsule(checks.thug(), row.limits); });
        if (!row.refused) {
            EXPECT_EQ(outcome.type, std::type_index(typeid(void))) << outcome.text;
            continue;
        }
        EXPECT_EQ(outcome.type, std::type_index(typeid(X_CharacterException_CharacterCapsuleTooLarge)));
        char expected[300];
        // The thug's three figures are fixed in the text and the limits come from the row, all
        // with four decimals. Comparing the whole text catches limits printed in the wrong order,
        // which the exception's type alone would not show.
        std::snprintf(expected, sizeof expected,
                      "Capsule for skin \"Thug\" too large(bottom 0.0000, top 1.8000, radius 0.3500 -- max bottom "
                      "%.4f, top %.4f, radius %.4f",
                      row.limits.bottom, row.limits.top, row.limits.radius);
        EXPECT_EQ(outcome.text, expected);
    }
}

// Each row breaks one thing and then runs all the checks in set-up order, so it also shows that
// the checks ahead of the expected one let the fault through.
TEST(XCharacterSkinValidation, aBrokenRecordIsRefusedWithTheTextNamingItsFault)
{
    struct Row
    {
        const char* fault;
        CharacterContent::Edit edit;
        std::type_index type;
        // Left empty where the type is all the row asserts, or where nothing is thrown.
        std::string text; // the whole text, or for the animation findings its list of lines
    };
    // The edits rely on the first occurrence of a text being the one replaced. "RightShoulder" has
    // 13 letters, above the limit of 11, so it fails as a one-handed bone and passes as a
    // two-handed one. Giving the high pistol shot the walk's keyframes makes 300 and 340 differ in
    // length, and renumbering 321 to 323 leaves 321 undefined.
    const Row rows[] = {
        {"a texture animation of a texture no set has",
         editFile(kThugRecord, "[AI]", "[TextureAnimation]\n{\nTextureName = Blink\nGroupIndex = 0\n}\n[AI]"),
         typeid(X_CharacterTextureAnimationException_TextureNotFound), ""},
        {"an item hung from a bone the skeleton lacks", holsterOn("Tail"),
         typeid(X_CharacterException_InvalidSkinItemAttachBone),
         "Attach bone \"Tail\" for item \"Holster\" in Skin \"Thug\" not found from KFObject"},
        {"a one-handed bone-group bone the skeleton lacks", editFile(kHumanRecord, "name = Pelvis", "name = Tail"),
         typeid(X_CharacterException_BonegroupBoneNotFound), missingBone("Bonegroup bone", "Tail")},
        // Names from the records are repeated with their unprintable bytes escaped.
        {"an item hung from a bone named with control bytes", holsterOn("Ta\x1b[2Jil\xff"),
         typeid(X_CharacterException_InvalidSkinItemAttachBone),
         "Attach bone \"Ta\\x1b[2Jil\\xff\" for item \"Holster\" in Skin \"Thug\" not found from KFObject"},
        {"a bone-group bone named with control bytes", editFile(kHumanRecord, "name = Pelvis", "name = Ta\x1b[2Jil"),
         typeid(X_CharacterException_BonegroupBoneNotFound), missingBone("Bonegroup bone", "Ta\\x1b[2Jil")},
        {"a one-handed bone-group bone of twelve letters and more",
         editFile(kHumanRecord, "name = Spine", "name = RightShoulder"), typeid(X_CharacterException_BoneNameTooLong),
         "Character \"Human\"'s bone identifier 'RightShoulder' is too long. The limit is 11 characters\n"},
        // The first LeftArm is the two-handed upper group's, whose names have no limit.
        {"a two-handed bone-group bone of twelve letters and more passes",
         editFile(kHumanRecord, "name = LeftArm", "name = RightShoulder"), typeid(void), ""},
        {"a right-hand gun bone", editFile(kHumanRecord, "name = RightHand", "name = Tail"),
         typeid(X_CharacterException_GunBoneNotFound), missingBone("Gun bone", "Tail")},
        {"a left-hand gun bone", editFile(kHumanRecord, "name = LeftHand", "name = Tail"),
         typeid(X_CharacterException_GunBoneNotFound), missingBone("Gun bone", "Tail")},
        {"a one-handed aiming pivot", editFile(kHumanRecord, "name = RightShoulder", "name = Tail"),
         typeid(X_CharacterException_AimingPivotBoneNotFound), missingBone("Aiming pivot bone", "Tail")},
        {"the look-at bone", editFile(kHumanRecord, "LookAtBoneName = Head", "LookAtBoneName = Tail"),
         typeid(X_CharacterException_LookAtBoneNotFound), missingBone("LookAt bone", "Tail")},
        {"the look-at pivot", editFile(kHumanRecord, "LookAtPivotBoneName = Neck", "LookAtPivotBoneName = Tail"),
         typeid(X_CharacterException_LookAtBoneNotFound), missingBone("LookAt bone", "Tail")},
        {"a shadow bone", editFile(kHumanRecord, "LeftShadowBoneName = LeftFoot", "LeftShadowBoneName = Tail"),
         typeid(X_CharacterException_ShadowBoneNotFound), missingBone("Shadow bone", "Tail")},
        {"the AI's aiming target",
         editFile(kHumanRecord, "AIAimingTargetBoneName = Chest", "AIAimingTargetBoneName = Tail"),
         typeid(X_CharacterException_AIAimingTargetBoneNotFound), missingBone("AI aiming target bone", "Tail")},
        {"the dead body's midpoint",
         editFile(kHumanRecord, "DeadBodyMidpointBoneName = Pelvis", "DeadBodyMidpointBoneName = Tail"),
         typeid(X_CharacterException_DeadBodyMidpointBoneNotFound), missingBone("DeadBodyMidpointBone", "Tail")},
        {"the death angle's head",
         editFile(kHumanRecord, "DeathAngleHeadBoneName = Head", "DeathAngleHeadBoneName = Tail"),
         typeid(X_CharacterException_DeathAngleHeadBoneNotFound), missingBone("DeathAngleHeadBone", "Tail")},
        {"the death angle's left foot",
         editFile(kHumanRecord, "DeathAngleLeftFootBoneName = LeftFoot", "DeathAngleLeftFootBoneName = Tail"),
         typeid(X_CharacterException_DeathAngleLeftFootBoneNotFound), missingBone("DeathAngleLeftFootBone", "Tail")},
        {"the death angle's right foot",
         editFile(kHumanRecord, "DeathAngleRightFootBoneName = RightFoot", "DeathAngleRightFootBoneName = Tail"),
         typeid(X_CharacterException_DeathAngleRightFootBoneNotFound), missingBone("DeathAngleRightFootBone", "Tail")},
        {"a level shot without its low variant", editFile(kHumanRecord, "index = 321", "index = 323"),
         typeid(X_CharacterException_InvalidAnimations), "Shooting Animation 321 is invalid\n"},
        {"a high shot longer than the level one",
         editFile(kHumanRecord, "Filename = shoot_pistol_high.kf", "Filename = walk.kf"),
         typeid(X_CharacterException_InvalidAnimations),
         "Shooting Animations 300 and 340 must be of the same length\n"},
        {"a short animation that moves the head alone", addNodAnimation(5),
         typeid(X_CharacterException_InvalidAnimations), ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.fault);
        // A fixture for each row stages a new copy, so one row's damage cannot reach the next.
        SkinChecks checks(row.edit);
        const Outcome outcome = outcomeOf([&] { checks.runAll(); });
        EXPECT_EQ(outcome.type, row.type) << outcome.text;
        // The animation findings are collected under one heading that names the skin, unlike the
        // other refusals, which state a single fault. Searching backwards from position 0 can
        // match only at the very start, so this tests for a prefix.
        if (row.type == typeid(X_CharacterException_InvalidAnimations)) {
            EXPECT_EQ(outcome.text.rfind("Character \"Thug\" has the following invalid animation(s):\n\n", 0), 0u);
        }
        if (!row.text.empty()) {
            EXPECT_NE(outcome.text.find(row.text), std::string::npos) << outcome.text;
        }
        // Run for every row, not only the two with control bytes in their names; a passing row has
        // an empty text and meets it too.
        EXPECT_EQ(outcome.text.find('\x1b'), std::string::npos) << "a raw control byte in the refusal";
        // checkTextureAnimations() is the one check that is handed the factory itself. A mesh
        // borrowed there and not returned when it throws would raise this count to 2.
        const X_CharacterFactory::PoolCounts counts = checks.factory().getCounts(checks.thugIndex());
        EXPECT_EQ(counts.inUse, 1) << "only the fixture's own mesh stays lent";
    }
}

// One animation with two kinds of fault shows that the check goes on after its first finding and
// groups the list by kind.
TEST(XCharacterSkinValidation, everyAnimationFaultIsListedInOneTextSubobjectsBeforeBlends)
{
    SkinChecks checks(addNodAnimation(5));
    const Outcome outcome = outcomeOf([&] { checks.runAll(); });
    // Asserted, not just expected, because the searches below make sense only in the text of this
    // exception.
    ASSERT_EQ(outcome.type, std::type_index(typeid(X_CharacterException_InvalidAnimations))) << outcome.text;
    // The list pads the index to three columns, hence the wide gap before the 5. The keyframes
    // turn the head alone, so the pelvis and the left foot are both missing.
    const std::size_t pelvis = outcome.text.find("Animation   5 misses subobject Pelvis\n");
    const std::size_t foot = outcome.text.find("Animation   5 misses subobject LeftFoot\n");
    const std::size_t blend = outcome.text.find("Animation   5 length 0.10 <= blend of 0.30\n");
    EXPECT_NE(pelvis, std::string::npos) << outcome.text;
    EXPECT_NE(foot, std::string::npos) << outcome.text;
    EXPECT_NE(blend, std::string::npos) << outcome.text;
    // Only the order of the two groups is fixed; the order of the bones among themselves is left
    // open.
    EXPECT_LT(foot, blend);
    EXPECT_EQ(outcome.text.find("subobject Head\n"), std::string::npos) << "the head is animated";
}

TEST(XCharacterSkinValidation, aNodeMissingOnlyFromAnAnimationNoIndexPlaysPasses)
{
    // The same keyframes that are refused at index 5. Only the index differs, so neither the
    // missing bones nor the short length counts as a fault at 460.
    SkinChecks checks(addNodAnimation(460));
    const Outcome outcome = outcomeOf([&] { checks.runAll(); });
    EXPECT_EQ(outcome.type, std::type_index(typeid(void))) << outcome.text;
}

TEST(XCharacterSkinValidation, theDodgesOfAGroupLastAlikeAndOnlyTheForwardOneSendsMessages)
{
    // The message is addressed to "this", which the fixture binds to its receiver. The same text
    // is used on a forward and on a sideways dodge, so the index alone decides the result.
    const std::string message =
        "[message]\n{\nFrame = 1\nString = this->A_Play3DSound( Footsteps, Footstep, \"\" );\n}\n";
    struct Row
    {
        const char* fault;
        std::vector<AddedAnimation> animations;
        std::type_index type;
        std::string text;
    };
    // At 100 frames a second, one frame is 0.01 seconds: 101 frames against 100 give 1.01 and 1.00
    // and pass, 102 give 1.02 and fail. The forward dodges here are 28, 168 and 238. The one
    // compared first lies two above, which is why a lone 238 is answered with 240.
    const Row rows[] = {
        {"dodges 0.01 seconds apart, messages on the forward one",
         {{28, 100, 100, message},
          {30, 100, 101, ""},
          {26, 100, 100, ""},
          {32, 100, 100, ""},
          {29, 100, 100, ""},
          {33, 100, 100, ""},
          {27, 100, 100, ""},
          {31, 100, 100, ""}},
         typeid(void),
         ""},
        // The forward dodge of the third group against a sideways one of the same group.
        {"a dodge 0.02 seconds longer",
         {{168, 100, 100, ""}, {170, 100, 102, ""}},
         typeid(X_CharacterException_ShootDodgeSameLength),
         "Character \"Thug\"'s shoot dodges are not all of the same length (see animation 170)"},
        // Every other dodge of the group is missing and so of length 0: the first one checked is named.
        {"a forward dodge among missing ones",
         {{238, 30, 30, ""}},
         typeid(X_CharacterException_ShootDodgeSameLength),
         "Character \"Thug\"'s shoot dodges are not all of the same length (see animation 240)"},
        {"messages on a sideways dodge",
         {{29, 30, 30, message}},
         typeid(X_CharacterException_ShootDodgeMessages),
         "Character \"Thug\" has shoot dodge messages defined in animations other than the forward dodges (see "
         "animation 29)"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.fault);
        SkinChecks checks(addAnimations(row.animations));
        // Run without the checks before it: the added dodges turn only the head, and
        // checkAnimationContent() has already been seen to refuse such an animation at index 5.
        const Outcome outcome = outcomeOf([&] { checks.checkShootDodges(); });
        EXPECT_EQ(outcome.type, row.type) << outcome.text;
        EXPECT_EQ(outcome.text, row.text);
    }
}

TEST(XCharacterSkinValidation, theAnimationsDefineTheObligatoryAndWeaponIndicesAndNoOthers)
{
    const fs::path obligatory = "ObligatoryIndices.txt";
    using charactertest::bothEdits;
    // Begins with a space because each row puts "Animation index" and its number in front.
    const std::string notObligatory = " defined in character \"Thug\" is not obligatory (in list or in weapon specific "
                                      "range)";

    struct Row
    {
        const char* fault;
        CharacterContent::Edit edit;
        int weaponCount;
        std::type_index type;
        std::string text;
    };
    // Weapon animations are numbered from a base by weapon: with 300 for the first, a fourth
    // weapon asks for 303. Without weapons 300 belongs to no range and becomes surplus. A revert
    // counts as a definition, so 3 is refused once the list drops it. The last row also has no
    // weapons, yet index 4 is reported ahead of the surplus 300.
    const Row rows[] = {
        {"the sample as shipped, with its three weapons", {}, 3, typeid(void), ""},
        {"a revert outside the list",
         editFile(obligatory, "[Obligatory]        # walking backward\n{\n    index = 3\n}\n", ""), 3,
         typeid(X_CharacterException_BadAnimationIndex), "Animation index 3" + notObligatory},
        {"the weapons' animations without weapons",
         {},
         0,
         typeid(X_CharacterException_BadAnimationIndex),
         "Animation index 300" + notObligatory},
        {"a weapon without its reload",
         // The pistol's reload taken out, and the painkiller's, which plays it, sent elsewhere.
         bothEdits(editFile(kHumanRecord,
                            "    [animation]             # reloading the first weapon (the pistol)\n    {\n"
                            "        index = 360\n        Filename = reload_pistol.kf\n    }\n    [properties]\n"
                            "    {\n        [message]\n        {\n            Frame = 12\n"
                            "            String = this->C_Reload();\n        }\n    }\n",
                            ""),
                   editFile(kHumanRecord, "to = 360", "to = 300")),
         3,
         typeid(X_CharacterException_MissingAnimationDefinition),
         "Animation/revert for index 360 is not defined in character \"Thug\""},
        {"a fourth weapon the skeleton does not animate",
         {},
         4,
         typeid(X_CharacterException_MissingAnimationDefinition),
         "Animation/revert for index 303 is not defined in character \"Thug\""},
        // Named as listed, not as the revert resolves it: 4 plays 6, which has no length.
        {"an obligatory index reverted to an animation without length",
         bothEdits(
             bothEdits(editFile(obligatory, "[WeaponSpecific]", "[Obligatory]\n{\nindex = 4\n}\n[WeaponSpecific]"),
                       addAnimations({{6, 0, 3, ""}})),
             editFile(kHumanRecord, "    [revert]", "[revert]\n{\nfrom = 4\nto = 6\n}\n    [revert]")),
         0, typeid(X_CharacterException_MissingAnimationDefinition),
         "Animation/revert for index 4 is not defined in character \"Thug\""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.fault);
        SkinChecks checks(row.edit);
        // Only the definitions are checked, with the row's count; the other checks would stop at
        // faults these edits bring along, such as the head-only animation at 6.
        const Outcome outcome = outcomeOf([&] { checks.checkAnimationDefinitions(row.weaponCount); });
        EXPECT_EQ(outcome.type, row.type) << outcome.text;
        EXPECT_EQ(outcome.text, row.text);
    }
}
