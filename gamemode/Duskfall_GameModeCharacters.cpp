// The characters of the running level: the list, adding and removing a character, and placing the player.

#include "gamemode/Duskfall_GameMode.h"

#include "ai/input/Duskfall_ArtificialPlayerInput.h"
#include "cameras/X_CameraImplementation.h"
#include "characters/X_Character.h"
#include "levelitems/X_LevelItemImplementation.h"

#include "gamemode/X_DifficultyLevelContainer.h"
#include "leveldb/X_LevelDBStartpoint.h"
#include "levelimport/X_LevelDBImportLevel.h"
#include "messages/X_ObjectIDImplementation.h"
#include "settings/DuskfallCommandLine.h"
#include "settings/Duskfall_CameraConfig.h"
#include "settings/Duskfall_CharacterConfig.h"
#include "settings/Duskfall_GlobalConfig.h"
#include "settings/Duskfall_PainkillerConfig.h"
#include "shareddb/X_SharedDB.h"
#include "shareddb/X_SharedDBLevel.h"
#include "shareddb/X_SharedDBSkeleton.h"
#include "shareddb/X_SharedDBSkin.h"

#include "O_Compat.h"
#include "O_Exception.h"
#include "O_Profile.h"
#include "O_String.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace {

using V3 = M_Vector3Template<float>;

float reachOutside(float distance, float capsuleRadius, float sphereRadius)
{
    return distance >= capsuleRadius ? sphereRadius : std::max(0.0f, distance + sphereRadius - capsuleRadius);
}

const X_SharedDBSkin* skinAt(const X_SharedDB* sharedDB, int skin)
{
    const X_SharedDBSkinContainer* skins = sharedDB->getSkins();
    if (skin < 0 || skin >= skins->getCount()) {
        O_Exception::raise<Duskfall_GameModeException>("Skin %i does not exist (the database holds %i skins)", skin,
                                                       skins->getCount());
    }
    return skins->getItem(skin);
}

// What every character of the level borrows from the game mode.
X_Character::Services gameCharacterServices(const Duskfall_GameMode& game)
{
    X_Character::Services services;
    services.characterFactory = game.getCharacterFactory();
    services.weaponFactory = game.getWeaponFactory();
    services.skinItemFactory = game.getSkinItemFactory();
    services.audio = game.getAudio();
    services.particleSystems = game.getParticleSystems();
    services.projectiles = game.getProjectiles();
    services.difficultyLevels = game.getDifficultyLevels();
    return services;
}

// The settings' character block as characters/ reads it.
X_CharacterConfig gameCharacterConfig(const Duskfall_CharacterConfig& settings, int shadowDetail)
{
    X_CharacterConfig config;
    config.shadowDetail = shadowDetail;
    config.fallingThresholdVelocity = settings.getFallingThresholdVelocity();
    config.landingThresholdVelocity = settings.getLandingThresholdVelocity();
    config.capsuleTopLimit = settings.getCapsuleTopLimit();
    config.capsuleBottomLimit = settings.getCapsuleBottomLimit();
    config.capsuleRadiusLimit = settings.getCapsuleRadiusLimit();
    config.useTriggerAngle = settings.getUseTriggerAngle();
    config.damageFallingThreshold = settings.getDamageFallingThreshold();
    config.relativeFallingDamage = settings.getRelativeFallingDamage();
    config.damageFallingSpeedDeduct = settings.getDamageFallingSpeedDeduct();
    config.fallingDamageExponent = settings.getFallingDamageExponent();
    config.damageFlashMinimum = {settings.getDamageFlashMinimumHitPoints(), settings.getDamageFlashMinimumColor(),
                                 settings.getDamageFlashMinimumFadeOutTime(),
                                 settings.getDamageFlashMinimumStayInTime()};
    config.damageFlashMaximum = {settings.getDamageFlashMaximumHitPoints(), settings.getDamageFlashMaximumColor(),
                                 settings.getDamageFlashMaximumFadeOutTime(),
                                 settings.getDamageFlashMaximumStayInTime()};
    return config;
}

} // namespace

float Duskfall_GameMode::sphereOutsideCapsule(const V3& point, const V3& bottom, const V3& top, float capsuleRadius,
                                              float sphereRadius)
{
    V3 axis = top - bottom;
    const float length = std::sqrt(axis.dot(axis));
    if (length > 0.0f) {
        axis = axis * (1.0f / length);
    }
    const V3 lower = bottom + axis * capsuleRadius;
    const V3 upper = top - axis * capsuleRadius;
    const V3 fromLower = point - lower;
    const V3 offAxis = fromLower - axis * fromLower.dot(axis);
    const V3 fromUpper = point - upper;
    // The cylinder counts only between the end spheres' centres: a point on the axis beyond an end is not inside.
    const float along = fromLower.dot(axis);
    const bool besideCylinder = along >= 0.0f && along <= std::max(0.0f, length - 2.0f * capsuleRadius);
    const float line =
        besideCylinder ? reachOutside(std::sqrt(offAxis.dot(offAxis)), capsuleRadius, sphereRadius) : sphereRadius;
    const float lowerSphere = reachOutside(std::sqrt(fromLower.dot(fromLower)), capsuleRadius, sphereRadius);
    const float upperSphere = reachOutside(std::sqrt(fromUpper.dot(fromUpper)), capsuleRadius, sphereRadius);
    return std::min({line, lowerSphere, upperSphere});
}

Duskfall_GameMode::CharacterInLevel* Duskfall_GameMode::addCharacterToScene(int skin, X_LevelRuntimeRoom* room,
                                                                            const M_Matrix4x3Template<float>& transform,
                                                                            const X_LevelDBCharacter* record,
                                                                            const char* name, X_Character* existing,
                                                                            X_PlayerInputInterface* controls)
{
    const O_Profile section("DF_GM::addCharToScene");
    skinAt(m_sharedDB, skin); // a skin the database lacks is refused before anything is made
    CharacterInLevel& node = m_characters.emplace_back();
    node.record = record;
    node.character = existing;
    try {
        if (!node.character) {
            node.character = new (std::nothrow) X_Character();
            if (!node.character) {
                O_Exception::raise<O_MemoryException_Allocation>("Out of system memory resources");
            }
        }
        // Driven by its controls from its set-up on, so that the set-up already knows the character as the player's
        // or as artificial.
        X_CharacterInputBase* input = nullptr;
        if (controls) {
            node.input = controls;
            node.localInput.bind(controls, m_config.getCharacter().getTurningThresholdValue());
            input = &node.localInput;
        }
        // One placed again under its identity keeps what it carries; another skin makes it a new character.
        const bool fresh = !existing || !existing->isInitialised() || existing->getSkinIndex() != skin;
        if (fresh) {
            const X_SharedDBLevel* level = m_level.getSharedLevel();
            node.character->init(
                skin, gameCharacterServices(*this), level ? level->getGravity() : V3(0.0f, -9.81f, 0.0f),
                gameCharacterConfig(m_config.getCharacter(), m_shadowDetail), false, input,
                m_config.getPainkiller().getPainkillerWeaponName(), DuskfallCommandLine::isDeveloper());
        } else if (input) {
            node.character->setInputObject(input);
        }
        // In the scene from here on, so that it is drawn and its animations play on its mesh; one placed again under
        // its identity still holds its mesh. Deleting the character gives the mesh back.
        if (!node.character->getMesh()) {
            node.character->attachToScene();
        }
        node.character->placeAt(room, transform.t, transform);
        // The character's CAM_ messages play on the level's camera paths.
        node.character->setImplementation(getCameras());
        node.id = node.character->getActivator();
        if (name && fresh) {
            X_ObjectIDImplementation<X_Character>::instance().setName(node.id.getObjectNumber(), name);
        }
    } catch (...) {
        removeCharacter(&node, true);
        throw;
    }
    return &node;
}

void Duskfall_GameMode::removeCharacter(CharacterInLevel* node, bool deleteCharacter)
{
    X_Character* character = node->character;
    // No enemy may go on aiming at, following or probing past a character that left the level.
    for (const auto& input : m_aiInputs) {
        if (input) {
            input->forgetCharacter(character);
        }
    }
    if (character) {
        if (X_CameraImplementation* cameras = getCameras()) {
            cameras->objectRemoved(character);
        }
        if (deleteCharacter) {
            // Deleting releases the character from the level and frees its identity.
            delete character;
        } else {
            character->removeFromLevel();
        }
    }
    node->localInput.unbind();
    m_characters.remove_if([node](const CharacterInLevel& entry) { return &entry == node; });
}

Duskfall_GameMode::CharacterInLevel* Duskfall_GameMode::findCharacterByName(const char* name, bool ignoreCase)
{
    for (CharacterInLevel& node : m_characters) {
        const char* held = node.id.isValid() ? X_ObjectIDImplementationBase::getObjectName(node.id) : nullptr;
        if (held && (ignoreCase ? _stricmp(held, name) : std::strcmp(held, name)) == 0) {
            return &node;
        }
    }
    return nullptr;
}

void Duskfall_GameMode::createPlayer(int skin, int jumppoint, bool levelStart)
{
    const X_SharedDBSkin* data = skinAt(m_sharedDB, skin);

    // The camera sphere has to fit the skin's capsule; tested before the present player is touched, so that a
    // skin refused from the developer keys leaves the game as it was.
    const X_SharedDBSkeleton* skeleton = m_sharedDB->getSkeletons()->find(data->getSkeletonName());
    const V3 cameraPoint = skeleton ? skeleton->getDefaultCameraPointOffset() : V3();
    if (sphereOutsideCapsule(cameraPoint, V3(0.0f, data->getCapsuleBottom(), 0.0f),
                             V3(0.0f, data->getCapsuleTop(), 0.0f), data->getCapsuleRadius(),
                             getCameraSettings()->getSphereRadius()) > 0.0f) {
        O_Exception::raise<Duskfall_GameModeException_CameraSphereOutsideCharacterCapsule>(
            "Character \"%s\" capsule too small for camera sphere", o_printable(data->getName()).c_str());
    }

    // The jump point's place in the whole start-point container: the first start point of that name, in container
    // order, ignoring letter case, as the jump points are counted.
    const std::os& name = m_level.getJumppointName(jumppoint);
    int position = -1;
    if (m_level.getLevelDB() && !name.empty()) {
        int at = 0;
        for (const auto& entry : m_level.getLevelDB()->getStartpointContainer()->getEntries()) {
            if (_stricmp(entry.first.c_str(), name.c_str()) == 0) {
                position = at;
                break;
            }
            ++at;
        }
    }
    if (position < 0) {
        O_Exception::raise<Duskfall_GameModeException_JumppointNotFound>(
            "Couldn't find jumppoint \"%s\" in ldb of level \"%s\"\n", o_printable(name).c_str(),
            o_printable(m_currentLevelName).c_str());
    }
    M_Matrix4x3Template<float> transform;
    X_LevelRuntimeRoom* room = m_level.getJumppoint(position, transform);

    // The present player keeps its identity and character object.
    X_Character* kept = m_playerNode ? m_playerNode->character : nullptr;
    m_currentSkin = skin;
    removePlayer(false);
    CharacterInLevel* node = nullptr;
    try {
        node = addCharacterToScene(skin, room, transform, nullptr, "player", kept, &m_playerInput);
    } catch (...) {
        // addCharacterToScene deleted the kept character with its node.
        m_player = nullptr;
        throw;
    }
    m_playerNode = node;
    m_player = node->character;
    m_player->setPlayer(true);
    if (levelStart) {
        m_player->sendSkinInitMessages();
        m_player->selectStartWeapon(m_playerInput.getCurrentWeapon());
    }
    if (m_currentCamera) {
        m_currentCamera->setControlInput(nullptr);
    }
    for (const auto& input : m_aiInputs) {
        if (input) {
            input->setTargetCharacter(m_player);
        }
    }
    if (X_LevelItemImplementation* items = getLevelItems()) {
        items->setActivator(m_player);
    }
}

Duskfall_CharacterInterface* Duskfall_GameMode::getPlayerCharacter() const
{
    if (!m_player) {
        return nullptr;
    }
    m_playerInterface.bind(m_player);
    return &m_playerInterface;
}

void Duskfall_GameMode::removePlayer(bool deleteCharacter)
{
    if (!m_playerNode) {
        return;
    }
    m_playerNode->character->setPlayer(false);
    m_playerNode->character->setInputObject(nullptr);
    // Until a player stands again, the camera in use is steered directly.
    if (m_currentCamera) {
        m_currentCamera->setControlInput(&m_freeCameraInput);
    }
    // The items must not hold on to a player that is about to go.
    if (X_LevelItemImplementation* items = getLevelItems()) {
        items->setActivator(nullptr);
    }
    CharacterInLevel* node = m_playerNode;
    m_playerNode = nullptr;
    m_player = nullptr;
    removeCharacter(node, deleteCharacter);
}
