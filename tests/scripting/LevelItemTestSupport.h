#pragma once

// Helpers of the level-item tests: definitions written as the shared database's "Level_Items" files with their
// meshes written by the keyframe writer beside them, a real level built into rooms with a dynamic box to drop
// items on, a capsule that touches items in the player's place, and script lines sent as a level sends them.

#include "runtime/X_LevelRuntimeRoom.h"
#include "runtime/X_LevelRuntimeShapes.h"
#include "scripting/X_LevelItem.h"
#include "shareddb/X_SharedDBLevelItem.h"
#include "tests/engine/recording_driver/RecordingDriver.h"
#include "tests/scripting/ScriptTestReceiver.h"
#include "tests/support/DumpCapture.h"
#include "tests/support/ScratchDir.h"
#include "tests/support/TestWorld.h"
#include "tests/support/TestWorlds.h"
#include "tools/kfwriter/KFWriter.h"

#include "levelimport/X_LevelDBImportDynamicMesh.h"
#include "levelimport/X_LevelDBImportLevel.h"
#include "messages/X_Message.h"
#include "messages/X_MessageQueue.h"

#include "O_MemoryFile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace itemtest {

using Journal = std::vector<ScriptTestDelivery>;
using V3 = M_Vector3Template<float>;
using M3 = M_Matrix3Template<float>;
using M43 = M_Matrix4x3Template<float>;

// One "Level_Items" file: its properties lines, the message lines of its three blocks and its number of "LOD"
// blocks (level k loads lod<k>.kf from the definition's directory).
struct Definition
{
    std::string name;
    std::string properties = "TriggerRadius = 0.5\nCantPickupMessagesTimeout = 2\n";
    std::vector<std::string> onFirstPickup;
    std::vector<std::string> onPickup;
    std::vector<std::string> onCantPickup;
    int lods = 1;
    // Without them the definition reads, and every item made of it fails on its mesh.
    bool meshFiles = true;
};

inline std::string messageBlock(const char* block, const std::vector<std::string>& lines)
{
    std::string text = std::string("[") + block + "]\n{\n";
    for (const std::string& line : lines) {
        text += "[message]\n{\nString = " + line + "\n}\n";
    }
    return text + "}\n";
}

inline std::string definitionText(const Definition& d)
{
    std::string text = "[properties]\n{\n" + d.properties + "}\n";
    for (int k = 0; k < d.lods; ++k) {
        text += "[LOD]\n{\n[geometry]\n{\nexportdata = lod" + std::to_string(k) +
                ".kf\ndistance = " + std::to_string(10 * (k + 1)) + "\n}\n}\n";
    }
    return text + messageBlock("OnFirstPickup", d.onFirstPickup) + messageBlock("OnPickup", d.onPickup) +
           messageBlock("OnCantPickup", d.onCantPickup);
}

// Each level's mesh names its level in its node, so a test can tell which levels were loaded.
inline void writeDefinitions(const ScratchDir& dir, const std::vector<Definition>& definitions)
{
    for (const Definition& d : definitions) {
        dir.write("Level_Items/" + d.name + ".txt", definitionText(d));
        dir.write("Level_Items/" + d.name + "/notes", "the definition's data directory");
        for (int k = 0; d.meshFiles && k < d.lods; ++k) {
            O_MemoryFile out;
            kfwriter::writeMesh(out, kfwriter::makeNodeMesh(("level" + std::to_string(k)).c_str(), ""));
            const std::string path =
                dir.write("Level_Items/" + d.name + "/lod" + std::to_string(k) + ".kf", "").string();
            EXPECT_EQ(out.save(path.c_str()), 1);
        }
    }
}

// The player's stand-in: a capsule whose object ID is a journaling receiver's, so messages to "activator"
// show up in the journal under its name.
class Toucher final : public X_LevelRuntimeCapsuleObjectBase
{
public:
    explicit Toucher(const char* name) : m_receiver(name), m_id(m_receiver.getObjectID()) {}
    X_ObjectID* getObjectID() override { return &m_id; }
    int getClassID() const override { return 71; }
    ScriptTestReceiver& receiver() { return m_receiver; }

private:
    ScriptTestReceiver m_receiver;
    X_ObjectID m_id;
};

// A moving platform: the dynamic box's collision tree as a touchable object that items can land on.
class Platform final : public X_LevelRuntimeSphereObjectBase
{
public:
    Platform(X_LevelDBImportBSP* geometry, X_LevelRuntimeRoom* room, const V3& position)
        : X_LevelRuntimeSphereObjectBase(std::sqrt(3.0f), room, position, M3(), kNoCollisionClasses),
          m_geometry(geometry)
    {
        setTouchable(true);
        setName("Platform");
    }
    int getClassID() const override { return 72; }
    bool hasCollisionGeometry() override { return true; }
    X_LevelDBImportBSP* getCollisionGeometry() override { return m_geometry; }

private:
    X_LevelDBImportBSP* m_geometry;
};

// Parses the line as a level script would and sends it; the text of whatever is thrown, else nothing.
inline std::optional<std::string> sendLine(const char* line)
{
    X_Message* message = nullptr;
    try {
        message = X_Message::parseText(line);
        X_MessageQueue::send(message, X_ObjectID());
    } catch (O_Exception* e) {
        X_Message::release(message);
        return std::string(e->getErrorMessage());
    }
    X_Message::release(message);
    return std::nullopt;
}

inline Journal deliveries()
{
    Journal taken;
    taken.swap(ScriptTestReceiver::journal());
    return taken;
}

inline ScriptTestDelivery lagged(const char* receiver, int value)
{
    return {receiver, "ST_Lagged(" + std::to_string(value) + ")", 0.0f};
}

// The definitions read by the shared database's level-item container from their files, and the dynamic-box
// level built into rooms, with the crate as a platform. Rooms and items must go before the level: derived
// fixtures declare what holds items after this one.
class LevelItemWorld
{
public:
    explicit LevelItemWorld(const std::vector<Definition>& definitions)
        : m_written((writeDefinitions(m_dir, definitions), true)),
          m_items((m_dir.path() / "Level_Items").string().c_str()),
          m_world(testworld::dynamicBox(), testworld::sampleSharedDB())
    {
        m_rooms.build(&m_world.level(), {0, 1, 0});
        X_LevelItem::clearPickupHistory();
        ScriptTestReceiver::journal().clear();
    }
    ~LevelItemWorld()
    {
        X_LevelItem::clearPickupHistory();
        ScriptTestReceiver::journal().clear();
    }

    X_LevelRuntimeRoom* room() const { return m_rooms.findRoomByName("A"); }
    X_LevelRuntimeRoomContainer& rooms() { return m_rooms; }
    const X_SharedDBLevelItemContainer& items() const { return m_items; }
    int indexOf(const char* name) const
    {
        int index = -1;
        EXPECT_TRUE(m_items.findIndex(name, index)) << name;
        return index;
    }
    X_LevelDBImportBSP* crateTree() const { return m_world.dynamicMesh("Crate").getCollisionTree(); }

private:
    RecordingEngine m_engine;
    ScratchDir m_dir;
    bool m_written;
    X_SharedDBLevelItemContainer m_items;
    testworld::LoadedWorld m_world;
    X_LevelRuntimeRoomContainer m_rooms;
};

} // namespace itemtest
