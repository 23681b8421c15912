/*
 * Keeps a file's bytes in memory and reads or writes them at one shared position, as little-endian
 * values and nested chunks with a 12-byte header of id, version and body size. Writing goes
 * through put, which grows the buffer; createChunk and closeChunk must pair up, as the size is
 * filled in only on closing. Reading goes through take, which refuses to pass limit(); openChunk
 * pushes a frame and skipChunk leaves it. A peek is remembered so that a skipChunk right after it
 * passes the peeked chunk, and moving the position cancels it. The stream operators at the end
 * build on these methods, each reader mirroring its writer.
 */
#include "O_MemoryFile.h"

#include "O_File.h"
#include "O_FileLoad.h"
#include "O_System.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <utility>

namespace {
constexpr std::size_t kHeaderSize = 12;
constexpr const char* kUnnamed = "(memory file)";

// Explicit byte order: the files are little-endian whatever the host is.
unsigned getLE32(const unsigned char* p)
{
    // Each byte is widened to unsigned before its shift; as a promoted int, a top byte of 0x80 or
    // more would not fit when shifted by 24. The bytes 78 56 34 12 give 0x12345678.
    return static_cast<unsigned>(p[0]) | static_cast<unsigned>(p[1]) << 8 | static_cast<unsigned>(p[2]) << 16 |
           static_cast<unsigned>(p[3]) << 24;
}

void putLE32(unsigned char* p, unsigned v)
{
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
    p[2] = static_cast<unsigned char>(v >> 16);
    p[3] = static_cast<unsigned char>(v >> 24);
}

// Copies the bit pattern, as a pointer cast would break the aliasing rules; float and unsigned
// must be the same size.
unsigned floatBits(float f)
{
    unsigned u;
    std::memcpy(&u, &f, sizeof u);
    return u;
}

float bitsFloat(unsigned u)
{
    float f;
    std::memcpy(&f, &u, sizeof f);
    return f;
}
} // namespace

int O_MemoryFile::sm_defaultAccessMethod = 0;

// Looks at the child header at the current position without moving. The result is an empty handle
// if the position lies outside this chunk's body or at its end. A valid child is also noted in
// m_peek, so the file's own skipChunk can step over it.
O_MemoryFile::Chunk O_MemoryFile::Chunk::peekChunk() const
{
    if (!m_file) {
        return {};
    }
    O_MemoryFile& f = *m_file;
    if (f.m_position < m_start + kHeaderSize || f.m_position > m_end) {
        return {};
    }
    // The nearer end wins: a chunk opened inside this one may set a tighter limit than m_end.
    const std::size_t bound = m_end < f.limit() ? m_end : f.limit();
    Chunk c = f.readHeader(bound, false, 0);
    if (c.isValid()) {
        f.m_peek = {true, f.m_position, c.m_end, f.m_frames.size()};
    }
    return c;
}

// Jumps to this chunk's end from anywhere between its header and its end, and does nothing
// elsewhere. It works for a chunk that was only peeked as well as for an opened one.
void O_MemoryFile::Chunk::skipChunk() const
{
    if (!m_file) {
        return;
    }
    O_MemoryFile& f = *m_file;
    if (f.m_position < m_start || f.m_position > m_end) {
        return;
    }
    // Drops this chunk's frame and those nested in it. With frames starting at 0, 12 and 24 and
    // m_start 12, only the one at 0 remains.
    while (!f.m_frames.empty() && f.m_frames.back().start >= m_start) {
        f.m_frames.pop_back();
    }
    f.m_position = m_end;
    f.m_peek.pending = false;
}

O_MemoryFile::O_MemoryFile(unsigned initialSize) : m_name(kUnnamed)
{
    // Reserves room only; the file starts empty.
    m_data.reserve(initialSize);
}

O_MemoryFile::O_MemoryFile(const char* fileName) : m_name(kUnnamed)
{
    construct(fileName, sm_defaultAccessMethod);
}

// Copies the bytes, so the caller's buffer may go away afterwards.
O_MemoryFile::O_MemoryFile(const void* data, unsigned size)
    : m_data(static_cast<const unsigned char*>(data), static_cast<const unsigned char*>(data) + size), m_name(kUnnamed)
{}

O_MemoryFile::~O_MemoryFile() = default;

void O_MemoryFile::construct(const char* fileName, int /*accessMethod*/)
{
    // Loaded before the old contents are dropped, so a file that cannot be read leaves this object
    // as it was.
    std::vector<unsigned char> bytes = o_loadWholeFile(fileName);
    destruct();
    m_data = std::move(bytes);
    m_name = fileName;
}

// Back to an empty, unnamed file with no chunks open for reading or writing. The float, flag and
// string logs stay attached.
void O_MemoryFile::destruct()
{
    m_data = {};
    m_position = 0;
    m_frames.clear();
    m_created.clear();
    m_peek = {};
    m_name = kUnnamed;
}

void O_MemoryFile::setDefaultAccessMethod(int method)
{
    sm_defaultAccessMethod = method;
}

int O_MemoryFile::getDefaultAccessMethod()
{
    return sm_defaultAccessMethod;
}

std::os O_MemoryFile::inChunk() const
{
    if (m_frames.empty()) {
        return {};
    }
    char text[32];
    std::snprintf(text, sizeof text, " in chunk 0x%X", m_frames.back().id);
    return text;
}

unsigned O_MemoryFile::getBytesLeft() const
{
    const std::size_t end = limit();
    // A position beyond the limit counts as nothing left; the plain difference would wrap to a
    // huge number.
    return m_position < end ? static_cast<unsigned>(end - m_position) : 0;
}

// A relative seek inside an open chunk must stay within its body, both ends included: with a frame
// from 100 to 150 and the position at 120, an offset of -8 reaches 112, the first body byte, and
// -9 raises. Seeks from the beginning or the end may go anywhere in the file. A refused seek
// changes nothing.
void O_MemoryFile::seek(int offset, int mode)
{
    long long base = 0;
    std::size_t low = 0;
    std::size_t high = m_data.size();
    if (mode == kSeekCurrent) {
        base = static_cast<long long>(m_position);
        if (!m_frames.empty()) {
            low = m_frames.back().start + kHeaderSize;
            high = m_frames.back().end;
        }
    } else if (mode == kSeekEnd) {
        base = static_cast<long long>(m_data.size());
    } else if (mode != kSeekBegin) {
        O_Exception::raise<O_MemoryFileException_BadSeek>("%s: unknown seek mode %d", m_name.c_str(), mode);
    }
    const long long target = base + offset;
    if (target < static_cast<long long>(low) || target > static_cast<long long>(high)) {
        O_Exception::raise<O_MemoryFileException_BadSeek>("%s: seek to byte %lld outside bytes %zu to %zu%s",
                                                          m_name.c_str(), target, low, high, inChunk().c_str());
    }
    // An absolute seek may land outside the open chunks, so their frames are dropped and the
    // reader has to open chunks again.
    if (mode != kSeekCurrent) {
        m_frames.clear();
    }
    m_position = static_cast<std::size_t>(target);
    m_peek.pending = false;
}

// Checks the bound before moving, so a refused read leaves the position alone. The pointer leads
// into the buffer and holds only until the buffer next grows or is replaced.
const unsigned char* O_MemoryFile::take(std::size_t bytes, const char* what)
{
    const std::size_t left = getBytesLeft();
    if (bytes > left) {
        O_Exception::raise<O_MemoryFileException_ShortRead>(
            "%s: short read: %s needs %zu bytes at byte %zu, %zu left%s", m_name.c_str(), what, bytes, m_position, left,
            inChunk().c_str());
    }
    const unsigned char* p = m_data.data() + m_position;
    m_position += bytes;
    m_peek.pending = false;
    return p;
}

// Makes room at the position and returns where to write. Existing bytes are overwritten and only
// the part past the end extends the file: 12 bytes at position 12 of a 20-byte file overwrite 8
// and add 4. The pointer is good only until the next growth.
unsigned char* O_MemoryFile::put(std::size_t bytes)
{
    // Compared with the room left, not as a sum, so a huge count cannot overflow.
    if (bytes > UINT_MAX - m_position) {
        O_Exception::raise<O_MemoryFileException_BadSeek>("%s: a memory file cannot grow past 4 GB", m_name.c_str());
    }
    const std::size_t needed = m_position + bytes;
    if (needed > m_data.size()) {
        if (needed > m_data.capacity()) {
            // At least doubles the capacity so that many small writes do not each reallocate: from
            // 100 bytes, a need of 101 reserves 200 and a need of 500 reserves 500.
            m_data.reserve(needed > 2 * m_data.capacity() ? needed : 2 * m_data.capacity());
        }
        m_data.resize(needed);
    }
    unsigned char* p = m_data.data() + m_position;
    m_position += bytes;
    m_peek.pending = false;
    return p;
}

void O_MemoryFile::read(void* destination, unsigned bytes)
{
    const unsigned char* p = take(bytes, "block");
    // With no bytes the pointers may be null, which memcpy does not allow even for a length of 0.
    if (bytes > 0) {
        std::memcpy(destination, p, bytes);
    }
}

void O_MemoryFile::write(const void* source, unsigned bytes)
{
    unsigned char* p = put(bytes);
    if (bytes > 0) {
        std::memcpy(p, source, bytes);
    }
}

void O_MemoryFile::writeU32(unsigned value)
{
    putLE32(put(4), value);
}

void O_MemoryFile::writeFloat(float value)
{
    // The log gets the offset of the value's first byte, so it has to be filled before the write
    // moves the position.
    if (m_floatLog) {
        m_floatLog->push_back(getPosition());
    }
    writeU32(floatBits(value));
}

void O_MemoryFile::writeFlag(bool value)
{
    if (m_flagLog) {
        m_flagLog->push_back(getPosition());
    }
    writeU8(value ? 1 : 0);
}

unsigned O_MemoryFile::readU32(const char* what)
{
    return getLE32(take(4, what));
}

void O_MemoryFile::writeU8(unsigned char value)
{
    *put(1) = value;
}

unsigned char O_MemoryFile::readU8(const char* what)
{
    return *take(1, what);
}

// Stores a 32-bit length and then the bytes, with no terminator, so embedded zeros survive. The
// log entry is the offset of the length, not of the text.
void O_MemoryFile::writeString(const char* text, std::size_t length)
{
    if (length > UINT_MAX) {
        O_Exception::raise<O_MemoryFileException_BadSeek>("%s: a string longer than 4 GB", m_name.c_str());
    }
    if (m_stringLog) {
        m_stringLog->push_back(getPosition());
    }
    writeU32(static_cast<unsigned>(length));
    write(text, static_cast<unsigned>(length));
}

void O_MemoryFile::readString(std::os& text)
{
    const std::size_t at = m_position;
    const unsigned length = readU32("string length");
    const std::size_t left = getBytesLeft();
    if (length > left) {
        // Back to the length field, so a refused string leaves the position where the call found
        // it.
        m_position = at;
        O_Exception::raise<O_MemoryFileException_ShortRead>(
            "%s: short read: string of %u bytes at byte %zu, %zu left%s", m_name.c_str(), length, at, left,
            inChunk().c_str());
    }
    const unsigned char* p = take(length, "string");
    text.assign(reinterpret_cast<const char*>(p), length);
}

// Reads a list's length and refuses one that the remaining bytes cannot hold, before the caller
// allocates for it. With 40 bytes left and elements of at least 4, a count of 10 passes and 11
// raises. A minimum of 0 turns the check off.
unsigned O_MemoryFile::readCount(unsigned minimumElementSize, const char* what)
{
    const std::size_t at = m_position;
    const unsigned count = readU32("count");
    const std::size_t left = getBytesLeft();
    // Dividing avoids the overflow that count times minimumElementSize could have.
    if (minimumElementSize > 0 && count > left / minimumElementSize) {
        m_position = at;
        O_Exception::raise<O_MemoryFileException_ShortRead>(
            "%s: short read: a list of %u %s at byte %zu cannot fit in the %zu bytes left%s", m_name.c_str(), count,
            what, at, left, inChunk().c_str());
    }
    return count;
}

void O_MemoryFile::readTag(int tag)
{
    const std::size_t at = m_position;
    const int found = static_cast<int>(readU32("tag"));
    if (found != tag) {
        // A wrong tag is not consumed.
        m_position = at;
        O_Exception::raise<O_MemoryFileException_WrongTag>("%s: tag %d expected at byte %zu, found %d%s",
                                                           m_name.c_str(), tag, at, found, inChunk().c_str());
    }
}

void O_MemoryFile::writeTag(int tag)
{
    writeU32(static_cast<unsigned>(tag));
}

// Remembers where the header starts and writes a size of 0, which closeChunk replaces. Chunks may
// nest; the innermost closes first.
void O_MemoryFile::createChunk(unsigned id, unsigned version)
{
    m_created.push_back(m_position);
    unsigned char* p = put(kHeaderSize);
    putLE32(p, id);
    putLE32(p + 4, version);
    putLE32(p + 8, 0);
}

void O_MemoryFile::closeChunk()
{
    if (m_created.empty()) {
        O_Exception::raise<O_MemoryFileException_BadSeek>("%s: closeChunk without createChunk", m_name.c_str());
    }
    const std::size_t header = m_created.back();
    // The size below would wrap if the writer had moved back before the body.
    if (m_position < header + kHeaderSize) {
        O_Exception::raise<O_MemoryFileException_BadSeek>("%s: chunk at byte %zu closed before its body",
                                                          m_name.c_str(), header);
    }
    m_created.pop_back();
    // The body ends at the current position, not at the end of the data, so a writer that moved
    // back must return before closing. A header at 100 closed at position 132 gets 20 written at
    // byte 108.
    putLE32(m_data.data() + header + 8, static_cast<unsigned>(m_position - header - kHeaderSize));
}

// Decodes and checks the header at the position without moving it. At the bound, opening raises
// while peeking returns an empty handle; a cut-off header or a body that overruns the bound raises
// in both cases.
O_MemoryFile::Chunk O_MemoryFile::readHeader(std::size_t bound, bool forOpen, unsigned expectedId)
{
    const std::size_t at = m_position;
    const std::size_t left = at < bound ? bound - at : 0;
    if (left == 0 && forOpen) {
        char end[40] = "the end of the file";
        if (!m_frames.empty()) {
            std::snprintf(end, sizeof end, "the end of chunk 0x%X", m_frames.back().id);
        }
        O_Exception::raise<O_MemoryFileException_WrongChunk>("%s: chunk 0x%X expected at byte %zu, found %s",
                                                             m_name.c_str(), expectedId, at, end);
    }
    if (left == 0) {
        return {};
    }
    if (left < kHeaderSize) {
        O_Exception::raise<O_MemoryFileException_ShortRead>(
            "%s: short read: chunk header needs %zu bytes at byte %zu, %zu left%s", m_name.c_str(), kHeaderSize, at,
            left, inChunk().c_str());
    }
    const unsigned char* p = m_data.data() + at;
    Chunk c;
    c.m_id = getLE32(p);
    c.m_version = getLE32(p + 4);
    const unsigned size = getLE32(p + 8);
    // Tested before the size, so another chunk in this place is reported as the wrong chunk and
    // not as a short read.
    if (forOpen && c.m_id != expectedId) {
        O_Exception::raise<O_MemoryFileException_WrongChunk>("%s: chunk 0x%X expected at byte %zu, found 0x%X%s",
                                                             m_name.c_str(), expectedId, at, c.m_id, inChunk().c_str());
    }
    // The header check above keeps this subtraction from wrapping. With 50 bytes left, a body may
    // hold up to 38.
    if (size > left - kHeaderSize) {
        O_Exception::raise<O_MemoryFileException_ShortRead>(
            "%s: short read: chunk 0x%X at byte %zu holds %u bytes, %zu left%s", m_name.c_str(), c.m_id, at, size,
            left - kHeaderSize, inChunk().c_str());
    }
    // The handle points back to this object and must not be used after it is gone.
    c.m_file = this;
    c.m_start = at;
    c.m_end = at + kHeaderSize + size;
    return c;
}

unsigned O_MemoryFile::openChunk(unsigned id)
{
    Chunk c;
    return openChunk(c, id);
}

unsigned O_MemoryFile::openChunk(Chunk& chunk, unsigned id)
{
    // Every check happens here, before any state changes, so a refused open leaves the frames, the
    // position and the caller's handle untouched.
    Chunk c = readHeader(limit(), true, id);
    m_frames.push_back({c.m_id, c.m_version, c.m_start, c.m_end});
    m_position = c.m_start + kHeaderSize;
    m_peek.pending = false;
    chunk = c;
    return c.m_version;
}

// The innermost open chunk's version; 0 can mean either that no chunk is open or that its version
// is 0.
unsigned O_MemoryFile::getVersion() const
{
    return m_frames.empty() ? 0 : m_frames.back().version;
}

O_MemoryFile::Chunk O_MemoryFile::peekChunk()
{
    Chunk c = readHeader(limit(), false, 0);
    if (c.isValid()) {
        m_peek = {true, m_position, c.m_end, m_frames.size()};
    }
    return c;
}

// Has two meanings: right after a peek it steps over the peeked chunk, otherwise it leaves the
// innermost open chunk, read to its end or not. With neither it does nothing. Reading a body to
// its end does not close the chunk, so this call is still needed.
void O_MemoryFile::skipChunk()
{
    // Position and depth must both match, so a peek made in another place or at another nesting
    // level is not used.
    if (m_peek.pending && m_peek.at == m_position && m_peek.depth == m_frames.size()) {
        m_position = m_peek.end;
    } else if (!m_frames.empty()) {
        m_position = m_frames.back().end;
        m_frames.pop_back();
    }
    m_peek.pending = false;
}

int O_MemoryFile::save(const char* fileName)
{
    // An open chunk still has 0 in its size field, so the saved file would be unreadable.
    if (!m_created.empty()) {
        Sys.verbose("O_MemoryFile: %s not saved: %zu chunks still open\n", fileName ? fileName : "", m_created.size());
        return 0;
    }
    if (!File.save(fileName, m_data.data(), static_cast<unsigned>(m_data.size()))) {
        return 0;
    }
    // Renamed only after a successful save, so later error messages name the file on disk.
    m_name = fileName;
    return 1;
}

O_MemoryFile& operator<<(O_MemoryFile& f, int value)
{
    f.writeU32(static_cast<unsigned>(value));
    return f;
}

O_MemoryFile& operator<<(O_MemoryFile& f, unsigned value)
{
    f.writeU32(value);
    return f;
}

O_MemoryFile& operator<<(O_MemoryFile& f, float value)
{
    f.writeFloat(value);
    return f;
}

O_MemoryFile& operator<<(O_MemoryFile& f, bool value)
{
    f.writeFlag(value);
    return f;
}

O_MemoryFile& operator<<(O_MemoryFile& f, unsigned char value)
{
    f.writeU8(value);
    return f;
}

O_MemoryFile& operator<<(O_MemoryFile& f, const std::os& value)
{
    f.writeString(value.data(), value.size());
    return f;
}

O_MemoryFile& operator<<(O_MemoryFile& f, const char* value)
{
    // Null is written as an empty string and cannot be told from one when read back.
    const char* text = value ? value : "";
    f.writeString(text, std::strlen(text));
    return f;
}

// A tag, a count, then the strings: "ab" and "" take 4 + 4 + 6 + 4 = 18 bytes.
O_MemoryFile& operator<<(O_MemoryFile& f, const std::ov<std::os>& value)
{
    f.writeTag(O_MemoryFile::kTagList);
    f << static_cast<int>(value.size());
    for (const std::os& s : value) {
        f << s;
    }
    return f;
}

O_MemoryFile& operator<<(O_MemoryFile& f, const M_Vector2Template<float>& value)
{
    return f << value.x << value.y;
}

O_MemoryFile& operator<<(O_MemoryFile& f, const M_Vector3Template<float>& value)
{
    return f << value.x << value.y << value.z;
}

O_MemoryFile& operator<<(O_MemoryFile& f, const M_Vector4Template<float>& value)
{
    return f << value.x << value.y << value.z << value.w;
}

O_MemoryFile& operator<<(O_MemoryFile& f, const M_Matrix3Template<float>& value)
{
    return f << value.row[0] << value.row[1] << value.row[2];
}

// The reader takes R and then t as well; the order is part of the format.
O_MemoryFile& operator<<(O_MemoryFile& f, const M_Matrix4x3Template<float>& value)
{
    return f << value.R << value.t;
}

O_MemoryFile& operator>>(O_MemoryFile& f, int& value)
{
    value = static_cast<int>(f.readU32("int"));
    return f;
}

O_MemoryFile& operator>>(O_MemoryFile& f, unsigned& value)
{
    value = f.readU32("unsigned");
    return f;
}

O_MemoryFile& operator>>(O_MemoryFile& f, float& value)
{
    value = bitsFloat(f.readU32("float"));
    return f;
}

O_MemoryFile& operator>>(O_MemoryFile& f, bool& value)
{
    // The writer stores 0 or 1, but any other non-zero byte also reads as true.
    value = f.readU8("bool") != 0;
    return f;
}

O_MemoryFile& operator>>(O_MemoryFile& f, unsigned char& value)
{
    value = f.readU8("unsigned char");
    return f;
}

O_MemoryFile& operator>>(O_MemoryFile& f, std::os& value)
{
    f.readString(value);
    return f;
}

O_MemoryFile& operator>>(O_MemoryFile& f, std::ov<std::os>& value)
{
    f.readTag(O_MemoryFile::kTagList);
    // Even an empty string takes 4 bytes for its length, so that is the least an element needs.
    const unsigned count = f.readCount(4, "strings");
    std::ov<std::os> read(count);
    for (std::os& s : read) {
        f >> s;
    }
    // Swapped in only once every string has been read, so a failure leaves the caller's list
    // unchanged.
    value.swap(read);
    return f;
}

// Vectors and matrices are read into a temporary first, so a short read leaves the destination unchanged.
O_MemoryFile& operator>>(O_MemoryFile& f, M_Vector2Template<float>& value)
{
    // Only the destination is protected: the position stays after the components already read.
    M_Vector2Template<float> v;
    f >> v.x >> v.y;
    value = v;
    return f;
}

O_MemoryFile& operator>>(O_MemoryFile& f, M_Vector3Template<float>& value)
{
    M_Vector3Template<float> v;
    f >> v.x >> v.y >> v.z;
    value = v;
    return f;
}

O_MemoryFile& operator>>(O_MemoryFile& f, M_Vector4Template<float>& value)
{
    M_Vector4Template<float> v;
    f >> v.x >> v.y >> v.z >> v.w;
    value = v;
    return f;
}

O_MemoryFile& operator>>(O_MemoryFile& f, M_Matrix3Template<float>& value)
{
    M_Matrix3Template<float> m;
    f >> m.row[0] >> m.row[1] >> m.row[2];
    value = m;
    return f;
}

O_MemoryFile& operator>>(O_MemoryFile& f, M_Matrix4x3Template<float>& value)
{
    M_Matrix4x3Template<float> m;
    f >> m.R >> m.t;
    value = m;
    return f;
}
