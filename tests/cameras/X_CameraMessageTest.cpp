// The CAM_ messages: their arguments read and printed, copies, the pause camera's own message, the refusal of an
// overlong argument, and the receivers among the projectiles and camera paths reaching the service.

#include "camerainterface/X_CameraMessage.h"
#include "cameras/X_CameraPath.h"
#include "characters/X_Character.h"
#include "characters/X_CharacterCameraReceiver.h"
#include "tests/cameras/CameraPathTestSupport.h"
#include "tests/cameras/CameraTestSupport.h"
#include "tests/cameras/RecordingCameraService.h"
#include "tests/support/DumpCapture.h"
#include "tests/support/TestWorlds.h"

#include "messages/X_Message.h"
#include "messages/X_MessageException.h"
#include "messages/X_MessageQueue.h"
#include "projectiles/X_Projectile.h"
#include "projectiles/X_ProjectilePool.h"
#include "tests/weapons/ProjectileTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// Hands printArguments a 512-byte stack buffer together with its size, then returns a std::string
// copy, so the caller never holds a pointer into the dead buffer.
std::string printed(const X_Message& message)
{
    char buffer[512];
    message.printArguments(buffer, sizeof buffer);
    return buffer;
}

// Each row takes a freshly built message through the whole cycle: parse the text, compare the
// values its getters give, print it, then copy it onto itself and compare the values once more.
TEST(XCameraMessageTest, argumentsReadAndPrintBack)
{
    struct Row
    {
        const char* name;
        std::unique_ptr<X_Message> message;
        const char* arguments;
        const char* print;
        std::string values;
    };
    // Rows hold their messages by base pointer, so the concrete type is found by trying
    // dynamic_cast on each one. A type without a branch yields "?", so a row for a new message
    // fails its value check until a branch is added here.
    const auto values = [](const X_Message& m) -> std::string {
        if (const auto* a = dynamic_cast<const X_CameraMessage_AnimateAbsolute*>(&m)) {
            return std::string(a->getPathName().c_str()) + "|" + a->getRoomName().c_str();
        }
        // std::to_string writes six decimals, so a time of 2.5 becomes "2.500000" and the flag is
        // appended as a word: "2.500000|abortable".
        if (const auto* d = dynamic_cast<const X_CameraMessage_AttachToDO*>(&m)) {
            return std::to_string(d->getTime()) + (d->isAbortable() ? "|abortable" : "|fixed");
        }
        if (const auto* p = dynamic_cast<const X_CameraMessage_AnimateParented*>(&m)) {
            return p->getPathName().c_str();
        }
        if (const auto* p = dynamic_cast<const X_CameraMessage_AnimatePlayerParented*>(&m)) {
            return p->getPathName().c_str();
        }
        if (const auto* p = dynamic_cast<const X_CameraMessage_AnimateInPlace*>(&m)) {
            return p->getPathName().c_str();
        }
        return "?";
    };
    // The printed text need not equal the text read: "1, 7" comes back as "1.000000, 1", because
    // any nonzero flag counts as true and is printed as 1. A plain array is used because the
    // unique_ptr makes Row move-only, and a std::vector built from a braced list would have to
    // copy its rows.
    Row rows[] = {
        {"CAM_AnimateAbsolute", std::make_unique<X_CameraMessage_AnimateAbsolute>(), "intro, Hall", "intro, Hall",
         "intro|Hall"},
        {"CAM_AttachToDO", std::make_unique<X_CameraMessage_AttachToDO>(), "2.5, 1", "2.500000, 1",
         "2.500000|abortable"},
        {"CAM_AttachToDO", std::make_unique<X_CameraMessage_AttachToDO>(), "1, 7", "1.000000, 1", "1.000000|abortable"},
        {"CAM_AttachToDO", std::make_unique<X_CameraMessage_AttachToDO>(), "1, 0", "1.000000, 0", "1.000000|fixed"},
        {"CAM_AnimateParented", std::make_unique<X_CameraMessage_AnimateParented>(), "Orbit", "Orbit", "Orbit"},
        {"CAM_AnimatePlayerParented", std::make_unique<X_CameraMessage_AnimatePlayerParented>(), "PauseCamera",
         "PauseCamera", "PauseCamera"},
        {"CAM_AnimateInPlace", std::make_unique<X_CameraMessage_AnimateInPlace>(), "Shake", "Shake", "Shake"},
    };
    for (Row& row : rows) {
        SCOPED_TRACE(std::string(row.name) + " " + row.arguments);
        EXPECT_STREQ(row.message->getName(), row.name);
        row.message->parseArguments(row.arguments);
        EXPECT_EQ(values(*row.message), row.values);
        EXPECT_EQ(printed(*row.message), row.print);
        EXPECT_FALSE(row.message->isBroadcastable());
        EXPECT_TRUE(row.message->isDirectlySendable());

        // A copy onto itself keeps the arguments.
        row.message->copy(*row.message);
        // A copy that emptied its destination before reading the source would lose the arguments
        // here, since both are the same object.
        EXPECT_EQ(values(*row.message), row.values);
    }
}

TEST(XCameraMessageTest, aCopyTakesTheArgumentsAndThePauseMessageIsFilledInCode)
{
    X_CameraMessage_AnimateAbsolute source;
    source.parseArguments("intro, Hall");
    X_CameraMessage_AnimateAbsolute copy;
    // The destination already holds a different path and room, so a copy that did nothing, or
    // replaced just one of the two, is noticed.
    copy.parseArguments("other, Room");
    copy.copy(source);
    EXPECT_EQ(copy.getPathName(), "intro");
    EXPECT_EQ(copy.getRoomName(), "Hall");

    X_CameraMessage_AnimatePlayerParented pause;
    // No text is parsed for this message: it begins without an argument, and setPathName alone has
    // to make it count as having one.
    EXPECT_FALSE(pause.isArgumentPresent());
    pause.setPathName("PauseCamera");
    EXPECT_TRUE(pause.isArgumentPresent());
    EXPECT_EQ(pause.getPathName(), "PauseCamera");
    // A second call must replace the first name rather than append to it, and printing must show
    // the name set in code just as it would a parsed one.
    pause.setPathName("Other");
    EXPECT_EQ(printed(pause), "Other");
}

// Tests both sides of the limit: a name of exactly 255 characters must arrive whole, while one of
// 300 must raise an exception whose text names the message.
TEST(XCameraMessageTest, anArgumentLongerThan255CharactersIsRefusedNamingTheMessage)
{
    // Both lines below are addressed to the name given here, so the watcher is built before they
    // are read.
    CameraPathWatcher watcher("LongWatcher");
    const std::string longest(255, 'p');
    X_MessagePointer fits(
        X_Message::parseOrReport(("LongWatcher->CAM_AnimateInPlace( " + longest + " );").c_str(), "test"));
    // The static_cast is unchecked and relies on the line above naming CAM_AnimateInPlace; change
    // the message there and the cast must change too.
    EXPECT_EQ(static_cast<const X_CameraMessage_AnimateInPlace&>(*fits).getPathName().size(), 255u);
    const std::string line = "LongWatcher->CAM_AnimateInPlace( " + std::string(300, 'p') + " );";
    // Message errors are thrown as pointers, so the handler must catch a pointer type. FAIL
    // records the failure and returns from the test instead of throwing, so the handler below
    // can't swallow it.
    try {
        X_MessagePointer parsed(X_Message::parseOrReport(line.c_str(), "test"));
        FAIL() << "a 300-character name was taken";
    } catch (X_MessageException_General* e) {
        EXPECT_NE(std::string(e->getErrorMessage()).find("CAM_AnimateInPlace"), std::string::npos)
            << e->getErrorMessage();
    }
}

// The projectile's and the camera path's receivers forward the checks and the starts to the service they hold.
TEST(XCameraMessageTest, projectilesAndCameraPathsHandTheirMessagesToTheService)
{
    cameratest::CameraWorld world(testworld::corridor(1, 4.0f, false));
    RecordingCameraService service;
    const projectiletest::Descriptions descriptions({{"Bullet", projectiletest::record({{"Speed", "0"}})}});
    X_ProjectilePool pool;
    pool.init(descriptions.find("Bullet"), nullptr, nullptr, 1.0f);
    X_Projectile& projectile = *pool.allocate();
    projectile.launch(X_ProjectileInterface::kNoOwner, {}, world.room("R0"), {5, 5, 5}, {5, 5, 5},
                      M_Matrix3Template<float>());
    // Binds the recording service to the projectile's camera receiver part. This must precede the
    // parsing below, because reading a line already asks the service to check the path.
    projectile.X_CameraReceiver::setImplementation(&service);
    // The address is the class name, a colon and the object number, so it can be built only once
    // the pool has handed out the projectile.
    const std::string to = std::string("X_Projectile:") + std::to_string(projectile.getObjectID()->getObjectNumber());

    struct Row
    {
        std::string line;
        std::vector<std::string> calls;
    };
    // Each line should leave exactly two entries, in this order: the check of the path name, then
    // the start.
    const Row rows[] = {
        {to + "->CAM_AnimateParented( Orbit );", {"check CAM_AnimateParented Orbit", "parented Orbit"}},
        {to + "->CAM_AnimateInPlace( Shake );", {"check CAM_AnimateInPlace Shake", "in place Shake"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.line);
        // The service is shared by the rows and keeps adding to its list. Clearing it before the
        // line is parsed, not just before it is sent, keeps the check in the record.
        service.calls.clear();
        X_MessagePointer message(X_Message::parseOrReport(row.line.c_str(), "test"));
        // The message pointer keeps the message while it is sent. The calls are compared right
        // after, so delivery has to be finished when send returns.
        X_MessageQueue::send(message.get(), X_ObjectID());
        EXPECT_EQ(service.calls, row.calls);
    }
    EXPECT_EQ(service.lastObject, &projectile);

    // A path the database lacks is refused when the line is read.
    try {
        X_MessagePointer refused(X_Message::parseOrReport((to + "->CAM_AnimateInPlace( Nowhere );").c_str(), "test"));
        FAIL() << "an unknown path was taken";
    } catch (X_MessageException_General* e) {
        EXPECT_NE(std::string(e->getErrorMessage()).find("Camerapath \"Nowhere\" not found from sharedDB"),
                  std::string::npos)
            << e->getErrorMessage();
    }

    // Unbound, the projectile starts nothing.
    projectile.reset();
    EXPECT_FALSE(projectile.X_CameraReceiver::isSet());

    // A camera path passes its CAM_AnimateAbsolute check to its service.
    const std::vector<camerapathtest::PathDesc> paths = {
        {.name = "Chain", .exitLines = {"this->CAM_AnimateAbsolute( Next, R0 );"}}};
    const camerapathtest::CameraPathDatabase db(paths);
    X_CameraPath path;
    path.load(&service, db.item("Chain"));
    // Cleared after load, so the one expected entry must come from prepare. No start follows it,
    // because the path is never played and its exit line is never sent.
    service.calls.clear();
    path.prepare();
    EXPECT_EQ(service.calls, std::vector<std::string>{"check CAM_AnimateAbsolute Next"});
}

// A character's CAM_AnimateAbsolute finds the room ignoring letter case; the other three pass the character on.
TEST(XCameraMessageTest, aCharactersMessagesStartPathsAtItsRoomsAndAroundIt)
{
    // The character stands in R0 while the message asks for r1, so simply using the character's
    // own room would not pass.
    cameratest::CameraWorld world(testworld::corridor(2, 4.0f, false));
    cameratest::TestObject character(world.room("R0"), {5, 5, 5});
    RecordingCameraService service;
    X_CameraReceiver camera;
    camera.setImplementation(&service);
    DumpCapture dump;

    X_CameraMessage_AnimateAbsolute absolute;
    absolute.parseArguments("Intro, r1");
    X_CharacterCameraReceiver::animateAbsolute(character, camera, absolute);
    EXPECT_EQ(service.lastRoom, world.room("R1"));
    // Parsing again replaces the arguments of the same message. The unknown room must give one
    // line of dump output and no start, which the list at the end confirms by holding a single
    // "absolute Intro".
    absolute.parseArguments("Intro, Cellar");
    X_CharacterCameraReceiver::animateAbsolute(character, camera, absolute);
    EXPECT_EQ(dump.take(), "Room Cellar not found\n");

    X_CameraMessage_AnimateParented parented;
    parented.parseArguments("Orbit");
    X_CharacterCameraReceiver::animateParented(character, camera, parented);
    EXPECT_EQ(service.lastObject, &character);
    X_CameraMessage_AnimateInPlace inPlace;
    inPlace.parseArguments("Shake");
    X_CharacterCameraReceiver::animateInPlace(camera, inPlace);
    // The list is not cleared anywhere in this test, so it shows every call from all four
    // attempts. There are no "check" entries because the handlers are called directly, without
    // parsing a line.
    EXPECT_EQ(service.calls, (std::vector<std::string>{"absolute Intro", "parented Orbit", "in place Shake"}));
}

// The character's own registrations: each CAM_ line sent to it is checked, then started on the service it holds,
// at its room, around it or following it; released, it holds none.
TEST(XCameraMessageTest, aCharacterHandsItsFourMessagesToItsService)
{
    cameratest::CameraWorld world(testworld::corridor(2, 4.0f, false));
    RecordingCameraService service;
    X_Character character;
    character.init("Hero", 0.4f, {0.0f, 0.5f, 0.0f}, world.room("R0"), {2, 1, 2}, M_Matrix3Template<float>(), true);
    // Set before any line is parsed, since the check made while reading a line goes to this
    // service as well.
    character.setImplementation(&service);
    const std::string to = character.getActivator().describe() + "->";

    struct Row
    {
        std::string line;
        std::vector<std::string> calls;
    };
    const Row rows[] = {
        {"CAM_AnimateAbsolute( Intro, r1 );", {"check CAM_AnimateAbsolute Intro", "absolute Intro"}},
        {"CAM_AnimateParented( Orbit );", {"check CAM_AnimateParented Orbit", "parented Orbit"}},
        {"CAM_AnimatePlayerParented( PauseCamera );",
         {"check CAM_AnimatePlayerParented PauseCamera", "player-parented PauseCamera"}},
        {"CAM_AnimateInPlace( Shake );", {"check CAM_AnimateInPlace Shake", "in place Shake"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.line);
        service.calls.clear();
        X_MessagePointer message(X_Message::parseOrReport((to + row.line).c_str(), "test"));
        X_MessageQueue::send(message.get(), X_ObjectID());
        EXPECT_EQ(service.calls, row.calls);
    }
    // Read only after the loop, so what one row recorded must survive the rows that follow. The
    // room is R1, found from the "r1" of the first row, although the character is in R0.
    EXPECT_EQ(service.lastRoom, world.room("R1"));
    EXPECT_EQ(service.lastObject, &character);
    EXPECT_EQ(service.lastTarget, &character);

    // A path the database lacks is refused when the line is read.
    EXPECT_THROW(
        X_MessagePointer(X_Message::parseOrReport((to + "CAM_AnimatePlayerParented( Nowhere );").c_str(), "test")),
        X_MessageException_General*);

    // Release must also drop the service binding, which was made by setImplementation and not by
    // init.
    character.release();
    EXPECT_FALSE(character.isSet());
}

} // namespace
