#pragma once

// The root of every failure the system reports. Exceptions are thrown as pointers to one function-static
// instance per concrete class and caught as O_Exception* (or a derived pointer); no handler ever deletes one.
//
//     O_Exception::raise<X_SharedDBException_DuplicateEntry>("%s: duplicate entry \"%s\"", file, name);
//     ...
//     catch (O_Exception* e) { report(e->getErrorMessage()); }

#include <cstdarg>
#include <cstddef>

// The framework's exception root. Declared here so that the render-driver plug-in, which links no dialog
// framework, shares it with the program.
class CException
{
public:
    CException() = default;
    virtual ~CException() = default;
    CException(const CException&) = delete;
    CException& operator=(const CException&) = delete;

    // Copies the error text into buffer (at most maxLength - 1 characters, always terminated).
    virtual int GetErrorMessage(char* buffer, unsigned maxLength, unsigned* helpContext = nullptr) const;

    // Frees the exception only when it was heap-allocated with auto-delete; every O_Exception is a static
    // instance, so for them this does nothing.
    void Delete();

protected:
    bool m_autoDelete = false;
};

class O_Exception : public CException
{
public:
    static constexpr std::size_t kMaxText = 2048;

    O_Exception() = default;

    // Formats into a fresh buffer before storing, so the arguments may point into this exception's own text
    // (a wrapper that rethrows with more context). Longer texts are cut at kMaxText - 1 characters. The exception
    // becomes its own cause.
    void setError(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void setErrorText(const char* text);
    const char* getErrorMessage() const { return m_text; }
    // What is wrong, said by the exception at the bottom of a chain of wrappers (each raised by raiseWrapping):
    // its whole text, which the wrappers' texts end with or, cut at kMaxText, may have lost. An exception that
    // wraps none is its own cause.
    const char* getCause() const { return m_cause[0] ? m_cause : m_text; }
    // Puts back a cause kept from getCause() after setErrorText; its own text again, or null, makes the exception its
    // own cause.
    void setCause(const char* cause);

    int GetErrorMessage(char* buffer, unsigned maxLength, unsigned* helpContext = nullptr) const override;

    // The one static instance of E, built on first use and kept until exit.
    template <class E> static E& instance()
    {
        static E e;
        return e;
    }

    // Sets the text of E's instance and throws a pointer to it.
    template <class E> [[noreturn]] static void raise(const char* format, ...) __attribute__((format(printf, 1, 2)));

    // Throws E's instance with an already formatted text (no format characters are interpreted).
    template <class E> [[noreturn]] static void raiseText(const char* text)
    {
        E& e = instance<E>();
        e.setErrorText(text);
        throw &e;
    }

    // As raise, for a handler that adds its context to the exception it caught: inner's cause becomes the new
    // exception's, so that what is wrong can be shown before where it was found. inner may be E's instance itself.
    template <class E>
    [[noreturn]] static void raiseWrapping(const O_Exception& inner, const char* format, ...)
        __attribute__((format(printf, 2, 3)));

    void setErrorV(const char* format, std::va_list args) __attribute__((format(printf, 2, 0)));

private:
    // The formatted text with the cause taken from inner, both stored only once the text is made (inner may be this
    // exception).
    void setWrappingV(const O_Exception& inner, const char* format, std::va_list args)
        __attribute__((format(printf, 3, 0)));

    char m_text[kMaxText] = {};
    char m_cause[kMaxText] = {}; // empty: the text is the cause
};

template <class E> void O_Exception::raise(const char* format, ...)
{
    E& e = instance<E>();
    std::va_list args;
    va_start(args, format);
    static_cast<O_Exception&>(e).setErrorV(format, args);
    va_end(args);
    throw &e;
}

template <class E> void O_Exception::raiseWrapping(const O_Exception& inner, const char* format, ...)
{
    E& e = instance<E>();
    std::va_list args;
    va_start(args, format);
    static_cast<O_Exception&>(e).setWrappingV(inner, format, args);
    va_end(args);
    throw &e;
}

// Thrown after every failed allocation, with the text "Out of system memory resources". Its text is set
// without allocating.
class O_MemoryException : public O_Exception
{
};
class O_MemoryException_Allocation final : public O_MemoryException
{
};

// The CPU lacks what a CPU driver needs; the render-driver plug-in then drops that driver.
class O_CPUException : public O_Exception
{
};
class O_CPUException_NoCaps final : public O_CPUException
{
};
