#pragma once

// Files and directories for content paths written the Windows way. Every name goes through one resolver: "\\"
// becomes "/", each path component matches the real tree regardless of letter case, and a name that starts
// with "\\" is taken relative to the content root (the working directory at start-up). Reached through the
// global object File; script and memory-file readers open their files through it as well.

#include "O_Exception.h"
#include "O_String.h"

#include <cstdio>
#include <functional>
#include <memory>

class O_FileException : public O_Exception
{
};
class O_FileException_NotFound final : public O_FileException
{
};
class O_FileException_ReadFailed final : public O_FileException
{
};
// A tmpName pattern without exactly one integer field, or one whose names are all taken.
class O_FileException_BadPattern final : public O_FileException
{
};

class O_File
{
public:
    // Where a name was found.
    static constexpr int kNowhere = 0;
    static constexpr int kWorkingTree = 1;
    static constexpr int kSecondRoot = 2;

    O_File();
    ~O_File();
    O_File(const O_File&) = delete;
    O_File& operator=(const O_File&) = delete;

    // True for a file or a directory, in the working tree or the second root.
    bool exists(const char* name) const;
    bool isDirectory(const char* name) const;
    // kNowhere, kWorkingTree or kSecondRoot.
    int where(const char* name) const;

    // The whole file, followed by one extra 0 byte so text can be read as a C string; caller frees it with
    // free(). size receives the byte count (without the extra byte). Throws O_FileException_NotFound or
    // O_FileException_ReadFailed (with the reason: no regular file, a symbolic link loop, no permission ...).
    void* load(const char* name, unsigned* size = nullptr) const;
    void free(void* data) const;
    // Bytes; throws O_FileException_NotFound.
    unsigned size(const char* name) const;

    // Writes the whole file as a temporary beside the target, synced to disk and renamed over it, so the
    // target is either the old or the new file, never a part. 1 on success, 0 on failure (the old file stays).
    // A temporary that an interrupted save of the same file left behind is removed first; one whose writing
    // process still runs is a save in progress and stays.
    int save(const char* name, const void* data, unsigned size);
    // The file from (resolved for reading) written to the name as save writes, read and written a piece at a time
    // so that a file of any size costs the same memory. 1 on success, 0 on failure (the old target stays).
    int copy(const char* from, const char* name);
    // Removes every temporary that interrupted saves left in the folder (only save's own
    // ".<name>.<process>.XXXXXX" files, and ".<name>.XXXXXX" of earlier versions), except those of processes that
    // still run; for start-up. The number removed.
    int removeStaleTemporaries(const char* folder);

    // The process-wide current directory. changeDirectory throws O_FileException_NotFound for a name that is
    // no directory. Prefer O_FileDirectoryChange, which restores the directory on every exit path.
    void changeDirectory(const char* directory);
    std::os getCurrentDirectory() const;

    // The absolute path the name resolves to: existing components spelled as on disk, the rest as written.
    std::os getFullPathName(const char* name) const;
    // How error texts name a file the name resolves to: its path from the content root ("data/..."), or the
    // absolute path for a file outside it.
    std::os getReportName(const char* name) const;
    // Directory part with its trailing "/" ("" for a bare name) and file-name part; only the separators are
    // changed, nothing is looked up.
    std::os getPath(const char* name) const;
    std::os getFilename(const char* name) const;

    // Files (not directories) whose names match the pattern's last component ("*" and "?", any letter case),
    // in the pattern's directory. Names are returned without directory, sorted regardless of case; null at the
    // end. The text stays valid until the next findFirst.
    const char* findFirst(const char* pattern);
    const char* findNext();

    // The first name of a pattern such as "\\screenshots\\shot%04i.tga" (one integer field, counted from 0)
    // that nothing uses yet, as an absolute path. Throws O_FileException_BadPattern.
    std::os tmpName(const char* pattern) const;

    // There are no archives here: an existing directory becomes a second root with the same layout as the
    // content root, searched for reading after the working tree. False when the directory does not exist
    // (the second root is then unchanged).
    bool setSecondaryArchiveSearchPath(const char* path);
    bool getArchiveHandling() const;
    void setArchiveHandling(bool enabled);

    // The directory names starting with "\\" are taken relative to; the working directory at start-up unless
    // set (tests). Throws O_FileException_NotFound for a name that is no directory.
    void setContentRoot(const char* directory);
    std::os getContentRoot() const;

    // The absolute path to open the name for reading (working tree first, then the second root), or "" when
    // the name exists nowhere; location receives where it was found.
    std::os resolveForReading(const char* name, int* location = nullptr) const;

private:
    // What save and copy share: write fills a temporary beside the name's target (false on failure), which then
    // replaces the target.
    int replace(const char* name, const std::function<bool(int descriptor)>& write);

    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

extern O_File File;

// Changes the current directory for its lifetime and restores the previous one on every exit path. Throws
// O_FileException_NotFound when the directory does not exist (nothing is changed then).
class O_FileDirectoryChange
{
public:
    explicit O_FileDirectoryChange(const char* directory);
    ~O_FileDirectoryChange();
    O_FileDirectoryChange(const O_FileDirectoryChange&) = delete;
    O_FileDirectoryChange& operator=(const O_FileDirectoryChange&) = delete;

private:
    std::os m_previous;
};

// Sequential reading of the start of a file without loading all of it.
class O_FileStream
{
public:
    // Throws O_FileException_NotFound, or O_FileException_ReadFailed for what is no regular file or cannot be
    // opened.
    O_FileStream(const char* name, unsigned bufferSize);
    ~O_FileStream();
    O_FileStream(const O_FileStream&) = delete;
    O_FileStream& operator=(const O_FileStream&) = delete;

    // Bytes read; fewer than asked only at the end of the file. Throws O_FileException_ReadFailed.
    unsigned read(void* destination, unsigned bytes);
    // Moves to the byte at position, which reading goes on from; at or past the end, reads give nothing. Throws
    // O_FileException_ReadFailed.
    void seek(unsigned long long position);
    // The file's size in bytes when it was opened.
    unsigned long long getSize() const { return m_size; }

private:
    std::os m_name;
    std::FILE* m_file = nullptr;
    unsigned long long m_size = 0;
};
