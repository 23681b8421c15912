// The registry functions over the profile store. A handle remembers its key path. Outside a batch every query
// reads the file afresh and every write replaces it, so two processes never see a half-written profile and a
// value written is on disk when the call returns; inside one the batch holds the files (Win32_ProfileBatch.h).

#include "winreg.h"

#include "Win32_ProfileBatch.h"
#include "Win32_ProfileStore.h"

#include "O_String.h"

#include <cstring>
#include <map>
#include <memory>
#include <new>
#include <optional>
#include <unordered_set>
#include <vector>

struct HKEY__
{
    std::vector<std::os> path; // components below HKEY_CURRENT_USER
};

namespace {
std::unordered_set<HKEY>& openKeys()
{
    static std::unordered_set<HKEY> keys;
    return keys;
}

const HKEY__* keyOf(HKEY key)
{
    static const HKEY__ currentUser{};
    if (key == HKEY_CURRENT_USER) {
        return &currentUser;
    }
    return openKeys().count(key) ? key : nullptr;
}

std::vector<std::os> split(const char* subKey)
{
    std::vector<std::os> parts;
    std::string_view rest = subKey ? subKey : "";
    while (!rest.empty()) {
        const std::size_t end = rest.find('\\');
        if (end != 0) {
            parts.emplace_back(rest.substr(0, end));
        }
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    }
    return parts;
}

// Values live only in keys below Software\<company>\<application>; the key names below that make the section.
struct Place
{
    std::filesystem::path file;
    std::os section;
};

std::optional<Place> placeOf(const HKEY__& key)
{
    const std::vector<std::os>& p = key.path;
    if (p.size() < 3 || !o_striequal(p[0], "Software")) {
        return std::nullopt;
    }
    std::optional<std::filesystem::path> file = Win32_ProfileStore::fileOf(p[1], p[2]);
    if (!file) {
        return std::nullopt;
    }
    Place place{*file, {}};
    for (std::size_t i = 3; i < p.size(); ++i) {
        place.section += (i > 3 ? "\\" : "") + p[i];
    }
    return place;
}

// The profile files the open batches hold, keyed by their path in lower case: two spellings of one application
// name one file even before it exists on disk.
class HeldProfiles
{
public:
    int depth = 0;

    // The held copy of the file, read when first asked; null when it cannot be read.
    Win32_ProfileFile* get(const std::filesystem::path& file)
    {
        const std::os key = o_strlower(file.string());
        if (const auto it = m_files.find(key); it != m_files.end()) {
            return &it->second.contents;
        }
        std::optional<Win32_ProfileFile> contents = Win32_ProfileStore::load(file);
        if (!contents) {
            return nullptr;
        }
        return &m_files.emplace(key, Held{file, std::move(*contents), false}).first->second.contents;
    }

    void markChanged(const std::filesystem::path& file) { m_files.at(o_strlower(file.string())).changed = true; }

    // Every changed file replaced once; all of them dropped, so that later queries read the disk again.
    bool writeChanged()
    {
        bool written = true;
        for (const auto& entry : m_files) {
            const Held& held = entry.second;
            if (held.changed && !Win32_ProfileStore::save(held.file, held.contents)) {
                written = false;
            }
        }
        m_files.clear();
        return written;
    }

private:
    struct Held
    {
        std::filesystem::path file;
        Win32_ProfileFile contents;
        bool changed;
    };
    std::map<std::os, Held> m_files;
};

HeldProfiles& heldProfiles()
{
    // Never destroyed, and in static storage rather than on the heap (the program counts its allocations at
    // exit): a static object destroyed later may still read or write the profile.
    alignas(HeldProfiles) static unsigned char storage[sizeof(HeldProfiles)];
    static HeldProfiles* const held = new (storage) HeldProfiles;
    // exit() inside a batch: what it holds still reaches the disk, and later writes go straight there.
    static const struct ExitWrite
    {
        ~ExitWrite()
        {
            held->depth = 0;
            held->writeChanged();
        }
    } exitWrite;
    return *held;
}
} // namespace

Win32_ProfileBatch::Win32_ProfileBatch()
{
    ++heldProfiles().depth;
}

Win32_ProfileBatch::~Win32_ProfileBatch()
{
    end();
}

bool Win32_ProfileBatch::end()
{
    if (!m_open) {
        return true;
    }
    m_open = false;
    HeldProfiles& held = heldProfiles();
    if (held.depth > 0 && --held.depth > 0) {
        return true;
    }
    return held.writeChanged();
}

bool Win32_ProfileBatch::isOpen()
{
    return heldProfiles().depth > 0;
}

LONG RegCreateKeyExA(HKEY key, const char* subKey, DWORD, char*, DWORD, REGSAM, void*, HKEY* result, DWORD* disposition)
{
    const HKEY__* parent = keyOf(key);
    if (!parent || !result) {
        return ERROR_INVALID_HANDLE;
    }
    auto created = std::make_unique<HKEY__>(*parent);
    for (std::os& part : split(subKey)) {
        created->path.push_back(std::move(part));
    }
    if (created->path.size() >= 3 && !placeOf(*created)) {
        return ERROR_ACCESS_DENIED;
    }
    if (disposition) {
        *disposition = REG_OPENED_EXISTING_KEY;
    }
    *result = created.release();
    openKeys().insert(*result);
    return ERROR_SUCCESS;
}

LONG RegCloseKey(HKEY key)
{
    if (key == HKEY_CURRENT_USER) {
        return ERROR_SUCCESS;
    }
    if (!openKeys().erase(key)) {
        return ERROR_INVALID_HANDLE;
    }
    delete key;
    return ERROR_SUCCESS;
}

LONG RegQueryValueExA(HKEY key, const char* valueName, DWORD*, DWORD* type, BYTE* data, DWORD* size)
{
    const HKEY__* k = keyOf(key);
    if (!k) {
        return ERROR_INVALID_HANDLE;
    }
    if (data && !size) {
        return ERROR_INVALID_PARAMETER;
    }
    const std::optional<Place> place = placeOf(*k);
    if (!place) {
        return ERROR_FILE_NOT_FOUND;
    }
    std::optional<Win32_ProfileFile> loaded;
    const Win32_ProfileFile* file = nullptr;
    if (Win32_ProfileBatch::isOpen()) {
        file = heldProfiles().get(place->file);
    } else if ((loaded = Win32_ProfileStore::load(place->file))) {
        file = &*loaded;
    }
    if (!file) {
        return ERROR_READ_FAULT;
    }
    const Win32_ProfileFile::Value* value = file->find(place->section, valueName ? valueName : "");
    if (!value) {
        return ERROR_FILE_NOT_FOUND;
    }

    std::os bytes;
    if (const std::os* s = std::get_if<std::os>(value)) {
        bytes.assign(s->c_str(), s->size() + 1);
    } else {
        const DWORD n = std::get<DWORD>(*value);
        const BYTE le[4] = {BYTE(n), BYTE(n >> 8), BYTE(n >> 16), BYTE(n >> 24)};
        bytes.assign(reinterpret_cast<const char*>(le), 4);
    }
    if (type) {
        *type = std::holds_alternative<std::os>(*value) ? REG_SZ : REG_DWORD;
    }
    if (!size) {
        return ERROR_SUCCESS;
    }
    const DWORD capacity = *size;
    *size = static_cast<DWORD>(bytes.size());
    if (!data) {
        return ERROR_SUCCESS;
    }
    if (capacity < bytes.size()) {
        return ERROR_MORE_DATA;
    }
    std::memcpy(data, bytes.data(), bytes.size());
    return ERROR_SUCCESS;
}

LONG RegSetValueExA(HKEY key, const char* valueName, DWORD, DWORD type, const BYTE* data, DWORD size)
{
    const HKEY__* k = keyOf(key);
    if (!k) {
        return ERROR_INVALID_HANDLE;
    }
    const std::optional<Place> place = placeOf(*k);
    if (!place) {
        return ERROR_ACCESS_DENIED;
    }
    Win32_ProfileFile::Value value;
    if (type == REG_SZ) {
        const char* text = reinterpret_cast<const char*>(data);
        value = data ? std::os(text, strnlen(text, size)) : std::os();
    } else if (type == REG_DWORD && data && size == 4) {
        value = DWORD(data[0] | data[1] << 8 | data[2] << 16 | DWORD(data[3]) << 24);
    } else {
        return ERROR_INVALID_PARAMETER;
    }
    if (Win32_ProfileBatch::isOpen()) {
        HeldProfiles& held = heldProfiles();
        Win32_ProfileFile* file = held.get(place->file);
        if (!file) {
            return ERROR_READ_FAULT;
        }
        file->set(place->section, valueName ? valueName : "", value);
        held.markChanged(place->file);
        return ERROR_SUCCESS;
    }
    std::optional<Win32_ProfileFile> file = Win32_ProfileStore::load(place->file);
    if (!file) {
        return ERROR_READ_FAULT;
    }
    file->set(place->section, valueName ? valueName : "", value);
    return Win32_ProfileStore::save(place->file, *file) ? ERROR_SUCCESS : ERROR_WRITE_FAULT;
}
