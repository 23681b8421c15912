#pragma once

// The frame of every content container: owns the items of one kind, loads them either from one script (each
// top-level block an item) or from one directory (each "*.txt" file an item), and maps names to indices
// regardless of letter case. Both loaders change the process-wide current directory and restore it on every
// exit path; after any failure the container is unloaded. Main thread only.
//
// Script items are constructed as T(O_Script& script, const std::os& containerDirectory) with the script
// locked on the item's block; directory items as T(const std::os& fileName) with the directory current.

#include "shareddb/X_SharedDBException.h"

#include "O_File.h"
#include "O_Script.h"
#include "O_String.h"

#include <algorithm>
#include <map>
#include <memory>
#include <string_view>
#include <utility>

template <class T> class X_SharedDBTemplate
{
public:
    using NameMap = std::map<std::os, int, o_stril>;

    X_SharedDBTemplate() = default;
    virtual ~X_SharedDBTemplate() { unload(); }
    X_SharedDBTemplate(const X_SharedDBTemplate&) = delete;
    X_SharedDBTemplate& operator=(const X_SharedDBTemplate&) = delete;

    // directory: relative to the current directory. Throws the kind's errors, the base library's and
    // X_SharedDBException_DatabaseIncomplete / _DuplicateEntry.
    void loadFromScript(const std::os& directory, const std::os& scriptFile);
    // Items stand in the file search's order: names sorted regardless of case. Of two items with one name the
    // later is found by name; both stay.
    void loadFromDirectory(const std::os& directory);
    void unload();

    bool isLoaded() const { return m_loaded; }
    int getCount() const { return static_cast<int>(m_items.size()); }
    // 0 <= index < getCount().
    T* getItem(int index) const { return m_items[static_cast<std::size_t>(index)].get(); }
    // The index of the item with that name regardless of case; false (index untouched) when there is none.
    bool findIndex(std::string_view name, int& index) const;
    // The item with that name, or null.
    T* find(std::string_view name) const;
    const NameMap& getNameMap() const { return m_nameMap; }
    // Script containers: the container's absolute directory; directory containers: "".
    const std::os& getDirectory() const { return m_directory; }
    // Script containers: the container's script, open until unload; directory containers: null.
    O_Script* getScript() const { return m_script.get(); }

protected:
    // Reordering for containers whose users rely on an order; both keep the name map pointing at the items.
    void swapItems(int a, int b);
    void moveToFront(int index);

private:
    void buildNameMap();

    std::ov<std::unique_ptr<T>> m_items; // index = position in load order
    NameMap m_nameMap;
    std::os m_directory;
    std::unique_ptr<O_Script> m_script;
    bool m_loaded = false;
};

template <class T> void X_SharedDBTemplate<T>::loadFromScript(const std::os& directory, const std::os& scriptFile)
{
    unload();
    m_loaded = true;
    try {
        {
            O_FileDirectoryChange change(directory.c_str());
            m_directory = File.getCurrentDirectory();
            m_script = std::make_unique<O_Script>(scriptFile.c_str());
            const int count = m_script->count();
            if (count == 0) {
                const std::os where = directory + "/" + scriptFile;
                O_Exception::raise<X_SharedDBException_DatabaseIncomplete>(X_SharedDBText::kDatabaseIncomplete,
                                                                           where.c_str());
            }
            m_items.reserve(static_cast<std::size_t>(count));
            for (int i = 0; i < count; ++i) {
                O_ScriptLock lock(*m_script, i);
                m_items.push_back(std::make_unique<T>(*m_script, m_directory));
            }
        }
        buildNameMap();
        // The map keeps the last index of every name, so an item has a later namesake exactly when the map
        // points past it; the first such item is the earlier name of the first duplicate pair.
        for (std::size_t i = 0; i < m_items.size(); ++i) {
            const std::os& name = m_items[i]->getName();
            if (m_nameMap.find(name)->second != static_cast<int>(i)) {
                O_Exception::raise<X_SharedDBException_DuplicateEntry>(X_SharedDBText::kDuplicateEntry,
                                                                       o_printable(name).c_str(), scriptFile.c_str());
            }
        }
    } catch (...) {
        unload();
        throw;
    }
}

template <class T> void X_SharedDBTemplate<T>::loadFromDirectory(const std::os& directory)
{
    unload();
    m_loaded = true;
    try {
        {
            O_FileDirectoryChange change(directory.c_str());
            // All names first: an item's constructor may search files itself, and the list must not change
            // under the construction loop.
            std::ov<std::os> files;
            for (const char* name = File.findFirst("*.txt"); name; name = File.findNext()) {
                files.emplace_back(name);
            }
            if (files.empty()) {
                O_Exception::raise<X_SharedDBException_DatabaseIncomplete>(X_SharedDBText::kDatabaseIncomplete,
                                                                           directory.c_str());
            }
            m_items.reserve(files.size());
            for (const std::os& file : files) {
                m_items.push_back(std::make_unique<T>(file));
            }
        }
        buildNameMap();
    } catch (...) {
        unload();
        throw;
    }
}

template <class T> void X_SharedDBTemplate<T>::unload()
{
    if (!m_loaded) {
        return;
    }
    m_items.clear(); // items first: they may point into the script
    m_script.reset();
    m_nameMap.clear();
    m_directory.clear();
    m_loaded = false;
}

template <class T> bool X_SharedDBTemplate<T>::findIndex(std::string_view name, int& index) const
{
    const auto it = m_nameMap.find(name);
    if (it == m_nameMap.end()) {
        return false;
    }
    index = it->second;
    return true;
}

template <class T> T* X_SharedDBTemplate<T>::find(std::string_view name) const
{
    int index = 0;
    return findIndex(name, index) ? getItem(index) : nullptr;
}

template <class T> void X_SharedDBTemplate<T>::swapItems(int a, int b)
{
    std::swap(m_items[static_cast<std::size_t>(a)], m_items[static_cast<std::size_t>(b)]);
    m_nameMap[m_items[static_cast<std::size_t>(a)]->getName()] = a;
    m_nameMap[m_items[static_cast<std::size_t>(b)]->getName()] = b;
}

template <class T> void X_SharedDBTemplate<T>::moveToFront(int index)
{
    const auto first = m_items.begin();
    std::rotate(first, first + index, first + index + 1);
    buildNameMap();
}

template <class T> void X_SharedDBTemplate<T>::buildNameMap()
{
    m_nameMap.clear();
    for (std::size_t i = 0; i < m_items.size(); ++i) {
        m_nameMap[m_items[i]->getName()] = static_cast<int>(i);
    }
}
