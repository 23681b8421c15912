#pragma once

// The frame of every concrete message class: script name, argument format, typed arguments, copy, print and
// parse, in a few lines per class (docs/messages.md):
//
//     class X_CameraMessage_AttachToDO final
//         : public X_MessageTemplate<X_CameraMessage_AttachToDO, X_CameraMessage, "CAM_AttachToDO", "%f, %d">
//     {
//     public:
//         float getTime() const { return m_time; }
//         bool isAbortable() const { return m_abortable; }
//         X_MESSAGE_ARGUMENTS(&X_CameraMessage_AttachToDO::m_time, &X_CameraMessage_AttachToDO::m_abortable)
//
//     private:
//         float m_time = 0.0f; // defaults are the members' initialisers
//         bool m_abortable = false;
//     };
//
// Argument types and their conversions: int (%d, %i), bool (%d, %i; stored as value != 0), unsigned (%u, %x),
// float (%f), char (%c), std::os and char[N] (%s). The format is checked against the member types at compile
// time. std::os arguments are scanned into a buffer of kStringCapacity bytes (256 unless the class declares its
// own), char[N] into N bytes; a longer argument is a parse error, never cut.

#include "messages/X_Message.h"
#include "messages/X_MessageException.h"
#include "messages/X_ObjectIDImplementation.h"

#include "O_Compat.h"
#include "O_Exception.h"
#include "O_String.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <tuple>
#include <type_traits>
#include <utility>

// A string literal as a template argument.
template <std::size_t N> struct X_MessageText
{
    consteval X_MessageText(const char (&text)[N]) { std::copy_n(text, N, value); }
    char value[N];
};

namespace X_MessageTemplateDetail {
template <class T> struct ArgumentKind;
template <> struct ArgumentKind<int>
{
    static constexpr X_MessageScanKind kind = X_MessageScanKind::Int;
};
template <> struct ArgumentKind<bool>
{
    static constexpr X_MessageScanKind kind = X_MessageScanKind::Bool;
};
template <> struct ArgumentKind<unsigned>
{
    static constexpr X_MessageScanKind kind = X_MessageScanKind::Unsigned;
};
template <> struct ArgumentKind<float>
{
    static constexpr X_MessageScanKind kind = X_MessageScanKind::Float;
};
template <> struct ArgumentKind<char>
{
    static constexpr X_MessageScanKind kind = X_MessageScanKind::Char;
};
template <> struct ArgumentKind<std::os>
{
    static constexpr X_MessageScanKind kind = X_MessageScanKind::String;
};
template <std::size_t N> struct ArgumentKind<char[N]>
{
    static constexpr X_MessageScanKind kind = X_MessageScanKind::String;
};

template <class Pointer> struct MemberType;
template <class C, class T> struct MemberType<T C::*>
{
    using type = T;
};

// True when every conversion of the format takes the member of the same position, and the counts agree.
template <std::size_t K>
consteval bool formatMatches(const char* format, const X_MessageScanKind (&kinds)[K], std::size_t count)
{
    std::size_t index = 0;
    for (std::size_t i = 0; format[i]; ++i) {
        if (format[i] != '%' || !format[i + 1]) {
            continue;
        }
        const char letter = format[++i];
        if (index >= count) {
            return false;
        }
        const X_MessageScanKind kind = kinds[index++];
        const bool fits =
            ((letter == 'd' || letter == 'i') && (kind == X_MessageScanKind::Int || kind == X_MessageScanKind::Bool)) ||
            ((letter == 'u' || letter == 'x') && kind == X_MessageScanKind::Unsigned) ||
            (letter == 'f' && kind == X_MessageScanKind::Float) || (letter == 'c' && kind == X_MessageScanKind::Char) ||
            (letter == 's' && kind == X_MessageScanKind::String);
        if (!fits) {
            return false;
        }
    }
    return index == count;
}

// What printf receives for each argument type.
inline int printable(int v)
{
    return v;
}
inline int printable(bool v)
{
    return v ? 1 : 0;
}
inline unsigned printable(unsigned v)
{
    return v;
}
inline double printable(float v)
{
    return v;
}
inline int printable(char v)
{
    return static_cast<unsigned char>(v);
}
inline const char* printable(const std::os& v)
{
    return v.c_str();
}
inline const char* printable(const char* v)
{
    return v;
}

// The scanner's landing place for one argument: numbers in place, strings in a buffer of their limit.
template <class T, std::size_t StringCapacity> struct ScanSlot
{
    T value{};
    X_MessageScanTarget target() { return X_MessageScanTarget(&value); }
    void store(T& member) const { member = value; }
};
template <std::size_t StringCapacity> struct ScanSlot<char, StringCapacity>
{
    char value = 0;
    X_MessageScanTarget target() { return X_MessageScanTarget::character(&value); }
    void store(char& member) const { member = value; }
};
template <std::size_t StringCapacity> struct ScanSlot<std::os, StringCapacity>
{
    char value[StringCapacity];
    X_MessageScanTarget target() { return X_MessageScanTarget(value); }
    void store(std::os& member) const { member.assign(value); }
};
template <std::size_t N, std::size_t StringCapacity> struct ScanSlot<char[N], StringCapacity>
{
    char value[N];
    X_MessageScanTarget target() { return X_MessageScanTarget(value); }
    void store(char (&member)[N]) const { std::memcpy(member, value, N); }
};

template <class T> void resetValue(T& value)
{
    value = T{};
}
template <std::size_t N> void resetValue(char (&value)[N])
{
    value[0] = '\0';
}
template <class T> void copyValue(T& to, const T& from)
{
    to = from;
}
template <std::size_t N> void copyValue(char (&to)[N], const char (&from)[N])
{
    std::memcpy(to, from, N);
}
} // namespace X_MessageTemplateDetail

template <class Derived, class Base, X_MessageText ScriptName, X_MessageText Format>
class X_MessageTemplate : public Base
{
public:
    static constexpr const char* kScriptName = ScriptName.value;
    static constexpr const char* kFormat = Format.value;
    // Scan buffer of std::os arguments, terminator included; a class may declare its own.
    static constexpr std::size_t kStringCapacity = 256;
    // The arguments in format order, as member pointers; a class with arguments declares its own with
    // X_MESSAGE_ARGUMENTS.
    static constexpr std::tuple<> arguments() { return {}; }

    const char* getName() const override { return kScriptName; }
    const char* getFormat() const override { return kFormat; }

    void copy(const X_Message& other) override
    {
        if (&other == this) {
            return;
        }
        const Derived* source = dynamic_cast<const Derived*>(&other);
        if (!source) {
            X_Message::raiseCopyMismatch(other, typeid(Derived));
        }
        reset();
        copyLevel(*source);
    }

    void printArguments(char* buffer, int size) const override
    {
        if (!buffer || size <= 0) {
            return;
        }
        const Derived& self = derived();
        std::apply(
            [&](auto... member) {
                if constexpr (sizeof...(member) == 0) {
                    _snprintf(buffer, static_cast<std::size_t>(size), "%s", kFormat);
                } else {
                    _snprintf(buffer, static_cast<std::size_t>(size), kFormat,
                              X_MessageTemplateDetail::printable(self.*member)...);
                }
            },
            Derived::arguments());
    }

    void parseArguments(const char* text) override
    {
        using Arguments = decltype(Derived::arguments());
        static_assert(formatFits(static_cast<const Arguments*>(nullptr)),
                      "the format's conversions must match arguments() in order and type");
        parseInto(text, std::make_index_sequence<std::tuple_size_v<Arguments>>{});
    }

    // This level: arguments back to zero and empty, not present, flag cleared; then the base levels.
    void reset()
    {
        if (m_initialised) {
            std::apply([&](auto... member) { (X_MessageTemplateDetail::resetValue(derived().*member), ...); },
                       Derived::arguments());
            m_argumentPresent = false;
            m_initialised = false;
        }
        Base::reset();
    }
    bool isInitialised() const { return m_initialised; }

    // Whether the arguments were read from a line (or set by the class's own setters).
    bool isArgumentPresent() const { return m_argumentPresent; }

protected:
    X_MessageTemplate() = default;

    void setArgumentPresent(bool present) { m_argumentPresent = present; }

    void copyLevel(const Derived& source)
    {
        Base::copyLevel(source);
        std::apply(
            [&](auto... member) { (X_MessageTemplateDetail::copyValue(derived().*member, source.*member), ...); },
            Derived::arguments());
        m_argumentPresent = source.m_argumentPresent;
        m_initialised = source.m_initialised;
    }

private:
    Derived& derived() { return static_cast<Derived&>(*this); }
    const Derived& derived() const { return static_cast<const Derived&>(*this); }

    template <class Pointer>
    using MemberOf = std::remove_cvref_t<typename X_MessageTemplateDetail::MemberType<Pointer>::type>;

    template <class... Pointers> static consteval bool formatFits(const std::tuple<Pointers...>*)
    {
        constexpr X_MessageScanKind kinds[] = {X_MessageTemplateDetail::ArgumentKind<MemberOf<Pointers>>::kind...,
                                               X_MessageScanKind::Int};
        return X_MessageTemplateDetail::formatMatches(kFormat, kinds, sizeof...(Pointers));
    }

    template <std::size_t... I> void parseInto(const char* text, std::index_sequence<I...>)
    {
        using Arguments = decltype(Derived::arguments());
        std::tuple<X_MessageTemplateDetail::ScanSlot<MemberOf<std::tuple_element_t<I, Arguments>>,
                                                     Derived::kStringCapacity>...>
            slots;
        X_Message::scanArguments(text, kFormat, std::get<I>(slots).target()...);
        (std::get<I>(slots).store(derived().*std::get<I>(Derived::arguments())), ...);
        m_argumentPresent = true;
    }

    bool m_argumentPresent = false;
    bool m_initialised = true;
};

// Declares the arguments of a message class in format order, as member pointers.
#define X_MESSAGE_ARGUMENTS(...)                                                                                       \
    static constexpr auto arguments()                                                                                  \
    {                                                                                                                  \
        return std::tuple{__VA_ARGS__};                                                                                \
    }

// A family base between X_Message (or another base) and its concrete classes, with no members of its own but
// its own initialised flag:
//
//     class X_SystemMessage : public X_MessageFamily<X_Message> {};
template <class Base> class X_MessageFamily : public Base
{
public:
    void reset()
    {
        m_initialised = false;
        Base::reset();
    }
    bool isInitialised() const { return m_initialised; }

protected:
    X_MessageFamily() = default;

    void copyLevel(const X_MessageFamily& source)
    {
        Base::copyLevel(source);
        m_initialised = source.m_initialised;
    }

private:
    bool m_initialised = true;
};
