// The level's part of a save game: per group of objects a name chunk before each object's own chunk, so that a
// save stays loadable when objects were added to the level or taken out of it.

#include "level/Duskfall_Level.h"

#include "scripting/X_LevelRuntimeFSM.h"
#include "scripting/X_LevelRuntimeTrigger.h"

#include "runtime/X_LevelRuntimeExit.h"
#include "weapons/X_LevelItemInterface.h"

#include "O_ChunkVersions.h"
#include "O_MemoryFile.h"
#include "O_String.h"

#include <functional>

namespace {
// The level, group and name chunks have had one layout only: another version is a file this game cannot read.
void openVersionOne(O_MemoryFile& file, O_MemoryFile::Chunk& chunk, unsigned id, const char* what)
{
    O_ChunkVersions::only(Duskfall_Level::kChunkVersion)
        .open<O_MemoryFileException_WrongChunk>(file, chunk, id, O_STR("%s chunk %u", what, id));
}

void writeName(O_MemoryFile& file, unsigned id, const std::os& name)
{
    file.createChunk(id, Duskfall_Level::kChunkVersion);
    file << name;
    file.closeChunk();
}

// Walks a group: each name chunk, then hands the chunk after it to read (true when it found the object and read
// the chunk) or skips it. A name chunk that is the group's last child ends the group.
void readGroup(O_MemoryFile& file, unsigned groupID, const std::function<bool(const std::os&)>& read)
{
    O_MemoryFile::Chunk group;
    openVersionOne(file, group, groupID, "level state group");
    for (O_MemoryFile::Chunk next = group.peekChunk(); next.isValid(); next = group.peekChunk()) {
        O_MemoryFile::Chunk nameChunk;
        openVersionOne(file, nameChunk, groupID + 1, "level state name");
        std::os name;
        file >> name;
        nameChunk.skipChunk();
        if (!group.peekChunk().isValid()) {
            break;
        }
        if (!read(name)) {
            file.peekChunk();
            file.skipChunk();
        }
    }
    group.skipChunk();
}

const std::os& machineName(const X_LevelRuntimeFSM& object)
{
    return object.getName();
}

// A trigger answers to scripts as two objects; its entry carries the trigger's own name, ".TRIGGER" included.
const std::os& triggerName(const X_LevelRuntimeFSM& object)
{
    return static_cast<const X_LevelRuntimeTrigger&>(object).getName();
}
} // namespace

void Duskfall_Level::save(O_MemoryFile& file)
{
    file.createChunk(kLevelChunk, kChunkVersion);
    saveGroup(file, kFSMGroup, m_fsms, machineName);
    saveGroup(file, kTriggerGroup, m_triggers, triggerName);
    saveGroup(file, kDynamicObjectGroup, m_dynamicObjects, machineName);
    saveExits(file);
    if (m_levelItems) {
        m_levelItems->save(file);
    }
    file.closeChunk();
}

void Duskfall_Level::saveGroup(O_MemoryFile& file, unsigned groupID, const std::vector<X_LevelRuntimeFSM*>& objects,
                               SavedName nameOf)
{
    file.createChunk(groupID, kChunkVersion);
    for (X_LevelRuntimeFSM* object : objects) {
        writeName(file, groupID + 1, nameOf(*object));
        object->save(file);
    }
    file.closeChunk();
}

void Duskfall_Level::saveExits(O_MemoryFile& file)
{
    file.createChunk(kExitGroup, kChunkVersion);
    for (const X_LevelRuntimeExit* exit : m_exits) {
        writeName(file, kExitGroup + 1, *exit->getName());
        exit->save(file);
    }
    file.closeChunk();
}

void Duskfall_Level::loadState(O_MemoryFile& file)
{
    O_MemoryFile::Chunk level;
    openVersionOne(file, level, kLevelChunk, "level state");
    loadGroup(file, kFSMGroup, m_fsms);
    loadTriggers(file);
    loadGroup(file, kDynamicObjectGroup, m_dynamicObjects);
    loadExits(file);
    if (m_levelItems) {
        m_levelItems->load(file, m_rooms);
    }
    level.skipChunk();
}

void Duskfall_Level::loadGroup(O_MemoryFile& file, unsigned groupID, const std::vector<X_LevelRuntimeFSM*>& objects)
{
    readGroup(file, groupID, [&](const std::os& name) {
        X_LevelRuntimeFSM* object = findNamed(objects, name);
        if (object) {
            object->load(file, m_rooms);
        }
        return object != nullptr;
    });
}

void Duskfall_Level::loadTriggers(O_MemoryFile& file)
{
    // Earlier builds wrote a trigger's entry under its state machine's name, without ".TRIGGER": an entry that names
    // no trigger in full is looked up that way, so that their saves keep the triggers' states. The full name is
    // tried first, so an entry this build wrote always finds its own trigger.
    readGroup(file, kTriggerGroup, [&](const std::os& name) {
        X_LevelRuntimeFSM* object = findTrigger(name);
        if (!object) {
            object = findNamed(m_triggers, name);
        }
        if (object) {
            object->load(file, m_rooms);
        }
        return object != nullptr;
    });
}

void Duskfall_Level::loadExits(O_MemoryFile& file)
{
    readGroup(file, kExitGroup, [&](const std::os& name) {
        X_LevelRuntimeExit* exit = findExit(name);
        if (exit) {
            exit->load(file);
        }
        return exit != nullptr;
    });
}
