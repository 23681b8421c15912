/*
 * Runs a character's animation as two halves, upper and lower body, each with its own blend
 * controller, pose buffer and message player. init must come first, since it builds the bone
 * groups and controllers that the other methods dereference; attachObject then binds them to an
 * engine object. In each step applyRequests starts animations and points the message players at
 * them, and the two advance methods move the halves on and apply their poses. The selected
 * bone-group set is shared state: both controllers take their groups from the same set. save and
 * load use one fixed field order.
 */
#include "characters/X_CharacterAnimator.h"

#include "animationmessages/X_AnimationMessageList.h"
#include "characters/X_AnimationRequest.h"
#include "characters/X_CharacterChunk.h"
#include "kf2/KF_BoneSet.h"
#include "kf2/KF_VirtualObject.h"
#include "messages/X_TimeUpdate.h"
#include "shareddb/X_SharedDBAnimationSet.h"
#include "shareddb/X_SharedDBSkeleton.h"
#include "shareddb/X_SharedDBSkin.h"
#include "weapons/X_ChunkCheck.h"

#include "O_Exception.h"
#include "O_Memory.h"
#include "O_MemoryFile.h"

#include <vector>

namespace {

// Written by save and compared by load before anything else is read, because the loops over the
// controllers take exactly this many chunks from the file.
constexpr int kAnimatorControllerCount = 2;

// One body half's bones, found on the object by name; a name the object lacks throws the object's error.
std::unique_ptr<KF2::KF_BoneSet> makeBoneGroup(KF2::KF_VirtualObject& object, const X_SharedDBSkeleton& skeleton,
                                               int (X_SharedDBSkeleton::*count)() const,
                                               const std::os& (X_SharedDBSkeleton::*bone)(int) const)
{
    // The two member pointers choose which of the skeleton's four lists is walked, so one function
    // serves each half of each set. A throw from getBone leaves before the bone set exists, and
    // nothing has to be undone here.
    std::vector<KF2::KF_BoneReference> references;
    for (int i = 0; i < (skeleton.*count)(); ++i) {
        references.push_back(object.getBone((skeleton.*bone)(i).c_str()));
    }
    return std::make_unique<KF2::KF_BoneSet>(static_cast<int>(references.size()), references.data());
}

} // namespace

X_CharacterAnimator::X_CharacterAnimator(KF2::KF_VirtualObject* object, const X_SharedDBSkeleton* skeleton,
                                         const X_SharedDBSkin* skin, const X_MessageNameTable* names,
                                         X_ObjectID objectID)
{
    init(object, skeleton, skin, names, objectID);
}

X_CharacterAnimator::~X_CharacterAnimator()
{
    release();
}

void X_CharacterAnimator::init(KF2::KF_VirtualObject* object, const X_SharedDBSkeleton* skeleton,
                               const X_SharedDBSkin* skin, const X_MessageNameTable* names, X_ObjectID objectID)
{
    const O_MemoryScope scope("X_CharacterFactory");
    release();
    // Raised before anything is built, because release returns at once while this is false. If it
    // were set at the end, the release in the catch block below would leave a half-built animator
    // behind.
    m_initialised = true;
    m_skeleton = skeleton;
    m_skin = skin;
    try {
        using S = X_SharedDBSkeleton;
        m_boneGroupSets[0][kUpper] =
            makeBoneGroup(*object, *skeleton, &S::getOneHandedUpperBodyBoneCount, &S::getOneHandedUpperBodyBone);
        m_boneGroupSets[0][kLower] =
            makeBoneGroup(*object, *skeleton, &S::getOneHandedLowerBodyBoneCount, &S::getOneHandedLowerBodyBone);
        m_boneGroupSets[1][kUpper] =
            makeBoneGroup(*object, *skeleton, &S::getTwoHandedUpperBodyBoneCount, &S::getTwoHandedUpperBodyBone);
        m_boneGroupSets[1][kLower] =
            makeBoneGroup(*object, *skeleton, &S::getTwoHandedLowerBodyBoneCount, &S::getTwoHandedLowerBodyBone);
        for (int half : {kUpper, kLower}) {
            // The pose comes before its controller, which is handed a raw pointer to it while this
            // class keeps the ownership. release takes them down in the opposite order.
            m_poses[half] = std::make_unique<KF2::KF_Pose>(object->getNodeCount());
            m_controllers[half] = std::make_unique<X_AnimationBlendController>(m_poses[half].get(), nullptr);
        }
        // Has to follow the loop above, since it hands the groups to both controllers without
        // checking that they exist.
        selectBoneGroupSet(0);
        // Without a skin, an animation set or a name table the messages stay unbuilt.
        // hasMessagesFor covers that case by asking isLoaded before it looks for a list.
        if (skin && skin->getAnimationSet() && names) {
            m_messages.build(*skin->getAnimationSet(), skin->getFullPath(), *names);
        }
        for (X_AnimationMessagePlayer* player : {&m_upperMessagePlayer, &m_lowerMessagePlayer}) {
            player->setOwner(names);
            player->setOwnerID(objectID);
        }
    } catch (...) {
        release();
        throw;
    }
}

void X_CharacterAnimator::release()
{
    // Makes a second call harmless: clear lowers the flag at the end of the first one, so the
    // destructor may follow an explicit release or a failed init.
    if (!m_initialised) {
        return;
    }
    for (auto& set : m_boneGroupSets) {
        for (auto& group : set) {
            group.reset();
        }
    }
    // Controllers go first because they were constructed with raw pointers to the poses.
    for (int half : {kUpper, kLower}) {
        m_controllers[half].reset();
        m_poses[half].reset();
    }
    m_messages.release();
    clear();
}

void X_CharacterAnimator::clear()
{
    m_initialised = false;
    m_selectedSet = 0;
    m_skeleton = nullptr;
    m_skin = nullptr;
}

// Valid only between init and release, as the groups and controllers are used without a null
// check. Both sets are bound, not just the selected one, so selectBoneGroupSet can switch later
// without knowing the object.
void X_CharacterAnimator::attachObject(KF2::KF_VirtualObject* object)
{
    for (auto& set : m_boneGroupSets) {
        for (auto& group : set) {
            group->bind(object);
        }
    }
    for (auto& controller : m_controllers) {
        controller->attachObject(object);
    }
    m_upperMessagePlayer.setKeyframeObject(object);
    m_lowerMessagePlayer.setKeyframeObject(object);
}

// Mirrors attachObject and has the same precondition. Animations, poses and the selected set are
// not dropped here; that is left to release.
void X_CharacterAnimator::detachObject()
{
    for (auto& set : m_boneGroupSets) {
        for (auto& group : set) {
            group->unbind();
        }
    }
    for (auto& controller : m_controllers) {
        controller->detachObject();
    }
    m_upperMessagePlayer.setKeyframeObject(nullptr);
    m_lowerMessagePlayer.setKeyframeObject(nullptr);
}

// The animator keeps ownership, and the pointer is null before init and after release.
// applyRequests and load may change the selected set, so a caller that holds on to the result can
// end up with a group of the other set.
KF2::KF_BoneSet* X_CharacterAnimator::getBoneGroup(int i) const
{
    return m_boneGroupSets[m_selectedSet][i].get();
}

// Switches both controllers together, so the halves are never split along different sets. The
// index is not checked here: applyRequests passes only 0 or 1, and load validates the saved value
// first.
void X_CharacterAnimator::selectBoneGroupSet(int set)
{
    m_selectedSet = set;
    m_controllers[kUpper]->setBoneGroup(m_boneGroupSets[set][kUpper].get());
    m_controllers[kLower]->setBoneGroup(m_boneGroupSets[set][kLower].get());
}

bool X_CharacterAnimator::hasMessagesFor(int animation) const
{
    // Every animation of the set has a list, most of them empty.
    const X_AnimationMessageList* list = m_messages.isLoaded() ? m_messages.getList(animation) : nullptr;
    return list && !list->getEntries().empty();
}

// Null means there is no skin, no animation set, or no such animation in it, and callers then
// start no root motion. An animation that is found gives a non-null result, its own block or the
// shared standing one.
const X_SharedDBAnimationMovement* X_CharacterAnimator::findMovement(int animation) const
{
    // An animation of the set without a movement block stands in place.
    static const X_SharedDBAnimationMovement standing;
    const X_SharedDBAnimationSet* set = m_skin ? m_skin->getAnimationSet() : nullptr;
    int position = 0;
    if (!set || !set->findAnimation(position, animation)) {
        return nullptr;
    }
    // Indexed by the position that findAnimation filled in, not by the animation number.
    const X_SharedDBAnimationMovement* movement = set->getAnimation(position)->getMovement();
    return movement ? movement : &standing;
}

void X_CharacterAnimator::applyRequests(const X_AnimationRequest& upper, const X_AnimationRequest& lower, bool aiming,
                                        bool shootDodging)
{
    // One two-handed request is enough to move both halves: with upper two-handed and lower
    // one-handed the result is 1. The switch is made before any start below, so new animations
    // begin on the right bones.
    const int twoHanded = upper.usesTwoHandedBoneGroups() || lower.usesTwoHandedBoneGroups() ? 1 : 0;
    if (twoHanded != m_selectedSet) {
        selectBoneGroupSet(twoHanded);
    }
    // A lower half that follows the upper one's time starts after it.
    if (lower.getBlendMode() != 5) {
        // Each start reads the other half's playback time at the moment of the call, so order
        // matters. Here the upper half sees the time of a lower half that has already started; in
        // the other branch, blend mode 5, the lower half sees the upper one's new time.
        applyRequest(lower, kLower, kUpper, shootDodging);
        // Aiming counts only for the upper half's keep argument, while shoot dodging counts for
        // both halves.
        applyRequest(upper, kUpper, kLower, aiming || shootDodging);
    } else {
        applyRequest(upper, kUpper, kLower, aiming || shootDodging);
        applyRequest(lower, kLower, kUpper, shootDodging);
    }

    if (upper.isMessageStartRequested() || lower.isMessageStartRequested()) {
        // Taken before either player is changed, since the restarts below overwrite the indices
        // being compared.
        const bool shared = m_upperMessagePlayer.getAnimationIndex() == m_lowerMessagePlayer.getAnimationIndex();
        // A half that keeps playing a shared animation takes the messages back, in case the other half leaves it.
        if (shared && !lower.isMessageStartRequested()) {
            // Say both play animation 7, with the lower player silenced, and the upper is asked to
            // restart on 9. The lower gets the list back at its current time and goes on sending
            // the messages of 7. Had the upper restarted 7 instead, the comparison at the end
            // would silence the lower again.
            m_lowerMessagePlayer.setAnimation(&m_messages, m_lowerMessagePlayer.getTime(),
                                              m_lowerMessagePlayer.getAnimationIndex());
        }
        if (shared && !upper.isMessageStartRequested()) {
            m_upperMessagePlayer.setAnimation(&m_messages, m_upperMessagePlayer.getTime(),
                                              m_upperMessagePlayer.getAnimationIndex());
        }
        if (upper.isMessageStartRequested()) {
            restartMessages(m_upperMessagePlayer, upper, kUpper);
        }
        if (lower.isMessageStartRequested()) {
            restartMessages(m_lowerMessagePlayer, lower, kLower);
        }
        // The messages of an animation both halves play are sent once, by the upper half.
        if (m_upperMessagePlayer.getAnimationIndex() == m_lowerMessagePlayer.getAnimationIndex()) {
            // Only the list is taken away. The time and the animation index stay, so a later call
            // can still see that the animation is shared and hand the list back at the right time.
            m_lowerMessagePlayer.setAnimation(nullptr, m_lowerMessagePlayer.getTime(),
                                              m_lowerMessagePlayer.getAnimationIndex());
        }
    }

    // Root motion is started from the lower half alone, and after applyRequest, so that the
    // controller is already on the new animation. An animation missing from the set is skipped.
    if (lower.isRestarted()) {
        if (const X_SharedDBAnimationMovement* movement = findMovement(lower.getAnimation())) {
            m_controllers[kLower]->startRootMotion(*movement, lower.getBlendRootMotion(), shootDodging);
        }
    }
}

// index is the half being started and otherIndex the one whose playback time is offered for
// syncing. That time is passed for every blend mode; the controller decides by the mode.
void X_CharacterAnimator::applyRequest(const X_AnimationRequest& request, int index, int otherIndex, bool keep)
{
    if (!request.isStartRequested()) {
        return;
    }
    m_controllers[index]->startByBlendMode(request.getBlendMode(), request.getAnimation(), request.getStartTime(),
                                           request.getCrossfadeTime(), keep,
                                           m_controllers[otherIndex]->getPlaybackTime());
}

// Must run after applyRequest, because it may read the time of the start just made. If pose and
// messages both name animation 12 and the controller stands at 0.4, the messages begin at 0.4; if
// the messages name 15, the request's own message start time is used.
void X_CharacterAnimator::restartMessages(X_AnimationMessagePlayer& player, const X_AnimationRequest& request,
                                          int index)
{
    // Messages of the animation the pose starts follow the pose's own time (a synced start does not begin at 0).
    const float time = request.getMessageAnimation() == request.getAnimation() ? m_controllers[index]->getPlaybackTime()
                                                                               : request.getMessageStartTime();
    player.setAnimation(&m_messages, time, request.getMessageAnimation());
}

// Moves the pose before the messages, both by the same time update. Nothing here reads the lower
// half, so the two advance calls do not depend on each other's order.
void X_CharacterAnimator::advanceUpperBody(const X_TimeUpdate& timeUpdate, float lag, float primaryWeight,
                                           int secondaryAnimation, int directionAnimation)
{
    advanceController(kUpper, timeUpdate, primaryWeight, secondaryAnimation, directionAnimation);
    m_upperMessagePlayer.update(timeUpdate, lag);
}

void X_CharacterAnimator::advanceLowerBody(const X_TimeUpdate& timeUpdate, float lag, float primaryWeight,
                                           int secondaryAnimation, int directionAnimation)
{
    advanceController(kLower, timeUpdate, primaryWeight, secondaryAnimation, directionAnimation);
    m_lowerMessagePlayer.update(timeUpdate, lag);
}

// The inputs are set before advance so that they count in this step. Root motion is updated and
// the pose applied only after the time has moved, or both would lag a step behind.
void X_CharacterAnimator::advanceController(int index, const X_TimeUpdate& timeUpdate, float primaryWeight,
                                            int secondaryAnimation, int directionAnimation)
{
    X_AnimationBlendController& controller = *m_controllers[index];
    // Direction animation 0 means none: the dodge directions are never animation 0 (standing).
    if (directionAnimation != 0) {
        const X_SharedDBAnimationMovement* first = findMovement(directionAnimation);
        const X_SharedDBAnimationMovement* second = findMovement(secondaryAnimation);
        // If either animation is not in the set, no blended root motion is started, but the
        // direction animation still becomes the current one below.
        if (first && second) {
            controller.startDirectionRootMotion(*first, *second);
        }
        controller.setCurrentAnimation(directionAnimation);
    }
    controller.setPrimaryWeight(primaryWeight);
    controller.setSecondaryAnimation(secondaryAnimation);
    controller.advance(timeUpdate);
    controller.updateRootMotion();
    controller.applyPose();
}

// The order of the fields is the format: load reads them back in the same sequence, twice, so a
// change here needs both passes changed.
void X_CharacterAnimator::save(O_MemoryFile& file) const
{
    file.createChunk(0, 1);
    file << kAnimatorControllerCount;
    for (const auto& controller : m_controllers) {
        controller->save(file);
    }
    m_upperMessagePlayer.save(file);
    m_lowerMessagePlayer.save(file);
    file << m_selectedSet;
    file.closeChunk();
}

void X_CharacterAnimator::load(O_MemoryFile& file)
{
    // First into scratch halves, so that a refused chunk leaves the real ones
    // untouched; then again into the real ones.
    const unsigned at = file.getPosition();
    // Anything thrown in this pass leaves load before the second one begins, with the position put
    // back to the chunk's start.
    X_CharacterChunk::read(file, "character animator", [&] {
        const unsigned countAt = file.getPosition();
        int count = 0;
        file >> count;
        if (count != kAnimatorControllerCount) {
            O_Exception::raise<X_CharacterAnimatorException_Corrupt>(
                "%s: character animator at byte %u has %d controllers, a character has %d", file.getFilename(), countAt,
                count, kAnimatorControllerCount);
        }
        // A controller's chunk ends with its pose: the scratch ones read into poses of their own.
        for (int half : {kUpper, kLower}) {
            // Sized like the half's real pose, so init must have run before load.
            KF2::KF_Pose scratchPose(m_poses[half]->getCount());
            X_AnimationBlendController scratch(&scratchPose, nullptr);
            scratch.load(file);
        }
        X_AnimationMessagePlayer scratchPlayer;
        // One scratch player reads both saved players in turn. The second read overwrites the
        // first, as only the reading itself matters in this pass.
        scratchPlayer.load(file, &m_messages);
        scratchPlayer.load(file, &m_messages);
        const unsigned setAt = file.getPosition();
        int selectedSet = 0;
        file >> selectedSet;
        if (selectedSet != 0 && selectedSet != 1) {
            O_Exception::raise<X_CharacterAnimatorException_Corrupt>(
                "%s: character animator at byte %u selects bone-group set %d, a character has sets 0 and 1",
                file.getFilename(), setAt, selectedSet);
        }
    });
    // The first pass ended past the chunk, so the position returns to its start and the chunk is
    // opened afresh.
    X_ChunkCheck::seekTo(file, at);
    X_CharacterChunk::open(file, "character animator");
    int count = 0;
    // Read only to move past it, as the first pass has already checked the value.
    file >> count;
    for (auto& controller : m_controllers) {
        controller->load(file);
    }
    m_upperMessagePlayer.load(file, &m_messages);
    m_lowerMessagePlayer.load(file, &m_messages);
    int selectedSet = 0;
    file >> selectedSet;
    // Goes through the setter rather than assigning the member, so that both controllers receive
    // the groups of the loaded set.
    selectBoneGroupSet(selectedSet);
    file.skipChunk();
}
