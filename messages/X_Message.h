#pragma once

// The base of every script message. A message class knows its script name, the format of its arguments and how
// to print and read them; concrete classes are declared with X_MessageTemplate (docs/messages.md). Messages made
// at run time (parse, createFromCommand, clone) come from the pool of their class and go back with release.
//
// Every class level ends with its own initialised flag: construction sets it; reset restores the level's
// members and clears it, then resets the base level; copy resets this message and copies level by level.

#include "messages/X_ObjectID.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <typeinfo>
#include <utility>

class X_MessageNameTable;
class X_MessageRegistration;
class X_MessageReceiverRecord;

enum class X_MessageScanKind
{
    Int,      // %d, %i
    Bool,     // %d, %i: stored as value != 0
    Unsigned, // %u, %x
    Float,    // %f
    Char,     // %c
    String,   // %s into a buffer of the given capacity, terminator included
};

// One destination of the argument scanner.
struct X_MessageScanTarget
{
    X_MessageScanKind kind;
    void* destination;
    std::size_t capacity; // strings only

    X_MessageScanTarget(int* d) : kind(X_MessageScanKind::Int), destination(d), capacity(0) {}
    X_MessageScanTarget(bool* d) : kind(X_MessageScanKind::Bool), destination(d), capacity(0) {}
    X_MessageScanTarget(unsigned* d) : kind(X_MessageScanKind::Unsigned), destination(d), capacity(0) {}
    X_MessageScanTarget(float* d) : kind(X_MessageScanKind::Float), destination(d), capacity(0) {}
    template <std::size_t N>
    X_MessageScanTarget(char (&buffer)[N]) : kind(X_MessageScanKind::String), destination(buffer), capacity(N)
    {}
    static X_MessageScanTarget string(char* buffer, std::size_t capacity)
    {
        return X_MessageScanTarget(X_MessageScanKind::String, buffer, capacity);
    }
    static X_MessageScanTarget character(char* destination)
    {
        return X_MessageScanTarget(X_MessageScanKind::Char, destination, 0);
    }

private:
    X_MessageScanTarget(X_MessageScanKind k, void* d, std::size_t c) : kind(k), destination(d), capacity(c) {}
};

class X_Message
{
public:
    X_Message() = default;
    virtual ~X_Message() = default;
    // Messages copy through copy(), which keeps the class-level rules; never through C++ copying.
    X_Message(const X_Message&) = delete;
    X_Message& operator=(const X_Message&) = delete;

    // Copies other into this message, level by level; nothing when other is this message. Throws
    // X_MessageException when other is not of this message's class (two classes whose script names differ
    // only in letter case).
    virtual void copy(const X_Message& other);
    virtual const char* getName() const = 0;   // the script name, also the registry key
    virtual const char* getFormat() const = 0; // "" for none
    // snprintf semantics: always terminated when size > 0, cut to fit.
    virtual void printArguments(char* buffer, int size) const = 0;
    // Throws X_MessageParsingException_*.
    virtual void parseArguments(const char* text) = 0;
    virtual bool isBroadcastable() const { return false; }
    virtual bool isDirectlySendable() const { return true; }

    // A new message of this class from its pool, with this message's registration, receiver and arguments;
    // the caller owns it and gives it back with release. Throws X_MessageException_NoneDefined when the class
    // has no registered receiver (so no pool).
    [[nodiscard]] X_Message* clone();
    // Gives a message made by parse, createFromCommand or clone back to its pool; null does nothing. Throws
    // X_MessageException_NoneDefined for a message that no pool made.
    static void release(X_Message* message);

    // Looks the registration up by script name once; stays null while the name is not registered.
    void findRegistration();
    // Takes the record of the receiver class unless a record is already set.
    void findReceiverRecord(std::int32_t receiverClassID);
    bool isHandledByClass(std::int32_t receiverClassID);

    X_MessageRegistration* getRegistration() const { return m_registration; }
    X_MessageReceiverRecord* getReceiverRecord() const { return m_receiverRecord; }
    std::int32_t getReceiverObjectNumber() const { return m_receiverNumber; }
    // (class of the receiver record, receiver number); invalid without a record.
    X_ObjectID getReceiverID() const;

    // Script lines "Receiver->Name( arguments );". The receiver is a local name of the table, a global object
    // name, or "Class:number" (the class by name; a class ID there depends on registration order). Returns a
    // new message owned by the caller (release it), addressed with the receiver's syntax check and the global
    // check. Throws X_MessageParsingException_*, X_MessageException_NotBroadcast for a line without receiver,
    // X_MessageException_NoneDefined, and whatever a check throws; a failed parse leaves no message behind.
    [[nodiscard]] static X_Message* parse(const char* line, const X_MessageNameTable* names);
    [[nodiscard]] static X_Message* parseText(const char* line);
    [[nodiscard]] static X_Message* parseWithNames(const char* line, const X_MessageNameTable& names);
    // As parse, with every O_Exception rethrown as X_MessageException_General naming the line and the sender
    // (a class or object name of the caller; null for none).
    [[nodiscard]] static X_Message* parseOrReport(const char* line, const char* senderName);
    [[nodiscard]] static X_Message* parseOrReportWithNames(const char* line, const X_MessageNameTable& names,
                                                           const char* senderName);
    // "Name( arguments )" to a new message without receiver, owned by the caller.
    [[nodiscard]] static X_Message* createFromCommand(const char* text);

    // Addresses the message to one object: runs the receiver class's syntax check and the global check, whose
    // exceptions pass through (the receiver is set by then). Throws X_MessageException_NotDirectlySent.
    void setReceiver(X_ObjectID id);
    // Throws X_MessageException_NotBroadcast: no message class is broadcastable.
    void checkBroadcast();

    // This level: no registration, no receiver, flag cleared.
    void reset();
    bool isInitialised() const { return m_initialised; }

    // The typed argument scanner: one destination per conversion of the format, in order (int*, bool*,
    // unsigned*, float*, X_MessageScanTarget::character for %c, a char array or X_MessageScanTarget::string for %s).
    // Throws X_MessageParsingException_* naming the parameter; a string longer than its destination is refused.
    template <class... Destinations>
    static void scanArguments(const char* text, const char* format, Destinations&&... destinations)
    {
        const std::array<X_MessageScanTarget, sizeof...(Destinations)> targets{
            X_MessageScanTarget(std::forward<Destinations>(destinations))...};
        scanArgumentList(text, format, targets);
    }
    static void scanArgumentList(const char* text, const char* format, std::span<const X_MessageScanTarget> targets);

protected:
    // The X_Message level of copy: registration, receiver record and number; the flag is set.
    void copyLevel(const X_Message& other);
    // This level as newly constructed.
    void initialiseLevel();
    // Throws X_MessageException: other cannot be copied into a level of class target.
    [[noreturn]] static void raiseCopyMismatch(const X_Message& other, const std::type_info& target);

private:
    friend class X_MessageQueue; // re-binds and delivers queued copies

    void runGlobalCheck();

    X_MessageRegistration* m_registration = nullptr;
    X_MessageReceiverRecord* m_receiverRecord = nullptr;
    std::int32_t m_receiverNumber = -1;
    bool m_initialised = true;
};

// Gives an owned message back to its pool (X_Message::release).
struct X_MessageRelease
{
    void operator()(X_Message* message) const { X_Message::release(message); }
};
// The owner of a message made by parse, createFromCommand or clone: the message goes back to its pool when the
// pointer goes, also while an exception passes. Only for such messages (release throws for any other).
using X_MessagePointer = std::unique_ptr<X_Message, X_MessageRelease>;
