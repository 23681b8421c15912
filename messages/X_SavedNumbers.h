#pragma once

// The test the readers of save games and of the level's generated files put their numbers to: a value that is not a
// number, infinite or beyond anything a level holds never came from a running game, and read back it would poison
// every later frame (an enemy's aim at a player standing at not-a-number). A time, ratio, count or index has a
// narrower range of its own. Each reader refuses a value outside its range with its own exception, and a value its
// chunk ends before as a chunk of another layout; either names the file, the chunk and the value's byte, and the
// object it reads into stays as it was.

#include "O_Exception.h"
#include "O_MemoryFile.h"
#include "O_String.h"

#include <cmath>
#include <initializer_list>
#include <optional>

// The span a saved float must lie in, both ends taken; not a number lies in none.
struct X_SavedRange
{
    float lowest;
    float highest;

    bool holds(float value) const { return value >= lowest && value <= highest; }
};

class X_SavedNumbers
{
public:
    // Metres, metres per second: no level reaches a thousand kilometres.
    static constexpr float kLargest = 1.0e6f;

    // Positions, distances, speeds, angles, and times that may run either way of zero.
    static constexpr X_SavedRange kAnywhere{-kLargest, kLargest};
    // Durations, ages, countdowns and other amounts that never fall below zero.
    static constexpr X_SavedRange kNotNegative{0.0f, kLargest};
    // Ratios, blend weights, visibilities and fades.
    static constexpr X_SavedRange kFraction{0.0f, 1.0f};

    // Not a number fails the test.
    static bool isSane(float value) { return std::fabs(value) <= kLargest; }

    // The first value that fails the test, in the order given; none when all pass.
    static std::optional<float> firstInsane(std::initializer_list<float> values)
    {
        for (const float value : values) {
            if (!isSane(value)) {
                return value;
            }
        }
        return std::nullopt;
    }

    // "<file>: <subject>: <what> at byte <at> holds <value>, expected <lowest> to <highest>"
    static std::os refusal(const O_MemoryFile& file, const char* subject, const char* what, unsigned at, float value,
                           X_SavedRange range);
    static std::os refusal(const O_MemoryFile& file, const char* subject, const char* what, unsigned at, long long value,
                           long long lowest, long long highest);
    // "<file>: <subject>: <what> at byte <at> names "<name, escaped>", <lacking>"
    static std::os nameRefusal(const O_MemoryFile& file, const char* subject, const char* what, unsigned at,
                               const std::os& name, const char* lacking);
    // "<file>: <subject>: <what> at byte <at> does not fit in the <left> bytes left"
    static std::os shortRefusal(const O_MemoryFile& file, const char* subject, const char* what, unsigned at,
                                unsigned left);
};

// The values of one chunk as its reader reads them, each refused with the reader's exception class E unless it lies
// in its range. A value the chunk (or the file) ends before is refused as O_MemoryFileException_WrongChunk, the
// class the readers refuse a chunk of another layout with (those that wrap the memory file's refusals in a class of
// their own wrap this one too), never as the memory file's O_MemoryFileException_ShortRead, whose text names
// neither the chunk nor the value. The subject names the chunk as the reader's other refusals do ("player camera
// chunk").
//
//     X_SavedValues<X_LevelRuntimeCameraException_BadValue> values(file, "player camera chunk");
//     values.read(ratio, "distance ratio", X_SavedNumbers::kFraction);
template <class E> class X_SavedValues
{
public:
    X_SavedValues(O_MemoryFile& file, const char* subject) : m_file(file), m_subject(subject) {}

    void read(float& value, const char* what, X_SavedRange range = X_SavedNumbers::kAnywhere)
    {
        const unsigned at = m_file.getPosition();
        float read = 0.0f;
        whole(at, what, [&] { m_file >> read; });
        check(at, read, what, range);
        value = read;
    }
    void read(M_Vector2Template<float>& value, const char* what, X_SavedRange range = X_SavedNumbers::kAnywhere)
    {
        M_Vector2Template<float> v;
        read(v.x, what, range);
        read(v.y, what, range);
        value = v;
    }
    void read(M_Vector3Template<float>& value, const char* what, X_SavedRange range = X_SavedNumbers::kAnywhere)
    {
        M_Vector3Template<float> v;
        read(v.x, what, range);
        read(v.y, what, range);
        read(v.z, what, range);
        value = v;
    }
    void read(M_Vector4Template<float>& value, const char* what, X_SavedRange range = X_SavedNumbers::kAnywhere)
    {
        M_Vector4Template<float> v;
        read(v.x, what, range);
        read(v.y, what, range);
        read(v.z, what, range);
        read(v.w, what, range);
        value = v;
    }
    void read(M_Matrix3Template<float>& value, const char* what, X_SavedRange range = X_SavedNumbers::kAnywhere)
    {
        M_Matrix3Template<float> m;
        for (M_Vector3Template<float>& row : m.row) {
            read(row, what, range);
        }
        value = m;
    }
    // The rotation's rows and the translation, each within range.
    void read(M_Matrix4x3Template<float>& value, const char* what, X_SavedRange range = X_SavedNumbers::kAnywhere)
    {
        M_Matrix4x3Template<float> m;
        read(m.R, what, range);
        read(m.t, what, range);
        value = m;
    }
    void read(int& value, const char* what, int lowest, int highest)
    {
        const unsigned at = m_file.getPosition();
        int read = 0;
        whole(at, what, [&] { m_file >> read; });
        check(at, read, what, lowest, highest);
        value = read;
    }
    void read(unsigned& value, const char* what, unsigned lowest, unsigned highest)
    {
        const unsigned at = m_file.getPosition();
        unsigned read = 0;
        whole(at, what, [&] { m_file >> read; });
        if (read < lowest || read > highest) {
            O_Exception::raiseText<E>(
                X_SavedNumbers::refusal(m_file, m_subject, what, at, read, lowest, highest).c_str());
        }
        value = read;
    }

    // A flag: the game writes one byte holding 0 or 1; any other byte came from no running game (a forged save, or
    // another layout read as this one) and is refused as a number out of its range.
    bool readFlag(const char* what)
    {
        const unsigned at = m_file.getPosition();
        unsigned char byte = 0;
        whole(at, what, [&] { m_file >> byte; });
        check(at, static_cast<int>(byte), what, 0, 1);
        return byte != 0;
    }

    // A name the object keeps, looked up where it is read: known(name) answers whether the level the save loads
    // into, or the content the game has, holds something of that name. A name that finds nothing came from no game
    // played on this content (a forged save, or one made before the level was changed): kept, it would stand for
    // nothing, and the next save would write it back. The refusal ends with lacking ("which the level lacks").
    template <class Known>
    std::os readName(const char* what, Known&& known, const char* lacking = "which the level lacks")
    {
        const unsigned at = m_file.getPosition();
        std::os name;
        whole(at, what, [&] { m_file.readString(name); });
        checkName(at, name, what, known(name), lacking);
        return name;
    }
    // A name read earlier from byte at (the byte of its length) and looked up by the caller.
    void checkName(unsigned at, const std::os& name, const char* what, bool known,
                   const char* lacking = "which the level lacks") const
    {
        if (!known) {
            O_Exception::raiseText<E>(X_SavedNumbers::nameRefusal(m_file, m_subject, what, at, name, lacking).c_str());
        }
    }

    // A value read earlier from byte at.
    void check(unsigned at, float value, const char* what, X_SavedRange range = X_SavedNumbers::kAnywhere) const
    {
        if (!range.holds(value)) {
            O_Exception::raiseText<E>(X_SavedNumbers::refusal(m_file, m_subject, what, at, value, range).c_str());
        }
    }
    void check(unsigned at, int value, const char* what, int lowest, int highest) const
    {
        if (value < lowest || value > highest) {
            O_Exception::raiseText<E>(
                X_SavedNumbers::refusal(m_file, m_subject, what, at, value, lowest, highest).c_str());
        }
    }

    O_MemoryFile& file() const { return m_file; }

private:
    template <class Read> void whole(unsigned at, const char* what, Read&& read)
    {
        const unsigned left = m_file.getBytesLeft();
        try {
            read();
        } catch (O_MemoryFileException_ShortRead*) {
            O_Exception::raiseText<O_MemoryFileException_WrongChunk>(
                X_SavedNumbers::shortRefusal(m_file, m_subject, what, at, left).c_str());
        }
    }

    O_MemoryFile& m_file;
    const char* m_subject;
};
