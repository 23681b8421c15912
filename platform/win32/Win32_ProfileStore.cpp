#include "Win32_ProfileStore.h"

#include "O_Compat.h"
#include "O_System.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <pwd.h>
#include <set>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

namespace fs = std::filesystem;
using Stamp = Win32_ProfileStore::Stamp;

namespace {
// The kernel times a file's change with its coarse clock, which moves a tick (a few milliseconds) at a time: a file
// changed within the last ticks may change again and keep its time.
constexpr std::int64_t kRacyNanoseconds = 20'000'000;

Stamp stampOf(const struct stat& st)
{
    Stamp stamp;
    stamp.kind = S_ISREG(st.st_mode) ? Stamp::Kind::Regular : Stamp::Kind::Other;
    stamp.device = st.st_dev;
    stamp.inode = st.st_ino;
    stamp.size = static_cast<std::uint64_t>(st.st_size);
    stamp.modified = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
    timespec now{};
    clock_gettime(CLOCK_REALTIME_COARSE, &now);
    const std::int64_t nowNanoseconds = static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
    // Only contents go stale; what is not a file is never read, so its report is not repeated.
    stamp.racy = stamp.kind == Stamp::Kind::Regular && stamp.modified > nowNanoseconds - kRacyNanoseconds;
    return stamp;
}

bool isComponent(std::string_view name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
           name.find('\0') == std::string_view::npos;
}

// The entry of dir whose name equals name ignoring case, or dir/name when there is none.
fs::path resolveIgnoringCase(const fs::path& dir, const std::os& name)
{
    std::error_code ec;
    if (fs::exists(dir / name, ec)) {
        return dir / name;
    }
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        if (o_striequal(it->path().filename().string(), name)) {
            return it->path();
        }
    }
    return dir / name;
}

fs::path homeFolder()
{
    if (const char* home = std::getenv("HOME"); home && *home) {
        return home;
    }
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) {
        return pw->pw_dir;
    }
    return fs::current_path();
}

bool writeAll(int fd, const std::os& data)
{
    std::size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

bool fail(const fs::path& file, const char* what, int error)
{
    Sys.verbose("%s: cannot %s the profile: %s\n", file.c_str(), what, std::strerror(error));
    return false;
}

// save()'s temporaries of the file: its name, a dot and the six letters or digits mkstemp fills in. A write
// killed before its rename leaves one behind.
void removeStaleTemporaries(const fs::path& file)
{
    const std::os prefix = file.filename().string() + ".";
    std::error_code ec;
    for (fs::directory_iterator it(file.parent_path(), ec), end; !ec && it != end; it.increment(ec)) {
        const std::os name = it->path().filename().string();
        if (name.size() != prefix.size() + 6 || name.compare(0, prefix.size(), prefix) != 0 ||
            !std::all_of(name.end() - 6, name.end(),
                         [](char c) { return std::isalnum(static_cast<unsigned char>(c)); })) {
            continue;
        }
        std::error_code ignored;
        if (it->symlink_status(ignored).type() == fs::file_type::regular) {
            fs::remove(it->path(), ignored);
        }
    }
}

// The first load of a file in a run sweeps its leftovers once; later loads only read.
void removeStaleTemporariesOnce(const fs::path& file)
{
    static std::mutex mutex;
    static std::set<fs::path> swept;
    const std::lock_guard lock(mutex);
    if (swept.insert(file).second) {
        removeStaleTemporaries(file);
    }
}
} // namespace

bool Win32_ProfileStore::Stamp::isSameVersion(const Stamp& now) const
{
    if (racy || kind != now.kind) {
        return false;
    }
    switch (kind) {
    case Kind::Missing:
        return true;
    case Kind::Unchecked:
        return error == now.error;
    default:
        return device == now.device && inode == now.inode && size == now.size && modified == now.modified;
    }
}

Stamp Win32_ProfileStore::stamp(const fs::path& file)
{
    struct stat st;
    if (::stat(file.c_str(), &st) == 0) {
        return stampOf(st);
    }
    Stamp missing;
    if (errno != ENOENT && errno != ENOTDIR) {
        missing.kind = Stamp::Kind::Unchecked;
        missing.error = errno;
    }
    return missing;
}

fs::path Win32_ProfileStore::folder()
{
    if (const char* dir = std::getenv(kFolderVariable); dir && *dir) {
        return dir;
    }
    // The XDG rule: a relative value is invalid and is ignored.
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg == '/') {
        return xdg;
    }
    return homeFolder() / ".config";
}

bool Win32_ProfileStore::canName(std::string_view company, std::string_view application)
{
    return isComponent(company) && isComponent(application);
}

std::optional<fs::path> Win32_ProfileStore::fileOf(std::string_view company, std::string_view application)
{
    if (!canName(company, application)) {
        return std::nullopt;
    }
    const fs::path companyFolder = resolveIgnoringCase(folder(), std::os(company));
    return resolveIgnoringCase(companyFolder, std::os(application) + ".ini");
}

std::optional<Win32_ProfileFile> Win32_ProfileStore::load(const fs::path& file, Stamp* read)
{
    removeStaleTemporariesOnce(file);
    // Taken before the contents: a change while they are read then shows at the next look.
    if (read) {
        *read = stamp(file);
    }
    // Without blocking: a FIFO in the profile's place must not hang the program in open.
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        if (errno == ENOENT || errno == ENOTDIR) {
            return Win32_ProfileFile();
        }
        fail(file, "read", errno);
        return std::nullopt;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        Sys.verbose("%s: cannot read the profile: not a regular file\n", file.c_str());
        return std::nullopt;
    }
    std::os text;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            const int error = errno;
            ::close(fd);
            fail(file, "read", error);
            return std::nullopt;
        }
        if (n == 0) {
            break;
        }
        text.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return Win32_ProfileFile::parse(text, file.string());
}

bool Win32_ProfileStore::save(const fs::path& file, const Win32_ProfileFile& contents, Stamp* written)
{
    std::error_code ec;
    if (fs::create_directories(file.parent_path(), ec)) {
        ::chmod(file.parent_path().c_str(), 0700);
    }
    if (ec) {
        return fail(file, "create the folder of", ec.value());
    }

    removeStaleTemporaries(file);
    std::os temporary = file.string() + ".XXXXXX";
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0) {
        return fail(file, "create a temporary file for", errno);
    }
    // mkstemp already creates 0600; fchmod keeps that true whatever the umask did.
    // The stamp comes from the temporary itself, which the rename keeps: a stat after the rename could already
    // see another process's replacement.
    struct stat st;
    const bool done =
        ::fchmod(fd, 0600) == 0 && writeAll(fd, contents.serialize()) && ::fsync(fd) == 0 && ::fstat(fd, &st) == 0;
    const int writeError = errno;
    if (::close(fd) != 0 || !done) {
        ::unlink(temporary.c_str());
        return fail(file, "write", done ? errno : writeError);
    }
    if (::rename(temporary.c_str(), file.c_str()) != 0) {
        const int error = errno;
        ::unlink(temporary.c_str());
        return fail(file, "replace", error);
    }
    // The rename is durable only once the folder entry is on disk.
    if (const int dir = ::open(file.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    if (written) {
        *written = stampOf(st);
    }
    return true;
}
