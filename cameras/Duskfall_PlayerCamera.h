#pragma once

// The camera that trails the player's character. Each frame it pivots on the character's camera point, offsets
// itself along a spline chosen by how far the player aims up or down (or by a fixed offset while a sniper weapon
// zooms), backs in at once where the level would block the view and eases out again, and looks along the aim.
// Camera paths of its service take over the placement or blend into it. Main thread only.

#include "cameras/Duskfall_CameraBase.h"

#include "runtime/X_BallisticMotion.h"
#include "runtime/X_LevelRuntimeCollisionInfo.h"

#include "M_Vector4Template.h"

class X_CameraInterface;
class X_LevelRuntimeDynamicObject;

class Duskfall_PlayerCamera final : public Duskfall_CameraBase
{
public:
    static constexpr unsigned kChunk = 0;
    // Version 2 adds the sniper flag; version 1 is still read.
    static constexpr unsigned kChunkVersion = 2;

    // The control values of one spline segment, a row of four per axis.
    struct SplineSegment
    {
        M_Vector4Template<float> x, y, z;
    };

    Duskfall_PlayerCamera();
    ~Duskfall_PlayerCamera() override;

    // Releases, sets the level camera up with the settings' sphere radius, then follows with the settings and the
    // camera-path service (both observed; they outlive the level). A failure releases again and passes on.
    void init(const S_Listener* listener, const G_FColor& ambientColour, bool fogging, const G_FColor& fogColour,
              float fogStart, float fogEnd, X_LevelRuntimeRoom* room, const V3& position, const M3& orientation,
              const Duskfall_CameraConfig* settings, X_CameraInterface* cameraService);
    void setUp(const Duskfall_CameraConfig* settings, X_CameraInterface* cameraService);
    void reset();
    // A set-up camera stops its service's path first; the level camera's release follows in any case.
    void release();
    bool isSetUp() const { return m_ready; }

    // Set with the field of view while the player zooms with a sniper weapon.
    void setSniperMode(bool on) { m_sniperMode = on; }
    bool isSniperMode() const { return m_sniperMode; }

    int getClassID() const override;
    // Without a target one line goes to the dump and nothing changes.
    void update(X_CameraTarget* target, const X_TimeUpdate& clock) override;
    // From the camera's room frame into the followed target's, rebuilt by every update.
    const M43& getTargetRoomTransform() override { return m_targetRoomTransform; }

    // Chunk 0, version 2: the spline, the backing-off motion as its own chunk, the distance ratio, the sniper
    // flag. The place is not saved: the first update after a load places the camera anew. load reads versions
    // 1 (the sniper flag stays) and 2 whole before anything changes; another version, a short chunk or a refused
    // backing-off motion throws X_LevelRuntimeCameraException_Version, a value no running game writes (not a
    // number, beyond any level, a flag other than 0 or 1) X_LevelRuntimeCameraException_BadValue, each naming the
    // file and the byte, and the camera stays as it was.
    void save(O_MemoryFile& file) override;
    using X_LevelRuntimeObjectBase::load;
    void load(O_MemoryFile& file);

    // Catmull-Rom on one segment at t (0..1): segment 0 runs from the up to the middle offset, 1 from the middle
    // to the down offset.
    V3 evaluateFollowSpline(int segment, float t) const;
    const SplineSegment& getSplineSegment(int segment) const { return m_followSpline[segment]; }
    float getDistanceRatio() const { return m_distanceRatio; }
    const X_BallisticMotion& getBackingOff() const { return m_backingOff; }

    // ---- collision prediction and contacts
    // How far the camera could travel from where it stands toward goal (its room's frame): a probe of the
    // prediction radius shrinks as it closes in on geometry. Never more than the straight distance; the
    // camera's room, place and radius are as before afterwards, also when a move throws.
    float predictReach(const V3& goal);
    static float distanceToSegment(const V3& point, const V3& a, const V3& b);
    // Only dynamic objects that block characters push the camera and give it contact planes.
    void onCollision(const M43& transform, V3& motion, X_LevelRuntimeCollisionInfo& info, int mode) override;
    int reduceContactPlanes(X_LevelDBImportBSP& tree, const V3& position,
                            std::vector<X_LevelRuntimeContactPlane>& planes) override;
    virtual void collideWithDynamicObject(const M43& transform, V3& motion, X_LevelRuntimeDynamicObject& object,
                                          const M43& contactTransform, X_LevelRuntimeCollisionInfo& info, int mode);
    void addDynamicObjectPlanes(const M43& transform, X_LevelRuntimeDynamicObject& object,
                                const M43& membershipTransform, std::vector<X_LevelRuntimeContactPlane>& planes);

private:
    void buildFollowSpline();
    // Carries the target's points and up axis on after a move took the camera into another room's frame.
    void carryAcross(const X_LevelRuntimeCollisionInfo& record, V3& crosshair, V3& aimOrigin, V3& up);
    V3 wantedOffset(const X_CameraTarget& target, const V3& crosshair, const V3& aimOrigin, const V3& roomVector);
    void applyPathToOffset(V3& offset);
    void orient(const V3& lookAtPoint, const V3& up);
    void applyPathToOrientation();

    bool m_ready = false;
    const Duskfall_CameraConfig* m_settings = nullptr;
    X_CameraInterface* m_service = nullptr;
    SplineSegment m_followSpline[3]{};
    X_BallisticMotion m_backingOff;
    float m_distanceRatio = 1.0f;
    M43 m_targetRoomTransform;
    bool m_sniperMode = false;
    // Kept from frame to frame: the aim basis answers an aim along the room vector with the last up axis, and
    // the record is the moves' working space.
    M3 m_aimBasis;
    X_LevelRuntimeCollisionInfo m_record;
};
