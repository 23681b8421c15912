/*
 * Makes an object that scripts can address as "player" by taking an ID from the class's pool and
 * naming it. The registrations tie five message types to its handlers, and the camera handler
 * alone keeps anything: a count and the text of the last path. The ID is held from construction to
 * destruction.
 */
#include "tests/level/LevelPlayerStandIn.h"

#include "camerainterface/X_CameraMessage.h"
#include "characters/X_CharacterMessage.h"
#include "messages/X_MessageReceiver.h"
#include "messages/X_ObjectIDImplementation.h"

X_REGISTER_MESSAGE_RECEIVER(LevelPlayerStandIn, X_CameraMessage_AnimateAbsolute, &LevelPlayerStandIn::onAnimateAbsolute,
                            nullptr);
X_REGISTER_MESSAGE_RECEIVER(LevelPlayerStandIn, X_CharacterMessage_PickupWeapon, &LevelPlayerStandIn::onPickupWeapon,
                            nullptr);
X_REGISTER_MESSAGE_RECEIVER(LevelPlayerStandIn, X_CharacterMessage_PickupAmmo, &LevelPlayerStandIn::onPickupAmmo,
                            nullptr);
X_REGISTER_MESSAGE_RECEIVER(LevelPlayerStandIn, X_CharacterMessage_RemoveAllWeapons,
                            &LevelPlayerStandIn::onRemoveAllWeapons, nullptr);
X_REGISTER_MESSAGE_RECEIVER(LevelPlayerStandIn, X_CharacterMessage_DisplayCrosshair,
                            &LevelPlayerStandIn::onDisplayCrosshair, nullptr);

LevelPlayerStandIn::LevelPlayerStandIn()
{
    // Room for the longest sample path and room names, so that a level's start allocates nothing here.
    m_lastAbsolutePath.reserve(64);
    auto& pool = X_ObjectIDImplementation<LevelPlayerStandIn>::instance();
    m_id = pool.allocateID(this);
    // The name is attached to an object number, so the ID has to be allocated first.
    pool.setName(m_id.getObjectNumber(), "player");
}

LevelPlayerStandIn::~LevelPlayerStandIn()
{
    // The pool was handed this object's address, so the ID must not outlive the object.
    X_ObjectIDImplementation<LevelPlayerStandIn>::instance().freeID(m_id);
}

void LevelPlayerStandIn::onAnimateAbsolute(const X_CameraMessage_AnimateAbsolute& message)
{
    ++m_absolutePaths;
    // Path "LevelIntro" in room "Quay" gives "LevelIntro, Quay".
    m_lastAbsolutePath.assign(message.getPathName().c_str());
    m_lastAbsolutePath += ", ";
    m_lastAbsolutePath += message.getRoomName().c_str();
}
