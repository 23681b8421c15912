#pragma once

// The animation mixer of one character: two blend controllers (upper and lower body) restricted to the body
// halves' bone groups (a one-handed and a two-handed pair), the poses their crossfades capture, and two players
// of the messages bound to animation frames. Each sub-step it applies the character input's two requests (starts
// on the controllers, message restarts, the lower body's root motion); the character then advances each half
// through it and reads the root motion and the times to the animations' ends. Main thread only.

#include "characters/X_AnimationBlendController.h"

#include "animationmessages/X_AnimationMessagePlayer.h"
#include "animationmessages/X_AnimationMessages.h"
#include "messages/X_ObjectID.h"

#include <array>
#include <memory>

class O_MemoryFile;
class X_AnimationRequest;
class X_MessageNameTable;
class X_SharedDBSkeleton;
class X_SharedDBSkin;
class X_TimeUpdate;

class X_CharacterAnimatorException : public O_Exception
{
};
// A saved animator that this one cannot take: a bone-group set other than 0 or 1, or another number of controllers.
class X_CharacterAnimatorException_Corrupt final : public X_CharacterAnimatorException
{
};

class X_CharacterAnimator
{
public:
    using V3 = M_Vector3Template<float>;
    static constexpr int kUpper = 0;
    static constexpr int kLower = 1;

    // init with these; the object, skeleton, skin and names are observed and outlive the animator.
    X_CharacterAnimator(KF2::KF_VirtualObject* object, const X_SharedDBSkeleton* skeleton, const X_SharedDBSkin* skin,
                        const X_MessageNameTable* names, X_ObjectID objectID);
    ~X_CharacterAnimator();
    X_CharacterAnimator(const X_CharacterAnimator&) = delete;
    X_CharacterAnimator& operator=(const X_CharacterAnimator&) = delete;

    // release, then the bone groups of the skeleton's four lists found on the object (a missing bone throws the
    // object's KF_Exception_BoneNotFound), a pose and a controller per half, set 0 selected, the skin's
    // frame-bound messages under the skin's name. On an exception the animator is released and it passes on.
    void init(KF2::KF_VirtualObject* object, const X_SharedDBSkeleton* skeleton, const X_SharedDBSkin* skin,
              const X_MessageNameTable* names, X_ObjectID objectID);
    void release();
    bool isInitialised() const { return m_initialised; }

    // The engine object the halves play on (the controllers reset) and whose animations the players follow.
    void attachObject(KF2::KF_VirtualObject* object);
    void detachObject();

    // Once per sub-step, after the character input's update.
    void applyRequests(const X_AnimationRequest& upper, const X_AnimationRequest& lower, bool aiming,
                       bool shootDodging);
    // primaryWeight and secondaryAnimation go to the controller; a direction animation other than 0 (0 is none)
    // becomes the controller's current animation and, when both it and the secondary have movement, the
    // direction-blended root motion. Lag: the frame time left after this sub-step, for the messages.
    void advanceUpperBody(const X_TimeUpdate& timeUpdate, float lag, float primaryWeight, int secondaryAnimation,
                          int directionAnimation);
    void advanceLowerBody(const X_TimeUpdate& timeUpdate, float lag, float primaryWeight, int secondaryAnimation,
                          int directionAnimation);

    float getUpperTimeToEnd() const { return m_controllers[kUpper]->getTimeToEnd(); }
    float getLowerTimeToEnd() const { return m_controllers[kLower]->getTimeToEnd(); }
    const V3& getLowerTranslationDelta() const { return m_controllers[kLower]->getTranslationDelta(); }
    const V3& getLowerRotationDelta() const { return m_controllers[kLower]->getRotationDelta(); } // degrees
    X_AnimationBlendController* getUpperController() const { return m_controllers[kUpper].get(); }
    X_AnimationBlendController* getLowerController() const { return m_controllers[kLower].get(); }
    // Entry i (kUpper, kLower) of the selected set.
    KF2::KF_BoneSet* getBoneGroup(int i) const;
    int getSelectedSet() const { return m_selectedSet; }
    // The animation (reverts followed) sends frame-bound messages.
    bool hasMessagesFor(int animation) const;
    const X_AnimationMessagePlayer& getUpperMessagePlayer() const { return m_upperMessagePlayer; }
    const X_AnimationMessagePlayer& getLowerMessagePlayer() const { return m_lowerMessagePlayer; }

    // 0 one-handed, 1 two-handed: both controllers take that set's groups.
    void selectBoneGroupSet(int set);

    // Chunk 0, version 1: the controller count (2), each controller's chunk, the upper then the lower message
    // player's, the selected set. load refuses another version (X_CharacterException_Version) and a count other
    // than 2 or a set other than 0 or 1 (X_CharacterAnimatorException_Corrupt), each naming the file and the
    // byte, and reads every part into scratch objects first, so that a refused chunk changes nothing.
    void save(O_MemoryFile& file) const;
    void load(O_MemoryFile& file);

private:
    void clear();
    void applyRequest(const X_AnimationRequest& request, int index, int otherIndex, bool keep);
    void advanceController(int index, const X_TimeUpdate& timeUpdate, float primaryWeight, int secondaryAnimation,
                           int directionAnimation);
    void restartMessages(X_AnimationMessagePlayer& player, const X_AnimationRequest& request, int index);
    const X_SharedDBAnimationMovement* findMovement(int animation) const;

    bool m_initialised = false;
    std::array<std::array<std::unique_ptr<KF2::KF_BoneSet>, 2>, 2> m_boneGroupSets; // [set][kUpper, kLower]
    std::array<std::unique_ptr<KF2::KF_Pose>, 2> m_poses;
    std::array<std::unique_ptr<X_AnimationBlendController>, 2> m_controllers;
    int m_selectedSet = 0;
    const X_SharedDBSkeleton* m_skeleton = nullptr;
    const X_SharedDBSkin* m_skin = nullptr;
    X_AnimationMessagePlayer m_upperMessagePlayer;
    X_AnimationMessagePlayer m_lowerMessagePlayer;
    X_AnimationMessages m_messages;
};
