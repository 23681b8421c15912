#pragma once

// A one-room level in memory with the dynamic box "Door.DO" (its machine "Door") and its animations "Open" and
// "Close", loaded through the importer, for the runtime chunk fuzzer and its seeds: a dynamic object's chunk is
// read by an object built from its level. Header only, so that both programs take it without a library.

#include "runtime/X_LevelRuntimeRoom.h"
#include "scripting/X_LevelRuntimeDynamicObject.h"
#include "tools/levelwriter/WorldDesc.h"

#include "leveldb/X_LevelDBDynamicMesh.h"
#include "levelimport/X_LevelDBImportLevel.h"

#include "O_MemoryFile.h"

#include <memory>

namespace fuzzseeds {

class DoorLevel
{
public:
    DoorLevel()
    {
        using V3 = levelwriter::V3;
        levelwriter::WorldDesc desc;
        const int room = desc.addRoom("A");
        desc.addBox(room, {0, 0, 0}, {10, 10, 10});
        desc.addDynamicBox(room, "Door", {5, 1, 5}, {0.5f, 1.0f, 0.5f});
        levelwriter::WrittenWorld written = desc.write();
        levelwriter::DynamicMeshDesc& mesh = written.level.dynamicMeshes.front();
        const levelwriter::M43 closed = mesh.object.transform;
        levelwriter::M43 open = closed;
        open.t = closed.t + V3(2, 0, 0);
        const auto animation = [](const char* key, const levelwriter::M43& from, const levelwriter::M43& to) {
            levelwriter::AnimationDesc a;
            a.key = key;
            a.duration = 2.0f;
            a.start = from;
            a.end = to;
            a.pathCurve.samples = {{0.0f}, {2.0f}};
            return a;
        };
        mesh.animations = {animation("Close", open, closed), animation("Open", closed, open)};
        O_MemoryFile out;
        levelwriter::writeImportLevel(out, written.level, written.geometry);
        O_MemoryFile in(out.getData(), out.getSize());
        m_level = std::make_unique<X_LevelDBImportLevel>();
        m_level->load(in);
        m_rooms.build(m_level.get(), {0, 1, 0});
    }

    void build(X_LevelRuntimeDynamicObject& door)
    {
        X_LevelDBDynamicMesh* mesh = m_level->getDynamicMeshContainer()->find(std::os("Door.DO"));
        door.init("Door.DO", mesh, m_rooms.getRoom(mesh->getRoomIndex()), nullptr, nullptr, nullptr, nullptr, 1.0f);
    }

    X_LevelRuntimeRoomContainer& rooms() { return m_rooms; }

private:
    std::unique_ptr<X_LevelDBImportLevel> m_level;
    X_LevelRuntimeRoomContainer m_rooms;
};

} // namespace fuzzseeds
