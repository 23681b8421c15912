#pragma once

// Binding receiver classes to message classes. A receiver class R declares each message class M it handles with
// one static line in the source file of its handlers:
//
//     X_REGISTER_MESSAGE_RECEIVER(X_ModeSwitch, X_SystemMessage_ModeSwitch, &X_ModeSwitch::onModeSwitch,
//                                 &X_ModeSwitch::checkModeSwitch);
//
// The handler runs when an M is delivered to an R; the check (nullptr for none) runs when an M is addressed to
// an R and refuses it by throwing. Both are callables taking (R&, M&) or (R&, const M&): member functions of R
// or free functions. The pair enters the registry before main and leaves it at exit. The library holding such
// lines must be linked whole (see messages/CMakeLists.txt). Main thread only.

#include "messages/X_Message.h"
#include "messages/X_MessageAllocator.h"
#include "messages/X_MessageException.h"
#include "messages/X_MessageRegistration.h"
#include "messages/X_ObjectIDImplementation.h"

#include "O_Exception.h"

#include <cassert>
#include <cstdint>
#include <functional>
#include <memory>
#include <type_traits>
#include <typeinfo>

// The receiver side of one record: finds the receiving object by its number and calls a function on it.
class X_MessageReceiverBase
{
public:
    X_MessageReceiverBase() = default;
    virtual ~X_MessageReceiverBase() = default;
    X_MessageReceiverBase(const X_MessageReceiverBase&) = delete;
    X_MessageReceiverBase& operator=(const X_MessageReceiverBase&) = delete;

    // Calls the record's handler, its check or a global check on the object; nothing when the number is not
    // alive. Throws X_MessageException when the message is not of the record's message class; whatever the
    // function throws passes through.
    virtual void invoke(std::int32_t objectNumber, X_MessageFunction function, X_Message& message) = 0;
    virtual std::int32_t getReceiverClassID() const = 0;
    virtual bool isLiveReceiver(std::int32_t objectNumber) const = 0;

protected:
    [[noreturn]] static void raiseClassMismatch(const X_Message& message, const std::type_info& expected);
};

class X_MessageReceiverAllocatorBase
{
public:
    X_MessageReceiverAllocatorBase() = default;
    virtual ~X_MessageReceiverAllocatorBase() = default;
    X_MessageReceiverAllocatorBase(const X_MessageReceiverAllocatorBase&) = delete;
    X_MessageReceiverAllocatorBase& operator=(const X_MessageReceiverAllocatorBase&) = delete;

    virtual X_MessageReceiverBase* allocate() = 0;
    virtual void free(X_MessageReceiverBase* receiver) = 0;
};

template <class R, class M> class X_MessageReceiver final : public X_MessageReceiverBase
{
public:
    using Function = void (*)(R&, M&);

    void invoke(std::int32_t objectNumber, X_MessageFunction function, X_Message& message) override
    {
        M* typed = dynamic_cast<M*>(&message);
        if (!typed) {
            raiseClassMismatch(message, typeid(M));
        }
        if (R* object = X_ObjectIDImplementation<R>::instance().getObject(objectNumber)) {
            reinterpret_cast<Function>(function)(*object, *typed);
        }
    }

    std::int32_t getReceiverClassID() const override { return X_ObjectIDImplementation<R>::getClassID(); }

    bool isLiveReceiver(std::int32_t objectNumber) const override
    {
        return X_ObjectIDImplementation<R>::instance().getObject(objectNumber) != nullptr;
    }
};

template <class R, class M> class X_MessageReceiverAllocator final : public X_MessageReceiverAllocatorBase
{
public:
    X_MessageReceiverBase* allocate() override { return m_pool.allocate(); }
    void free(X_MessageReceiverBase* receiver) override
    {
        auto* own = dynamic_cast<X_MessageReceiver<R, M>*>(receiver);
        const bool freed = own && m_pool.free(own);
        assert(freed && "a receiver adaptor went back to a pool that did not make it");
        (void)freed;
    }

private:
    X_MessagePool<X_MessageReceiver<R, M>> m_pool;
};

// Enters the pair (R, M); check may be null. Throws O_MemoryException_Allocation.
template <class R, class M> void registerMessageReceiver(void (*handler)(R&, M&), void (*check)(R&, M&))
{
    const M temporary;
    const X_MessageReceiverBinding binding{
        &temporary,
        []() -> std::unique_ptr<X_Message> { return std::make_unique<M>(); },
        []() -> std::unique_ptr<X_MessageAllocatorBase> { return std::make_unique<X_MessageAllocator<M>>(); },
        X_ObjectIDImplementation<R>::getClassID(),
        X_ObjectIDImplementation<R>::instance().getRegisteredClassName(),
        []() -> std::unique_ptr<X_MessageReceiverAllocatorBase> {
            return std::make_unique<X_MessageReceiverAllocator<R, M>>();
        },
        reinterpret_cast<X_MessageFunction>(handler),
        reinterpret_cast<X_MessageFunction>(check),
    };
    X_MessageRegistry::addReceiver(binding);
}

// Takes the pair (R, M) out; the last pair of M takes M's registration, prototype and pool with it.
template <class R, class M> void unregisterMessageReceiver()
{
    const M temporary;
    X_MessageRegistry::removeReceiver(temporary.getName(), X_ObjectIDImplementation<R>::getClassID());
}

// Makes check, called on the object checker (of class C), the global check of M: it runs whenever an M is
// addressed to anyone. C must be registered as a receiver of M. Throws X_MessageException_NoneDefined.
template <class M, class C> void installMessageGlobalCheck(void (*check)(C&, M&), X_ObjectID checker)
{
    static const M prototype; // names M's registration until exit
    X_MessageRegistry::installGlobalCheck(prototype, X_ObjectIDImplementation<C>::getClassID(), checker,
                                          reinterpret_cast<X_MessageFunction>(check));
}

template <class M> void removeMessageGlobalCheck()
{
    static const M prototype;
    X_MessageRegistry::removeGlobalCheck(prototype);
}

// The static registration object of one pair: registers when built, unregisters when destroyed at exit.
// Handler and Check are member functions of R or free functions taking (R&, M&) or (R&, const M&).
template <class R, class M, auto Handler, auto Check = nullptr> class X_MessageReceiverRegistration
{
public:
    X_MessageReceiverRegistration()
    {
        if constexpr (kHasCheck) {
            registerMessageReceiver<R, M>(&call<Handler>, &call<Check>);
        } else {
            registerMessageReceiver<R, M>(&call<Handler>, nullptr);
        }
        m_receiverClassID = X_ObjectIDImplementation<R>::getClassID();
    }
    // Tolerates R's pool being gone already: the class ID was kept.
    ~X_MessageReceiverRegistration()
    {
        const M temporary;
        X_MessageRegistry::removeReceiver(temporary.getName(), m_receiverClassID);
    }
    X_MessageReceiverRegistration(const X_MessageReceiverRegistration&) = delete;
    X_MessageReceiverRegistration& operator=(const X_MessageReceiverRegistration&) = delete;

private:
    static constexpr bool kHasCheck = !std::is_null_pointer_v<decltype(Check)>;

    template <auto Function> static void call(R& receiver, M& message) { std::invoke(Function, receiver, message); }

    std::int32_t m_receiverClassID = -1;
};

#define X_MESSAGE_RECEIVER_CONCAT2(a, b) a##b
#define X_MESSAGE_RECEIVER_CONCAT(a, b) X_MESSAGE_RECEIVER_CONCAT2(a, b)

// One static line per (receiver class, message class) pair; see the top of this file.
#define X_REGISTER_MESSAGE_RECEIVER(R, M, handler, check)                                                              \
    static const X_MessageReceiverRegistration<R, M, handler, check> X_MESSAGE_RECEIVER_CONCAT(                        \
        s_messageReceiverRegistration, __COUNTER__)
