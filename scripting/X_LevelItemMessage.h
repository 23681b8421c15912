#pragma once

// The messages of level items (LI_): show or hide a placed item, take it out of the level, or make a new item
// where a projectile is (LI_CreateLevelItem, received by projectiles through their level-item receiver part).

#include "messages/X_LaggedMessage.h"
#include "messages/X_MessageTemplate.h"

#include "O_String.h"

class X_LevelItemMessage : public X_MessageFamily<X_LaggedMessage>
{
};

class X_LevelItemMessage_ActivateLevelItem final
    : public X_MessageTemplate<X_LevelItemMessage_ActivateLevelItem, X_LevelItemMessage, "LI_ActivateLevelItem", "%d">
{
public:
    bool getEnable() const { return m_enable; }
    X_MESSAGE_ARGUMENTS(&X_LevelItemMessage_ActivateLevelItem::m_enable)

private:
    bool m_enable = false;
};

class X_LevelItemMessage_RemoveLevelItem final
    : public X_MessageTemplate<X_LevelItemMessage_RemoveLevelItem, X_LevelItemMessage, "LI_RemoveLevelItem", "">
{
};

// The definition name of the shared database's level item; scanned into 256 bytes, so 255 characters at most.
class X_LevelItemMessage_CreateLevelItem final
    : public X_MessageTemplate<X_LevelItemMessage_CreateLevelItem, X_LevelItemMessage, "LI_CreateLevelItem", "%s">
{
public:
    const std::os& getLevelItemName() const { return m_levelItemName; }
    X_MESSAGE_ARGUMENTS(&X_LevelItemMessage_CreateLevelItem::m_levelItemName)

private:
    std::os m_levelItemName;
};
