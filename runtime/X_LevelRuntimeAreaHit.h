#pragma once

// Explosions and noises: an area hit reaches every hit target around its centre that a throw-away point probe,
// the TestSphere, can reach on a straight path from the centre, weighed by distance; an alert reaches every hit
// target within a radius. The probe stops at room walls of collision class 2 and at dynamic objects (touchable,
// with collision geometry and the auxiliary flag), never at the target it is aimed at.

#include "runtime/X_LevelRuntimeShapes.h"

class TestSphere final : public X_LevelRuntimePointObjectBase
{
public:
    explicit TestSphere(int flags) : X_LevelRuntimePointObjectBase(flags) {}

    int getClassID() const override;
    // Stops the motion at every gathered dynamic object in its way.
    void onCollision(const M43& transform, V3& motion, X_LevelRuntimeCollisionInfo& info, int mode) override;
    // The planes of the touchable objects with collision geometry in the tree's room.
    int reduceContactPlanes(X_LevelDBImportBSP& tree, const V3& position,
                            std::vector<X_LevelRuntimeContactPlane>& planes) override;
    // The probe's step against one dynamic object: only one with the auxiliary flag, and never the one ignored.
    void moveAgainstDynamicObject(const M43& T, V3& motion, X_LevelRuntimeObjectBase& object, const M43& F,
                                  X_LevelRuntimeCollisionInfo& record);

    void setIgnoredObject(X_LevelRuntimeObjectBase* object) { m_ignored = object; }
    X_LevelRuntimeObjectBase* getIgnoredObject() const { return m_ignored; }

private:
    X_LevelRuntimeObjectBase* m_ignored = nullptr;
};

// The weight of a target at distance d: the inner value within the inner radius, 0 from the outer radius on,
// linear between.
float areaHitFactor(const X_AreaHitDescription& description, float d);
// Every call works on a list of its own, so a handler may set off another area hit or alert.
void applyAreaHit(X_ObjectID* attacker, X_LevelRuntimeRoom* room, const X_AreaHitDescription& description);
void alertObjectsInRadius(X_LevelRuntimeRoom* room, const M_Vector3Template<float>& centre, float radius);
