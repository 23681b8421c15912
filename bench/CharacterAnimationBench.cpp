// The characters' animation blending: eight characters on the sample skeleton, each with an upper-body and a
// lower-body blend controller (sixteen in all) on the skeleton's one-handed bone sets, crossfading between the
// walk and the run over and over. One iteration is one frame of 1/30 s: every controller advances, updates its
// root motion and poses its half. The second benchmark runs the whole chain of eight characters: each one's input
// turns a scripted command source's states (walking, running, standing, shooting in turn) into requests, and its
// animator starts them and advances both halves.

#include "characters/X_AnimationBlendController.h"
#include "characters/X_AnimationPairTable.h"
#include "characters/X_CharacterAnimator.h"
#include "characters/X_CharacterInput.h"
#include "characters/X_CharacterProperties.h"

#include "kf2/KF_BoneSet.h"
#include "kf2/KF_ObjectAnimation.h"
#include "shareddb/X_SharedDB.h"
#include "shareddb/X_SharedDBAnimationSet.h"
#include "shareddb/X_SharedDBSkeleton.h"
#include "shareddb/X_SharedDBSkin.h"
#include "tests/characters/ScriptedCharacterInput.h"
#include "tests/engine/recording_driver/RecordingDriver.h"

#include "O_Exception.h"
#include "O_File.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

constexpr int kCharacters = 8;
// Animation indices as the skeleton's animation set knows them, not positions in it; findAnimation
// turns one into a position.
constexpr int kWalk = 1;
constexpr int kRun = 2;

// Collects the names of one half's bones from the skeleton record and looks each up in the given
// object. The references belong to that object, so every character needs sets of its own.
std::unique_ptr<KF2::KF_BoneSet> boneSet(KF2::KF_ObjectAnimation& object, const X_SharedDBSkeleton& skeleton,
                                         bool upper)
{
    std::vector<KF2::KF_BoneReference> bones;
    const int count = upper ? skeleton.getOneHandedUpperBodyBoneCount() : skeleton.getOneHandedLowerBodyBoneCount();
    for (int i = 0; i < count; ++i) {
        const std::os& name = upper ? skeleton.getOneHandedUpperBodyBone(i) : skeleton.getOneHandedLowerBodyBone(i);
        bones.push_back(object.getBone(name.c_str()));
    }
    auto set = std::make_unique<KF2::KF_BoneSet>(count, bones.data());
    set->bind(&object);
    return set;
}

// The skeleton's object as the skeleton record describes it, read from its folder.
std::unique_ptr<KF2::KF_ObjectAnimation> loadSkeleton(const X_SharedDBSkeleton& record)
{
    auto skeleton = std::make_unique<KF2::KF_ObjectAnimation>();
    // Held in a named variable so that the folder stays changed while load resolves its files; a
    // temporary would end with its own statement.
    const O_FileDirectoryChange into(record.getDataDirectory().c_str());
    skeleton->load(record.getScript(), "Skeleton");
    return skeleton;
}

// One character's two halves, index 0 the upper body and 1 the lower. The controllers are given
// raw pointers to the poses, bones and skeleton, so they are declared last and destroyed first.
struct Character
{
    std::unique_ptr<KF2::KF_ObjectAnimation> skeleton;
    std::unique_ptr<KF2::KF_BoneSet> bones[2];
    std::unique_ptr<KF2::KF_Pose> poses[2];
    std::unique_ptr<X_AnimationBlendController> controllers[2];
};

void BM_SixteenControllersCrossfading(benchmark::State& state)
{
    RecordingConfig::reset();
    // Keeps the recording of driver calls out of the measured time.
    RecordingLog::instance().setEnabled(false);
    // Declared outside the try block so that it outlives the database and all skeletons created
    // inside.
    RecordingEngine engine;
    try {
        // Must come before the database, whose path "SharedDB" is relative to this folder.
        const O_FileDirectoryChange data(DF_CONTENT_DIR "/data");
        const X_SharedDB db("SharedDB");
        const X_SharedDBSkeleton& record = *db.getSkeletons()->find("Human");
        const X_SharedDBAnimationMovement* walk = nullptr;
        int position = 0;
        // If the set has no walk, the pointer stays null and the loop below runs without starting
        // root motion. The movement belongs to the database, which outlives the loop.
        if (record.getAnimationSet()->findAnimation(position, kWalk)) {
            walk = record.getAnimationSet()->getAnimation(position)->getMovement();
        }
        std::vector<Character> characters(kCharacters);
        for (Character& c : characters) {
            c.skeleton = loadSkeleton(record);
            for (int half = 0; half < 2; ++half) {
                c.bones[half] = boneSet(*c.skeleton, record, half == 0);
                c.poses[half] = std::make_unique<KF2::KF_Pose>(c.skeleton->getNodeCount());
                c.controllers[half] =
                    std::make_unique<X_AnimationBlendController>(c.poses[half].get(), c.bones[half].get());
                c.controllers[half]->attachObject(c.skeleton.get());
                // The character's place in the vector sets its start: character 3 begins at 0.3,
                // so the eight are not in step.
                c.controllers[half]->cut(kWalk, 0.1f * static_cast<float>(&c - characters.data()));
            }
        }
        const X_TimeUpdate frame(1.0f / 30.0f, 0.0f, 1.0f);
        for (auto _ : state) {
            for (Character& c : characters) {
                for (auto& controller : c.controllers) {
                    // A new fade whenever the last one is over: the upper half from its pose, the lower half
                    // keeping the phase of the gait, as the movement states ask.
                    if (controller->getBlendState() == 0) {
                        const int next = controller->getCurrentAnimation() == kWalk ? kRun : kWalk;
                        // Comparing addresses tells the halves apart: the first slot is the upper
                        // body.
                        if (&controller == &c.controllers[0]) {
                            controller->crossfade(next, 0.0f, 0.3f, false);
                        } else {
                            controller->crossfadeSynced(next, 0.0f, 0.3f, true);
                            // The walk's movement is used for fades in both directions, to the run
                            // as well as to the walk.
                            if (walk) {
                                controller->startRootMotion(*walk, true, false);
                            }
                        }
                    }
                    // The time moves first, so that the root motion and the pose both belong to
                    // the new frame.
                    controller->advance(frame);
                    controller->updateRootMotion();
                    controller->applyPose();
                }
            }
            benchmark::DoNotOptimize(characters.front().controllers[1]->getTranslationDelta());
        }
    } catch (O_Exception* e) {
        // Exceptions are thrown as pointers here; a failed load is reported as this benchmark's
        // error and the other benchmarks still run.
        state.SkipWithError(e->getErrorMessage());
    }
}
BENCHMARK(BM_SixteenControllersCrossfading)->Unit(benchmark::kMicrosecond);

// The input is given the addresses of properties and source, so an object must not move once set
// up; the vector therefore holds it by pointer. The animator comes last and is destroyed before
// the skeleton it works on.
struct AnimatedCharacter
{
    std::unique_ptr<KF2::KF_ObjectAnimation> skeleton;
    X_CharacterProperties properties;
    ScriptedCharacterInput source;
    X_CharacterInput input;
    std::unique_ptr<X_CharacterAnimator> animator;
};

// Runs the chain in the order the data flows: the scripted states go into the source, the input
// turns them into requests, and the animator applies these and advances both halves. Loading
// happens before the loop and is not timed.
void BM_EightCharactersInputAndAnimator(benchmark::State& state)
{
    RecordingConfig::reset();
    RecordingLog::instance().setEnabled(false);
    RecordingEngine engine;
    try {
        const O_FileDirectoryChange data(DF_CONTENT_DIR "/data");
        const X_SharedDB db("SharedDB");
        const X_SharedDBSkeleton& record = *db.getSkeletons()->find("Human");
        const X_SharedDBSkin& thug = *db.getSkins()->find("Thug");
        // The pair table is static and shared by the whole program, so it is filled before any
        // animator is made and reset at the end.
        X_AnimationPairTable::setObligatoryIndices(db.getSkins()->getObligatoryIndices());
        // Two weapons, matching the IDs 0 and 1 that i % 2 hands out below.
        X_AnimationPairTable::setWeaponCount(2);
        std::vector<std::unique_ptr<AnimatedCharacter>> characters;
        for (int i = 0; i < kCharacters; ++i) {
            auto c = std::make_unique<AnimatedCharacter>();
            c->skeleton = loadSkeleton(record);
            c->properties.setCurrentWeaponID(i % 2);
            c->input.attach(&c->properties, nullptr);
            c->input.setAnimationSet(thug.getAnimationSet());
            c->input.setLeaningLimits(record.getLeaningAngleWhileRunning(), record.getLeaningSpeedWhileRunning());
            c->input.setInputObject(&c->source);
            c->source.turn = 0.02f;
            c->animator =
                std::make_unique<X_CharacterAnimator>(c->skeleton.get(), &record, &thug, nullptr, X_ObjectID());
            c->animator->attachObject(c->skeleton.get());
            characters.push_back(std::move(c));
        }
        // Each character changes its states every 20 frames, a few frames apart from the next one.
        constexpr int kStates[][2] = {{1, 1}, {2, 2}, {12, 12}, {12, 300}};
        const X_TimeUpdate frame(1.0f / 30.0f, 0.0f, 1.0f);
        int frameCount = 0;
        for (auto _ : state) {
            for (std::size_t i = 0; i < characters.size(); ++i) {
                AnimatedCharacter& c = *characters[i];
                // Each state lasts 20 frames and the cycle 80. Character 4 in frame 50 gets (50 +
                // 12) / 20 = 3, the last row; in frame 70 it gets 82 / 20 = 4, which wraps to row
                // 0. The offset of 3 frames keeps the eight from all changing state in the same
                // frame.
                const int phase = (frameCount + static_cast<int>(i) * 3) / 20 % 4;
                // Column 0 is for the legs and column 1 for the upper body. The last two rows
                // share the legs' 12, so that step changes the upper body alone.
                c.source.lowerState = kStates[phase][0];
                c.source.upperState = kStates[phase][1];
                // Must run before applyRequests, which reads the requests this update makes from
                // the states just set.
                c.input.update(frame);
                c.animator->applyRequests(c.input.getUpperBodyRequest(), c.input.getLowerBodyRequest(),
                                          c.properties.isAiming(), c.properties.isShootDodging());
                c.animator->advanceLowerBody(frame, 0.0f, 1.0f, 0, 0);
                c.animator->advanceUpperBody(frame, 0.0f, 1.0f, 0, 0);
            }
            // Counted once all eight are done, so that they share one frame number.
            ++frameCount;
            benchmark::DoNotOptimize(characters.front()->animator->getLowerTranslationDelta());
        }
        // The characters go while the table is still filled. The table's pointer, taken from the
        // database, is then cleared before the database itself is destroyed at the end of the
        // block.
        characters.clear();
        X_AnimationPairTable::setObligatoryIndices(nullptr);
        X_AnimationPairTable::setWeaponCount(0);
    } catch (O_Exception* e) {
        state.SkipWithError(e->getErrorMessage());
    }
}
BENCHMARK(BM_EightCharactersInputAndAnimator)->Unit(benchmark::kMicrosecond);

} // namespace
