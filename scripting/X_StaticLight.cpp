#include "scripting/X_StaticLight.h"

#include "runtime/X_LevelRuntimeRoom.h"

#include "leveldb/X_LevelDBStaticLight.h"
#include "leveldb/X_LevelDBStaticPointLight.h"
#include "messages/X_ObjectIDImplementation.h"

#include "O_String.h"
#include "P_BaseObject.h"

namespace {

// Every flag: listed per room, no collision classes, joins the neighbouring scenes, keeps overlaps out.
constexpr int kLightFlags = 15;

// The runtime room of the record's room. A record whose room index no room has would otherwise leave the light
// outside every room, where nothing draws or finds it.
X_LevelRuntimeRoom* roomOf(X_LevelRuntimeRoomContainer& rooms, const X_LevelDBLevelObject& record, const char* kind)
{
    const int index = record.getRoomIndex();
    if (index < 0 || index >= rooms.getRoomCount()) {
        O_Exception::raise<X_StaticLightException_NoRoom>("%s \"%s\" lies in room %d, which the level does not have",
                                                          kind, o_printable(record.getName()).c_str(), index);
    }
    return rooms.getRoom(index);
}

} // namespace

template <class Record>
X_StaticLightBase<Record>::X_StaticLightBase(X_LevelRuntimeRoomContainer& rooms, Record* record, const char* kind)
    : X_LevelRuntimeSphereObjectBase(record->getFalloffRange(), roomOf(rooms, *record, kind), record->getPosition(),
                                     record->getTransform().R, kLightFlags)
{
    initialise(record);
}

template <class Record> X_StaticLightBase<Record>::~X_StaticLightBase()
{
    release();
}

template <class Record> void X_StaticLightBase<Record>::initialise(Record* record)
{
    try {
        m_initialised = true;
        setSensesContacts(false);
        setTouchable(false);
        m_dbLight = record;
        m_engineLight = record->createEngineLight();
        // The engine light is placed through its rotation rows and position alone (getEngineObject).
        static const M_Matrix4x3Template<float> identity;
        m_engineLight->setLocalTransform(identity);
        m_engineLight->invalidateMatrices();
        m_engineLight->setName(record->getName().c_str());
        m_engineLight->setCollisionGroup(0);
        setName(record->getName());
    } catch (...) {
        release();
        throw;
    }
}

template <class Record> void X_StaticLightBase<Record>::release()
{
    if (m_initialised) {
        if (m_dbLight && m_engineLight) {
            m_engineLight->remove();
            delete m_engineLight; // the record built it for this object alone
        }
        // Cleared even when the engine light was never built, so a released light never counts as initialised.
        m_engineLight = nullptr;
        m_dbLight = nullptr;
        m_initialised = false;
    }
    X_LevelRuntimeSphereObjectBase::release();
}

template <class Record> P_BaseObject* X_StaticLightBase<Record>::getEngineObject(bool)
{
    if (!m_engineLight) {
        return nullptr;
    }
    m_engineLight->accessLocalTransform().R = getMatrix().R;
    m_engineLight->invalidateMatrices();
    m_engineLight->setPosition(getPosition());
    return m_engineLight;
}

template <class Record> void X_StaticLightBase<Record>::setDebugDraw(bool on)
{
    if (!m_engineLight) {
        return;
    }
    if (on) {
        m_engineLight->setFlag(P_BaseObject::FLAG_LIGHT_DEBUG);
    } else {
        m_engineLight->clearFlag(P_BaseObject::FLAG_LIGHT_DEBUG);
    }
}

template class X_StaticLightBase<X_LevelDBStaticLight>;
template class X_StaticLightBase<X_LevelDBStaticPointLight>;

X_StaticLight::X_StaticLight(X_LevelRuntimeRoomContainer& rooms, X_LevelDBStaticLight* record)
    : X_StaticLightBase(rooms, record, "Static light")
{}

X_StaticLight::~X_StaticLight() = default;

int X_StaticLight::getClassID() const
{
    return X_ObjectIDImplementation<X_StaticLight>::getClassID();
}

X_StaticPointLight::X_StaticPointLight(X_LevelRuntimeRoomContainer& rooms, X_LevelDBStaticPointLight* record)
    : X_StaticLightBase(rooms, record, "Static point light")
{}

X_StaticPointLight::~X_StaticPointLight() = default;

int X_StaticPointLight::getClassID() const
{
    return X_ObjectIDImplementation<X_StaticPointLight>::getClassID();
}
