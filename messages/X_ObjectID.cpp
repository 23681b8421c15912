/*
 * Turns an ID into readable text, putting the object's global name in front when the registry
 * holds one.
 */
#include "messages/X_ObjectID.h"

#include "messages/X_ObjectIDImplementation.h"

#include "O_String.h"

std::os X_ObjectID::describe() const
{
    if (const char* name = X_ObjectIDImplementationBase::getObjectName(*this)) {
        return O_STR("'%s'=%d:%d", o_printable(name).c_str(), m_classID, m_objectNumber);
    }
    return O_STR("%d:%d", m_classID, m_objectNumber);
}
