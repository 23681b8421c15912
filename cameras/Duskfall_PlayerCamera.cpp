/*
 * Places the follow camera anew each frame from the target, the settings and the camera-path
 * service. update() starts at the target's camera point, gets an offset from wantedOffset(), lets
 * a path change it, shortens it to what the level allows, moves, and only then turns to the
 * look-at point. Moves can end in another room, so the aim points are carried into the new frame
 * after the move to the camera point and after the offset move. From one frame to the next the
 * distance ratio, the backing-off motion and the aim basis persist.
 */
#include "cameras/Duskfall_PlayerCamera.h"

#include "camerainterface/X_CameraInterface.h"
#include "characters/X_CameraTarget.h"

#include "messages/X_Dump.h"
#include "messages/X_ObjectIDImplementation.h"
#include "messages/X_SavedNumbers.h"
#include "messages/X_TimeUpdate.h"
#include "settings/Duskfall_CameraConfig.h"

#include "O_ChunkVersions.h"
#include "O_LoadRollback.h"
#include "O_MemoryFile.h"

#include <algorithm>

namespace {

using V3 = M_Vector3Template<float>;
using V4 = M_Vector4Template<float>;
using M3 = M_Matrix3Template<float>;
using M43 = M_Matrix4x3Template<float>;

// Catmull-Rom: the weights of the four control values at t are (t³, t², t, 1) times this matrix.
constexpr float kPlayerCameraCatmullRom[4][4] = {
    {-0.5f, 1.5f, -1.5f, 0.5f},
    {1.0f, -2.5f, 2.0f, -0.5f},
    {-0.5f, 0.0f, 0.5f, 0.0f},
    {0.0f, 1.0f, 0.0f, 0.0f},
};

float playerCameraDot(const float w[4], const V4& v)
{
    return w[0] * v.x + w[1] * v.y + w[2] * v.z + w[3] * v.w;
}

// A 4x3 transform that applies first, then second.
M43 playerCameraThen(const M43& first, const M43& second)
{
    M43 r;
    r.multiply(first, second);
    return r;
}

// Z with the part along Y taken out, or else the previous up; with neither an axis perpendicular to Z.
V3 playerCameraUpFor(const V3& z, const V3& wanted, const V3& previous)
{
    // The candidates are tried in order of preference. With z and wanted both (0, 1, 0) and
    // previous zero, the first three leave nothing and (1, 0, 0) is taken.
    for (const V3& candidate : {wanted, previous, V3(0, 1, 0), V3(1, 0, 0)}) {
        V3 up = candidate - z * candidate.dot(z);
        // This is a squared length, so a remainder shorter than about 1e-6 counts as parallel;
        // normalizing it would turn rounding noise into a direction.
        if (up.dot(up) > 1e-12f) {
            return up.normalize();
        }
    }
    return V3(0, 1, 0);
}

} // namespace

Duskfall_PlayerCamera::Duskfall_PlayerCamera()
{
    reset();
    release();
}

Duskfall_PlayerCamera::~Duskfall_PlayerCamera()
{
    release();
}

int Duskfall_PlayerCamera::getClassID() const
{
    return X_ObjectIDImplementation<Duskfall_PlayerCamera>::getClassID();
}

void Duskfall_PlayerCamera::init(const S_Listener* listener, const G_FColor& ambientColour, bool fogging,
                                 const G_FColor& fogColour, float fogStart, float fogEnd, X_LevelRuntimeRoom* room,
                                 const V3& position, const M3& orientation, const Duskfall_CameraConfig* settings,
                                 X_CameraInterface* cameraService)
{
    release();
    try {
        // The settings are read here without a test, so they must not be null. The service may be
        // null; its uses are guarded.
        Duskfall_CameraBase::init(listener, settings->getSphereRadius(), ambientColour, fogging, fogColour, fogStart,
                                  fogEnd, room, position, orientation);
        setUp(settings, cameraService);
    } catch (...) {
        release();
        throw;
    }
}

void Duskfall_PlayerCamera::setUp(const Duskfall_CameraConfig* settings, X_CameraInterface* cameraService)
{
    m_settings = settings;
    m_service = cameraService;
    // Set before the remaining steps, so that if one of them throws, the release() in init() also
    // clears what was stored here. m_settings must already be in place, because
    // buildFollowSpline() reads it.
    m_ready = true;
    buildFollowSpline();
    // The motion is used in one dimension: only x counts, as the distance gained while the camera
    // eases back out.
    m_backingOff.start(V3(settings->getBackwardsAcceleration(), 0.0f, 0.0f));
    m_backingOff.setVelocity(V3());
    setCollisionMask(X_CollisionMask::single(X_CollisionMask::kCamera));
    // The camera is put at the target's point every frame, wherever the room's box ends.
    setWarnOutsideRoom(false);
}

void Duskfall_PlayerCamera::reset()
{
    m_ready = false;
    m_settings = nullptr;
    m_service = nullptr;
    // The ratio is the share of the wanted offset that the camera reached; 1 is the full distance.
    m_distanceRatio = 1.0f;
    m_targetRoomTransform = M43(M3::identity(), V3());
    m_sniperMode = false;
}

void Duskfall_PlayerCamera::release()
{
    if (m_ready) {
        // The service has to be released before reset(), which drops the pointer to it.
        if (m_service) {
            m_service->release();
        }
        m_backingOff.clear();
        reset();
    }
    Duskfall_CameraBase::release();
}

void Duskfall_PlayerCamera::buildFollowSpline()
{
    const V3 up = m_settings->getUpFollowDistance();
    const V3 middle = m_settings->getMiddleFollowDistance();
    const V3 down = m_settings->getDownFollowDistance();
    // The first point is the difference itself, not the reflection of the middle about up: saves hold it so.
    const V3 points[6] = {up - middle, up, middle, down, down, down};
    // Neighbouring segments share three of their four points, and a segment runs between its
    // second and third. Segment 0 holds up - middle, up, middle, down, and so runs from up to
    // middle.
    for (int s = 0; s < 3; ++s) {
        const V3* p = points + s;
        m_followSpline[s].x = V4(p[0].x, p[1].x, p[2].x, p[3].x);
        m_followSpline[s].y = V4(p[0].y, p[1].y, p[2].y, p[3].y);
        m_followSpline[s].z = V4(p[0].z, p[1].z, p[2].z, p[3].z);
    }
}

V3 Duskfall_PlayerCamera::evaluateFollowSpline(int segment, float t) const
{
    // At t = 0 the weights are (0, 1, 0, 0) and at t = 1 they are (0, 0, 1, 0), so the curve
    // passes through the inner points. At t = 0.5 they are (-0.0625, 0.5625, 0.5625, -0.0625),
    // which add up to 1.
    const float powers[4] = {t * t * t, t * t, t, 1.0f};
    float w[4] = {};
    for (int j = 0; j < 4; ++j) {
        for (int i = 0; i < 4; ++i) {
            w[j] += powers[i] * kPlayerCameraCatmullRom[i][j];
        }
    }
    const SplineSegment& s = m_followSpline[segment];
    return V3(playerCameraDot(w, s.x), playerCameraDot(w, s.y), playerCameraDot(w, s.z));
}

void Duskfall_PlayerCamera::carryAcross(const X_LevelRuntimeCollisionInfo& record, V3& crosshair, V3& aimOrigin, V3& up)
{
    // The crosshair and the aim origin are points and take the whole transform; up is a direction
    // and is only rotated.
    crosshair = record.startToResult.transformPoint(crosshair);
    aimOrigin = record.startToResult.transformPoint(aimOrigin);
    up = record.startToResult.rotateDirection(up);
    // The camera's new room first, then the way back it had before.
    m_targetRoomTransform = playerCameraThen(record.resultToStart, m_targetRoomTransform);
}

void Duskfall_PlayerCamera::update(X_CameraTarget* target, const X_TimeUpdate& clock)
{
    if (!target) {
        X_Dump::printf("No camera target character, not updating camera\n");
        return;
    }
    // Starts from identity because carryAcross() builds on the previous value. Done before the
    // path check, so a path that takes over the camera leaves identity here, not last frame's
    // transform.
    m_targetRoomTransform = M43(M3::identity(), V3());
    if (m_service) {
        m_service->update(target, clock);
        // These two kinds of path place the camera completely, so the rest of the update is
        // skipped and the distance ratio and backing-off motion stay as they were.
        if (m_service->isAbsolutePathRunning() || m_service->isAttachedToDO()) {
            const M43& probe = m_service->getProbeTransform();
            place(m_service->getProbeRoom(), probe.t, probe.R);
            return;
        }
    }

    V3 crosshair = target->getAimTarget();
    V3 aimOrigin = target->getAimOrigin();
    const V3* roomVectorOfTarget = target->getRoomVector();
    V3 roomVector = roomVectorOfTarget ? *roomVectorOfTarget : V3();
    const M43& targetMatrix = target->getTargetMatrix();
    // The camera starts in the target's own room, in whose frame the aim points are given. The
    // move to the camera point then records any change of room for carryAcross().
    place(target->getTargetRoom(), targetMatrix.t, targetMatrix.R);
    setPosition(target->getCameraPoint(), m_record, false);
    carryAcross(m_record, crosshair, aimOrigin, roomVector);

    V3 offset = wantedOffset(*target, crosshair, aimOrigin, roomVector);
    applyPathToOffset(offset);

    V3 step;
    // The step is taken before the speed may be reset below, so a reset speed first counts in the
    // next frame.
    m_backingOff.step(step, clock);
    const float length = offset.length();
    const V3 direction = length > 0.0f ? offset * (1.0f / length) : V3();
    float reach = predictReach(getPosition() + offset);
    const float ratio = length > 0.0f ? reach / length : 1.0f;
    // A shorter or equal reach is accepted at once, and so is any reach on a parented path; the
    // easing then restarts at its initial speed. Otherwise the camera gains only step.x: with
    // length 4, an old ratio of 0.5, a reach of 3 and a step of 0.1 it goes to min(3, 2.1) = 2.1,
    // a new ratio of 0.525.
    if (ratio <= m_distanceRatio || (m_service && m_service->isParentedPathRunning())) {
        m_backingOff.setVelocity(V3(m_settings->getInitialBackwardsSpeed(), 0.0f, 0.0f));
    } else {
        reach = std::min(reach, length * m_distanceRatio + step.x);
    }
    m_distanceRatio = length > 0.0f ? reach / length : 1.0f;

    // Copied, because carryAcross() changes its argument and m_aimBasis must stay in the frame it
    // was built in.
    V3 up = m_aimBasis.row[1];
    // The reach has already been limited by predictReach(), so this move needs no collisions of
    // its own.
    moveWithoutCollisions(getPosition() + direction * reach, m_record);
    carryAcross(m_record, crosshair, aimOrigin, up);

    const V3 aim = crosshair - aimOrigin;
    float distance = aim.length();
    // The camera stands off the aim line, so a very near look-at point would swing the view
    // sharply. With limits of 5 and 50, a crosshair 2 units away is looked at as if it were 5
    // away.
    distance = std::max(distance, m_settings->getLookAtMinDistance());
    distance = std::min(distance, m_settings->getLookAtMaxDistance());
    V3 lookDirection = aim;
    lookDirection.normalize();
    if (lookDirection == V3()) {
        lookDirection = V3(0, 0, 1);
    }
    orient(aimOrigin + lookDirection * distance, up);
    // Has to follow orient(), because blended and in-place paths start from the orientation it has
    // just set.
    applyPathToOrientation();
}

V3 Duskfall_PlayerCamera::wantedOffset(const X_CameraTarget& target, const V3& crosshair, const V3& aimOrigin,
                                       const V3& roomVector)
{
    const V3 aim = crosshair - aimOrigin;
    V3 z = aim;
    z.normalize();
    if (z == V3()) {
        z = V3(0, 0, 1);
    }
    // Aiming along the room vector leaves no up of its own: the last frame's stands.
    const V3 y = playerCameraUpFor(z, roomVector, m_aimBasis.row[1]);
    m_aimBasis = M3(y.cross(z), y, z);

    // The aim basis is rebuilt above even in sniper mode, since update() takes its up axis from it
    // and in-place paths are rotated by it.
    if (m_sniperMode) {
        // Literally in the target's own frame, not carried into the camera's room.
        return M3::rotate(m_settings->getSniperOffset(), target.getTargetMatrix().R);
    }
    const float aimLength = aim.length();
    float c = 0.0f;
    if (aimLength == 0.0f) {
        X_Dump::printf("Duskfall_PlayerCamera::update: camera direction/position undefined (crosshair delta=0)\n");
    } else {
        const float roomVectorLength = roomVector.length();
        // The cosine of the angle between aim and room vector, or 0 when there is no room vector.
        // Rounding can take it slightly past 1, which would put t outside its segment, hence the
        // clamp.
        c = roomVectorLength > 0.0f ? roomVector.dot(aim) / (aimLength * roomVectorLength) : 0.0f;
        c = std::clamp(c, -1.0f, 1.0f);
    }
    // -1 gives the up offset, 0 the middle and 1 the down offset. A cosine of -0.25 reads segment
    // 0 at 0.75, and 0.5 reads segment 1 at 0.5. Both segments give the middle offset at 0, so the
    // camera does not jump there.
    const V3 local = c < 0.0f ? evaluateFollowSpline(0, c + 1.0f) : evaluateFollowSpline(1, c);
    return M3::rotate(local, m_aimBasis);
}

void Duskfall_PlayerCamera::applyPathToOffset(V3& offset)
{
    if (!m_service) {
        return;
    }
    if (m_service->isParentedPathRunning()) {
        const M3& probe = m_service->getProbeOrientation().R;
        // A parent place that is not valid ends the path, and the follow offset is used unchanged.
        if (!isValidPlace(m_service->getParentRoom(), m_service->getParentPosition(), probe)) {
            m_service->stopPath();
            return;
        }
        const float fade = m_service->getPathFade();
        const V3 pathOffset = M3::rotate(m_service->getPathPosition(), probe);
        // While fading, the pivot stays at the target and only the offsets mix: at 0.25 a quarter
        // comes from the path and three quarters from the follow offset. From 1 on, the pivot
        // itself moves to the parent's target point and the offset counts from there.
        if (fade < 1.0f) {
            offset = pathOffset * fade + offset * (1.0f - fade);
        } else {
            place(m_service->getParentRoom(), m_service->getParentPosition(), probe);
            setPositionAndUpdate(m_service->getParentTargetPoint(), m_record, false);
            offset = pathOffset;
        }
    } else if (m_service->isInPlacePath()) {
        // An in-place path adds to the follow offset instead of replacing it, and is turned with
        // the aim.
        offset += M3::rotate(m_service->getPathPosition(), m_aimBasis);
    }
}

void Duskfall_PlayerCamera::orient(const V3& lookAtPoint, const V3& up)
{
    V3 z = lookAtPoint - getPosition();
    z.normalize();
    // Standing on the point it looks at, the camera keeps the way it faced.
    if (z == V3()) {
        return;
    }
    // The up axis need not be perpendicular to the new view axis, so X may be shorter than 1;
    // orthonormalize() below restores unit length.
    const V3 x = up.cross(z);
    M3 basis(x, z.cross(x), z);
    basis.orthonormalize();
    setOrientation(basis);
}

void Duskfall_PlayerCamera::applyPathToOrientation()
{
    if (!m_service) {
        return;
    }
    if (m_service->isParentedPathRunning()) {
        const M3 path = m_service->getPathTransform().R * m_service->getProbeOrientation().R;
        const float fade = m_service->getPathFade();
        if (fade < 1.0f) {
            M3 basis = getMatrix().R;
            // Blending row by row leaves axes that are neither of unit length nor perpendicular,
            // so the basis has to be repaired before it is set.
            for (int i = 0; i < 3; ++i) {
                const V3 from = basis.row[i];
                basis.row[i].lerp(from, fade, path.row[i]);
            }
            basis.orthonormalize();
            setOrientation(basis);
        } else {
            setOrientation(path);
        }
    } else if (m_service->isInPlacePath()) {
        setOrientation(m_service->getPathTransform().R * getMatrix().R);
    }
}

void Duskfall_PlayerCamera::save(O_MemoryFile& file)
{
    // load() reads the values in exactly this order; a change here needs a new chunk version.
    file.createChunk(kChunk, kChunkVersion);
    for (const SplineSegment& segment : m_followSpline) {
        file << segment.x << segment.y << segment.z;
    }
    m_backingOff.save(file);
    file << m_distanceRatio << m_sniperMode;
    file.closeChunk();
}

void Duskfall_PlayerCamera::load(O_MemoryFile& file)
{
    // Position and version are taken outside the try block because the handler names both in its
    // message.
    const unsigned at = file.getPosition();
    const unsigned version = O_ChunkVersions::either(1, kChunkVersion)
                                 .open<X_LevelRuntimeCameraException_Version>(file, kChunk, "player camera chunk");
    try {
        // Read whole before anything changes but the backing-off motion, which reads itself in place and is put
        // back when a later value is refused. The follow offsets come from the settings unchecked, and rounding
        // takes the distance ratio a little past 1 (a negative backing-off speed in the settings below 0): only the
        // bounds of any level hold for them.
        X_SavedValues<X_LevelRuntimeCameraException_BadValue> values(file, "player camera chunk");
        SplineSegment spline[3];
        for (SplineSegment& segment : spline) {
            values.read(segment.x, "follow-spline point");
            values.read(segment.y, "follow-spline point");
            values.read(segment.z, "follow-spline point");
        }
        // The motion is captured by value, and the copy is put back on any exit before commit().
        O_LoadRollback rollback([this, kept = m_backingOff] { m_backingOff = kept; });
        m_backingOff.load(file);
        float distanceRatio = 1.0f;
        values.read(distanceRatio, "distance ratio");
        bool sniperMode = m_sniperMode;
        if (version >= 2) {
            sniperMode = values.readFlag("sniper flag");
        }
        // The chunk is closed before the commit, so a failure here still restores the motion.
        // After that only plain assignments remain, and the saved spline replaces the one built
        // from the settings.
        file.skipChunk();
        rollback.commit();
        for (int s = 0; s < 3; ++s) {
            m_followSpline[s] = spline[s];
        }
        m_distanceRatio = distanceRatio;
        m_sniperMode = sniperMode;
    } catch (O_MemoryFileException* e) {
        O_Exception::raiseWrapping<X_LevelRuntimeCameraException_Version>(
            *e, "%s: player camera chunk at byte %u, version %u, cannot be read: %s", file.getFilename(), at, version,
            e->getErrorMessage());
    }
}
