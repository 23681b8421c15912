#pragma once

// The root of every record of the level database: it reads and writes itself in the form the level file
// holds it and can print itself for debugging. Records that look other records up also carry the level
// they belong to (X_LevelDBLevelPointerImplementation).

class O_MemoryFile;
class X_LevelDBLevel;

class X_LevelDBObjectBase
{
public:
    X_LevelDBObjectBase() = default;
    virtual ~X_LevelDBObjectBase() = default;
    X_LevelDBObjectBase(const X_LevelDBObjectBase&) = delete;
    X_LevelDBObjectBase& operator=(const X_LevelDBObjectBase&) = delete;

    // Failures: the memory file's exceptions and X_LevelDBException_*, naming the file.
    virtual void read(O_MemoryFile& f) = 0;
    virtual void write(O_MemoryFile& f) = 0;
    // The import forms read and then build what the game needs at load time.
    virtual void load(O_MemoryFile& f) { read(f); }
    virtual void save(O_MemoryFile& f) { write(f); }
    // Prints through the verbose output.
    virtual void dump() {}
};

class X_LevelDBLevelPointerImplementation
{
public:
    X_LevelDBLevelPointerImplementation() = default;
    explicit X_LevelDBLevelPointerImplementation(X_LevelDBLevel* level) : m_level(level) {}

    X_LevelDBLevel* getLevel() const { return m_level; }
    void setLevel(X_LevelDBLevel* level) { m_level = level; }

private:
    X_LevelDBLevel* m_level = nullptr; // the owning level; null until set
};
