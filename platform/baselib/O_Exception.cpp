/*
 * Stores an exception's text and its cause in two fixed buffers. Setting a text empties the cause,
 * so a cause has to be stored after the text it belongs to.
 */
#include "O_Exception.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

int CException::GetErrorMessage(char* buffer, unsigned maxLength, unsigned* helpContext) const
{
    if (helpContext) {
        *helpContext = 0;
    }
    // The base class holds no text, so the caller gets an empty string and 0.
    if (buffer && maxLength > 0) {
        buffer[0] = '\0';
    }
    return 0;
}

void CException::Delete()
{
    if (m_autoDelete) {
        delete this;
    }
}

void O_Exception::setError(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    setErrorV(format, args);
    va_end(args);
}

void O_Exception::setErrorV(const char* format, va_list args)
{
    char fresh[kMaxText];
    std::vsnprintf(fresh, sizeof fresh, format, args);
    std::memcpy(m_text, fresh, sizeof m_text);
    m_cause[0] = '\0';
}

void O_Exception::setErrorText(const char* text)
{
    char fresh[kMaxText];
    std::snprintf(fresh, sizeof fresh, "%s", text ? text : "");
    std::memcpy(m_text, fresh, sizeof m_text);
    m_cause[0] = '\0';
}

void O_Exception::setCause(const char* cause)
{
    if (!cause || std::strcmp(cause, m_text) == 0) {
        m_cause[0] = '\0';
        return;
    }
    // cause may point into m_cause, as getCause() returns it, so it is copied out before the
    // store.
    char fresh[kMaxText];
    std::snprintf(fresh, sizeof fresh, "%s", cause);
    std::memcpy(m_cause, fresh, sizeof m_cause);
}

void O_Exception::setWrappingV(const O_Exception& inner, const char* format, va_list args)
{
    // Taken before setErrorV, which overwrites the text and empties the cause that getCause()
    // reads when inner is this exception.
    char cause[kMaxText];
    std::snprintf(cause, sizeof cause, "%s", inner.getCause());
    setErrorV(format, args);
    std::memcpy(m_cause, cause, sizeof m_cause);
}

int O_Exception::GetErrorMessage(char* buffer, unsigned maxLength, unsigned* helpContext) const
{
    if (helpContext) {
        *helpContext = 0;
    }
    if (!buffer || maxLength == 0) {
        return 0;
    }
    std::snprintf(buffer, maxLength, "%s", m_text);
    // A cut text also returns 1: maxLength 8 leaves at most 7 characters.
    return 1;
}
