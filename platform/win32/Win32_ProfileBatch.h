#pragma once

// Groups the registry's writes. Each write on its own replaces its profile file whole, flushed to disk; saving a
// few hundred settings that way costs a few hundred file replacements. While a batch lives, the profile files it
// touches are read once and held in memory: queries answer from there, writes change only the copy, and when
// the outermost batch ends each file that changed is replaced once (temporary file, flush, rename). A process
// killed inside a batch loses that batch's writes but never leaves a half-written file; exit() inside a batch
// still writes them. Batches nest. The registry is used from one thread.

class Win32_ProfileBatch
{
public:
    Win32_ProfileBatch();
    // Ends the batch unless end() already did.
    ~Win32_ProfileBatch();
    Win32_ProfileBatch(const Win32_ProfileBatch&) = delete;
    Win32_ProfileBatch& operator=(const Win32_ProfileBatch&) = delete;

    // Ends the batch; the outermost one writes what the batch changed. False when a file could not be written:
    // the reason went to Sys.verbose and that file keeps its old contents. An inner batch, or a second call,
    // answers true.
    bool end();

    // Whether a batch is open.
    static bool isOpen();

private:
    bool m_open = true;
};
