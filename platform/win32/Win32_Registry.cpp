// The registry functions over the profile store. A handle remembers its key path. Each file is parsed once and
// served from memory for as long as its stamp on disk stays the same; outside a batch every call looks at the stamp
// and every write replaces the file, so two processes never see a half-written profile, a value written is on disk
// when the call returns and one another process wrote is seen by the next call; inside one the batch looks once and
// holds the writes (Win32_ProfileBatch.h).

#include "winreg.h"

#include "Win32_ProfileBatch.h"
#include "Win32_ProfileStore.h"

#include "O_String.h"

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <map>
#include <memory>
#include <new>
#include <optional>
#include <unordered_set>
#include <utility>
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
    std::os company;
    std::os application;
    std::os section;
};

std::optional<Place> placeOf(const HKEY__& key)
{
    const std::vector<std::os>& p = key.path;
    if (p.size() < 3 || !o_striequal(p[0], "Software") || !Win32_ProfileStore::canName(p[1], p[2])) {
        return std::nullopt;
    }
    Place place{p[1], p[2], {}};
    for (std::size_t i = 3; i < p.size(); ++i) {
        place.section += (i > 3 ? "\\" : "") + p[i];
    }
    return place;
}

// The profile files as last read or written, each parsed once and served from memory. A file is looked at again
// (found, then stamped; read only when its stamp changed) at the first use in each look: each registry call outside
// a batch is a look of its own, a batch one look as a whole. While a batch is open a written file is only marked
// changed; the outermost batch's end replaces each changed file once.
class ProfileCache
{
public:
    int depth = 0;

    // Everything from now on looks at the disk once more.
    void startLook() { ++m_look; }

    // The file of a place as it stands; null when it cannot be read (reported once for each version found).
    Win32_ProfileFile* get(const Place& place)
    {
        Entry& entry = m_entries[keyOf(place)];
        if (entry.look != m_look && !entry.changed) {
            entry.look = m_look;
            refresh(entry, place);
        }
        return entry.readable ? &entry.contents : nullptr;
    }

    void markChanged(const Place& place) { m_entries.at(keyOf(place)).changed = true; }

    // Writes the place's file now; a file that could not be written is let go, so that the next use reads the disk.
    bool write(const Place& place) { return write(m_entries.find(keyOf(place))); }

    // Every changed file replaced once.
    bool writeChanged()
    {
        bool written = true;
        for (auto it = m_entries.begin(); it != m_entries.end();) {
            const auto next = std::next(it);
            if (it->second.changed && !write(it)) {
                written = false;
            }
            it = next;
        }
        return written;
    }

    // From now on nothing is kept between uses: the process is ending, and what it held must be given back
    // before the allocations are counted.
    void close()
    {
        m_closed = true;
        release();
    }
    // After a use while closed, outside any batch.
    void release()
    {
        if (m_closed && depth == 0) {
            m_entries.clear();
        }
    }

private:
    struct Entry
    {
        std::filesystem::path file; // as found at the last look
        Win32_ProfileFile contents;
        Win32_ProfileStore::Stamp stamp;
        std::uint64_t look = 0;
        bool loaded = false;
        bool readable = false;
        bool changed = false;
    };
    using Entries = std::map<std::os, Entry>;

    // One entry per file: the folder as the environment names it now, then the names without regard to case, so
    // that two spellings of one application name one file even before it exists on disk.
    static std::os keyOf(const Place& place)
    {
        return Win32_ProfileStore::folder().string() + '\0' + o_strlower(place.company) + '\0' +
               o_strlower(place.application);
    }

    static void refresh(Entry& entry, const Place& place)
    {
        const std::filesystem::path file = *Win32_ProfileStore::fileOf(place.company, place.application);
        if (entry.loaded && file == entry.file && entry.stamp.isSameVersion(Win32_ProfileStore::stamp(file))) {
            return;
        }
        entry.file = file;
        entry.loaded = true;
        std::optional<Win32_ProfileFile> contents = Win32_ProfileStore::load(file, &entry.stamp);
        entry.readable = contents.has_value();
        entry.contents = contents ? std::move(*contents) : Win32_ProfileFile();
    }

    bool write(Entries::iterator it)
    {
        Entry& entry = it->second;
        entry.changed = false;
        if (!Win32_ProfileStore::save(entry.file, entry.contents, &entry.stamp)) {
            m_entries.erase(it);
            return false;
        }
        return true;
    }

    Entries m_entries;
    std::uint64_t m_look = 0;
    bool m_closed = false;
};

ProfileCache& profileCache()
{
    // Never destroyed, and in static storage rather than on the heap: a static object destroyed later may still
    // read or write the profile.
    alignas(ProfileCache) static unsigned char storage[sizeof(ProfileCache)];
    static ProfileCache* const cache = new (storage) ProfileCache;
    // exit() inside a batch: what it holds still reaches the disk, and later uses go straight there.
    static const struct ExitWrite
    {
        ~ExitWrite()
        {
            cache->depth = 0;
            cache->writeChanged();
            cache->close();
        }
    } exitWrite;
    return *cache;
}

// One registry call: outside a batch it looks at the disk afresh.
class Use
{
public:
    Use() : m_cache(profileCache())
    {
        if (m_cache.depth == 0) {
            m_cache.startLook();
        }
    }
    ~Use() { m_cache.release(); }
    Use(const Use&) = delete;
    Use& operator=(const Use&) = delete;

    ProfileCache& cache() { return m_cache; }

private:
    ProfileCache& m_cache;
};
} // namespace

Win32_ProfileBatch::Win32_ProfileBatch()
{
    ProfileCache& cache = profileCache();
    if (cache.depth++ == 0) {
        cache.startLook();
    }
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
    ProfileCache& cache = profileCache();
    if (cache.depth > 0 && --cache.depth > 0) {
        return true;
    }
    const bool written = cache.writeChanged();
    cache.release();
    return written;
}

bool Win32_ProfileBatch::isOpen()
{
    return profileCache().depth > 0;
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
    Use use;
    const Win32_ProfileFile* file = use.cache().get(*place);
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
    Use use;
    ProfileCache& cache = use.cache();
    Win32_ProfileFile* file = cache.get(*place);
    if (!file) {
        return ERROR_READ_FAULT;
    }
    file->set(place->section, valueName ? valueName : "", value);
    if (Win32_ProfileBatch::isOpen()) {
        cache.markChanged(*place);
        return ERROR_SUCCESS;
    }
    return cache.write(*place) ? ERROR_SUCCESS : ERROR_WRITE_FAULT;
}
