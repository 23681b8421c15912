#pragma once

// The engine's device: loads the render-driver plug-ins and owns every driver and CPU driver they register.
//
// Plug-ins are the files named lib*driver.so in the executable's folder (DUSKFALL_DRIVER_PATH names another
// folder, or one plug-in file). Each is loaded through win32's module loader (LoadLibraryA), which runs its
// DllMain with process attach; during it the plug-in constructs its drivers, whose constructors register them.
// While the device exists it is the loader's unload hook, so a module being unloaded first has whatever it
// registered deleted, then gets its process detach, then is closed: so it goes for a plug-in that answers FALSE
// (or throws). The destructor deinitialises and deletes all drivers and CPU drivers, then frees the plug-ins.
// Drivers may also be registered in-process (no plug-in file); the device owns those too.
//
// One device at a time; main thread only.

#include <memory>
#include <string>
#include <vector>

class P_CPUDriver;
class P_Driver;

class P_Device
{
public:
    // Throws P_DriverException_Failed when a device exists already. The switches are on before the plug-ins
    // load, so their probing output can be seen.
    explicit P_Device(bool runtimeVerbose = false, bool materialVerbose = false);
    virtual ~P_Device();
    P_Device(const P_Device&) = delete;
    P_Device& operator=(const P_Device&) = delete;

    // The device that exists, or null.
    static P_Device* getDevice();

    P_Driver* getFirstDriver() const;
    P_Driver* getNextDriver(const P_Driver* driver) const;
    P_CPUDriver* getFirstCPUDriver() const;
    P_CPUDriver* getNextCPUDriver(const P_CPUDriver* driver) const;

    // The game's switches for the two optional kinds of diagnostics.
    void setMaterialVerbose(bool on) { m_materialVerbose = on; }
    void setRuntimeVerbose(bool on) { m_runtimeVerbose = on; }
    bool isMaterialVerbose() const { return m_materialVerbose; }
    bool isRuntimeVerbose() const { return m_runtimeVerbose; }

    // Diagnostics through the base library's verbose output: errors always, driver probing and buffer traces
    // only with runtime verbose on, material validation traces only with material verbose on.
    void verbose(const char* format, ...) const __attribute__((format(printf, 2, 3)));
    void runtimeVerbose(const char* format, ...) const __attribute__((format(printf, 2, 3)));
    void materialVerbose(const char* format, ...) const __attribute__((format(printf, 2, 3)));

    // The plug-in files this device loaded and kept, in load order.
    std::vector<std::string> getPluginFiles() const;

private:
    struct Plugin;

    void loadPlugins();
    void loadPlugin(const std::string& path);
    void unloadPlugin(Plugin& plugin);

    std::vector<std::unique_ptr<Plugin>> m_plugins;
    bool m_materialVerbose = false;
    bool m_runtimeVerbose = false;
};
