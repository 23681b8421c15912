#pragma once

// The process-wide list of registered drivers and CPU drivers, with the plug-in each one came from. Internal
// to the engine: P_Driver and P_CPUDriver register through it, P_Device reads and empties it.

#include <vector>

class P_CPUDriver;
class P_Driver;

namespace p_registry {

// What is registered while a plug-in attaches is tagged with its module (the module loader's attaching
// module); null tags in-process registrations.
void addDriver(P_Driver* driver);
void removeDriver(P_Driver* driver);
void addCPUDriver(P_CPUDriver* driver);
void removeCPUDriver(P_CPUDriver* driver);

std::vector<P_Driver*> drivers(const void* plugin, bool allPlugins);
std::vector<P_CPUDriver*> cpuDrivers(const void* plugin, bool allPlugins);
const std::vector<P_Driver*>& allDrivers();
const std::vector<P_CPUDriver*>& allCPUDrivers();

} // namespace p_registry
