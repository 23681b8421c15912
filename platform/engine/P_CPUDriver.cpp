/*
 * Separates three things: a driver's place in the registry, its processor check and the selection.
 * Linking registers the driver once and the destructor takes it out; initialize checks the
 * processor; init and deinit move one shared pointer. None of these steps runs another, so a
 * caller has to make each call itself.
 */
#include "P_CPUDriver.h"

#include "P_Registry.h"

#include "O_Exception.h"

#include <cstdlib>
#include <cstring>

namespace {
P_CPUDriver* s_initialized = nullptr;
}

P_CPUDriver::P_CPUDriver() = default;

P_CPUDriver::~P_CPUDriver()
{
    // A deleted driver must not stay selected, or getInitializedCPUDriver would return a dangling
    // pointer.
    if (s_initialized == this) {
        s_initialized = nullptr;
    }
    if (m_linked) {
        p_registry::removeCPUDriver(this);
    }
}

void P_CPUDriver::linkCPUDriver(const char* name, int id, int apiId)
{
    m_name = name ? name : "";
    m_id = id;
    m_apiId = apiId;
    // Linking again changes the name and identifiers but adds no second registry entry.
    if (!m_linked) {
        m_linked = true;
        p_registry::addCPUDriver(this);
    }
}

void P_CPUDriver::initialize()
{
    // Every x86-64 processor has what the engine needs; the variable lets tests exercise a driver's handling
    // of a processor that has not.
    const char* override = std::getenv("DUSKFALL_CPU_NOCAPS");
    // Unset, empty and "0" pass; any other value, such as "1", throws before m_initialized is set.
    if (override && *override && std::strcmp(override, "0") != 0) {
        O_Exception::raise<O_CPUException_NoCaps>("CPU driver %s: the processor lacks the features the engine needs",
                                                  getName());
    }
    m_initialized = true;
}

void P_CPUDriver::deinitialize()
{
    m_initialized = false;
}

void P_CPUDriver::init()
{
    s_initialized = this;
}

void P_CPUDriver::deinit()
{
    // After A.init() and B.init(), a late A.deinit() leaves B selected.
    if (s_initialized == this) {
        s_initialized = nullptr;
    }
}

P_CPUDriver* P_CPUDriver::getInitializedCPUDriver()
{
    return s_initialized;
}

P_CPUDriver* P_CPUDriver::getD3DCPUDriver()
{
    for (P_CPUDriver* driver : p_registry::allCPUDrivers()) {
        if (driver->getAPI_ID() == 1) {
            return driver;
        }
    }
    return nullptr;
}
