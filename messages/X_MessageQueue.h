#pragma once

// The one queue through which every message reaches its receiver, first in first out. While dispatch is
// immediate (no X_MessageLock alive), send delivers everything queued before it returns, so a message sent
// from inside a handler is delivered before that handler returns, after every message queued before it.
// The queue writes warnings, "sent" traces and the registry listing to sinks that the console installs; without
// a sink those texts are dropped. Main thread only; the lock defers delivery and is no thread lock.

#include "messages/X_ObjectID.h"

#include <cstdint>

class X_Message;
class X_MessageNameTable;

// A receiver of the queue's texts (the console's text window).
class X_MessageQueueVerbose
{
public:
    virtual ~X_MessageQueueVerbose() = default;
    virtual void print(const char* text) = 0;
};

class X_MessageQueue
{
public:
    // Handlers that send from handlers nest at most this deep; a deeper send throws X_MessageException.
    static constexpr int kMaxSendDepth = 256;

    // Queues a copy of the addressed message (the caller keeps its own and may send it again) and, while
    // dispatch is immediate, delivers until the queue is empty. With both name tables, a receiver bound to a
    // name in the parse-time table goes to the object that the send-time table binds to that name. A
    // handler's exception releases its message and passes out; messages behind it stay queued.
    static void send(X_Message* message, X_ObjectID sender, const X_MessageNameTable* parseNames = nullptr,
                     const X_MessageNameTable* sendNames = nullptr);
    static void post(X_Message* message, X_ObjectID sender, const X_MessageNameTable* parseNames = nullptr,
                     const X_MessageNameTable* sendNames = nullptr);
    // Delivers the oldest queued message; false when the queue is empty.
    static bool dispatchNext(X_ObjectID sender);
    static int getPendingCount();

    static bool isImmediate();
    static void setImmediate(bool immediate);

    // Sinks are observed, not owned; the installer clears them before it goes.
    static void setSentTraceSink(X_MessageQueueVerbose* sink);
    static void clearSentTraceSink();
    static void setMapDumpSink(X_MessageQueueVerbose* sink);
    static void clearMapDumpSink();
    static void setWarningSink(X_MessageQueueVerbose* sink);
    static void clearWarningSink();

    // Sender classes whose "sent" traces are left out.
    static void addVerboseFilter(std::int32_t classID);
    static bool isVerboseFiltered(std::int32_t classID);
    static void clearVerboseFilters();

    // The registry listing: messages, receivers, broadcasts.
    static void dumpRegisteredMessages();
    // The prototype of each registered message class in script-name order; null at the end.
    static X_Message* firstRegisteredMessage();
    static X_Message* nextRegistryEntry();

    // Writes "text\n" to the warning sink.
    static void warn(const char* text);
    static void warnf(const char* format, ...) __attribute__((format(printf, 1, 2)));
    static bool hasWarningSink();
};

// Defers delivery for its scope: code that moves objects between rooms takes it, and the release of the
// outermost lock delivers what was queued meanwhile, in order, including what the handlers send during that
// flush. Locks nest; inner releases deliver nothing.
class X_MessageLock
{
public:
    X_MessageLock();
    // Releases the lock if releaseLock has not. Never throws: a handler's exception from the final flush is
    // reported through X_MessageQueue::warn. Call releaseLock to have it thrown.
    virtual ~X_MessageLock();
    X_MessageLock(const X_MessageLock&) = delete;
    X_MessageLock& operator=(const X_MessageLock&) = delete;

    // Ends the deferral now (the outermost lock flushes the queue); a handler's exception passes out, with the
    // lock released all the same. Later calls and the destructor do nothing.
    void releaseLock();

    static int getLockCount();

private:
    bool m_released = false;
};
