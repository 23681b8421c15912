// What moves the game from level to level and what carries between levels, as the level scripts, the menus and
// the console ask for it: the next level start, the game level played and the ones unlocked in the profile, the
// running level's exits, the player's weapon handed to a character of a scripted scene, the level items' pickup
// history and the end-of-game messages. Every check runs before delivery, so a refused line changes nothing.

#include "gamemode/Duskfall_GameMode.h"

#include "characters/X_Character.h"
#include "gamemode/X_DifficultyLevelContainer.h"
#include "messages/X_MessageReceiver.h"
#include "messages/X_ObjectIDImplementation.h"
#include "scripting/X_LevelItem.h"
#include "settings/Duskfall_ProfileValues.h"
#include "shareddb/X_SharedDB.h"
#include "shareddb/X_SharedDBLevel.h"

#include "O_Compat.h"
#include "O_String.h"

#include <cstdint>

namespace {
constexpr const char* kGameLevelSection = "Game Level";

int requireGameLevel(const std::os& name)
{
    const int id = X_DifficultyLevelContainer::findLevelId(name);
    if (id == 0) {
        O_Exception::raise<Duskfall_GameModeException_InvalidGameLevel>(
            "Invalid game level '%s'. Valid strings are: %s", o_printable(name).c_str(),
            X_DifficultyLevelContainer::getValidLevelNames());
    }
    return id;
}

template <class Start> void checkLevelExists(Duskfall_GameMode& game, const Start& message)
{
    const X_SharedDB* sharedDB = game.getSharedDB();
    if (!sharedDB || !sharedDB->getLevels() || !sharedDB->getLevels()->find(message.getText())) {
        O_Exception::raise<Duskfall_GameModeException_LevelNotFound>("Level \"%s\" not found from the database",
                                                                     o_printable(message.getText()).c_str());
    }
}

void checkSetGameLevel(Duskfall_GameMode&, const Duskfall_GameModeMessage_SetGameLevel& message)
{
    requireGameLevel(message.getText());
}

void checkEnableGameLevel(Duskfall_GameMode&, const Duskfall_GameModeMessage_EnableGameLevel& message)
{
    if (!message.getConditionLevel().empty()) {
        requireGameLevel(message.getConditionLevel());
    }
    requireGameLevel(message.getGameLevel());
}

template <class ExitMessage> void checkExit(Duskfall_GameMode& game, const ExitMessage& message)
{
    game.getLevel().checkExitExists(message.getExitName());
}

// Script text: the name in any letter case, among the characters of the running level.
void checkCharacterName(Duskfall_GameMode& game, const Duskfall_GameModeMessage_TransferPlayerWeaponTo& message)
{
    if (!game.findCharacterByName(message.getText().c_str(), true)) {
        O_Exception::raise<Duskfall_GameModeException_InvalidCharacterName>("Character named '%s' does not exist",
                                                                            o_printable(message.getText()).c_str());
    }
}
} // namespace

X_REGISTER_MESSAGE_RECEIVER(Duskfall_GameMode, Duskfall_GameModeMessage_Init, &Duskfall_GameMode::onInit,
                            &checkLevelExists<Duskfall_GameModeMessage_Init>);
X_REGISTER_MESSAGE_RECEIVER(Duskfall_GameMode, Duskfall_GameModeMessage_InitAndCalcAI,
                            &Duskfall_GameMode::onInitAndCalcAI,
                            &checkLevelExists<Duskfall_GameModeMessage_InitAndCalcAI>);
X_REGISTER_MESSAGE_RECEIVER(Duskfall_GameMode, Duskfall_GameModeMessage_SetGameLevel,
                            &Duskfall_GameMode::onSetGameLevel, &checkSetGameLevel);
X_REGISTER_MESSAGE_RECEIVER(Duskfall_GameMode, Duskfall_GameModeMessage_EnableGameLevel,
                            &Duskfall_GameMode::onEnableGameLevel, &checkEnableGameLevel);
X_REGISTER_MESSAGE_RECEIVER(Duskfall_GameMode, Duskfall_GameModeMessage_EnableExit, &Duskfall_GameMode::onEnableExit,
                            &checkExit<Duskfall_GameModeMessage_EnableExit>);
X_REGISTER_MESSAGE_RECEIVER(Duskfall_GameMode, Duskfall_GameModeMessage_EnableExitAIActivation,
                            &Duskfall_GameMode::onEnableExitAIActivation,
                            &checkExit<Duskfall_GameModeMessage_EnableExitAIActivation>);
X_REGISTER_MESSAGE_RECEIVER(Duskfall_GameMode, Duskfall_GameModeMessage_TransferPlayerWeaponTo,
                            &Duskfall_GameMode::onTransferPlayerWeaponTo, &checkCharacterName);
X_REGISTER_MESSAGE_RECEIVER(Duskfall_GameMode, Duskfall_GameModeMessage_ResetLevelItems,
                            &Duskfall_GameMode::onResetLevelItems, nullptr);
X_REGISTER_MESSAGE_RECEIVER(Duskfall_GameMode, Duskfall_GameModeMessage_SendEndOfGameMessages,
                            &Duskfall_GameMode::onSendEndOfGameMessages, nullptr);

void Duskfall_GameMode::onInit(const Duskfall_GameModeMessage_Init& message)
{
    requestOperation(kOperationStartLevel);
    setPendingLevel(message.getText(), false);
}

void Duskfall_GameMode::onInitAndCalcAI(const Duskfall_GameModeMessage_InitAndCalcAI& message)
{
    requestOperation(kOperationStartLevel);
    setPendingLevel(message.getText(), true);
}

void Duskfall_GameMode::onSetGameLevel(const Duskfall_GameModeMessage_SetGameLevel& message)
{
    getDifficultyLevels()->setCurrentLevelId(X_DifficultyLevelContainer::findLevelId(message.getText()));
    m_newGame = true;
}

void Duskfall_GameMode::onEnableGameLevel(const Duskfall_GameModeMessage_EnableGameLevel& message)
{
    const std::os& condition = message.getConditionLevel();
    if (!condition.empty() &&
        X_DifficultyLevelContainer::findLevelId(condition) != getDifficultyLevels()->getCurrentLevelId()) {
        return;
    }
    // The key as the line wrote it: the profile finds its keys without regard to letter case.
    (void)Duskfall_ProfileValues::writeInt(kGameLevelSection, message.getGameLevel().c_str(), 1);
}

void Duskfall_GameMode::onEnableExit(const Duskfall_GameModeMessage_EnableExit& message)
{
    m_level.enableExit(message.getExitName(), message.getFlag());
}

void Duskfall_GameMode::onEnableExitAIActivation(const Duskfall_GameModeMessage_EnableExitAIActivation& message)
{
    m_level.enableExitAIActivation(message.getExitName(), message.getFlag());
}

void Duskfall_GameMode::onTransferPlayerWeaponTo(const Duskfall_GameModeMessage_TransferPlayerWeaponTo& message)
{
    // A character that left the game since the check, or a player already gone, leaves nothing to hand over.
    const CharacterInLevel* character = findCharacterByName(message.getText().c_str(), true);
    if (!character || !m_player) {
        return;
    }
    character->character->takeOverWeapon(*m_player);
}

void Duskfall_GameMode::onResetLevelItems(const Duskfall_GameModeMessage_ResetLevelItems&)
{
    X_LevelItem::clearPickupHistory();
}

void Duskfall_GameMode::onSendEndOfGameMessages(const Duskfall_GameModeMessage_SendEndOfGameMessages&)
{
    getDifficultyLevels()->sendEndOfGameMessages();
}
