// X_Message's side of script lines: the line grammar, the receiver forms and addressing.

#include "messages/X_Message.h"

#include "messages/X_MessageException.h"
#include "messages/X_MessageNameTable.h"
#include "messages/X_MessageQueue.h"
#include "messages/X_MessageReceiver.h"
#include "messages/X_MessageRegistration.h"
#include "messages/X_ObjectIDImplementation.h"

#include "O_Exception.h"
#include "O_Memory.h"
#include "O_Profile.h"
#include "O_String.h"

#include <cstring>
#include <string_view>

namespace {
// Work copies of the parser; they grow to the longest line seen and are reused by every call. Class-wide: parsing
// is a static operation with no object to keep them, and a parse never starts another.
struct ParseBuffers
{
    // parse cuts this copy in place with terminators and the receiver text stays in it, so the
    // class and number parts need buffers of their own.
    std::os line;
    std::os classPart;
    std::os numberPart;
};

ParseBuffers& parseBuffers()
{
    static ParseBuffers buffers;
    return buffers;
}

// Kept apart from the line buffer: the command that parse hands to createFromCommand lies in that
// buffer, and parse still reads the receiver from it afterwards.
std::os& argumentBuffer()
{
    static std::os buffer;
    return buffer;
}

bool isWhite(char c)
{
    // A fixed set, independent of the locale; the form feed is not in it.
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\r';
}

const char* skipWhite(const char* p)
{
    // The terminator is not white, so the loop stops at the end of the text at the latest.
    while (isWhite(*p)) {
        ++p;
    }
    return p;
}

const char* trimEnd(const char* begin, const char* end)
{
    // The test against begin comes first, so a blank or empty range gives begin back and nothing
    // before it is read.
    while (end > begin && isWhite(end[-1])) {
        --end;
    }
    return end;
}

bool scanNumber(const char* text, int& value)
{
    // Only a parsing failure means "not a number"; other exceptions pass through to the caller.
    try {
        X_Message::scanArguments(text, "%d", &value);
        return true;
    } catch (X_MessageParsingException*) {
        return false;
    }
}

// A local name, a global object name, or "Class:number".
X_ObjectID resolveReceiver(const char* receiver, const X_MessageNameTable* names)
{
    X_ObjectID id;
    // The local table is asked first, so a local name hides a global object of the same name.
    const bool named = (names && names->find(receiver, id)) || X_ObjectIDImplementationBase::getObjectID(receiver, id);
    const char* colon = std::strchr(receiver, ':');
    if (!named && !colon) {
        O_Exception::raise<X_MessageParsingException_UnknownReceiverName>("Receiver name '%s' couldn't be found",
                                                                          o_printable(receiver).c_str());
    }
    // A name bound to an invalid ID does not end here: its text is tried below as a class and a
    // number.
    if (named && id.isValid()) {
        return id;
    }
    ParseBuffers& buffers = parseBuffers();
    const char* end = receiver + std::strlen(receiver);
    // "Door : 12" gives the class part "Door" and the number part "12". Without a colon the text
    // is a name with an invalid ID, and the whole of it has to pass both as the class and as the
    // number.
    if (colon) {
        buffers.classPart.assign(receiver, trimEnd(receiver, colon));
        buffers.numberPart.assign(skipWhite(colon + 1), end);
    } else {
        buffers.classPart.assign(receiver, end);
        buffers.numberPart.assign(receiver, end);
    }
    int classID = -1;
    // A class name is tried before a number, so digits are read as a class ID only when no class
    // goes by that text.
    if (!X_ObjectIDImplementationBase::getClassID(buffers.classPart.c_str(), classID) &&
        !scanNumber(buffers.classPart.c_str(), classID)) {
        O_Exception::raise<X_MessageParsingException_UnknownReceiverClass>("Receiver class in '%s' couldn't be found",
                                                                           o_printable(receiver).c_str());
    }
    int number = -1;
    if (!scanNumber(buffers.numberPart.c_str(), number)) {
        O_Exception::raise<X_MessageParsingException_UnknownReceiverObject>("Receiver object in '%s' couldn't be found",
                                                                            o_printable(receiver).c_str());
    }
    return X_ObjectID(classID, number);
}

// The failure of a line's parse, told with the line and its sender; the failure's own text is already fit to show.
[[noreturn]] void reportParsing(const char* line, const char* senderName, const O_Exception& failure)
{
    const std::os shownLine = o_printable(line ? line : "");
    if (senderName) {
        O_Exception::raise<X_MessageException_General>(
            "Parsing message \"%s\"\nby \"%s\" caused following error:\n\n%s", shownLine.c_str(),
            o_printable(senderName).c_str(), failure.getErrorMessage());
    }
    O_Exception::raise<X_MessageException_General>("Parsing message \"%s\"\n caused following error:\n\n%s",
                                                   shownLine.c_str(), failure.getErrorMessage());
}
} // namespace

// Trims the line, cuts the semicolon, splits at the first "->", makes the message and then
// addresses it. " door -> Open( 3 ); " becomes the receiver "door" and the command " Open( 3 )",
// whose leading blank createFromCommand skips.
X_Message* X_Message::parse(const char* line, const X_MessageNameTable* names)
{
    const O_Profile profile("X_Message::parse");
    const O_MemoryScope scope("X_Message");
    // Null is taken as an empty line, which then fails for its missing semicolon.
    const char* input = line ? line : "";
    std::os& copy = parseBuffers().line;
    copy.assign(input);
    char* start = copy.data() + (skipWhite(copy.c_str()) - copy.c_str());
    char* end = const_cast<char*>(trimEnd(start, copy.data() + copy.size())); // within our own copy
    // The first test covers a blank line, where end[-1] would lie outside the trimmed text.
    if (end == start || end[-1] != ';') {
        O_Exception::raise<X_MessageParsingException_SemicolonMissing>(
            "Commands must end with a semicolon character ('%s')", o_printable(input).c_str());
    }
    *--end = '\0';

    char* arrow = std::strstr(start, "->");
    if (!arrow) {
        // With no receiver the line is a broadcast. The owning pointer gives the message back to
        // its pool if checkBroadcast refuses it or a check throws.
        X_MessagePointer message(createFromCommand(start));
        message->checkBroadcast();
        return message.release();
    }
    *arrow = '\0';
    *const_cast<char*>(trimEnd(start, arrow)) = '\0';
    const char* receiver = start;
    // The message is made before the receiver is resolved, so a line wrong in both reports its
    // command or arguments first. From here on, a throw returns the message to its pool.
    X_MessagePointer message(createFromCommand(arrow + 2));
    const X_ObjectID id = resolveReceiver(receiver, names);
    // Needed ahead of setReceiver, which only warns when the class has no record for the message;
    // in a script line that is an error.
    if (!message->isHandledByClass(id.getClassID())) {
        O_Exception::raise<X_MessageParsingException_UncompatibleReceiverClass>(
            "Receiver '%s' doesn't handle this type of message", o_printable(receiver).c_str());
    }
    message->setReceiver(id);
    return message.release();
}

X_Message* X_Message::parseText(const char* line)
{
    return parse(line, nullptr);
}

X_Message* X_Message::parseWithNames(const char* line, const X_MessageNameTable& names)
{
    return parse(line, &names);
}

X_Message* X_Message::parseOrReport(const char* line, const char* senderName)
{
    try {
        return parse(line, nullptr);
    } catch (O_Exception* e) {
        // The exception is the static instance of its class, so its text is read and nothing is
        // deleted.
        reportParsing(line, senderName, *e);
    }
}

X_Message* X_Message::parseOrReportWithNames(const char* line, const X_MessageNameTable& names, const char* senderName)
{
    try {
        return parse(line, &names);
    } catch (O_Exception* e) {
        reportParsing(line, senderName, *e);
    }
}

X_Message* X_Message::createFromCommand(const char* text)
{
    if (!X_MessageRegistry::exists()) {
        O_Exception::raiseText<X_MessageException_NoneDefined>("No messages or receivers were registered");
    }
    // Null becomes an empty command, which ends in the "Unknown command" exception below.
    const char* command = skipWhite(text ? text : "");
    // Script names hold no blanks and no "(", so the name is the text up to the first of them.
    const char* nameEnd = command;
    while (*nameEnd && !isWhite(*nameEnd) && *nameEnd != '(') {
        ++nameEnd;
    }
    // The name is passed as a view because it is not terminated: the blank or "(" after it is
    // still in the text.
    X_MessageRegistration* registration =
        X_MessageRegistry::find(std::string_view(command, static_cast<std::size_t>(nameEnd - command)));
    const char* open = skipWhite(nameEnd);
    // An unregistered name, a registration without a prototype and a missing parenthesis all fall
    // through to the same exception at the end.
    if (registration && registration->prototype && *open == '(') {
        const char* arguments = skipWhite(open + 1);
        const char* end = trimEnd(arguments, command + std::strlen(command));
        // For "Open(" the arguments start at the terminator, so end equals arguments and the
        // opening parenthesis is not looked at. The closing one must be the last character that is
        // not blank, so parentheses inside the arguments stay part of them: "Open( a(b) )" leaves
        // "a(b)", and "Open()" leaves an empty text.
        if (end > arguments && end[-1] == ')') {
            std::os& buffer = argumentBuffer();
            buffer.assign(arguments, trimEnd(arguments, end - 1));
            // Cloning the prototype gives a message of the right class from its pool, with the
            // registration already set. The pointer returns it if parseArguments throws.
            X_MessagePointer message(registration->prototype->clone());
            message->parseArguments(buffer.c_str());
            return message.release();
        }
    }
    O_Exception::raise<X_MessageParsingException_UnknownCommand>("Unknown command '%s'", o_printable(command).c_str());
}

void X_Message::setReceiver(X_ObjectID id)
{
    // Tested before anything changes, so a refused message keeps the receiver it had.
    if (!isDirectlySendable()) {
        O_Exception::raise<X_MessageException_NotDirectlySent>("Message \"%s\" is not meant to be directly sent",
                                                               getName());
    }
    findRegistration();
    // A record of another class would deliver to that number of the wrong class.
    if (!m_receiverRecord || m_receiverRecord->receiverClassID != id.getClassID()) {
        // Null when the message is not registered or has no record for that class; a stale record
        // of another class is dropped either way.
        m_receiverRecord = m_registration ? m_registration->findRecord(id.getClassID()) : nullptr;
    }
    // Set before the checks run, so they see the message fully addressed.
    m_receiverNumber = id.getObjectNumber();
    if (!m_receiverRecord) {
        // Nothing can deliver it, so there is nothing to check either.
        if (X_MessageQueue::hasWarningSink()) {
            X_MessageQueue::warnf("Message syntax check tried on invalid type %s", id.describe().c_str());
        }
        return;
    }
    // A receiver that is not live costs only its own syntax check and a warning; the message stays
    // addressed and the global check still runs.
    if (!m_receiverRecord->receiver->isLiveReceiver(m_receiverNumber)) {
        if (X_MessageQueue::hasWarningSink()) {
            X_MessageQueue::warnf("Message syntax check tried on invalid receiver %s", id.describe().c_str());
        }
    } else if (m_receiverRecord->check) {
        m_receiverRecord->receiver->invoke(m_receiverNumber, m_receiverRecord->check, *this);
    }
    runGlobalCheck();
}

void X_Message::checkBroadcast()
{
    if (!isBroadcastable()) {
        O_Exception::raise<X_MessageException_NotBroadcast>("Message \"%s\" is not meant to be broadcast", getName());
    }
    findRegistration();
    // Drops any earlier direct address, so getReceiverID answers an invalid ID while the checks
    // run and afterwards.
    m_receiverRecord = nullptr;
    m_receiverNumber = -1;
    if (m_registration) {
        // Each live broadcast receiver with a check of its own gets to see the message. An
        // exception from one ends the loop, so neither the later receivers nor the global check
        // are asked.
        for (const X_MessageBroadcastReceiverInfo& info : m_registration->broadcastReceivers) {
            const std::int32_t number = info.id.getObjectNumber();
            if (!info.record->receiver->isLiveReceiver(number)) {
                X_MessageQueue::warnf("Message syntax check tried on invalid receiver %s", info.id.describe().c_str());
            } else if (info.record->check) {
                info.record->receiver->invoke(number, info.record->check, *this);
            }
        }
    }
    runGlobalCheck();
}

void X_Message::runGlobalCheck()
{
    // Runs after the receivers' own checks, for direct and broadcast messages alike; a message
    // with no registration or no global check passes without one.
    if (m_registration && m_registration->globalCheckRecord) {
        m_registration->globalCheckRecord->receiver->invoke(m_registration->globalCheckObject.getObjectNumber(),
                                                            m_registration->globalCheckFunction, *this);
    }
}
