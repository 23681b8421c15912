/*
 * Turns a table of script messages into final classes, one per row, by handing the table a macro
 * that writes the class. Each class stacks a root, an argument shape and the message template,
 * which gets the script name and the format. Argument text reaches parseArguments, which first
 * offers it to the shape; if the shape declines, the template scans it by the format and the shape
 * then finishes the values. The G or L of a row is pasted onto the alias prefix, so it picks the
 * root at compile time. The table macro stays defined after the classes are written, while the
 * class macro does not.
 */
#pragma once

// The game mode's script messages (GM_): 44 classes whose only receiver is Duskfall_GameMode. Every class comes
// from one row of DUSKFALL_GAMEMODE_MESSAGES below: Duskfall_GameModeMessage_<Name> with the script name
// "GM_<Name>", lagged or not, its argument shape and its format. The shapes (Duskfall_GameModeMessageShapes.h)
// hold the members with their defaults and what a class does beyond parsing, printing and copying; the speed
// ramps and the fog ramp are messages and ramp states at once. A class can be parsed from a line only once a
// receiver is registered for it: each is registered on Duskfall_GameMode, with its check, in the .cpp that
// writes its effect (X_REGISTER_MESSAGE_RECEIVER, docs/messages.md).

#include "gamemode/Duskfall_GameModeMessageShapes.h"

#include "messages/X_LaggedMessage.h"
#include "messages/X_MessageTemplate.h"

#include <cstddef>

// The roots of the rows: G unlagged, L lagged.
using Duskfall_GameModeMessageRoot_G = Duskfall_GameModeMessage;
using Duskfall_GameModeMessageRoot_L = X_LaggedMessage;

// name, root, shape, format
#define DUSKFALL_GAMEMODE_MESSAGES(ROW)                                                                                \
    ROW(ChangeControlledGameSpeed, L, SpeedRamp, "%f, %f")                                                             \
    ROW(ChangeFog, L, Fog, "0x%x, %f, %f, %f")                                                                         \
    ROW(ChangeFOV, L, FieldOfView, "%f, %f")                                                                           \
    ROW(ChangeGameSpeed, L, SpeedRamp, "%f, %f")                                                                       \
    ROW(ChangeGlobalGameSpeed, L, SpeedRamp, "%f, %f")                                                                 \
    ROW(Draw3DSounds, G, Flag, "%i")                                                                                   \
    ROW(DrawBSP, G, Flag, "%i")                                                                                        \
    ROW(DrawContacts, G, Flag, "%i")                                                                                   \
    ROW(DrawExits, G, Flag, "%i")                                                                                      \
    ROW(DrawExplosions, G, Flag, "%i")                                                                                 \
    ROW(DrawFSM, G, Flag, "%i")                                                                                        \
    ROW(DrawInvalidCollisions, G, Flag, "%i")                                                                          \
    ROW(DrawLights, G, Flag, "%i")                                                                                     \
    ROW(DrawOrigin, G, Flag, "%i")                                                                                     \
    ROW(DrawOutlines, G, Flag, "%i")                                                                                   \
    ROW(DrawOverdraw, G, Flag, "%i")                                                                                   \
    ROW(DrawParticles, G, Flag, "%i")                                                                                  \
    ROW(DrawPrimitives, G, Flag, "%i")                                                                                 \
    ROW(DrawQuadtree, G, Flag, "%i")                                                                                   \
    ROW(DrawStartpoints, G, Flag, "%i")                                                                                \
    ROW(DrawTarget, G, Flag, "%i")                                                                                     \
    ROW(Dump, G, None, "")                                                                                             \
    ROW(DumpActiveObjects, L, None, "")                                                                                \
    ROW(DumpFactories, G, None, "")                                                                                    \
    ROW(DumpPerformanceMeasurements, G, None, "")                                                                      \
    ROW(DumpRenderedObjects, G, Flag, "%i")                                                                            \
    ROW(EnableBulletTime, L, Flag, "%i")                                                                               \
    ROW(EnableBulletTimeBlock, L, Flag, "%i")                                                                          \
    ROW(EnableExit, G, Exit, "%s, %i")                                                                                 \
    ROW(EnableExitAIActivation, G, Exit, "%s, %i")                                                                     \
    ROW(EnableGameLevel, L, GameLevelUnlock, "%s, %s")                                                                 \
    ROW(EnableWideScreen, L, WideScreen, "%d, %f")                                                                     \
    ROW(Init, G, Text, "%s")                                                                                           \
    ROW(InitAndCalcAI, G, Text, "%s")                                                                                  \
    ROW(PrintScene, G, FrameCount, "%i")                                                                               \
    ROW(ResetLevelItems, L, None, "")                                                                                  \
    ROW(ResetPerformanceMeasurements, G, None, "")                                                                     \
    ROW(ResetShootDodgeBulletTimeCounters, L, None, "")                                                                \
    ROW(SendEndOfGameMessages, L, None, "")                                                                            \
    ROW(SetCameraCollisions, G, Flag, "%i")                                                                            \
    ROW(SetGameLevel, G, Text, "%s")                                                                                   \
    ROW(SetPlayerControlledSlowMotion, L, SlowMotionValue, "%f")                                                       \
    ROW(SetPlayerControls, L, Flag, "%d")                                                                              \
    ROW(TransferPlayerWeaponTo, G, Text, "%s")

// One class of a row. Texts of every class are scanned into 260 bytes: 259 characters, a longer one refuses
// the line naming its parameter.
#define DUSKFALL_GAMEMODE_MESSAGE_CLASS(name, root, shape, format)                                                     \
    class Duskfall_GameModeMessage_##name final                                                                        \
        : public X_MessageTemplate<Duskfall_GameModeMessage_##name,                                                    \
                                   Duskfall_GameModeMessageShape_##shape<Duskfall_GameModeMessageRoot_##root>,         \
                                   "GM_" #name, format>                                                                \
    {                                                                                                                  \
    public:                                                                                                            \
        static constexpr std::size_t kStringCapacity = 260;                                                            \
        static constexpr auto arguments() { return Duskfall_GameModeMessage_##name::shapeArguments(); }                \
        void parseArguments(const char* text) override                                                                 \
        {                                                                                                              \
            if (this->parseWithoutScanner(text)) {                                                                     \
                this->setArgumentPresent(true);                                                                        \
                return;                                                                                                \
            }                                                                                                          \
            X_MessageTemplate::parseArguments(text);                                                                   \
            this->onParsed();                                                                                          \
        }                                                                                                              \
    };

// Writes all the classes. The row for DrawBSP, for example, gives
// Duskfall_GameModeMessage_DrawBSP, named "GM_DrawBSP", over the Flag shape on the unlagged root.
// The hooks parseWithoutScanner and onParsed are not virtual: a shape's own version hides the one
// in the None shape, so a changed signature would go unnoticed or fail to compile. Blank text for
// PrintScene is answered by its hook, marked as present and returns before the scanner and
// onParsed; ChangeFog takes the other path and ends in onParsed. A new row's format must list its
// values in the order of the shape's shapeArguments.
DUSKFALL_GAMEMODE_MESSAGES(DUSKFALL_GAMEMODE_MESSAGE_CLASS)

#undef DUSKFALL_GAMEMODE_MESSAGE_CLASS
