/*
 * Checks how a message list turns script texts into messages and whom they reach when sent. A
 * BehaviourTestReceiver supplies the name table a list parses with and logs what arrives, so a
 * test parses, sends and compares the log. Lists also stand in one shared registry for as long as
 * they exist, and the static parseAll() and releaseAll() work on that registry, not on one list.
 * The tests that call parseAll() therefore end with releaseAll(), so that no list keeps messages
 * parsed with the table of a receiver that is about to go.
 */
#include "aiengine/Duskfall_AIMessageList.h"

#include "aiengine/Duskfall_AIStateMachine.h"
#include "aiengine/Duskfall_AIStateMachineRegistry.h"
#include "tests/aiengine/AIBehaviourTestSupport.h"

#include "messages/X_MessageException.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr const char* kFacing = "this->C_KeepOrientationToPlayer( 1 );";

// Compares addresses and never reads through the pointer, so it can be asked about a list that is
// already destroyed.
bool isLive(const Duskfall_AIMessageList* list)
{
    const auto& lists = Duskfall_AIMessageList::getLiveLists();
    return std::find(lists.begin(), lists.end(), list) != lists.end();
}

TEST(DuskfallAIMessageListTest, aListSendsToTheCharacterWhoseTableParsedIt)
{
    BehaviourTestReceiver player("Player");
    BehaviourTestReceiver enemyA("EnemyA");
    Duskfall_AIMessageList prototype(kFacing);
    prototype.parse(player.names());
    Duskfall_AIMessageList copy;
    // Only the texts come over: the prototype is parsed already, yet the copy holds 0 messages
    // until it is parsed with a table of its own.
    copy.appendTexts(prototype);
    EXPECT_EQ(copy.getMessageCount(), 0u);
    copy.parseAndBindSender(enemyA.names());
    EXPECT_EQ(copy.getSender(), enemyA.getID());

    copy.send();
    // Sending does not use the messages up, so the same text arrives a second time.
    copy.send();
    EXPECT_EQ(enemyA.received,
              (std::vector<std::string>{"C_KeepOrientationToPlayer(1)", "C_KeepOrientationToPlayer(1)"}));
    EXPECT_TRUE(player.received.empty());
}

TEST(DuskfallAIMessageListTest, parsingAgainKeepsOneMessagePerText)
{
    BehaviourTestReceiver enemy;
    Duskfall_AIMessageList list(kFacing, "this->C_RequestStateMachineChange( \"\" );");
    list.parse(enemy.names());
    // The second parse replaces the messages of the first. Were they added, the count would be 4
    // and each text would arrive twice.
    list.parse(enemy.names());
    EXPECT_EQ(list.getMessageCount(), 2u);
    list.send();
    EXPECT_EQ(enemy.received,
              (std::vector<std::string>{"C_KeepOrientationToPlayer(1)", "C_RequestStateMachineChange()"}));
}

TEST(DuskfallAIMessageListTest, afterReleaseAllNothingIsSent)
{
    BehaviourTestReceiver enemy;
    Duskfall_AIMessageList first(kFacing);
    Duskfall_AIMessageList second(kFacing);
    first.parse(enemy.names());
    second.parseAndBindSender(enemy.names());
    // Empties the parsed list and the sender-bound one alike. Both objects live on, and sending an
    // empty list does nothing.
    Duskfall_AIMessageList::releaseAll();
    first.send();
    second.send();
    EXPECT_TRUE(enemy.received.empty());
}

TEST(DuskfallAIMessageListTest, aFailedParseLeavesNoMessageAndSaysWhichLineFailed)
{
    BehaviourTestReceiver enemy("Thug");
    // The first text is valid and the second is not, so the count of 0 below shows that a failure
    // also drops messages made before it.
    Duskfall_AIMessageList list(kFacing, "this->C_NoSuchMessage( 1 );");
    try {
        list.parse(enemy.names());
        ADD_FAILURE() << "accepted";
    } catch (X_MessageException_General* e) {
        const std::string text = e->getErrorMessage();
        // rfind() from position 0 matches only at the very start, so the wording is fixed up to
        // the blank line and the reason after it is left open.
        EXPECT_EQ(
            text.rfind("Parsing message \"this->C_NoSuchMessage( 1 );\"\nby \"Thug\" caused following error:\n\n", 0),
            0u)
            << text;
    }
    EXPECT_EQ(list.getMessageCount(), 0u);

    // Without a name for "this" the text says no sender.
    BehaviourTestReceiver unnamed;
    try {
        list.parse(unnamed.names());
        ADD_FAILURE() << "accepted";
    } catch (X_MessageException_General* e) {
        EXPECT_EQ(std::string(e->getErrorMessage())
                      .rfind("Parsing message \"this->C_NoSuchMessage( 1 );\"\n caused following error:\n\n", 0),
                  0u)
            << e->getErrorMessage();
    }
}

TEST(DuskfallAIMessageListTest, aListLeavesTheRegistryWithItsOwner)
{
    const Duskfall_AIMessageList* kept = nullptr;
    {
        const Duskfall_AIMessageList list(kFacing);
        kept = &list;
        EXPECT_TRUE(isLive(kept));
    }
    EXPECT_FALSE(isLive(kept));
    {
        // One that is neither the newest nor the oldest leaves; the others stay, in the order they were made.
        auto first = std::make_unique<Duskfall_AIMessageList>(kFacing);
        auto middle = std::make_unique<Duskfall_AIMessageList>(kFacing);
        auto last = std::make_unique<Duskfall_AIMessageList>(kFacing);
        const Duskfall_AIMessageList* gone = middle.get();
        middle.reset();
        EXPECT_FALSE(isLive(gone));
        const auto& lists = Duskfall_AIMessageList::getLiveLists();
        // Lists from outside the test may stand before these, so only the tail is checked: with n
        // older lists, first sits at n and last at n + 1 once middle has gone.
        ASSERT_GE(lists.size(), 2u);
        EXPECT_EQ(lists[lists.size() - 2], first.get());
        EXPECT_EQ(lists.back(), last.get());
    }
    // parseAll afterwards walks only what lives.
    BehaviourTestReceiver player;
    Duskfall_AIMessageList::parseAll(player.names());
    Duskfall_AIMessageList::releaseAll();
}

TEST(DuskfallAIMessageListTest, parseAllLeavesAnEnemysBoundCloneToThatEnemy)
{
    BehaviourTestReceiver player;
    BehaviourTestReceiver enemy;
    const std::unique_ptr<Duskfall_AIStateMachine> retreat = Duskfall_AIStateMachineRegistry::createByName("Retreat");
    ASSERT_NE(retreat, nullptr);
    // Binding a sender is what takes these lists out of parseAll()'s reach; the unbound list below
    // gets its message from the player's table instead.
    retreat->bindMessagesAndSender(enemy.names());
    Duskfall_AIMessageList unbound(kFacing);

    Duskfall_AIMessageList::parseAll(player.names());
    EXPECT_EQ(unbound.getMessageCount(), 1u);
    retreat->getState(1).getOnEntry().send();
    unbound.send();
    EXPECT_EQ(enemy.received, (std::vector<std::string>{"C_KeepOrientationToPlayer(1)"}));
    EXPECT_EQ(player.received, (std::vector<std::string>{"C_KeepOrientationToPlayer(1)"}));
    Duskfall_AIMessageList::releaseAll();
}

} // namespace
