#pragma once

// The behaviours by name, letter case aside: each name maps to one prototype machine, copied from the first
// machine built under it, and to a count of the machines of that name alive. Machines register themselves when
// built or copied and unregister when destroyed; nested machines have no name and are never listed. The registry
// is made on first use and outlives every prototype. Main thread only.

#include "O_String.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string_view>

class Duskfall_AIStateMachine;

class Duskfall_AIStateMachineRegistry
{
public:
    struct Entry
    {
        std::int32_t count = 0;
        std::unique_ptr<Duskfall_AIStateMachine> prototype; // keeps the name as defined
    };
    // Keys are the names lower-cased, in plain string order.
    using Map = std::map<std::os, Entry, std::less<>>;

    static void registerMachine(std::string_view name, const Duskfall_AIStateMachine& machine);
    static void unregisterMachine(std::string_view name);
    static bool exists(std::string_view name);
    // A reset clone of the prototype, with unparsed lists; none for a name no behaviour registered.
    [[nodiscard]] static std::unique_ptr<Duskfall_AIStateMachine> createByName(std::string_view name);
    static const Map& getMap();
};
