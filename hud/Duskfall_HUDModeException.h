#pragma once

// What the HUD refuses: a bad hud.txt, a bad DFHM_ message and a save-game chunk it cannot read.

#include "O_Exception.h"

class Duskfall_HUDModeException : public O_Exception
{
};
// A save game's HUD chunk this game does not read: another version, or a value that would poison the displays.
class Duskfall_HUDModeException_Version final : public Duskfall_HUDModeException
{
};
// A display object of hud.txt whose fades do not fit into its duration.
class Duskfall_HUDModeException_InvalidDuration final : public Duskfall_HUDModeException
{
};
// DFHM_ChangeHUDVisibility with a visibility outside 0 to 1 or a negative time.
class Duskfall_HUDModeException_InvalidHUDVisibilityMessage final : public Duskfall_HUDModeException
{
};
// DFHM_PrintInventory for a slot that does not exist.
class Duskfall_HUDModeException_InventorySlotOutOfRange final : public Duskfall_HUDModeException
{
};
// DFHM_PrintObjective for a slot that does not exist.
class Duskfall_HUDModeException_ObjectiveSlotOutOfRange final : public Duskfall_HUDModeException
{
};
// A value of hud.txt that names a font or picture which does not load.
class Duskfall_HUDModeException_BadValue final : public Duskfall_HUDModeException
{
};
// A weapon of the shared database that hud.txt gives no active-weapon display.
class Duskfall_HUDModeException_MissingHUDWeapon final : public Duskfall_HUDModeException
{
};
