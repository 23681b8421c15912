#pragma once

// The pools behind every message class and every receiver adaptor. A pool keeps each node it ever made and
// recycles it (most recently freed first), so once the first frames have run, making and releasing messages
// allocates nothing.

#include "messages/X_Message.h"
#include "messages/X_MessageException.h"
#include "messages/X_ObjectIDImplementation.h"

#include "O_DLList.h"

#include <cstddef>
#include <cstdint>
#include <new>

// Object storage in nodes of two O_DLLists, used and free. The element is built in a node taken from the free
// list and destroyed when the node goes back; the node storage itself lives until the pool does.
template <class T> class X_MessagePool
{
public:
    X_MessagePool() = default;
    X_MessagePool(const X_MessagePool&) = delete;
    X_MessagePool& operator=(const X_MessagePool&) = delete;
    // Elements still in use are not destroyed: at exit their owners may still point at them.
    ~X_MessagePool() = default;

    T* allocate()
    {
        Node* node = m_free.takeHead();
        if (!node) {
            node = m_free.allocateNode();
            new (node->storage) Slot{};
        }
        Slot& slot = node->element();
        T* object;
        try {
            object = new (slot.bytes) T;
        } catch (...) {
            m_free.linkHead(node);
            throw;
        }
        slot.used = true;
        m_used.linkTail(node);
        return object;
    }

    // False, and nothing done, when the object's slot is not in use (released twice).
    [[nodiscard]] bool free(T* object)
    {
        Slot* slot = reinterpret_cast<Slot*>(reinterpret_cast<unsigned char*>(object) - offsetof(Slot, bytes));
        if (!slot->used) {
            return false;
        }
        Node* node = reinterpret_cast<Node*>(reinterpret_cast<unsigned char*>(slot) - offsetof(Node, storage));
        object->~T();
        slot->used = false;
        m_used.unlink(node);
        m_free.linkHead(node);
        return true;
    }

    int getUsedCount() const { return m_used.getCount(); }
    int getFreeCount() const { return m_free.getCount(); }

private:
    struct Slot
    {
        bool used;
        alignas(T) unsigned char bytes[sizeof(T)];
    };
    using Node = typename O_DLList<Slot>::Node;

    O_DLList<Slot> m_used;
    O_DLList<Slot> m_free;
};

class X_MessageAllocatorBase
{
public:
    X_MessageAllocatorBase() = default;
    virtual ~X_MessageAllocatorBase() = default;
    X_MessageAllocatorBase(const X_MessageAllocatorBase&) = delete;
    X_MessageAllocatorBase& operator=(const X_MessageAllocatorBase&) = delete;

    // A new message of the class with its default arguments, no registration and no receiver.
    virtual X_Message* allocate() = 0;
    // Runs the message's destructor and keeps its storage. Throws X_MessageException, and does nothing, for a
    // message that is already released.
    virtual void free(X_Message* message) = 0;
    virtual int getUsedCount() const = 0;
    virtual int getFreeCount() const = 0;

    // The pool that made the message at that address, or null for a message no pool made. Found by address,
    // never read from the message, which may already be released and destroyed.
    static X_MessageAllocatorBase* findMaker(const X_Message* message);

protected:
    // Records the message as made by this pool, for the rest of the program: pools never give storage back, so
    // the address stays this pool's.
    void markMade(X_Message& message, void* object);
    // The object at the message's address as the pool made it (the message's own class); null for another pool.
    void* findObject(const X_Message* message) const;
};

template <class M> class X_MessageAllocator final : public X_MessageAllocatorBase
{
public:
    X_Message* allocate() override
    {
        M* message = m_pool.allocate();
        try {
            markMade(*message, message);
        } catch (...) {
            (void)m_pool.free(message);
            throw;
        }
        return message;
    }

    void free(X_Message* message) override
    {
        // The pool's slot says whether the message is still out, before anything of the message is touched.
        M* own = static_cast<M*>(findObject(message));
        if (!own || !m_pool.free(own)) {
            // Refused the same way in every build, before anything changes: the slot is never handed out twice.
            O_Exception::raise<X_MessageException>("A message of %s was released twice",
                                                   X_ObjectIDImplementationBase::getTypeName(typeid(M)).c_str());
        }
    }

    int getUsedCount() const override { return m_pool.getUsedCount(); }
    int getFreeCount() const override { return m_pool.getFreeCount(); }

private:
    X_MessagePool<M> m_pool;
};
