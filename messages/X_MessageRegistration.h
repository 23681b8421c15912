#pragma once

// The message registry: one X_MessageRegistration per script name (letter case ignored), holding the class's
// prototype and pool and one receiver record per receiver class. Receiver registrations (X_MessageReceiver.h)
// fill it during static initialisation and empty it at exit; the parser and the queue only read it.
// Construct-on-first-use, so registrations in any translation unit may run first. Main thread only.

#include "messages/X_ObjectID.h"

#include "O_DLList.h"
#include "O_String.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string_view>

class X_Message;
class X_MessageAllocatorBase;
class X_MessageReceiverAllocatorBase;
class X_MessageReceiverBase;
class X_MessageRegistration;

// A handler, check or global check with its types erased; the receiver adaptor of its pair casts it back to
// void (*)(R&, M&).
using X_MessageFunction = void (*)();

// One (receiver class, message class) pair.
class X_MessageReceiverRecord
{
public:
    X_MessageReceiverRecord() = default;
    ~X_MessageReceiverRecord(); // the allocator takes the adaptor back
    X_MessageReceiverRecord(const X_MessageReceiverRecord&) = delete;
    X_MessageReceiverRecord& operator=(const X_MessageReceiverRecord&) = delete;

    std::int32_t receiverClassID = -1;
    X_MessageFunction handler = nullptr;
    X_MessageFunction check = nullptr; // null: the receiver class does not check this message
    std::os receiverClassName;
    X_MessageRegistration* registration = nullptr;
    std::unique_ptr<X_MessageReceiverAllocatorBase> receiverAllocator;
    X_MessageReceiverBase* receiver = nullptr; // made by receiverAllocator
};

struct X_MessageBroadcastReceiverInfo
{
    X_MessageReceiverRecord* record;
    X_ObjectID id;
};

class X_MessageRegistration
{
public:
    X_MessageRegistration();
    ~X_MessageRegistration();
    X_MessageRegistration(const X_MessageRegistration&) = delete;
    X_MessageRegistration& operator=(const X_MessageRegistration&) = delete;

    const char* getScriptName() const;
    X_MessageReceiverRecord* findRecord(std::int32_t receiverClassID);

    std::unique_ptr<X_Message> prototype;
    std::os className; // of the message class
    std::unique_ptr<X_MessageAllocatorBase> allocator;
    std::map<std::int32_t, X_MessageReceiverRecord> records;     // by receiver class ID
    O_DLList<X_MessageBroadcastReceiverInfo> broadcastReceivers; // nothing adds any: no class is broadcastable
    X_ObjectID globalCheckObject;
    X_MessageReceiverRecord* globalCheckRecord = nullptr; // null: no global check installed
    X_MessageFunction globalCheckFunction = nullptr;
};

// What the receiver templates hand the registry for one pair. The factories make the per-class parts on the
// first registration of the message class and the adaptor's allocator of the pair.
struct X_MessageReceiverBinding
{
    const X_Message* message; // a temporary of the message class: script name and type
    std::unique_ptr<X_Message> (*makePrototype)();
    std::unique_ptr<X_MessageAllocatorBase> (*makeAllocator)();
    std::int32_t receiverClassID;
    const char* receiverClassName;
    std::unique_ptr<X_MessageReceiverAllocatorBase> (*makeReceiverAllocator)();
    X_MessageFunction handler;
    X_MessageFunction check;
};

class X_MessageRegistry
{
public:
    // The registry exists while at least one pair is registered.
    static bool exists();
    static std::int32_t getPairCount();

    // Null when the name is not registered; a look-up never inserts.
    static X_MessageRegistration* find(std::string_view scriptName);
    // Registrations in script-name order (letter case ignored); null at the end.
    static X_MessageRegistration* first();
    static X_MessageRegistration* next(const X_MessageRegistration& registration);

    // Enters a pair; registering a pair again overwrites its record.
    static void addReceiver(const X_MessageReceiverBinding& binding);
    // Takes a pair out; the registration goes with its last record. Unknown pairs are ignored.
    static void removeReceiver(std::string_view scriptName, std::int32_t receiverClassID);

    // Throws X_MessageException_NoneDefined when no registry exists or the checking class is not registered as
    // a receiver of the message.
    static void installGlobalCheck(const X_Message& message, std::int32_t checkerClassID, X_ObjectID checker,
                                   X_MessageFunction check);
    static void removeGlobalCheck(const X_Message& message);
};
