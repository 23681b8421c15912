/*
 * Keeps strings, icons and accelerator tables in maps keyed by number. Constructing a resource
 * object fills an entry, which the Load functions look up. Icon and accelerator handles point
 * straight into the maps, whose entries never move, so callers do not own them.
 */
#include "Win32_Resources.h"

#include "Win32_ResourceTable.h"

#include <algorithm>
#include <cstring>
#include <map>

namespace {
std::map<UINT, const char*>& strings()
{
    // Built on first use, so a resource object constructed during another source file's static
    // initialization finds it ready.
    static std::map<UINT, const char*> table;
    return table;
}

std::map<UINT, HICON__>& icons()
{
    static std::map<UINT, HICON__> table;
    return table;
}

std::map<UINT, HACCEL__>& acceleratorTables()
{
    static std::map<UINT, HACCEL__> table;
    return table;
}

// Resources are named by number only.
bool numberOf(const char* name, UINT& id)
{
    // The number travels as the pointer's own value; id 0 equals null and is refused.
    if (!name || !IS_INTRESOURCE(name)) {
        return false;
    }
    id = static_cast<UINT>(reinterpret_cast<ULONG_PTR>(name));
    return true;
}
} // namespace

Win32_StringResource::Win32_StringResource(UINT id, const char* text)
{
    // Only the pointer is kept, so the text must outlive later LoadStringA calls.
    strings()[id] = text;
}

Win32_IconResource::Win32_IconResource(UINT id, int size, const std::uint32_t* pixels)
{
    HICON__& icon = icons()[id];
    icon.size = size;
    // The caller supplies size * size pixels: a size of 32 reads 1024.
    icon.pixels.assign(pixels, pixels + static_cast<std::size_t>(size) * static_cast<std::size_t>(size));
}

Win32_AcceleratorResource::Win32_AcceleratorResource(UINT id, std::initializer_list<ACCEL> entries)
{
    acceleratorTables()[id].entries.assign(entries.begin(), entries.end());
}

HICON__* Win32_ResourceTable::arrowCursor()
{
    static HICON__ arrow{};
    return &arrow;
}

int LoadStringA(HINSTANCE, UINT id, char* buffer, int size)
{
    const auto it = strings().find(id);
    if (it == strings().end() || !buffer || size <= 0) {
        return 0;
    }
    // Leaves room for the terminator: with size 4, "Hello" becomes "Hel" and 3 is returned.
    const std::size_t n = std::min(std::strlen(it->second), static_cast<std::size_t>(size - 1));
    std::memcpy(buffer, it->second, n);
    buffer[n] = '\0';
    return static_cast<int>(n);
}

HICON LoadIconA(HINSTANCE, const char* name)
{
    UINT id = 0;
    if (!numberOf(name, id)) {
        return nullptr;
    }
    const auto it = icons().find(id);
    return it == icons().end() ? nullptr : &it->second;
}

HCURSOR LoadCursorA(HINSTANCE instance, const char* name)
{
    // Only the system's arrow: the program has no cursors of its own.
    return !instance && name == IDC_ARROW ? Win32_ResourceTable::arrowCursor() : nullptr;
}

HACCEL LoadAcceleratorsA(HINSTANCE, const char* name)
{
    UINT id = 0;
    if (!numberOf(name, id)) {
        return nullptr;
    }
    const auto it = acceleratorTables().find(id);
    return it == acceleratorTables().end() ? nullptr : &it->second;
}
