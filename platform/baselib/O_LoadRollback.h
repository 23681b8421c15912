#pragma once

// The one way a load that reads into an object in place is undone when it is refused half-way: a snapshot of the
// object taken before the load, put back unless the load commits. A reader that reads whole into a record of its
// own and assigns it once needs none.
//
//     O_LoadRollback rollback([this](O_MemoryFile& f) { save(f); }, [this](O_MemoryFile& f) { load(f); });
//     readInPlace(file); // may throw: the scope's end puts the object back as it saved itself
//     rollback.commit();

#include <functional>
#include <memory>

class O_MemoryFile;

class O_LoadRollback
{
public:
    // The snapshot is what the object's own save writes, now; putting it back reads it through its own load.
    O_LoadRollback(const std::function<void(O_MemoryFile&)>& save, std::function<void(O_MemoryFile&)> load);
    // Any other snapshot: restore puts the object back as it is now (a copy the caller captured, say).
    explicit O_LoadRollback(std::function<void()> restore);
    // Puts the object back unless the load committed or it was put back already. Never throws: a snapshot that
    // cannot be read back is a broken invariant, reported on the verbose output.
    ~O_LoadRollback();
    O_LoadRollback(const O_LoadRollback&) = delete;
    O_LoadRollback& operator=(const O_LoadRollback&) = delete;

    // The load went through: nothing is put back.
    void commit() { m_done = true; }
    // Puts the object back now, once. Called from a catch handler, the text and cause of the exception it handles
    // survive the reading back, which may raise and catch one of the same class (whose one instance holds them); the
    // destructor cannot see the exception passing through, so a restore that may raise inside belongs in the handler.
    // A snapshot that cannot be read back is reported on the verbose output and answers false, the object left as the
    // failed read left it: the refusal being handled goes on, never the read-back's own. Only an exception that is no
    // O_Exception leaves it.
    bool restore();

private:
    std::unique_ptr<O_MemoryFile> m_snapshot;
    std::function<void(O_MemoryFile&)> m_load;
    std::function<void()> m_restore;
    bool m_done = false;
};
