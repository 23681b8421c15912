/*
 * Copies addressed messages into a first-in first-out list and hands each one to the handler
 * recorded for its receiver. A send first posts, then, while dispatch is immediate, drains the
 * list in its own call; under a message lock it only posts, and the last lock to be released does
 * the draining. Both paths go through dispatchNext, which checks again that the receiver is alive,
 * so a message may outlive its target. Queue, sinks, lock count and nesting depth sit in one
 * shared state object, which handlers change while a drain is running. The rest prints warnings,
 * traces and a listing of the message registry.
 */
#include "messages/X_MessageQueue.h"

#include "messages/X_Message.h"
#include "messages/X_MessageException.h"
#include "messages/X_MessageNameTable.h"
#include "messages/X_MessageReceiver.h"
#include "messages/X_MessageRegistration.h"

#include "O_Compat.h"
#include "O_DLList.h"
#include "O_Exception.h"
#include "O_Profile.h"
#include "O_String.h"

#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <map>
#include <new>
#include <utility>
#include <vector>

namespace {
// The queue's class-wide state behind X_MessageQueue's static operations: one queue for the program. Made on first
// use.
struct QueueState
{
    O_DLList<X_Message*> pending;   // oldest first; the queue owns the messages
    O_DLList<X_Message*> freeNodes; // nodes of delivered messages, reused before new ones are made
    bool immediate = true;
    X_MessageQueueVerbose* sentTraceSink = nullptr;
    X_MessageQueueVerbose* mapDumpSink = nullptr;
    X_MessageQueueVerbose* warningSink = nullptr;
    std::vector<std::int32_t> verboseFilter;
    // Locks not yet released. The step from 0 to 1 turns immediate off, and the release that finds
    // 1 turns it on again.
    int lockCount = 0;
    int depth = 0; // handlers running inside one another
    // Position of the one registry walk that firstRegisteredMessage and nextRegistryEntry share; a
    // second walk begun meanwhile moves the first.
    const X_MessageRegistration* registryCursor = nullptr;
};

// A function-local static is built by the first call, so code running before main can use the
// queue whatever the order of static initialisation.
QueueState& queue()
{
    static QueueState state;
    return state;
}

// The tests run left to right, so a message without a record, or a record without a receiver
// adaptor, counts as dead rather than being dereferenced.
bool isAlive(const X_MessageReceiverRecord* record, std::int32_t number)
{
    return record && record->receiver && record->receiver->isLiveReceiver(number);
}

// "receiver->Name(arguments)" or "Name(arguments)", then " from sender" when there is one.
std::os describeMessage(const X_Message& message, X_ObjectID sender)
{
    char arguments[4096];
    message.printArguments(arguments, sizeof arguments);
    const std::os shown = o_printable(arguments);
    std::os text = message.getReceiverRecord() ? O_STR("%s->%s(%s)", message.getReceiverID().describe().c_str(),
                                                       message.getName(), shown.c_str())
                                               : O_STR("%s(%s)", message.getName(), shown.c_str());
    if (sender.isValid()) {
        text = O_STR("%s from %s", text.c_str(), sender.describe().c_str());
    }
    return text;
}

void traceSent(const X_Message& message, X_ObjectID sender)
{
    QueueState& q = queue();
    // The filter looks at the class of the sender, not of the receiver, and is searched only when
    // a sink is installed.
    if (!q.sentTraceSink || X_MessageQueue::isVerboseFiltered(sender.getClassID())) {
        return;
    }
    q.sentTraceSink->print(O_STR("sent %s\n", describeMessage(message, sender).c_str()));
}

// Queues the copy; the queue owns it from then on. Answers the queued message.
X_Message* append(X_MessagePointer copy)
{
    QueueState& q = queue();
    auto* node = q.freeNodes.takeHead();
    if (!node) {
        node = q.pending.allocateNode();
    }
    // The node's storage is raw memory or holds the pointer of a message already taken out. A
    // pointer needs no destructor, so it is simply constructed over.
    new (node->storage) X_Message*(copy.get());
    q.pending.linkTail(node);
    // Ownership is given up only once the node is linked: if allocating a node throws, the copy
    // still deletes the message.
    return copy.release();
}
} // namespace

void X_MessageQueue::send(X_Message* message, X_ObjectID sender, const X_MessageNameTable* parseNames,
                          const X_MessageNameTable* sendNames)
{
    const O_Profile profile("X_MessageQueue::send");
    QueueState& q = queue();
    // Tested before post, so a refused send leaves nothing in the queue. With 256 handlers
    // running, the next send throws. Under a lock the test is skipped, because a send then only
    // queues and adds no stack depth.
    if (q.immediate && q.depth >= kMaxSendDepth) {
        // A handler chain that keeps sending would otherwise overflow the stack.
        O_Exception::raise<X_MessageException>(
            "Message \"%s\" was sent from handlers %d deep: the handlers keep sending each other messages",
            message ? message->getName() : "", q.depth);
    }
    post(message, sender, parseNames, sendNames);
    if (q.immediate) {
        // Drains everything, including messages that others queued earlier; these are traced with
        // this call's sender. The loop ends only on an empty queue or an exception, and does not
        // look at immediate again.
        while (dispatchNext(sender)) {
        }
    }
}

void X_MessageQueue::post(X_Message* message, X_ObjectID sender, const X_MessageNameTable* parseNames,
                          const X_MessageNameTable* sendNames)
{
    (void)sender;
    if (!message || !message->m_registration) {
        return; // never addressed: dropped without a word
    }
    X_MessageRegistration& registration = *message->m_registration;
    if (X_MessageReceiverRecord* record = message->m_receiverRecord) {
        if (registration.findRecord(record->receiverClassID) != record) {
            warnf("Message posted not handled by receiver %s", message->getReceiverID().describe().c_str());
        }
        // All readdressing below is done on the clone, so the caller's message keeps its
        // parse-time receiver and can be bound afresh at the next send.
        X_MessagePointer owned(message->clone());
        X_Message* copy = owned.get();
        // Suppose the parse-time name stands for class 5, number 3. If the send-time table binds
        // it to class 5, number 9, only the number changes. If it binds it to class 7, number 9,
        // the record of class 7 is taken too, provided this message has one. A name that is
        // unbound, or bound to a class without a record, gives number -1.
        if (parseNames && sendNames) {
            // A name of the parse-time table stands for whatever the send-time table binds to it now.
            const X_ObjectID parsed = copy->getReceiverID();
            if (const char* name = parseNames->lookupName(parsed)) {
                X_ObjectID bound;
                if (!sendNames->find(name, bound)) {
                    copy->m_receiverNumber = -1;
                } else if (bound.getClassID() == parsed.getClassID()) {
                    copy->m_receiverNumber = bound.getObjectNumber();
                } else if (X_MessageReceiverRecord* other = registration.findRecord(bound.getClassID())) {
                    // Bound to an object of another class: that class's record, never the same number of the
                    // parse-time class.
                    copy->m_receiverRecord = other;
                    copy->m_receiverNumber = bound.getObjectNumber();
                } else {
                    copy->m_receiverNumber = -1;
                }
            }
        }
        append(std::move(owned));
        // Only a warning: the message stays queued, and dispatchNext decides again at delivery.
        // The raw pointer is still valid here because the queue owns the message and post delivers
        // nothing.
        if (!isAlive(copy->m_receiverRecord, copy->m_receiverNumber)) {
            warnf("Message posted to invalid receiver %s", copy->getReceiverID().describe().c_str());
        }
        return;
    }
    if (registration.broadcastReceivers.isEmpty()) {
        warnf("Message \"%s\" broadcast doesn't have any broadcast receivers", message->getName());
        return;
    }
    // Each broadcast receiver gets its own addressed copy, in list order: three receivers make
    // three queue entries. The name tables play no part here.
    for (const X_MessageBroadcastReceiverInfo& info : registration.broadcastReceivers) {
        X_MessagePointer owned(message->clone());
        owned->m_receiverRecord = info.record;
        owned->m_receiverNumber = info.id.getObjectNumber();
        X_Message* copy = append(std::move(owned));
        if (!isAlive(copy->m_receiverRecord, copy->m_receiverNumber)) {
            warnf("Message posted to invalid receiver %s", info.id.describe().c_str());
        }
    }
}

bool X_MessageQueue::dispatchNext(X_ObjectID sender)
{
    QueueState& q = queue();
    auto* node = q.pending.takeHead();
    if (!node) {
        return false;
    }
    // The pointer is read out before the node is recycled, since a send from the handler may reuse
    // that node at once. From here the message is owned locally and is deleted on return or when
    // the handler throws.
    const X_MessagePointer message(node->element());
    q.freeNodes.linkHead(node);
    X_MessageReceiverRecord* record = message->m_receiverRecord;
    if (isAlive(record, message->m_receiverNumber)) {
        // Traced before the handler runs, so its line precedes those of the messages the handler
        // sends.
        traceSent(*message, sender);
        ++q.depth;
        try {
            record->receiver->invoke(message->m_receiverNumber, record->handler, *message);
        } catch (...) {
            // Without this step each throwing handler would leave the depth one too high, and
            // later sends would reach the limit with no handlers running.
            --q.depth;
            throw;
        }
        --q.depth;
    } else {
        warnf("Tried to send message to invalid receiver %s", message->getReceiverID().describe().c_str());
    }
    return true;
}

// The message being handled is not counted; its node left the list before the handler was called.
int X_MessageQueue::getPendingCount()
{
    return queue().pending.getCount();
}

bool X_MessageQueue::isImmediate()
{
    return queue().immediate;
}

// Switching to true delivers nothing by itself: what is queued waits for the next send or
// dispatchNext. The release of the last lock sets the flag to true whatever was set here.
void X_MessageQueue::setImmediate(bool immediate)
{
    queue().immediate = immediate;
}

void X_MessageQueue::setSentTraceSink(X_MessageQueueVerbose* sink)
{
    queue().sentTraceSink = sink;
}

void X_MessageQueue::clearSentTraceSink()
{
    queue().sentTraceSink = nullptr;
}

void X_MessageQueue::setMapDumpSink(X_MessageQueueVerbose* sink)
{
    queue().mapDumpSink = sink;
}

void X_MessageQueue::clearMapDumpSink()
{
    queue().mapDumpSink = nullptr;
}

void X_MessageQueue::setWarningSink(X_MessageQueueVerbose* sink)
{
    queue().warningSink = sink;
}

void X_MessageQueue::clearWarningSink()
{
    queue().warningSink = nullptr;
}

bool X_MessageQueue::hasWarningSink()
{
    return queue().warningSink != nullptr;
}

void X_MessageQueue::addVerboseFilter(std::int32_t classID)
{
    if (!isVerboseFiltered(classID)) {
        queue().verboseFilter.push_back(classID);
    }
}

bool X_MessageQueue::isVerboseFiltered(std::int32_t classID)
{
    const std::vector<std::int32_t>& filter = queue().verboseFilter;
    return std::find(filter.begin(), filter.end(), classID) != filter.end();
}

void X_MessageQueue::clearVerboseFilters()
{
    // Swapping with an empty temporary also frees the vector's memory, which clear() would keep.
    std::vector<std::int32_t>().swap(queue().verboseFilter);
}

void X_MessageQueue::warn(const char* text)
{
    if (X_MessageQueueVerbose* sink = queue().warningSink) {
        sink->print(O_STR("%s\n", text ? text : ""));
    }
}

void X_MessageQueue::warnf(const char* format, ...)
{
    X_MessageQueueVerbose* sink = queue().warningSink;
    if (!sink) {
        return;
    }
    char text[4096];
    va_list args;
    va_start(args, format);
    _vsnprintf(text, sizeof text - 1, format, args);
    va_end(args);
    const std::size_t length = std::strlen(text);
    text[length] = '\n';
    text[length + 1] = '\0';
    sink->print(text);
}

X_Message* X_MessageQueue::firstRegisteredMessage()
{
    QueueState& q = queue();
    q.registryCursor = X_MessageRegistry::exists() ? X_MessageRegistry::first() : nullptr;
    return q.registryCursor ? q.registryCursor->prototype.get() : nullptr;
}

// Once the walk has ended, further calls keep returning null; only firstRegisteredMessage starts
// it again.
X_Message* X_MessageQueue::nextRegistryEntry()
{
    QueueState& q = queue();
    if (q.registryCursor && X_MessageRegistry::exists()) {
        q.registryCursor = X_MessageRegistry::next(*q.registryCursor);
    } else {
        q.registryCursor = nullptr;
    }
    return q.registryCursor ? q.registryCursor->prototype.get() : nullptr;
}

void X_MessageQueue::dumpRegisteredMessages()
{
    X_MessageQueueVerbose* sink = queue().mapDumpSink;
    if (!sink || !X_MessageRegistry::exists()) {
        return;
    }
    struct ReceiverClass
    {
        std::int32_t classID = -1;
        const X_MessageReceiverRecord* last = nullptr;
        std::vector<const X_MessageRegistration*> registrations;
    };
    // Regroups the registry, which is ordered by message, by receiver class; the map's key puts
    // the classes in name order.
    std::map<std::os, ReceiverClass> receivers;
    bool anyBroadcast = false;

    sink->print("\n");
    sink->print("Registered Messages\n");
    sink->print("===================\n");
    sink->print("\n");
    for (const X_MessageRegistration* r = X_MessageRegistry::first(); r; r = X_MessageRegistry::next(*r)) {
        if (!r->prototype) {
            continue;
        }
        const X_Message& prototype = *r->prototype;
        sink->print(O_STR("  %s(%s) -%s%s\n", prototype.getName(), prototype.getFormat(),
                          prototype.isBroadcastable() ? " broadcast" : "",
                          prototype.isDirectlySendable() ? " direct" : ""));
        if (r->globalCheckRecord) {
            sink->print(O_STR("    PP: \"%s\" (ID=%s)\n", r->globalCheckRecord->receiverClassName.c_str(),
                              r->globalCheckObject.describe().c_str()));
        }
        for (const auto& [classID, record] : r->records) {
            ReceiverClass& entry = receivers[record.receiverClassName];
            entry.classID = classID;
            // Overwritten for each message, so the handler and check addresses printed for a class
            // belong to the last message listed under it.
            entry.last = &record;
            entry.registrations.push_back(r);
        }
        anyBroadcast = anyBroadcast || !r->broadcastReceivers.isEmpty();
    }
    sink->print("\n");

    if (!receivers.empty()) {
        sink->print("\n");
        sink->print("Receivers\n");
        sink->print("=========\n");
        sink->print("\n");
        for (const auto& [name, entry] : receivers) {
            const std::os check =
                entry.last->check ? O_STR(", C=%p", reinterpret_cast<const void*>(entry.last->check)) : "";
            sink->print(O_STR("  \"%s\" (CID=%d, R=%p%s)\n", name.c_str(), entry.classID,
                              reinterpret_cast<const void*>(entry.last->handler), check.c_str()));
            for (const X_MessageRegistration* r : entry.registrations) {
                sink->print(O_STR("    %s\n", r->getScriptName()));
            }
        }
        sink->print("\n");
    }

    if (anyBroadcast) {
        sink->print("\n");
        sink->print("Broadcasts\n");
        sink->print("==========\n");
        sink->print("\n");
        for (const X_MessageRegistration* r = X_MessageRegistry::first(); r; r = X_MessageRegistry::next(*r)) {
            if (r->broadcastReceivers.isEmpty()) {
                continue;
            }
            sink->print(O_STR("  %s\n", r->getScriptName()));
            for (const X_MessageBroadcastReceiverInfo& info : r->broadcastReceivers) {
                sink->print(
                    O_STR("    \"%s\" (ID=%s)\n", info.record->receiverClassName.c_str(), info.id.describe().c_str()));
            }
        }
        sink->print("\n");
    }
    sink->print("\n");
}

X_MessageLock::X_MessageLock()
{
    QueueState& q = queue();
    // Only the first lock changes the mode; nested ones just count, so two nested locks take the
    // count 0, 1, 2.
    if (q.lockCount == 0) {
        q.immediate = false;
    }
    ++q.lockCount;
}

X_MessageLock::~X_MessageLock()
{
    // A destructor may run while an exception is already leaving the scope; a second one would end the program.
    try {
        releaseLock();
    } catch (O_Exception* e) {
        X_MessageQueue::warn(e->getErrorMessage());
    } catch (...) {
        X_MessageQueue::warn("A message handler failed while a message lock was released");
    }
}

void X_MessageLock::releaseLock()
{
    if (m_released) {
        return;
    }
    // Set before the flush, so that when a handler's exception leaves this function the destructor
    // does not release a second time.
    m_released = true;
    QueueState& q = queue();
    // The count decides, not the order of construction: whichever lock is released last does the
    // flush. A handler that takes its own lock during that flush moves the count 1, 2, 1 and
    // returns here without starting a nested one.
    if (q.lockCount != 1) {
        --q.lockCount;
        return;
    }
    // During the final flush the count stays 1 and dispatch deferred, so what the handlers send is delivered
    // by this same loop, in order. Whatever happens, the lock ends.
    struct Release
    {
        QueueState& q;
        // Runs on a normal end and on a handler's exception alike. After an exception the
        // undelivered messages remain queued, and the next immediate send delivers them ahead of
        // its own.
        ~Release()
        {
            q.immediate = true;
            --q.lockCount;
        }
    } release{q};
    // The original senders are not stored with the messages, so a default X_ObjectID is passed for
    // the trace.
    while (X_MessageQueue::dispatchNext(X_ObjectID())) {
    }
}

int X_MessageLock::getLockCount()
{
    return queue().lockCount;
}
