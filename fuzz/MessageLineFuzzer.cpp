// Script lines from anywhere (console, scripts, save games) through the parser: any byte sequence must end in a
// message or in the message system's exception, never in a crash, an overflow or a leaked message.

#include "camerainterface/X_CameraMessage.h"
#include "gamemode/Duskfall_GameModeMessage.h"
#include "leveldb/X_LevelDBFSM.h"
#include "messages/X_Message.h"
#include "messages/X_MessageAllocator.h"
#include "messages/X_MessageNameTable.h"
#include "messages/X_MessageQueue.h"
#include "messages/X_MessageReceiver.h"
#include "messages/X_MessageRegistration.h"
#include "messages/X_MessageTemplate.h"
#include "messages/X_ObjectIDImplementation.h"
#include "scripting/X_LevelItemMessage.h"
#include "scripting/X_LevelRuntimeDynamicObjectMessage.h"
#include "scripting/X_LevelRuntimeFSM.h"
#include "scripting/X_LevelRuntimeTriggerMessage.h"
#include "tools/levelwriter/LevelWriter.h"


#include "O_Exception.h"
#include "O_MemoryFile.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

// Parses each input as one script line, sends the resulting message and aborts if the count of
// used messages changed or the queue is not empty. The message types here cover the argument
// conversions, and static registrations tie them and the game's own scripting, camera and game
// mode messages to one receiver class. Two named receivers and a small state machine, the door,
// live from the first input to the end of the process. The door's handlers send to the gate and to
// the door itself, so a line can set off further messages while it is being sent.
class FuzzMessage_Every final
    : public X_MessageTemplate<FuzzMessage_Every, X_Message, "F_Every", "%f, %i, %u, 0x%x, %d, %c, %s, %s">
{
public:
    float m_float = 0.0f;
    int m_int = 0;
    unsigned m_unsigned = 0;
    unsigned m_hex = 0;
    bool m_flag = false;
    char m_char = 0;
    std::os m_string;
    // Holds three characters and the terminating zero, so a last argument of four characters is
    // already too long for it.
    char m_small[4] = "";
    // The order must follow the format string, as arguments are matched by position: %f is
    // m_float, 0x%x is m_hex, %d is the bool, and the two %s go to m_string and the four-byte
    // array.
    X_MESSAGE_ARGUMENTS(&FuzzMessage_Every::m_float, &FuzzMessage_Every::m_int, &FuzzMessage_Every::m_unsigned,
                        &FuzzMessage_Every::m_hex, &FuzzMessage_Every::m_flag, &FuzzMessage_Every::m_char,
                        &FuzzMessage_Every::m_string, &FuzzMessage_Every::m_small)
};

class FuzzMessage_Text final : public X_MessageTemplate<FuzzMessage_Text, X_Message, "F_Text", "%s">
{
public:
    // Fifteen characters and the terminating zero; the door's own texts, "was closed" and "knock",
    // fit.
    char m_text[16] = "";
    X_MESSAGE_ARGUMENTS(&FuzzMessage_Text::m_text)
};

class FuzzMessage_Empty final : public X_MessageTemplate<FuzzMessage_Empty, X_Message, "F_Empty", "">
{
};

// Handlers read what they are given and add to m_count, so the arguments are really used after
// parsing.
class FuzzReceiver
{
public:
    explicit FuzzReceiver(const char* name)
    {
        auto& pool = X_ObjectIDImplementation<FuzzReceiver>::instance();
        // The pool is given this object's address, which is why copying is deleted below: a copy
        // would carry an ID that belongs to the original.
        m_id = pool.allocateID(this);
        // The name is what lets a line address the object, as in "Gate->F_Empty();".
        pool.setName(m_id.getObjectNumber(), name);
    }
    FuzzReceiver(const FuzzReceiver&) = delete;
    FuzzReceiver& operator=(const FuzzReceiver&) = delete;

    void onEvery(const FuzzMessage_Every& m)
    {
        char printed[64];
        m.printArguments(printed, sizeof printed);
        m_count += printed[0];
    }
    // Refuses one value, so the check's exception path runs too.
    void checkText(const FuzzMessage_Text& m)
    {
        // Looks at the first character only: "!a" is refused, while "a!" and an empty text pass.
        if (m.m_text[0] == '!') {
            O_Exception::raise<X_MessageCheckSyntaxException>("refused");
        }
    }
    void onText(const FuzzMessage_Text& m) { m_count += m.m_text[0]; }
    void onEmpty(const FuzzMessage_Empty&) { ++m_count; }
    // The level scripting messages whose receivers are not linked here.
    void onScript(const X_Message& m)
    {
        // Printing goes through the base class, so this one handler can serve message types with
        // quite different arguments.
        char printed[300];
        m.printArguments(printed, sizeof printed);
        m_count += printed[0];
    }

    X_ObjectID m_id;
    int m_count = 0;
};

X_REGISTER_MESSAGE_RECEIVER(FuzzReceiver, FuzzMessage_Every, &FuzzReceiver::onEvery, nullptr);
// The one registration with a check; the others pass nullptr or leave the argument out.
X_REGISTER_MESSAGE_RECEIVER(FuzzReceiver, FuzzMessage_Text, &FuzzReceiver::onText, &FuzzReceiver::checkText);
X_REGISTER_MESSAGE_RECEIVER(FuzzReceiver, FuzzMessage_Empty, &FuzzReceiver::onEmpty, nullptr);
X_REGISTER_MESSAGE_RECEIVER(FuzzReceiver, X_LevelRuntimeTriggerMessage_Enable, &FuzzReceiver::onScript, nullptr);
X_REGISTER_MESSAGE_RECEIVER(FuzzReceiver, X_LevelRuntimeTriggerMessage_Activate, &FuzzReceiver::onScript, nullptr);
X_REGISTER_MESSAGE_RECEIVER(FuzzReceiver, X_LevelItemMessage_ActivateLevelItem, &FuzzReceiver::onScript, nullptr);
X_REGISTER_MESSAGE_RECEIVER(FuzzReceiver, X_LevelItemMessage_RemoveLevelItem, &FuzzReceiver::onScript, nullptr);
X_REGISTER_MESSAGE_RECEIVER(FuzzReceiver, X_LevelItemMessage_CreateLevelItem, &FuzzReceiver::onScript, nullptr);
X_REGISTER_MESSAGE_RECEIVER(FuzzReceiver, X_LevelRuntimeDynamicObjectMessage_Animate, &FuzzReceiver::onScript, nullptr);
X_REGISTER_MESSAGE_RECEIVER(FuzzReceiver, X_LevelRuntimeDynamicObjectMessage_PauseAnimation, &FuzzReceiver::onScript,
                            nullptr);
X_REGISTER_MESSAGE_RECEIVER(FuzzReceiver, X_LevelRuntimeDynamicObjectMessage_StopAnimation, &FuzzReceiver::onScript,
                            nullptr);
X_REGISTER_MESSAGE_RECEIVER(FuzzReceiver, X_LevelRuntimeDynamicObjectMessage_ResumeAnimation, &FuzzReceiver::onScript,
                            nullptr);
X_REGISTER_MESSAGE_RECEIVER(FuzzReceiver, X_LevelRuntimeDynamicObjectMessage_InvertAnimation, &FuzzReceiver::onScript,
                            nullptr);
X_REGISTER_MESSAGE_RECEIVER(FuzzReceiver, X_LevelRuntimeDynamicObjectMessage_Hide, &FuzzReceiver::onScript, nullptr);
X_REGISTER_MESSAGE_RECEIVER(FuzzReceiver, X_LevelRuntimeDynamicObjectMessage_EnableCollisions, &FuzzReceiver::onScript,
                            nullptr);
X_REGISTER_MESSAGE_RECEIVER(FuzzReceiver, X_LevelRuntimeDynamicObjectMessage_EnableContinuousUpdate,
                            &FuzzReceiver::onScript, nullptr);
X_REGISTER_MESSAGE_RECEIVER(FuzzReceiver, X_LevelRuntimeDynamicObjectMessage_SetHitpoints, &FuzzReceiver::onScript,
                            nullptr);

X_REGISTER_MESSAGE_RECEIVER(FuzzReceiver, X_CameraMessage_AnimateAbsolute, &FuzzReceiver::onScript, nullptr);
X_REGISTER_MESSAGE_RECEIVER(FuzzReceiver, X_CameraMessage_AnimateParented, &FuzzReceiver::onScript, nullptr);
X_REGISTER_MESSAGE_RECEIVER(FuzzReceiver, X_CameraMessage_AnimatePlayerParented, &FuzzReceiver::onScript, nullptr);
X_REGISTER_MESSAGE_RECEIVER(FuzzReceiver, X_CameraMessage_AnimateInPlace, &FuzzReceiver::onScript, nullptr);
X_REGISTER_MESSAGE_RECEIVER(FuzzReceiver, X_CameraMessage_AttachToDO, &FuzzReceiver::onScript, nullptr);

// The game mode's messages, all 44 from their table.
#define FUZZ_GAMEMODE_MESSAGE(name, root, shape, format)                                                               \
    static const X_MessageReceiverRegistration<FuzzReceiver, Duskfall_GameModeMessage_##name, &FuzzReceiver::onScript> \
        s_fuzzGameMode##name;
// Each table row becomes one static registration; only the row's name is used, pasted into both
// the message type and the variable, which keeps the variables distinct.
DUSKFALL_GAMEMODE_MESSAGES(FUZZ_GAMEMODE_MESSAGE)
#undef FUZZ_GAMEMODE_MESSAGE

namespace {
// "Door": states Open and Closed whose handlers send to the gate and to the door itself.
class FuzzDoor
{
public:
    FuzzDoor()
    {
        // The definition is written to memory and read back, so the door gets it through the level
        // database's own reader.
        levelwriter::FSMDesc desc;
        desc.stateNames = {"Open", "Closed"};
        desc.defaultState = "Closed";
        // The handler for Closed sends Knock to the door itself, and the Knock handler only sends
        // a text to the gate, so this chain ends there.
        desc.switchHandlers = {{"Closed", {{"Door->FSM_Send(Knock);"}, {}, {}}},
                               {"Open", {{"Gate->F_Empty();"}, {{"closed", {"Gate->F_Text(was closed);"}}}, {}}}};
        desc.sendHandlers = {{"Knock", {{"Gate->F_Text(knock);"}, {}, {}}}};
        O_MemoryFile out;
        levelwriter::writeFSM(out, desc);
        O_MemoryFile in(out.getData(), out.getSize());
        m_definition.read(in);
        m_fsm.init("Door", nullptr, &m_definition);
        m_fsm.buildMessageLists(nullptr);
    }

private:
    // Declared before m_fsm, which is initialised with its address: members are destroyed in
    // reverse order, so the definition goes last.
    X_LevelDBFSM m_definition;
    X_LevelRuntimeFSM m_fsm;
};

// Sums the used counts of the allocators of all registered message types. The total matters only
// in comparison with an earlier one.
int usedMessages()
{
    int used = 0;
    for (X_MessageRegistration* r = X_MessageRegistry::first(); r; r = X_MessageRegistry::next(*r)) {
        used += r->allocator->getUsedCount();
    }
    return used;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static FuzzReceiver gate("Gate");
    static FuzzReceiver other("Other");
    // Nothing resets the door between inputs, so the state one line leaves it in is where the next
    // line finds it.
    static FuzzDoor door;
    static X_MessageNameTable names = [] {
        X_MessageNameTable table;
        // Needs the ID of "Other", which is therefore made first; "this" in a line then means that
        // receiver.
        table.bind(other.m_id, "this");
        return table;
    }();

    // The copy also supplies the terminating zero that the raw input lacks and the parser's C
    // string needs.
    const std::string line(reinterpret_cast<const char*>(data), size); // may hold zero bytes: the line ends there
    // Taken after the statics are made, so any messages the door keeps for its handlers are part
    // of the baseline and not mistaken for a leak.
    const int before = usedMessages();
    // Declared outside the try so that it can still be released after a handler throws; it stays
    // null if parsing throws.
    X_Message* message = nullptr;
    try {
        message = X_Message::parseOrReportWithNames(line.c_str(), names, "fuzz");
        X_MessageQueue::send(message, X_ObjectID(), &names, &names);
    } catch (O_Exception* e) {
        (void)e->getErrorMessage();
    }
    // The parsed message is ours also when a handler's failure left send.
    X_Message::release(message);
    // Checked after the release, since our own message counts until then. A higher count means a
    // message was lost, a lower one that a message was released too often; a queued one would
    // spill into the next input.
    if (usedMessages() != before || X_MessageQueue::getPendingCount() != 0) {
        std::abort(); // a message was lost or left queued
    }
    return 0;
}
