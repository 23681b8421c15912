#pragma once

// The run-time state of one exit of the level: whether it is open, and whether the AI may open it. Scripts
// switch both, the save game keeps them, and the cameras and the AI read them through the database exit that
// points back at this record. The name is the level database's key for the exit, not a copy: the database
// outlives every runtime exit of its level.

#include "O_String.h"

class O_MemoryFile;
class X_LevelDBImportExit;

class X_LevelRuntimeExit
{
public:
    static constexpr unsigned kChunk = 0;
    static constexpr unsigned kChunkVersion = 2;

    X_LevelRuntimeExit(const std::os* name, X_LevelDBImportExit* dbExit);
    virtual ~X_LevelRuntimeExit();
    X_LevelRuntimeExit(const X_LevelRuntimeExit&) = delete;
    X_LevelRuntimeExit& operator=(const X_LevelRuntimeExit&) = delete;

    // Both flags on.
    void initialise(const std::os* name, X_LevelDBImportExit* dbExit);
    void release();

    bool isInitialised() const { return m_initialised; }
    const std::os* getName() const { return m_name; }
    X_LevelDBImportExit* getLevelDBExit() const { return m_dbExit; }
    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool on) { m_enabled = on; }
    bool isAIActivationEnabled() const { return m_aiActivationEnabled; }
    void setAIActivationEnabled(bool on) { m_aiActivationEnabled = on; }

    void save(O_MemoryFile& file) const;
    // Versions 1 (the enabled flag only) and 2. Another version, another chunk, a chunk too short or a flag other
    // than 0 or 1 throws O_MemoryFileException_WrongChunk naming the file, the chunk and the byte, and the exit
    // keeps its flags.
    void load(O_MemoryFile& file);

private:
    bool m_initialised = false;
    bool m_enabled = false;
    bool m_aiActivationEnabled = false;
    const std::os* m_name = nullptr;
    X_LevelDBImportExit* m_dbExit = nullptr;
};
