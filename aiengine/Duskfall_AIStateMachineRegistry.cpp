#include "aiengine/Duskfall_AIStateMachineRegistry.h"

#include "aiengine/Duskfall_AIStateMachine.h"

#include "O_Memory.h"

#include <utility>

namespace {

// Made by the first behaviour built before main, so it is destroyed after the last prototype unregisters.
Duskfall_AIStateMachineRegistry::Map& behaviourMap()
{
    static Duskfall_AIStateMachineRegistry::Map map;
    return map;
}

} // namespace

void Duskfall_AIStateMachineRegistry::registerMachine(std::string_view name, const Duskfall_AIStateMachine& machine)
{
    if (name.empty()) {
        return;
    }
    const O_MemoryScope scope("Duskfall AI");
    Map& map = behaviourMap();
    std::os key = o_strlower(name);
    const auto found = map.find(key);
    if (found != map.end()) {
        ++found->second.count;
        return;
    }
    // The prototype's own copy registers under the name too; the entry then counts only the prototype, so the
    // machine the definition built takes the last count and frees the prototype at exit.
    map.emplace(key, Entry{});
    std::unique_ptr<Duskfall_AIStateMachine> prototype = machine.cloneMachine();
    Entry& entry = map.find(key)->second;
    entry.count = 1;
    entry.prototype = std::move(prototype);
}

void Duskfall_AIStateMachineRegistry::unregisterMachine(std::string_view name)
{
    if (name.empty()) {
        return;
    }
    Map& map = behaviourMap();
    const auto found = map.find(o_strlower(name));
    if (found == map.end()) {
        return;
    }
    if (found->second.count > 1) {
        --found->second.count;
        return;
    }
    // Out of the map first: the prototype's destructor then finds no entry to count down.
    std::unique_ptr<Duskfall_AIStateMachine> prototype = std::move(found->second.prototype);
    map.erase(found);
    prototype.reset();
}

bool Duskfall_AIStateMachineRegistry::exists(std::string_view name)
{
    const Map& map = behaviourMap();
    return map.find(o_strlower(name)) != map.end();
}

std::unique_ptr<Duskfall_AIStateMachine> Duskfall_AIStateMachineRegistry::createByName(std::string_view name)
{
    const Map& map = behaviourMap();
    const auto found = map.find(o_strlower(name));
    if (found == map.end() || !found->second.prototype) {
        return nullptr;
    }
    return found->second.prototype->cloneMachine();
}

const Duskfall_AIStateMachineRegistry::Map& Duskfall_AIStateMachineRegistry::getMap()
{
    return behaviourMap();
}
