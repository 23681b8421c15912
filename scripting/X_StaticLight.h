#pragma once

// The level's static spot and point lights as objects in the rooms. Each owns the engine light its record
// builds, and hands it to the scene in step with its own placement whenever the engine object is asked for.

#include "runtime/X_LevelRuntimeShapes.h"

#include "O_Exception.h"

class P_BaseObject;
class X_LevelDBStaticLight;
class X_LevelDBStaticPointLight;
class X_LevelRuntimeRoomContainer;

class X_StaticLightException : public O_Exception
{
};
// The record's room index names no room of the level.
class X_StaticLightException_NoRoom final : public X_StaticLightException
{
};

// What the spot and point lights share; Record is the database light they are built from.
template <class Record> class X_StaticLightBase : public X_LevelRuntimeSphereObjectBase
{
public:
    // Sets or clears the engine's debug marker of the light; the other flag bits stay.
    void setDebugDraw(bool on);

    // Brings the engine light to the object's orientation and position first.
    P_BaseObject* getEngineObject(bool lastUse) override;

    // Takes the engine light off its scene and deletes it; the sphere is released in any case.
    void release();

    bool isLightInitialised() const { return m_initialised; }
    Record* getDBLight() const { return m_dbLight; }
    P_BaseObject* getEngineLight() const { return m_engineLight; }

protected:
    // Radius = the record's falloff range; placed in the record's room at its transform. Throws
    // X_StaticLightException_NoRoom when the record names a room the level does not have.
    X_StaticLightBase(X_LevelRuntimeRoomContainer& rooms, Record* record, const char* kind);
    ~X_StaticLightBase() override;

    // On failure releases what was made and passes the exception on.
    void initialise(Record* record);

private:
    bool m_initialised = false;
    Record* m_dbLight = nullptr;
    P_BaseObject* m_engineLight = nullptr;
};

class X_StaticLight final : public X_StaticLightBase<X_LevelDBStaticLight>
{
public:
    X_StaticLight(X_LevelRuntimeRoomContainer& rooms, X_LevelDBStaticLight* record);
    ~X_StaticLight() override;

    int getClassID() const override;
};

class X_StaticPointLight final : public X_StaticLightBase<X_LevelDBStaticPointLight>
{
public:
    X_StaticPointLight(X_LevelRuntimeRoomContainer& rooms, X_LevelDBStaticPointLight* record);
    ~X_StaticPointLight() override;

    int getClassID() const override;
};
