#pragma once

// A growable byte file in memory with nested, versioned chunks: the container of levels, keyframe files, AI
// networks, particle files and save games. Values are raw little-endian (docs/memory-file-format.md); a
// chunk header is identifier, version and byte size. Every short read, wrong tag and unexpected chunk throws
// this family's exception naming the file and the byte offset; nothing is ever read past the data.

#include "O_Exception.h"
#include "O_String.h"

#include "M_Matrix3Template.h"
#include "M_Matrix4x3Template.h"
#include "M_Vector2Template.h"
#include "M_Vector3Template.h"
#include "M_Vector4Template.h"

#include <cstddef>
#include <vector>

class O_MemoryFileException : public O_Exception
{
};
// Fewer bytes left (in the file or the open chunk) than a value, string, list or chunk needs.
class O_MemoryFileException_ShortRead final : public O_MemoryFileException
{
};
class O_MemoryFileException_WrongChunk final : public O_MemoryFileException
{
};
class O_MemoryFileException_WrongTag final : public O_MemoryFileException
{
};
// A seek outside the data or the open chunk, or a chunk closed that was never created.
class O_MemoryFileException_BadSeek final : public O_MemoryFileException
{
};

class O_MemoryFile
{
public:
    // Type tags written before compound values.
    static constexpr int kTagList = 28;
    static constexpr int kTagTable = 31;
    static constexpr int kTagSecondTable = 37;

    // seek modes
    static constexpr int kSeekBegin = 0;
    static constexpr int kSeekCurrent = 1;
    static constexpr int kSeekEnd = 2;

    // A chunk found by peekChunk or opened by openChunk: a position in the file, not a copy of its bytes.
    class Chunk
    {
    public:
        Chunk() = default;

        unsigned getID() const { return m_id; }
        unsigned getVersion() const { return m_version; }
        // False when no chunk followed (the end of the file or of the enclosing chunk).
        bool isValid() const { return m_file != nullptr; }
        O_MemoryFile* getMemoryFile() const { return m_file; }

        // The chunk at the file's position when that lies inside this chunk's body; invalid otherwise.
        Chunk peekChunk() const;
        // Moves behind this chunk's end, closing it and anything opened inside it. Nothing happens when the
        // position has already left the chunk.
        void skipChunk() const;

    private:
        friend class O_MemoryFile;
        O_MemoryFile* m_file = nullptr;
        unsigned m_id = 0;
        unsigned m_version = 0;
        std::size_t m_start = 0; // the header
        std::size_t m_end = 0;   // one past the body
    };

    // An empty file that grows as it is written; initialSize is only the first reservation.
    explicit O_MemoryFile(unsigned initialSize = 8192);
    // Loads the file whole (through O_File's path resolution); throws O_FileException_*.
    explicit O_MemoryFile(const char* fileName);
    // A copy of bytes the caller holds, read like a loaded file.
    O_MemoryFile(const void* data, unsigned size);
    ~O_MemoryFile();
    O_MemoryFile(const O_MemoryFile&) = delete;
    O_MemoryFile& operator=(const O_MemoryFile&) = delete;

    // Replaces the content with the named file, positioned at its start; throws O_FileException_*. The access
    // method is kept for callers that pass one; it changes nothing here.
    void construct(const char* fileName, int accessMethod = 0);
    // Releases the content: the file is empty again.
    void destruct();
    static void setDefaultAccessMethod(int method);
    static int getDefaultAccessMethod();

    // The name given at loading or saving, for error texts; a reader that loaded by a bare name inside a folder
    // may give a fuller one.
    const char* getFilename() const { return m_name.c_str(); }
    void setFilename(const char* name) { m_name = name ? name : ""; }
    unsigned getSize() const { return static_cast<unsigned>(m_data.size()); }
    unsigned getPosition() const { return static_cast<unsigned>(m_position); }
    const unsigned char* getData() const { return m_data.data(); }
    // Bytes left to read in the innermost open chunk, or in the file. Readers bound counts taken from the
    // file by this before they allocate.
    unsigned getBytesLeft() const;

    // kSeekBegin and kSeekEnd are absolute and close every open chunk (a rewind starts a fresh walk);
    // kSeekCurrent moves inside the innermost open chunk. Throws O_MemoryFileException_BadSeek.
    void seek(int offset, int mode);

    // Exactly bytes, or O_MemoryFileException_ShortRead with nothing consumed.
    void read(void* destination, unsigned bytes);
    void write(const void* source, unsigned bytes);

    // A 4-byte int; readTag throws O_MemoryFileException_WrongTag when another value stands there.
    void readTag(int tag);
    void writeTag(int tag);

    // Writing: a header now, its size filled in by the matching closeChunk. Chunks nest.
    void createChunk(unsigned id, unsigned version);
    void closeChunk();

    // Reading: opens the chunk at the position, which must carry this identifier (else
    // O_MemoryFileException_WrongChunk); returns its version. Reads are then bounded by the chunk's end.
    unsigned openChunk(unsigned id);
    unsigned openChunk(Chunk& chunk, unsigned id);
    // Version of the innermost open chunk; 0 when none is open.
    unsigned getVersion() const;
    // The chunk at the position, without moving; invalid at the end of the file or of the open chunk.
    Chunk peekChunk();
    // Right after peekChunk: moves behind the peeked chunk. Otherwise: moves behind the end of the innermost
    // open chunk and closes it, so that reading continues after it (skipping what a newer writer added).
    // With nothing peeked or open it does nothing.
    void skipChunk();

    // Writes the whole content under the name as a temporary file renamed over the target; 1 on success, 0 on
    // failure (the old file, if any, is untouched). Also 0 while a created chunk is still open.
    int save(const char* fileName);

    // The typed values behind the stream operators; each throws O_MemoryFileException_ShortRead.
    void writeU32(unsigned value);
    void writeFloat(float value);
    unsigned readU32(const char* what);
    void writeU8(unsigned char value);
    unsigned char readU8(const char* what);
    void writeFlag(bool value);
    void writeString(const char* text, std::size_t length);
    void readString(std::os& text);
    // A 4-byte count of elements of at least minimumElementSize bytes each, checked against the bytes left.
    unsigned readCount(unsigned minimumElementSize, const char* what);

    // From now on the byte of every float written (alone or in a vector or matrix) is appended to offsets; null
    // stops it. Lets tests and fuzzers forge a file's numbers where they stand. The vector must outlive the logging.
    void logFloatsTo(std::vector<unsigned>* offsets) { m_floatLog = offsets; }
    // The same for the byte of every bool written.
    void logFlagsTo(std::vector<unsigned>* offsets) { m_flagLog = offsets; }
    // The same for every string written: the byte of its 4-byte length, its text following.
    void logStringsTo(std::vector<unsigned>* offsets) { m_stringLog = offsets; }

private:
    struct Frame
    {
        unsigned id;
        unsigned version;
        std::size_t start;
        std::size_t end;
    };
    struct Peek
    {
        bool pending = false;
        std::size_t at = 0; // the position when the chunk was peeked
        std::size_t end = 0;
        std::size_t depth = 0;
    };

    std::size_t limit() const { return m_frames.empty() ? m_data.size() : m_frames.back().end; }
    std::os inChunk() const;
    const unsigned char* take(std::size_t bytes, const char* what);
    unsigned char* put(std::size_t bytes);
    Chunk readHeader(std::size_t bound, bool forOpen, unsigned expectedId);

    std::vector<unsigned char> m_data;
    std::size_t m_position = 0;
    std::vector<Frame> m_frames;        // chunks opened for reading, innermost last
    std::vector<std::size_t> m_created; // header offsets of chunks created for writing, innermost last
    Peek m_peek;
    std::os m_name;
    std::vector<unsigned>* m_floatLog = nullptr; // observed, see logFloatsTo
    std::vector<unsigned>* m_flagLog = nullptr;  // observed, see logFlagsTo
    std::vector<unsigned>* m_stringLog = nullptr; // observed, see logStringsTo

    static int sm_defaultAccessMethod;
};

O_MemoryFile& operator<<(O_MemoryFile& f, int value);
O_MemoryFile& operator<<(O_MemoryFile& f, unsigned value);
O_MemoryFile& operator<<(O_MemoryFile& f, float value);
O_MemoryFile& operator<<(O_MemoryFile& f, bool value);
O_MemoryFile& operator<<(O_MemoryFile& f, unsigned char value);
O_MemoryFile& operator<<(O_MemoryFile& f, const std::os& value);
// Written like a std::os (a text literal would otherwise turn into a bool).
O_MemoryFile& operator<<(O_MemoryFile& f, const char* value);
// Tag 28, the count, then the strings.
O_MemoryFile& operator<<(O_MemoryFile& f, const std::ov<std::os>& value);
O_MemoryFile& operator<<(O_MemoryFile& f, const M_Vector2Template<float>& value);
O_MemoryFile& operator<<(O_MemoryFile& f, const M_Vector3Template<float>& value);
O_MemoryFile& operator<<(O_MemoryFile& f, const M_Vector4Template<float>& value);
O_MemoryFile& operator<<(O_MemoryFile& f, const M_Matrix3Template<float>& value);
O_MemoryFile& operator<<(O_MemoryFile& f, const M_Matrix4x3Template<float>& value);

O_MemoryFile& operator>>(O_MemoryFile& f, int& value);
O_MemoryFile& operator>>(O_MemoryFile& f, unsigned& value);
O_MemoryFile& operator>>(O_MemoryFile& f, float& value);
O_MemoryFile& operator>>(O_MemoryFile& f, bool& value);
O_MemoryFile& operator>>(O_MemoryFile& f, unsigned char& value);
O_MemoryFile& operator>>(O_MemoryFile& f, std::os& value);
O_MemoryFile& operator>>(O_MemoryFile& f, std::ov<std::os>& value);
O_MemoryFile& operator>>(O_MemoryFile& f, M_Vector2Template<float>& value);
O_MemoryFile& operator>>(O_MemoryFile& f, M_Vector3Template<float>& value);
O_MemoryFile& operator>>(O_MemoryFile& f, M_Vector4Template<float>& value);
O_MemoryFile& operator>>(O_MemoryFile& f, M_Matrix3Template<float>& value);
O_MemoryFile& operator>>(O_MemoryFile& f, M_Matrix4x3Template<float>& value);
