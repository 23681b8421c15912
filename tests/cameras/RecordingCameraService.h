/*
 * Stands in for the camera-path service with no paths or timing behind it. Data passes both ways:
 * a test writes the public fields and the getters hand them to the camera, while checks and starts
 * that arrive are noted in calls and the last pointers. The two sides are not joined:
 * animateAbsolute adds a note but leaves absolute false, so a test that wants a path running sets
 * the flag itself. Of the interface's calls, stopPath alone changes what plays.
 */
#pragma once

// A camera-path service that only notes what reaches it: "check <Message> <path>" for a check and
// "<operation> <path>" with what came along for a start. A check of the path "Nowhere" is refused as the real
// service refuses an unknown path. What plays and where is as a test sets it.

#include "camerainterface/X_CameraInterface.h"
#include "camerainterface/X_CameraMessage.h"
#include "cameras/X_CameraException.h"

#include <string>
#include <vector>

class RecordingCameraService final : public X_CameraInterface
{
public:
    void init(int, const std::os*) override {}
    bool isAttachedToDO() const override { return attached; }
    bool isAbsolutePathRunning() const override { return absolute; }
    bool isParentedPathRunning() const override { return parented; }
    // Fixed, so a test can't present a parented path as belonging to the player.
    bool isPlayerParentedPathRunning() const override { return false; }
    bool isInPlacePath() const override { return inPlace; }
    // Whatever plays stops.
    void stopPath() override
    {
        // Counted even when nothing plays, so a needless stop shows as well. Clearing the flags
        // lets the camera find no path running straight after the call.
        ++stops;
        attached = absolute = parented = inPlace = false;
    }
    void abortPath() override {}
    void objectRemoved(X_LevelRuntimeObjectBase*) override {}
    const M43& getProbeTransform() const override { return probe; }
    X_LevelRuntimeRoom* getProbeRoom() const override { return probeRoom; }
    X_LevelRuntimeRoom* getParentRoom() const override { return parentRoom; }
    const V3& getParentPosition() const override { return parentPosition; }
    const V3& getParentTargetPoint() const override { return parentTargetPoint; }
    // The same matrix as the probe transform, so the two can't be set apart.
    const M43& getProbeOrientation() const override { return probe; }
    const V3& getPathPosition() const override { return pathPosition; }
    const M43& getPathTransform() const override { return pathTransform; }
    float getPathFade() const override { return fade; }
    void update(X_CameraTarget*, const X_TimeUpdate&) override {}
    void release() override {}

    void checkAnimateAbsolute(const X_CameraMessage_AnimateAbsolute& m) override
    {
        // The message's own name goes into the note, which tells the kinds of check apart although
        // they share one helper.
        check(m.getName(), m.getPathName());
    }
    void animateAbsolute(const X_CameraMessage_AnimateAbsolute& m, X_LevelRuntimeRoom* room, const V3&) override
    {
        calls.push_back("absolute " + std::string(m.getPathName().c_str()));
        lastRoom = room;
    }
    void checkAnimateParented(const X_CameraMessage_AnimateParented& m) override
    {
        check(m.getName(), m.getPathName());
    }
    void animateParented(const X_CameraMessage_AnimateParented& m, X_LevelRuntimeObjectBase* object) override
    {
        calls.push_back("parented " + std::string(m.getPathName().c_str()));
        lastObject = object;
    }
    void checkAnimatePlayerParented(const X_CameraMessage_AnimatePlayerParented& m) override
    {
        check(m.getName(), m.getPathName());
    }
    void animatePlayerParented(const X_CameraMessage_AnimatePlayerParented& m, X_CameraTarget* target) override
    {
        calls.push_back("player-parented " + std::string(m.getPathName().c_str()));
        lastTarget = target;
    }
    void checkAnimateInPlace(const X_CameraMessage_AnimateInPlace& m) override { check(m.getName(), m.getPathName()); }
    void animateInPlace(const X_CameraMessage_AnimateInPlace& m) override
    {
        calls.push_back("in place " + std::string(m.getPathName().c_str()));
    }
    void attachToDO(const X_CameraMessage_AttachToDO& m, X_LevelRuntimeObjectBase* object) override
    {
        // The word is added for an abortable attachment and left out otherwise, so the note shows
        // the flag in both cases.
        calls.push_back("attach " + std::to_string(m.getTime()) + (m.isAbortable() ? " abortable" : ""));
        lastObject = object;
    }

    // What plays, as a test sets it; nothing at first.
    bool attached = false, absolute = false, parented = false, inPlace = false;
    int stops = 0;
    M43 probe;
    X_LevelRuntimeRoom* probeRoom = nullptr;
    X_LevelRuntimeRoom* parentRoom = nullptr;
    V3 parentPosition, parentTargetPoint, pathPosition;
    M43 pathTransform;
    // 1 means the path is faded in fully; 0.5 is halfway between following and the path.
    float fade = 1.0f;

    std::vector<std::string> calls;
    // Borrowed pointers from the latest start that carried one. A start of another kind leaves
    // them as they were, so they are to be read together with calls.
    X_LevelRuntimeRoom* lastRoom = nullptr;
    X_LevelRuntimeObjectBase* lastObject = nullptr;
    X_CameraTarget* lastTarget = nullptr;

private:
    void check(const char* message, const std::os& path)
    {
        // Noted before the name is looked at, so a refused check appears in calls too.
        calls.push_back("check " + std::string(message) + " " + path.c_str());
        if (path == "Nowhere") {
            // Throws out of the check, so the caller gets no return to go on from.
            O_Exception::raise<X_CameraException_MissingAnimation>("Camerapath \"%s\" not found from sharedDB",
                                                                   path.c_str());
        }
    }
};
