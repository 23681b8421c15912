/*
 * Turns content names, with either separator and in any letter case, into real POSIX paths, and
 * builds loading, saving, searching and directory changes on them. A name to read goes through
 * resolveForReading, which tries resolveWorking and then resolveSecond; both end in resolveFrom,
 * which walks the path and falls back on cached directory listings. Writing resolves in the
 * working tree alone and goes through replace, which fills a temporary and renames it over the
 * target. The two roots, the listings and the current search live in Impl, so findNext goes on
 * with what the last findFirst on the same object collected.
 */
#include "O_File.h"

#include "O_Compat.h"
#include "O_FileLoad.h"
#include "O_System.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

// Constructed during static initialization, which is when the content root takes the working
// directory. Initializers of globals in other source files must not rely on it, since the order
// between source files is not fixed.
O_File File;

namespace {
bool isSeparator(char c)
{
    return c == '/' || c == '\\';
}

// The path's components in order, without the empty ones and "." that name no step.
std::vector<std::string_view> componentsOf(std::string_view relative)
{
    std::vector<std::string_view> components;
    for (std::size_t i = 0; i <= relative.size();) {
        std::size_t j = i;
        while (j < relative.size() && !isSeparator(relative[j])) {
            ++j;
        }
        const std::string_view component = relative.substr(i, j - i);
        i = j + 1;
        if (!component.empty() && component != ".") {
            components.push_back(component);
        }
    }
    return components;
}

std::string joinPath(const std::string& directory, std::string_view name)
{
    std::string p = directory;
    // The root already ends in "/", so "/" and "data" give "/data" and not "//data".
    if (p.empty() || p.back() != '/') {
        p += '/';
    }
    p += name;
    return p;
}

// "/a/b" gives "/a"; "/a" and "/" both give "/", so stepping back never leaves the root.
std::string parentOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos || slash == 0) {
        return "/";
    }
    return path.substr(0, slash);
}

std::string currentDirectory()
{
    std::vector<char> buffer(PATH_MAX);
    while (!::getcwd(buffer.data(), buffer.size())) {
        // ERANGE means only that the buffer is too small, so it is doubled and the call repeated;
        // after any other failure the root stands in.
        if (errno != ERANGE) {
            return "/";
        }
        buffer.resize(buffer.size() * 2);
    }
    return buffer.data();
}

std::string realPath(const std::string& path)
{
    // With a null second argument realpath allocates the result with malloc, hence the std::free
    // below. A path that cannot be resolved comes back unchanged.
    char* r = ::realpath(path.c_str(), nullptr);
    if (!r) {
        return path;
    }
    std::string s = r;
    std::free(r);
    return s;
}

bool isDirectoryPath(const std::string& path)
{
    // stat follows links, so a link to a directory counts as one.
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool isRegularPath(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// save()'s own temporaries: "." + leaf + "." + the writer's process number + "." + the six letters or digits
// mkstemp fills in; a temporary of an earlier version has no process number. An empty leaf matches the temporary
// of any file. writer answers the process number, 0 when there is none.
bool isTemporaryOf(std::string_view entry, std::string_view leaf, pid_t& writer)
{
    constexpr std::size_t kSuffix = 7; // ".XXXXXX"
    writer = 0;
    // The shortest possible entry has nine characters: the dot, one character of a name and the
    // seven of the suffix. This check comes first because the index and the iterators below reach
    // back from the end.
    if (entry.size() < 1 + kSuffix + 1 || entry.front() != '.' || entry[entry.size() - kSuffix] != '.' ||
        !std::all_of(entry.end() - 6, entry.end(), [](char c) {
            return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        })) {
        return false;
    }
    // For ".a.tga.1234.Ab12Cd" (18 characters) middle is the 10 characters "a.tga.1234"; the last
    // dot splits it into the leaf "a.tga" and the writer 1234.
    const std::string_view middle = entry.substr(1, entry.size() - 1 - kSuffix);
    if (middle == leaf) {
        return true;
    }
    const std::size_t dot = middle.rfind('.');
    const std::string_view number = dot == std::string_view::npos ? std::string_view() : middle.substr(dot + 1);
    // Nine digits at most keep the value within a 32-bit process number, and a leading 0 is
    // refused because std::to_string, which writes the number in replace, never produces one.
    const bool numbered = !number.empty() && number.size() <= 9 && number.front() != '0' &&
                          std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (numbered && dot > 0 && (leaf.empty() || middle.substr(0, dot) == leaf)) {
        writer = static_cast<pid_t>(std::atol(std::string(number).c_str()));
        return true;
    }
    // With an empty leaf, a middle without a usable number still counts; writer stays 0, so
    // removeTemporaries has no process to ask about.
    return leaf.empty() && !middle.empty();
}

// Unlinks the temporaries interrupted saves left behind; only regular files, never a link's target. A temporary
// whose writer still runs is another save in progress, of this process or another one: it stays.
int removeTemporaries(const std::string& directory, std::string_view leaf)
{
    int removed = 0;
    DIR* d = ::opendir(directory.c_str());
    if (!d) {
        return 0;
    }
    while (const dirent* e = ::readdir(d)) {
        struct stat st;
        const std::string path = joinPath(directory, e->d_name);
        pid_t writer = 0;
        // Signal 0 delivers nothing and only tests whether the process exists. ESRCH alone proves
        // it gone: a process of another user fails with EPERM and keeps its file. errno must be
        // read directly after kill, before the calls that follow can change it.
        if (isTemporaryOf(e->d_name, leaf, writer) && (writer == 0 || (::kill(writer, 0) != 0 && errno == ESRCH)) &&
            ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::unlink(path.c_str()) == 0) {
            ++removed;
        }
    }
    ::closedir(d);
    return removed;
}

// A directory that cannot be opened gives the same empty list as an empty one. readdir promises no
// order, so the sort is what makes the results repeatable.
std::vector<std::string> listDirectory(const std::string& directory)
{
    std::vector<std::string> names;
    DIR* d = ::opendir(directory.c_str());
    if (!d) {
        return names;
    }
    while (const dirent* e = ::readdir(d)) {
        const std::string_view n = e->d_name;
        if (n != "." && n != "..") {
            names.emplace_back(n);
        }
    }
    ::closedir(d);
    std::sort(names.begin(), names.end());
    return names;
}

// "*" any run of characters, "?" one character, letters in any case. "*.*" means every name, as it does for
// the Windows content these patterns come from.
bool globMatch(std::string_view pattern, std::string_view name)
{
    if (pattern == "*.*") {
        pattern = "*";
    }
    std::size_t p = 0;
    std::size_t n = 0;
    // starP is the last "*" passed and starN the place in the name where its run currently ends.
    // On a mismatch the run grows by one character and matching resumes after the star. "*.tga" on
    // "a.b.tga" matches the first dot, fails on "b" against "t", and goes on until the run is
    // "a.b". Only the last star needs retrying, as the earlier ones already matched with the
    // shortest run.
    std::size_t starP = std::string_view::npos;
    std::size_t starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            starP = p++;
            starN = n;
        } else if (p < pattern.size() && (pattern[p] == '?' || o_asciiLower(static_cast<unsigned char>(pattern[p])) ==
                                                                   o_asciiLower(static_cast<unsigned char>(name[n])))) {
            ++p;
            ++n;
        } else if (starP != std::string_view::npos) {
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    // The name is used up; what is left of the pattern may only be stars, which match nothing at
    // all.
    while (p < pattern.size() && pattern[p] == '*') {
        ++p;
    }
    return p == pattern.size();
}

// Names that differ only in case compare by bytes, so two different names never count as equal and
// their order does not depend on the order they were found in.
bool nameLess(const std::string& a, const std::string& b)
{
    const int c = _stricmp(a.c_str(), b.c_str());
    return c != 0 ? c < 0 : a < b;
}

bool writeAll(int fd, const void* data, std::size_t size)
{
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        // write may take fewer bytes than asked, so the loop goes on from where it stopped. EINTR
        // means a signal came before anything was written, and the same piece is tried again.
        const ssize_t n = ::write(fd, p, size);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// mkstemp creates its file for the owner alone, so replace needs the mode the target should have:
// that of the existing file, or what an ordinary new file would get. A mask of 022 gives 0644.
mode_t newFileMode(const std::string& target)
{
    struct stat st;
    if (::stat(target.c_str(), &st) == 0) {
        return st.st_mode & 07777;
    }
    // umask can be read only by setting it, so it is set to 0 and put back at once.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

} // namespace

struct O_File::Impl
{
    struct Listing
    {
        // The directory's modification time from the stat made before the names were read, so a
        // change during the reading shows as a different time at the next look-up.
        timespec modified{};
        std::vector<std::string> names; // sorted by bytes, so the first of several case variants is stable
    };

    // path is filled in even when exists is false: the components found are spelled as on disk and
    // the rest as written. That is how replace learns where a new file goes.
    struct Resolved
    {
        std::string path;
        bool exists = false;
    };

    // Listings of directories in which a name had to be matched regardless of case. A listing is read again
    // when its directory changed since, and once more before a name is declared missing or a listed name
    // turns out to be gone, so files made or removed by other means are seen at once.
    mutable std::mutex listingMutex;
    mutable std::map<std::string, Listing> listings;

    std::string contentRoot = currentDirectory();
    std::string secondRoot;
    bool archiveHandling = true;

    // The names of the one current search, filled by findFirst; findNext hands out pointers into
    // them, and foundNext is the index of the next one. A second findFirst ends the search before
    // it.
    std::vector<std::string> found;
    std::size_t foundNext = 0;

    bool matchInDirectory(const std::string& directory, std::string_view name, std::string& match) const;
    Resolved resolveFrom(std::string base, std::string_view relative) const;
    Resolved resolveWorking(const char* name) const;
    Resolved resolveSecond(const Resolved& working) const;
    std::string resolveForReading(const char* name, int* location) const;
    void forget(const std::string& directory);
};

// Finds the entry of directory that equals name regardless of case and gives its spelling on disk
// in match, which is left alone on failure. Anything that is no directory gives false, so a path
// that goes on below a plain file ends here.
bool O_File::Impl::matchInDirectory(const std::string& directory, std::string_view name, std::string& match) const
{
    struct stat st;
    if (::stat(directory.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        return false;
    }
    const std::lock_guard lock(listingMutex);
    auto it = listings.find(directory);
    bool fresh = false;
    if (it == listings.end() || it->second.modified.tv_sec != st.st_mtim.tv_sec ||
        it->second.modified.tv_nsec != st.st_mtim.tv_nsec) {
        it = listings.insert_or_assign(directory, Listing{st.st_mtim, listDirectory(directory)}).first;
        fresh = true;
    }
    // The first pass uses the cached names. Only if they were not read during this call are they
    // read again for a second pass; a fresh listing without a match settles it after one.
    for (int pass = 0; pass < 2; ++pass) {
        for (const std::string& n : it->second.names) {
            if (o_striequal(n, name) && ::stat(joinPath(directory, n).c_str(), &st) == 0) {
                match = n;
                return true;
            }
        }
        if (fresh) {
            break;
        }
        it->second.names = listDirectory(directory);
        fresh = true;
    }
    return false;
}

// base is taken to exist and is not checked, so a relative part without components gives base
// itself with exists true. Callers that refuse empty names must check for them on their own.
O_File::Impl::Resolved O_File::Impl::resolveFrom(std::string base, std::string_view relative) const
{
    // Nearly every name is written as it lies on disk: when the whole path exists as written, one look-up
    // finds what the walk below would, which looks up every component on the way. A ".." is left to the walk:
    // it steps back by name, where the system would step back from where a link led.
    const std::vector<std::string_view> components = componentsOf(relative);
    if (!components.empty() && std::find(components.begin(), components.end(), "..") == components.end()) {
        std::string direct = base;
        for (const std::string_view component : components) {
            direct = joinPath(direct, component);
        }
        struct stat st;
        if (::stat(direct.c_str(), &st) == 0) {
            return Resolved{std::move(direct), true};
        }
    }
    Resolved r{std::move(base), true};
    for (const std::string_view component : components) {
        if (component == "..") {
            r.path = parentOf(r.path);
            continue;
        }
        std::string candidate = joinPath(r.path, component);
        // Below a missing component nothing can exist, so the rest is only appended. A later ".."
        // shortens the path again, but exists stays false.
        if (!r.exists) {
            r.path = std::move(candidate);
            continue;
        }
        struct stat st;
        std::string match;
        // The exact spelling goes first, so with both "Data" and "data" on disk each can still be
        // reached by its own name.
        if (::stat(candidate.c_str(), &st) == 0) {
            r.path = std::move(candidate);
        } else if (matchInDirectory(r.path, component, match)) {
            r.path = joinPath(r.path, match);
        } else {
            r.path = std::move(candidate);
            r.exists = false;
        }
    }
    return r;
}

// A leading backslash starts at the content root, a leading "/" at the root of the file system,
// and everything else at the current directory. Null and "" therefore give the current directory,
// marked as existing. The second root is not consulted here.
O_File::Impl::Resolved O_File::Impl::resolveWorking(const char* name) const
{
    std::string_view n = name ? name : "";
    if (!n.empty() && n.front() == '\\') {
        return resolveFrom(contentRoot, n.substr(1));
    }
    if (!n.empty() && n.front() == '/') {
        return resolveFrom("/", n.substr(1));
    }
    return resolveFrom(currentDirectory(), n);
}

// The same place below the second root as the working-tree path has below the content root.
O_File::Impl::Resolved O_File::Impl::resolveSecond(const Resolved& working) const
{
    if (!archiveHandling || secondRoot.empty()) {
        return {};
    }
    const std::string& p = working.path;
    std::string_view relative;
    if (p == contentRoot) {
        // The character after the prefix must be a separator, or "/game2/a" would count as lying
        // below "/game". A content root of "/" already ends in its separator and needs no such
        // test.
        relative = "";
    } else if (p.size() > contentRoot.size() && p.compare(0, contentRoot.size(), contentRoot) == 0 &&
               (p[contentRoot.size()] == '/' || contentRoot == "/")) {
        relative = std::string_view(p).substr(contentRoot.size());
    } else {
        return {};
    }
    return resolveFrom(secondRoot, relative);
}

std::string O_File::Impl::resolveForReading(const char* name, int* location) const
{
    // Needed because resolveWorking would turn an empty name into the current directory and report
    // it as found.
    if (!name || !*name) {
        if (location) {
            *location = kNowhere;
        }
        return {};
    }
    Resolved r = resolveWorking(name);
    int where = kNowhere;
    if (r.exists) {
        where = kWorkingTree;
    } else if (Resolved s = resolveSecond(r); s.exists) {
        r = std::move(s);
        where = kSecondRoot;
    }
    if (location) {
        *location = where;
    }
    return where == kNowhere ? std::string() : r.path;
}

void O_File::Impl::forget(const std::string& directory)
{
    const std::lock_guard lock(listingMutex);
    listings.erase(directory);
}

O_File::O_File() : m_impl(std::make_unique<Impl>())
{}

// Defined here because destroying the unique_ptr needs the complete Impl, which the header only
// declares.
O_File::~O_File() = default;

bool O_File::exists(const char* name) const
{
    return where(name) != kNowhere;
}

bool O_File::isDirectory(const char* name) const
{
    const std::string p = m_impl->resolveForReading(name, nullptr);
    return !p.empty() && isDirectoryPath(p);
}

int O_File::where(const char* name) const
{
    int location = kNowhere;
    m_impl->resolveForReading(name, &location);
    return location;
}

std::os O_File::resolveForReading(const char* name, int* location) const
{
    return m_impl->resolveForReading(name, location);
}

void* O_File::load(const char* name, unsigned* size) const
{
    // Read before the buffer is allocated, so an exception from the read leaves nothing to free.
    std::vector<unsigned char> bytes = o_loadWholeFile(name, *this);
    char* data = new char[bytes.size() + 1];
    // An empty file has no bytes to copy from: memcpy must not see the null of an empty vector.
    if (!bytes.empty()) {
        std::memcpy(data, bytes.data(), bytes.size());
    }
    data[bytes.size()] = '\0';
    if (size) {
        *size = static_cast<unsigned>(bytes.size());
    }
    return data;
}

void O_File::free(void* data) const
{
    // Matches the new char[] in load; memory from any other source must not come here.
    delete[] static_cast<char*>(data);
}

unsigned O_File::size(const char* name) const
{
    const std::string p = m_impl->resolveForReading(name, nullptr);
    struct stat st;
    // A directory is reported as not found too, since it has no size as a file.
    if (p.empty() || ::stat(p.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        O_Exception::raise<O_FileException_NotFound>("%s: file not found", name ? name : "");
    }
    // The result is an unsigned, so a size above UINT_MAX would be cut off; 4294967295 bytes is
    // the largest that passes.
    if (static_cast<unsigned long long>(st.st_size) > UINT_MAX) {
        O_Exception::raise<O_FileException_ReadFailed>("%s: file larger than 4 GB", name);
    }
    return static_cast<unsigned>(st.st_size);
}

int O_File::save(const char* name, const void* data, unsigned size)
{
    return replace(name, [&](int fd) { return size == 0 || writeAll(fd, data, size); });
}

int O_File::copy(const char* from, const char* name)
{
    // Opened before replace runs, so a source that cannot be opened creates no temporary and
    // leaves the target alone.
    std::unique_ptr<O_FileStream> source;
    try {
        source = std::make_unique<O_FileStream>(from, 0);
    } catch (O_Exception* e) {
        Sys.verbose("O_File: cannot copy to %s: %s\n", name ? name : "", e->getErrorMessage());
        return 0;
    }
    return replace(name, [&](int fd) {
        std::vector<unsigned char> piece(64 * 1024);
        // An exception must not leave this function: replace closes the descriptor and unlinks the
        // temporary only after write has returned, so a failed read becomes false here.
        try {
            for (unsigned n = source->read(piece.data(), static_cast<unsigned>(piece.size())); n > 0;
                 n = source->read(piece.data(), static_cast<unsigned>(piece.size()))) {
                if (!writeAll(fd, piece.data(), n)) {
                    return false;
                }
            }
        } catch (O_Exception* e) {
            Sys.verbose("O_File: cannot copy to %s: %s\n", name ? name : "", e->getErrorMessage());
            return false;
        }
        return true;
    });
}

// The order carries the guarantee: fill the temporary, set its mode, sync it, close it, and only
// then rename it over the target. A failure before the rename leaves the old file in place and
// removes the temporary. A missing folder is not created.
int O_File::replace(const char* name, const std::function<bool(int descriptor)>& write)
{
    // Resolved regardless of case, so saving "FOO.TGA" over an existing "foo.tga" replaces that
    // file instead of adding a second one beside it.
    const std::string target = m_impl->resolveWorking(name).path;
    const std::string directory = parentOf(target);
    if (!name || !*name || !isDirectoryPath(directory)) {
        Sys.verbose("O_File: cannot save %s: no such folder\n", name ? name : "");
        return 0;
    }
    // Checked up front, because rename cannot put a file in the place of a directory and the
    // content would be written for nothing.
    if (isDirectoryPath(target)) {
        Sys.verbose("O_File: cannot save %s: a folder stands in its place\n", name);
        return 0;
    }
    const std::string leaf = target.substr(target.rfind('/') + 1);
    // A write killed before its rename left its temporary; the next write of the file clears it away.
    removeTemporaries(directory, leaf);
    // Made in the target's own folder, since rename works only within one file system. The process
    // number is what lets removeTemporaries spare a save that is still running.
    std::string temporary = joinPath(directory, "." + leaf + "." + std::to_string(::getpid()) + ".XXXXXX");
    // mkstemp writes the chosen letters into the string itself, so temporary holds the real name
    // from here on.
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0) {
        Sys.verbose("O_File: cannot save %s: %s\n", name, std::strerror(errno));
        return 0;
    }
    // fsync comes before the rename, so that after a crash the target's name does not lead to
    // content that never reached the disk.
    bool ok = write(fd) && ::fchmod(fd, newFileMode(target)) == 0 && ::fsync(fd) == 0;
    // close stands on the left so that it runs even when ok is already false; otherwise a failed
    // write would leak the descriptor.
    ok = (::close(fd) == 0) && ok;
    ok = ok && ::rename(temporary.c_str(), target.c_str()) == 0;
    if (!ok) {
        Sys.verbose("O_File: cannot save %s: %s\n", name, std::strerror(errno));
        ::unlink(temporary.c_str());
        return 0;
    }
    // The rename itself reaches the disk only with the folder's entry.
    if (const int dirFd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY); dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    // Two changes in quick succession can leave the folder with the same modification time, so the
    // cached listing is dropped rather than left to the time comparison.
    m_impl->forget(directory);
    return 1;
}

int O_File::removeStaleTemporaries(const char* folder)
{
    const std::string directory = m_impl->resolveWorking(folder).path;
    if (!folder || !*folder || !isDirectoryPath(directory)) {
        return 0;
    }
    // The empty leaf makes isTemporaryOf accept the temporaries of every file in the folder.
    const int removed = removeTemporaries(directory, "");
    if (removed > 0) {
        m_impl->forget(directory);
    }
    return removed;
}

// The directory may also be found in the second root. The change holds for the whole process, so
// from then on every name without a leading separator resolves from the new place.
void O_File::changeDirectory(const char* directory)
{
    const std::string p = m_impl->resolveForReading(directory, nullptr);
    if (p.empty() || !isDirectoryPath(p) || ::chdir(p.c_str()) != 0) {
        O_Exception::raise<O_FileException_NotFound>("%s: no such directory", directory ? directory : "");
    }
}

std::os O_File::getCurrentDirectory() const
{
    return currentDirectory();
}

// A name found nowhere falls back to its place in the working tree, which is where save would
// create it.
std::os O_File::getFullPathName(const char* name) const
{
    std::string p = m_impl->resolveForReading(name, nullptr);
    return p.empty() ? m_impl->resolveWorking(name).path : p;
}

std::os O_File::getReportName(const char* name) const
{
    const std::filesystem::path full = getFullPathName(name).c_str();
    const std::filesystem::path relative = full.lexically_relative(m_impl->contentRoot);
    // A first component ".." means the file lies outside the content root. With the root "/game",
    // "/game/data/a.tga" gives "data/a.tga", while "/mod/a.tga" would give "../mod/a.tga" and is
    // reported as the absolute path.
    if (relative.empty() || *relative.begin() == "..") {
        return full.generic_string().c_str();
    }
    return relative.generic_string().c_str();
}

// "a\\b\\c.tga" gives "a/b/" here and "c.tga" from getFilename; joined, the two make the whole
// name again with its separators changed.
std::os O_File::getPath(const char* name) const
{
    std::string p = name ? name : "";
    std::replace(p.begin(), p.end(), '\\', '/');
    const std::size_t slash = p.rfind('/');
    return slash == std::string::npos ? std::string() : p.substr(0, slash + 1);
}

std::os O_File::getFilename(const char* name) const
{
    std::string p = name ? name : "";
    std::replace(p.begin(), p.end(), '\\', '/');
    const std::size_t slash = p.rfind('/');
    return slash == std::string::npos ? p : p.substr(slash + 1);
}

const char* O_File::findFirst(const char* pattern)
{
    Impl& m = *m_impl;
    m.found.clear();
    m.foundNext = 0;
    const std::string_view p = pattern ? pattern : "";
    // cut ends just after the last separator: "\\data\\*.tga" splits into the directory "\\data\\"
    // and the glob "*.tga". Without a separator the directory part is empty and the current
    // directory is searched.
    std::size_t cut = p.size();
    while (cut > 0 && !isSeparator(p[cut - 1])) {
        --cut;
    }
    const std::string directoryPart(p.substr(0, cut));
    const std::string_view glob = p.substr(cut);

    const Impl::Resolved working = m.resolveWorking(directoryPart.c_str());
    const auto collect = [&](const Impl::Resolved& where, bool skipKnown) {
        if (!where.exists) {
            return;
        }
        // Names before this index came from the working tree. Only they hide a name of the second
        // root, just as the working tree wins in resolveForReading; this is why the working tree
        // must be collected first.
        const std::size_t known = m.found.size();
        for (const std::string& n : listDirectory(where.path)) {
            if (!globMatch(glob, n) || !isRegularPath(joinPath(where.path, n))) {
                continue;
            }
            const auto same = [&](const std::string& k) { return o_striequal(k, n); };
            if (skipKnown && std::any_of(m.found.begin(), m.found.begin() + static_cast<long>(known), same)) {
                continue;
            }
            m.found.push_back(n);
        }
    };
    collect(working, false);
    collect(m.resolveSecond(working), true);
    std::sort(m.found.begin(), m.found.end(), nameLess);
    return findNext();
}

// Gives null before any findFirst, and again on each call after the last name.
const char* O_File::findNext()
{
    Impl& m = *m_impl;
    return m.foundNext < m.found.size() ? m.found[m.foundNext++].c_str() : nullptr;
}

// Parses the pattern by hand instead of passing it to snprintf, so a stray conversion cannot read
// arguments that are not there. "shot%04i.tga" gives the prefix "shot", zero padding, width 4 and
// the suffix ".tga", and so "shot0000.tga" as the first candidate. The file is not created, so the
// same name comes back until something uses it.
std::os O_File::tmpName(const char* pattern) const
{
    const std::string_view p = pattern ? pattern : "";
    std::string prefix;
    std::string suffix;
    int width = 0;
    bool zeroPad = false;
    int fields = 0;
    for (std::size_t i = 0; i < p.size(); ++i) {
        std::string& out = fields == 0 ? prefix : suffix;
        if (p[i] != '%') {
            out += p[i];
            continue;
        }
        if (i + 1 < p.size() && p[i + 1] == '%') {
            out += '%';
            ++i;
            continue;
        }
        std::size_t j = i + 1;
        zeroPad = j < p.size() && p[j] == '0';
        width = 0;
        // The limit on width stops the loop before a long row of digits could overflow it.
        while (j < p.size() && p[j] >= '0' && p[j] <= '9' && width < 100) {
            width = width * 10 + (p[j++] - '0');
        }
        // A width of 32 at most keeps the formatted number within the 48 characters of the buffer
        // below. A malformed field sets fields to -1, which the count check after the loop
        // rejects.
        if (j >= p.size() || std::strchr("diu", p[j]) == nullptr || width > 32) {
            fields = -1;
            break;
        }
        ++fields;
        i = j;
    }
    if (fields != 1) {
        O_Exception::raise<O_FileException_BadPattern>("%s: a name pattern needs exactly one integer field",
                                                       pattern ? pattern : "");
    }
    for (int n = 0; n < 1000000; ++n) {
        char number[48];
        std::snprintf(number, sizeof number, zeroPad ? "%0*d" : "%*d", width, n);
        const std::string candidate = prefix + number + suffix;
        // Both roots are asked, so a file in the second root also makes its name count as taken.
        if (where(candidate.c_str()) == kNowhere) {
            return getFullPathName(candidate.c_str());
        }
    }
    O_Exception::raise<O_FileException_BadPattern>("%s: every name of the pattern is taken", pattern);
}

bool O_File::setSecondaryArchiveSearchPath(const char* path)
{
    const Impl::Resolved r = m_impl->resolveWorking(path);
    // Null and "" need their own test because resolveWorking answers them with the current
    // directory, which exists.
    if (!path || !*path || !r.exists || !isDirectoryPath(r.path)) {
        return false;
    }
    m_impl->secondRoot = realPath(r.path);
    return true;
}

bool O_File::getArchiveHandling() const
{
    return m_impl->archiveHandling;
}

void O_File::setArchiveHandling(bool enabled)
{
    // Turning this off only makes resolveSecond give nothing; the second root is kept and is
    // searched again once this is turned back on.
    m_impl->archiveHandling = enabled;
}

// A name with a leading backslash is resolved below the present content root, and null or ""
// selects the current directory.
void O_File::setContentRoot(const char* directory)
{
    const Impl::Resolved r = m_impl->resolveWorking(directory);
    if (!r.exists || !isDirectoryPath(r.path)) {
        O_Exception::raise<O_FileException_NotFound>("%s: no such directory", directory ? directory : "");
    }
    // Links are resolved because getcwd gives a path without them: resolveSecond compares the
    // content root as a text prefix, which would fail for relative names if the root still
    // contained a link.
    m_impl->contentRoot = realPath(r.path);
}

std::os O_File::getContentRoot() const
{
    return m_impl->contentRoot;
}
