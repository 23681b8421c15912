/*
 * Manages what a message knows of its addressing (registration, receiver record and receiver
 * number) and its way out of and back into its pool. The registration is looked up by script name
 * when first needed and then kept; clone reaches the pool through it, while release finds the pool
 * by the message's address. Copying shares the registration and record pointers, so a clone is
 * addressed like its source.
 */
#include "messages/X_Message.h"

#include "messages/X_MessageAllocator.h"
#include "messages/X_MessageException.h"
#include "messages/X_MessageRegistration.h"
#include "messages/X_ObjectIDImplementation.h"

#include "O_Exception.h"

void X_Message::copy(const X_Message& other)
{
    if (&other == this) {
        return;
    }
    // A message copied into itself has returned above; this reset would otherwise wipe the very
    // values that copyLevel is about to read.
    reset();
    copyLevel(other);
}

void X_Message::copyLevel(const X_Message& other)
{
    m_registration = other.m_registration;
    m_receiverRecord = other.m_receiverRecord;
    m_receiverNumber = other.m_receiverNumber;
    m_initialised = true;
}

void X_Message::initialiseLevel()
{
    m_registration = nullptr;
    m_receiverRecord = nullptr;
    m_receiverNumber = -1;
    m_initialised = true;
}

void X_Message::raiseCopyMismatch(const X_Message& other, const std::type_info& target)
{
    O_Exception::raise<X_MessageException>("Message \"%s\" of class %s cannot be copied into class %s", other.getName(),
                                           X_ObjectIDImplementationBase::getTypeName(typeid(other)).c_str(),
                                           X_ObjectIDImplementationBase::getTypeName(target).c_str());
}

void X_Message::reset()
{
    if (!m_initialised) {
        return;
    }
    m_registration = nullptr;
    m_receiverRecord = nullptr;
    m_receiverNumber = -1;
    m_initialised = false;
}

X_Message* X_Message::clone()
{
    // Stores the registration in this message, so the copy below carries it to the clone, which
    // needs no look-up of its own.
    findRegistration();
    if (!m_registration || !m_registration->allocator) {
        O_Exception::raise<X_MessageException_NoneDefined>(
            "Message \"%s\" cannot be cloned: no receiver class is registered for it", getName());
    }
    // Holds the new message while copy runs: if copy throws, the message goes back to its pool.
    X_MessagePointer made(m_registration->allocator->allocate());
    made->copy(*this);
    return made.release();
}

void X_Message::release(X_Message* message)
{
    if (!message) {
        return;
    }
    // The pool is the one that made the message, even when its class shares a script name with another.
    X_MessageAllocatorBase* pool = X_MessageAllocatorBase::findMaker(message);
    if (!pool) {
        O_Exception::raise<X_MessageException_NoneDefined>(
            "Message \"%s\" cannot be released: it was not made by parse, createFromCommand or clone",
            message->getName());
    }
    pool->free(message);
}

void X_Message::findRegistration()
{
    if (!m_registration) {
        m_registration = X_MessageRegistry::find(getName());
    }
}

void X_Message::findReceiverRecord(std::int32_t receiverClassID)
{
    // A record already set stays, whatever class it belongs to; setReceiver is the one that
    // replaces a record of another class.
    if (m_receiverRecord || !X_MessageRegistry::exists()) {
        return;
    }
    findRegistration();
    if (m_registration) {
        m_receiverRecord = m_registration->findRecord(receiverClassID);
    }
}

bool X_Message::isHandledByClass(std::int32_t receiverClassID)
{
    findRegistration();
    // Only answers the question: the record found is not stored, so the message's present receiver
    // stays as it is.
    return m_registration && m_registration->findRecord(receiverClassID);
}

X_ObjectID X_Message::getReceiverID() const
{
    // The number alone names no object, because the class comes from the record.
    if (!m_receiverRecord) {
        return X_ObjectID();
    }
    return X_ObjectID(m_receiverRecord->receiverClassID, m_receiverNumber);
}
