#pragma once

// What the level camera's tests stand on: a test world's rooms with a runtime exit for every exit, a camera of the
// tests' own, and level spheres whose flags, radius and engine object a test chooses and whose engine-object calls
// it counts, the engine object answering the view-volume test as told.

#include "cameras/X_LevelRuntimeCamera.h"
#include "runtime/X_LevelRuntimeExit.h"
#include "runtime/X_LevelRuntimeRoom.h"
#include "tests/engine/recording_driver/RecordingDriver.h"
#include "tests/support/TestWorld.h"

#include "levelimport/X_LevelDBImportExit.h"
#include "levelimport/X_LevelDBImportLevel.h"
#include "levelimport/X_LevelDBImportRoom.h"

#include "O_Memory.h"
#include "P_BaseObject.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace cameratest {

using V3 = M_Vector3Template<float>;
using M3 = M_Matrix3Template<float>;
using M43 = M_Matrix4x3Template<float>;

// False when a sanitizer's allocation functions took the place of the base library's counting ones.
inline bool allocationsAreCounted()
{
    const std::int64_t before = O_Memory::getNewCount();
    ::operator delete(::operator new(4));
    return O_Memory::getNewCount() != before;
}

// The rotation whose forward axis (its third row) is the direction, its up axis as near to y as that allows.
inline M3 lookingAlong(V3 forward)
{
    forward.normalize();
    V3 side = V3(0, 1, 0).cross(forward);
    side.normalize();
    const V3 up = forward.cross(side);
    M3 r;
    r.row[0] = side;
    r.row[1] = up;
    r.row[2] = forward;
    return r;
}

class TestCamera final : public X_LevelRuntimeCamera
{
public:
    int getClassID() const override { return 9001; }
    // At the place without the test a camera's own init makes, as a moving camera may come to stand.
    void standAt(X_LevelRuntimeRoom* room, const V3& position, const V3& forward)
    {
        place(room, position, lookingAlong(forward));
        updateRoomMemberships();
    }
};

class TestEngineObject final : public P_BaseObject
{
public:
    bool isInsideViewVolume(P_Camera*) override { return inView; }
    bool inView = true;
};

// A sphere that collides with nothing, so a test may put it anywhere.
class TestObject final : public X_LevelRuntimeSphereObjectBase
{
public:
    TestObject(X_LevelRuntimeRoom* room, const V3& position, float radius = 0.5f, int flags = 0)
        : X_LevelRuntimeSphereObjectBase(radius, room, position, M3(), flags | kNoCollisionClasses)
    {}
    int getClassID() const override { return 9002; }
    P_BaseObject* getEngineObject(bool lastUse) override
    {
        lastUses.push_back(lastUse);
        if (!hasEngineObject) {
            return nullptr;
        }
        engineObject.setLocalTransform(getMatrix());
        return &engineObject;
    }
    void releaseEngineObject() override { ++releases; }

    TestEngineObject engineObject;
    bool hasEngineObject = true;
    std::vector<bool> lastUses; // one per call
    int releases = 0;
};

// A test world loaded, its rooms built and every exit given an open runtime exit.
class CameraWorld
{
public:
    explicit CameraWorld(
        const testworld::WorldDesc& desc,
        const std::function<void(testworld::WrittenWorld&)>& edit = [](testworld::WrittenWorld&) {})
        : m_world(desc, testworld::sampleSharedDB(), edit)
    {
        m_rooms.build(&m_world.level(), {0, 1, 0});
        for (int r = 0; r < m_rooms.getRoomCount(); ++r) {
            X_LevelRuntimeRoom* room = m_rooms.getRoom(r);
            for (int e = 0; e < room->getExitCount(); ++e) {
                auto* exit = static_cast<X_LevelDBImportExit*>(room->getExit(e));
                m_exits.push_back(std::make_unique<X_LevelRuntimeExit>(nullptr, exit));
                exit->setRuntimeExit(m_exits.back().get());
            }
        }
    }
    ~CameraWorld()
    {
        for (const auto& exit : m_exits) {
            exit->getLevelDBExit()->setRuntimeExit(nullptr);
        }
    }
    CameraWorld(const CameraWorld&) = delete;
    CameraWorld& operator=(const CameraWorld&) = delete;

    X_LevelRuntimeRoom* room(const std::string& name) const { return m_rooms.findRoomByName(name); }
    X_LevelDBImportExit& exit(const std::string& name) const { return m_world.exit(name); }
    X_LevelRuntimeRoomContainer& rooms() { return m_rooms; }
    testworld::LoadedWorld& world() { return m_world; }

private:
    RecordingEngine m_engine;
    testworld::LoadedWorld m_world;
    X_LevelRuntimeRoomContainer m_rooms;
    std::vector<std::unique_ptr<X_LevelRuntimeExit>> m_exits;
};

// Set up in the room at the place, looking along the direction, with a small sphere and the level's usual values.
inline void setUp(TestCamera& camera, X_LevelRuntimeRoom* room, const V3& position, const V3& forward)
{
    camera.init(nullptr, 0.05f, G_FColor(40, 40, 40, 255), true, G_FColor(10, 20, 30, 255), 5.0f, 50.0f, room, position,
                lookingAlong(forward));
}

// One frame of the protocol, every scene released; the number of scenes handed out.
inline int walkFrame(X_LevelRuntimeCamera& camera)
{
    camera.getCamera();
    int scenes = 0;
    for (P_Scene* scene = camera.getFirstScene(); scene; scene = camera.getNextScene()) {
        ++scenes;
    }
    camera.endScenes();
    return scenes;
}

} // namespace cameratest
