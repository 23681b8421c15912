#pragma once

// Saved camera chunks with one value forged where it stands, and the check that the reader refuses each one naming
// it and leaves its camera as it was: for the tests of the cameras' save readers.

#include "cameras/X_LevelRuntimeCamera.h"
#include "tests/support/MemoryFileBytes.h"

#include "O_MemoryFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <functional>
#include <vector>

namespace cameratest {

// A value no running game writes, put over a saved chunk's bytes from byte at on: a float's four bytes, a flag's one.
struct ChunkForgery
{
    const char* name;
    std::size_t at;
    std::vector<unsigned char> bytes;
    const char* fragment; // a part of the refusal
    // The value stands in a nested chunk: refused as a chunk that cannot be read, the nested one's refusal inside.
    bool nested = false;
};

inline std::vector<unsigned char> bytesOfFloat(float value)
{
    std::vector<unsigned char> bytes(sizeof value);
    std::memcpy(bytes.data(), &value, sizeof value);
    return bytes;
}

// Each forgery of the chunk, read by load, is refused with X_LevelRuntimeCameraException_BadValue (_Version for a
// nested value) naming it, and what save writes afterwards is what it wrote before the first.
inline void expectEachForgeryRefusedUnchanged(const std::vector<unsigned char>& chunk,
                                              const std::vector<ChunkForgery>& forgeries,
                                              const std::function<void(O_MemoryFile&)>& load,
                                              const std::function<void(O_MemoryFile&)>& save)
{
    O_MemoryFile before;
    save(before);
    for (const ChunkForgery& forgery : forgeries) {
        SCOPED_TRACE(forgery.name);
        std::vector<unsigned char> forged = chunk;
        std::copy(forgery.bytes.begin(), forgery.bytes.end(), forged.begin() + static_cast<std::ptrdiff_t>(forgery.at));
        O_MemoryFile file(forged.data(), static_cast<unsigned>(forged.size()));
        try {
            load(file);
            ADD_FAILURE() << "read";
        } catch (X_LevelRuntimeCameraException_BadValue* e) {
            EXPECT_FALSE(forgery.nested) << e->getErrorMessage();
            EXPECT_NE(std::strstr(e->getErrorMessage(), forgery.fragment), nullptr) << e->getErrorMessage();
        } catch (X_LevelRuntimeCameraException_Version* e) {
            EXPECT_TRUE(forgery.nested) << e->getErrorMessage();
            EXPECT_NE(std::strstr(e->getErrorMessage(), forgery.fragment), nullptr) << e->getErrorMessage();
        }
        O_MemoryFile after;
        save(after);
        EXPECT_EQ(bytesOf(after), bytesOf(before)) << "unchanged";
    }
}

} // namespace cameratest
