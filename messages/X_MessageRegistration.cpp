/*
 * Keeps one process-wide map from script name to X_MessageRegistration and, inside each
 * registration, a map from receiver class ID to record. addReceiver builds both levels on demand;
 * removeReceiver takes them down again and drops a registration with its last record. Both keep
 * pairCount in step with the records, and exists() answers from that count. A global check points
 * at a record inside the registration, so the record must be added before the check is installed,
 * and removing the record clears the check first.
 */
#include "messages/X_MessageRegistration.h"

#include "messages/X_Message.h"
#include "messages/X_MessageAllocator.h"
#include "messages/X_MessageException.h"
#include "messages/X_MessageReceiver.h"
#include "messages/X_ObjectIDImplementation.h"

#include "O_Exception.h"
#include "O_Memory.h"
#include "O_String.h"

#include <cassert>
#include <cctype>
#include <map>

namespace {
struct Registry
{
    std::map<std::os, std::unique_ptr<X_MessageRegistration>, o_stril> registrations;
    // Counts records over all registrations, not script names: one message with two receiver
    // classes counts 2.
    std::int32_t pairCount = 0;
};

// The message classes' registry: filled by the registrars before main, made by the first of them.
Registry& registry()
{
    static Registry r;
    return r;
}

// The parser finds a name as the text before the first blank or "("; such characters cannot be in a name.
[[maybe_unused]] bool isScriptName(std::string_view name)
{
    if (name.empty()) {
        return false;
    }
    for (const char c : name) {
        if (c == '(' || c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\r') {
            return false;
        }
    }
    return true;
}
} // namespace

X_MessageReceiverRecord::~X_MessageReceiverRecord()
{
    // Members are destroyed after this body, so the allocator is still alive to take the adaptor
    // back.
    if (receiverAllocator && receiver) {
        receiverAllocator->free(receiver);
    }
}

// Constructor and destructor are defined here because the header only forward-declares the types
// its unique_ptr members must delete.
X_MessageRegistration::X_MessageRegistration() = default;
X_MessageRegistration::~X_MessageRegistration() = default;

const char* X_MessageRegistration::getScriptName() const
{
    return prototype ? prototype->getName() : "";
}

X_MessageReceiverRecord* X_MessageRegistration::findRecord(std::int32_t receiverClassID)
{
    const auto it = records.find(receiverClassID);
    return it == records.end() ? nullptr : &it->second;
}

bool X_MessageRegistry::exists()
{
    return registry().pairCount > 0;
}

std::int32_t X_MessageRegistry::getPairCount()
{
    return registry().pairCount;
}

X_MessageRegistration* X_MessageRegistry::find(std::string_view scriptName)
{
    Registry& r = registry();
    const auto it = r.registrations.find(scriptName);
    return it == r.registrations.end() ? nullptr : it->second.get();
}

X_MessageRegistration* X_MessageRegistry::first()
{
    Registry& r = registry();
    return r.registrations.empty() ? nullptr : r.registrations.begin()->second.get();
}

X_MessageRegistration* X_MessageRegistry::next(const X_MessageRegistration& registration)
{
    Registry& r = registry();
    // Searches by name instead of holding an iterator: upper_bound gives the first key after this
    // name. With "A", "b" and "C" registered, the successor of "A" is "b". The registration passed
    // in must still be alive, since its prototype supplies the name.
    const auto it = r.registrations.upper_bound(std::string_view(registration.getScriptName()));
    return it == r.registrations.end() ? nullptr : it->second.get();
}

void X_MessageRegistry::addReceiver(const X_MessageReceiverBinding& binding)
{
    const O_MemoryScope scope("X_Message");
    Registry& r = registry();
    const char* scriptName = binding.message->getName();
    assert(isScriptName(scriptName) && "a script name is one word without blanks or parentheses");
    auto& slot = r.registrations[scriptName];
    if (!slot) {
        slot = std::make_unique<X_MessageRegistration>();
    }
    X_MessageRegistration& registration = *slot;
    // The first pair of a script name supplies prototype, class name and pool; later pairs share
    // them and add just their own record.
    if (!registration.prototype) {
        registration.prototype = binding.makePrototype();
        registration.className = X_ObjectIDImplementationBase::getTypeName(typeid(*binding.message));
        registration.allocator = binding.makeAllocator();
    }
    // try_emplace builds the record inside the map node, as records cannot be copied. Nodes do not
    // move, so pointers to a record hold until it is erased.
    const auto [it, inserted] = registration.records.try_emplace(binding.receiverClassID);
    X_MessageReceiverRecord& record = it->second;
    if (inserted) {
        // Counted on insertion alone; counting an overwrite too would leave pairCount above zero
        // after the last removal.
        ++r.pairCount;
    } else if (record.receiver) {
        // A pair registered again overwrites its record in place, so messages that point at it stay valid.
        record.receiverAllocator->free(record.receiver);
        // The old allocator must take its adaptor back before it is replaced below. Clearing the
        // pointer keeps the destructor from freeing the adaptor twice should making the new
        // allocator throw.
        record.receiver = nullptr;
    }
    record.receiverClassID = binding.receiverClassID;
    record.handler = binding.handler;
    record.check = binding.check;
    record.receiverClassName = binding.receiverClassName;
    record.registration = &registration;
    record.receiverAllocator = binding.makeReceiverAllocator();
    record.receiver = record.receiverAllocator->allocate();
}

void X_MessageRegistry::removeReceiver(std::string_view scriptName, std::int32_t receiverClassID)
{
    Registry& r = registry();
    const auto it = r.registrations.find(scriptName);
    if (it == r.registrations.end()) {
        return;
    }
    X_MessageRegistration& registration = *it->second;
    const auto record = registration.records.find(receiverClassID);
    if (record == registration.records.end()) {
        return;
    }
    // The global check may refer to the record about to go. It is dropped before the erase, which
    // would otherwise leave globalCheckRecord dangling.
    if (registration.globalCheckRecord == &record->second) {
        registration.globalCheckRecord = nullptr;
        registration.globalCheckFunction = nullptr;
        registration.globalCheckObject.invalidate();
    }
    // Erasing runs the record's destructor, which returns the adaptor to its allocator.
    registration.records.erase(record);
    --r.pairCount;
    if (registration.records.empty()) {
        r.registrations.erase(it);
    }
    if (r.pairCount == 0) {
        r.registrations.clear();
    }
}

void X_MessageRegistry::installGlobalCheck(const X_Message& message, std::int32_t checkerClassID, X_ObjectID checker,
                                           X_MessageFunction check)
{
    // All conditions are tested before the registration is touched, so a refused call leaves an
    // earlier global check in place.
    if (!exists()) {
        O_Exception::raiseText<X_MessageException_NoneDefined>("No messages or receivers were registered");
    }
    const char* checkerClass = X_ObjectIDImplementationBase::lookupClassName(checkerClassID);
    X_MessageRegistration* registration = find(message.getName());
    X_MessageReceiverRecord* record = registration ? registration->findRecord(checkerClassID) : nullptr;
    if (!record) {
        O_Exception::raise<X_MessageException_NoneDefined>(
            "Global check of message \"%s\": class %s is not registered as its receiver", message.getName(),
            checkerClass ? checkerClass : "(unregistered)");
    }
    // The IDs must be equal, because the check function has had its types erased and can no longer
    // tell what object it is given.
    if (checker.getClassID() != checkerClassID) {
        O_Exception::raise<X_MessageException_NoneDefined>(
            "Global check of message \"%s\": object %s is not of class %s", message.getName(),
            checker.describe().c_str(), checkerClass ? checkerClass : "(unregistered)");
    }
    // A registration holds one global check; installing another replaces all three fields
    // together.
    registration->globalCheckObject = checker;
    registration->globalCheckRecord = record;
    registration->globalCheckFunction = check;
}

void X_MessageRegistry::removeGlobalCheck(const X_Message& message)
{
    if (!exists()) {
        O_Exception::raiseText<X_MessageException_NoneDefined>("No messages or receivers were registered");
    }
    // A name that is not registered is ignored here, whereas an empty registry raises above.
    if (X_MessageRegistration* registration = find(message.getName())) {
        registration->globalCheckObject.invalidate();
        registration->globalCheckRecord = nullptr;
        registration->globalCheckFunction = nullptr;
    }
}

// Registrations are keyed by script name alone, so a second message class with the same name lands
// in the first one's registration. The exception names both classes to make such a clash
// traceable.
void X_MessageReceiverBase::raiseClassMismatch(const X_Message& message, const std::type_info& expected)
{
    O_Exception::raise<X_MessageException>(
        "Message \"%s\" of class %s reached a receiver of class %s: two message classes share the script name",
        message.getName(), X_ObjectIDImplementationBase::getTypeName(typeid(message)).c_str(),
        X_ObjectIDImplementationBase::getTypeName(expected).c_str());
}
