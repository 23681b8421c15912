#pragma once

// Animation sets: for a skin, skeleton, weapon, skin item, projectile or camera path, which numbered animations
// it has, the root movement and frame-bound messages of each, and which numbers are redirected to others by
// revert entries. Built from one block of the owner's script (or empty); the keyframe data itself is loaded
// elsewhere from the same block. Characters, weapons, the animation-message player and the AI read it.
//
// Invariants after a parse: no number is both a revert's "from" and an animation, and every "from" leads
// without a loop to a number that has an animation. Merging keeps both.

#include "shareddb/X_SharedDBException.h"

#include "M_Vector3Template.h"
#include "O_String.h"

#include <map>
#include <memory>

class O_Script;

class X_SharedDBException_FromAlreadyRevert final : public X_SharedDBException
{
};
class X_SharedDBException_FromAlreadyAnimation final : public X_SharedDBException
{
};
class X_SharedDBException_InfiniteLoopInRevertMap final : public X_SharedDBException
{
};
class X_SharedDBException_InvalidRevertTo final : public X_SharedDBException
{
};

class X_SharedDBAnimationMovement
{
public:
    // No movement: an animation that stands in place.
    X_SharedDBAnimationMovement() = default;
    // script: locked on the animation's "properties" block, which has a "movement" block.
    explicit X_SharedDBAnimationMovement(O_Script& script);

    // As written in the script, no unit conversion.
    const M_Vector3Template<float>& getEndPosition() const { return m_endPosition; }
    // True when "MiddlePosition1" and "MiddlePosition2" are each given exactly once.
    bool hasMiddlePositions() const { return m_hasMiddlePositions; }
    const M_Vector3Template<float>& getMiddlePosition1() const { return m_middlePosition1; }
    const M_Vector3Template<float>& getMiddlePosition2() const { return m_middlePosition2; }
    const M_Vector3Template<float>& getRotation() const { return m_rotation; }

private:
    M_Vector3Template<float> m_endPosition;
    bool m_hasMiddlePositions = false;
    M_Vector3Template<float> m_middlePosition1;
    M_Vector3Template<float> m_middlePosition2;
    M_Vector3Template<float> m_rotation;
};

class X_SharedDBAnimationMessages
{
public:
    // script: locked on the animation's "properties" block; one entry per "message" block, in order.
    explicit X_SharedDBAnimationMessages(O_Script& script);

    int getCount() const { return static_cast<int>(m_frames.size()); }
    // 0 <= i < getCount(). The text is a script message line, sent when the animation reaches the frame.
    int getFrame(int i) const { return m_frames[static_cast<std::size_t>(i)]; }
    const std::os& getText(int i) const { return m_texts[static_cast<std::size_t>(i)]; }

private:
    std::ov<int> m_frames;
    std::ov<std::os> m_texts;
};

class X_SharedDBAnimation
{
public:
    // script: locked on the "properties" block that follows the animation's "animation" block.
    X_SharedDBAnimation(O_Script& script, int index);

    int getIndex() const { return m_index; }
    const X_SharedDBAnimationMessages* getMessages() const { return m_messages.get(); }
    const X_SharedDBAnimationMovement* getMovement() const { return m_movement.get(); } // null without movement
    // A copy that shares this animation's messages and movement.
    std::unique_ptr<X_SharedDBAnimation> clone() const;

private:
    X_SharedDBAnimation() = default;

    int m_index = 0;
    // Shared by an animation and its clones (a skin's set holds clones of its skeleton's animations); the last
    // one released frees them.
    std::shared_ptr<const X_SharedDBAnimationMessages> m_messages;
    std::shared_ptr<const X_SharedDBAnimationMovement> m_movement;
};

class X_SharedDBAnimationSet
{
public:
    // script: locked on the set's block, or null for an empty set. Throws the revert errors above (their text
    // ends with the block's nesting) and the base library's script errors.
    explicit X_SharedDBAnimationSet(O_Script* script);
    ~X_SharedDBAnimationSet();
    X_SharedDBAnimationSet(const X_SharedDBAnimationSet&) = delete;
    X_SharedDBAnimationSet& operator=(const X_SharedDBAnimationSet&) = delete;

    // The number reached by following the reverts from it; the number itself when it has none.
    int resolveRevert(int number) const;
    // Resolves the number and writes the position of its animation; false (position untouched) when none.
    bool findAnimation(int& position, int number) const;
    int getAnimationCount() const { return static_cast<int>(m_animations.size()); }
    // 0 <= position < getAnimationCount().
    X_SharedDBAnimation* getAnimation(int position) const
    {
        return m_animations[static_cast<std::size_t>(position)].get();
    }
    const std::map<int, int>& getRevertMap() const { return m_revertMap; }

    // Adds the other set's animations and reverts for the numbers this set does not resolve itself, so this
    // set's own entries override the other's number by number.
    void merge(const X_SharedDBAnimationSet& other);

private:
    void parse(O_Script& script);
    void checkReverts(O_Script& script) const;

    std::ov<std::unique_ptr<X_SharedDBAnimation>> m_animations; // "animation" blocks with properties, then merged
    std::map<int, int> m_animationIndexMap;                     // number -> position; a later one takes over
    std::map<int, int> m_revertMap;                             // from -> to
};
