/*
 * Keeps the two switches of a level exit and carries them to and from a chunk of the save file.
 * initialise and release bracket the record's life, and the constructor and destructor go through
 * them. The name and the database exit are only pointed to, so release forgets them without
 * freeing. load reads the flags in the order save wrote them.
 */
#include "runtime/X_LevelRuntimeExit.h"

#include "messages/X_SavedNumbers.h"

#include "O_ChunkVersions.h"
#include "O_MemoryFile.h"

X_LevelRuntimeExit::X_LevelRuntimeExit(const std::os* name, X_LevelDBImportExit* dbExit)
{
    initialise(name, dbExit);
}

X_LevelRuntimeExit::~X_LevelRuntimeExit()
{
    release();
}

void X_LevelRuntimeExit::initialise(const std::os* name, X_LevelDBImportExit* dbExit)
{
    // A second initialise starts from an emptied record; on the first, release returns at once.
    release();
    m_initialised = true;
    m_enabled = true;
    m_aiActivationEnabled = true;
    m_name = name;
    m_dbExit = dbExit;
}

void X_LevelRuntimeExit::release()
{
    if (!m_initialised) {
        return;
    }
    m_initialised = false;
    m_enabled = false;
    m_aiActivationEnabled = false;
    m_name = nullptr;
    m_dbExit = nullptr;
}

void X_LevelRuntimeExit::save(O_MemoryFile& file) const
{
    file.createChunk(kChunk, kChunkVersion);
    file << m_enabled << m_aiActivationEnabled;
    file.closeChunk();
}

void X_LevelRuntimeExit::load(O_MemoryFile& file)
{
    const unsigned version =
        O_ChunkVersions::range(1, kChunkVersion).open<O_MemoryFileException_WrongChunk>(file, kChunk, "exit chunk");
    // Both values first: a short chunk must leave the flags as they were.
    X_SavedValues<O_MemoryFileException_WrongChunk> values(file, "exit chunk");
    const bool enabled = values.readFlag("enabled flag");
    bool aiActivation = m_aiActivationEnabled;
    // A version 1 chunk has no second flag, so the exit keeps its present one.
    if (version >= 2) {
        aiActivation = values.readFlag("AI-activation flag");
    }
    file.skipChunk();
    m_enabled = enabled;
    m_aiActivationEnabled = aiActivation;
}
