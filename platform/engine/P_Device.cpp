/*
 * Keeps a static registry of drivers and runs the plug-ins that fill it. Loading a plug-in runs
 * its attach code, and what registers meanwhile is tagged with the attaching module. Unloading
 * passes through a hook that deletes the entries carrying that module's tag. The device object
 * holds the loaded modules and the diagnostics switches, while its driver lookups read the
 * registry, which exists independently of it.
 */
#include "P_Device.h"

#include "P_CPUDriver.h"
#include "P_Driver.h"
#include "P_DriverException.h"
#include "P_Registry.h"

#include "O_System.h"

#include "Win32_Hooks.h"
#include "winbase.h"

#include <algorithm>
#include <cstdarg>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>

namespace {

// The entry vectors are the source; the two plain lists are derived from them so that lookups can
// return a reference. Every change to the entries must be followed by rebuildLists, or the lookups
// go stale.
struct Registry
{
    struct DriverEntry
    {
        P_Driver* driver;
        // The module attaching at registration, compared later with the handle the unload hook
        // receives.
        const void* plugin;
    };
    struct CPUDriverEntry
    {
        P_CPUDriver* driver;
        const void* plugin;
    };
    std::vector<DriverEntry> drivers;
    std::vector<CPUDriverEntry> cpuDrivers;
    std::vector<P_Driver*> driverList; // the drivers alone, in registration order
    std::vector<P_CPUDriver*> cpuDriverList;

    void rebuildLists()
    {
        driverList.clear();
        for (const auto& e : drivers) {
            driverList.push_back(e.driver);
        }
        cpuDriverList.clear();
        for (const auto& e : cpuDrivers) {
            cpuDriverList.push_back(e.driver);
        }
    }
};

Registry& registry()
{
    // Built on first use, so a driver constructed during another file's static initialisation
    // still finds a working registry.
    static Registry r;
    return r;
}

P_Device* s_device = nullptr;

std::string executableFolder()
{
    std::error_code error;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string(".") : exe.parent_path().string();
}

bool isPluginName(const std::string& name)
{
    static const std::string prefix = "lib", suffix = "driver.so";
    // The prefix has 3 characters and the suffix 9, so a name needs at least 12: "libdriver.so"
    // just passes. The length test comes first because it keeps the two parts from overlapping and
    // the subtraction below from wrapping.
    return name.size() > prefix.size() + suffix.size() - 1 && name.compare(0, prefix.size(), prefix) == 0 &&
           name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
}

} // namespace

namespace p_registry {

void addDriver(P_Driver* driver)
{
    Registry& r = registry();
    r.drivers.push_back({driver, win32_attachingModule()});
    r.rebuildLists();
}

void removeDriver(P_Driver* driver)
{
    Registry& r = registry();
    std::erase_if(r.drivers, [&](const auto& e) { return e.driver == driver; });
    r.rebuildLists();
}

void addCPUDriver(P_CPUDriver* driver)
{
    Registry& r = registry();
    r.cpuDrivers.push_back({driver, win32_attachingModule()});
    r.rebuildLists();
}

void removeCPUDriver(P_CPUDriver* driver)
{
    Registry& r = registry();
    std::erase_if(r.cpuDrivers, [&](const auto& e) { return e.driver == driver; });
    r.rebuildLists();
}

std::vector<P_Driver*> drivers(const void* plugin, bool allPlugins)
{
    // A copy, not a reference: deleteRegistered deletes drivers while walking it, and a CPU
    // driver's destructor changes the registry.
    std::vector<P_Driver*> result;
    for (const auto& e : registry().drivers) {
        if (allPlugins || e.plugin == plugin) {
            result.push_back(e.driver);
        }
    }
    return result;
}

std::vector<P_CPUDriver*> cpuDrivers(const void* plugin, bool allPlugins)
{
    std::vector<P_CPUDriver*> result;
    for (const auto& e : registry().cpuDrivers) {
        if (allPlugins || e.plugin == plugin) {
            result.push_back(e.driver);
        }
    }
    return result;
}

const std::vector<P_Driver*>& allDrivers()
{
    // The live list: adding or removing a driver rebuilds it, so iterators into it do not survive
    // that.
    return registry().driverList;
}

const std::vector<P_CPUDriver*>& allCPUDrivers()
{
    return registry().cpuDriverList;
}

} // namespace p_registry

// Defined here to keep HMODULE out of the header, so the device's destructor must stay here too,
// where unique_ptr sees the complete type. Destroying a Plugin does not free its module;
// unloadPlugin does.
struct P_Device::Plugin
{
    std::string path;
    HMODULE module = nullptr;
};

namespace {

// Deinitialises and deletes what one plug-in (or, with all, everyone) registered. The plug-in's code must
// still be loaded: the objects' destructors live there.
void deleteRegistered(const void* plugin, bool all)
{
    for (P_Driver* driver : p_registry::drivers(plugin, all)) {
        if (driver == P_Driver::m_initializedDriver) {
            // An O_Exception from deinit is only reported, so this driver and the rest are still
            // deleted.
            try {
                driver->deinit();
            } catch (O_Exception* e) {
                if (P_Device* device = P_Device::getDevice()) {
                    device->verbose("P_Device - deinitialising driver %s: %s\n", driver->getName(),
                                    e->getErrorMessage());
                }
            }
        }
        delete driver;
    }
    for (P_CPUDriver* driver : p_registry::cpuDrivers(plugin, all)) {
        delete driver;
    }
}

// The module loader's unload hook while a device exists: it runs before the plug-in's detach, so the drivers
// are deleted while the plug-in's code and whatever its detach releases are still there. Modules that are not
// plug-ins (the ones a plug-in loads itself) registered nothing and lose nothing here.
void deleteRegisteredByModule(HMODULE module)
{
    deleteRegistered(module, false);
}

Win32_ModuleUnloadHook s_previousUnloadHook = nullptr;

} // namespace

P_Device::P_Device(bool runtimeVerbose, bool materialVerbose)
    : m_materialVerbose(materialVerbose), m_runtimeVerbose(runtimeVerbose)
{
    // Checked before anything is changed, so a refused second device leaves the first one and its
    // hook as they were.
    if (s_device) {
        O_Exception::raise<P_DriverException_Failed>("P_Device - a device exists already");
    }
    // The pointer and the hook must be in place before loading: plug-in code may ask for the
    // device during attach, and a plug-in that declines needs the hook to delete what it
    // registered.
    s_device = this;
    s_previousUnloadHook = win32_setModuleUnloadHook(&deleteRegisteredByModule);
    loadPlugins();
}

P_Device::~P_Device()
{
    // Everything goes while all plug-ins are still loaded, including drivers registered
    // in-process, which no module unload would reach.
    deleteRegistered(nullptr, true);
    // Last loaded, first freed. The hook and the device pointer are reset only afterwards, since
    // unloading can still run the hook and report through the device.
    for (auto it = m_plugins.rbegin(); it != m_plugins.rend(); ++it) {
        unloadPlugin(**it);
    }
    m_plugins.clear();
    win32_setModuleUnloadHook(s_previousUnloadHook);
    s_device = nullptr;
}

P_Device* P_Device::getDevice()
{
    return s_device;
}

void P_Device::loadPlugins()
{
    const char* configured = std::getenv("DUSKFALL_DRIVER_PATH");
    const std::filesystem::path where = (configured && *configured) ? configured : executableFolder();
    std::error_code error;
    // A path to a single file is loaded as it is, without the name test applied to folder entries.
    if (std::filesystem::is_regular_file(where, error)) {
        loadPlugin(where.string());
        return;
    }
    std::vector<std::string> files;
    // The error-code forms end the loop instead of throwing; files found before an error are still
    // loaded below.
    for (std::filesystem::directory_iterator it(where, error), end; !error && it != end; it.increment(error)) {
        if (isPluginName(it->path().filename().string())) {
            files.push_back(it->path().string());
        }
    }
    if (error) {
        verbose("P_Device - cannot list render drivers in %s: %s\n", where.string().c_str(), error.message().c_str());
    }
    // Directory order is unspecified. Sorting fixes the load order, and with it the order in which
    // plug-ins register and which driver getFirstDriver finds.
    std::sort(files.begin(), files.end());
    for (const std::string& file : files) {
        loadPlugin(file);
    }
}

void P_Device::loadPlugin(const std::string& path)
{
    runtimeVerbose("P_Device - loading render driver %s\n", path.c_str());
    // The module loader runs the plug-in's attach; a refusal or a throw it undoes itself (the hook deletes what
    // the plug-in registered, then the detach, then the library is closed) before it answers.
    HMODULE module = nullptr;
    bool threw = false;
    try {
        module = LoadLibraryA(path.c_str());
    } catch (O_Exception* e) {
        threw = true;
        verbose("P_Device - render driver %s failed to load: %s\n", path.c_str(), e->getErrorMessage());
    } catch (...) {
        threw = true;
        verbose("P_Device - render driver %s failed to load\n", path.c_str());
    }
    if (!module) {
        // A file that does not load leaves its reason; a plug-in that refused its attach leaves none.
        if (const char* reason = win32_moduleLoadError(); !threw && *reason) {
            verbose("P_Device - cannot load render driver %s: %s\n", path.c_str(), reason);
        } else {
            runtimeVerbose("P_Device - render driver %s declined to load\n", path.c_str());
        }
        return;
    }
    auto plugin = std::make_unique<Plugin>();
    plugin->path = path;
    plugin->module = module;
    // The library did load, so it has to be freed here; it never enters m_plugins, and the
    // destructor would not see it.
    if (!GetProcAddress(module, "DllMain")) {
        verbose("P_Device - %s is not a render driver (no DllMain)\n", path.c_str());
        unloadPlugin(*plugin);
        return;
    }
    m_plugins.push_back(std::move(plugin));
}

void P_Device::unloadPlugin(Plugin& plugin)
{
    if (!plugin.module) {
        return;
    }
    // The device's destructor calls this, and an exception leaving a destructor would end the
    // program.
    try {
        FreeLibrary(plugin.module);
    } catch (O_Exception* e) {
        verbose("P_Device - render driver %s failed to unload: %s\n", plugin.path.c_str(), e->getErrorMessage());
    } catch (...) {
        verbose("P_Device - render driver %s failed to unload\n", plugin.path.c_str());
    }
    // Cleared even when the unload threw, so a second call returns early instead of freeing the
    // module twice.
    plugin.module = nullptr;
}

P_Driver* P_Device::getFirstDriver() const
{
    const auto& list = p_registry::allDrivers();
    return list.empty() ? nullptr : list.front();
}

P_Driver* P_Device::getNextDriver(const P_Driver* driver) const
{
    const auto& list = p_registry::allDrivers();
    auto it = std::find(list.begin(), list.end(), driver);
    // With A and B registered, A gives B and B gives null. A driver no longer registered also
    // gives null, so deleting the current driver during a walk ends the walk.
    return (it == list.end() || it + 1 == list.end()) ? nullptr : *(it + 1);
}

P_CPUDriver* P_Device::getFirstCPUDriver() const
{
    const auto& list = p_registry::allCPUDrivers();
    return list.empty() ? nullptr : list.front();
}

P_CPUDriver* P_Device::getNextCPUDriver(const P_CPUDriver* driver) const
{
    const auto& list = p_registry::allCPUDrivers();
    auto it = std::find(list.begin(), list.end(), driver);
    return (it == list.end() || it + 1 == list.end()) ? nullptr : *(it + 1);
}

std::vector<std::string> P_Device::getPluginFiles() const
{
    std::vector<std::string> files;
    for (const auto& plugin : m_plugins) {
        files.push_back(plugin->path);
    }
    return files;
}

void P_Device::verbose(const char* format, ...) const
{
    std::va_list args;
    va_start(args, format);
    Sys.verboseV(format, args);
    va_end(args);
}

void P_Device::runtimeVerbose(const char* format, ...) const
{
    // Read on each call, so setRuntimeVerbose takes effect from the next message.
    if (!m_runtimeVerbose) {
        return;
    }
    std::va_list args;
    va_start(args, format);
    Sys.verboseV(format, args);
    va_end(args);
}

void P_Device::materialVerbose(const char* format, ...) const
{
    if (!m_materialVerbose) {
        return;
    }
    std::va_list args;
    va_start(args, format);
    Sys.verboseV(format, args);
    va_end(args);
}
