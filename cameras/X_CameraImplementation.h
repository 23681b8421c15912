#pragma once

// The camera-path service: it owns one playable path per camera path of the shared database and the probe that
// stands for the camera, and plays at most one path or attachment at a time (see X_CameraInterface). The game mode
// builds one for the whole run; the follow camera advances it each frame and reads from it where to stand. Paths
// play in real time, attachments count game time. Nothing of it is saved: a load stops what plays. Main thread
// only.

#include "camerainterface/X_CameraInterface.h"
#include "cameras/X_CameraException.h"
#include "cameras/X_CameraPathTestSphere.h"

#include "O_String.h"

#include <memory>
#include <string_view>
#include <vector>

class X_CameraPath;
class X_Message;
class X_SharedDBCameraPath;
class X_SharedDBCameraPathContainer;

class X_CameraImplementation final : public X_CameraInterface
{
public:
    // Radius and placement flags of the probe: small, and colliding with nothing on its own.
    static constexpr float kProbeRadius = 0.1f;
    static constexpr int kProbeFlags = 2;
    // The longest step an absolute path moves the probe in, so that it meets what it passes.
    static constexpr float kAbsoluteStep = 0.1f;

    // Loads every path of the container (observed; it outlives the service). Throws what a path's load throws,
    // with nothing left made.
    explicit X_CameraImplementation(const X_SharedDBCameraPathContainer* cameraPaths);
    ~X_CameraImplementation() override;
    X_CameraImplementation(const X_CameraImplementation&) = delete;
    X_CameraImplementation& operator=(const X_CameraImplementation&) = delete;

    const X_SharedDBCameraPathContainer* getCameraPaths() const { return m_cameraPaths; }
    // The playable path of that name (any letter case). Throws X_CameraException_MissingAnimation naming it.
    X_CameraPath* findPath(std::string_view name) const;
    int getPathCount() const { return static_cast<int>(m_paths.size()); }
    X_CameraPath* getCurrentPath() const { return m_currentPath; }
    const X_CameraPathTestSphere& getProbe() const { return m_probe; }
    float getAttachTimeLeft() const { return m_attachTimeLeft; }

    // A path at a place, around a character or on a dynamic object holds the view.
    bool isPathRunning() const { return isAbsolutePathRunning() || isParentedPathRunning() || isAttachedToDO(); }
    // The DOExitMessages texts init parsed.
    const std::vector<std::os>& getExitMessages() const { return m_exitMessageTexts; }

    // Throws what parsing a text throws, wrapped with this service as the sender, and what preparing a path throws.
    void init(int count, const std::os* texts) override;
    bool isAttachedToDO() const override { return m_attachedToDO; }
    bool isAbsolutePathRunning() const override;
    bool isParentedPathRunning() const override;
    bool isPlayerParentedPathRunning() const override { return isParentedPathRunning() && m_playerParented; }
    bool isInPlacePath() const override { return m_inPlace; }
    // Ends what plays: the view is cleared first, then the attachment's exit messages (sent from no object) or the
    // path's go out, so that a start inside them finds the service idle.
    void stopPath() override;
    void abortPath() override;
    void objectRemoved(X_LevelRuntimeObjectBase* object) override;
    const M43& getProbeTransform() const override { return m_probe.getMatrix(); }
    X_LevelRuntimeRoom* getProbeRoom() const override { return m_probe.getRoom(); }
    X_LevelRuntimeRoom* getParentRoom() const override;
    const V3& getParentPosition() const override;
    const V3& getParentTargetPoint() const override;
    const M43& getProbeOrientation() const override { return m_probe.getMatrix(); }
    const V3& getPathPosition() const override;
    const M43& getPathTransform() const override;
    float getPathFade() const override;
    void update(X_CameraTarget* target, const X_TimeUpdate& clock) override;
    void release() override { stopPath(); }

    void checkAnimateAbsolute(const X_CameraMessage_AnimateAbsolute& message) override;
    void animateAbsolute(const X_CameraMessage_AnimateAbsolute& message, X_LevelRuntimeRoom* room,
                         const V3& origin) override;
    void checkAnimateParented(const X_CameraMessage_AnimateParented& message) override;
    void animateParented(const X_CameraMessage_AnimateParented& message, X_LevelRuntimeObjectBase* object) override;
    void checkAnimatePlayerParented(const X_CameraMessage_AnimatePlayerParented& message) override;
    void animatePlayerParented(const X_CameraMessage_AnimatePlayerParented& message, X_CameraTarget* target) override;
    void checkAnimateInPlace(const X_CameraMessage_AnimateInPlace& message) override;
    void animateInPlace(const X_CameraMessage_AnimateInPlace& message) override;
    void attachToDO(const X_CameraMessage_AttachToDO& message, X_LevelRuntimeObjectBase* object) override;

    // Services made since the program started, and those alive now.
    static int getCreatedCount();
    static int getLiveCount();

private:
    void createPaths();
    void destroyPaths();
    // Stops, then starts the named path from time 0.
    X_CameraPath* startPath(const std::os& name);
    void updateAbsolute(const X_TimeUpdate& clock);
    // Moves the probe by delta, meeting the level on the way, and turns it to the orientation.
    void stepProbe(const V3& delta, const M3& orientation);

    const X_SharedDBCameraPathContainer* m_cameraPaths;
    std::vector<std::unique_ptr<X_CameraPath>> m_paths;
    X_CameraPathTestSphere m_probe;
    X_CameraPath* m_currentPath = nullptr;
    X_LevelRuntimeObjectBase* m_parentObject = nullptr;
    X_CameraTarget* m_cameraTarget = nullptr;
    bool m_parented = false;
    bool m_playerParented = false;
    bool m_inPlace = false;
    bool m_attachedToDO = false;
    float m_attachTimeLeft = 0.0f;
    bool m_attachAbortable = false;
    std::vector<X_Message*> m_doExitMessages;
    std::vector<std::os> m_exitMessageTexts;
};
