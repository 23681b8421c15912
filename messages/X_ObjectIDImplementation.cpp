/*
 * Keeps an array of numbered entries for each class, and one registry of class IDs and global
 * names shared by them all. Allocating takes a number from the head of a free list; freeing stamps
 * it with the time and puts it back at the tail, so the head alone tells whether a number has
 * rested long enough. Entries and registry hold pointers into each other's strings, so a name is
 * removed before its entry is freed or reset.
 */
#include "messages/X_ObjectIDImplementation.h"

#include "O_Exception.h"
#include "O_Memory.h"
#include "O_String.h"
#include "O_System.h"

#include <cassert>
#include <cstdlib>
#include <cxxabi.h>
#include <limits>
#include <map>
#include <string_view>

namespace {
// Adding the default delay to this still gives a time before any clock reading, so a number not
// yet handed out passes the age test at once, even at time 0.
constexpr float kNeverUsed = std::numeric_limits<float>::lowest();

// What all pools share: the receivers' registry of class IDs and global names, reached through the pools'
// static operations. The maps are only filled while at least one class is registered.
struct ObjectIDSystem
{
    // Not reset when the maps are cleared, so a class ID is not given out twice.
    std::int32_t nextClassID = 0;
    std::int32_t registeredClassCount = 0;
    std::map<std::os, std::int32_t, o_stril> classNames;
    std::map<std::int32_t, const char*> classIDs; // the name is owned by the pool
    std::map<std::os, X_ObjectID, o_stril> objectNames;
    std::map<X_ObjectID, const char*> objectIDs; // the name is the key of objectNames
    X_ObjectIDTimerDefault defaultTimer;
    X_ObjectIDTimer* timer = &defaultTimer;
};

// A pool registers inside its own constructor, so this static is finished before the pool is and
// outlives it at exit.
ObjectIDSystem& objectIDSystem()
{
    static ObjectIDSystem system;
    return system;
}
} // namespace

float X_ObjectIDTimerDefault::getTime() const
{
    return static_cast<float>(Sys.getAppAge());
}

X_ObjectIDImplementationBase::X_ObjectIDImplementationBase()
{
    m_entries = std::make_unique<Entry[]>(kInitialCapacity);
    m_capacity = kInitialCapacity;
    resetPool();
}

X_ObjectIDImplementationBase::~X_ObjectIDImplementationBase()
{
    // Names go first: for the last class, unregistering empties the name map, and setName() would
    // then read name pointers whose text is gone.
    releaseAll();
    unregisterClass();
}

std::int32_t X_ObjectIDImplementationBase::registerClass(const char* className)
{
    if (m_registered) {
        return m_classID;
    }
    const O_MemoryScope scope("X System");
    ObjectIDSystem& system = objectIDSystem();
    ++system.registeredClassCount;
    m_classID = system.nextClassID++;
    std::string_view name = className ? className : "";
    if (name.starts_with("class ")) {
        name.remove_prefix(6);
    }
    m_className = name;
    // The first class of a name keeps it; a later one that differs only in letter case is found by ID only.
    system.classNames.emplace(m_className, m_classID);
    // Points into m_className, which must therefore stay unchanged until unregisterClass() erases
    // this entry.
    system.classIDs.emplace(m_classID, m_className.c_str());
    m_registered = true;
    return m_classID;
}

void X_ObjectIDImplementationBase::unregisterClass()
{
    if (!m_registered) {
        return;
    }
    ObjectIDSystem& system = objectIDSystem();
    const auto byName = system.classNames.find(m_className);
    // The name may belong to an earlier class that registered it first, so the entry goes only
    // when it holds this class's ID.
    if (byName != system.classNames.end() && byName->second == m_classID) {
        system.classNames.erase(byName);
    }
    system.classIDs.erase(m_classID);
    m_registered = false;
    if (--system.registeredClassCount == 0) {
        system.classNames.clear();
        system.classIDs.clear();
        system.objectNames.clear();
        system.objectIDs.clear();
    }
}

void X_ObjectIDImplementationBase::resetEntries(std::int32_t first, std::int32_t count)
{
    for (std::int32_t i = first; i < first + count; ++i) {
        m_entries[i] = Entry{nullptr, nullptr, i + 1, i - 1, kNeverUsed, false};
    }
    m_entries[first].prevFree = -1;
    m_entries[first + count - 1].nextFree = -1;
}

std::int32_t X_ObjectIDImplementationBase::getObjectCount() const
{
    return m_capacity - m_freeCount;
}

void X_ObjectIDImplementationBase::releaseAll()
{
    for (std::int32_t i = 0; i < m_capacity; ++i) {
        if (m_entries[i].alive) {
            // Must come before resetPool(), which wipes the name pointer and alive flag that
            // setName() needs to clear the registry.
            setName(i, nullptr);
        }
    }
    resetPool();
}

void X_ObjectIDImplementationBase::resetPool()
{
    // Free times are wiped too, so after releaseAll() the numbers can be handed out again without
    // waiting.
    resetEntries(0, m_capacity);
    m_freeHead = 0;
    m_freeTail = m_capacity - 1;
    m_freeCount = m_capacity;
}

void X_ObjectIDImplementationBase::grow()
{
    const std::int32_t oldCapacity = m_capacity;
    // Doubling must stay within 32 bits: 2^29 entries can still become 2^30, but 2^30 cannot
    // double.
    if (oldCapacity > std::numeric_limits<std::int32_t>::max() / 2) {
        O_Exception::raiseText<O_MemoryException_Allocation>("Out of system memory resources");
    }
    // Allocated before anything changes, so a failed allocation leaves the pool as it was.
    auto entries = std::make_unique<Entry[]>(static_cast<std::size_t>(oldCapacity) * 2);
    for (std::int32_t i = 0; i < oldCapacity; ++i) {
        entries[i] = m_entries[i];
    }
    // Pointers from getEntry() into the old array die here.
    m_entries = std::move(entries);
    m_capacity = oldCapacity * 2;
    // The new entries go in front of the older free ones: they are always old enough to be taken.
    resetEntries(oldCapacity, oldCapacity);
    // Growing from 32 to 64 links 63 to the old head and makes 32 the new one, so 32 is the next
    // number given out.
    m_entries[m_capacity - 1].nextFree = m_freeHead;
    if (m_freeHead != -1) {
        m_entries[m_freeHead].prevFree = m_capacity - 1;
    } else {
        m_freeTail = m_capacity - 1;
    }
    m_freeHead = oldCapacity;
    m_freeCount += oldCapacity;
}

std::int32_t X_ObjectIDImplementationBase::allocateNumber(void* object)
{
    // The empty test must come first, since the head is then -1 and no index. With the default
    // delay, a number freed at 100 s and now at the head makes the pool grow until 3700 s, when it
    // is taken again.
    if (m_freeCount == 0 || m_entries[m_freeHead].freeTime + m_reuseDelay > getTimer()->getTime()) {
        grow();
    }
    const std::int32_t number = m_freeHead;
    Entry& entry = m_entries[number];
    m_freeHead = entry.nextFree;
    if (m_freeHead != -1) {
        m_entries[m_freeHead].prevFree = -1;
    } else {
        m_freeTail = -1;
    }
    --m_freeCount;
    entry.object = object;
    entry.name = nullptr;
    entry.alive = true;
    return number;
}

void X_ObjectIDImplementationBase::freeID(X_ObjectID id)
{
    if (!isAlive(id)) {
        return;
    }
    const std::int32_t number = id.getObjectNumber();
    // Done while the entry is still alive, because setName() ignores dead ones.
    setName(number, nullptr);
    Entry& entry = m_entries[number];
    entry.alive = false;
    entry.object = nullptr;
    entry.nextFree = -1;
    // Joining at the tail keeps the number that was freed longest ago nearer the head.
    entry.prevFree = m_freeTail;
    if (m_freeTail != -1) {
        m_entries[m_freeTail].nextFree = number;
    } else {
        m_freeHead = number;
    }
    m_freeTail = number;
    entry.freeTime = getTimer()->getTime();
    ++m_freeCount;
}

void X_ObjectIDImplementationBase::setName(std::int32_t objectNumber, const char* name)
{
    if (objectNumber < 0 || objectNumber >= m_capacity || !m_entries[objectNumber].alive) {
        return;
    }
    Entry& entry = m_entries[objectNumber];
    ObjectIDSystem& system = objectIDSystem();
    const X_ObjectID id(m_classID, objectNumber);
    // The old name leaves before the new one is tried, so an object can change just the letter
    // case of its own name.
    if (entry.name) {
        system.objectIDs.erase(id);
        const auto named = system.objectNames.find(std::string_view(entry.name));
        if (named != system.objectNames.end() && named->second == id) {
            system.objectNames.erase(named);
        }
        entry.name = nullptr;
    }
    if (!name) {
        return;
    }
    const O_MemoryScope scope("X System");
    const auto [it, inserted] = system.objectNames.emplace(name, id);
    if (!inserted) {
        return;
    }
    // Map nodes do not move, so the key's text stays valid until setName() or the last
    // unregisterClass() erases it.
    system.objectIDs[id] = it->first.c_str();
    entry.name = it->first.c_str();
}

const X_ObjectIDImplementationBase::Entry* X_ObjectIDImplementationBase::getEntry(std::int32_t objectNumber) const
{
    if (objectNumber < 0 || objectNumber >= m_capacity) {
        return nullptr;
    }
    return &m_entries[objectNumber];
}

bool X_ObjectIDImplementationBase::isAlive(X_ObjectID id) const
{
    // Numbers repeat between pools, so 3:5 must not match entry 5 of class 4.
    if (!id.isValid() || id.getClassID() != m_classID) {
        return false;
    }
    const Entry* entry = getEntry(id.getObjectNumber());
    return entry && entry->alive;
}

void* X_ObjectIDImplementationBase::getAliveObject(std::int32_t objectNumber) const
{
    const Entry* entry = getEntry(objectNumber);
    return entry && entry->alive ? entry->object : nullptr;
}

bool X_ObjectIDImplementationBase::getClassID(const char* className, std::int32_t& classID)
{
    if (!className) {
        return false;
    }
    const ObjectIDSystem& system = objectIDSystem();
    const auto it = system.classNames.find(std::string_view(className));
    if (it == system.classNames.end()) {
        return false;
    }
    // Written only on success; the caller's value survives a miss.
    classID = it->second;
    return true;
}

bool X_ObjectIDImplementationBase::getObjectID(const char* objectName, X_ObjectID& id)
{
    if (!objectName) {
        return false;
    }
    const ObjectIDSystem& system = objectIDSystem();
    const auto it = system.objectNames.find(std::string_view(objectName));
    if (it == system.objectNames.end()) {
        return false;
    }
    id = it->second;
    return true;
}

const char* X_ObjectIDImplementationBase::lookupClassName(std::int32_t classID)
{
    const ObjectIDSystem& system = objectIDSystem();
    const auto it = system.classIDs.find(classID);
    return it == system.classIDs.end() ? nullptr : it->second;
}

const char* X_ObjectIDImplementationBase::getObjectName(X_ObjectID id)
{
    const ObjectIDSystem& system = objectIDSystem();
    const auto it = system.objectIDs.find(id);
    return it == system.objectIDs.end() ? nullptr : it->second;
}

X_ObjectIDTimer* X_ObjectIDImplementationBase::getTimer()
{
    return objectIDSystem().timer;
}

void X_ObjectIDImplementationBase::setTimer(X_ObjectIDTimer* timer)
{
    ObjectIDSystem& system = objectIDSystem();
    system.timer = timer ? timer : &system.defaultTimer;
}

std::os X_ObjectIDImplementationBase::getTypeName(const std::type_info& type)
{
    int status = 0;
    char* demangled = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    std::os name = (status == 0 && demangled) ? demangled : type.name();
    // The demangler allocates with malloc, so its result needs free(), once the text has been
    // copied; null is harmless here.
    std::free(demangled);
    if (name.starts_with("class ")) {
        name.erase(0, 6);
    }
    return name;
}
