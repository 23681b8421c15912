#pragma once

// The versions of a memory-file chunk that a reader takes, and the refusal of every other. Every reader of a
// versioned chunk opens it through here, so another version is refused with one text naming the file, the byte,
// the version found and the versions read, thrown through the reader's own exception class:
//
//     constexpr O_ChunkVersions kVersions = O_ChunkVersions::range(1, kChunkVersion);
//     const unsigned version = kVersions.open<X_CharacterException_Version>(file, kChunk, "character chunk");

#include "O_Exception.h"
#include "O_MemoryFile.h"
#include "O_String.h"

class O_ChunkVersions
{
public:
    // Where the refusal puts the byte and the version found. Has is the standard text; the others keep the texts
    // that some readers have always given, which players' reports and the tests match as they stand.
    enum class Wording
    {
        Has,         // "<subject> at byte <at> has version <found>"
        Have,        // "<subject> at byte <at> have version <found>" (a plural subject)
        HasAChunkOf, // "<subject> has a chunk of version <found> at byte <at>"
        OfVersion,   // "<subject> at byte <at> of version <found>"
        Unplaced,    // "<subject> of version <found>" (the byte is left out)
    };

    // One version: "version 3".
    static constexpr O_ChunkVersions only(unsigned version) { return {Shape::Only, version, version}; }
    // first to last, both taken: "versions 1 to 4".
    static constexpr O_ChunkVersions range(unsigned first, unsigned last) { return {Shape::Range, first, last}; }
    // 1 to last: "up to version 2".
    static constexpr O_ChunkVersions upTo(unsigned last) { return {Shape::UpTo, 1, last}; }
    // Two versions, whatever lies between: "versions 1 and 3".
    static constexpr O_ChunkVersions either(unsigned first, unsigned second) { return {Shape::Either, first, second}; }

    // The same versions, with a refused chunk closed again and the position put back on its header (the enclosing
    // chunks stay open), for a reader whose caller may look at the chunk anew.
    constexpr O_ChunkVersions rewinding() const
    {
        O_ChunkVersions versions = *this;
        versions.m_rewind = true;
        return versions;
    }

    constexpr bool accepts(unsigned version) const
    {
        if (m_shape == Shape::Either) {
            return version == m_first || version == m_last;
        }
        return version >= m_first && version <= m_last;
    }

    // What this game reads, as the refusal ends: "version 3", "versions 1 to 4", ...
    std::os describe() const;
    // "<file>: <subject> at byte <at> has version <found>, this game reads <describe()>", worded as asked.
    std::os refusal(const O_MemoryFile& file, const char* subject, unsigned at, unsigned found,
                    Wording wording = Wording::Has) const;

    // Opens the chunk id at the file's position and returns its version. Another version throws E with the
    // refusal text; the chunk is then left open, as a failed read inside it would leave it, unless these versions
    // are rewinding().
    template <class E>
    unsigned open(O_MemoryFile& file, unsigned id, const char* subject, Wording wording = Wording::Has) const
    {
        const unsigned at = file.getPosition();
        const unsigned version = file.openChunk(id);
        if (!accepts(version)) {
            refuse<E>(file, at, version, subject, wording);
        }
        return version;
    }
    template <class E>
    unsigned open(O_MemoryFile& file, O_MemoryFile::Chunk& chunk, unsigned id, const char* subject,
                  Wording wording = Wording::Has) const
    {
        const unsigned at = file.getPosition();
        const unsigned version = file.openChunk(chunk, id);
        if (!accepts(version)) {
            refuse<E>(file, at, version, subject, wording);
        }
        return version;
    }
    // For a chunk opened already, whose header stood at byte at.
    template <class E>
    void require(const O_MemoryFile& file, unsigned at, unsigned found, const char* subject,
                 Wording wording = Wording::Has) const
    {
        if (!accepts(found)) {
            O_Exception::raiseText<E>(refusal(file, subject, at, found, wording).c_str());
        }
    }

private:
    // The text is made before the rewind, which closes the chunk the refusal speaks of.
    template <class E>
    [[noreturn]] void refuse(O_MemoryFile& file, unsigned at, unsigned found, const char* subject,
                             Wording wording) const
    {
        const std::os text = refusal(file, subject, at, found, wording);
        if (m_rewind) {
            rewind(file, at);
        }
        O_Exception::raiseText<E>(text.c_str());
    }
    static void rewind(O_MemoryFile& file, unsigned at);

    enum class Shape
    {
        Only,
        Range,
        UpTo,
        Either,
    };

    constexpr O_ChunkVersions(Shape shape, unsigned first, unsigned last) : m_shape(shape), m_first(first), m_last(last)
    {}

    Shape m_shape;
    unsigned m_first;
    unsigned m_last;
    bool m_rewind = false;
};
