/*
 * Passes a character's camera messages on to its camera part, adding the frame the path is
 * relative to: a room looked up by name, the character as a level object or as a camera target, or
 * none.
 */
#include "characters/X_CharacterCameraReceiver.h"

#include "camerainterface/X_CameraMessage.h"
#include "camerainterface/X_CameraReceiver.h"
#include "messages/X_Dump.h"
#include "runtime/X_LevelRuntimeObjectBase.h"
#include "runtime/X_LevelRuntimeRoom.h"

#include "O_String.h"

void X_CharacterCameraReceiver::animateAbsolute(X_LevelRuntimeObjectBase& character, X_CameraReceiver& camera,
                                                const X_CameraMessage_AnimateAbsolute& message)
{
    // A character that is in no room has nothing to search from, so it ends in the same message as
    // an unknown room name.
    X_LevelRuntimeRoom* here = character.getRoom();
    X_LevelRuntimeRoom* room = here ? here->findRoomByName(message.getRoomName()) : nullptr;
    if (!room) {
        X_Dump::printf("Room %s not found\n", o_printable(message.getRoomName()).c_str());
        return;
    }
    static const M_Vector3Template<float> kRoomOrigin;
    camera.animateAbsolute(message, room, kRoomOrigin);
}

void X_CharacterCameraReceiver::animateParented(X_LevelRuntimeObjectBase& character, X_CameraReceiver& camera,
                                                const X_CameraMessage_AnimateParented& message)
{
    camera.animateParented(message, &character);
}

void X_CharacterCameraReceiver::animatePlayerParented(X_CameraTarget& character, X_CameraReceiver& camera,
                                                      const X_CameraMessage_AnimatePlayerParented& message)
{
    // Takes the character as X_CameraTarget, where animateParented passes it as a level object.
    camera.animatePlayerParented(message, &character);
}

void X_CharacterCameraReceiver::animateInPlace(X_CameraReceiver& camera, const X_CameraMessage_AnimateInPlace& message)
{
    camera.animateInPlace(message);
}
