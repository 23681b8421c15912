// The weapon priority script as the player's input reads it over the sample arsenal: any text loads, or is refused
// with the script's or the list's exception and leaves the list released. A loaded list answers every question the
// input asks with a WeaponID of the arsenal or 0.

#include "FuzzScratch.h"
#include "fuzz/WeaponChunkReaders.h"

#include "weapons/X_WeaponArsenal.h"
#include "weapons/X_WeaponPriorityList.h"

#include "O_Exception.h"
#include "O_System.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {
void check(bool holds, const char* what)
{
    if (!holds) {
        std::fprintf(stderr, "fuzz_weapon_priority: %s\n", what);
        std::abort();
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Sys.setVerboseCallback([](const char*) {});
    static const std::unique_ptr<X_WeaponArsenal> arsenal = weaponchunks::makeSampleArsenal();
    const std::string path = FuzzScratch::write("WeaponPriority.txt", data, size);
    X_WeaponPriorityList list;
    try {
        list.load(arsenal.get(), path.c_str());
    } catch (O_Exception*) {
        check(!list.isLoaded(), "a refused script left the list loaded");
        return 0;
    }
    const int largest = arsenal->getMaximumWeaponID();
    for (const std::vector<int>* ids : {&list.getBestWeapons(), &list.getCycleWeapons()}) {
        for (const int id : *ids) {
            check(id >= 0 && id <= largest, "a WeaponID past the arsenal");
        }
    }
    const int best = list.getBestWeapon();
    check(best >= 0 && best <= largest, "a best weapon past the arsenal");
    for (int id = -1; id <= largest + 1; ++id) {
        const int next = list.getNextWeapon(id);
        const int previous = list.getPreviousWeapon(id);
        check((next >= 0 && next <= largest) || next == id, "a next weapon past the arsenal");
        check((previous >= 0 && previous <= largest) || previous == id, "a previous weapon past the arsenal");
        list.isBetterWeapon(id, best);
    }
    return 0;
}
