/*
 * Reads disk files either whole into a byte container or piece by piece through a buffered stream,
 * and switches the working directory for an object's lifetime. Both ways of reading resolve the
 * name through an O_File, raise if that fails, then open a descriptor that must be a regular file
 * and whose status gives the size. The whole-file functions close that descriptor themselves;
 * O_FileStream hands it to a stdio stream closed by its destructor.
 */
#include "O_File.h"

#include "O_FileLoad.h"
#include "O_System.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Why a name that did not resolve cannot be read: "file not found" unless the path exists in a form that
// cannot be opened (a symbolic link loop, a folder without permission). Always raises.
[[noreturn]] void raiseUnresolved(const char* shown, const char* name, const O_File& files)
{
    struct stat st;
    const std::string path = files.getFullPathName(name);
    // errno is meaningful only once stat has failed, hence the order of the tests.
    if (!path.empty() && ::stat(path.c_str(), &st) != 0 && errno != ENOENT && errno != ENOTDIR) {
        O_Exception::raise<O_FileException_ReadFailed>("%s: cannot open: %s", shown, std::strerror(errno));
    }
    O_Exception::raise<O_FileException_NotFound>("%s: file not found", shown);
}

// A descriptor of a regular file, its status in st. The open never blocks, so a FIFO or a device in a file's
// place is refused instead of hanging the program; reads of a regular file are never short for lack of data anyway.
int openRegularFile(const char* shown, const std::string& path, struct stat& st)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        O_Exception::raise<O_FileException_ReadFailed>("%s: cannot open: %s", shown, std::strerror(errno));
    }
    // The status comes from the open descriptor, not the path, so the file checked is the one read
    // even if the path is replaced meanwhile.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        O_Exception::raise<O_FileException_ReadFailed>("%s: not a regular file", shown);
    }
    return fd;
}

} // namespace

namespace {

template <class Bytes> Bytes fileStreamReadWhole(const char* name, const O_File& files)
{
    const char* shown = name ? name : "";
    const std::string path = files.resolveForReading(name);
    if (path.empty()) {
        raiseUnresolved(shown, name, files);
    }
    struct stat st;
    const int fd = openRegularFile(shown, path, st);
    // Every accepted size fits an unsigned; the largest is 4294967294 bytes.
    if (static_cast<unsigned long long>(st.st_size) >= UINT_MAX) {
        ::close(fd);
        O_Exception::raise<O_FileException_ReadFailed>("%s: file larger than 4 GB", shown);
    }
    Bytes bytes(static_cast<std::size_t>(st.st_size));
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // A return of 0 here means the file shrank after its size was taken; errno says nothing
        // then, so the message gives only the counts.
        if (n <= 0) {
            const int error = n < 0 ? errno : 0;
            ::close(fd);
            O_Exception::raise<O_FileException_ReadFailed>("%s: read %zu of %zu bytes%s%s", shown, done, bytes.size(),
                                                           error ? ": " : "", error ? std::strerror(error) : "");
        }
        done += static_cast<std::size_t>(n);
    }
    ::close(fd);
    return bytes;
}

} // namespace

std::vector<unsigned char> o_loadWholeFile(const char* name, const O_File& files)
{
    return fileStreamReadWhole<std::vector<unsigned char>>(name, files);
}

O_FileBytes o_readWholeFile(const char* name, const O_File& files)
{
    return fileStreamReadWhole<O_FileBytes>(name, files);
}

// The old directory is taken in the initialiser, before the body changes it. The working directory
// belongs to the whole process, so other threads see the change too.
O_FileDirectoryChange::O_FileDirectoryChange(const char* directory) : m_previous(File.getCurrentDirectory())
{
    File.changeDirectory(directory);
}

O_FileDirectoryChange::~O_FileDirectoryChange()
{
    if (::chdir(m_previous.c_str()) != 0) {
        Sys.verbose("O_FileDirectoryChange: cannot return to %s\n", m_previous.c_str());
    }
}

O_FileStream::O_FileStream(const char* name, unsigned bufferSize) : m_name(name ? name : "")
{
    const std::string path = File.resolveForReading(name);
    if (path.empty()) {
        raiseUnresolved(m_name.c_str(), name, File);
    }
    struct stat st;
    const int fd = openRegularFile(m_name.c_str(), path, st);
    m_size = static_cast<unsigned long long>(st.st_size);
    // On success the stream owns the descriptor. On failure it is closed by hand, since the
    // destructor of a half-built object never runs.
    if (!(m_file = ::fdopen(fd, "rb"))) {
        ::close(fd);
        O_Exception::raise<O_FileException_ReadFailed>("%s: cannot open: %s", m_name.c_str(), std::strerror(errno));
    }
    // setvbuf must precede any other operation on the stream; 0 keeps the library's default
    // buffer.
    if (bufferSize > 0) {
        std::setvbuf(m_file, nullptr, _IOFBF, bufferSize);
    }
}

O_FileStream::~O_FileStream()
{
    std::fclose(m_file);
}

// At the end of the file this returns fewer bytes than asked, down to 0; only a stream error
// raises.
unsigned O_FileStream::read(void* destination, unsigned bytes)
{
    const std::size_t n = std::fread(destination, 1, bytes, m_file);
    if (n < bytes && std::ferror(m_file)) {
        O_Exception::raise<O_FileException_ReadFailed>("%s: read failed after %zu bytes", m_name.c_str(), n);
    }
    return static_cast<unsigned>(n);
}

void O_FileStream::seek(unsigned long long position)
{
    // A position above off_t's range would turn negative in the cast. One past the end of the file
    // is accepted, and the next read returns 0.
    if (position > static_cast<unsigned long long>(std::numeric_limits<off_t>::max()) ||
        ::fseeko(m_file, static_cast<off_t>(position), SEEK_SET) != 0) {
        O_Exception::raise<O_FileException_ReadFailed>("%s: cannot move to byte %llu", m_name.c_str(), position);
    }
}
