#pragma once

// Class IDs and per-class pools of object numbers. Every class whose objects receive messages (or are looked up
// by number) has one pool, X_ObjectIDImplementation<T>::instance(), built on first use. The pool hands out
// object numbers, maps a number back to its object, and keeps the object's optional global name, unique over
// all classes regardless of letter case. Script lines address receivers by those names or by class name and
// number; class IDs follow registration order and are never written into content. Main thread only.

#include "messages/X_ObjectID.h"

#include "O_String.h"

#include <cstdint>
#include <memory>
#include <typeinfo>

// The time source of the reuse delay.
class X_ObjectIDTimer
{
public:
    virtual ~X_ObjectIDTimer() = default;
    virtual float getTime() const = 0; // seconds
};

// The application's age (O_System::getAppAge).
class X_ObjectIDTimerDefault final : public X_ObjectIDTimer
{
public:
    float getTime() const override;
};

class X_ObjectIDImplementationBase
{
public:
    static constexpr float kReuseDelay = 3600.0f; // seconds before a freed number is handed out again
    static constexpr std::int32_t kInitialCapacity = 32;

    // One object number. While alive it holds the object and its global name; while free it is a link of the
    // free list, stamped with the time it was freed.
    struct Entry
    {
        void* object;
        const char* name; // the copy is kept by the global name map; null when unnamed
        std::int32_t nextFree;
        std::int32_t prevFree;
        float freeTime;
        bool alive;
    };

    X_ObjectIDImplementationBase(const X_ObjectIDImplementationBase&) = delete;
    X_ObjectIDImplementationBase& operator=(const X_ObjectIDImplementationBase&) = delete;

    // Registers the class under the name (less a leading "class ") once; later calls change nothing. Returns
    // the class ID.
    std::int32_t registerClass(const char* className);
    std::int32_t getRegisteredClassID() const { return m_classID; } // -1 before registration
    const char* getRegisteredClassName() const { return m_className.c_str(); }

    virtual std::int32_t getObjectCount() const; // live objects
    // Frees every number and name at once; the objects themselves are not touched.
    virtual void releaseAll();

    // Ignores invalid IDs, IDs of another class, numbers outside the pool and entries already free.
    void freeID(X_ObjectID id);
    // Replaces the object's global name; null removes it. A name that another object holds (letter case
    // ignored) is silently not taken: the object stays unnamed.
    void setName(std::int32_t objectNumber, const char* name);
    const Entry* getEntry(std::int32_t objectNumber) const; // null outside the pool
    bool isAlive(X_ObjectID id) const;                      // false for other classes and invalid IDs
    std::int32_t getCapacity() const { return m_capacity; }
    // The seconds before a freed number of this pool is handed out again; kReuseDelay unless set.
    void setReuseDelay(float seconds) { m_reuseDelay = seconds; }
    float getReuseDelay() const { return m_reuseDelay; }

    // Global lookups; false or null when absent. Class names compare without letter case.
    static bool getClassID(const char* className, std::int32_t& classID);
    static bool getObjectID(const char* objectName, X_ObjectID& id);
    static const char* lookupClassName(std::int32_t classID);
    static const char* getObjectName(X_ObjectID id);

    static X_ObjectIDTimer* getTimer();
    // Tests install their own timer (observed, not owned); null restores the default.
    static void setTimer(X_ObjectIDTimer* timer);

    // The readable name of a type: g++'s mangled name demangled, less a leading "class ".
    static std::os getTypeName(const std::type_info& type);

protected:
    X_ObjectIDImplementationBase();
    ~X_ObjectIDImplementationBase(); // at exit: unregisters the class and frees its names

    // Takes the oldest number freed at least the reuse delay ago, else grows the pool. Throws
    // O_MemoryException_Allocation.
    std::int32_t allocateNumber(void* object);
    void* getAliveObject(std::int32_t objectNumber) const;

private:
    void resetPool();
    void resetEntries(std::int32_t first, std::int32_t count);
    void grow();
    void unregisterClass();

    bool m_registered = false;
    std::int32_t m_classID = -1;
    std::os m_className;
    std::unique_ptr<Entry[]> m_entries;
    std::int32_t m_capacity = 0;
    std::int32_t m_freeHead = -1;
    std::int32_t m_freeTail = -1;
    std::int32_t m_freeCount = 0;
    float m_reuseDelay = kReuseDelay;
};

template <class T> class X_ObjectIDImplementation final : public X_ObjectIDImplementationBase
{
public:
    // The pool of T, built on first use (so whichever static initialiser needs it first builds it) and
    // destroyed at exit.
    static X_ObjectIDImplementation& instance()
    {
        static X_ObjectIDImplementation pool;
        return pool;
    }

    using X_ObjectIDImplementationBase::getClassID;
    // The class ID of T, registering T on first use.
    static std::int32_t getClassID() { return instance().getRegisteredClassID(); }

    // A new number for the object; the object keeps the result as its X_ObjectID.
    X_ObjectID allocateID(T* object) { return X_ObjectID(getRegisteredClassID(), allocateNumber(object)); }

    // The object of an alive number, else null.
    T* getObject(std::int32_t objectNumber) const { return static_cast<T*>(getAliveObject(objectNumber)); }

private:
    X_ObjectIDImplementation() { registerClass(getTypeName(typeid(T)).c_str()); }
    ~X_ObjectIDImplementation() = default;
};
