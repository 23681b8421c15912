// Modules as shared libraries: names mapped the way the program's libraries are named, DllMain run on attach and
// detach, and the unload hook through which the engine lets go of what a module registered.

#include "winbase.h"

#include "Win32_Hooks.h"

#include "O_Compat.h"

#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

struct HINSTANCE__
{
    void* library; // dlopen's handle
    std::string path;
    int references = 1;
};

namespace {
using DllMainFunction = BOOL (*)(HINSTANCE module, DWORD reason, void* reserved);

std::vector<std::unique_ptr<HINSTANCE__>>& loaded()
{
    static std::vector<std::unique_ptr<HINSTANCE__>> modules;
    return modules;
}

Win32_ModuleUnloadHook& unloadHook()
{
    static Win32_ModuleUnloadHook hook = nullptr;
    return hook;
}

std::string executablePath()
{
    std::error_code error;
    const std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string() : path.string();
}

HINSTANCE__* executableModule()
{
    static HINSTANCE__ module{nullptr, executablePath(), 1};
    return &module;
}

// "D3D8.DLL" -> "libd3d8.so"; names that already look like shared libraries stay as given.
std::string libraryName(std::string name)
{
    for (char& c : name) {
        c = static_cast<char>(o_asciiLower(static_cast<unsigned char>(c)));
    }
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".dll") == 0) {
        name.resize(name.size() - 4);
    }
    if (name.find(".so") == std::string::npos) {
        name += ".so";
    }
    if (name.compare(0, 3, "lib") != 0) {
        name = "lib" + name;
    }
    return name;
}

// Beside the executable, then the library path; or only the folders of $DUSKFALL_MODULE_PATH.
void* open(const std::string& fileName, std::string& path)
{
    std::vector<std::string> folders;
    if (const char* list = std::getenv("DUSKFALL_MODULE_PATH")) {
        std::string rest = list;
        for (std::size_t end; !rest.empty(); rest = end == std::string::npos ? "" : rest.substr(end + 1)) {
            end = rest.find(':');
            if (end != 0) {
                folders.push_back(rest.substr(0, end));
            }
        }
    } else {
        folders.push_back(std::filesystem::path(executablePath()).parent_path().string());
    }
    for (const std::string& folder : folders) {
        const std::string candidate = (std::filesystem::path(folder) / fileName).string();
        if (void* library = dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL)) {
            path = candidate;
            return library;
        }
    }
    if (std::getenv("DUSKFALL_MODULE_PATH")) {
        return nullptr;
    }
    void* library = dlopen(fileName.c_str(), RTLD_NOW | RTLD_LOCAL);
    link_map* map = nullptr;
    if (library && dlinfo(library, RTLD_DI_LINKMAP, &map) == 0 && map && map->l_name) {
        path = map->l_name;
    }
    return library;
}

DllMainFunction entryOf(HINSTANCE__* module)
{
    return reinterpret_cast<DllMainFunction>(dlsym(module->library, "DllMain"));
}

void unload(std::unique_ptr<HINSTANCE__> module)
{
    if (const Win32_ModuleUnloadHook hook = unloadHook()) {
        hook(module.get());
    }
    dlclose(module->library);
}
} // namespace

Win32_ModuleUnloadHook win32_setModuleUnloadHook(Win32_ModuleUnloadHook hook)
{
    return std::exchange(unloadHook(), hook);
}

HMODULE LoadLibraryA(const char* name)
{
    if (!name || !*name) {
        return nullptr;
    }
    std::string path;
    void* library = open(libraryName(name), path);
    if (!library) {
        return nullptr;
    }
    for (const std::unique_ptr<HINSTANCE__>& m : loaded()) {
        if (m->library == library) {
            dlclose(library); // dlopen counted it again; our count does the counting
            ++m->references;
            return m.get();
        }
    }
    auto module = std::make_unique<HINSTANCE__>(HINSTANCE__{library, path, 1});
    if (const DllMainFunction entry = entryOf(module.get())) {
        if (!entry(module.get(), DLL_PROCESS_ATTACH, nullptr)) {
            // The module relies on the detach that follows a refused attach to release what it took.
            entry(module.get(), DLL_PROCESS_DETACH, nullptr);
            unload(std::move(module));
            return nullptr;
        }
    }
    loaded().push_back(std::move(module));
    return loaded().back().get();
}

BOOL FreeLibrary(HMODULE module)
{
    std::vector<std::unique_ptr<HINSTANCE__>>& modules = loaded();
    const auto it = std::find_if(modules.begin(), modules.end(), [module](const auto& m) { return m.get() == module; });
    if (it == modules.end()) {
        return FALSE;
    }
    if (--(*it)->references > 0) {
        return TRUE;
    }
    std::unique_ptr<HINSTANCE__> last = std::move(*it);
    modules.erase(it);
    if (const DllMainFunction entry = entryOf(last.get())) {
        entry(last.get(), DLL_PROCESS_DETACH, nullptr);
    }
    unload(std::move(last));
    return TRUE;
}

FARPROC GetProcAddress(HMODULE module, const char* name)
{
    if (!module || !name) {
        return nullptr;
    }
    void* library = module == executableModule() ? RTLD_DEFAULT : module->library;
    return reinterpret_cast<FARPROC>(dlsym(library, name));
}

HMODULE GetModuleHandleA(const char* name)
{
    return name ? nullptr : executableModule();
}

DWORD GetModuleFileNameA(HMODULE module, char* buffer, DWORD size)
{
    if (!buffer || size == 0) {
        return 0;
    }
    const HINSTANCE__* m = module ? module : executableModule();
    const bool known = m == executableModule() ||
                       std::any_of(loaded().begin(), loaded().end(), [m](const auto& l) { return l.get() == m; });
    if (!known || m->path.empty()) {
        buffer[0] = '\0';
        return 0;
    }
    const std::size_t n = std::min(m->path.size(), static_cast<std::size_t>(size - 1));
    std::memcpy(buffer, m->path.data(), n);
    buffer[n] = '\0';
    return static_cast<DWORD>(n);
}
