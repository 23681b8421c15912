/*
 * Checks that a level-item receiver hands its calls to the service it holds and adds nothing of
 * its own. A fake service answers the check for one known name, raises for others, and records the
 * arguments of a creation so the test can compare them with what it passed in. The last step
 * empties the receiver and expects its own exception in place of a forwarded call.
 */
#include "weapons/X_LevelItemReceiver.h"

#include "scripting/X_LevelItemMessage.h"

#include "O_Exception.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {
using V3 = M_Vector3Template<float>;
using M43 = M_Matrix4x3Template<float>;

// Room and definition records are only handed through, so any distinct addresses stand for them.
int roomStandIn = 0;
int itemStandIn = 0;
// These pointers may be passed on and compared but never read through, as there is just an int
// behind each.
X_LevelRuntimeRoom* const kRoom = reinterpret_cast<X_LevelRuntimeRoom*>(&roomStandIn);
const X_SharedDBLevelItem* const kItem = reinterpret_cast<const X_SharedDBLevelItem*>(&itemStandIn);

// A level-item service that knows one definition, "Medkit", and writes down what it was asked to make.
class FakeLevelItems final : public X_LevelItemInterface
{
public:
    // The test makes the check and create calls alone, so the remaining overrides have nothing to
    // do.
    void load(O_MemoryFile&, X_LevelRuntimeRoomContainer&) override {}
    void save(O_MemoryFile&) override {}
    void setFirstRoom(X_LevelRuntimeRoom*) override {}
    void releaseAll() override {}
    void removeLostItems() override {}
    void setActivator(X_LevelRuntimeObjectBase*) override {}
    void trimAllPools() override {}
    void trimPools() override {}
    void createPlacedItem(const std::os&, X_LevelRuntimeRoom*, const M43&, const std::os&) override {}
    void dump() override {}
    const X_SharedDBLevelItem* checkCreateLevelItem(const X_LevelItemMessage_CreateLevelItem& message) override
    {
        if (message.getLevelItemName() != "Medkit") {
            O_Exception::raise<X_LevelItemException_MissingLevelItem>(
                "X_LevelItem: Level item \"%s\" not defined in sharedDB", message.getLevelItemName().c_str());
        }
        return kItem;
    }
    void createLevelItem(const X_LevelItemMessage_CreateLevelItem& message, X_LevelRuntimeRoom* room,
                         const V3& position, const M43& transform) override
    {
        // Keeps the message's address, not a copy, so the test can tell that the same object
        // arrived. The caller must keep the message alive until it has compared.
        m_message = &message;
        m_room = room;
        m_position = position;
        m_transform = transform;
    }

    const X_LevelItemMessage_CreateLevelItem* m_message = nullptr;
    X_LevelRuntimeRoom* m_room = nullptr;
    V3 m_position{};
    M43 m_transform{};
};

// Messages are not movable, so they come by pointer.
std::unique_ptr<X_LevelItemMessage_CreateLevelItem> named(const char* name)
{
    auto message = std::make_unique<X_LevelItemMessage_CreateLevelItem>();
    message->parseArguments(name);
    return message;
}

// How the part holds its service is tested with the other receiver parts (X_ReceiverPartTest.cpp).
TEST(XLevelItemReceiverTest, checkAndCreatePassTheServicesAnswersAndTheirArgumentsThroughUnchanged)
{
    FakeLevelItems service;
    X_LevelItemReceiver part;
    part.setImplementation(&service);

    EXPECT_EQ(part.checkCreateLevelItem(*named("Medkit")), kItem);
    // Exceptions are thrown as pointers here, so the handler catches a pointer type. The full text
    // is compared to show that the receiver passes the service's own error through.
    try {
        (void)part.checkCreateLevelItem(*named("Armour"));
        ADD_FAILURE() << "an unknown definition passed";
    } catch (X_LevelItemException_MissingLevelItem* e) {
        EXPECT_STREQ(e->getErrorMessage(), "X_LevelItem: Level item \"Armour\" not defined in sharedDB");
    }

    // Held in a variable because the fake remembers its address; a temporary, as used for the
    // checks above, would be gone by the comparison.
    const auto owned = named("Medkit");
    const X_LevelItemMessage_CreateLevelItem& message = *owned;
    M43 transform;
    // The translation differs from the position passed beside it, so mixing up the two arguments
    // would show.
    transform.t = V3(4.0f, 5.0f, 6.0f);
    transform.R[0] = V3(0.0f, 0.0f, 1.0f);
    part.createLevelItem(message, kRoom, V3(1.0f, 2.0f, 3.0f), transform);
    EXPECT_EQ(service.m_message, &message);
    EXPECT_EQ(service.m_room, kRoom);
    EXPECT_EQ(service.m_position, V3(1.0f, 2.0f, 3.0f));
    EXPECT_EQ(service.m_transform, transform);

    // Copying from a part that was never set takes the service away. The message still asks for
    // Medkit, which the fake would accept, so the exception can come only from the receiver.
    part.copy(X_LevelItemReceiver());
    try {
        (void)part.checkCreateLevelItem(message);
        ADD_FAILURE() << "a part that took an empty part's service forwarded";
    } catch (X_LevelItemException_NoService* e) {
        EXPECT_NE(std::string(e->getErrorMessage()).find("no level-item service"), std::string::npos);
    }
}
} // namespace
