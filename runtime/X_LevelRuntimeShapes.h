#pragma once

// The three collision shapes of runtime objects: a capsule (a segment of the half axis each way from the
// centre, swept by a radius; the half axis turns with the object), a point (swept as a sphere of 0.04, with no
// bounding radius of its own) and a sphere. Each answers the sweeps, portal tests and touching planes of the
// room code with the collision tree's queries, and checks every new placement: a shape whose first place
// collides throws X_LevelRuntimeObjectBase_Exception_InitialPositionCollides and is left released.

#include "runtime/X_LevelRuntimeObjectBase.h"

class X_LevelRuntimeCapsuleObjectBase : public X_LevelRuntimeObjectBase
{
public:
    X_LevelRuntimeCapsuleObjectBase() = default;
    X_LevelRuntimeCapsuleObjectBase(float radius, const V3& halfAxis, int flags);
    ~X_LevelRuntimeCapsuleObjectBase() override;

    void reinitialise(float radius, const V3& halfAxis, int flags);
    void reinitialise(float radius, const V3& halfAxis, X_LevelRuntimeRoom* room, const V3& position,
                      const M3& rotation, int flags);
    void release();

    float getRadius() const { return m_radius; }
    // Marks the object moved; the place is not checked again.
    void setRadius(float radius);
    // In the object's own frame.
    const V3& getHalfAxis() const { return m_halfAxis; }
    void setHalfAxis(const V3& halfAxis);
    bool isShapeSet() const { return m_shapeSet; }
    // The half axis turned by the object's rotation.
    V3 getTurnedHalfAxis() const;

    float getBoundingRadius() override;
    std::os describe() const override;
    int getClassID() const override;
    void drawDebugShape(X_LevelRuntimeRoom* room, const M43& place, G_Color colour) override;
    int sweepAgainstRoom(X_LevelDBImportBSP& tree, const V3& start, const V3& end, X_CollisionHit& hit) override;
    int sweepThroughExit(X_LevelDBImportBSP& tree, X_LevelDBExit& exit, const V3& start, const V3& end) override;
    void collectTouchingPlanes(X_LevelDBImportBSP& tree, const V3& position,
                               std::vector<X_LevelRuntimeContactPlane>& planes) override;

    // ---- against one other object, in a working frame: T this capsule's transform, F the other's placement.
    // The moves clip m at the other's collision geometry and fill record with the contact; with direction set
    // this capsule must be touchable and the other sense contacts, else the other touchable and this sensing.
    using X_LevelRuntimeObjectBase::move;
    void move(const M43& T, V3& motion, X_LevelRuntimeObjectBase& other, const M43& F,
              X_LevelRuntimeCollisionInfo& record, bool direction);
    // Nonzero when the planes were looked for.
    int collectObjectPlanes(const M43& T, X_LevelRuntimeObjectBase& other, const M43& F,
                            std::vector<X_LevelRuntimeContactPlane>& planes, bool direction);
    // At most one plane between the two capsules: across the axes when they are side by side, else between the
    // nearest ends; its normal points from other to this one.
    void collectCapsulePlanes(const M43& T, X_LevelRuntimeCapsuleObjectBase& other, const M43& F,
                              std::vector<X_LevelRuntimeContactPlane>& planes);
    // Whether a plane of the other's geometry lies below distance 0 (touching is no penetration).
    bool isPenetrating(const M43& T, X_LevelRuntimeObjectBase& other, const M43& F, bool direction);

protected:
    void setShape(float radius, const V3& halfAxis);

private:
    void releaseShape();

    float m_radius = 0.0f;
    V3 m_halfAxis{};
    bool m_shapeSet = false;
};

class X_LevelRuntimePointObjectBase : public X_LevelRuntimeObjectBase
{
public:
    // Every query treats the point as a sphere of this radius.
    static constexpr float kRadius = 0.04f;

    X_LevelRuntimePointObjectBase() = default;
    explicit X_LevelRuntimePointObjectBase(int flags);
    ~X_LevelRuntimePointObjectBase() override;
    X_LevelRuntimePointObjectBase& operator=(const X_LevelRuntimePointObjectBase& other);

    void reinitialise(int flags);
    void release();
    bool isShapeSet() const { return m_shapeSet; }

    std::os describe() const override;
    int sweepAgainstRoom(X_LevelDBImportBSP& tree, const V3& start, const V3& end, X_CollisionHit& hit) override;
    int sweepThroughExit(X_LevelDBImportBSP& tree, X_LevelDBExit& exit, const V3& start, const V3& end) override;
    void collectTouchingPlanes(X_LevelDBImportBSP& tree, const V3& position,
                               std::vector<X_LevelRuntimeContactPlane>& planes) override;

    // Against one other object (see the capsule); the bounding pre-test runs only when preTest is set.
    using X_LevelRuntimeObjectBase::move;
    void move(const M43& T, V3& motion, X_LevelRuntimeObjectBase& other, const M43& F,
              X_LevelRuntimeCollisionInfo& record, bool preTest);
    int collectObjectPlanes(const M43& T, X_LevelRuntimeObjectBase& other, const M43& F,
                            std::vector<X_LevelRuntimeContactPlane>& planes);

protected:
    void setShape();

private:
    bool m_shapeSet = false;
};

class X_LevelRuntimeSphereObjectBase : public X_LevelRuntimeObjectBase
{
public:
    X_LevelRuntimeSphereObjectBase() = default;
    X_LevelRuntimeSphereObjectBase(float radius, int flags);
    X_LevelRuntimeSphereObjectBase(float radius, X_LevelRuntimeRoom* room, const V3& position, const M3& rotation,
                                   int flags);
    ~X_LevelRuntimeSphereObjectBase() override;
    X_LevelRuntimeSphereObjectBase& operator=(const X_LevelRuntimeSphereObjectBase& other);

    void reinitialise(float radius, int flags);
    void reinitialise(float radius, X_LevelRuntimeRoom* room, const V3& position, const M3& rotation, int flags);
    void release();

    float getRadius() const { return m_radius; }
    // Marks the object moved; the place is not checked again.
    void setRadius(float radius);
    bool isShapeSet() const { return m_shapeSet; }

    float getBoundingRadius() override;
    std::os describe() const override;
    void drawDebugShape(X_LevelRuntimeRoom* room, const M43& place, G_Color colour) override;
    int sweepAgainstRoom(X_LevelDBImportBSP& tree, const V3& start, const V3& end, X_CollisionHit& hit) override;
    int sweepThroughExit(X_LevelDBImportBSP& tree, X_LevelDBExit& exit, const V3& start, const V3& end) override;
    void collectTouchingPlanes(X_LevelDBImportBSP& tree, const V3& position,
                               std::vector<X_LevelRuntimeContactPlane>& planes) override;

    // Against one other object (see the capsule).
    using X_LevelRuntimeObjectBase::move;
    void move(const M43& T, V3& motion, X_LevelRuntimeObjectBase& other, const M43& F,
              X_LevelRuntimeCollisionInfo& record);
    int collectObjectPlanes(const M43& T, X_LevelRuntimeObjectBase& other, const M43& F,
                            std::vector<X_LevelRuntimeContactPlane>& planes);

protected:
    void setShape(float radius);

private:
    void releaseShape();

    float m_radius = 0.0f;
    bool m_shapeSet = false;
};
