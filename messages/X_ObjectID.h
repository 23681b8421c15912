#pragma once

// The identity of every object that receives messages or is looked up by number: its class ID and its object
// number inside that class's pool (X_ObjectIDImplementation). A plain value; (-1, -1) means "none", which is
// also the sender of a message that has no sender.

#include "O_String.h"

#include <cstdint>

class X_ObjectID
{
public:
    constexpr X_ObjectID() = default;
    constexpr X_ObjectID(std::int32_t classID, std::int32_t objectNumber)
        : m_objectNumber(objectNumber), m_classID(classID)
    {}

    void set(std::int32_t classID, std::int32_t objectNumber)
    {
        m_classID = classID;
        m_objectNumber = objectNumber;
    }
    void invalidate() { *this = X_ObjectID(); }
    bool isValid() const { return m_classID != -1 && m_objectNumber != -1; }

    std::int32_t getClassID() const { return m_classID; }
    std::int32_t getObjectNumber() const { return m_objectNumber; }

    // Ordered by class ID, then object number.
    friend bool operator<(const X_ObjectID& a, const X_ObjectID& b)
    {
        return a.m_classID != b.m_classID ? a.m_classID < b.m_classID : a.m_objectNumber < b.m_objectNumber;
    }
    friend bool operator==(const X_ObjectID& a, const X_ObjectID& b) = default;

    // "'name'=class:number" when the object has a global name, else "class:number". The name comes escaped
    // (o_printable), ready for any warning or refusal: a text built on it must not escape it again.
    std::os describe() const;

private:
    std::int32_t m_objectNumber = -1;
    std::int32_t m_classID = -1;
};
