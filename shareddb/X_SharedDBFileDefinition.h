#pragma once

// What every definition read from a file of its own keeps (skins, skeletons, skin items, level items, weapons,
// projectiles): its name from the file name, its script, open for the whole run so that the factories can read
// further blocks later, its full path, and the data directory beside the file that holds its meshes.

#include "O_String.h"

#include <memory>

class O_Script;

class X_SharedDBFileDefinition
{
public:
    // fileName: in the current directory. Opens the script; throws the base library's errors.
    explicit X_SharedDBFileDefinition(const std::os& fileName);
    ~X_SharedDBFileDefinition();
    X_SharedDBFileDefinition(const X_SharedDBFileDefinition&) = delete;
    X_SharedDBFileDefinition& operator=(const X_SharedDBFileDefinition&) = delete;

    // The file name up to its first ".txt" in any letter case.
    const std::os& getName() const { return m_name; }
    // Open while the definition lives.
    O_Script* getScript() const { return m_script.get(); }
    const std::os& getFullPath() const { return m_fullPath; }
    // The full path without the file name's ".txt": a directory beside the file.
    const std::os& getDataDirectory() const { return m_dataDirectory; }
    bool isLoaded() const { return m_script != nullptr; }

private:
    std::os m_name;
    std::unique_ptr<O_Script> m_script;
    std::os m_fullPath;
    std::os m_dataDirectory;
};
