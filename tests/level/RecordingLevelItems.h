#pragma once

// A level-item service for the level's tests, benchmark and fuzzer: it places nothing, writes down what the level
// asks of it, and saves the names of the items it was given as one chunk of its own.

#include "weapons/X_LevelItemInterface.h"

#include "O_Exception.h"
#include "O_MemoryFile.h"
#include "O_String.h"

#include <vector>

namespace leveltest {

class RecordingLevelItems final : public X_LevelItemInterface
{
public:
    static constexpr unsigned kChunk = 0x4C49;

    struct Placed
    {
        std::os name;
        X_LevelRuntimeRoom* room = nullptr;
        M_Matrix4x3Template<float> transform;
        std::os placementName;
    };

    const X_SharedDBLevelItem* checkCreateLevelItem(const X_LevelItemMessage_CreateLevelItem&) override
    {
        O_Exception::raise<X_LevelItemException_MissingLevelItem>("RecordingLevelItems: no definitions");
    }
    void createLevelItem(const X_LevelItemMessage_CreateLevelItem&, X_LevelRuntimeRoom*,
                         const M_Vector3Template<float>&, const M_Matrix4x3Template<float>&) override
    {}
    void setFirstRoom(X_LevelRuntimeRoom* room) override { firstRoom = room; }
    void createPlacedItem(const std::os& name, X_LevelRuntimeRoom* room, const M_Matrix4x3Template<float>& transform,
                          const std::os& placementName) override
    {
        if (name == missingDefinition) {
            O_Exception::raise<X_LevelItemException_MissingLevelItem>(
                "X_LevelItem: Level item \"%s\" not defined in sharedDB", name.c_str());
        }
        placed.push_back({name, room, transform, placementName});
    }
    void releaseAll() override
    {
        ++releases;
        placed.clear();
    }
    void save(O_MemoryFile& file) override
    {
        file.createChunk(kChunk, 1);
        file << static_cast<int>(placed.size());
        for (const Placed& item : placed) {
            file << item.placementName;
        }
        file.closeChunk();
    }
    // Reads the whole chunk before it changes what it holds.
    void load(O_MemoryFile& file, X_LevelRuntimeRoomContainer&) override
    {
        O_MemoryFile::Chunk chunk;
        file.openChunk(chunk, kChunk);
        std::vector<std::os> names(file.readCount(4, "level items"));
        for (std::os& name : names) {
            file >> name;
        }
        chunk.skipChunk();
        loaded = names;
    }

    void removeLostItems() override {}
    void setActivator(X_LevelRuntimeObjectBase*) override {}
    void trimAllPools() override {}
    void trimPools() override {}
    void dump() override {}

    // A definition the service acts as if the shared database lacked it.
    std::os missingDefinition;
    X_LevelRuntimeRoom* firstRoom = nullptr;
    std::vector<Placed> placed;
    std::vector<std::os> loaded;
    int releases = 0;
};

} // namespace leveltest
