// Modules as shared libraries: names mapped the way the program's libraries are named, DllMain run on attach and
// detach, and the unload hook through which the engine lets go of what a module registered. This is the one
// loader of the process: the engine loads its render-driver plug-ins through it too.
//
// Unloading runs the hook first, then DLL_PROCESS_DETACH, then closes the library. The hook deletes the objects
// the module registered, and their destructors may still need what the detach releases (the render driver's
// detach lets go of Direct3D and frees its library), so the detach can only come after them.

#include "winbase.h"

#include "Win32_Hooks.h"

#include "O_Compat.h"

#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <exception>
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

// The module whose attach is running; an attach that loads another module sees the inner one until it returns.
HMODULE s_attaching = nullptr;

// Why the last LoadLibraryA answered null; set as it answers, so that loads made by an attach do not leave theirs.
std::string s_loadError;

// dlopen, keeping its reason for a failure.
void* openLibrary(const std::string& file, std::string& error)
{
    void* library = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        const char* reason = dlerror();
        error = reason ? reason : file + ": cannot be loaded";
    }
    return library;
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

// "D3D8.DLL" -> "libd3d8.so"; names that already look like shared libraries, and paths, stay as given.
std::string libraryName(std::string name)
{
    if (name.find('/') != std::string::npos) {
        return name;
    }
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

// A path is opened as it stands; a name beside the executable, then on the library path, or only in the folders
// of $DUSKFALL_MODULE_PATH.
void* open(const std::string& fileName, std::string& path, std::string& error)
{
    error = fileName + ": not found";
    if (fileName.find('/') != std::string::npos) {
        void* library = openLibrary(fileName, error);
        if (library) {
            path = fileName;
        }
        return library;
    }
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
        if (void* library = openLibrary(candidate, error)) {
            path = candidate;
            return library;
        }
    }
    if (std::getenv("DUSKFALL_MODULE_PATH")) {
        return nullptr;
    }
    void* library = openLibrary(fileName, error);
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

// Hook, detach, close: see the top of the file for why the detach follows the hook. The library is closed even
// when the detach throws; its exception then goes on to the caller.
void unload(std::unique_ptr<HINSTANCE__> module)
{
    if (const Win32_ModuleUnloadHook hook = unloadHook()) {
        hook(module.get());
    }
    std::exception_ptr failure;
    if (const DllMainFunction entry = entryOf(module.get())) {
        try {
            entry(module.get(), DLL_PROCESS_DETACH, nullptr);
        } catch (...) {
            failure = std::current_exception();
        }
    }
    dlclose(module->library);
    if (failure) {
        std::rethrow_exception(failure);
    }
}

// DllMain's process attach: true when the module has none or accepts.
bool attach(HINSTANCE__* module)
{
    const DllMainFunction entry = entryOf(module);
    if (!entry) {
        return true;
    }
    const HMODULE outer = std::exchange(s_attaching, module);
    try {
        const BOOL accepted = entry(module, DLL_PROCESS_ATTACH, nullptr);
        s_attaching = outer;
        return accepted != FALSE;
    } catch (...) {
        s_attaching = outer;
        throw;
    }
}
} // namespace

Win32_ModuleUnloadHook win32_setModuleUnloadHook(Win32_ModuleUnloadHook hook)
{
    return std::exchange(unloadHook(), hook);
}

HMODULE win32_attachingModule()
{
    return s_attaching;
}

const char* win32_moduleLoadError()
{
    return s_loadError.c_str();
}

HMODULE LoadLibraryA(const char* name)
{
    if (!name || !*name) {
        s_loadError = "no module name";
        return nullptr;
    }
    std::string path, error;
    void* library = open(libraryName(name), path, error);
    if (!library) {
        s_loadError = error;
        return nullptr;
    }
    s_loadError.clear();
    for (const std::unique_ptr<HINSTANCE__>& m : loaded()) {
        if (m->library == library) {
            dlclose(library); // dlopen counted it again; our count does the counting
            ++m->references;
            return m.get();
        }
    }
    auto module = std::make_unique<HINSTANCE__>(HINSTANCE__{library, path, 1});
    // A refused attach is undone like a last FreeLibrary: the module relies on the detach that follows it to
    // release what it took. An attach that throws counts as refused; once the module is undone, the exception
    // goes on to the caller (a detach's own exception then gives way to it).
    bool accepted = false;
    try {
        accepted = attach(module.get());
    } catch (...) {
        const std::exception_ptr failure = std::current_exception();
        try {
            unload(std::move(module));
        } catch (...) {
        }
        s_loadError.clear();
        std::rethrow_exception(failure);
    }
    if (!accepted) {
        unload(std::move(module));
        s_loadError.clear();
        return nullptr;
    }
    s_loadError.clear(); // what a load made by the attach left is not this load's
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
