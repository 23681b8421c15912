// The developers' debug switches and text dumps, asked for from the console or from scripts: each GM_Draw*
// message sets one switch in the part that reads it while it updates or renders, and the dump messages print
// the scene, the active objects, the rendered scenes' objects or the world services through the debug dump.
// None of them is refused.

#include "gamemode/Duskfall_GameModeDebug.h"

#include "audio/X_AudioImplementation.h"
#include "audio/X_Receiver3DSound.h"
#include "cameras/X_LevelRuntimeCamera.h"
#include "characters/X_Character.h"
#include "characters/X_CharacterFactory.h"
#include "characters/X_SkinItemFactory.h"
#include "effects/X_DecalImplementation.h"
#include "effects/X_ParticleSystemImplementation.h"
#include "effects/X_ParticleSystemReceiver.h"
#include "gamemode/Duskfall_GameMode.h"
#include "levelimport/X_LevelDBImportMeshPolygon.h"
#include "levelitems/X_LevelItemImplementation.h"
#include "messages/X_Dump.h"
#include "messages/X_MessageReceiver.h"
#include "messages/X_ObjectIDImplementation.h"
#include "projectiles/X_Projectile.h"
#include "projectiles/X_ProjectileImplementation.h"
#include "runtime/X_LevelRuntimeObjectBase.h"
#include "runtime/X_LevelRuntimeRoom.h"
#include "scripting/X_LevelRuntimeFSM.h"
#include "weapons/X_WeaponFactory.h"

#include "O_String.h"

namespace {

// The level cameras' views, shared by every camera: one handler per switch.
template <class Message, void (*Set)(bool)> void setCameraSwitch(Duskfall_GameMode&, const Message& message)
{
    // Set is a template argument, so each registration below gets an instantiation of its own: the
    // one for DrawBSP calls X_LevelRuntimeCamera::setDrawBSP with the message's flag. The setter
    // has to be static and take a single bool, because no camera object is at hand here.
    Set(message.getFlag());
}

// Explosions mark their reach in their rooms.
void drawExplosions(Duskfall_GameMode&, const Duskfall_GameModeMessage_DrawExplosions& message)
{
    X_Projectile::setShowExplosionSpheres(message.getFlag());
}

void drawParticles(Duskfall_GameMode&, const Duskfall_GameModeMessage_DrawParticles& message)
{
    // The switch is static, so it can be set with no level running and needs nothing from the game
    // mode, whose parameter stays unnamed.
    X_ParticleSystemReceiver::setDrawParticles(message.getFlag());
}

void drawPrimitives(Duskfall_GameMode&, const Duskfall_GameModeMessage_DrawPrimitives& message)
{
    X_LevelDBImportMeshPolygon::setDrawPrimitives(message.getFlag());
}

void drawContacts(Duskfall_GameMode&, const Duskfall_GameModeMessage_DrawContacts& message)
{
    X_LevelRuntimeObjectBase::setDrawContacts(message.getFlag());
}

void drawInvalidCollisions(Duskfall_GameMode&, const Duskfall_GameModeMessage_DrawInvalidCollisions& message)
{
    X_LevelRuntimeObjectBase::setDrawInvalidCollisions(message.getFlag());
}

void drawFSM(Duskfall_GameMode&, const Duskfall_GameModeMessage_DrawFSM& message)
{
    X_LevelRuntimeFSM::setDebugDisplay(message.getFlag());
}

// One flag for both kinds of light: a developer looking at the lighting wants to see every light.
void drawLights(Duskfall_GameMode& game, const Duskfall_GameModeMessage_DrawLights& message)
{
    // Unlike the static switches above, these two go through the game mode's own level, so the
    // handler uses its game argument.
    game.getLevel().setDrawStaticLights(message.getFlag());
    game.getLevel().setDrawPointLights(message.getFlag());
}

void drawStartpoints(Duskfall_GameMode& game, const Duskfall_GameModeMessage_DrawStartpoints& message)
{
    game.getLevel().setDrawStartpoints(message.getFlag());
}

void draw3DSounds(Duskfall_GameMode&, const Duskfall_GameModeMessage_Draw3DSounds& message)
{
    // Two classes take the flag separately; setting one alone would leave the two out of step.
    X_AudioImplementation::setDraw3DSounds(message.getFlag());
    X_Receiver3DSound::setDraw3DSounds(message.getFlag());
}

// The target drawing starts afresh: the crosshair forgets the text of the target it showed.
void drawTarget(Duskfall_GameMode& game, const Duskfall_GameModeMessage_DrawTarget& message)
{
    // The flag is kept in the game mode and not in the player, so it can be set while there is no
    // player. updateRunningLevel reads it each time it runs and calls setDrawTargetFlags on the
    // player of that moment.
    game.getDebugSwitches().drawTarget = message.getFlag();
    // Without a player there is no crosshair to clear. Switching off leaves the old text alone,
    // since the next switching on clears it.
    if (message.getFlag() && game.getPlayer()) {
        game.getPlayer()->getCrosshair().clearLastHitName();
    }
}

void dump(Duskfall_GameMode& game, const Duskfall_GameModeMessage_Dump&)
{
    game.dumpScene();
}

void printScene(Duskfall_GameMode& game, const Duskfall_GameModeMessage_PrintScene& message)
{
    // The message carries a frame count instead of an on/off flag, and nothing is printed by the
    // handler itself.
    game.getSceneDump().setFramesToPrint(message.getFrameCount());
}

// The listings come at the next step, so that they show a whole frame's activity.
void dumpActiveObjects(Duskfall_GameMode& game, const Duskfall_GameModeMessage_DumpActiveObjects&)
{
    // The current step may already be partly done when the message arrives, so the next one is
    // named: at step count 41 both listings are booked for 42. Using one value for both keeps the
    // characters and the FSMs in the same frame.
    const std::int32_t step = game.getTimeUpdate().getStepCount() + 1;
    X_Character::setActiveListFrame(step);
    X_LevelRuntimeFSM::listActiveAtFrame(step);
}

void dumpFactories(Duskfall_GameMode& game, const Duskfall_GameModeMessage_DumpFactories&)
{
    // levelDeinit sends this same message in a developer run with the factory dump switched on. It
    // does so before cleanup, so the lists show what the level being left still holds.
    game.dumpFactories();
}

// Prints the position, the room if there is one, and a blank line that closes the entry. Positions
// are relative to the object's room, as the transforms in updateListenerOffset show, so
// coordinates from two different rooms can't be compared directly.
void printPlace(const X_LevelRuntimeObjectBase& object)
{
    const auto& position = object.getPosition();
    // The width of six is a minimum: 3.14159 prints as "  3.14", while -1234.5 takes eight
    // characters and pushes the columns after it to the right.
    X_Dump::printf("  Position: %6.2f %6.2f %6.2f\n", static_cast<double>(position.x), static_cast<double>(position.y),
                   static_cast<double>(position.z));
    if (const X_LevelRuntimeRoom* room = object.getRoom()) {
        room->dump(2);
    }
    X_Dump::printf("\n");
}

void printIdentity(X_Character& character)
{
    // The ID is dereferenced without a test, so the character passed in must already have one.
    const X_ObjectID& id = *character.getObjectID();
    X_Dump::printf("  Class ID: %d  ID %d\n", static_cast<int>(id.getClassID()),
                   static_cast<int>(id.getObjectNumber()));
}
} // namespace

// The parentheses around the handler are needed: the preprocessor splits macro arguments at
// commas, and angle brackets don't shield the one between the template arguments. The last
// argument is the check run before delivery; nullptr means there is none.
X_REGISTER_MESSAGE_RECEIVER(Duskfall_GameMode, Duskfall_GameModeMessage_DrawBSP,
                            (&setCameraSwitch<Duskfall_GameModeMessage_DrawBSP, &X_LevelRuntimeCamera::setDrawBSP>),
                            nullptr);
X_REGISTER_MESSAGE_RECEIVER(
    Duskfall_GameMode, Duskfall_GameModeMessage_DrawQuadtree,
    (&setCameraSwitch<Duskfall_GameModeMessage_DrawQuadtree, &X_LevelRuntimeCamera::setDrawQuadtree>), nullptr);
X_REGISTER_MESSAGE_RECEIVER(Duskfall_GameMode, Duskfall_GameModeMessage_DrawExits,
                            (&setCameraSwitch<Duskfall_GameModeMessage_DrawExits, &X_LevelRuntimeCamera::setDrawExits>),
                            nullptr);
X_REGISTER_MESSAGE_RECEIVER(
    Duskfall_GameMode, Duskfall_GameModeMessage_DrawOverdraw,
    (&setCameraSwitch<Duskfall_GameModeMessage_DrawOverdraw, &X_LevelRuntimeCamera::setDrawOverdraw>), nullptr);
X_REGISTER_MESSAGE_RECEIVER(
    Duskfall_GameMode, Duskfall_GameModeMessage_DrawOutlines,
    (&setCameraSwitch<Duskfall_GameModeMessage_DrawOutlines, &X_LevelRuntimeCamera::setDrawOutlines>), nullptr);
X_REGISTER_MESSAGE_RECEIVER(
    Duskfall_GameMode, Duskfall_GameModeMessage_DrawOrigin,
    (&setCameraSwitch<Duskfall_GameModeMessage_DrawOrigin, &X_LevelRuntimeCamera::setDrawOrigin>), nullptr);
// This dump is a camera switch like the drawing ones: the message passes a flag on, where Dump
// prints once on arrival.
X_REGISTER_MESSAGE_RECEIVER(
    Duskfall_GameMode, Duskfall_GameModeMessage_DumpRenderedObjects,
    (&setCameraSwitch<Duskfall_GameModeMessage_DumpRenderedObjects, &X_LevelRuntimeCamera::setDumpRenderedObjects>),
    nullptr);
X_REGISTER_MESSAGE_RECEIVER(Duskfall_GameMode, Duskfall_GameModeMessage_DrawPrimitives, &drawPrimitives, nullptr);
X_REGISTER_MESSAGE_RECEIVER(Duskfall_GameMode, Duskfall_GameModeMessage_DrawContacts, &drawContacts, nullptr);
X_REGISTER_MESSAGE_RECEIVER(Duskfall_GameMode, Duskfall_GameModeMessage_DrawInvalidCollisions, &drawInvalidCollisions,
                            nullptr);
X_REGISTER_MESSAGE_RECEIVER(Duskfall_GameMode, Duskfall_GameModeMessage_DrawFSM, &drawFSM, nullptr);
X_REGISTER_MESSAGE_RECEIVER(Duskfall_GameMode, Duskfall_GameModeMessage_DrawLights, &drawLights, nullptr);
X_REGISTER_MESSAGE_RECEIVER(Duskfall_GameMode, Duskfall_GameModeMessage_DrawStartpoints, &drawStartpoints, nullptr);
X_REGISTER_MESSAGE_RECEIVER(Duskfall_GameMode, Duskfall_GameModeMessage_DrawParticles, &drawParticles, nullptr);
X_REGISTER_MESSAGE_RECEIVER(Duskfall_GameMode, Duskfall_GameModeMessage_Draw3DSounds, &draw3DSounds, nullptr);
X_REGISTER_MESSAGE_RECEIVER(Duskfall_GameMode, Duskfall_GameModeMessage_DrawExplosions, &drawExplosions, nullptr);
X_REGISTER_MESSAGE_RECEIVER(Duskfall_GameMode, Duskfall_GameModeMessage_DrawTarget, &drawTarget, nullptr);
X_REGISTER_MESSAGE_RECEIVER(Duskfall_GameMode, Duskfall_GameModeMessage_Dump, &dump, nullptr);
X_REGISTER_MESSAGE_RECEIVER(Duskfall_GameMode, Duskfall_GameModeMessage_PrintScene, &printScene, nullptr);
X_REGISTER_MESSAGE_RECEIVER(Duskfall_GameMode, Duskfall_GameModeMessage_DumpActiveObjects, &dumpActiveObjects, nullptr);
// At namespace scope this names the free handler above, which in turn calls the member function of
// the same name.
X_REGISTER_MESSAGE_RECEIVER(Duskfall_GameMode, Duskfall_GameModeMessage_DumpFactories, &dumpFactories, nullptr);

// Prints camera, player, enemies and level in that order. It can be called with no level running:
// a missing camera leaves its section out, while a missing player or an empty enemy list is
// reported in words.
void Duskfall_GameMode::dumpScene()
{
    if (m_currentCamera) {
        X_Dump::printf("Camera:\n");
        X_Dump::printf("=======\n");
        // The layout matches printPlace, so the camera's entry reads like those of the characters.
        const auto& position = m_currentCamera->getPosition();
        X_Dump::printf("  Position: %6.2f %6.2f %6.2f\n", static_cast<double>(position.x),
                       static_cast<double>(position.y), static_cast<double>(position.z));
        if (const X_LevelRuntimeRoom* room = m_currentCamera->getRoom()) {
            room->dump(2);
        }
        X_Dump::printf("\n");
    }
    X_Dump::printf("Player:\n");
    X_Dump::printf("=======\n");
    if (m_player) {
        printIdentity(*m_player);
        printPlace(*m_player);
    } else {
        X_Dump::printf("  Not set\n\n");
    }
    X_Dump::printf("Enemies:\n");
    X_Dump::printf("========\n");
    // The character list holds the player too, so its being empty can't decide whether to print
    // "None". With the player alone in it, the loop skips that one node and this stays false.
    bool any = false;
    for (const CharacterInLevel& node : m_characters) {
        // Nodes are compared by address, so an enemy that shares the player's name or skin is
        // still listed.
        if (&node == m_playerNode) {
            continue;
        }
        X_Character* character = node.character;
        any = true;
        const char* name = X_ObjectIDImplementationBase::getObjectName(node.id);
        // A null name prints as an empty one. The string made by o_printable lives until the end
        // of this statement, so its c_str() stays valid for the call; storing that pointer for
        // later use would leave it dangling.
        X_Dump::printf("  Name: %s\n", o_printable(name ? name : "").c_str());
        printIdentity(*character);
        printPlace(*character);
    }
    if (!any) {
        X_Dump::printf("  None\n\n");
    }
    // The level's own dump follows whatever the sections above found.
    m_level.dump();
}

// Each service is fetched through its getter and skipped when null, with no line in the output to
// say so. A missing section can therefore mean a missing service. A new service needs its own
// tested block here to appear in the dump.
void Duskfall_GameMode::dumpFactories()
{
    if (X_CharacterFactory* characters = getCharacterFactory()) {
        characters->dump();
    }
    if (X_ProjectileImplementation* projectiles = getProjectiles()) {
        projectiles->dump();
    }
    if (X_ParticleSystemImplementation* particles = getParticleSystems()) {
        particles->dump();
    }
    if (X_AudioImplementation* audio = getAudio()) {
        audio->dumpFactories();
    }
    if (X_LevelItemImplementation* items = getLevelItems()) {
        items->dump();
    }
    if (X_SkinItemFactory* skinItems = getSkinItemFactory()) {
        skinItems->dump();
    }
    if (X_WeaponFactory* weapons = getWeaponFactory()) {
        weapons->dump();
    }
    if (X_DecalImplementation* decals = getDecals()) {
        decals->dump();
    }
}
