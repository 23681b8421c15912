#pragma once

// What a character does with the CAM_ messages sent to it, given its camera part: a path at a room of its level
// (found ignoring letter case) from the room's origin, a path around it, a path following it as a camera target, or
// a path applied in place. The character's registrations call these with itself and its part.

class X_CameraMessage_AnimateAbsolute;
class X_CameraMessage_AnimateInPlace;
class X_CameraMessage_AnimateParented;
class X_CameraMessage_AnimatePlayerParented;
class X_CameraReceiver;
class X_CameraTarget;
class X_LevelRuntimeObjectBase;

class X_CharacterCameraReceiver
{
public:
    // An unknown room prints "Room <name> not found" and starts nothing.
    static void animateAbsolute(X_LevelRuntimeObjectBase& character, X_CameraReceiver& camera,
                                const X_CameraMessage_AnimateAbsolute& message);
    static void animateParented(X_LevelRuntimeObjectBase& character, X_CameraReceiver& camera,
                                const X_CameraMessage_AnimateParented& message);
    static void animatePlayerParented(X_CameraTarget& character, X_CameraReceiver& camera,
                                      const X_CameraMessage_AnimatePlayerParented& message);
    static void animateInPlace(X_CameraReceiver& camera, const X_CameraMessage_AnimateInPlace& message);
};
